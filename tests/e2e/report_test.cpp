// The run report end to end: the agent's --report file after a run with a rejected row and a
// replaced name, after a dump for an old server (its changes), and after a run that stopped.
// Every JSON report is checked against docs/run_report.schema.json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

class run_report_e2e : public fixture {
protected:
    //! scripts/validate_report.py's summary of a report: one line per table and per run error;
    //! "invalid: ..." when the report does not match the schema.
    static std::vector<std::string> summary(const std::string& report) {
        const std::string out = work_dir() + "/summary.txt";
        const std::string command =
            "python3 " + shell_quote(std::string(std::getenv("VXO_SOURCE_DIR")) + "/scripts/validate_report.py") + " " +
            shell_quote(report) + " --summary >" + shell_quote(out) + " 2>&1";
        const int status = std::system(command.c_str());
        std::vector<std::string> lines;
        const std::string text = slurp(out);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        if (status != 0) lines.insert(lines.begin(), "invalid");
        return lines;
    }
    static std::vector<std::string> split(const std::string& text, char separator) {
        std::vector<std::string> parts(1);
        for (char c : text) {
            if (c == separator)
                parts.emplace_back();
            else
                parts.back() += c;
        }
        return parts;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    }
    static void expect_no_password(const std::string& report) {
        const std::string text = slurp(report);
        EXPECT_EQ(text.find("Secret1"), std::string::npos);
        if (!servers::mysql.password.empty()) {
            EXPECT_EQ(text.find(servers::mysql.password), std::string::npos);
        }
    }
};

// A merge into tables that hold a row already: that source row is refused with its record number,
// every other row arrives; the table whose name MySQL cannot take says its new name.
TEST_F(run_report_e2e, rows_rejected_rows_and_replaced_names_per_table) {
    drop("e2e_report");
    ASSERT_EQ(agent(direct_args("conv", "e2e_report", {"--tab_def"})).status, 0);
    mysql_exec("INSERT INTO customers (id, name, balance) VALUES (2, 'taken', 0)", "e2e_report");
    // Merged in list order by two workers, a table may come before the one its key refers to
    // (line/items before orders always, orders before customers on a busy machine).
    mysql_exec("ALTER TABLE line_items DROP FOREIGN KEY FK_line_items_orders", "e2e_report");
    mysql_exec("ALTER TABLE orders DROP FOREIGN KEY FK_orders_customers", "e2e_report");
    const std::string report = work_dir() + "/run.json";
    run_result result = agent(direct_args("conv", "e2e_report", {"--mode=3", "--jobs=2", "--report=" + report}));
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(count(result.out, "Error:\n"), 1u) << result.out;
    EXPECT_EQ(summary(report), (std::vector<std::string>{
                                   "outcome|completed|1",
                                   "table|codes|finished|3|3|0|||",
                                   // The row already there: rejected (record 2), and said once
                                   // for the table (an error of no record).
                                   "table|customers|finished|3|2|1|2||-",
                                   "table|empty_one|finished|0|0|0|||",
                                   "table|line/items|finished|3|3|0||name|",
                                   "table|orders|finished|3|3|0|||",
                                   "table|zero_identity|finished|3|3|0|||",
                               }));
    const std::string text = slurp(report);
    EXPECT_NE(text.find("\"object\": \"table 'line/items'\",\n          \"text\": \"is named 'line_items"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"sqlstate\": \"23000\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"mode\": 3"), std::string::npos);
    EXPECT_NE(text.find("\"destination_user\": \"" + servers::mysql.user + "\""), std::string::npos);
    expect_no_password(report);
    drop("e2e_report");
}

// With --verify each table's comparison is in the report; --verify-only reports what differs.
TEST_F(run_report_e2e, each_table_s_verification) {
    drop("e2e_report_verify");
    const std::string report = work_dir() + "/verify.json";
    auto verified = [&report] {
        std::vector<std::string> lines;
        for (const std::string& line : summary(report))
            if (line.rfind("verified|", 0) == 0 || line == "invalid") lines.push_back(line);
        return lines;
    };
    run_result result = agent(direct_args("conv", "e2e_report_verify", {"--verify", "--report=" + report}));
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(verified(), (std::vector<std::string>{"verified|codes|equal|3|3", "verified|customers|equal|3|3",
                                                    "verified|empty_one|equal|0|0", "verified|line/items|equal|3|3",
                                                    "verified|orders|equal|3|3", "verified|zero_identity|equal|3|3"}));
    mysql_exec("DELETE FROM zero_identity WHERE id = 1", "e2e_report_verify");
    std::ofstream(work_dir() + "/verify_list.txt") << "zero_identity\n";
    result =
        agent(direct_args("conv", "e2e_report_verify",
                          {"--verify-only", "--tab_file=" + work_dir() + "/verify_list.txt", "--report=" + report}));
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(verified(), std::vector<std::string>{"verified|zero_identity|differs|3|2"});
    EXPECT_NE(slurp(report).find("first difference at key id=1"), std::string::npos);
    drop("e2e_report_verify");
}

// A dump for MySQL 3.23.44: each change the old server needs is in the report under its table
// and kind, once, as many as the error lines the agent printed; the HTML page says the same.
TEST_F(run_report_e2e, an_old_server_s_changes_in_json_and_html) {
    const std::string report = work_dir() + "/old.json";
    run_result result =
        agent(dump_args("fidelity", work_dir() + "/old.sql", {"--mysqlv=3.23.44", "--report=" + report}));
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = summary(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "outcome|completed|1");
    size_t kinds = 0;
    std::string keyed_kinds, moments_kinds;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
        if (line.rfind("table|", 0) != 0) continue;
        // table|NAME|STATUS|READ|WRITTEN|REJECTED|RECORDS|KINDS|ERRORS
        const std::vector<std::string> fields = split(line, '|');
        ASSERT_EQ(fields.size(), 9u) << line;
        EXPECT_EQ(fields[2], "finished") << line;
        EXPECT_EQ(fields[8], "") << line;  // every error line is a change, none is left over
        if (!fields[7].empty()) kinds += count(fields[7], ",") + 1;
        if (fields[1] == "keyed") keyed_kinds = fields[7];
        if (fields[1] == "moments") moments_kinds = fields[7];
    }
    EXPECT_NE(keyed_kinds.find("index"), std::string::npos) << keyed_kinds;
    EXPECT_NE(moments_kinds.find("type"), std::string::npos) << moments_kinds;
    EXPECT_EQ(kinds, count(result.out, "Error:\n")) << result.out;
    const std::string text = slurp(report);
    EXPECT_NE(text.find("\"mysql_version\": \"3.23.44\""), std::string::npos);
    EXPECT_NE(text.find("\"destination_kind\": \"dump\""), std::string::npos);
    expect_no_password(report);

    const std::string page = work_dir() + "/old.HTML";
    ASSERT_EQ(agent(dump_args("fidelity", work_dir() + "/old2.sql", {"--mysqlv=3.23.44", "--report=" + page})).status,
              1);
    const std::string html = slurp(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<td>keyed</td><td>index</td>"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    expect_no_password(page);
}

// A run that stops still leaves its report, saying how it ended; a report that cannot be written
// is an error line.
TEST_F(run_report_e2e, a_stopped_run_and_a_report_that_cannot_be_written) {
    const std::string report = work_dir() + "/stopped.json";
    run_result stopped = agent(direct_args("nosuch", "e2e_never", {"--report=" + report}));
    EXPECT_EQ(stopped.status, 255);
    EXPECT_EQ(stopped.err, "Database 'nosuch' does not exist\n");
    EXPECT_EQ(summary(report),
              (std::vector<std::string>{"outcome|stopped|255", "error|None|Database 'nosuch' does not exist"}));
    expect_no_password(report);

    const std::string unwritable = work_dir() + "/no/such/folder/run.json";
    run_result failed =
        agent(dump_args("conv", work_dir() + "/conv.sql", {"--mysqlv=10.11.6", "--report=" + unwritable}));
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(
        failed.out.find("Error:\nThe run report could not be written: " + unwritable + ": No such file or directory\n"),
        std::string::npos)
        << failed.out;
}

}  // namespace
