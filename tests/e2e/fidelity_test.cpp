// Every value, type, key, default and foreign key of the fidelity database (fidelity.sql) on
// today's server, converted directly and through a dump for a current server that the mariadb
// client loads, read back byte for byte: nothing differs, and the run says no more than the two
// foreign-key names it had to shorten (notes, no error). The same
// database written for a server of unknown (old) version: each change it cannot avoid is said
// once, and the run ends with status 1.
#include <algorithm>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

// Fixture for the fidelity database tests. Each check reads a converted MariaDB database through
// the fixture's mysql_query and schema_lines. Those open a new connection for every statement and
// throw std::runtime_error when a statement fails.
class fidelity : public fixture {
protected:
    //! What a converted database must hold.
    static void check_database(const std::string& db) {
        // The trace adds the database name to every failure in the three checks below, so a report
        // shows whether the direct copy or the dump differed.
        SCOPED_TRACE(db);
        // Only reads information_schema, so it can run before check_values. check_values inserts a
        // row into defaulted.
        check_types(db);
        check_values(db);
        check_keys(db);
    }

    // One line per column that is not named id, as table|column|type|default, ordered by table and
    // then column position. IFNULL turns a missing default into '-', which keeps it apart from
    // 'NULL', a default of NULL. For example, bytes|rv|binary(8)|- has no default, while
    // bytes|b16|binary(16)|NULL defaults to NULL.
    static void check_types(const std::string& db) {
        // The expected list must follow the ORDER BY: tables alphabetically, and within a table
        // the source's column order. A reordered column fails the check even when its type is
        // right.
        EXPECT_EQ(
            schema_lines("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IFNULL(COLUMN_DEFAULT, '-') FROM "
                         "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                         db +
                         "' AND COLUMN_NAME <> 'id' "
                         "ORDER BY TABLE_NAME, ORDINAL_POSITION"),
            (std::vector<std::string>{
                "bytes|b16|binary(16)|NULL", "bytes|vb64|varbinary(64)|NULL", "bytes|vbmax|longblob|NULL",
                "bytes|img|longblob|NULL", "bytes|g|binary(16)|NULL", "bytes|rv|binary(8)|-", "child|p1|int(11)|NULL",
                "child|p2|int(11)|NULL", "defaulted|d_n|varchar(10)|'x'", "defaulted|d_empty|varchar(10)|''",
                "defaulted|d_null_i|int(11)|NULL", "defaulted|d_null_s|varchar(10)|NULL",
                "defaulted|d_now|datetime(3)|current_timestamp(3)", "defaulted|d_now2|datetime(3)|current_timestamp(3)",
                "defaulted|d_ts|datetime(3)|current_timestamp(3)",
                "defaulted|d_guid|binary(16)|unhex(replace(uuid(),'-',''))",
                // a char(12) default fills its column as SQL Server stores it
                "defaulted|d_undecided|varchar(12)|'UNDECIDED   '", "defaulted|d_num|decimal(10,2)|1.50",
                "defaulted|d_int|int(11)|-1", "keyed|code|varchar(300)|-", "keyed|b16|binary(16)|-",
                "keyed|vb|varbinary(64)|NULL", "keyed|a|varchar(255)|NULL", "keyed|b|varchar(255)|NULL",
                "keyed|nv|varchar(450)|NULL", "moments|dt|datetime(3)|NULL", "moments|sdt|datetime|NULL",
                "moments|d|date|NULL", "moments|t7|time(6)|NULL", "moments|t0|time|NULL",
                "moments|dt2_7|datetime(6)|NULL", "moments|dt2_0|datetime|NULL", "moments|dt2_3|datetime(3)|NULL",
                "moments|dto|varchar(34)|NULL", "numbers|b|bit(1)|NULL", "numbers|ti|tinyint(3) unsigned|NULL",
                "numbers|si|smallint(6)|NULL", "numbers|i|int(11)|NULL", "numbers|bi|bigint(20)|NULL",
                "numbers|r|float|NULL", "numbers|f|double|NULL", "numbers|m|decimal(19,4)|NULL",
                "numbers|sm|decimal(10,4)|NULL", "numbers|d38_0|decimal(38,0)|NULL",
                "numbers|d38_38|decimal(38,38)|NULL", "numbers|n18_4|decimal(18,4)|NULL", "texts|c12|varchar(12)|NULL",
                "texts|vc|varchar(300)|NULL", "texts|nc|varchar(5)|NULL", "texts|nvc|varchar(450)|NULL",
                "texts|vmax|longtext|NULL", "texts|nvmax|longtext|NULL", "texts|tx|longtext|NULL",
                "texts|ntx|longtext|NULL", "texts|x|longtext|NULL", "variants|v|longtext|NULL"}));
        // The id columns are left out above. Here only defaulted's id is checked, and it must
        // carry auto_increment, the counterpart of its identity.
        EXPECT_EQ(schema_lines("SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db +
                               "' AND TABLE_NAME = 'defaulted' AND COLUMN_NAME = 'id'"),
                  std::vector<std::string>{"auto_increment"});
    }

    // Each case builds "SELECT expression FROM `table` WHERE row", which must give exactly one
    // row. Its first cell is compared as text, with SQL NULL read as "NULL". Many cases join
    // several columns with CONCAT_WS('|', ...) so that one comparison covers a whole row.
    static void check_values(const std::string& db) {
        struct value_case {
            const char* table;
            // A WHERE condition that must select a single row, usually by id. For keyed it is the
            // binary key b16.
            const char* row;  // the row's key
            const char* expression;
            const char* expected;
        } cases[] = {
            // numbers: every extreme as it is
            {"numbers", "id = 1", "b + 0", "1"},
            {"numbers", "id = 1", "CONCAT_WS('|', ti, si, i, bi)", "255|32767|2147483647|9223372036854775807"},
            {"numbers", "id = 2", "CONCAT_WS('|', b + 0, ti, si, i, bi)",
             "0|0|-32768|-2147483648|-9223372036854775808"},
            {"numbers", "id = 1", "CONCAT_WS('|', CAST(r AS DOUBLE), f)",
             "3.4028234663852886e38|1.7976931348623157e308"},
            {"numbers", "id = 2", "CONCAT_WS('|', CAST(r AS DOUBLE), f)",
             "-1.401298464324817e-45|2.2250738585072014e-308"},
            {"numbers", "id = 4", "CONCAT_WS('|', CAST(r AS DOUBLE), f)", "0.10000000149011612|5e-324"},
            {"numbers", "id = 1", "CONCAT_WS('|', m, sm)", "922337203685477.5807|214748.3647"},
            {"numbers", "id = 2", "CONCAT_WS('|', m, sm)", "-922337203685477.5808|-214748.3648"},
            {"numbers", "id = 1", "CONCAT_WS('|', d38_0, d38_38, n18_4)",
             "99999999999999999999999999999999999999|0.99999999999999999999999999999999999999|99999999999999.9999"},
            {"numbers", "id = 2", "CONCAT_WS('|', d38_0, d38_38, n18_4)",
             "-99999999999999999999999999999999999999|0.00000000000000000000000000000000000001|-0.0001"},
            {"numbers", "id = 3", "CONCAT_WS('|', ISNULL(b), ISNULL(r), ISNULL(d38_0))", "1|1|1"},
            // moments: fractions kept to the column's digits, no rounding past the end of a day
            {"moments", "id = 1", "CONCAT_WS('|', dt, sdt, d, t7, t0)",
             "9999-12-31 23:59:59.997|2079-06-06 23:59:00|9999-12-31|23:59:59.999999|23:59:59"},
            {"moments", "id = 1", "CONCAT_WS('|', dt2_7, dt2_0, dt2_3, dto)",
             "9999-12-31 23:59:59.999999|9999-12-31 23:59:59|9999-12-31 23:59:59.999|9999-12-31 23:59:59.9999999 "
             "+14:00"},
            {"moments", "id = 2", "CONCAT_WS('|', dt, sdt, d, t7, dt2_7, dto)",
             "1753-01-01 00:00:00.000|1900-01-01 00:00:00|0001-01-01|00:00:00.000000|0001-01-01 00:00:00.000000|"
             "0001-01-01 00:00:00.0000000 -14:00"},
            // 1899-12-30 is a date like any other outside datetime and smalldatetime
            {"moments", "id = 3", "CONCAT_WS('|', dt, sdt, d, t7, dt2_7, dt2_0, dt2_3, dto)",
             "1999-12-31 23:59:59.997|2000-01-01 00:01:00|1899-12-30|12:34:56.123456|1899-12-30 00:00:00.000000|"
             "1899-12-30 08:30:00|1899-12-30 23:59:59.999|1899-12-30 08:30:00.1234567 +05:30"},
            {"moments", "id = 4", "CONCAT_WS('|', dt, t7, dt2_7)",
             "2021-03-04 10:11:12.123|10:11:12.123456|2021-03-04 10:11:12.123456"},
            {"moments", "id = 5", "ISNULL(dt) + ISNULL(t7) + ISNULL(dto)", "3"},
            // texts: every byte as SQL Server holds it (padding of fixed-length types included)
            {"texts", "id = 1", "HEX(c12)", "6974277320E282AC202020202020"},
            {"texts", "id = 1", "HEX(vc)", "615C6209630A640D1A22C3A9"},
            {"texts", "id = 1", "HEX(nc)", "F09F9880782020"},
            {"texts", "id = 1", "HEX(nvc)", "61006220F09F988020CEA96D65676120E29C93"},
            {"texts", "id = 1", "CONCAT_WS('|', HEX(vmax), HEX(nvmax), HEX(tx), HEX(ntx), HEX(x))",
             "636166C3A9|C3BC6EC3AF63C3B664C3A920F09F9880|706C61696E2074657874|C3B1616E64C3BA|"
             "3C6120623D2231223EC3BC3C2F613E"},
            {"texts", "id = 2", "CONCAT_WS('|', HEX(c12), HEX(vc), HEX(nc), HEX(nvc), HEX(vmax), HEX(tx), x)",
             "202020202020202020202020||2020202020||||<e/>"},
            {"texts", "id = 3", "ISNULL(c12) + ISNULL(vc) + ISNULL(nvmax) + ISNULL(x)", "4"},
            {"texts", "id = 4", "BINARY vc = REPEAT('v', 300) AND BINARY nvc = REPEAT('ж', 450)", "1"},
            {"texts", "id = 4", "BINARY vmax = REPEAT('m', 2000000) AND BINARY nvmax = REPEAT('😀', 1000000)", "1"},
            // bytes: every byte value, empty against NULL, values of several MB
            {"bytes", "id = 1", "CONCAT_WS('|', HEX(b16), HEX(vb64), LENGTH(vbmax), HEX(img), HEX(g), HEX(rv))",
             "00FF00FF00FF00FF00FF00FF00FF00FF|00|256|5C27225C0D0A1A00|6F9619FF8B86D011B42D00C04FC964FF|"
             "00000000000007D1"},
            {"bytes", "id = 1",
             "HEX(vbmax) = CONCAT_WS('', "
             "'000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F',"
             "'303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F',"
             "'606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E8F',"
             "'909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF',"
             "'C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF',"
             "'F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF')",
             "1"},
            {"bytes", "id = 2",
             "CONCAT_WS('|', HEX(b16), ISNULL(vb64), LENGTH(vb64), LENGTH(vbmax), LENGTH(img), HEX(g))",
             "00000000000000000000000000000000|0|0|0|0|00000000000000000000000000000000"},
            {"bytes", "id = 3", "ISNULL(b16) + ISNULL(vb64) + ISNULL(vbmax) + ISNULL(g)", "4"},
            {"bytes", "id = 4", "CONCAT_WS('|', HEX(vb64), vbmax = REPEAT('ab', 1500000), HEX(g))",
             "5C00|1|FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
            // sql_variant: the text of each value
            {"variants", "id = 1", "v", "42"},
            {"variants", "id = 2", "v", "123.45"},
            {"variants", "id = 3", "HEX(v)", "7465787420C3A9"},
            {"variants", "id = 4", "ISNULL(v)", "1"},
            {"variants", "id = 5", "v", "2020-01-02 03:04:05.000"},
            {"variants", "id = 6", "v", "9007199254740993"},
            // keys on sized columns hold their rows
            {"keyed", "b16 = 0x0102030405060708090A0B0C0D0E0F10", "code = REPEAT('k', 300) AND LENGTH(a) = 255", "1"},
            // the identity column that starts at 0
            {"defaulted", "id = 0",
             "CONCAT_WS('|', d_n, HEX(d_empty), ISNULL(d_null_i), d_now, HEX(d_guid), d_undecided, d_num, d_int)",
             "x||1|2020-01-01 00:00:01.000|00000000000000000000000000000001|UNDECIDED   |1.50|-1"},
            {"child", "id = 1", "CONCAT_WS('|', p1, p2)", "1|2"},
        };
        // Every case runs against the same database, one query and one connection each.
        for (const auto& c : cases) {
            // The trace names the table, row and expression, so a failing case can be found among
            // the dozens above.
            SCOPED_TRACE(std::string(c.table) + " " + c.row + ": " + c.expression);
            // The table name is backquoted. The expression and condition go into the statement as
            // written, so they must be valid MariaDB SQL.
            const auto result = mysql_query(
                std::string("SELECT ") + c.expression + " FROM `" + c.table + "` WHERE " + c.row, db.c_str());
            // ASSERT returns from check_values when the row count is not one. That way rows[0] is
            // never read from an empty result, and the remaining cases are skipped.
            ASSERT_EQ(result.rows.size(), 1u);
            // value_or("NULL") makes a SQL NULL compare equal to the text "NULL". Expressions that
            // test for NULL therefore use ISNULL and expect 1.
            EXPECT_EQ(result.rows[0][0].value_or("NULL"), c.expected);
        }
        // The identity counter goes on after the largest value copied, and every default fills a
        // new row as SQL Server's would.
        mysql_exec("INSERT INTO defaulted (d_null_s) VALUES (NULL)", db.c_str());
        // The inserted row must get id 3, which shows that the counter continues right after the
        // copied ids. d_now and d_now2 take the current time, so they are only checked for being
        // set. d_guid is random and is checked only for its length of 16 bytes.
        EXPECT_EQ(
            mysql_query("SELECT CONCAT_WS('|', id, d_n, HEX(d_empty), ISNULL(d_null_i), d_now IS NOT NULL, "
                        "d_now2 IS NOT NULL, LENGTH(d_guid), d_undecided, d_num, d_int) FROM defaulted WHERE id = 3",
                        db.c_str())
                .rows,
            (std::vector<row>{{"3|x||1|1|1|16|UNDECIDED   |1.50|-1"}}));
    }

    // Groups STATISTICS rows by index and joins each index's columns in key order. NON_UNIQUE 0
    // marks the primary key and the unique keys. For example, UQ_keyed_ab|0|a,b is one unique key
    // over a and then b.
    static void check_keys(const std::string& db) {
        // Sorted by index name, so PRIMARY sorts between IX_ and UQ_ in the expected list.
        EXPECT_EQ(schema_lines("SELECT INDEX_NAME, NON_UNIQUE, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM "
                               "information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                               db +
                               "' AND TABLE_NAME = 'keyed' "
                               "GROUP BY INDEX_NAME, NON_UNIQUE ORDER BY INDEX_NAME"),
                  (std::vector<std::string>{"IX_keyed_nv|1|nv", "PRIMARY|0|code", "UQ_keyed_ab|0|a,b",
                                            "UQ_keyed_b16|0|b16", "UQ_keyed_vb|0|vb"}));
        // Two names of more than 64 characters, alike in their first 64: both keys, each named
        // within the server's limit and apart from the other.
        EXPECT_EQ(
            schema_lines("SELECT CONSTRAINT_NAME, TABLE_NAME, REFERENCED_TABLE_NAME FROM "
                         "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" +
                         db + "' ORDER BY CONSTRAINT_NAME"),
            (std::vector<std::string>{"FK_child_parent_a_very_long_name_that_goes_well_past_sixty00000|child|parent",
                                      "FK_child_parent_a_very_long_name_that_goes_well_past_sixty_four|child|parent"}));
    }
};

// Three passes over the fidelity source: a direct conversion, a merge of rows into the tables that
// already exist, and a dump loaded by the mariadb client. The direct pass and the dump pass must
// both pass the same check_database.
TEST_F(fidelity, today_s_server_keeps_everything_directly_and_through_a_dump) {
    // Dropped first, so a database left by an earlier or failed run cannot make the direct
    // conversion look right.
    drop("e2e_fidelity");
    run_result direct = agent(direct_args("fidelity", "e2e_fidelity"));
    // Shortened names appear as "Note:" lines, so the absence of "Error" means the run raised no
    // complaint.
    EXPECT_EQ(direct.out.find("Error"), std::string::npos) << direct.out;
    // The two source keys share the prefix below and end in "one" and "two". The key ending in one
    // keeps the plain cut. The key ending in two has its last characters replaced by zeros. Both
    // given names are 63 characters long, inside the server's limit.
    for (const char* key : {"one' is named 'FK_child_parent_a_very_long_name_that_goes_well_past_sixty_four'\n",
                            "two' is named 'FK_child_parent_a_very_long_name_that_goes_well_past_sixty00000'\n"})
        EXPECT_NE(direct.out.find(std::string("Note: child: foreign key "
                                              "'FK_child_parent_a_very_long_name_that_goes_well_past_sixty_four_"
                                              "characters_") +
                                  key),
                  std::string::npos)
            << direct.out;
    // Nothing may be written to standard error, even though notes go to standard output.
    EXPECT_EQ(direct.err, "");
    EXPECT_EQ(direct.status, 0);
    // Must pass before the merge below, because the merge reuses this database and its tables.
    check_database("e2e_fidelity");
    // Rows merged into the existing tables keep their fractions of a second as well.
    mysql_exec("DELETE FROM moments", "e2e_fidelity");
    // The output is checked for two wordings, "fraction" and "digits of a second", used by the
    // messages about cut or rounded fractions.
    run_result merged = agent(direct_args("fidelity", "e2e_fidelity", {"--mode=3"}));
    EXPECT_EQ(merged.out.find("fraction"), std::string::npos) << merged.out;
    EXPECT_EQ(merged.out.find("digits of a second"), std::string::npos) << merged.out;
    // Only the values are checked again. Types and keys were not recreated by the merge.
    check_values("e2e_fidelity");
    drop("e2e_fidelity");

    // Inside this test's own work folder, so parallel tests do not overwrite each other's dumps.
    const std::string dump = work_dir() + "/fidelity.sql";
    // --mysqlv names the target server's version, here a current MariaDB, so the dump uses the
    // same full mapping as the direct conversion.
    run_result written = agent(dump_args("fidelity", dump, {"--mysqlv=10.11.6"}));
    EXPECT_EQ(written.out.find("Error"), std::string::npos) << written.out;
    EXPECT_EQ(written.status, 0);
    // The database is created empty before the load, because the client loads the dump into a
    // database named on its command line.
    drop("e2e_fidelity_dump");
    mysql_exec("CREATE DATABASE e2e_fidelity_dump");
    // The client options file holds the fixture server's connection settings, so no password
    // appears in the shell command.
    const std::string options = work_dir() + "/client.cnf";
    servers::mysql.write_client_options(options);
    const std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " e2e_fidelity_dump <" +
                             shell_quote(dump) + " 2>" + shell_quote(work_dir() + "/load.err");
    // The client's stderr is kept in load.err and shown on failure. ASSERT ends the test there, so
    // check_database never runs against a database that failed to load.
    ASSERT_EQ(std::system(load.c_str()), 0) << slurp(work_dir() + "/load.err");
    // The dump must give exactly the same types, values and keys as the direct copy.
    check_database("e2e_fidelity_dump");
    drop("e2e_fidelity_dump");
}

// A seventh digit of a second is cut (never carried into the next second, day or year) and said
// once per column.
TEST_F(fidelity, a_seventh_digit_of_a_second_is_cut_and_said) {
    // Dropped first, so the exact output and row comparisons below start from nothing.
    drop("e2e_fidelity_cut");
    // The fidelity_cut source holds values with seven digits of a second, more than MariaDB keeps.
    run_result result = agent(direct_args("fidelity_cut", "e2e_fidelity_cut"));
    // Builds the server text the agent puts into its messages. For example, a VERSION() of
    // "10.11.6-MariaDB" gives "MariaDB 10.11.6".
    const std::string server = schema_lines("SELECT CONCAT('MariaDB ', SUBSTRING_INDEX(VERSION(), '-', 1))")[0];
    // The whole output is compared exactly. It holds one message per column, not per value, even
    // though both rows have seventh digits.
    EXPECT_EQ(result.out,
              "Converting database fidelity_cut(1 tables)\nConverting table fine(2 records)\n"
              "Error:\nfine: column 't7' keeps six digits of a second on " +
                  server +
                  ": the seventh is cut\n"
                  "Error:\nfine: column 'dt2' keeps six digits of a second on " +
                  server + ": the seventh is cut\n");
    // Status 1 follows from the two errors, even though every row was still written.
    EXPECT_EQ(result.status, 1);
    // 23:59:59.999999 and 9999-12-31 23:59:59.999999 show the cut. Rounding would have carried the
    // value into 24:00:00 and year 10000.
    EXPECT_EQ(mysql_query("SELECT CONCAT_WS('|', t7, dt2) FROM fine ORDER BY id", "e2e_fidelity_cut").rows,
              (std::vector<row>{{"23:59:59.999999|9999-12-31 23:59:59.999999"},
                                {"10:00:00.123456|2020-01-01 00:00:00.000000"}}));
    drop("e2e_fidelity_cut");
}

// For an old server the classic mapping stays; what it cannot hold is said once per column or key,
// and the run ends with status 1.
TEST_F(fidelity, an_old_server_s_mapping_says_each_change_once) {
    // The dump is written only to inspect its text. It is never loaded, because no server of that
    // version runs here.
    const std::string dump = work_dir() + "/old.sql";
    // --mysqlv=3.20.1 selects the classic mapping for an old server, which lacks fractional
    // seconds, function defaults and long keys.
    run_result result = agent(dump_args("fidelity", dump, {"--mysqlv=3.20.1"}));
    // Status 1 because each unavoidable change below is reported as an error.
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> said;
    // Collects the line after every "Error:\n". Messages are kept in output order and not sorted,
    // so a message said twice adds a second entry and fails the comparison.
    for (size_t at = result.out.find("Error:\n"); at != std::string::npos; at = result.out.find("Error:\n", at + 1)) {
        // 7 is the length of "Error:\n", so start is the first character of the message.
        const size_t start = at + 7;
        said.push_back(result.out.substr(start, result.out.find('\n', start) - start));
    }
    // For a version given by --mysqlv, the messages name the server as MySQL with that version.
    const std::string server = "MySQL 3.20.1";
    // Thirteen messages: four defaults with no old equivalent, five keys that cannot be created,
    // and four columns that lose their fraction. d_num, d_int and the other constant defaults are
    // not among them.
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "defaulted: column 'd_now' keeps no default: getdate() has no equivalent on " + server,
                  "defaulted: column 'd_now2' keeps no default: sysdatetime() has no equivalent on " + server,
                  "defaulted: column 'd_ts' keeps no default: getdate() has no equivalent on " + server,
                  "defaulted: column 'd_guid' keeps no default: newid() has no equivalent on " + server,
                  "keyed: index 'PK_keyed' not created: its column 'code' becomes a BLOB or TEXT column",
                  "keyed: index 'UQ_keyed_ab' not created: its key is longer than the server's limit of 256 bytes",
                  "keyed: index 'UQ_keyed_b16' not created: its column 'b16' becomes a BLOB or TEXT column",
                  "keyed: index 'UQ_keyed_vb' not created: its column 'vb' becomes a BLOB or TEXT column",
                  "keyed: index 'IX_keyed_nv' not created: its column 'nv' becomes a BLOB or TEXT column",
                  "moments: column 'dt' keeps no fraction of a second on " + server +
                      ": its values are rounded to the second",
                  "moments: column 't7' keeps no fraction of a second on " + server +
                      ": its values are rounded to the second",
                  "moments: column 'dt2_7' keeps no fraction of a second on " + server +
                      ": its values are rounded to the second",
                  "moments: column 'dt2_3' keeps no fraction of a second on " + server +
                      ": its values are rounded to the second"}));
    // The values are rounded within their day, never into the next one.
    const std::string text = slurp(dump);
    // The latest datetime value must appear rounded down to 23:59:59 within its own day.
    EXPECT_NE(text.find("'9999-12-31 23:59:59'"), std::string::npos);
    // Rounding up would have turned 9999-12-31 23:59:59.997 into a year of five digits.
    EXPECT_EQ(text.find("10000-"), std::string::npos);
    // Rounding up would have produced a time of 24:00:00, the end of a day.
    EXPECT_EQ(text.find(" 24:00:00"), std::string::npos);
}

}  // namespace
