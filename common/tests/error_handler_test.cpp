/*
 * Tests error_handler, which formats a tk_exception as an optional context followed by a message
 * looked up by code in its loaded tables. It then lets the presenter decide what happens next,
 * according to the error's level and the second argument of handle. Level 0 asks whether to
 * continue, level 1 reports and stops, and level 2 reports an internal error and ends the process.
 * recording_presenter records what was shown and collected, and answers as each test sets it.
 */
#include "error_handler.h"

#include <gtest/gtest.h>

#include "recording_presenter.h"
#include "tk_error_converter.h"

namespace {

// MySQL's duplicate-entry error number combined with the SQL code base, so the lookup goes through
// the MySQL table.
constexpr int32_t duplicate_code = tk_sql_code_base | 1062;

class handler_test : public testing::Test {
protected:
    recording_presenter presenter;
    // The OLE DB messages are the table given at construction; SetUp then loads the MySQL table as
    // well.
    error_handler handler{tk_oledb_messages(), presenter};
    void SetUp() override { handler.load_err_map(tk_mysql_messages()); }
};

// With a table and record number set, the message is prefixed "orders, record #5: ", and the
// mapped text replaces the server's own wording.
TEST_F(handler_test, message_is_context_and_mapped_text_with_line_feeds_as_blanks) {
    handler.set_context("orders", 5);
    handler.handle(tk_exception("Duplicate entry '1' for key 'PRIMARY'", 0, duplicate_code), 0);
    const std::string expected =
        "orders, record #5: Duplicate field values being used for an unique index were found. See "
        "'Troubleshooting' article of the product documentation for solution.";
    ASSERT_EQ(presenter.shown, std::vector<std::string>{"continue: " + expected});
    EXPECT_EQ(presenter.collected, std::vector<std::string>{expected});
    EXPECT_EQ(handler.errors_handled(), 1);
    EXPECT_FALSE(handler.stopped());
}

TEST_F(handler_test, unmapped_code_uses_own_description_and_table_context) {
    handler.set_context("t1");
    // Code 1036 has no entry, so the exception's own text is used with its line feed turned into a
    // blank; with only a table set, the prefix is just "t1: ".
    handler.handle(tk_exception("Table 't1' is\nread only", 0, tk_sql_code_base | 1036), 0);
    handler.clear_context();
    handler.handle(tk_exception("plain", 0), 0);
    EXPECT_EQ(presenter.shown, (std::vector<std::string>{"continue: t1: Table 't1' is read only", "continue: plain"}));
}

TEST_F(handler_test, abort_raises_final_exception_unless_the_run_is_ending) {
    presenter.answer_continue = false;
    // A "no" answer on a level-0 error throws tk_final_exception, but with 1 as the second
    // argument the handler does not throw.
    EXPECT_THROW(handler.handle(tk_exception("x", 0), 0), tk_final_exception);
    EXPECT_NO_THROW(handler.handle(tk_exception("x", 0), 1));
}

TEST_F(handler_test, quiet_after_the_user_ticks_the_box) {
    presenter.tick_quiet = true;
    handler.handle(tk_exception("first", 0), 0);
    EXPECT_TRUE(handler.quiet);
    handler.handle(tk_exception("second", 0), 0);
    // A level-1 error then ends the run without a dialog.
    EXPECT_THROW(handler.handle(tk_exception("third", 1), 0), tk_final_exception);
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"continue: first"});
    EXPECT_EQ(presenter.collected, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(handler.stopped());
}

TEST_F(handler_test, level_one_presents_then_stops) {
    EXPECT_THROW(handler.handle(tk_exception("Invalid port number", 1), 0), tk_final_exception);
    // With 1 as the second argument the level-1 message is still shown, but no exception follows.
    EXPECT_NO_THROW(handler.handle(tk_exception("Invalid port number", 1), 1));
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0], "stop: Invalid port number");
    EXPECT_TRUE(handler.stopped());
}

TEST_F(handler_test, level_two_ends_the_process_with_255) {
    try {
        // The level-2 assertion reaches end_process(255), which the recording presenter turns into
        // a throw the test can catch; nothing is collected.
        handler.handle(tk_mail_assertion("file", 7), 0);
        FAIL() << "no end";
    } catch (const process_ended& end) {
        EXPECT_EQ(end.status, 255);
    }
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].rfind("internal: Internal error: \ncode=", 0), 0u);
    EXPECT_TRUE(presenter.collected.empty());
}

TEST_F(handler_test, source_side_codes_map_through_the_first_table) {
    // A code on the source-side base is mapped through the table given at construction.
    handler.handle(tk_exception("Login failed for user 'sa'.", 0, tk_odb_code_base | 0x0E4D), 0);
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"continue: Invalid user name or password."});
}

}  // namespace
