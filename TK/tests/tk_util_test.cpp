/*
 * Tests the text helpers (trim, split, terminal escaping, hex, ASCII-only case folding, UTF-8 and
 * UTF-16), the file helpers (existence by access mode, folder existence, the folder scope,
 * file-name parts, paths beside another file) and the bug report's fields and mail link. Several
 * file tests read the working folder through cwd before and after a helper runs, to show the
 * helper leaves it as it was.
 */
#include "tk_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include "tk_bugreport.h"

namespace {

std::string cwd() {
    char buffer[PATH_MAX];
    // An empty text when getcwd fails, for instance when the path is longer than PATH_MAX.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(text, trim) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"  a b  ", "a b"}, {"\ta ", "\ta"}, {"    ", ""}, {"", ""}, {"x\n ", "x\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(tk_trim(c.in), c.out);
    }
}

TEST(text, split) {
    using parts = std::vector<std::string>;
    // An empty input gives no parts, while a trailing separator gives an empty last part.
    EXPECT_EQ(tk_split("", ','), parts{});
    EXPECT_EQ(tk_split("a,", ','), (parts{"a", ""}));
    EXPECT_EQ(tk_split("a,,b", ','), (parts{"a", "", "b"}));
    EXPECT_EQ(tk_split("abc", ','), (parts{"abc"}));
}

TEST(text, terminal_text_escapes_controls_only) {
    struct {
        std::string in;
        std::string name;     // as a name
        std::string message;  // as a message of several lines
    } cases[] = {
        {"Order Details", "Order Details", "Order Details"},
        {"Z\xC3\xBCrich \xE6\x9D\xB1 \xF0\x9F\x98\x80 a\\b", "Z\xC3\xBCrich \xE6\x9D\xB1 \xF0\x9F\x98\x80 a\\b",
         "Z\xC3\xBCrich \xE6\x9D\xB1 \xF0\x9F\x98\x80 a\\b"},
        {"x\x1B[2J\x1B]0;t\x07y\rz", "x\\x1b[2J\\x1b]0;t\\x07y\\rz", "x\\x1b[2J\\x1b]0;t\\x07y\\rz"},
        {"a\nb\tc\r\n", "a\\nb\\tc\\r\\n", "a\nb\tc\\r\n"},
        {std::string("n\0\x7F", 3), "n\\x00\\x7f", "n\\x00\\x7f"},
        // C1 controls, encoded or as raw bytes; other bytes outside UTF-8 stay as they are.
        {"a\xC2\x9B"
         "1m\xC2\xA0",
         "a\\u009b1m\xC2\xA0", "a\\u009b1m\xC2\xA0"},
        {"\x9B"
         "31m \xE9t\xE9 \xE2\x82",
         "\\x9b31m \xE9t\xE9 \xE2\\x82", "\\x9b31m \xE9t\xE9 \xE2\\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(tk_terminal_text(c.in), c.name);
        EXPECT_EQ(tk_terminal_text(c.in, true), c.message);
    }
}

TEST(text, hex) {
    const unsigned char bytes[] = {10, 255, 0};
    // Two upper-case digits per byte, so 10 gives 0A and 255 gives FF; a zero count gives an empty
    // text.
    EXPECT_EQ(tk_hex(bytes, 2), "0AFF");
    EXPECT_EQ(tk_hex(bytes, 3), "0AFF00");
    EXPECT_EQ(tk_hex(bytes, 0), "");
}

TEST(text, case_insensitive_names) {
    EXPECT_TRUE(tk_iequal("ORDERS", "orders"));
    EXPECT_FALSE(tk_iequal("orders", "order"));
    EXPECT_FALSE(tk_iequal("\xC3\xA9", "\xC3\x89"));  // é and É differ: only ASCII letters fold
    EXPECT_TRUE(tk_istarts_with("northwind", "North"));
    EXPECT_LT(tk_icompare("apple", "Banana"), 0);
}

TEST(text, utf8_and_utf16) {
    std::string text = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // héllo 😀
    std::u16string wide = tk_to_utf16(text);
    EXPECT_EQ(wide.size(), 8u);  // the emoji is a surrogate pair
    EXPECT_EQ(tk_to_utf8(wide), text);
    // Seven code points: h, the two-byte letter, l, l, o, the space and the four-byte emoji.
    EXPECT_EQ(tk_utf8_length(text), 7u);
    // The prefix counts code points, so 2 keeps the whole two-byte letter (three bytes); a count
    // past the end returns the whole text.
    EXPECT_EQ(tk_utf8_prefix(text, 2), "h\xC3\xA9");
    EXPECT_EQ(tk_utf8_prefix("ab", 5), "ab");
}

TEST(files, existence_by_mode) {
    std::string path = testing::TempDir() + "tk_ro_file";
    { std::ofstream(path) << "x"; }
    // Read-only, so for a user other than root the check with mode 1 must fail.
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(tk_is_file_exist(path, 0));
    if (geteuid() != 0) {
        EXPECT_FALSE(tk_is_file_exist(path, 1));  // root may write anyway
    }
    EXPECT_FALSE(tk_is_file_exist(path + ".missing", 0));
    EXPECT_FALSE(tk_is_file_exist(testing::TempDir(), 0));  // a folder is not a file
    // Writable again, so a later run can rewrite the file.
    chmod(path.c_str(), 0644);
}

TEST(files, path_exist_keeps_current_folder) {
    std::string before = cwd();
    std::string file = testing::TempDir() + "tk_plain_file";
    { std::ofstream(file) << "x"; }
    // A plain file is not a path here: only folders count.
    EXPECT_FALSE(tk_is_path_exist(file));
    EXPECT_TRUE(tk_is_path_exist(testing::TempDir()));
    EXPECT_TRUE(tk_is_path_exist(""));  // the program's folder
    // Checking a folder must not leave the working folder changed.
    EXPECT_EQ(cwd(), before);
}

TEST(files, folder_scope_restores) {
    std::string before = cwd();
    {
        // The scope changes into the folder and changes back when it ends; a folder that does not
        // exist leaves the working folder untouched.
        tk_folder_scope scope("/");
        EXPECT_EQ(cwd(), "/");
    }
    EXPECT_EQ(cwd(), before);
    { tk_folder_scope scope("/no/such/folder"); }
    EXPECT_EQ(cwd(), before);
}

TEST(files, fname_parts) {
    // dir keeps its trailing slash and ext its dot, and set_ext adds the dot when it is missing. A
    // bare name is placed in the working folder, and an empty name stands for the program's
    // folder.
    tk_fname name("/tmp/out/shop.sql");
    EXPECT_EQ(name.dir, "/tmp/out/");
    EXPECT_EQ(name.name, "shop");
    EXPECT_EQ(name.ext, ".sql");
    EXPECT_EQ(name.drive, "");
    EXPECT_EQ(name.full_path(), "/tmp/out/shop.sql");
    name.set_ext("txt");
    EXPECT_EQ(name.ext, ".txt");
    name.set_ext(".sql");
    EXPECT_EQ(name.ext, ".sql");
    tk_fname relative("shop");
    EXPECT_EQ(relative.dir, cwd() + "/");
    EXPECT_EQ(relative.ext, "");
    tk_fname program("");
    EXPECT_EQ(program.name, "");
    EXPECT_EQ(program.folder(), tk_program_folder());
}

TEST(files, path_beside) {
    // With the first argument true the name is returned as given; otherwise name and extension go
    // into the old file's folder, with the dot added if it is missing, and a path with no folder
    // falls back to the program's folder.
    EXPECT_EQ(tk_path_beside(true, "/x/y.sql", "z", ".sql"), "z");
    EXPECT_EQ(tk_path_beside(false, "/dumps/old.sql", "shop", "sql"), "/dumps/shop.sql");
    EXPECT_EQ(tk_path_beside(false, "old.sql", "shop", ".sql"), tk_program_folder() + "shop.sql");
}

TEST(bug_report, message_parts) {
    // The suffix is appended as given, trailing space included. The date holds two slashes, and
    // the link percent-encodes a space as %20, a colon as %3A, a line feed as %0A and '=' as %3D.
    tk_bug_report report = tk_make_bug_report("Tessivo 3.3 ", "Internal error: \ncode=41");
    EXPECT_EQ(report.subject, "Bug report on Tessivo 3.3 ");
    EXPECT_EQ(report.recipient_name, "Quorvane");
    EXPECT_FALSE(report.recipient_address.empty());
    EXPECT_EQ(std::count(report.date.begin(), report.date.end(), '/'), 2);
    std::string url = report.mailto_url();
    EXPECT_EQ(url.rfind("mailto:", 0), 0u);
    EXPECT_NE(url.find("subject=Bug%20report%20on%20Tessivo%203.3%20"), std::string::npos);
    EXPECT_NE(url.find("Internal%20error%3A%20%0Acode%3D41"), std::string::npos);
}

}  // namespace
