// The run report end to end: the agent's --report file after a run with a rejected row and a
// replaced name, after a dump for an old server (its changes), and after a run that stopped.
// Every JSON report is checked against docs/run_report.schema.json.
#include <gtest/gtest.h>

#include <algorithm>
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
    static std::vector<std::string> summary(const std::string& report) { return summary_with(report, ""); }
    //! The same with another option of the script (--figures).
    static std::vector<std::string> summary_with(const std::string& report, const std::string& option) {
        const std::string out = work_dir() + "/summary.txt";
        const std::string command =
            "python3 " + shell_quote(std::string(std::getenv("VXO_SOURCE_DIR")) + "/scripts/validate_report.py") + " " +
            shell_quote(report) + " --summary " + option + " >" + shell_quote(out) + " 2>&1";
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
                                   "table|customers|rows refused|3|2|1|2||-",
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

// The summary at the end of a run (--summary; a pipe gets it only when asked) shows the report's
// figures: every table's, the totals, every phase's seconds, the elapsed time and the outcome.
TEST_F(run_report_e2e, the_summary_s_figures_are_the_report_s) {
    drop("e2e_report_summary");
    const run_result plain = agent(direct_args("conv", "e2e_report_summary", {"--tab_def"}));
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find("\ntable "), std::string::npos) << "a pipe got the summary unasked:\n" << plain.out;
    // A merge into tables that hold rows: a row refused (and the rows a foreign key refuses).
    mysql_exec("INSERT INTO customers (id, name, balance) VALUES (2, 'taken', 0)", "e2e_report_summary");
    const std::string report = work_dir() + "/summary.json";
    const run_result result =
        agent(direct_args("conv", "e2e_report_summary", {"--mode=3", "--verify", "--summary", "--report=" + report}));
    EXPECT_EQ(result.status, 1) << result.out << result.err;

    // The summary, parsed: its cells are apart by two blanks at least.
    const size_t start = result.out.find("\ntable ");
    ASSERT_NE(start, std::string::npos) << result.out;
    std::vector<std::string> shown;
    std::string section;
    for (const std::string& line : split(result.out.substr(start + 1), '\n')) {
        if (line.empty() || line.find_first_not_of("- ") == std::string::npos) continue;
        std::vector<std::string> cells;
        for (size_t at = 0; at < line.size();) {
            const size_t gap = line.find("  ", at);
            cells.push_back(line.substr(at, gap - at));
            if (gap == std::string::npos) break;
            at = line.find_first_not_of(' ', gap);
        }
        auto plain_number = [](std::string text) {
            std::erase(text, ',');
            return text;
        };
        if (cells[0] == "table" || cells[0] == "phase") {
            section = cells[0];
        } else if (section == "table" && cells[0].rfind("total: ", 0) == 0) {
            ASSERT_EQ(cells.size(), 5u) << line;
            shown.push_back("totals|" + split(cells[0], ' ')[1] + "|" + plain_number(cells[1]) + "|" +
                            plain_number(cells[2]) + "|" + plain_number(cells[3]));
        } else if (section == "table") {
            ASSERT_EQ(cells.size(), 7u) << line;
            shown.push_back("figures|" + cells[0] + "|" + cells[1] + "|" + plain_number(cells[2]) + "|" +
                            plain_number(cells[3]) + "|" + plain_number(cells[4]) + "|" + cells[5]);
        } else if (section == "phase" && cells[0] == "elapsed") {
            shown.push_back("elapsed|" + cells[1]);
        } else if (section == "phase" && cells.size() == 2) {
            shown.push_back("phase|" + cells[0] + "|" + cells[1]);
        } else {
            shown.push_back("outcome-text|" + line.substr(0, line.rfind(" Exit status ")));
        }
    }
    std::vector<std::string> figures;
    for (const std::string& line : summary_with(report, "--figures"))
        if (line.rfind("table|", 0) != 0 && line.rfind("outcome|", 0) != 0 && line.rfind("verified|", 0) != 0 &&
            line.rfind("object|", 0) != 0 && line.rfind("error|", 0) != 0)
            figures.push_back(line);
    EXPECT_EQ(shown, figures) << result.out;
    EXPECT_NE(result.out.find("  rows refused  "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - std::string(" Exit status 1.\n").size()), " Exit status 1.\n");
    drop("e2e_report_summary");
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
    // Compared without a conversion: the table's status is the comparison's.
    const std::vector<std::string> lines = summary(report);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "table|zero_identity|differs|0|0|0|||-"), lines.end());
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
    // Every change is said once: as an error line, or as a note (a name shortened, a column kept
    // whole in another form: "Note: moments: column 'dto' (datetimeoffset) is VARCHAR(34): ...").
    const size_t notes = count(result.out, "\nNote: ");
    EXPECT_GT(notes, 0u);
    EXPECT_EQ(kinds, count(result.out, "Error:\n") + notes) << result.out;
    const std::string text = slurp(report);
    EXPECT_NE(text.find("\"mysql_version\": \"3.23.44\""), std::string::npos);
    EXPECT_NE(text.find("\"destination_kind\": \"dump\""), std::string::npos);
    expect_no_password(report);

    const std::string page = work_dir() + "/old.HTML";
    ASSERT_EQ(agent(dump_args("fidelity", work_dir() + "/old2.sql", {"--mysqlv=3.23.44", "--report=" + page})).status,
              1);
    const std::string html = slurp(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<td>dbo.keyed</td><td>index</td>"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    expect_no_password(page);
}

// A run that stops still leaves its report, saying how it ended; a report that cannot be written
// is an error line.
TEST_F(run_report_e2e, a_stopped_run_and_a_report_that_cannot_be_written) {
    const std::string report = work_dir() + "/stopped.json";
    run_result stopped = agent(direct_args("nosuch", "e2e_never", {"--report=" + report}));
    EXPECT_EQ(stopped.status, 255);
    // The server's own words, and the databases the login may open.
    const std::string missing = "The MS SQL server 127.0.0.1:" + std::to_string(servers::source->port()) +
                                " has no database 'nosuch' that the login 'sa' may open (Cannot open database "
                                "\"nosuch\" requested by the login. The login failed.). The databases it may open: ";
    EXPECT_EQ(stopped.err.rfind(missing, 0), 0u) << stopped.err;
    const std::vector<std::string> lines = summary(report);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "outcome|stopped|255");
    EXPECT_EQ(lines[1].rfind("error|None|" + missing, 0), 0u) << lines[1];
    expect_no_password(report);

    // A report that could not be written is known before anything is connected.
    const std::string unwritable = work_dir() + "/no/such/folder/run.json";
    run_result refused =
        agent(dump_args("conv", work_dir() + "/conv.sql", {"--mysqlv=10.11.6", "--report=" + unwritable}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "The folder of the report file does not exist: '" + work_dir() +
                               "/no/such/folder' (--report=" + unwritable + ").\n");
    EXPECT_FALSE(std::ifstream(work_dir() + "/conv.sql").good());
}

}  // namespace
