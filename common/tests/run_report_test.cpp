// The run report: the JSON writer's strings, how messages are kept per table, the HTML page, and
// the sample report against the schema.
#include "run_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "json_writer.h"
#include "run_report_sample.h"

namespace {

// Reads the whole file as bytes; when the file cannot be opened, nothing is read and the result is
// empty.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs scripts/validate_report.py on a report; its output with --summary, or "invalid: ..."
std::string validated_summary(const std::string& path) {
    // VXO_SOURCE_DIR locates the validator script; without it the path is relative to the working
    // directory, so the test must then run from the source tree.
    const char* source = std::getenv("VXO_SOURCE_DIR");
    const std::string out = path + ".summary";
    const std::string command = "python3 '" + std::string(source ? source : ".") + "/scripts/validate_report.py' '" +
                                path + "' --summary >'" + out + "' 2>&1";
    // Both the script's output and its errors go to the .summary file, so a nonzero status returns
    // the validator's complaint after "invalid: ", and a zero status returns the summary lines
    // with no prefix.
    const int status = std::system(command.c_str());
    return (status == 0 ? "" : "invalid: ") + slurp(out);
}

TEST(json_writer, strings_are_escaped_and_always_valid_utf8) {
    struct {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"empty", "", R"("")"},
        {"plain and non-ASCII", "Grüße 😀", "\"Grüße 😀\""},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"other control characters", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"stray bytes",
         "a\xFF\xFE"
         "b",
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\""},
        {"cut character", "\xE2\x82", "\"\xEF\xBF\xBD\""},
        {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\""},
        {"cut emoji before ASCII", "\xF0\x9F\x98x", "\"\xEF\xBF\xBDx\""},
    };
    // SCOPED_TRACE puts the case name into any failure message, since every case shares one
    // EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_writer::quote(c.text), c.quoted);
    }
}

// The chained calls build nested containers. The expected text shows two spaces of indent per
// level, one value per line, empty containers as {} and [], 3.0 as 3, 0.0004 as 0 and infinity as
// null.
TEST(json_writer, nesting_and_numbers) {
    json_writer out;
    out.begin_object().key("a").value(int64_t{-7}).key("b").begin_array();
    out.value(12.5).value(3.0).value(0.0004).value(1.0 / 0.0).value(true).null().end_array();
    out.key("c").begin_object().end_object().key("d").begin_array().end_array().end_object();
    EXPECT_EQ(out.text(),
              "{\n  \"a\": -7,\n  \"b\": [\n    12.5,\n    3,\n    0,\n    null,\n    true,\n    null\n  ],\n"
              "  \"c\": {},\n  \"d\": []\n}\n");
}

// A rejected row and a notice come as an event and again as the handler's message: kept once.
// Other messages go to the table their context names, or to the run.
TEST(run_report, each_message_is_kept_once_where_it_belongs) {
    run_report report;
    fill_sample_report(report);
    const std::string path = testing::TempDir() + "sample_report.json";
    // write returns an empty string on success and the failure text otherwise.
    ASSERT_EQ(report.write(path), "");
    // In the expected lines, orders carries its refused records 17 and 90211 and the notice kind
    // type, and line/items carries the kinds name and index. The duplicate-entry and notice
    // messages given to error_collected do not come back as error lines. Only the foreign-key
    // error, whose context names no table, is listed for the run, while the broken message marks
    // its table failed.
    EXPECT_EQ(validated_summary(path),
              "outcome|completed|1\n"
              "table|customers|finished|1200|1200|0|||\n"
              "table|orders|rows refused|250000|249998|2|17,90211|type|\n"
              "table|line/items|finished|5400|5400|0||name,index|\n"
              "table|<script>alert(1)</script>|finished|3|3|0|||\n"
              "table|archive|missing|0|0|0|||\n"
              "table|broken|failed|0|0|0|||-\n"
              "verified|customers|equal|1200|1200\n"
              "verified|orders|differs|250000|249998\n"
              "object|view|dbo.big_orders|created big_orders|\n"
              "object|view|sales.v<b>|not converted|the function 'soundex' has no equivalent\n"
              "object|procedure|dbo.uspGetBill|not converted|its T-SQL code is not translated\n"
              "error|Foreign key 'FK_orders_customers'|Can't create foreign key.\n");
    const std::string text = slurp(path);
    // 249998 rows written in 3.2 seconds gives 249998 / 3.2 = 78124.375.
    EXPECT_NE(text.find("\"rows_per_second\": 78124.375"), std::string::npos) << text;
    EXPECT_NE(text.find("\"detail\": \"record #17 is missing in the destination\""), std::string::npos);
    EXPECT_NE(text.find("\"reason\": \"Table 'broken' already exists\""), std::string::npos);
    // The sample calls error_collected six times: two duplicates, the rounding and index notices,
    // broken and the foreign key. The count includes the messages that are kept once elsewhere.
    EXPECT_NE(text.find("\"errors_reported\": 6"), std::string::npos);
}

// A lost server ends the run on a table's record: the table failed there, the run stopped.
TEST(run_report, a_run_that_stops_on_a_record) {
    // big is never finished, so its rows read stay 0 while the 200000 written are kept. The last
    // field holds the record named by the error's context, and after is never started.
    run_report report;
    report.set_tables({"big", "after"});
    report.table_started("big", 300000);
    report.rows_written("big", 200000);
    report.error_collected("big, record #200001",
                           "big, record #200001: The connection to the MySQL server db1:3306 was lost: gone");
    // An empty context puts the error at run level; the validator prints that context as None.
    report.error_collected("", "The run ended");
    report.run_finished(false);
    report.set_outcome(false, 255);
    const std::string path = testing::TempDir() + "stopped_report.json";
    ASSERT_EQ(report.write(path), "");
    EXPECT_EQ(validated_summary(path),
              "outcome|stopped|255\n"
              "table|big|failed|0|200000|0|||200001\n"
              "table|after|not started|0|0|0|||\n"
              "error|None|The run ended\n");
    // The stored message lacks the "big, record #200001: " prefix that error_collected received.
    EXPECT_NE(slurp(path).find("\"message\": \"The connection to the MySQL server db1:3306 was lost: gone\""),
              std::string::npos);
}

// Four threads each report a table of 1000 refused rows at the same time. The test checks that no
// concurrent callback is lost, and that each table lists its refused records from 1, 2, 3 onward.
TEST(run_report, callbacks_from_several_threads_add_up) {
    run_report report;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&report, worker] {
            const std::string table = "t" + std::to_string(worker);
            report.table_started(table, 1000);
            for (int64_t record = 1; record <= 1000; ++record) {
                report.row_rejected({table, record, 1, "23000", "refused", tk_error_class::duplicate_key});
                report.error_collected(table + ", record #" + std::to_string(record), table + ": refused");
            }
            report.table_finished(table, {1000, 0, 1000, 1});
        });
    }
    // Every worker is joined before set_outcome and write, so all callbacks have landed before the
    // report is read.
    for (std::thread& worker : workers) worker.join();
    report.set_outcome(true, 1);
    const std::string path = testing::TempDir() + "threads_report.json";
    ASSERT_EQ(report.write(path), "");
    const std::string summary = validated_summary(path);
    for (int worker = 0; worker < 4; ++worker)
        EXPECT_NE(summary.find("table|t" + std::to_string(worker) + "|rows refused|1000|0|1000|1,2,3,"),
                  std::string::npos)
            << summary;
    // No run-level error line appears, since each error_collected repeats a rejected row and is
    // kept only once.
    EXPECT_EQ(summary.find("error|"), std::string::npos) << summary;
}

// html returns the page as a string without writing a file.
TEST(run_report, html_is_one_page_with_every_text_escaped) {
    run_report report;
    fill_sample_report(report);
    const std::string page = report.html();
    // rfind with position 0 can only match at the start, so this checks that the page begins with
    // the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>\n"), std::string::npos);
    // The name that is markup stays text, in the table and in the chart.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>view</td><td>sales.v&lt;b&gt;</td><td>not converted</td>"), std::string::npos);
    EXPECT_NE(page.find("<title>&lt;script&gt;alert(1)&lt;/script&gt;</title>"), std::string::npos);
    // Nothing is fetched: no outside address but the SVG namespace.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);
    // A summary, the tables of each section, and one bar per table with a rate.
    // Each list's heading counts what it lists.
    for (const char* heading :
         {"<h2>Summary</h2>", "<h2>Phases</h2>", "<h2>Tables</h2>", "<h2>Rows per second by table</h2>",
          "<h2>Refused rows (2)</h2>", "<h2>Changes made by the destination (3)</h2>", "<h2>Not converted (5)</h2>",
          "<h2>Views and other objects (3)</h2>", "<h2>Errors (2)</h2>", "<h2>Options</h2>"})
        EXPECT_NE(page.find(heading), std::string::npos) << heading;
    // find and rfind agree only when a second <svg> does not exist.
    EXPECT_EQ(page.find("<svg"), page.rfind("<svg"));
    size_t bars = 0;
    for (size_t at = page.find("<rect"); at != std::string::npos; at = page.find("<rect", at + 1)) ++bars;
    // Four bars match the four tables that finished with a time: customers, orders, line/items and
    // the markup-named one. The missing archive table and the failed broken table get no bar.
    EXPECT_EQ(bars, 4u);
    size_t opened = 0, closed = 0;
    for (size_t at = page.find("<table"); at != std::string::npos; at = page.find("<table", at + 1)) ++opened;
    for (size_t at = page.find("</table>"); at != std::string::npos; at = page.find("</table>", at + 1)) ++closed;
    // Nine tables are opened, and each one must be closed.
    EXPECT_EQ(opened, 9u);
    EXPECT_EQ(closed, opened);
    // A refused-row line shows the table, the record number and the SQLSTATE.
    EXPECT_NE(page.find("<td>orders</td><td>17</td><td>23000</td>"), std::string::npos);
}

// The outcome in words names every kind of problem and note the report lists, never more.
TEST(run_report, the_outcome_in_words) {
    struct outcome_case {
        const char* what;
        std::function<void(run_report&)> run;
        bool completed;
        int status;
        std::string text;
    };
    // Starts a table, rejects records 1 to refused through both the event and the repeated
    // message, then finishes it with rows read, rows minus refused written, and 0.5 seconds.
    auto table = [](run_report& report, const std::string& name, int64_t rows, int64_t refused = 0) {
        report.table_started(name, rows);
        for (int64_t record = 1; record <= refused; ++record) {
            report.row_rejected({name, record, 1, "23000", "refused", tk_error_class::duplicate_key});
            report.error_collected(name + ", record #" + std::to_string(record),
                                   name + ", record #" + std::to_string(record) + ": refused");
        }
        report.table_finished(name, {rows, rows - refused, refused, 0.5});
    };
    const udb_object view{udb_object_kind::view, "dbo", "v", "", ""};
    const udb_object procedure{udb_object_kind::procedure, "dbo", "p", "", ""};
    // The texts show the phrasing rules: singular nouns for counts of one, "and" before the last
    // item, and a semicolon between problems and notes. The exit status is the one given to
    // set_outcome.
    const std::vector<outcome_case> cases = {
        {"clean", [&](run_report& r) { table(r, "a", 10); }, true, 0,
         "Completed: every table and row was converted. Exit status 0."},
        {"notes only",
         [&](run_report& r) {
             // Type changes, replaced names and unconverted objects count only as notes, so the
             // text still begins "Completed:" with status 0.
             table(r, "a", 10);
             r.changed("a", {"column 'g'", "(uniqueidentifier) is BINARY(16): ...", udb_notice_kind::type});
             r.name_replaced("a", {"column 'b\U0001F600'", "is named 'b_'", udb_notice_kind::name});
             r.object_not_converted(view, "common table expressions are not supported");
             r.object_not_converted(procedure, "procedures are not converted");
         },
         true, 0,
         "Completed: every table and row was converted; 1 column changed in type or form; 1 name replaced; 1 procedure "
         "and 1 view not converted. Exit status 0."},
        {"refused rows, a difference, a missing table and a foreign key",
         [&](run_report& r) {
             table(r, "a", 10, 2);
             table(r, "b", 5);
             r.set_verification("b", 5, 4, false, "the copy differs: ...");
             r.table_missing("gone");
             r.error_collected("Foreign key 'FK_b_a'", "Foreign key 'FK_b_a': Can't create foreign key.");
         },
         true, 1,
         "Completed with errors: 2 rows refused in 1 table, 1 listed table missing in the source, 1 table differs "
         "from the copy and 1 other error. Exit status 1."},
        {"a column not kept and a view",
         [&](run_report& r) {
             // A notice given through not_converted is an error, so even with no refused row the
             // text begins "Completed with errors".
             table(r, "a", 10);
             const udb_notice rounded{"column 'at'", "keeps no fraction of a second", udb_notice_kind::type};
             r.not_converted("a", rounded);
             r.error_collected("a", "a: " + rounded.object + " " + rounded.text);
             r.object_not_converted(view, "why");
         },
         true, 1,
         "Completed with errors: 1 column, key or index not kept as in the source; 1 view not converted. Exit status "
         "1."},
        {"stopped on a lost server",
         [&](run_report& r) {
             // b failed on its record and c was never started, so only c counts among the 1 of 3
             // not finished.
             r.set_tables({"a", "b", "c"});
             table(r, "a", 10);
             r.table_started("b", 100);
             r.error_collected("b, record #51", "b, record #51: The connection to the MySQL server was lost");
         },
         false, 255, "Stopped by an error: 1 table failed and 1 of 3 tables not finished. Exit status 255."},
        {"interrupted",
         [&](run_report& r) {
             // Without a failure, the started but unfinished b joins c: 2 of 3 tables not
             // finished.
             r.set_tables({"a", "b", "c"});
             table(r, "a", 10);
             r.table_started("b", 100);
             r.set_interrupted("Ctrl-C (SIGINT)");
         },
         false, 255, "Interrupted by Ctrl-C (SIGINT): 2 of 3 tables not finished. Exit status 255."},
    };
    // Each case uses a fresh report and finishes it with the case's flags. It then checks the text
    // and that the written JSON passes the validator; every case writes to the same path, which
    // write replaces.
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.what);
        run_report report;
        c.run(report);
        report.run_finished(c.completed);
        report.set_outcome(c.completed, c.status);
        EXPECT_EQ(report.outcome_text(), c.text);
        const std::string path = testing::TempDir() + "outcome_report.json";
        ASSERT_EQ(report.write(path), "");
        // The "invalid" prefix at position 0 is what validated_summary adds when the validator
        // fails.
        EXPECT_EQ(validated_summary(path).rfind("invalid", 0), std::string::npos) << validated_summary(path);
    }
}

// The one line an interrupted run ends with names the tables it leaves unfinished, or, past the
// tables, what it did not do.
TEST(run_report, an_interruption_names_what_is_not_finished) {
    run_report during_tables;
    during_tables.set_tables({"done", "big", "later"});
    // The text names unfinished tables by the schema and name given to run_planned: hr.big, and
    // later, whose schema is empty, as just later.
    during_tables.run_planned(
        {{"done", "dbo", "done", 3, 8}, {"big", "hr", "big", 9, 8}, {"later", "", "later", 1, 8}});
    during_tables.phase_started(run_phase::tables);
    during_tables.table_started("done", 3);
    during_tables.table_finished("done", {3, 3, 0, 0.1});
    during_tables.table_started("big", 9);
    during_tables.set_interrupted("SIGTERM");
    EXPECT_EQ(during_tables.interruption_text(),
              "Interrupted by SIGTERM: 2 of 3 tables are not finished: hr.big, later.");

    run_report during_keys;
    during_keys.set_tables({"done"});
    during_keys.table_started("done", 3);
    during_keys.table_finished("done", {3, 3, 0, 0.1});
    // Once every table has finished and the foreign-key phase has begun, the text names the
    // remaining phases instead of tables.
    during_keys.phase_started(run_phase::foreign_keys);
    during_keys.set_interrupted("Ctrl-C (SIGINT)");
    EXPECT_EQ(during_keys.interruption_text(),
              "Interrupted by Ctrl-C (SIGINT): every table is finished; the foreign keys and views are not.");
}

// The summary for a terminal: a line per table and per phase, the totals, the outcome; its figures
// are the report's.
TEST(run_report, the_summary_s_lines) {
    run_report report;
    report.set_tables({"customers", "orders", "gone"});
    // gone is listed in set_tables but not planned, so its line shows the bare name with no
    // schema.
    report.run_planned({{"customers", "dbo", "customers", 3, 8}, {"orders", "sales", "orders", 1200, 8}});
    report.phase_started(run_phase::plan);
    report.phase_started(run_phase::tables);
    report.table_started("customers", 3);
    report.table_finished("customers", {3, 3, 0, 0.25});
    report.table_started("orders", 1200);
    report.row_rejected({"orders", 17, 1, "23000", "Duplicate entry", tk_error_class::duplicate_key});
    report.error_collected("orders, record #17", "orders, record #17: Duplicate entry");
    report.table_finished("orders", {1200, 1199, 1, 1.5});
    report.table_missing("gone");
    report.phase_started(run_phase::verification);
    report.set_verification("customers", 3, 3, true, "");
    report.set_verification("orders", 1200, 1199, false,
                            "the copy differs: source 1200 rows, destination 1199 rows; first difference at key id=17 "
                            "(missing in the destination)");
    report.run_finished(true);
    report.set_outcome(true, 1);
    const std::string text = report.summary_text();
    std::vector<std::string> lines;
    // The loop expects the text to end with a newline; the final newline sets at to text.size()
    // and ends it.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "table            status        rows read  written  refused  seconds  verification");
    // The rule under the verification column is 49 dashes, the length of "differs at key id=17
    // (missing in the destination)".
    EXPECT_EQ(lines[1], "---------------  ------------  ---------  -------  -------  -------  " + std::string(49, '-'));
    // Counts use thousands separators (1200 becomes 1,200) and seconds have three decimals (0.25
    // becomes 0.250).
    EXPECT_EQ(lines[2], "dbo.customers    finished              3        3        0    0.250  equal");
    EXPECT_EQ(lines[3],
              "sales.orders     rows refused      1,200    1,199        1    1.500  differs at key id=17 "
              "(missing in the destination)");
    // A missing table shows zero counts and a - in place of seconds and verification.
    EXPECT_EQ(lines[4], "gone             missing               0        0        0        -  -");
    // Totals: 3 + 1200 = 1,203 read, 3 + 1199 = 1,202 written, 0.25 + 1.5 = 1.750 seconds.
    // lines[5] and lines[7] are not checked.
    EXPECT_EQ(lines[6], "total: 3 tables                    1,203    1,202        1    1.750");
    EXPECT_EQ(lines[8], "phase         seconds");
    // connect, finish and elapsed are listed even though the test never starts those phases.
    for (const char* phase : {"\nconnect ", "\nplan ", "\ntables ", "\nverification ", "\nfinish ", "\nelapsed "})
        EXPECT_NE(text.find(phase), std::string::npos) << phase;
    EXPECT_EQ(lines.back(),
              "Completed with errors: 1 row refused in 1 table, 1 listed table missing in the source and 1 table "
              "differs from the copy. Exit status 1.");
}

TEST(run_report, a_file_is_replaced_whole_and_a_bad_folder_is_said) {
    const std::string dir = testing::TempDir() + "report_write";
    // A fresh empty folder makes the file count below exact.
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    run_report report;
    fill_sample_report(report);
    // The uppercase .HTML suffix still produces HTML, so the suffix test ignores case.
    const std::string html = dir + "/run.HTML";
    {
        std::ofstream old(html);
        old << "old";
    }
    ASSERT_EQ(report.write(html), "");
    EXPECT_EQ(slurp(html).rfind("<!DOCTYPE html>", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(html.c_str(), &info), 0);
    // The old file was made by ofstream with the umask's mode, so a mode of 0600 shows the file
    // was replaced rather than rewritten in place.
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // it names servers and logins
    // No temporary file stays behind.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);

    // A missing folder yields the path, a colon and the system's error text.
    EXPECT_EQ(report.write(dir + "/missing/run.json"), dir + "/missing/run.json: No such file or directory");

    // A pipe (as /dev/stdout may be) is written into; a file renamed over it would replace it.
    const std::string fifo = dir + "/pipe.json";
    // Opening a FIFO for writing blocks until a reader opens it, so the reader thread must start
    // before write.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = slurp(fifo); });
    EXPECT_EQ(report.write(fifo), "");
    reader.join();
    // The name does not end in .html, so JSON is written.
    EXPECT_EQ(piped.rfind("{", 0), 0u);
    // lstat shows that the path is still a FIFO, not a regular file renamed over it.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
