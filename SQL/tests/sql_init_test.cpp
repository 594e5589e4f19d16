// Column definitions and index clauses, in both quoting styles.
#include "sql_init.h"

#include <gtest/gtest.h>

#include "sql_engine.h"
#include "sql_types.h"
#include "sql_util.h"
#include "udb_custom_conversion.h"

namespace {

// These versions are the two sides of the backtick threshold.
constexpr uint32_t old_style = 0x031705;  // 3.23.5: bare names
constexpr uint32_t new_style = 0x031706;  // 3.23.6: backticks

struct table_builder {
    udb_schema fields{true};
    udb_indexes indexes;

    // The arguments go to t_ftd in the order size, name, vartype, NOT NULL, auto-increment,
    // default, reserved.
    table_builder& column(const std::string& name, uint16_t vartype, uint32_t size, bool b_not_null = false,
                          bool b_auto = false, const ole_variant& def = ole_variant(), uint32_t reserved = 0) {
        fields.push_back(std::make_unique<t_ftd>(size, name, vartype, b_not_null, b_auto, def, reserved));
        return *this;
    }
    table_builder& index(const std::string& name, bool b_unique, bool b_primary, std::vector<std::string> columns) {
        indexes.emplace_back(name, b_unique, b_primary, std::move(columns));
        return *this;
    }
};

struct chunks {
    std::vector<std::string> columns;
    std::vector<std::string> indexes;
    std::string auto_column;
};

// The schema initializer must run first. The index initializer takes its schema and names_map so
// that indexes use the renamed columns, and auto_column is filled through the reference given to
// the schema initializer.
chunks make_chunks(const table_builder& table) {
    chunks out;
    sql_schema_initializer schema_init("t", table.fields, table.indexes, out.auto_column);
    schema_init.get_init_chunks(out.columns);
    sql_indexes_initializer index_init(schema_init.schema(), table.indexes, out.auto_column, schema_init.names_map());
    index_init.get_init_chunks(out.indexes);
    return out;
}

using texts = std::vector<std::string>;

class sql_init_test : public testing::Test {
protected:
    // One engine per test, since the initializers throw without one (see needs_an_engine). Tests
    // switch its version to change the quoting style.
    sql_engine engine;
};

// The auto-increment column is reported in auto_column. No extra index is added because the
// primary key leads with it.
TEST_F(sql_init_test, identity_primary_key_and_text_default_in_both_styles) {
    table_builder table;
    table.column("id", VT_I4, 4, false, true)
        .column("name", VT_BSTR, 50, false, false, ole_variant("abc"))
        .index("PK_t", true, true, {"id"});
    engine.set_version(new_style);
    chunks got = make_chunks(table);
    EXPECT_EQ(got.columns, (texts{"`id` INT NOT NULL AUTO_INCREMENT", "`name` VARCHAR(50) DEFAULT 'abc'"}));
    EXPECT_EQ(got.indexes, (texts{"PRIMARY KEY (`id`)"}));
    EXPECT_EQ(got.auto_column, "id");
    engine.set_version(old_style);
    got = make_chunks(table);
    EXPECT_EQ(got.columns, (texts{"id INT NOT NULL AUTO_INCREMENT", "name VARCHAR(50) DEFAULT 'abc'"}));
    EXPECT_EQ(got.indexes, (texts{"PRIMARY KEY (id)"}));
}

// In the old style, "select" is a reserved word, so it becomes select00000. NAME matches Name with
// case ignored, so it becomes NAME00000, and the index name "order" becomes order00000. In the new
// style, reserved words are quoted instead of renamed, but the duplicate NAME is still renamed.
TEST_F(sql_init_test, renamed_columns_are_used_by_the_indexes) {
    table_builder table;
    table.column("select", VT_I4, 4).column("Name", VT_BSTR, 10).column("NAME", VT_BSTR, 10);
    table.index("ix_sel", false, false, {"select", "NAME"}).index("order", true, false, {"Name"});
    engine.set_version(old_style);
    chunks got = make_chunks(table);
    EXPECT_EQ(got.columns, (texts{"select00000 INT", "Name VARCHAR(10)", "NAME00000 VARCHAR(10)"}));
    // Name and NAME stay two columns in the indexes too.
    EXPECT_EQ(got.indexes, (texts{"INDEX ix_sel (select00000, NAME00000)", "UNIQUE order00000 (Name)"}));

    engine.set_version(new_style);
    got = make_chunks(table);
    EXPECT_EQ(got.columns, (texts{"`select` INT", "`Name` VARCHAR(10)", "`NAME00000` VARCHAR(10)"}));
    EXPECT_EQ(got.indexes, (texts{"INDEX `ix_sel` (`select`, `NAME00000`)", "UNIQUE `order` (`Name`)"}));
}

// A backtick in a column or index name is replaced by '_' under the new rule, and index columns
// follow the rename.
TEST_F(sql_init_test, names_with_backticks_are_replaced_or_doubled) {
    table_builder table;
    table.column("a`b", VT_I4, 4).column("c", VT_I4, 4).index("ix`1", false, false, {"a`b"});
    engine.set_version(new_style);
    chunks got = make_chunks(table);
    EXPECT_EQ(got.columns[0], "`a_b` INT");
    EXPECT_EQ(got.indexes, (texts{"INDEX `ix_1` (`a_b`)"}));
}

TEST_F(sql_init_test, auto_increment_rules) {
    engine.set_version(new_style);
    {  // a real identity: NOT NULL, no AUTO_INCREMENT, no index added
        table_builder table;
        // A DOUBLE auto field keeps NOT NULL but gets no AUTO_INCREMENT, so auto_column stays
        // empty and no index is added for it.
        table.column("r", VT_R8, 8, false, true);
        chunks got = make_chunks(table);
        EXPECT_EQ(got.columns, (texts{"`r` DOUBLE NOT NULL"}));
        EXPECT_TRUE(got.indexes.empty());
        EXPECT_EQ(got.auto_column, "");
    }
    {  // covered by a non-primary index it leads: no extra index
        table_builder table;
        table.column("c", VT_I4, 4, false, true).column("d", VT_I4, 4).index("ix", false, false, {"c", "d"});
        EXPECT_EQ(make_chunks(table).indexes, (texts{"INDEX `ix` (`c`, `d`)"}));
    }
    {  // covered by no index: an index named after the column
        table_builder table;
        table.column("c", VT_I4, 4, false, true).column("d", VT_I4, 4).index("ix", false, false, {"d"});
        EXPECT_EQ(make_chunks(table).indexes, (texts{"INDEX `ix` (`d`)", "INDEX `c` (`c`)"}));
    }
    {  // the name is taken by another index: a numbered one
        table_builder table;
        // The index name is compared with case ignored, so "C" takes the name and the added index
        // gets the numbered c00000.
        table.column("c", VT_I4, 4, false, true).column("d", VT_I4, 4).index("C", false, false, {"d"});
        EXPECT_EQ(make_chunks(table).indexes, (texts{"INDEX `C` (`d`)", "INDEX `c00000` (`c`)"}));
    }
    {  // only as a second key column, or in a dropped index: the server needs an index it leads
        table_builder table;
        table.column("c", VT_I4, 4, false, true).column("d", VT_I4, 4).column("m", VT_BSTR, 0);
        table.index("ix", false, false, {"d", "c"}).index("big", false, false, {"c", "m"});
        // The index "big" includes m, a VT_BSTR of size 0, and is not emitted. The index "ix" has
        // c only second, so the added INDEX `c` is still needed.
        EXPECT_EQ(make_chunks(table).indexes, (texts{"INDEX `ix` (`d`, `c`)", "INDEX `c` (`c`)"}));
    }
    {  // a second auto-increment column is an internal error
        table_builder table;
        table.column("a", VT_I4, 4, false, true).column("b", VT_I8, 8, false, true);
        // Two auto-increment columns fail with an assertion.
        EXPECT_THROW(make_chunks(table), tk_mail_assertion);
    }
}

TEST_F(sql_init_test, not_null_and_defaults) {
    table_builder table;
    table.column("t", VT_BSTR, 300, true, false, ole_variant("x"))
        .column("k", VT_I4, 4, false, false, ole_variant("(0)"))
        .column("p", VT_I4, 4, false, false, ole_variant("5"))
        .column("i", VT_I2, 2)
        .column("b", VT_BLOB, 10, false, false, ole_variant("0x01"))
        .column("d", VT_DATE, 16, false, false, ole_variant("2005-01-02 10:00:00"), 1)
        .index("pk", true, true, {"p"})
        .index("ix", false, false, {"i"});
    engine.set_version(new_style);
    // The 300-character text becomes TEXT and loses its default. The parenthesized default "(0)"
    // is not written, and neither is the blob's. p is NOT NULL as a primary key column and keeps
    // DEFAULT 5. The date with reserved value 1 gets a double-quoted default.
    EXPECT_EQ(make_chunks(table).columns,
              (texts{"`t` TEXT NOT NULL", "`k` INT", "`p` INT NOT NULL DEFAULT 5", "`i` SMALLINT", "`b` TINYBLOB",
                     "`d` DATETIME DEFAULT \"2005-01-02 10:00:00\""}));
    // Before 3.23.2 every indexed column is NOT NULL.
    engine.set_version(0x031701);
    // 3.23.1 forces NOT NULL on the indexed column i; 3.23.2 no longer does.
    EXPECT_EQ(make_chunks(table).columns[3], "i SMALLINT NOT NULL");
    engine.set_version(0x031702);
    EXPECT_EQ(make_chunks(table).columns[3], "i SMALLINT");
}

TEST_F(sql_init_test, index_limits) {
    table_builder table;
    table.column("v1", VT_BSTR, 255).column("v2", VT_BSTR, 255).column("w1", VT_BSTR, 250).column("w2", VT_BSTR, 250);
    table.column("txt", VT_BSTR, 256)
        .column("blob", VT_BLOB, 10)
        .column("g", VT_BLOB, 0, true, false, ole_variant(), sql_guid_mark);
    table.index("too_big", false, false, {"v1", "v2"})
        .index("fits", false, false, {"w1", "w2"})
        .index("on_text", false, false, {"txt"})
        .index("on_blob", false, false, {"blob"})
        .index("pk", false, true, {"g"});
    engine.set_version(new_style);
    chunks got = make_chunks(table);
    // v1 and v2 (255 + 255 = 510) are too long for one key, while w1 and w2 (250 + 250 = 500) fit.
    // The indexes on TEXT and blob columns are dropped. The GUID column becomes BINARY(16), and
    // "pk" is still emitted as PRIMARY KEY even though it is flagged not unique.
    EXPECT_EQ(got.indexes, (texts{"INDEX `fits` (`w1`, `w2`)", "PRIMARY KEY (`g`)"}));
    EXPECT_EQ(got.columns[6], "`g` BINARY(16) NOT NULL");
    // Before 3.23.6 the key limit is 256.
    engine.set_version(old_style);
    table_builder small;
    small.column("a", VT_BSTR, 200).column("b", VT_BSTR, 56).column("c", VT_BSTR, 57);
    small.index("ab", false, false, {"a", "b"}).index("ac", false, false, {"a", "c"});
    // In the old style, a + b is 200 + 56 = 256 and fits; a + c is 200 + 57 = 257 and is dropped.
    EXPECT_EQ(make_chunks(small).indexes, (texts{"INDEX ab (a, b)"}));
}

TEST_F(sql_init_test, sixteen_key_columns_and_index_counts) {
    table_builder table;
    std::vector<std::string> sixteen, seventeen;
    for (int column_idx = 0; column_idx < 40; ++column_idx) {
        std::string name = "c" + std::to_string(column_idx);
        table.column(name, VT_I4, 4);
        if (column_idx < 16) sixteen.push_back(name);
        if (column_idx < 17) seventeen.push_back(name);
    }
    table.column("id", VT_I4, 4, false, true);
    table.index("wide17", false, false, seventeen);  // skipped and not counted
    table.index("wide16", false, false, sixteen);
    for (int index_idx = 1; index_idx < 40; ++index_idx)
        table.index("ix" + std::to_string(index_idx), false, false, {"c" + std::to_string(index_idx)});
    engine.set_version(new_style);
    chunks got = make_chunks(table);
    // wide16 plus ix1..ix30 make the 31 emitted in the new style; the old style stops at wide16
    // plus ix1..ix14. The auto-field index comes last either way, beyond the counted limit.
    ASSERT_EQ(got.indexes.size(), 32u);  // 31 indexes and the auto-field index
    EXPECT_EQ(got.indexes[0].substr(0, 16), "INDEX `wide16` (");
    EXPECT_EQ(got.indexes[30], "INDEX `ix30` (`c30`)");
    EXPECT_EQ(got.indexes[31], "INDEX `id` (`id`)");
    engine.set_version(old_style);
    got = make_chunks(table);
    ASSERT_EQ(got.indexes.size(), 16u);  // 15 and the auto-field index
    EXPECT_EQ(got.indexes[14], "INDEX ix14 (c14)");
    EXPECT_EQ(got.indexes[15], "INDEX id (id)");
}

// Claims only VT_R8 fields and supplies their column type. The value and descriptor hooks return
// nothing.
class type_rule : public custom_rule {
public:
    bool accepts_value(const ole_variant&) const override { return false; }
    bool accepts_field(const t_ftd& field) const override { return field.vartype == VT_R8; }
    std::string value_literal(const ole_variant&) const override { return ""; }
    void* fill_column_desc(const t_ftd&, void*) const override { return nullptr; }
    std::string field_type(const t_ftd&) const override { return "DOUBLE PRECISION"; }
};

TEST_F(sql_init_test, custom_rule_gives_the_column_type) {
    udb_custom_registry registry;
    registry.rules.push_back(std::make_unique<type_rule>());
    table_builder table;
    table.column("x", VT_R8, 8, true).column("y", VT_I4, 4);
    engine.set_version(new_style);
    // Only x takes the rule's type; y keeps the built-in INT.
    EXPECT_EQ(make_chunks(table).columns, (texts{"`x` DOUBLE PRECISION NOT NULL", "`y` INT"}));
}

TEST(sql_collation, follows_the_source_on_each_server_and_in_dumps) {
    struct case_t {
        const char* source;
        uint32_t version;
        bool dump;
        const char* clause;
    };
    // Versioned comments, so that MySQL from 8.0.1 reads the first clause and MariaDB from 10.10.1
    // the second, letting one dump load into either server.
    const char* const both = " /*!80001 COLLATE utf8mb4_0900_as_ci */ /*M!101001 COLLATE utf8mb4_uca1400_as_ci */";
    // CI_AI gives no clause on every server listed. Case- or accent-sensitive sources map to
    // uca1400 on MariaDB 10.11, to 0900 on MySQL 8.0, and to utf8mb4_bin on older servers that
    // have utf8mb4. A 4.1 server and an empty source get nothing.
    const case_t cases[] = {
        {"Latin1_General_CS_AS", 0x0A0B06, false, " COLLATE utf8mb4_uca1400_as_cs"},
        {"Latin1_General_CI_AS", 0x0A0B06, false, " COLLATE utf8mb4_uca1400_as_ci"},
        {"Latin1_General_CS_AI", 0x0A0B06, false, " COLLATE utf8mb4_uca1400_ai_cs"},
        {"Latin1_General_CI_AI", 0x0A0B06, false, ""},
        {"Latin1_General_BIN2", 0x0A0B06, false, " COLLATE utf8mb4_bin"},
        {"Latin1_General_CS_AS", 0x0A0600, false, " COLLATE utf8mb4_bin"},  // MariaDB before 10.10
        {"Latin1_General_CI_AS", 0x0A0600, false, ""},
        {"Latin1_General_CS_AI", 0x080020, false, " COLLATE utf8mb4_0900_as_cs"},
        {"SQL_Latin1_General_CP1_CI_AS", 0x080020, false, " COLLATE utf8mb4_0900_as_ci"},
        {"Latin1_General_CS_AS", 0x050721, false, " COLLATE utf8mb4_bin"},
        {"Latin1_General_CS_AS", 0x040100, false, ""},  // before utf8mb4 and every type
        {"", 0x0A0B06, false, ""},
        // A dump loads into either server.
        {"Latin1_General_CS_AS", 0x080010, true, " COLLATE utf8mb4_bin"},
        {"Latin1_General_CI_AS", 0x080010, true, both},
        {"Latin1_General_CI_AS", 0x0A0B06, true, both},
        {"Latin1_General_CI_AI", 0x080010, true, ""},
        {"Latin1_General_100_BIN", 0x050704, true, " COLLATE utf8mb4_bin"},
        {"Latin1_General_CI_AS", 0x040100, true, ""},
    };
    for (const case_t& c : cases) {
        t_ftd field(20, "name", VT_BSTR, false, false, ole_variant(), 0);
        field.collation = c.source;
        sql_dialect dialect = sql_dialect::of_version(c.version, true);
        dialect.dump = c.dump;
        EXPECT_EQ(sql_collation_clause(field, dialect), c.clause) << c.source << " " << std::hex << c.version;
    }
    t_ftd number(4, "n", VT_I4, false, false, ole_variant(), 0);
    number.collation = "Latin1_General_CS_AS";
    // A collation on a non-text column gives no clause.
    EXPECT_EQ(sql_collation_clause(number, sql_dialect::of_version(0x0A0B06, true)), "");
}

TEST(sql_init, needs_an_engine) {
    table_builder table;
    table.column("x", VT_I4, 4);
    std::string auto_column;
    // Building a schema initializer with no engine in existence fails with an assertion.
    EXPECT_THROW(sql_schema_initializer("t", table.fields, table.indexes, auto_column), tk_mail_assertion);
}

}  // namespace
