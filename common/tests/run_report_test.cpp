// The run report: the JSON writer's strings, how messages are kept per table, the HTML page, and
// the sample report against the schema.
#include "run_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "json_writer.h"
#include "run_report_sample.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs scripts/validate_report.py on a report; its output with --summary, or "invalid: ..."
std::string validated_summary(const std::string& path) {
    const char* source = std::getenv("VXO_SOURCE_DIR");
    const std::string out = path + ".summary";
    const std::string command = "python3 '" + std::string(source ? source : ".") + "/scripts/validate_report.py' '" +
                                path + "' --summary >'" + out + "' 2>&1";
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_writer::quote(c.text), c.quoted);
    }
}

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
    ASSERT_EQ(report.write(path), "");
    EXPECT_EQ(validated_summary(path),
              "outcome|completed|1\n"
              "table|customers|finished|1200|1200|0|||\n"
              "table|orders|finished|250000|249998|2|17,90211|type|\n"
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
    EXPECT_NE(text.find("\"rows_per_second\": 78124.375"), std::string::npos) << text;
    EXPECT_NE(text.find("\"detail\": \"record #17 is missing in the destination\""), std::string::npos);
    EXPECT_NE(text.find("\"reason\": \"Table 'broken' already exists\""), std::string::npos);
    EXPECT_NE(text.find("\"errors_reported\": 6"), std::string::npos);
}

// A lost server ends the run on a table's record: the table failed there, the run stopped.
TEST(run_report, a_run_that_stops_on_a_record) {
    run_report report;
    report.set_tables({"big", "after"});
    report.table_started("big", 300000);
    report.rows_written("big", 200000);
    report.error_collected("big, record #200001",
                           "big, record #200001: The connection to the MySQL server db1:3306 was lost: gone");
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
    EXPECT_NE(slurp(path).find("\"message\": \"The connection to the MySQL server db1:3306 was lost: gone\""),
              std::string::npos);
}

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
    for (std::thread& worker : workers) worker.join();
    report.set_outcome(true, 1);
    const std::string path = testing::TempDir() + "threads_report.json";
    ASSERT_EQ(report.write(path), "");
    const std::string summary = validated_summary(path);
    for (int worker = 0; worker < 4; ++worker)
        EXPECT_NE(summary.find("table|t" + std::to_string(worker) + "|finished|1000|0|1000|1,2,3,"), std::string::npos)
            << summary;
    EXPECT_EQ(summary.find("error|"), std::string::npos) << summary;
}

TEST(run_report, html_is_one_page_with_every_text_escaped) {
    run_report report;
    fill_sample_report(report);
    const std::string page = report.html();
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
    for (const char* heading :
         {"<h2>Summary</h2>", "<h2>Tables</h2>", "<h2>Rows per second by table</h2>", "<h2>Rejected rows</h2>",
          "<h2>Changes made by the destination</h2>", "<h2>Not converted</h2>", "<h2>Views and other objects</h2>",
          "<h2>Errors</h2>", "<h2>Options</h2>"})
        EXPECT_NE(page.find(heading), std::string::npos) << heading;
    EXPECT_EQ(page.find("<svg"), page.rfind("<svg"));
    size_t bars = 0;
    for (size_t at = page.find("<rect"); at != std::string::npos; at = page.find("<rect", at + 1)) ++bars;
    EXPECT_EQ(bars, 4u);
    size_t opened = 0, closed = 0;
    for (size_t at = page.find("<table>"); at != std::string::npos; at = page.find("<table>", at + 1)) ++opened;
    for (size_t at = page.find("</table>"); at != std::string::npos; at = page.find("</table>", at + 1)) ++closed;
    EXPECT_EQ(opened, 7u);
    EXPECT_EQ(closed, opened);
    EXPECT_NE(page.find("<td>orders</td><td>17</td><td>23000</td>"), std::string::npos);
}

TEST(run_report, a_file_is_replaced_whole_and_a_bad_folder_is_said) {
    const std::string dir = testing::TempDir() + "report_write";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    run_report report;
    fill_sample_report(report);
    const std::string html = dir + "/run.HTML";
    {
        std::ofstream old(html);
        old << "old";
    }
    ASSERT_EQ(report.write(html), "");
    EXPECT_EQ(slurp(html).rfind("<!DOCTYPE html>", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(html.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // it names servers and logins
    // No temporary file stays behind.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);

    EXPECT_EQ(report.write(dir + "/missing/run.json"), dir + "/missing/run.json: No such file or directory");
}

}  // namespace
