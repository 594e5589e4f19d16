// The plan of a table with CHECK constraints, computed columns, descriptions and descending
// indexes, server by server: what each server takes is written, the rest is said in a notice,
// and older servers' tables stay as they have always been written.
#include <gtest/gtest.h>

#include "sql_builder.h"
#include "writer_test_util.h"

namespace {

// Returns the column added last, so a test can set its computed expression, persistence or
// description right after column() has appended it. The schema must not be empty: size() - 1 is
// taken unchecked.
t_ftd& last_column(mem_table& table) { return table.schema[table.schema.size() - 1]; }

// The source table every plan test starts from: qty and code, then total computed from qty and
// persisted, then label computed from code and not persisted, an index on label with a descending
// key part, and one CHECK constraint. Each test builds a fresh one, so changes made by one test
// never reach another.
struct orders_source {
    mem_table table{"orders"};
    udb_table_details details;

    orders_source() {
        table.column("qty", VT_I4, 4).column("code", VT_BSTR, 20);
        table.column("total", VT_I4, 4);
        // The expression is in SQL Server's bracketed form; the plans below expect it written as
        // `qty` * 2.
        last_column(table).computed = "([qty]*(2))";
        // Persisted, so every server that has generated columns writes it STORED.
        last_column(table).computed_persisted = true;
        table.column("label", VT_BSTR, 30);
        // Not persisted: VIRTUAL where the server can index it, STORED on MyISAM and on MySQL
        // before 5.7.8, as the cases below expect.
        last_column(table).computed = "(upper([code]))";
        table.index("IX_label", false, false, {"label"});
        // One flag per key column of the index, here for its only column, label.
        table.indexes.back().descending = {true};
        // The condition stays in SQL Server's form; it is translated for servers that enforce
        // CHECK and quoted unchanged in the notice for those that do not.
        details.checks = {{"CK_qty", "([qty]>(0))", false}};
    }
};

// Joins the chunks with " | " so that one expected string covers a whole list; an empty list gives
// "", which is what the cases expect where nothing is written. For example {"a", "b"} gives "a |
// b".
std::string joined(const std::vector<std::string>& chunks) {
    std::string text;
    for (const std::string& chunk : chunks) text += (text.empty() ? "" : " | ") + chunk;
    return text;
}

// Same joining for notices, each written as its object, a space and its text.
std::string joined(const std::vector<udb_notice>& notices) {
    std::string text;
    for (const udb_notice& notice : notices) text += (text.empty() ? "" : " | ") + notice.object + " " + notice.text;
    return text;
}

TEST(schema_plan, each_server_gets_what_it_takes) {
    struct server_case {
        sql_dialect dialect;
        const char* columns;
        const char* indexes;
        const char* checks;
        const char* notices;
    };
    // From most to least capable: MySQL 8.0.30 InnoDB takes everything; MariaDB 10.5.0 loses the
    // DESC; MySQL 5.7.44 also loses the CHECK; 5.7.7 also stores the indexed label; the same
    // 8.0.30 on MyISAM (second argument false) stores label; 5.6.51 has no generated columns at
    // all, so both become plain columns, each with a notice.
    const server_case cases[] = {
        {sql_dialect::of_version(sql_pack_version(8, 0, 30), true),
         "`qty` INT | `code` VARCHAR(20) | `total` INT AS (`qty` * 2) STORED | `label` VARCHAR(30) AS (UPPER(`code`)) "
         "VIRTUAL",
         "INDEX `IX_label` (`label` DESC)", "CONSTRAINT `CK_qty` CHECK (`qty` > 0)", ""},
        {sql_dialect::of_version(sql_pack_version(10, 5, 0), true),
         "`qty` INT | `code` VARCHAR(20) | `total` INT AS (`qty` * 2) STORED | `label` VARCHAR(30) AS (UPPER(`code`)) "
         "VIRTUAL",
         "INDEX `IX_label` (`label`)", "CONSTRAINT `CK_qty` CHECK (`qty` > 0)",
         "index 'IX_label' is created ascending: MariaDB 10.5.0 keeps no descending key parts"},
        {sql_dialect::of_version(sql_pack_version(5, 7, 44), true),
         "`qty` INT | `code` VARCHAR(20) | `total` INT AS (`qty` * 2) STORED | `label` VARCHAR(30) AS (UPPER(`code`)) "
         "VIRTUAL",
         "INDEX `IX_label` (`label`)", "",
         "index 'IX_label' is created ascending: MySQL 5.7.44 keeps no descending key parts | CHECK constraint "
         "'CK_qty' is not created: MySQL 5.7.44 does not enforce CHECK constraints; its condition: ([qty]>(0))"},
        // No index on a VIRTUAL column before 5.7.8 (nor in a MyISAM table): the indexed one is STORED.
        {sql_dialect::of_version(sql_pack_version(5, 7, 7), true),
         "`qty` INT | `code` VARCHAR(20) | `total` INT AS (`qty` * 2) STORED | `label` VARCHAR(30) AS (UPPER(`code`)) "
         "STORED",
         "INDEX `IX_label` (`label`)", "",
         "index 'IX_label' is created ascending: MySQL 5.7.7 keeps no descending key parts | CHECK constraint "
         "'CK_qty' is not created: MySQL 5.7.7 does not enforce CHECK constraints; its condition: ([qty]>(0))"},
        {sql_dialect::of_version(sql_pack_version(8, 0, 30), false),
         "`qty` INT | `code` VARCHAR(20) | `total` INT AS (`qty` * 2) STORED | `label` VARCHAR(30) AS (UPPER(`code`)) "
         "STORED",
         "INDEX `IX_label` (`label` DESC)", "CONSTRAINT `CK_qty` CHECK (`qty` > 0)", ""},
        {sql_dialect::of_version(sql_pack_version(5, 6, 51), true),
         "`qty` INT | `code` VARCHAR(20) | `total` INT | `label` VARCHAR(30)", "INDEX `IX_label` (`label`)", "",
         "column 'total' is a plain column holding the computed values, not computed by the server: MySQL 5.6.51 "
         "has no generated columns; its expression: ([qty]*(2)) | column 'label' is a plain column holding the "
         "computed values, not computed by the server: MySQL 5.6.51 has no generated columns; its expression: "
         "(upper([code])) | index 'IX_label' is created ascending: MySQL 5.6.51 keeps no descending key parts | "
         "CHECK constraint 'CK_qty' is not created: MySQL 5.6.51 does not enforce CHECK constraints; its condition: "
         "([qty]>(0))"},
    };
    for (const server_case& server : cases) {
        // Names the server and engine, so a failing expectation says which case failed.
        SCOPED_TRACE(server.dialect.describe() + (server.dialect.innodb ? " InnoDB" : " MyISAM"));
        // A fresh source per server, so nothing one plan does to the columns reaches the next.
        orders_source source;
        auto plan =
            sql_plan_table(server.dialect, "orders", source.table.schema, source.table.indexes, false, source.details);
        // The four parts are compared apart, so a failure shows which part of the plan differs.
        EXPECT_EQ(server.columns, joined(plan->column_chunks));
        EXPECT_EQ(server.indexes, joined(plan->index_chunks));
        EXPECT_EQ(server.checks, joined(plan->check_chunks));
        EXPECT_EQ(server.notices, joined(plan->notices));
    }
}

// For servers before generated columns, descending keys, CHECK and descriptions, a detailed source
// must give exactly the statement of a plain one and stay silent.
TEST(schema_plan, older_servers_write_the_table_as_always) {
    for (uint32_t version : {sql_ver_3_23_44, sql_ver_4_0_18, sql_ver_5_5_3}) {
        SCOPED_TRACE(version);
        const sql_dialect dialect = sql_dialect::of_version(version, true);
        orders_source source;
        // Descriptions on the table and a column are set here so that the plan must drop them as
        // well.
        source.details.comment = "the orders";
        source.table.schema[0].comment = "how many";
        mem_table plain("orders");
        // The plain table is a copy of each column with its computed expression and description
        // cleared; everything else, persistence included, stays as it was.
        for (const t_ftd* field : source.table.schema) {
            plain.schema.push_back(std::make_unique<t_ftd>(*field));
            last_column(plain).computed.clear();
            last_column(plain).comment.clear();
        }
        // The same index again, without the descending flag.
        plain.index("IX_label", false, false, {"label"});
        auto detailed =
            sql_plan_table(dialect, "orders", source.table.schema, source.table.indexes, true, source.details);
        // No details: no CHECK and no table description.
        auto as_always = sql_plan_table(dialect, "orders", plain.schema, plain.indexes, true);
        EXPECT_EQ(as_always->create_statement("\n"), detailed->create_statement("\n"));
        // These servers drop the features without a single notice; on failure the notices are
        // printed.
        EXPECT_TRUE(detailed->notices.empty()) << joined(detailed->notices);
    }
}

// The key column k is computed from qty and not persisted.
TEST(schema_plan, a_computed_column_in_the_primary_key) {
    // MySQL builds the key on a STORED column; MariaDB builds none on a generated column.
    struct key_case {
        sql_dialect dialect;
        const char* column;
        const char* notices;
    };
    const key_case cases[] = {
        {sql_dialect::of_version(sql_pack_version(8, 0, 30), true), "`k` INT AS (`qty` + 1) STORED", ""},
        {sql_dialect::of_version(sql_pack_version(10, 11, 6), true), "`k` INT NOT NULL",
         "column 'k' is a plain column holding the computed values, not computed by the server: it is part of the "
         "primary key, which MariaDB 10.11.6 builds on no generated column; its expression: ([qty]+(1))"},
    };
    for (const key_case& server : cases) {
        SCOPED_TRACE(server.dialect.describe());
        mem_table source("t");
        // Both unique and primary, on k only.
        source.column("qty", VT_I4, 4).column("k", VT_I4, 4).index("PK", true, true, {"k"});
        source.schema[1].computed = "([qty]+(1))";
        auto plan = sql_plan_table(server.dialect, "t", source.schema, source.indexes, false);
        // Index 1 is k, the computed column.
        EXPECT_EQ(server.column, plan->column_chunks[1]);
        EXPECT_EQ(server.notices, joined(plan->notices));
    }
}

// The cut counts characters, not bytes, and keeps whole multibyte characters.
TEST(schema_plan, descriptions_are_cut_to_the_server_limits) {
    const sql_dialect dialect = sql_dialect::of_version(sql_pack_version(10, 11, 6), true);
    std::string column_text, table_text, column_kept, table_kept;
    // 1100 characters of two bytes each, 2200 bytes; the column limit of 1024 characters is 2048
    // bytes.
    for (int character = 0; character < 1100; ++character) column_text += "\xC3\xA9";  // never cut inside one
    // 2100 characters alternating a three-byte character (even positions) with "a"; the first 2048
    // characters are 1024 of each, 3072 + 1024 = 4096 bytes.
    for (int character = 0; character < 2100; ++character) table_text += character % 2 ? "a" : "\xE2\x82\xAC";
    column_kept = column_text.substr(0, 2 * 1024);
    table_kept = table_text.substr(0, 1024 * 4);
    mem_table source("t");
    source.column("c", VT_I4, 4);
    source.schema[0].comment = column_text;
    udb_table_details details;
    details.comment = table_text;
    auto plan = sql_plan_table(dialect, "t", source.schema, source.indexes, false, details);
    EXPECT_EQ("`c` INT COMMENT '" + column_kept + "'", plan->column_chunks[0]);
    // The plan's own schema carries the cut description too, not only the written chunk.
    EXPECT_EQ(column_kept, plan->schema[0].comment);
    EXPECT_EQ(table_kept, plan->comment);
    EXPECT_EQ(
        "column 'c' keeps the first 1024 of the 1100 characters of its description, the server's limit | the table "
        "keeps the first 2048 of the 2100 characters of its description, the server's limit",
        joined(plan->notices));
    const std::string statement = plan->create_statement();
    // The statement ends with the table description: 11 is the 10 characters of " COMMENT='" plus
    // the closing quote.
    EXPECT_EQ(" COMMENT='" + table_kept + "'", statement.substr(statement.size() - table_kept.size() - 11));
}

// Generated columns get no value from the rows: INSERT leaves them out and LOAD DATA reads them
// into variables that are never used.
TEST(schema_plan, rows_leave_out_generated_columns) {
    const sql_dialect dialect = sql_dialect::of_version(sql_pack_version(10, 11, 6), true);
    orders_source source;
    source.table.column("flag", VT_BOOL, 2);  // a BIT column after the generated ones keeps its variable
    auto plan = sql_plan_table(dialect, "orders", source.table.schema, source.table.indexes, false);
    // Built on the plan's schema, which is the one that knows which columns are generated.
    sql_insert_builder inserts(dialect, "orders", plan->schema);
    auto record = make_record({{"qty", ole_variant(3)},
                               {"code", ole_variant("a\tb")},
                               {"total", ole_variant(6)},
                               {"label", ole_variant("A\tB")},
                               {"flag", ole_variant(true)}});
    // The values of total and label in the record are dropped; the tab in the text is written as
    // it is.
    EXPECT_EQ("INSERT INTO `orders` (`qty`, `code`, `flag`) VALUES(3, 'a\tb', 1)", inserts.insert(*record));
    // The file has a field for every column in schema order; the generated columns at positions 2
    // and 3 go to @g2 and @g3, and the BIT column at position 4 goes through @v4, cast to an
    // unsigned number.
    EXPECT_EQ(
        "LOAD DATA LOCAL INFILE 'rows' INTO TABLE `orders` CHARACTER SET utf8mb4 (`qty`, `code`, @g2, @g3, "
        "@v4) SET `flag` = CAST(@v4 AS UNSIGNED)",
        inserts.load_statement());
    udb_batch batch;
    batch.rows.push_back(std::move(record));
    std::string text;
    ASSERT_TRUE(inserts.load_text(batch, text));
    // Fields are separated by tabs, so the tab inside the text is escaped as \t; the generated
    // columns are written as \N, true as 1, and the row ends with a line break.
    EXPECT_EQ("3\ta\\tb\t\\N\t\\N\t1\n", text);
}

}  // namespace
