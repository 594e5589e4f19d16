// ole_date: every text shape with its kind and printed form, calendar fields, and the variant.
#include "ole_date.h"

#include <gtest/gtest.h>

#include "ole_variant.h"
#include "tk_exception.h"

namespace {

struct shape_case {
    const char* text;
    int kind;
    const char* printed;
};

TEST(OleDate, TextShapes) {
    const shape_case cases[] = {
        // 14 and 8 digits
        {"20051231235959", 1, "2005-12-31 23:59:59"},
        {"20051231000000", 1, "2005-12-31"},
        {"20051231", 2, "2005-12-31"},
        {"2005-12-31 1:2", 1, "2005-12-31 01:02:00"},  // 14 characters, not all digits: not shape 1
        // pure times, fractions round the second
        {"10:20:30", 3, "0000-00-00 10:20:30"},
        {"10:20:30.75", 3, "0000-00-00 10:20:31"},
        {"10:20:30.499", 3, "0000-00-00 10:20:30"},
        {"10:20:59.5", 3, "0000-00-00 10:21:00"},
        {"10:20", 3, "0000-00-00 10:20:00"},
        // AM and PM
        {"10:20:30 PM", 3, "0000-00-00 22:20:30"},
        {"10:20:30pm", 3, "0000-00-00 22:20:30"},
        {"12:05:00 PM", 3, "0000-00-00 12:05:00"},
        {"12:05:00 AM", 3, "0000-00-00 00:05:00"},
        {"10:20:30 AM", 3, "0000-00-00 10:20:30"},
        {"Jul  4 1996 12:00AM", 2, "1996-07-04"},
        {"Jul  4 1996  1:30PM", 1, "1996-07-04 13:30:00"},
        {"Jan 1 2000 10:20:30:123PM", 1, "2000-01-01 22:20:30"},
        {"Jan 1 2000 10:20:30:500", 1, "2000-01-01 10:20:31"},
        // too short after trimming and cutting the marker
        {"1:2", 0, ""},
        {"abcd", 0, ""},
        {"  ab12  ", 0, ""},
        {"12 PM", 0, ""},
        {"", 0, ""},
        // client texts
        {"2005-12-31", 2, "2005-12-31"},
        {" 2005-12-31 10:20:30 ", 1, "2005-12-31 10:20:30"},
        {"2005-12-31T10:20:30.5", 1, "2005-12-31 10:20:31"},
        {"2005-12-31 00:00:00", 2, "2005-12-31"},
        // a rounding never leaves its day: no next day, no year 10000, no hour 24
        {"2005-12-31 23:59:59.997", 1, "2005-12-31 23:59:59"},
        {"9999-12-31 23:59:59.9999999", 1, "9999-12-31 23:59:59"},
        {"23:59:59.5", 3, "0000-00-00 23:59:59"},
        {"2005-12-31 22:59:59.5", 1, "2005-12-31 23:00:00"},
        {"12/31/2005", 2, "2005-12-31"},
        {"12/31/2005 10:20", 1, "2005-12-31 10:20:00"},
        {"4 July 1996", 2, "1996-07-04"},
        {"December 31, 2005", 2, "2005-12-31"},
        // year-first shapes and the year/day swap
        {"31.12.2005 10:20:30", 1, "2005-12-31 10:20:30"},
        {"31.12.2005", 2, "2005-12-31"},
        {"02-01-2005", 2, "2005-01-02"},
        {"31/12/2005", 2, "2005-12-31"},
        {"2005.12.31", 2, "2005-12-31"},
        {"2005-02-30", 2, "2005-02-30"},  // not checked by the year-first shape
        // no date
        {"not a date", 0, ""},
        {"Foo 4 1996", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ole_date date{std::string_view(c.text)};
        EXPECT_EQ(date.kind, c.kind);
        EXPECT_EQ(date.to_string(), c.printed);
    }
}

TEST(OleDate, SecondsKeepMilliseconds) {
    ole_date date{std::string_view("10:20:30.75")};
    EXPECT_EQ(date.st.wSecond, 31);
    EXPECT_EQ(date.st.wMilliseconds, 750);
    EXPECT_THROW(date.parse_seconds(nullptr), tk_mail_assertion);
}

TEST(OleDate, FromCalendarFields) {
    struct {
        ole_systemtime fields;
        int kind;
        const char* printed;
    } cases[] = {
        {{2005, 12, 0, 31, 0, 0, 0, 0}, 2, "2005-12-31"},
        {{2005, 12, 0, 31, 0, 0, 0, 250}, 2, "2005-12-31"},  // milliseconds play no part
        {{2005, 12, 0, 31, 0, 0, 1, 0}, 1, "2005-12-31 00:00:01"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 3, "0000-00-00 00:00:00"},
        {{0, 0, 0, 0, 23, 1, 2, 0}, 3, "0000-00-00 23:01:02"},
        {{2005, 0, 0, 31, 0, 0, 0, 0}, 1, "2005-00-31"},  // a zero month keeps kind 1
        // exact fractions read from a server are rounded as printed, never past the day
        {{2005, 12, 0, 31, 10, 0, 0, 700, 7000000}, 1, "2005-12-31 10:00:01"},
        {{2005, 12, 0, 31, 0, 0, 0, 300, 3000000}, 2, "2005-12-31"},
        {{9999, 12, 0, 31, 23, 59, 59, 999, 9999999}, 1, "9999-12-31 23:59:59"},
        {{0, 0, 0, 0, 23, 59, 59, 500, 5000000}, 3, "0000-00-00 23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        ole_date date(c.fields);
        EXPECT_EQ(date.kind, c.kind);
        EXPECT_EQ(date.to_string(), c.printed);
    }
    EXPECT_EQ(ole_date().to_string(), "");
}

TEST(OleDate, ToVariantWhateverTheKind) {
    ole_variant time_value = ole_date{std::string_view("10:20:30")}.to_variant();
    EXPECT_EQ(time_value.get_vartype(), VT_DATE);
    EXPECT_EQ(time_value.st.wHour, 10);
    EXPECT_FALSE(time_value.get_date_number().has_value());
    EXPECT_EQ(time_value.to_string(), "0000-00-00 10:20:30");

    ole_variant empty_value = ole_date().to_variant();
    EXPECT_EQ(empty_value.get_vartype(), VT_DATE);
    EXPECT_EQ(empty_value.to_string(), "0000-00-00 00:00:00");  // printed as its fields classify
}

}  // namespace
