// Foreign keys read back from InnoDB table comments, and the statements that create them.
#include <gtest/gtest.h>

#include "sql_engine.h"
#include "sql_fk.h"

namespace {

struct parse_case {
    const char* comment;
    size_t keys;  // relationships found
};

// The comment is split at semicolons and the first piece, the free-space note, is skipped; each
// key piece is (columns) REFER `database/table`(columns) with actions after it, and only the part
// after the slash is kept as the table.
TEST(sql_fk_parser, reads_the_keys_of_a_comment) {
    udb_relationships keys;
    sql_fk_parser("orders",
                  "InnoDB free: 3072 kB; (`cid`) REFER `shop/customers`(`id`) ON DELETE CASCADE; "
                  "(`a` `b`) REFER `shop/pairs`(`x` `y`)")
        .do_parse(keys);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ("orders", keys[0].fk_table);
    EXPECT_EQ("customers", keys[0].pk_table);
    EXPECT_EQ(std::vector<std::string>{"cid"}, keys[0].fk_flds);
    EXPECT_EQ(std::vector<std::string>{"id"}, keys[0].pk_flds);
    EXPECT_EQ("ON DELETE CASCADE", keys[0].fk_options);
    // The comment holds no name, so one is built as FK_, the referenced table, an underscore and
    // the referencing table.
    EXPECT_EQ("FK_customers_orders", keys[0].name);
    // Inside the parentheses the column names are separated by spaces.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), keys[1].fk_flds);
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), keys[1].pk_flds);
    EXPECT_EQ("", keys[1].fk_options);
}

TEST(sql_fk_parser, skips_what_is_not_a_key_and_repeated_keys) {
    // A piece is dropped, never raised as an error, when it is the first one, its REFER name lacks
    // exactly one slash, its columns lack parentheses or REFER is not upper case; an empty piece
    // is passed over and the parse goes on, and a repeat of a key with other actions adds nothing.
    for (const parse_case& c : {
             parse_case{"(`cid`) REFER `shop/customers`(`id`)", 0},          // the first piece is the free-space note
             parse_case{"free; (`cid`) REFER `customers`(`id`)", 0},         // no database part
             parse_case{"free; (`cid`) REFER `a/b/c`(`id`)", 0},             // three parts
             parse_case{"free; `cid` REFER `shop/customers`(`id`)", 0},      // no parentheses
             parse_case{"free; (`cid`) refer `shop/customers`(`id`)", 0},    // case matters
             parse_case{"free; ; (`cid`) REFER `shop/customers`(`id`)", 1},  // an empty piece
             parse_case{"free; (`cid`) REFER `shop/customers`(`id`); (`cid`) REFER `shop/customers`(`id`) ON "
                        "DELETE CASCADE",
                        1},  // the same key twice
         }) {
        SCOPED_TRACE(c.comment);
        udb_relationships keys;
        sql_fk_parser("orders", c.comment).do_parse(keys);
        EXPECT_EQ(c.keys, keys.size());
    }
}

TEST(sql_fk_parser, names_avoid_the_names_taken) {
    udb_relationships keys;
    // do_parse appends to the vector it is given and avoids the names already in it.
    keys.push_back(udb_relationship("fk_customers_orders", "", "x", "y", {"a"}, {"b"}, ""));
    sql_fk_parser("orders", "free; (`cid`) REFER `shop/customers`(`id`)").do_parse(keys);
    ASSERT_EQ(2u, keys.size());
    // fk_customers_orders differs only in case from the name that would be built, so an underscore
    // is appended; names are compared without regard to case.
    EXPECT_EQ("FK_customers_orders_", keys[1].name);
}

TEST(sql_fk_parser, get_columns_reads_backticked_names) {
    std::vector<std::string> columns;
    // Takes a comma-separated list; inside backticks a doubled backtick stands for one, and a
    // space belongs to the name.
    sql_fk_parser::get_columns("`a`, `b c`, `we``ird`", columns);
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "we`ird"}), columns);
}

TEST(sql_fk_statements, names_are_mapped_and_quoted) {
    sql_engine engine;
    udb_names_map names;
    t_names_map order_columns;
    // The map renames the column select of table orders to select_.
    order_columns.add("select", "select_");
    names.add_fn_map("orders", order_columns);
    engine.set_version(sql_ver_3_23_44);
    const sql_fk_statements statements(
        engine.dialect(), names,
        udb_relationship("FK_x`y", "", "orders", "cust`omers", {"select", "b"}, {"id", "c"}, ""));
    // The referencing columns are written under their mapped names; the referenced table has no
    // map, so id and c stay as they are.
    EXPECT_EQ("ALTER TABLE `orders` ADD INDEX (`select_`, `b`)", statements.add_index());
    EXPECT_EQ(
        "ALTER TABLE `orders` ADD CONSTRAINT `FK_x``y` FOREIGN KEY(`select_`, `b`) REFERENCES `cust``omers`(`id`, `c`)",
        statements.add_constraint("FK_x`y"));
    // With an empty name the CONSTRAINT keyword stays but no name follows it, and the server
    // chooses one.
    EXPECT_EQ("ALTER TABLE `orders` ADD CONSTRAINT FOREIGN KEY(`select_`, `b`) REFERENCES `cust``omers`(`id`, `c`)",
              statements.add_constraint(""));
}

}  // namespace

// The source's actions become the text after REFERENCES; today's servers take all but SET DEFAULT,
// older ones keep the classic form without actions.
TEST(fk_actions, from_the_source_to_the_statement) {
    EXPECT_EQ(udb_fk_actions("CASCADE", "CASCADE"), "ON DELETE CASCADE ON UPDATE CASCADE");
    // A NO ACTION side is left out; with both left out the result is empty.
    EXPECT_EQ(udb_fk_actions("SET NULL", "NO ACTION"), "ON DELETE SET NULL");
    EXPECT_EQ(udb_fk_actions("NO ACTION", "SET DEFAULT"), "ON UPDATE SET DEFAULT");
    EXPECT_EQ(udb_fk_actions("NO ACTION", ""), "");
    // Only the known action words are taken; any other text from the source gives nothing.
    EXPECT_EQ(udb_fk_actions("7", "DROP TABLE x"), "");  // never a text of the source's own

    // of_version takes a packed version number; today's dialect takes action clauses and the old
    // one none.
    const sql_dialect today = sql_dialect::of_version(0x0A0B06, true);
    const sql_dialect old = sql_dialect::of_version(0x03172C, true);
    const std::string all = "ON DELETE SET DEFAULT ON UPDATE CASCADE";
    // Written and dropped split the same text: SET DEFAULT goes to the dropped part and the rest
    // is written.
    EXPECT_EQ(sql_fk_written_actions(today, all), "ON UPDATE CASCADE");
    EXPECT_EQ(sql_fk_dropped_actions(today, all), "ON DELETE SET DEFAULT");
    EXPECT_EQ(sql_fk_written_actions(today, "ON DELETE CASCADE ON UPDATE SET NULL"),
              "ON DELETE CASCADE ON UPDATE SET NULL");
    // For the old dialect both parts are empty, so nothing is reported as dropped either.
    EXPECT_EQ(sql_fk_written_actions(old, all), "");
    EXPECT_EQ(sql_fk_dropped_actions(old, all), "");
}
