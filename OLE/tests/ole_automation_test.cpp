// Currency and decimal texts, decimal arithmetic, and automation date numbers.
#include "ole_automation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tk_exception.h"

namespace {

// One row of a text table: the input, whether parsing must succeed, and, when it does, the exact
// text that printing the parsed value gives back.
struct text_case {
    const char* text;
    bool ok;
    const char* printed;  // the value printed back, when ok
};

TEST(OleAutomation, CurrencyTexts) {
    const text_case cases[] = {
        {"12.3456", true, "12.3456"},
        {"12.5", true, "12.5"},
        {"12", true, "12"},
        {"  -0.01 ", true, "-0.01"},
        {"+7.", true, "7"},
        {".25", true, "0.25"},
        {"1.23456", true, "1.2346"},  // fifth decimal rounds half away from zero
        {"-1.23455", true, "-1.2346"},
        {"922337203685477.5807", true, "922337203685477.5807"},
        {"-922337203685477.5808", true, "-922337203685477.5808"},
        {"922337203685477.5808", false, ""},
        {"99999999999999999999999", false, ""},
        {"", false, ""},
        {"-", false, ""},
        {".", false, ""},
        {"abc", false, ""},
        {"1e5", false, ""},
        {"1,5", false, ""},  // the variant replaces ',' before it asks
        {"1.2.3", false, ""},
        {"1 2", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = ole_cy_from_string(c.text);
        // ASSERT returns from the whole test, so the first row whose success flag differs stops
        // the rows after it.
        ASSERT_EQ(value.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(ole_cy_to_string(*value), c.printed);
        }
    }
    EXPECT_EQ(ole_cy_from_string("12.3456")->int64, 123456);
    // INT64_MIN has no positive int64 counterpart, and it still prints with its full magnitude.
    EXPECT_EQ(ole_cy_to_string(ole_cy{INT64_MIN}), "-922337203685477.5808");
    // -15000 units divided by 10000 gives -1.5.
    EXPECT_DOUBLE_EQ(ole_cy_to_double(ole_cy{-15000}), -1.5);
}

// A decimal holds at most 38 digits in all, and it keeps the scale it was read with. In the row of
// 38 nines followed by .5, the value rounds up to 10^38, which needs 39 integer digits, so parsing
// fails rather than overflowing.
TEST(OleAutomation, DecimalTexts) {
    const text_case cases[] = {
        {"1.50", true, "1.50"},  // the scale is kept
        {"-0.005", true, "-0.005"},
        {"-0.000", true, "0.000"},  // zero prints without sign
        {"007", true, "7"},
        // every value of decimal(38,s): 38 digits, up to 38 of them decimals
        {"99999999999999999999999999999999999999", true, "99999999999999999999999999999999999999"},
        {"-99999999999999999999999999999999999999", true, "-99999999999999999999999999999999999999"},
        {"0.99999999999999999999999999999999999999", true, "0.99999999999999999999999999999999999999"},
        {"0.00000000000000000000000000000000000001", true, "0.00000000000000000000000000000000000001"},
        {"79228162514264337593543950336", true, "79228162514264337593543950336"},  // above 96 bits
        {"100000000000000000000000000000000000000", false, ""},                    // 39 integer digits
        // more than 38 decimals: rounded at the 38th
        {"0.123456789012345678901234567890123456785", true, "0.12345678901234567890123456789012345679"},
        // more than 38 digits: decimals dropped with rounding (here: a carry costs the last one)
        {"9999999999999999999999999999999999999.96", true, "10000000000000000000000000000000000000"},
        {"99999999999999999999999999999999999999.4", true, "99999999999999999999999999999999999999"},
        {"99999999999999999999999999999999999999.5", false, ""},
        {"12,5", false, ""},
        {"", false, ""},
        {"1e3", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = ole_decimal_from_string(c.text);
        ASSERT_EQ(value.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(ole_decimal_to_string(*value), c.printed);
        }
    }
    // A scale of 39 is outside the 0 to 38 range that every parsed value keeps, so printing it is
    // treated as a broken invariant and throws.
    ole_decimal bad;
    bad.scale = 39;
    EXPECT_THROW(ole_decimal_to_string(bad), tk_mail_assertion);
}

TEST(OleAutomation, DecimalToInteger) {
    struct {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {"2.5", 3},
        {"-2.5", -3},
        {"2.49", 2},
        {"0", 0},
        {"2147483647.4", 2147483647},
        {"2147483647.5", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"1e0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = ole_decimal_from_string(c.text);
        // Texts that fail to parse, such as "1e0", never reach the conversion, so their rows must
        // expect nullopt.
        if (!value) {
            EXPECT_FALSE(c.expected.has_value());
            continue;
        }
        EXPECT_EQ(ole_decimal_to_i4(*value), c.expected);
    }
    EXPECT_DOUBLE_EQ(ole_decimal_to_double(*ole_decimal_from_string("-1234.5678")), -1234.5678);
    // -123456 currency units at scale 4 read as -12.3456, and the four decimals are kept.
    EXPECT_EQ(ole_decimal_to_string(ole_decimal_from_cy(ole_cy{-123456})), "-12.3456");
}

// A date number counts days from 1899-12-30 and adds the time as a fraction of a day. Noon on
// 2000-01-01 is 36526 days plus 0.5. For 1899-12-29 06:00 the day part is -1 and the 6 hours add a
// quarter to the magnitude, giving -1.25 rather than -0.75. 2001-02-29, an hour of 24 and a second
// of 60 all fail.
TEST(OleAutomation, DateNumbers) {
    struct {
        ole_systemtime fields;
        std::optional<double> number;
    } cases[] = {
        {{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 0, 1, 0, 0, 0, 0}, 2.0},
        {{2000, 1, 0, 1, 12, 0, 0, 0}, 36526.5},
        {{1899, 12, 0, 29, 6, 0, 0, 0}, -1.25},  // before the epoch the time still counts forward
        {{2004, 2, 0, 29, 0, 0, 0, 0}, 38046.0},
        {{2001, 2, 0, 29, 0, 0, 0, 0}, std::nullopt},
        {{0, 0, 0, 0, 10, 20, 30, 0}, std::nullopt},  // a pure time has no date number
        {{99, 1, 0, 1, 0, 0, 0, 0}, std::nullopt},
        {{2000, 1, 0, 1, 24, 0, 0, 0}, std::nullopt},
        {{2000, 1, 0, 1, 0, 0, 60, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The date is packed as YYYYMMDD for the trace, so 2000-01-01 shows as 20000101.
        SCOPED_TRACE(c.fields.wYear * 10000 + c.fields.wMonth * 100 + c.fields.wDay);
        auto number = ole_systemtime_to_date(c.fields);
        ASSERT_EQ(number.has_value(), c.number.has_value());
        if (!number) continue;
        EXPECT_DOUBLE_EQ(*number, *c.number);
        // Each accepted number is converted back, and the fields must match the input exactly.
        auto back = ole_date_to_systemtime(*number);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.fields);
    }
    // A round trip that includes 997 milliseconds must come back with the same milliseconds after
    // passing through a double.
    ole_systemtime with_ms{2005, 12, 0, 31, 23, 59, 59, 997};
    EXPECT_EQ(*ole_date_to_systemtime(*ole_systemtime_to_date(with_ms)), with_ms);
    // NaN and a number as large as 1e12 both give no fields.
    EXPECT_FALSE(ole_date_to_systemtime(NAN).has_value());
    EXPECT_FALSE(ole_date_to_systemtime(1e12).has_value());
}

}  // namespace
