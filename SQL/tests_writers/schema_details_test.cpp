// What a table has beside columns and keys, on the tests' MariaDB server: CHECK constraints
// created and enforced, computed columns as generated columns (their kind and values read
// back), descriptions as comments, descending and filtered indexes, and the notices for what is
// not kept; through the direct writer's three row paths and through a dump loaded by the client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "mariadb_test_env.h"
#include "sql_db.h"
#include "sql_dump.h"
#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_recs.h"
#include "writer_test_util.h"

namespace {

using rows_t = std::vector<std::vector<std::string>>;

const std::string code_comment = "O'Brien \\ \"q\"\nline \xC3\xA9";  // every byte a literal escapes
const std::string items_comment = "Items sold; 'quoted'";

t_ftd& last_column(mem_table& table) { return table.schema[table.schema.size() - 1]; }

// The source table: computed columns of each fate, CHECK constraints of each fate, index details.
struct items_source {
    mem_table table{"items"};
    udb_table_details details;

    items_source() {
        // id is identity and primary key; code carries the comment full of bytes a literal must
        // escape.
        table.column("id", VT_I4, 4, true, true)
            .column("qty", VT_I4, 4)
            .column("price", VT_CY, 8)
            .column("code", VT_BSTR, 20);
        last_column(table).comment = code_comment;
        computed("total", VT_CY, 8, "([qty]*[price])", true);           // STORED
        computed("label", VT_BSTR, 30, "(upper([code])+'-x')", false);  // VIRTUAL, indexed
        computed("stamp", VT_DATE, 16, "(getdate())", false);           // not deterministic
        last_column(table).reserved = 1;
        computed("next_id", VT_I4, 4, "([id]+(1))", false);  // reads the AUTO_INCREMENT column
        // IX_label is on the virtual column label, descending on label and ascending on qty.
        table.index("PK_items", true, true, {"id"}).index("IX_label", false, false, {"label", "qty"});
        table.indexes.back().descending = {true, false};
        // UX_code has a filter and an included column, neither of which the server keeps, so it
        // becomes a plain index that need not be unique, with a notice for each.
        table.index("UX_code", true, false, {"code"});
        table.indexes.back().filter = "([qty]>(5))";
        table.indexes.back().included = {"price"};
        details.comment = items_comment;
        // The third field marks a constraint the source does not enforce; only CK_qty and CK_code
        // get created, since CK_off is off, CK_clock reads stamp, whose value may change, CK_auto
        // reads the AUTO_INCREMENT column and CK_missing names no column of the table.
        details.checks = {{"CK_qty", "([qty]>(0))", false},  {"CK_code", "(len([code])>(2))", false},
                          {"CK_off", "([qty]<(100))", true}, {"CK_clock", "([stamp]<getdate())", false},
                          {"CK_auto", "([id]>(0))", false},  {"CK_missing", "([nope]>(0))", false}};
        // Two rows share a code outside the unique index's filter; the computed values are the
        // source's.
        table.row({ole_variant(1), ole_variant(2), ole_variant::from_string("1.5", VT_CY), ole_variant("abc"),
                   ole_variant::from_string("3.0", VT_CY), ole_variant("ABC-x"),
                   ole_variant::from_string("2024-05-06 07:08:09", VT_DATE), ole_variant(2)});
        // Both rows have code abc with qty 2 and 3, both outside the filter qty > 5, so the index
        // must not refuse the second.
        table.row({ole_variant(2), ole_variant(3), ole_variant::from_string("2.25", VT_CY), ole_variant("abc"),
                   ole_variant::from_string("6.75", VT_CY), ole_variant("ABC-x"),
                   ole_variant::from_string("2024-05-06 07:08:10", VT_DATE), ole_variant(3)});
    }

    // Adds a column and marks it computed; persisted chooses STORED over VIRTUAL for a column that
    // stays generated.
    void computed(const std::string& name, uint16_t vartype, uint32_t size, const std::string& expression,
                  bool persisted) {
        table.column(name, vartype, size);
        last_column(table).computed = expression;
        last_column(table).computed_persisted = persisted;
    }

    //! A third row, written alone.
    std::unique_ptr<udb_record> third_row() const {
        // Values given by name; stamp is NULL here, unlike in the first two rows.
        return make_record({{"id", ole_variant(3)},
                            {"qty", ole_variant(4)},
                            {"price", ole_variant::from_string("0.5", VT_CY)},
                            {"code", ole_variant("xyz")},
                            {"total", ole_variant::from_string("2.0", VT_CY)},
                            {"label", ole_variant("XYZ-x")},
                            {"stamp", ole_variant::make_null()},
                            {"next_id", ole_variant(4)}});
    }
};

// Object -> the words its notice must hold, for the items table.
const std::vector<std::pair<std::string, std::vector<std::string>>> expected_notices = {
    {"column 'stamp'", {"plain column holding the computed values", "may change", "(getdate())"}},
    {"column 'next_id'", {"plain column holding the computed values", "AUTO_INCREMENT", "([id]+(1))"}},
    {"index 'UX_code'", {"plain index", "([qty]>(5))", "need not be unique"}},
    {"index 'UX_code'", {"included columns (price)"}},
    {"CHECK constraint 'CK_off'", {"not created", "does not enforce it", "([qty]<(100))"}},
    {"CHECK constraint 'CK_clock'", {"not created", "may change", "([stamp]<getdate())"}},
    {"CHECK constraint 'CK_auto'", {"not created", "AUTO_INCREMENT column 'id'", "([id]>(0))"}},
    {"CHECK constraint 'CK_missing'", {"not created", "([nope]>(0))"}},
};

// The notices must match this list in number and order; each must name its object exactly and hold
// every listed phrase somewhere in its text, so UX_code must have two notices in a row.
void expect_notices(const std::vector<udb_notice>& notices) {
    ASSERT_EQ(expected_notices.size(), notices.size());
    for (size_t position = 0; position < notices.size(); ++position) {
        SCOPED_TRACE(notices[position].object + " " + notices[position].text);
        EXPECT_EQ(expected_notices[position].first, notices[position].object);
        for (const std::string& words : expected_notices[position].second)
            EXPECT_NE(std::string::npos, notices[position].text.find(words)) << words;
    }
}

// Each byte becomes two uppercase hex digits, high half first: the byte 0x5A gives 5 then A; this
// matches the server's HEX(), so line feeds and non-ASCII bytes compare exactly.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// What the server holds of the items table, the same whichever writer made it.
void expect_items_table(MYSQL* mysql, const std::string& database, size_t row_count) {
    const std::string where = " WHERE TABLE_SCHEMA = '" + database + "' AND TABLE_NAME = 'items'";
    // Only total and label are generated columns; stamp and next_id were made plain, as their
    // notices say.
    EXPECT_EQ((rows_t{{"total", "STORED GENERATED"}, {"label", "VIRTUAL GENERATED"}}),
              mariadb_test_env::rows(mysql, "SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS" + where +
                                                " AND EXTRA LIKE '%GENERATED%' ORDER BY ORDINAL_POSITION"));
    // Sorted by name, so CK_code comes before CK_qty; CK_off, CK_clock, CK_auto and CK_missing
    // must be absent.
    EXPECT_EQ((rows_t{{"CK_code"}, {"CK_qty"}}),
              mariadb_test_env::rows(mysql,
                                     "SELECT CONSTRAINT_NAME FROM information_schema.CHECK_CONSTRAINTS WHERE "
                                     "CONSTRAINT_SCHEMA = '" +
                                         database + "' AND TABLE_NAME = 'items' ORDER BY 1"));
    // Compared in hex so the quote, backslash and line feed of the comment must come back byte for
    // byte.
    EXPECT_EQ((rows_t{{hex(code_comment)}}),
              mariadb_test_env::rows(mysql, "SELECT HEX(COLUMN_COMMENT) FROM information_schema.COLUMNS" + where +
                                                " AND COLUMN_NAME = 'code'"));
    EXPECT_EQ((rows_t{{hex(items_comment)}}),
              mariadb_test_env::rows(mysql, "SELECT HEX(TABLE_COMMENT) FROM information_schema.TABLES" + where));
    // Key name, non-unique, column, order (D: descending).
    EXPECT_EQ((rows_t{{"IX_label", "1", "label", "D"},
                      {"IX_label", "1", "qty", "A"},
                      {"PRIMARY", "0", "id", "A"},
                      {"UX_code", "1", "code", "A"}}),
              mariadb_test_env::rows(mysql,
                                     "SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, COLLATION FROM "
                                     "information_schema.STATISTICS" +
                                         where + " ORDER BY INDEX_NAME, SEQ_IN_INDEX"));

    // total is read as text with four decimals, so 3.0 reads back as 3.0000; next_id holds the
    // source's value, not a value computed by the server.
    rows_t expected = {{"1", hex("3.0000"), hex("ABC-x"), hex("2024-05-06 07:08:09"), "2"},
                       {"2", hex("6.7500"), hex("ABC-x"), hex("2024-05-06 07:08:10"), "3"},
                       {"3", hex("2.0000"), hex("XYZ-x"), "NULL", "4"}};
    // Keeps the first row_count rows of the expected list.
    expected.resize(row_count);
    EXPECT_EQ(expected, mariadb_test_env::rows(mysql,
                                               "SELECT id, HEX(CAST(total AS CHAR)), HEX(label), HEX(CAST(stamp AS "
                                               "CHAR)), next_id FROM `" +
                                                   database + "`.items ORDER BY id"));

    // Each created constraint refuses what violates it; the disabled one is not there.
    const std::string insert = "INSERT INTO `" + database + "`.items (qty, price, code) VALUES ";
    // (0, 1, 'abcd') breaks only CK_qty (qty > 0) and (5, 1, 'ab') only CK_code (length > 2); each
    // must be refused with error 4025.
    for (const char* values : {"(0, 1, 'abcd')", "(5, 1, 'ab')"}) {
        SCOPED_TRACE(values);
        const std::string statement = insert + values;
        EXPECT_NE(0, mysql_real_query(mysql, statement.data(), statement.size()));
        EXPECT_EQ(4025u, mysql_errno(mysql)) << mysql_error(mysql);
    }
    // qty 200 breaks only CK_off, which was not created, so the row is accepted.
    const std::string accepted = insert + "(200, 1, 'abcd')";
    EXPECT_EQ(0, mysql_real_query(mysql, accepted.data(), accepted.size())) << mysql_error(mysql);
}

class schema_details : public ::testing::Test {
protected:
    // Each test gets a database named d_ plus its test name, with every byte that is not a letter
    // or digit turned into an underscore; one left from an earlier run is dropped first.
    void SetUp() override {
        env_ = mariadb_test_env::load();
        engine_ = std::make_unique<sql_engine>();
        engine_->connect(env_.host, env_.user, env_.password, env_.port);
        db_name_ = std::string("d_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : db_name_)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        if (engine_->is_db_exist(db_name_)) engine_->db_delete(db_name_);
        db_ = engine_->create_db(db_name_);
    }
    void TearDown() override {
        // The database object is released before its database is dropped; errors while dropping
        // are swallowed so TearDown raises nothing.
        db_.reset();
        try {
            if (engine_ && engine_->is_connected()) engine_->db_delete(db_name_);
        } catch (const std::exception&) {
        }
    }

    // dynamic_cast to a reference throws std::bad_cast if create_db returned another type.
    sql_database& db() { return dynamic_cast<sql_database&>(*db_); }
    rows_t rows(const std::string& statement) { return mariadb_test_env::rows(engine_->connection(), statement); }

    mariadb_test_env env_;
    std::unique_ptr<sql_engine> engine_;
    std::string db_name_;
    std::unique_ptr<udb_database> db_;
};

TEST_F(schema_details, direct_writer_keeps_them_on_every_row_path) {
    struct path_case {
        const char* name;
        bool local_load;  // batches as LOAD DATA, else as multi-row INSERTs
    };
    // The same source goes through both batch paths; the table is dropped first so the second pass
    // starts empty.
    for (const path_case& path : {path_case{"load", true}, path_case{"insert", false}}) {
        SCOPED_TRACE(path.name);
        engine_->execute("DROP TABLE IF EXISTS items");
        // A run of its own: constraint names are given out once per run.
        sql_database database(db_name_, engine_->connection(), sql_mode_created);
        database.use_local_load = path.local_load;
        items_source source;
        std::unique_ptr<udb_table_plan> plan =
            database.plan_table("items", source.table.schema, source.table.indexes, source.details);
        expect_notices(plan->notices);
        std::string load_statement;
        // Sees each statement sent; rfind from position 0 tests only the prefix, so only a
        // statement starting with LOAD DATA is kept.
        database.statement_hook = [&](std::string_view statement) {
            if (statement.rfind("LOAD DATA", 0) == 0) load_statement = statement;
        };
        auto table = database.create_table(*plan);
        // A null resolver: no row is expected to need one, and an empty result means none was
        // refused.
        EXPECT_TRUE(copy_rows(source.table, *table, nullptr).empty());
        // The replay path: one row, one INSERT; and the statement of the file of refused rows.
        const auto third = source.third_row();
        // total and label are left out of the column list so the server computes them, while stamp
        // and next_id are plain and get their values.
        EXPECT_EQ(
            "INSERT INTO `items` (`id`, `qty`, `price`, `code`, `stamp`, `next_id`) VALUES(3, 4, 0.5, 'xyz', NULL, 4)",
            table->row_statement(*third));
        table->append_record(*third);
        table->finish();
        // Only the LOAD DATA path may have sent a statement starting with LOAD DATA.
        EXPECT_EQ(path.local_load, !load_statement.empty()) << load_statement;
        expect_items_table(engine_->connection(), db_name_, 3);
    }
}

TEST_F(schema_details, check_names_are_unique_in_the_database) {
    // Two tables whose constraints share a name, and a foreign key of that name too.
    udb_table_details details;
    // Both tables get the same CHECK constraint name.
    details.checks = {{"CK_same", "([v]>(0))", false}};
    std::vector<std::vector<udb_notice>> planned;
    for (const char* name : {"a", "b"}) {
        mem_table source(name);
        source.column("id", VT_I4, 4, true).column("v", VT_I4, 4).index("PK", true, true, {"id"});
        std::unique_ptr<udb_table_plan> plan = db().plan_table(name, source.schema, source.indexes, details);
        planned.push_back(plan->notices);
        db().create_table(*plan);
    }
    udb_relationships keys;
    // A foreign key of that name too, so foreign keys draw on the same set of names as the checks.
    keys.push_back(udb_relationship("CK_same", "", "b", "a", {"v"}, {"id"}, ""));
    db().create_relationships(keys);
    // The first holder keeps CK_same; later ones get a counter of five digits, 00000 for the check
    // on b and 00001 for the foreign key.
    EXPECT_EQ((rows_t{{"a", "CK_same", "CHECK"}, {"b", "CK_same00000", "CHECK"}, {"b", "CK_same00001", "FOREIGN KEY"}}),
              rows("SELECT TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE FROM information_schema.TABLE_CONSTRAINTS "
                   "WHERE TABLE_SCHEMA = '" +
                   db_name_ + "' AND CONSTRAINT_TYPE <> 'PRIMARY KEY' ORDER BY 1, 2"));
    // Each name given in place of the source's is said, with the table it belongs to.
    EXPECT_TRUE(planned.at(0).empty());
    EXPECT_EQ(
        planned.at(1),
        (std::vector<udb_notice>{{"CHECK constraint 'CK_same'", "is named 'CK_same00000'", udb_notice_kind::name}}));
    // Each pending notice comes with the table it belongs to, and taking them empties the list.
    const std::vector<std::pair<std::string, udb_notice>> keys_said = db().take_relationship_notices();
    ASSERT_EQ(keys_said.size(), 1u);
    EXPECT_EQ(keys_said[0].first, "b");
    EXPECT_EQ(keys_said[0].second,
              (udb_notice{"foreign key 'CK_same'", "is named 'CK_same00001'", udb_notice_kind::name}));
    EXPECT_TRUE(db().take_relationship_notices().empty());  // said once
}

TEST_F(schema_details, unfinished_table_says_so_until_its_description_replaces_it) {
    // With mark_unfinished set, create_table gives the table sql_unfinished_comment as its comment
    // until finish replaces it with the description, which is empty in the second pass.
    db().mark_unfinished = true;
    for (const std::string& description : {items_comment, std::string()}) {
        SCOPED_TRACE(description);
        // The loop creates t twice, so the table of the first pass is dropped.
        if (db().is_table_exist("t")) db().delete_tab("t");
        mem_table source("t");
        source.column("id", VT_I4, 4);
        udb_table_details details;
        details.comment = description;
        auto table = db().create_table(*db().plan_table("t", source.schema, source.indexes, details));
        const std::string query =
            "SELECT HEX(TABLE_COMMENT) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 't'";
        EXPECT_EQ((rows_t{{hex(sql_unfinished_comment)}}), rows(query));
        table->finish();
        EXPECT_EQ((rows_t{{hex(description)}}), rows(query));
    }
}

TEST_F(schema_details, a_table_read_back_knows_its_generated_columns) {
    // A run into an existing table (append mode) writes no value into a generated column.
    engine_->execute("CREATE TABLE g (a INT, b INT AS (a * 2) VIRTUAL, c VARCHAR(5))");
    sql_database database(db_name_, engine_->connection(), udb_mode_keep);
    auto table = database.get_table("g", udb_mode_keep);
    ASSERT_EQ(3u, table->schema.size());
    // The expression comes back as the server stores it, with backticks and spaces, not as written
    // in CREATE TABLE.
    EXPECT_EQ("`a` * 2", table->schema[1].computed);
    EXPECT_EQ("", table->schema[2].computed);
    // The 99 given for b is not written; the server computes b as a times 2, so a = 3 gives 6.
    table->append_record(*make_record({{"a", ole_variant(3)}, {"b", ole_variant(99)}, {"c", ole_variant("x")}}));
    // By name: more values than columns, and fewer.
    table->append_record(*make_record(
        {{"c", ole_variant("y")}, {"extra", ole_variant(1)}, {"b", ole_variant(99)}, {"a", ole_variant(4)}}));
    // c is missing and reads back as NULL.
    table->append_record(*make_record({{"b", ole_variant(99)}, {"a", ole_variant(5)}}));
    EXPECT_EQ((rows_t{{"3", "6", "x"}, {"4", "8", "y"}, {"5", "10", "NULL"}}),
              rows("SELECT a, b, c FROM g ORDER BY a"));
}

TEST(schema_details_dump, current_server_dump_loads_with_them) {
    const mariadb_test_env env = mariadb_test_env::load();
    const std::string folder = make_test_folder("schema_details_dump");
    const std::string database = "ddump_" + std::to_string(getpid());
    const std::string dump_path = folder + "/" + database + ".sql";
    {
        sql_engine engine;
        engine.set_version(sql_pack_version(10, 11, 0));
        dmp_options options;
        // CREATE DATABASE comes from the dump, so the client runs without a database argument.
        options.dmp_ins_db = true;
        dmp_database dump(dump_path, options);
        items_source source;
        // The dump plans the table like the direct writer and must give the same notices.
        std::unique_ptr<udb_table_plan> plan =
            dump.plan_table("items", source.table.schema, source.table.indexes, source.details);
        expect_notices(plan->notices);
        auto table = dump.create_table(*plan);
        EXPECT_TRUE(copy_rows(source.table, *table, nullptr).empty());
        table->append_record(*source.third_row());
        table->finish();
        dump.close();
    }
    const std::string option_file = folder + "/client.cnf";
    env.write_client_options(option_file);
    const std::string errors = folder + "/client.err";
    const std::string command =
        "mariadb --defaults-extra-file='" + option_file + "' < '" + dump_path + "' > '" + errors + "' 2>&1";
    // On failure both the client's messages and the whole script are printed.
    ASSERT_EQ(0, std::system(command.c_str())) << read_file(errors) << read_file(dump_path);

    MYSQL* mysql = env.connect(database.c_str());
    // The loaded table must match what the direct writer made, all three rows included.
    expect_items_table(mysql, database, 3);
    mariadb_test_env::rows(mysql, "DROP DATABASE `" + database + "`");
    mysql_close(mysql);
}

}  // namespace
