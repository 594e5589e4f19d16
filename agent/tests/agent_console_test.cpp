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
