// What the agent writes to its terminal: names and messages from a source database never carry
// raw control characters there.
#include "agent_console.h"

#include <gtest/gtest.h>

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
