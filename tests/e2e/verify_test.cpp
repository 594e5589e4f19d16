// Verification of a copy (--verify, --verify-only): a clean conversion verifies equal, every value
// kind of the fidelity database included; a destination changed behind the run's back is named by
// table and key, with status 1; a database loaded from a dump verifies against the source.
#include <cstdlib>
#include <fstream>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

class verify : public fixture {
protected:
    // Builds the exact block the agent prints after verifying, one line per pair in the order
    // given: {{"orders", 3}} gives "Verified table orders: 3 rows, equal\n", and an empty list
    // gives an empty string.
    static std::string verified_lines(const std::vector<std::pair<std::string, int>>& tables) {
        std::string lines;
        for (const auto& [table, rows] : tables)
            lines += "Verified table " + table + ": " + std::to_string(rows) + " rows, equal\n";
        return lines;
    }
    // The six tables of conv in name order, each with its row count. "line/items" is the source's
    // name: the destination table is line_items, as the statements below show, but verification
    // reports the source's name.
    static std::string conv_verified() {
        return verified_lines(
            {{"codes", 3}, {"customers", 3}, {"empty_one", 0}, {"line/items", 3}, {"orders", 3}, {"zero_identity", 3}});
    }
    // A direct conversion from source_db into dest_db with one extra option, such as --verify or
    // --verify-only.
    static std::vector<std::string> mysql_args(const std::string& source_db, const std::string& dest_db,
                                               const std::string& option) {
        return direct_args(source_db, dest_db, {option});
    }
};

TEST_F(verify, a_clean_conversion_verifies_equal) {
    drop("e2e_verify_clean");
    // --verify converts first, then compares, so the verify lines come after the conversion's own
    // output.
    run_result result = agent(mysql_args("conv", "e2e_verify_clean", "--verify"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0) << result.out;
    // The tables are verified once every one is converted, in list order.
    const std::string verified = conv_verified();
    // Guards the substr below: a size smaller than the expected block would make substr's start
    // past the end and throw.
    ASSERT_GE(result.out.size(), verified.size()) << result.out;
    // Only the tail is compared, because the conversion's progress lines come before the verify
    // lines.
    EXPECT_EQ(result.out.substr(result.out.size() - verified.size()), verified);
    drop("e2e_verify_clean");
}

// Every kind of value the fidelity database holds (edge numbers, fractions of seconds, texts with
// NUL and astral characters, binary values, GUIDs, variants) compares equal after a clean copy.
TEST_F(verify, every_value_kind_verifies_equal) {
    drop("e2e_verify_fidelity");
    run_result result = agent(mysql_args("fidelity", "e2e_verify_fidelity", "--verify"));
    // This test checks that stdout holds no "Error" at all rather than that stderr is empty, since
    // a difference is reported on stdout.
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0);
    const std::string verified = verified_lines({{"bytes", 4},
                                                 {"child", 2},
                                                 {"defaulted", 3},
                                                 {"keyed", 2},
                                                 {"moments", 5},
                                                 {"numbers", 4},
                                                 {"parent", 2},
                                                 {"texts", 4},
                                                 {"variants", 6}});
    ASSERT_GE(result.out.size(), verified.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - verified.size()), verified);
    drop("e2e_verify_fidelity");
}

// what labels the trace, statement is run on the destination behind the agent's back, and said is
// the error text whose part before the first ':' is the table it names.
TEST_F(verify, a_changed_destination_is_named_by_table_and_key) {
    struct change_case {
        const char* what;
        std::string statement;
        std::string said;
    };
    const std::vector<change_case> cases = {
        {"a row deleted", "DELETE FROM zero_identity WHERE id = 1",
         "zero_identity: the copy differs: source 3 rows, destination 2 rows; first difference at key id=1 (missing "
         "in the destination)"},
        {"a float's last digit", "UPDATE line_items SET ratio = 1 WHERE order_id = 11 AND line_no = 1",
         "line/items: the copy differs: source 3 rows, destination 3 rows; first difference at key order_id=11, "
         "line_no=1 (values differ in column 'ratio')"},
        {"a decimal", "UPDATE line_items SET qty = 2.51 WHERE order_id = 10 AND line_no = 1",
         "line/items: the copy differs: source 3 rows, destination 3 rows; first difference at key order_id=10, "
         "line_no=1 (values differ in column 'qty')"},
        {"a text key's row, by case", "UPDATE codes SET meaning = 'LOWER' WHERE code = BINARY 'abc'",
         "codes: the copy differs: source 3 rows, destination 3 rows; first difference at key code='abc' (values "
         "differ in column 'meaning')"},
        {"a fraction of a second", "UPDATE orders SET placed = '2021-03-04 10:11:12.001' WHERE order_id = 10",
         "orders: the copy differs: source 3 rows, destination 3 rows; first difference at key order_id=10 (values "
         "differ in column 'placed')"},
        {"a NULL for an empty text", "UPDATE orders SET note = NULL WHERE order_id = 12",
         "orders: the copy differs: source 3 rows, destination 3 rows; first difference at key order_id=12 (values "
         "differ in column 'note')"},
        {"a byte of a binary value", "UPDATE line_items SET `blob` = 0x00FF11 WHERE order_id = 10 AND line_no = 1",
         "line/items: the copy differs: source 3 rows, destination 3 rows; first difference at key order_id=10, "
         "line_no=1 (values differ in column 'blob')"},
        {"a row added", "INSERT INTO zero_identity (id, label) VALUES (3, 'three')",
         "zero_identity: the copy differs: source 3 rows, destination 4 rows; first difference at key id=3 (not in "
         "the source)"},
        {"rows added: the smallest key comes first, as a number",
         "INSERT INTO zero_identity VALUES (10, 't'), (9, 'n')",
         "zero_identity: the copy differs: source 3 rows, destination 5 rows; first difference at key id=9 (not in "
         "the source)"},
    };
    // One database serves every case; each iteration converts it again before making its change.
    const std::string db = "e2e_verify_changed";
    const std::string before = conv_verified();
    for (const change_case& change : cases) {
        SCOPED_TRACE(change.what);
        // Each change on a fresh copy.
        ASSERT_EQ(agent(direct_args("conv", db)).status, 0);
        // The change goes straight to the server with the agent not involved, so only verification
        // can notice it.
        mysql_exec(change.statement, db.c_str());
        // --verify-only compares source and destination without converting.
        run_result result = agent(mysql_args("conv", db, "--verify-only"));
        EXPECT_EQ(result.err, "");
        // Status 1 is what a found difference returns, as opposed to 0 for equal.
        EXPECT_EQ(result.status, 1);
        // The changed table's error line takes the place of its "Verified" line.
        std::string expected;
        // Walks before line by line: end is just past the '\n'. Every line from verified_lines
        // ends in '\n', so find never returns npos here.
        for (size_t at = 0; at < before.size();) {
            const size_t end = before.find('\n', at) + 1;
            const std::string line = before.substr(at, end - at);
            // For "line/items: the copy differs: ..." this gives "line/items".
            const std::string table = change.said.substr(0, change.said.find(':'));
            // rfind(prefix, 0) == 0 tests that the line starts with the prefix. The ':' keeps
            // "orders" from matching a longer name. For "a row deleted" the zero_identity line
            // becomes "Error:\n" plus said, and the other five lines stay.
            expected += line.rfind("Verified table " + table + ":", 0) == 0 ? "Error:\n" + change.said + "\n" : line;
            at = end;
        }
        // The whole output is compared, so every unchanged table must still verify equal and in
        // the same order.
        EXPECT_EQ(result.out, expected);
    }
    // Verifying wrote nothing: the last change is still there.
    EXPECT_EQ(mysql_query("SELECT COUNT(*) FROM zero_identity", db.c_str()).rows, (std::vector<row>{{"5"}}));
    drop(db);
}

// Rows of a table without a key cannot be named: the counts and the digest still tell a change,
// two equal rows included. A unique key names rows where there is no primary key.
TEST_F(verify, tables_without_a_primary_key) {
    // Same shape as the cases above: a trace label, the change made on the destination, and the
    // expected error text.
    struct change_case {
        const char* what;
        std::string statement;
        std::string said;
    };
    // loose has no key, so only the row counts and a digest can show a change. Deleting one of two
    // equal rows gives 3 to 2. Doubling a row leaves 3 to 3 and is caught only by the digest.
    // unique_only is named by its unique key code.
    const std::vector<change_case> cases = {
        {"one of two equal rows deleted", "DELETE FROM loose WHERE n = 1 LIMIT 1",
         "loose: the copy differs: source 3 rows, destination 2 rows; no key to name rows"},
        {"a value changed", "UPDATE loose SET t = 'b' WHERE n = 2",
         "loose: the copy differs: source 3 rows, destination 3 rows; no key to name rows"},
        {"a row doubled in place of another", "UPDATE loose SET t = 'a', n = 1 WHERE n = 2",
         "loose: the copy differs: source 3 rows, destination 3 rows; no key to name rows"},
        {"a row named by its unique key", "UPDATE unique_only SET v = 20 WHERE code = 'b'",
         "unique_only: the copy differs: source 3 rows, destination 3 rows; first difference at key code='b' "
         "(values differ in column 'v')"},
    };
    const std::string db = "e2e_verify_loose";
    const std::string equal = verified_lines({{"loose", 3}, {"unique_only", 3}});
    for (const change_case& change : cases) {
        SCOPED_TRACE(change.what);
        // Unlike the test above, each case starts from a dropped database and a conversion run
        // with --verify.
        drop(db);
        run_result converted = agent(mysql_args("verify_src", db, "--verify"));
        EXPECT_EQ(converted.status, 0) << converted.out;
        // The two equal lines must appear together, loose first, somewhere in the conversion's
        // output.
        EXPECT_NE(converted.out.find(equal), std::string::npos) << converted.out;
        mysql_exec(change.statement, db.c_str());
        run_result result = agent(mysql_args("verify_src", db, "--verify-only"));
        EXPECT_EQ(result.status, 1);
        // Only the changed table's error block is searched for; the other table's line is not
        // checked here.
        EXPECT_NE(result.out.find("Error:\n" + change.said + "\n"), std::string::npos) << result.out;
    }
    drop(db);
}

// Names MySQL cannot hold are replaced the same way as by the conversion (party😀 is party_).
TEST_F(verify, verify_only_finds_tables_under_their_replaced_names) {
    drop("e2e_verify_hostile");
    ASSERT_EQ(agent(direct_args("hostile", "e2e_verify_hostile")).status, 0);
    // The destination tables carry replaced names, yet --verify-only must find each one from its
    // source name.
    run_result result = agent(mysql_args("hostile", "e2e_verify_hostile", "--verify-only"));
    // The output reports the source names, party😀 included, not the destination's replaced ones.
    EXPECT_EQ(result.out, verified_lines({{"accents", 2}, {"crafted", 3}, {"party😀", 1}, {"victim", 1}}));
    EXPECT_EQ(result.status, 0);
    drop("e2e_verify_hostile");
}

TEST_F(verify, a_database_loaded_from_a_dump_verifies_against_the_source) {
    const std::string dump = work_dir() + "/conv.sql";
    // The dump is written for server version 10.11.6, then loaded into a database of its own.
    ASSERT_EQ(agent(dump_args("conv", dump, {"--mysqlv=10.11.6"})).status, 0);
    load_dump(dump, "e2e_verify_dump");
    run_result result = agent(mysql_args("conv", "e2e_verify_dump", "--verify-only"));
    EXPECT_EQ(result.err, "");
    // An exact match: with --verify-only nothing precedes the verify lines.
    EXPECT_EQ(result.out, conv_verified());
    EXPECT_EQ(result.status, 0);

    // A table list verifies those tables only; a table the database lacks is a difference.
    const std::string list = work_dir() + "/tables.txt";
    // The list names orders before codes, and the output keeps that order: it is not sorted, which
    // would put codes first.
    std::ofstream(list) << "orders\ncodes\n";
    // Dropping codes leaves a listed table the destination lacks.
    mysql_exec("DROP TABLE codes", "e2e_verify_dump");
    result = agent(direct_args("conv", "e2e_verify_dump", {"--verify-only", "--tab_file=" + list}));
    EXPECT_EQ(result.out, verified_lines({{"orders", 3}}) +
                              "Error:\ncodes: the copy differs: the destination has no table `codes`\n");
    EXPECT_EQ(result.status, 1);
    drop("e2e_verify_dump");
}

TEST_F(verify, a_dump_is_verified_only_once_loaded) {
    // Both verify options are refused when the destination is a dump file.
    for (const char* option : {"--verify", "--verify-only"}) {
        SCOPED_TRACE(option);
        // never.sql names a dump that is never written, since the command line is refused first.
        run_result result = agent(dump_args("conv", work_dir() + "/never.sql", {option}));
        EXPECT_EQ(result.err,
                  "A dump cannot be verified while it is written: load it into a MySQL server, then compare that "
                  "database with --verify-only.\n");
        EXPECT_EQ(result.status, 2);  // the command line is refused
    }
    drop("e2e_verify_none");
    // A destination database that does not exist is a fatal error, status 255, distinct from 1 for
    // a difference and 2 for a refused command line.
    run_result missing = agent(mysql_args("conv", "e2e_verify_none", "--verify-only"));
    // The message names the host and port the fixture's server uses.
    EXPECT_EQ(missing.err, "MySQL database 'e2e_verify_none' does not exist on MySQL at " + servers::mysql.host + ":" +
                               std::to_string(servers::mysql.port) + ". Check the name given with --dest.\n");
    EXPECT_EQ(missing.status, 255);
}

}  // namespace
