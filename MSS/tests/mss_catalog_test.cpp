// The catalogue reader without a server: answers fed from memory, the join checked on a small
// database that holds each case.
#include "mss_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mss_engine.h"
#include "odb_exception.h"

namespace {

// Builds a non-NULL cell holding `text`; `answer` uses it for every text except "NULL", which gets
// a default-constructed cell instead.
odb_cell cell(const std::string& text) {
    odb_cell out;
    out.is_null = false;
    out.data = text;
    return out;
}

// An answer given as column names and rows of texts ("NULL" is NULL).
mss_catalog_result answer(std::vector<std::string> columns, const std::vector<std::vector<std::string>>& rows) {
    // Each row's texts are matched to `columns` by position, so every row should give as many
    // texts as there are column names.
    mss_catalog_result result;
    result.columns = std::move(columns);
    for (const auto& row : rows) {
        std::vector<odb_cell> cells;
        // Because the literal "NULL" always becomes a NULL cell, a test cannot feed the
        // four-letter text NULL as a value.
        for (const std::string& text : row) cells.push_back(text == "NULL" ? odb_cell() : cell(text));
        result.rows.push_back(std::move(cells));
    }
    return result;
}

// A server that answers by the view a query names; unknown queries get an empty answer with
// every column the real view has, so that only the views a test fills need writing.
struct fake_server {
    // Keys are parts of a query's text, not whole queries. Keys are looked up by substring, so the
    // map's order does not decide which answer is given; the key length does.
    std::map<std::string, mss_catalog_result> answers;  // key: text the query holds
    // Every query is recorded in the order asked, even one that `fail` then rejects, so
    // `asked_for` can see refused queries too.
    std::vector<std::string> asked;
    std::function<void(const std::string&)> fail;  // may raise for a query

    // The lambda captures `this`, so the fake_server must outlive every runner taken from it. A
    // new runner may be taken for each read while `asked` and `answers` carry over.
    mss_catalog_runner runner() {
        return [this](const std::string& sql) {
            asked.push_back(sql);
            // `fail` runs before any lookup, so it can refuse a query that also has an answer; a
            // throw leaves the query recorded in `asked`.
            if (fail) fail(sql);
            // The longest key the query holds decides ("WHERE is_hidden" before "sys.columns").
            const mss_catalog_result* best = nullptr;
            // Only a strictly longer key replaces the best one, so between two keys of the same
            // length the first in the map's order wins.
            size_t best_length = 0;
            for (const auto& [key, result] : answers) {
                // For a query holding both "sys.columns" (11 characters) and "WHERE is_hidden"
                // (15), the second wins, so that query gets the hidden-column answer rather than
                // the column list.
                if (sql.find(key) != std::string::npos && key.size() > best_length) {
                    best = &result;
                    best_length = key.size();
                }
            }
            if (best != nullptr) return *best;
            // Every column the query names, no rows.
            mss_catalog_result empty;
            // Assumes the query starts with "SELECT " (7 characters) and lists its columns before
            // " FROM ": "SELECT a, [b] FROM x" gives the list "a, [b]".
            std::string list = sql.substr(7, sql.find(" FROM ") - 7);
            // Splits the list at each ", "; the last name runs to the end of the list, after which
            // `pos` jumps to its size and the loop stops.
            for (size_t pos = 0; pos < list.size();) {
                size_t comma = list.find(", ", pos);
                std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // A bracketed name loses its first and last character: "[b]" becomes "b", so the
                // reader's lookup by name finds it.
                if (name.front() == '[') name = name.substr(1, name.size() - 2);
                empty.columns.push_back(name);
                pos = comma == std::string::npos ? list.size() : comma + 2;
            }
            // The empty answer still names every column, so a reader that looks fields up by name
            // finds them all and simply reads zero rows.
            return empty;
        };
    }
};

// True when any query asked so far holds `text`; the version tests use it to see which views or
// columns were asked for.
bool asked_for(const fake_server& server, const std::string& text) {
    return std::any_of(server.asked.begin(), server.asked.end(),
                       [&text](const std::string& sql) { return sql.find(text) != std::string::npos; });
}

}  // namespace

// One answer serves every query naming sys.columns that no longer key matches; its column names
// are out of order and one is in upper case.
TEST(CatalogReader, FieldsAreFoundByNameAndTheVersionDecidesWhatIsAsked) {
    fake_server server;
    // Columns in another order than the query's, and in upper case: read by name all the same.
    server.answers["sys.columns"] =
        answer({"IS_COMPUTED", "name", "column_id", "object_id", "is_identity", "is_nullable", "collation_name",
                "scale", "precision", "max_length", "user_type_id", "system_type_id", "default_object_id"},
               {{"0", "id", "1", "42", "1", "0", "NULL", "0", "10", "4", "56", "56", "0"}});
    server.answers["WHERE is_hidden"] = answer({"column_id", "object_id"}, {{"1", "42"}});
    server.answers["WHERE is_column_set"] = answer({"object_id", "column_id"}, {});
    server.answers["WHERE encryption_type"] = answer({"object_id", "column_id", "encryption_type"}, {});
    server.answers["WHERE graph_type"] = answer({"object_id", "column_id", "graph_type"}, {});
    // The versions 9, 10 and 13 sit on each side of the two thresholds the expectations test: 10
    // for has_filter and 13 for is_hidden.
    for (int32_t major : {9, 10, 13}) {
        SCOPED_TRACE(major);
        // Only the record of queries is cleared between versions; the answers stay, and each round
        // takes a fresh runner.
        server.asked.clear();
        mss_catalog_rows rows = mss_read_catalog(server.runner(), major);
        ASSERT_EQ(rows.columns.size(), 1u);
        const mss_cat_column& column = rows.columns[0];
        EXPECT_EQ(column.object_id, 42);
        EXPECT_EQ(column.column_id, 1);
        EXPECT_EQ(column.name, "id");
        EXPECT_EQ(column.precision, 10);
        EXPECT_EQ(column.max_length, 4);
        EXPECT_TRUE(column.is_identity);
        EXPECT_FALSE(column.is_nullable);
        // The "NULL" collation of the fed row must come out as an empty name.
        EXPECT_TRUE(column.collation_name.empty());
        EXPECT_EQ(column.is_hidden, major >= 13);
        EXPECT_EQ(asked_for(server, "has_filter"), major >= 10);
        EXPECT_EQ(asked_for(server, "is_hidden"), major >= 13);
        // Each query reads one view alone; any joining of views is done in memory, not on the
        // server.
        for (const std::string& sql : server.asked) EXPECT_EQ(sql.find(" JOIN "), std::string::npos) << sql;
    }
}

// The answer for sys.foreign_keys lacks parent_object_id, so the read must fail and name both the
// view and the missing column.
TEST(CatalogReader, FailuresNameTheViewAndKeepTheServersCodes) {
    {
        fake_server server;
        server.answers["sys.foreign_keys"] = answer({"object_id", "name"}, {});
        try {
            mss_read_catalog(server.runner(), 15);
            FAIL() << "an answer without a needed column was read";
        } catch (const tk_exception& failure) {
            EXPECT_NE(failure.message.find("sys.foreign_keys"), std::string::npos) << failure.message;
            EXPECT_NE(failure.message.find("parent_object_id"), std::string::npos) << failure.message;
        }
    }
    // Each case pairs a server diagnostic with the error class that `odb_map_result` gives it and
    // that the reader must keep when it rewraps the failure.
    struct test_case {
        odb_diag_record record;
        tk_error_class error_class;
    };
    const test_case cases[] = {
        {{"42000", 229, "The SELECT permission was denied on the object 'indexes'."}, tk_error_class::other},
        {{"08S01", 20017, "Unexpected EOF from the server"}, tk_error_class::connection_lost},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.record.message);
        fake_server server;
        // The lambda holds `c` by reference, which stays valid for the loop iteration in which the
        // read runs. Only the sys.indexes query is refused; every other query gets the empty
        // answer.
        server.fail = [&c](const std::string& sql) {
            if (sql.find("sys.indexes") != std::string::npos)
                throw odb_exception(odb_map_result({c.record}, odb_phase::statement), {c.record});
        };
        try {
            mss_read_catalog(server.runner(), 15);
            FAIL() << "a refused query was not reported";
        } catch (const odb_exception& failure) {
            // The reader prefixes the view's name to the server's message but keeps the class,
            // SQLSTATE and the single diagnostic record unchanged.
            EXPECT_EQ(failure.message, "Could not read the catalogue view sys.indexes: " + c.record.message);
            EXPECT_EQ(failure.error_class, c.error_class);
            EXPECT_EQ(failure.sqlstate, c.record.sqlstate);
            EXPECT_EQ(failure.records.size(), 1u);
        }
    }
}

// The database names come back in the answer's order, and the first query asked must use
// HAS_DBACCESS.
TEST(CatalogReader, DatabasesComeFromTheCatalogue) {
    fake_server server;
    server.answers["sys.databases"] = answer({"name"}, {{"master"}, {"shop"}});
    EXPECT_EQ(mss_read_databases(server.runner()), (std::vector<std::string>{"master", "shop"}));
    EXPECT_NE(server.asked.at(0).find("HAS_DBACCESS"), std::string::npos);
}

// The cases show the number before the first dot after the dash is taken, as 15 from "15.0.4261.1"
// and 9 from "9.00.5000.00"; a text without that part, one naming another product, or an empty
// text gives 0.
TEST(CatalogReader, MajorVersionFromTheVersionText) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Microsoft SQL Server 2019 (RTM-CU18) (KB5017593) - 15.0.4261.1 (X64) \n\tSep 12 2022", 15},
        {"Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86) \n\tDec 10 2010", 9},
        {"Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05", 8},
        {"Microsoft SQL Server  7.00 - 7.00.623 (Intel X86) \n\tNov 27 1998 22:20:07", 7},
        {"Microsoft SQL Server 2019", 0},
        {"Some other server - 15.0.1", 0},
        {"", 0},
    };
    for (const auto& [text, major] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mss_engine::major_version_from_text(text), major);
    }
}

namespace {

// A database that holds each case the join must get right:
//   schemas dbo (1) and sales (5); tables dbo.Parent (100), dbo.Child (200), sales.Child (300);
//   an alias type "phone" made of varchar(20), sysname, a CLR type; every kind of index; foreign
//   keys with each referential action; checks, descriptions, computed columns and defaults;
//   views, procedures, functions, triggers, sequences and synonyms beside keys and constraints.
mss_catalog_rows sample_rows() {
    // The listed rows mimic what the reader returns, unsorted, so that each test checks the order
    // the join itself imposes.
    mss_catalog_rows rows;
    rows.schemas = {{1, "dbo"}, {5, "sales"}};
    // Objects come out of id order on purpose; the trigger's parent 200 is dbo.Child, while the
    // "PK" and "D " rows belong to table 100 and must not appear among the catalogue's objects.
    rows.objects = {
        {300, 5, "Child", "U ", 0},       {100, 1, "Parent", "U ", 0},        {200, 1, "Child", "U ", 0},
        {400, 1, "v_parents", "V ", 0},   {401, 5, "get_child", "P ", 0},     {402, 1, "f_total", "FN", 0},
        {403, 1, "trg_child", "TR", 200}, {404, 1, "seq_orders", "SO", 0},    {405, 1, "syn_parent", "SN", 0},
        {406, 1, "PK_Parent", "PK", 100}, {407, 1, "DF_Parent_x", "D ", 100}, {408, 5, "A_view", "V ", 0},
    };
    // The alias "phone" (user type 257) is built on system type 167, varchar; sysname (256) on
    // 231, nvarchar; hierarchyid is user type 128 on system type 240.
    rows.types = {
        {56, 56, 4, "int", 4, 10, 0, true, false},
        {167, 167, 4, "varchar", 8000, 0, 0, true, false},
        {231, 231, 4, "nvarchar", 8000, 0, 0, true, false},
        {256, 231, 4, "sysname", 256, 0, 0, false, false},
        {257, 167, 1, "phone", 20, 0, 0, false, true},
        {106, 106, 4, "decimal", 17, 38, 38, true, false},
        {128, 240, 4, "hierarchyid", 892, 0, 0, true, false},
    };
    // Column rows carry their own length, precision and scale, which the tests below expect to win
    // over the type's: Total reads precision 12 and scale 2, not the decimal type's 38.
    rows.columns = {
        // Listed out of column order: the join orders them.
        {100, 2, "Code", 231, 231, 20, 0, 0, "Latin1_General_CS_AS", false, false, false, false},
        {100, 1, "ID", 56, 56, 4, 10, 0, "", false, true, false, false},
        {100, 3, "Phone", 167, 257, 20, 0, 0, "SQL_Latin1_General_CP1_CI_AS", true, false, false, false},
        {100, 4, "Owner", 231, 256, 256, 0, 0, "SQL_Latin1_General_CP1_CI_AS", false, false, false, false},
        {100, 5, "Node", 240, 128, 892, 0, 0, "", true, false, false, false},
        {100, 6, "Total", 106, 106, 9, 12, 2, "", true, false, true, false},
        {100, 7, "ValidFrom", 56, 56, 4, 10, 0, "", false, false, false, true},
        {200, 1, "ID", 56, 56, 4, 10, 0, "", false, false, false, false},
        {200, 2, "ParentID", 56, 56, 4, 10, 0, "", true, false, false, false},
        {200, 3, "ParentCode", 231, 231, 20, 0, 0, "", true, false, false, false},
        {300, 1, "ID", 56, 56, 4, 10, 0, "", false, false, false, false},
        {300, 2, "ParentID", 56, 56, 4, 10, 0, "", true, false, false, false},
    };
    // Phone (column 3) has a default, Total (column 6) a persisted expression; in descriptions
    // column 0 is the table itself and column 2 is Code.
    rows.defaults = {{100, 3, "('none')"}};
    rows.computed = {{100, 6, "([ID]*(2.5))", true}};
    rows.descriptions = {{100, 0, "Parents of everything"}, {100, 2, "The parent's code"}};
    // Listed CK_b first; the join must return the table's checks sorted by name, CK_a first.
    rows.checks = {{100, "CK_b", "([ID]>(0))", false}, {100, "CK_a", "([Code]<>'')", true}};
    // Beside plain, unique and primary indexes, the list holds the kinds the notice test expects
    // to be left out: an XML index, a disabled one, a hypothetical one and a clustered
    // columnstore.
    rows.indexes = {
        {100, 1, "PK_Parent", 1, true, true, false, false},
        {100, 2, "IX_z_plain", 2, false, false, false, false},
        {100, 3, "IX_a_plain", 2, false, false, false, false},
        {100, 4, "UQ_Code", 2, true, false, false, false},
        {100, 5, "IX_xml", 3, false, false, false, false},
        {100, 6, "IX_off", 2, false, false, true, false},
        {100, 7, "IX_hypo", 2, false, false, false, true},
        {100, 8, "CCI_parent", 5, false, false, false, false},
        {200, 1, "IX_Child_clustered", 1, false, false, false, false},
        {200, 2, "IX_Child_b", 2, false, false, false, false},
    };
    // For IX_a_plain (index 3), key order follows the ordinal, not the listing: ID (ordinal 1),
    // then Code (ordinal 2, descending); Owner with ordinal 0 and the last flag set becomes an
    // included column.
    rows.index_columns = {
        {100, 1, 1, 1, false, false}, {100, 2, 3, 1, false, false}, {100, 3, 2, 2, true, false},
        {100, 3, 1, 1, false, false}, {100, 3, 4, 0, false, true},  {100, 4, 2, 1, false, false},
        {100, 5, 3, 1, false, false}, {100, 6, 3, 1, false, false}, {100, 7, 3, 1, false, false},
        {200, 1, 2, 1, false, false}, {200, 2, 3, 1, false, false},
    };
    rows.index_filters = {{100, 3, "([Phone] IS NOT NULL)"}};
    // Judging by the expected actions, codes 0, 1, 2 and 3 read as NO ACTION, CASCADE, SET NULL
    // and SET DEFAULT: FK_child_code's 3 and 0 give SET DEFAULT on delete and NO ACTION on update.
    rows.foreign_keys = {
        {501, "FK_sales_child", 300, 100, 2, 1, false},
        {502, "FK_child_code", 200, 100, 3, 0, false},
        {503, "FK_child_parent", 200, 100, 1, 2, true},
    };
    // For key 502, ordinal 1 pairs child column 3 (ParentCode) with parent column 2 (Code), and
    // ordinal 2 pairs ParentID with ID; sorted by ordinal that gives {ParentCode, ParentID}
    // against {Code, ID}.
    rows.foreign_key_columns = {
        {501, 1, 2, 1},
        {502, 2, 2, 1},  // two columns, listed out of order
        {502, 1, 3, 2},
        {503, 1, 2, 1},
    };
    // Only the view 400 and the trigger 403 have definitions; every other object must come out
    // with an empty one.
    rows.modules = {{400, "CREATE VIEW v_parents AS SELECT * FROM Parent"}, {403, "CREATE TRIGGER trg_child ..."}};
    return rows;
}

}  // namespace

TEST(Catalog, ColumnsTakeTheirBaseTypesDefaultsAndDescriptions) {
    // The catalogue performs the whole join when constructed, so every test builds a new one from
    // the same rows.
    mss_catalog catalog(sample_rows());
    const mss_catalog_table* parent = catalog.find_table("dbo", "Parent");
    ASSERT_NE(parent, nullptr);
    // The description with column id 0 becomes the table's own comment.
    EXPECT_EQ(parent->comment, "Parents of everything");
    struct test_case {
        const char* name;
        const char* type_name;
        bool nullable;
        bool identity;
        const char* default_text;
        const char* computed;
    };
    const test_case cases[] = {
        {"ID", "int", false, true, "", ""},
        {"Code", "nvarchar", false, false, "", ""},
        {"Phone", "varchar", true, false, "('none')", ""},  // the alias "phone" is a varchar(20)
        {"Owner", "nvarchar", false, false, "", ""},        // sysname
        {"Node", "hierarchyid", true, false, "", ""},       // a CLR type keeps its own name
        {"Total", "decimal", true, false, "", "([ID]*(2.5))"},
        {"ValidFrom", "int", false, false, "", ""},
    };
    // Cases are in column id order, which the join must restore from the shuffled rows.
    ASSERT_EQ(parent->columns.size(), std::size(cases));
    for (size_t column_idx = 0; column_idx < std::size(cases); ++column_idx) {
        const test_case& c = cases[column_idx];
        const mss_catalog_column& column = parent->columns[column_idx];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(column.name, c.name);
        EXPECT_EQ(column.type_name, c.type_name);
        EXPECT_EQ(column.is_nullable, c.nullable);
        EXPECT_EQ(column.is_identity, c.identity);
        EXPECT_EQ(column.default_text, c.default_text);
        EXPECT_EQ(column.computed, c.computed);
    }
    EXPECT_EQ(parent->columns[2].max_length, 20);
    EXPECT_EQ(parent->columns[1].comment, "The parent's code");
    EXPECT_EQ(parent->columns[1].collation, "Latin1_General_CS_AS");
    EXPECT_TRUE(parent->columns[5].computed_persisted);
    // Precision and scale come from the column row, not from the decimal type's row.
    EXPECT_EQ(parent->columns[5].precision, 12);
    EXPECT_EQ(parent->columns[5].scale, 2);
    EXPECT_TRUE(parent->columns[6].is_hidden);
    // Checks by name.
    ASSERT_EQ(parent->checks.size(), 2u);
    EXPECT_EQ(parent->checks[0], (udb_check{"CK_a", "([Code]<>'')", true}));
    EXPECT_EQ(parent->checks[1], (udb_check{"CK_b", "([ID]>(0))", false}));
}

// Expected order: the primary key, then unique indexes, then the rest by name, so IX_a_plain (id
// 3) comes before IX_z_plain (id 2).
TEST(Catalog, IndexesInTheProceduresOrderWithTheirDetails) {
    mss_catalog catalog(sample_rows());
    const mss_catalog_table* parent = catalog.find_table("dbo", "Parent");
    ASSERT_NE(parent, nullptr);
    udb_index filtered("IX_a_plain", false, false, {"ID", "Code"});
    filtered.descending = {false, true};
    filtered.included = {"Owner"};
    filtered.filter = "([Phone] IS NOT NULL)";
    // Disabled, hypothetical, XML and columnstore indexes are left out.
    const udb_indexes expected = {
        udb_index("PK_Parent", true, true, {"ID"}),
        udb_index("UQ_Code", true, false, {"Code"}),
        filtered,
        udb_index("IX_z_plain", false, false, {"Phone"}),
    };
    EXPECT_EQ(parent->indexes, expected);
    // A clustered index comes before the other non-unique ones whatever its name.
    const mss_catalog_table* child = catalog.find_table("dbo", "Child");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->indexes.size(), 2u);
    // By name IX_Child_b would come first, so this shows the clustered index is placed ahead of
    // the name order.
    EXPECT_EQ(child->indexes[0].name, "IX_Child_clustered");
}

TEST(Catalog, ForeignKeysReferencingATableWithTheirActionsAndOrder) {
    mss_catalog catalog(sample_rows());
    // The lookup ignores case: "parent" finds dbo.Parent.
    const mss_catalog_table* parent = catalog.find_table("dbo", "parent");  // case ignored
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->referencing.size(), 3u);
    // By the referencing table's owner and name (dbo.Child before sales.Child), then in the
    // catalogue's order.
    const mss_catalog_foreign_key& by_code = parent->referencing[0];
    // FK_child_code (502) comes before FK_child_parent (503) because both belong to dbo.Child and
    // keep the catalogue's order.
    EXPECT_EQ(by_code.name, "FK_child_code");
    EXPECT_EQ(by_code.fk_owner, "dbo");
    EXPECT_EQ(by_code.fk_table, "Child");
    EXPECT_EQ(by_code.pk_table, "Parent");
    EXPECT_EQ(by_code.fk_columns, (std::vector<std::string>{"ParentCode", "ParentID"}));
    EXPECT_EQ(by_code.pk_columns, (std::vector<std::string>{"Code", "ID"}));
    EXPECT_EQ(by_code.on_delete, "SET DEFAULT");
    EXPECT_EQ(by_code.on_update, "NO ACTION");
    // UQ_Code covers Code alone, so no unique key matches the pair (Code, ID) and the name stays
    // empty; FK_child_parent references ID alone, which PK_Parent covers.
    EXPECT_TRUE(by_code.pk_name.empty());  // no unique key on (Code, ID)
    const mss_catalog_foreign_key& by_id = parent->referencing[1];
    EXPECT_EQ(by_id.name, "FK_child_parent");
    EXPECT_EQ(by_id.on_delete, "CASCADE");
    EXPECT_EQ(by_id.on_update, "SET NULL");
    EXPECT_EQ(by_id.pk_name, "PK_Parent");
    const mss_catalog_foreign_key& sales = parent->referencing[2];
    EXPECT_EQ(sales.name, "FK_sales_child");
    EXPECT_EQ(sales.fk_owner, "sales");
    EXPECT_EQ(sales.on_delete, "SET NULL");
    EXPECT_EQ(sales.on_update, "CASCADE");
    // No key references sales.Child, so its list stays empty.
    EXPECT_TRUE(catalog.find_table("sales", "Child")->referencing.empty());
    // An action code outside the known ones reads as NO ACTION.
    EXPECT_EQ(mss_referential_action(7), "NO ACTION");
}

TEST(Catalog, ObjectsThatAreNotTablesBySchemaAndName) {
    mss_catalog catalog(sample_rows());
    using k = udb_object_kind;
    // Sorted by schema, then name; tables and the PK and D objects owned by a table are absent,
    // and the trigger names its table as "dbo.Child".
    const std::vector<udb_object> expected = {
        {k::function, "dbo", "f_total", "", ""},
        {k::sequence, "dbo", "seq_orders", "", ""},
        {k::synonym, "dbo", "syn_parent", "", ""},
        {k::trigger, "dbo", "trg_child", "dbo.Child", "CREATE TRIGGER trg_child ..."},
        {k::view, "dbo", "v_parents", "", "CREATE VIEW v_parents AS SELECT * FROM Parent"},
        {k::view, "sales", "A_view", "", ""},
        {k::procedure, "sales", "get_child", "", ""},
    };
    EXPECT_EQ(catalog.objects, expected);
    // A view must not be found as a table.
    EXPECT_EQ(catalog.find_table("dbo", "v_parents"), nullptr);
}

namespace {

// The notices of a table, each as "object text".
std::vector<std::string> notice_lines(const std::vector<udb_notice>& notices) {
    std::vector<std::string> lines;
    for (const udb_notice& notice : notices) lines.push_back(notice.object + " " + notice.text);
    return lines;
}

// `rfind(start, 0) == 0` holds only when `start` is a prefix of `line`.
bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

}  // namespace

// What the join cannot hand on as SQL Server holds it is said: index kinds MySQL has not, a
// disabled index, a CLR type read as bytes. A hypothetical index is no index and says nothing.
TEST(Catalog, IndexKindsAndClrTypesLeftOutAreSaid) {
    mss_catalog catalog(sample_rows());
    const std::vector<std::string> lines = notice_lines(catalog.find_table("dbo", "Parent")->notices);
    // The column notice comes first, then index notices in index id order; IX_hypo says nothing at
    // all.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "column 'Node' (hierarchyid) is copied as bytes: the values are SQL Server's own binary form "
                         "of a CLR type, which no MySQL type reads",
                         "index 'IX_xml' (XML) is not created: MySQL has no XML index",
                         "index 'IX_off' is not created: it is disabled in SQL Server",
                         "index 'CCI_parent' (clustered columnstore) is not created: MySQL has no clustered "
                         "columnstore index; the table's rows are copied whole",
                     }));
    EXPECT_TRUE(catalog.find_table("dbo", "Child")->notices.empty());
}

// A login without VIEW DEFINITION reads NULL for every definition of a listed object; without
// UNMASK, masked values. Internal graph columns, column sets and Always Encrypted columns are
// left out; a hash index (memory-optimized tables) keeps its key. Each is said once per kind.
TEST(Catalog, HiddenDefinitionsAndTodaysTableKindsAreSaid) {
    mss_catalog_rows rows;
    rows.schemas = {{1, "dbo"}};
    rows.objects = {{10, 1, "t", "U ", 0}, {20, 1, "v", "V ", 0}, {21, 1, "w", "V ", 0}};
    rows.types = {{56, 56, 4, "int", 4, 10, 0, true, false},
                  {241, 241, 4, "xml", -1, 0, 0, true, false},
                  {167, 167, 4, "varchar", 8000, 0, 0, true, false},
                  {127, 127, 4, "bigint", 8, 19, 0, true, false},
                  {231, 231, 4, "nvarchar", 8000, 0, 0, true, false}};
    // Every column belongs to table 10 and has the same system and user type, so none goes through
    // an alias.
    auto column = [](int32_t id, const char* name, int32_t type) {
        mss_cat_column out;
        out.object_id = 10;
        out.column_id = id;
        out.name = name;
        out.system_type_id = out.user_type_id = type;
        return out;
    };
    rows.columns = {column(1, "id", 56),          column(2, "a", 56),     column(3, "b", 56),
                    column(4, "c", 56),           column(5, "mail", 167), column(6, "graph_id_X", 127),
                    column(7, "$node_id_X", 231), column(8, "cs", 241),   column(9, "ssn", 167)};
    // Index 3 is column "c" (id 4); in these lines the indexes count from 0, unlike the column
    // ids.
    rows.columns[3].is_computed = true;
    rows.columns[5].graph_type = 1;
    rows.columns[5].is_hidden = true;
    rows.columns[6].graph_type = 2;
    rows.columns[6].is_computed = true;
    rows.columns[7].is_column_set = true;
    rows.columns[8].encryption_type = 2;
    // The last flag marks column a's default definition as hidden.
    rows.defaults = {{10, 2, "", true}};
    // A default object with no row at all must be read as hidden too, so column b joins column a
    // in one notice.
    rows.columns[2].default_object_id = 77;  // its default's row is not listed at all
    rows.computed = {};                      // the computed column's row is not listed at all
    rows.checks = {{10, "CK_t", "", false, true}};
    // PK_t is the hash primary key of the comment above; GRAPH_UNIQUE_INDEX_X is built on
    // graph_id_X (column 6), which is left out.
    rows.indexes = {{10, 1, "PK_t", 7, true, true, false, false},
                    {10, 2, "UX_t_a", 2, true, false, false, false},
                    {10, 3, "GRAPH_UNIQUE_INDEX_X", 2, true, false, false, false}};
    rows.index_columns = {{10, 1, 1, 1, false, false}, {10, 2, 2, 1, false, false}, {10, 3, 6, 1, false, false}};
    // The filter of UX_t_a is hidden, which must yield `mss_catalog_hidden_filter` rather than an
    // empty filter.
    rows.index_filters = {{10, 2, "", true}};
    // View v's definition is hidden; view w's is visible and must produce no notice.
    rows.modules = {{20, "", true}, {21, "CREATE VIEW w AS SELECT 1 AS one", false}};
    rows.masked = {{10, 5, "email()"}};
    rows.unmask = false;

    mss_catalog catalog(rows);
    const mss_catalog_table* t = catalog.find_table("dbo", "t");
    ASSERT_NE(t, nullptr);
    // Left out: the internal graph column, the column set, the encrypted column.
    std::vector<std::string> columns;
    for (const mss_catalog_column& c : t->columns) columns.push_back(c.name);
    // graph_id_X, cs and ssn are dropped; $node_id_X stays.
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "a", "b", "c", "mail", "$node_id_X"}));
    // No default and no expression is invented; the pseudo column is plain text.
    for (const mss_catalog_column& c : t->columns) {
        EXPECT_TRUE(c.default_text.empty()) << c.name;
        EXPECT_TRUE(c.computed.empty()) << c.name;
    }
    EXPECT_TRUE(t->columns[4].masked);
    EXPECT_TRUE(t->checks.empty());
    // The hash primary key stays; the filtered unique index keeps a filter, though unknown; the
    // index on the internal column goes.
    ASSERT_EQ(t->indexes.size(), 2u);
    EXPECT_EQ(t->indexes[0], udb_index("PK_t", true, true, {"id"}));
    EXPECT_EQ(t->indexes[1].name, "UX_t_a");
    EXPECT_EQ(t->indexes[1].filter, mss_catalog_hidden_filter);

    const std::vector<std::string> lines = notice_lines(t->notices);
    const std::string hidden =
        "hidden from this login, which lacks VIEW DEFINITION on the table (GRANT VIEW DEFINITION ON [dbo].[t] TO the "
        "login's user)";
    for (const std::string& expected : {
             "columns 'a', 'b' keep no default: their definitions are " + hidden,
             "computed column 'c' is a plain column holding the values SQL Server computed: its expression is " +
                 hidden,
             "CHECK constraint 'CK_t' is not created: its condition is " + hidden,
             "index 'UX_t_a' covers every row (a unique one as a plain index): its filter is " + hidden,
         }) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    for (const char* start :
         {"column 'mail' is read masked (MASKED WITH FUNCTION = 'email()'): this login lacks UNMASK",
          "column 'graph_id_X' is left out: the node or edge table's internal graph columns",
          "column set 'cs' is left out", "column 'ssn' is not converted: Always Encrypted",
          "index 'GRAPH_UNIQUE_INDEX_X' is not created: its column 'graph_id_X' is left out"})
        EXPECT_TRUE(has_line_starting(lines, start)) << start;
    // Four exact lines plus five prefixes make nine: nothing else is said, and columns a and b
    // share one notice.
    EXPECT_EQ(lines.size(), 9u);
    // The view whose definition is hidden is said of the database; the visible one is not.
    EXPECT_EQ(notice_lines(catalog.notices),
              (std::vector<std::string>{"view 'dbo.v' is not converted: its definition is hidden from this login, "
                                        "which lacks VIEW DEFINITION (GRANT VIEW DEFINITION ON the view, or on its "
                                        "schema, TO the login's user), unless created WITH ENCRYPTION"}));

    // A login with UNMASK reads the data: nothing said of the masked column.
    rows.unmask = true;
    mss_catalog unmasked(rows);
    EXPECT_FALSE(unmasked.find_table("dbo", "t")->columns[4].masked);
    EXPECT_FALSE(has_line_starting(notice_lines(unmasked.find_table("dbo", "t")->notices), "column 'mail'"));
}

// The reader asks what the server's version has, and whether the login may unmask only when a
// column is masked; NULL definitions are kept apart from empty ones.
TEST(CatalogReader, TodaysColumnsAreAskedByVersionAndNullDefinitionsAreHidden) {
    for (int32_t major : {9, 10, 13, 14, 16}) {
        SCOPED_TRACE(major);
        fake_server server;
        // A NULL definition must come out hidden; "((0))" is an ordinary definition.
        server.answers["sys.default_constraints"] =
            answer({"parent_object_id", "parent_column_id", "definition"}, {{"1", "2", "NULL"}, {"1", "3", "((0))"}});
        server.answers["sys.masked_columns"] =
            answer({"object_id", "column_id", "masking_function"}, {{"1", "2", "default()"}});
        // The "0" answer means the login lacks UNMASK; below version 13 the reader never asks and
        // `unmask` stays true.
        server.answers["HAS_PERMS_BY_NAME"] = answer({"has_unmask"}, {{"0"}});
        mss_catalog_rows rows = mss_read_catalog(server.runner(), major);
        ASSERT_EQ(rows.defaults.size(), 2u);
        EXPECT_TRUE(rows.defaults[0].hidden);
        EXPECT_FALSE(rows.defaults[1].hidden);
        EXPECT_EQ(asked_for(server, "is_column_set"), major >= 10);
        EXPECT_EQ(asked_for(server, "encryption_type"), major >= 13);
        EXPECT_EQ(asked_for(server, "sys.masked_columns"), major >= 13);
        EXPECT_EQ(asked_for(server, "HAS_PERMS_BY_NAME"), major >= 13);
        EXPECT_EQ(rows.unmask, major < 13);
        EXPECT_EQ(asked_for(server, "graph_type"), major >= 14);
    }
    // Nothing masked: the permission is not asked.
    fake_server plain;
    mss_read_catalog(plain.runner(), 16);
    EXPECT_FALSE(asked_for(plain, "HAS_PERMS_BY_NAME"));
}

// What a server is comes from SERVERPROPERTY (Azure's @@VERSION text names no SQL Server year);
// a server without it (SQL Server 7.0) is known by its text; a lost connection is not swallowed.
TEST(CatalogReader, ServerKindFromServerProperty) {
    struct test_case {
        const char* version_text;
        // Empty property rows stand for a server that refuses SERVERPROPERTY; `fail` then throws
        // for that query.
        std::vector<std::vector<std::string>> property;  // empty: SERVERPROPERTY refused
        int32_t edition, major, generation;
    };
    const test_case cases[] = {
        {"Microsoft SQL Azure (RTM) - 12.0.2000.8 \n\tSep  3 2024", {{"5", "12.0.2000.8"}}, 5, 12, 3},
        {"Microsoft SQL Azure (RTM) - 12.0.2000.8", {{"8", "12.0.2000.8"}}, 8, 12, 3},
        {"Microsoft SQL Server 2019 (RTM-CU18) - 15.0.4261.1 (X64)", {{"3", "15.0.4261.1"}}, 3, 15, 3},
        {"Microsoft SQL Server  2000 - 8.00.760 (Intel X86)", {{"2", "8.00.760"}}, 2, 8, 3},
        {"Microsoft SQL Server  7.00 - 7.00.623 (Intel X86)", {}, 0, 7, 2},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.version_text);
        fake_server server;
        server.answers["@@VERSION"] = answer({"version_text"}, {{c.version_text}});
        server.answers["SERVERPROPERTY"] = answer({"engine_edition", "product_version"}, c.property);
        // Only the refusing case sets `fail`; the other cases answer SERVERPROPERTY from the table
        // row.
        if (c.property.empty())
            server.fail = [](const std::string& sql) {
                if (sql.find("SERVERPROPERTY") == std::string::npos) return;
                odb_diag_record record{"42000", 195, "'SERVERPROPERTY' is not a recognized built-in function name."};
                throw odb_exception(odb_map_result({record}, odb_phase::statement), {record});
            };
        const mss_server_kind kind = mss_read_server_kind(server.runner());
        EXPECT_EQ(kind.engine_edition, c.edition);
        EXPECT_EQ(kind.major_version, c.major);
        // Generation is 3 when SERVERPROPERTY answered and 2 when the major came from the version
        // text alone; the edition then stays 0.
        EXPECT_EQ(kind.generation, c.generation);
    }
    // A refusal (42000) falls back to the version text, but a lost connection (08S01) on the same
    // query must reach the caller.
    fake_server lost;
    lost.answers["@@VERSION"] = answer({"version_text"}, {{"Microsoft SQL Azure (RTM) - 12.0.2000.8"}});
    lost.fail = [](const std::string& sql) {
        if (sql.find("SERVERPROPERTY") == std::string::npos) return;
        odb_diag_record record{"08S01", 20017, "Unexpected EOF from the server"};
        throw odb_exception(odb_map_result({record}, odb_phase::statement), {record});
    };
    EXPECT_THROW(mss_read_server_kind(lost.runner()), odb_exception);
}
