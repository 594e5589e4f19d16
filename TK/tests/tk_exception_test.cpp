/*
 * Tests the error types: the text an exception gets when it has none, how an assertion encodes
 * where it fired, the system text of an error number, the message tables merged by
 * tk_error_converter, and the one-instance rule of tk_singl.
 */
#include "tk_exception.h"

#include <gtest/gtest.h>

#include "tk_error_converter.h"
#include "tk_singl.h"

namespace {

// Writes each byte of text as lowercase hex without padding, so a byte below 0x10 gives a single
// digit. The buffer holds two digits and the terminator. For example, "a\\6" gives 61, 5c and 36.
std::string hex_of(const std::string& text) {
    std::string out;
    char buffer[4];
    for (unsigned char c : text) {
        std::snprintf(buffer, sizeof buffer, "%x", c);
        out += buffer;
    }
    return out;
}

// An empty text, or a constructor given no text, yields "Unknown exception". With a text and a
// number, the number lands in level and code stays 0.
TEST(tk_exception, empty_text_is_unknown_exception) {
    EXPECT_STREQ(tk_exception("", 0).what(), "Unknown exception");
    EXPECT_STREQ(tk_exception(1).what(), "Unknown exception");
    tk_exception error("boom", 1);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.level, 1);
}

// An assertion is level 2 with code 0. Its message is a fixed prefix, then the file name and line,
// joined by a backslash and written in hex.
TEST(tk_mail_assertion, encodes_file_and_line) {
    tk_mail_assertion error("udb_sche", 64);
    EXPECT_EQ(error.level, 2);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.message, "Internal error: \ncode=" + hex_of("udb_sche\\64"));
    EXPECT_EQ(hex_of("a\\6"), "615c36");
}

// The macro must throw before FAIL() is reached. Only the file name and its backslash are searched
// for, so the check does not depend on the line number.
TEST(tk_mail_assertion, macro_names_the_source_file) {
    try {
        TK_MAIL_ASSERT(1 == 2);
        FAIL();
    } catch (const tk_mail_assertion& error) {
        EXPECT_NE(error.message.find(hex_of("tk_exception_test\\")), std::string::npos);
    }
}

TEST(tk_exception_ex, carries_the_system_text) {
    tk_exception_ex error(2);  // ENOENT
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.level, 1);
    EXPECT_EQ(error.message, "No such file or directory");
}

// The first table loaded keeps a code's text: loading the same code again does not replace it. An
// unknown code converts to an empty string, and some codes share one text.
TEST(message_maps, known_codes_and_first_text_wins) {
    tk_error_converter map(tk_oledb_messages());
    map.load_map(tk_mysql_messages());
    EXPECT_EQ(tk_oledb_messages().size(), 27u);
    EXPECT_EQ(tk_mysql_messages().size(), 11u);
    EXPECT_EQ(map.convert(0x80000 | 0x0E4D), "Invalid user name or password.");
    EXPECT_EQ(map.convert(0x400000 | 1062),
              "Duplicate field values being used for an unique index were found.\nSee 'Troubleshooting' article of "
              "the product documentation\nfor solution.");
    EXPECT_EQ(map.convert(0x400000 | 1063), "");
    EXPECT_EQ(map.convert(0x400000 | 2003), map.convert(0x400000 | 2005));
    EXPECT_EQ(map.convert(0x400000 | 1011), map.convert(0x400000 | 1051));
    EXPECT_EQ(map.convert(0x80000 | 0x0E07),
              std::string("A literal value could not be converted to the correct type.Contact to ") +
                  tk_support_address + " for the solution.");

    const tk_error_entry again[] = {{0x80000 | 0x0E4D, "other"}};
    map.load_map(again);
    EXPECT_EQ(map.convert(0x80000 | 0x0E4D), "Invalid user name or password.");
}

struct handler_like : tk_singl<handler_like> {
    int id;
    explicit handler_like(int n) : id(n) {}
};

// instance() throws while no object exists. A second object throws in its constructor, and the
// first one stays the instance.
TEST(tk_singl, second_instance_fails_and_first_stays) {
    EXPECT_THROW(handler_like::instance(), tk_mail_assertion);
    handler_like first(1);
    EXPECT_THROW(handler_like second(2), tk_mail_assertion);
    EXPECT_EQ(handler_like::instance().id, 1);
}

TEST(product, title_ends_in_a_blank) { EXPECT_EQ(tk_product_title(), "Tessivo 3.3 "); }

}  // namespace
