// The dump writer: whole files compared with golden files for each combination of options,
// and the failures of the file itself.
#include <gtest/gtest.h>

#include <sstream>

#include "mysql_resolve_duplicates.h"
#include "sql_dump.h"
#include "sql_engine.h"
#include "tk_util.h"
#include "writer_test_util.h"

namespace {

// Passed to every dmp_database here, so whatever date the writer prints is the same on each run
// and the golden files stay comparable.
const tk_local_time fixed_date{2024, 3, 4, 10, 0, 0};
// Every dump for a server before 4.1.1 starts by saying its texts are UTF-8 (to newer servers).
const char* const names_header = "/*!40101 SET NAMES utf8 */;\n/*!50503 SET NAMES utf8mb4 */;\n";

// customers (identity primary key, unique name, two rows), orders (no rows, an index on
// (cid, id)), notes (no index, one row with a line break in a value).
struct shop_source {
    mem_table customers{"customers"};
    mem_table orders{"orders"};
    mem_table notes{"notes"};

    shop_source() {
        // id is identity and primary key, name is required with a default and unique; row 1's name
        // holds a quote and a backslash, row 2 has an empty name and NULLs.
        customers.column("id", VT_I4, 4, true, true)
            .column("name", VT_BSTR, 50, true, false, ole_variant("abc"))
            .column("balance", VT_DECIMAL, 19, false, false, ole_variant(), 0x1204)
            .column("born", VT_DATE, 16, false, false, ole_variant(), 2)
            .index("PK_customers", true, true, {"id"})
            .index("UX_name", true, false, {"name"})
            .row({ole_variant(1), ole_variant("O'Brien\\x"), ole_variant::from_string("12.5", VT_DECIMAL),
                  ole_variant::from_string("2020-01-31", VT_DATE)})
            .row({ole_variant(2), ole_variant(""), ole_variant::make_null(), ole_variant::make_null()});
        // orders has two indexes but no row, so its data part is empty in every golden file.
        orders.column("id", VT_I4, 4, true)
            .column("cid", VT_I4, 4)
            .column("total", VT_R8, 8)
            .index("PK_orders", true, true, {"id"})
            .index("IX_orders_cid", false, false, {"cid", "id"});
        // notes has no index, and its one value holds a line feed that must stay inside the quoted
        // literal.
        notes.column("cust", VT_I4, 4).column("body", VT_BSTR, 0).row({ole_variant(1), ole_variant("line1\nline2")});
    }

    // The second name holds a backtick, which must come out doubled wherever it is quoted.
    udb_relationships relationships() const {
        udb_relationships keys;
        keys.push_back(udb_relationship("FK_customers_orders", "", "orders", "customers", {"cid"}, {"id"}, ""));
        keys.push_back(udb_relationship("FK_we`ird", "", "notes", "customers", {"cust"}, {"id"}, ""));
        return keys;
    }
};

// Copies every row straight into the dump's table with no duplicates resolver, so no repair
// statements are written.
void copy_table(dmp_database& dump, mem_table& source) {
    auto destination = dump.create_table(source.name, source.schema, source.indexes);
    for (source.reset(); !source.is_eof(); source.next()) destination->append_record(*source.get_item());
}

// The whole conversion of the shop into a dump: three tables, a statement while a table is
// locked, the foreign keys, the end.
void write_shop(dmp_database& dump) {
    shop_source shop;
    copy_table(dump, shop.customers);
    copy_table(dump, shop.orders);
    copy_table(dump, shop.notes);
    // Given right after the notes rows, while that table is still locked, so the golden file
    // records how the writer orders the pending UNLOCK TABLES and this statement.
    dump.query("DELETE FROM notes WHERE cust = 0");
    dump.create_relationships(shop.relationships());
    dump.close();
}

// The test copies these into dmp_options: line_break to dmp_line_br, comments to dmp_ins_com,
// create_db to dmp_ins_db, create_tables to dmp_ins_tab and locks to dmp_loc_wri.
struct dump_case {
    const char* name;
    uint32_t version;
    int32_t line_break;
    bool comments, create_db, create_tables, locks;
};

// Makes gtest print the case's name for a parameter instead of the bytes of the struct.
void PrintTo(const dump_case& c, std::ostream* out) { *out << c.name; }

class dump_golden : public ::testing::TestWithParam<dump_case> {};

TEST_P(dump_golden, whole_file_matches) {
    const dump_case& c = GetParam();
    sql_engine engine;
    engine.set_version(c.version);
    dmp_options options;
    options.dmp_line_br = c.line_break;
    options.dmp_ins_com = c.comments;
    options.dmp_ins_db = c.create_db;
    options.dmp_ins_tab = c.create_tables;
    options.dmp_loc_wri = c.locks;
    options.dump_banner = "Tessivo 3.3 ";

    // Each case writes into a folder of its own, named after the case.
    const std::string folder = make_test_folder(std::string("golden_") + c.name);
    {
        // The dump is given the relative name shop.sql and is read back from folder once the scope
        // ends, so relative names resolve inside folder while the scope lives; the file name line
        // of the header then holds only shop.sql.
        tk_folder_scope scope(folder);
        dmp_database dump("shop.sql", options, fixed_date);
        write_shop(dump);
    }
    const std::string written = read_file(folder + "/shop.sql");
    const std::string golden = std::string(VXO_WRITERS_GOLDEN_DIR) + "/" + c.name + ".sql";
    // If VXO_UPDATE_GOLDEN is set at all, the golden file is overwritten with what was written, so
    // the comparison after it passes; check the difference before using it.
    if (std::getenv("VXO_UPDATE_GOLDEN")) write_file(golden, written);
    EXPECT_EQ(read_file(golden), written) << "golden file " << golden;
}

// Cases that change one option of new_all_lf, plus CR LF, an old server, version 0 with create_db
// off, a current server and today's any-version target; each case name is also its golden file's
// name.
INSTANTIATE_TEST_SUITE_P(
    options, dump_golden,
    ::testing::Values(dump_case{"new_all_crlf", sql_ver_3_23_44, 0, true, true, true, true},
                      dump_case{"new_all_lf", sql_ver_3_23_44, 1, true, true, true, true},
                      dump_case{"new_no_comments", sql_ver_3_23_44, 1, false, true, true, true},
                      dump_case{"new_no_create_db", sql_ver_3_23_44, 1, true, false, true, true},
                      dump_case{"new_db_without_tables", sql_ver_3_23_44, 1, true, true, false, true},
                      dump_case{"new_no_locks", sql_ver_3_23_44, 1, true, true, true, false},
                      dump_case{"old_all", sql_ver_3_20_1, 1, true, true, true, true},
                      dump_case{"agent_default", 0, 0, true, false, true, true},
                      dump_case{"current_server", sql_pack_version(10, 11, 0), 1, true, true, true, true},
                      // What a dump made without a version holds: either of today's servers loads it.
                      dump_case{"any_today", sql_ver_any_today, 1, true, false, true, true}),
    [](const ::testing::TestParamInfo<dump_case>& info) { return std::string(info.param.name); });

// Splits at line feeds; a last line without a line feed is kept, and a CR stays at the end of its
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Names from outside cannot end a comment line or a quoted name.
TEST(dump_writer, names_cannot_break_out_of_comments_or_quotes) {
    sql_engine engine;
    engine.set_version(sql_ver_3_23_44);
    dmp_options options;
    options.dmp_line_br = 1;
    // Line feeds in the banner, the file name and the table name would start a new line inside a
    // comment; the checks below expect a space in their place.
    options.dump_banner = "Tessivo\n3.3 ";
    const std::string folder = make_test_folder("names");
    const std::string file = folder + "/we\nird.sql";
    {
        dmp_database dump(file, options, fixed_date);
        mem_table source("a\r\nDROP TABLE x; `b");
        source.column("c", VT_I4, 4);
        dump.create_table(source.name, source.schema, source.indexes);
        dump.close();
    }
    const std::vector<std::string> lines = lines_of(read_file(file));
    ASSERT_GE(lines.size(), 3u);
    // The line feed in the file name became a space, so the header line stays a single comment.
    EXPECT_EQ("# File name: " + folder + "/we ird.sql", lines[0]);
    // The banner line is the third one; its line feed also became a space.
    EXPECT_EQ("# Created by Tessivo 3.3 ", lines[2]);
    const std::string all = read_file(file);
    // In a comment the CR and the LF of the table name each became a space, which gives two
    // spaces; the backtick is left as it is there.
    EXPECT_NE(std::string::npos, all.find("\n# Table structure for table 'a  DROP TABLE x; `b'\n"));
    EXPECT_NE(std::string::npos, all.find("\n# Dumping data for table 'a  DROP TABLE x; `b'\n"));
    // Inside backticks the CR LF is kept and the backtick is doubled, so the quoted name cannot
    // end early.
    EXPECT_NE(std::string::npos, all.find("DROP TABLE IF EXISTS `a\r\nDROP TABLE x; ``b`;\n"));
    EXPECT_NE(std::string::npos, all.find("LOCK TABLES `a\r\nDROP TABLE x; ``b` WRITE;\n"));
}

// Without backticks a database name is made to follow the old rule.
TEST(dump_writer, old_style_database_name_is_made_safe) {
    sql_engine engine;
    // This version is written without backticks, so the database name taken from my shop;x has its
    // space and its semicolon each replaced by an underscore.
    engine.set_version(sql_ver_3_20_1);
    dmp_options options;
    options.dmp_line_br = 1;
    options.dmp_ins_com = false;
    options.dmp_ins_db = true;
    const std::string folder = make_test_folder("old_db_name");
    { dmp_database(folder + "/my shop;x.sql", options, fixed_date).close(); }
    // Even with comments off, the SET NAMES lines come first, followed by an empty line before
    // DROP DATABASE.
    EXPECT_EQ(std::string(names_header) +
                  "\nDROP DATABASE IF EXISTS my_shop_x;\nCREATE DATABASE my_shop_x;\nUSE my_shop_x;\n",
              read_file(folder + "/my shop;x.sql"));
}

TEST(dump_writer, destructor_writes_the_pending_unlock) {
    sql_engine engine;
    engine.set_version(sql_ver_3_23_44);
    dmp_options options;
    options.dmp_line_br = 1;
    options.dmp_ins_com = false;
    const std::string folder = make_test_folder("dtor_unlock");
    {
        // The dump is never closed; the destructor at the brace must still write the UNLOCK TABLES
        // owed for the lock the copy opened.
        dmp_database dump(folder + "/t.sql", options, fixed_date);
        mem_table source("t");
        source.column("c", VT_I4, 4).row({ole_variant(5)});
        copy_table(dump, source);
        // After the copy the write lock on t is still open, so the UNLOCK is pending.
        EXPECT_TRUE(dump.tables_locked());
    }
    EXPECT_EQ(std::string(names_header) +
                  "DROP TABLE IF EXISTS `t`;\nCREATE TABLE `t` (\n  `c` INT\n) TYPE=MyISAM;\nLOCK TABLES `t` WRITE;\n"
                  "INSERT INTO `t` VALUES(5);\nUNLOCK TABLES;\n",
              read_file(folder + "/t.sql"));
}

TEST(dump_writer, a_file_that_cannot_be_created_ends_the_run) {
    sql_engine engine;
    const std::string folder = make_test_folder("uncreatable");
    try {
        // The folder missing is never made, so the file cannot be opened; create_dump must throw a
        // level-1 tk_exception naming the path.
        engine.create_dump(folder + "/missing/x.sql", dmp_options());
        // Reached only if create_dump returned instead of throwing.
        FAIL() << "no error";
    } catch (const tk_exception& error) {
        EXPECT_EQ(1, error.level);
        EXPECT_NE(std::string::npos, error.message.find(folder + "/missing/x.sql")) << error.message;
    }
}

// A full disk: some write or the closing flush raises a level-1 error naming the file; the
// dump is never finished quietly, and destroying it afterwards raises nothing.
TEST(dump_writer, a_full_disk_ends_the_run) {
    sql_engine engine;
    engine.set_version(sql_ver_3_23_44);
    // Row counts of 0, 5 and 5000, each row 100 characters, let the failure surface at different
    // points, from the closing flush to a write in the middle.
    for (int rows : {0, 5, 5000}) {
        SCOPED_TRACE(rows);
        // Stays -1 if nothing is thrown, so the expectation below then fails.
        int level = -1;
        std::string message;
        try {
            // /dev/full opens normally, but every write to it fails with ENOSPC.
            dmp_database dump("/dev/full", dmp_options(), fixed_date);
            mem_table source("t");
            source.column("c", VT_BSTR, 0);
            for (int row = 0; row < rows; ++row) source.row({ole_variant(std::string(100, 'x'))});
            copy_table(dump, source);
            // If close throws, the destructor runs while the exception unwinds; an exception from
            // it then would end the program through std::terminate.
            dump.close();
        } catch (const tk_exception& error) {
            level = error.level;
            message = error.message;
        }
        EXPECT_EQ(1, level);
        EXPECT_NE(std::string::npos, message.find("/dev/full")) << message;
    }
}

// In dump mode the repair statements go into the file: an identity value 0 in the first row
// removes AUTO_INCREMENT, written after the pending UNLOCK.
TEST(dump_writer, first_row_identity_zero_writes_the_repair) {
    sql_engine engine;
    engine.set_version(sql_ver_3_23_44);
    dmp_options options;
    options.dmp_line_br = 1;
    options.dmp_ins_com = false;
    const std::string folder = make_test_folder("resolver");
    {
        dmp_database dump(folder + "/t.sql", options, fixed_date);
        mem_table source("t");
        // An identity primary key and a single row whose id is 0.
        source.column("id", VT_I4, 4, true, true).index("PK_t", true, true, {"id"}).row({ole_variant(0)});
        auto destination = dump.create_table(source.name, source.schema, source.indexes);
        // In dump mode the resolver writes its repair statements into the file instead of running
        // them on a server.
        mysql_resolve_duplicates resolver(dump, *destination);
        EXPECT_TRUE(copy_rows(source, *destination, &resolver).empty());
        // The resolver cleared b_auto on the destination's id column, so the table no longer
        // counts as AUTO_INCREMENT.
        EXPECT_FALSE(destination->schema[0].b_auto);
        dump.close();
    }
    // The order in the file: the table is created with AUTO_INCREMENT and locked, the pending
    // UNLOCK TABLES comes before the ALTER that drops AUTO_INCREMENT, and only then is the row
    // with id 0 inserted, with no lock.
    EXPECT_EQ(
        std::string(names_header) +
            "DROP TABLE IF EXISTS `t`;\nCREATE TABLE `t` (\n  `id` INT NOT NULL AUTO_INCREMENT,\n  PRIMARY KEY "
            "(`id`)\n) TYPE=MyISAM;\nLOCK TABLES `t` WRITE;\nUNLOCK TABLES;\nALTER TABLE `t` CHANGE `id` `id` INT NOT "
            "NULL;\nINSERT INTO `t` VALUES(0);\n",
        read_file(folder + "/t.sql"));
}

TEST(dump_writer, get_table_and_a_second_create_are_internal_errors) {
    sql_engine engine;
    const std::string folder = make_test_folder("internal");
    dmp_database dump(folder + "/t.sql", dmp_options(), fixed_date);
    mem_table source("t");
    source.column("c", VT_I4, 4);
    dump.create_table("t", source.schema, source.indexes);
    // T differs from t only in case and is still refused, so table names are compared without
    // regard to case.
    EXPECT_THROW(dump.create_table("T", source.schema, source.indexes), tk_mail_assertion);
    // A dump is written forward only, and asking it for a table is an internal error as well.
    EXPECT_THROW(dump.get_table("t", 0), tk_mail_assertion);
}

}  // namespace
