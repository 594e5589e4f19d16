// What the agent writes to its terminal: names and messages from a source database never carry
// raw control characters there.
#include "agent_console.h"

#include <gtest/gtest.h>

#include "agent_progress.h"
#include "run_events.h"

namespace {

const std::string hostile = "orders\x1B]0;owned\x07\x1B[2J\rshown";
const std::string escaped = "orders\\x1b]0;owned\\x07\\x1b[2J\\rshown";

TEST(agent_terminal, names_in_the_run_lines_are_escaped) {
    run_console_lines lines;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lines.run_started("shop\x1B[8m", 2);
    lines.table_started(hostile, 5);
    lines.table_started("Z\xC3\xBCrich\\x", 1);  // ordinary text stays byte for byte
    lines.table_missing("gone\r\nConverting table fake(0 records)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Converting database shop\\x1b[8m(2 tables)\n"
              "Converting table " +
                  escaped +
                  "(5 records)\n"
                  "Converting table Z\xC3\xBCrich\\x(1 records)\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Table gone\\r\\nConverting table fake(0 records) not exists\n");
}

TEST(agent_terminal, error_texts_keep_their_lines_but_no_controls) {
    agent_console console;
    bool suppressed = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    console.error_continue(hostile + ": record 7 not converted\nDuplicate entry", suppressed);
    console.internal_error("Internal error: \ncode=\x1B[1m");
    console.unexpected("bad\rname");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error:\n" + escaped +
                                                          ": record 7 not converted\nDuplicate entry\n"
                                                          "Internal error: Internal error: \ncode=\\x1b[1m\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad\\rname\n");
}

}  // namespace

TEST(agent_progress, a_table_s_line_tells_rows_rate_and_time_left) {
    struct {
        int64_t done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {1200, 3000, 2.0, "t: 1,200 of 3,000 rows (40%), 600 rows/s, 0:03 left"},
        {0, 3000, 0.1, "t: 0 of 3,000 rows (0%)"},  // no rate yet
        {1500000, 1500000, 4.0, "t: 1,500,000 of 1,500,000 rows (100%), 375,000 rows/s"},
        {10, 36010, 1.0, "t: 10 of 36,010 rows (0%), 10 rows/s, 1:00:00 left"},
        {5, 0, 1.0, "t: 5 of 0 rows, 5 rows/s"},  // more rows than counted at the start
    };
    for (const auto& c : cases) EXPECT_EQ(agent_progress::table_line("t", c.done, c.total, c.seconds), c.line);
    EXPECT_EQ(agent_progress::table_line("a\x1b[2Jb", 1, 2, 0), "a\\x1b[2Jb: 1 of 2 rows (50%)");
}

// The whole run's line weighs the tables by their rows: six small tables done and a large one at
// 4.5 % of its rows is a run at 4 %, not at 85 % of its tables.
TEST(agent_progress, the_run_line_goes_by_rows) {
    agent_run_progress run;
    std::vector<run_planned_table> planned;
    for (int table = 1; table <= 6; ++table) planned.push_back({"small" + std::to_string(table), "dbo", "", 10, 40});
    planned.push_back({"big", "dbo", "big", 400000, 60});
    run.planned(planned);
    for (int table = 1; table <= 6; ++table) {
        run.handled("small" + std::to_string(table), 10, 400);
        run.finished("small" + std::to_string(table));
    }
    run.handled("big", 18000, 18000 * 60);
    EXPECT_FALSE(run.by_bytes());
    EXPECT_EQ(run.rows_done(), 18060);
    EXPECT_EQ(run.rows_total(), 400060);
    // 18,060 of 400,060 rows in 20 s: 4 %, and 400 s more at that pace.
    EXPECT_EQ(run.line(6, 7, 20), "run: 4% of 400,060 rows, 6 of 7 tables done, 7:03 left");
    EXPECT_EQ(run.line(6, 7, 0.5), "run: 4% of 400,060 rows, 6 of 7 tables done");  // no time left yet

    // More rows than counted at the start: the table counts what came.
    run.handled("big", 400000, 400000 * 60);
    run.finished("big");
    run.handled("big", 400010, 400010 * 60);
    EXPECT_EQ(run.line(7, 7, 30), "run: 100% of 400,070 rows, 7 of 7 tables done");
}

// Where rows differ widely in size (images beside narrow rows), the run line goes by bytes: the
// rows as measured once they come, as declared before.
TEST(agent_progress, the_run_line_goes_by_bytes_where_rows_differ_widely) {
    agent_run_progress run;
    run.planned({{"narrow", "dbo", "", 300000, 50}, {"images", "dbo", "", 32, 4096 + 8}});
    run.handled("narrow", 300000, 300000 * 50);
    run.finished("narrow");
    run.handled("images", 8, 8 * 20000000);  // 20 MB a row, measured
    EXPECT_TRUE(run.by_bytes());
    // 15 MB + 160 MB of 15 MB + 640 MB.
    EXPECT_EQ(run.line(1, 2, 10), "run: 26% of about 655 MB, 300,008 of 300,032 rows, 1 of 2 tables done, 0:27 left");
}

TEST(agent_progress, a_table_being_verified_has_a_line) {
    EXPECT_EQ(agent_progress::verify_line("orders", "reading the copy", 120000, 300000),
              "verifying orders: reading the copy, 120,000 of 300,000 rows (40%)");
    EXPECT_EQ(agent_progress::verify_line("a\x1b[2Jb", "reading the source", 7, 0),
              "verifying a\\x1b[2Jb: reading the source, 7 rows");
}
