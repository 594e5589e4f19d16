/*
 * Tests the global trace call and its logger: without a logger a call does nothing, and a logger
 * empties its file when made and writes only calls at or above its level. Its time_stamp and
 * line_end options shape each line, while a logger made from the environment ends lines with one
 * line feed. Long text is written whole, the file ends with mode 0600, and connection strings have
 * their secrets masked.
 */
#include "tk_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_path(const char* name) { return testing::TempDir() + name; }

TEST(trace, without_logger_writes_nothing) {
    ASSERT_FALSE(tk_trace_logger::exists());
    trace(3, "nothing %d", 1);  // must simply return
}

TEST(trace, first_call_empties_file_and_threshold_filters) {
    std::string path = temp_path("trace_levels.log");
    {
        // Stale text from an earlier run, so the next check shows the logger empties the file
        // rather than appending to it.
        std::ofstream old(path);
        old << "left over from an earlier process\n";
    }
    tk_trace_logger logger(path, 3);
    trace(1, "detail %d", 1);
    EXPECT_EQ(read_file(path), "");  // emptied, the level-1 line not written
    trace(2, "entry");
    trace(3, "Converting table %s (%d records)", "orders", 5);
    // Only the level-3 call passed threshold 3, and with no options set its text is written with
    // no line end.
    EXPECT_EQ(read_file(path), "Converting table orders (5 records)");
}

TEST(trace, time_stamp_and_line_end) {
    std::string path = temp_path("trace_format.log");
    // Threshold 1, so both level-3 calls pass.
    tk_trace_logger logger(path, 1);
    logger.time_stamp = true;
    logger.line_end = true;
    trace(3, "Converting table %s (%d records)", "orders", 5);
    trace(3, "Run SQL query: %s\n", "SELECT 1");
    std::string text = read_file(path);
    // Each line starts with the local time "hh:mm:ss " (9 characters).
    auto time_stamp_at = [&](size_t at) {
        if (text.size() < at + 9) return false;
        // Digits at positions 0, 1, 3, 4, 6 and 7, colons at 2 and 5, and a space at 8.
        for (size_t i : {0, 1, 3, 4, 6, 7})
            if (!std::isdigit(static_cast<unsigned char>(text[at + i]))) return false;
        return text[at + 2] == ':' && text[at + 5] == ':' && text[at + 8] == ' ';
    };
    const std::string first = "Converting table orders (5 records)\r\n";
    // line_end appends "\r\n" even after the message's own line feed, so the second line ends
    // "\n\r\n".
    const std::string second = "Run SQL query: SELECT 1\n\r\n";
    // Worked size: 9 + 37 + 9 + 26 = 81 bytes; any extra or missing character fails here, before
    // the slices below are compared.
    ASSERT_EQ(text.size(), 9 + first.size() + 9 + second.size()) << text;
    EXPECT_TRUE(time_stamp_at(0));
    EXPECT_EQ(text.substr(9, first.size()), first);
    EXPECT_TRUE(time_stamp_at(9 + first.size()));
    EXPECT_EQ(text.substr(18 + first.size()), second);
}

// The logger the programs make from VXO_TRACE ends each line with one line feed.
TEST(trace, the_environment_s_logger_ends_every_line) {
    const std::string path = temp_path("trace_environment.log");
    setenv("VXO_TRACE", path.c_str(), 1);
    setenv("VXO_TRACE_LEVEL", "3", 1);
    std::unique_ptr<tk_trace_logger> logger(tk_trace_logger::from_environment());
    // The variables are removed right after the logger is made, so the writes below rely on what
    // it read then, and later tests do not see them.
    unsetenv("VXO_TRACE");
    unsetenv("VXO_TRACE_LEVEL");
    ASSERT_TRUE(logger);
    trace(3, "Converting table %s (%d records)", "orders", 5);
    trace(3, "Run SQL query: %s\n", "SELECT 1");
    trace(3, "Error:\n%s", "two\nlines");
    // Unlike line_end, this logger adds a line feed only when the message lacks one, and it keeps
    // the line feeds inside a message.
    EXPECT_EQ(read_file(path), "Converting table orders (5 records)\nRun SQL query: SELECT 1\nError:\ntwo\nlines\n");
}

TEST(trace, long_lines_are_written_whole) {
    std::string path = temp_path("trace_long.log");
    tk_trace_logger logger(path, 1);
    // 100000 characters, so a logger that cut long text at some fixed size would fail.
    std::string big(100000, 'x');
    trace(3, "%s", big.c_str());
    EXPECT_EQ(read_file(path), big);
}

TEST(trace, the_file_is_private_to_the_user) {
    const mode_t old_mask = umask(0);  // what the file gets then comes from the logger alone
    std::string fresh = temp_path("trace_private_new.log");
    std::string existing = temp_path("trace_private_old.log");
    // Removed first, so this path tests a file that the logger itself creates.
    std::remove(fresh.c_str());
    std::ofstream(existing) << "earlier run\n";
    // The earlier file starts at 0644, so the check also shows that an existing file is narrowed
    // to 0600 and emptied.
    chmod(existing.c_str(), 0644);
    for (const std::string& path : {fresh, existing}) {
        SCOPED_TRACE(path);
        {
            // The logger lives only in this block, so it is gone before the file is inspected.
            tk_trace_logger logger(path, 3);
            trace(3, "Converting table %s", "orders");
        }
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600);
        EXPECT_EQ(read_file(path), "Converting table orders");
    }
    umask(old_mask);
}

TEST(trace, connection_strings_are_masked) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Driver={FreeTDS};Server={h};UID={sa};PWD={s3cr;et}};x};Database={db}",
         "Driver={FreeTDS};Server={h};UID={sa};PWD=***;Database={db}"},
        {"Provider=sqloledb;User ID=u;Password=p;", "Provider=sqloledb;User ID=u;Password=***;"},
        {"Server=h", "Server=h"},
    };
    // The braced PWD value holds ';' and a doubled '}' yet is masked whole up to its closing
    // brace; Password is masked too, and a string without a secret comes back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(tk_mask_secrets(c.in), c.out);
    }
}

}  // namespace
