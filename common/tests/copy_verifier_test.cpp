/*
 * Checks that a value read from the source and the same value read back from the MySQL destination
 * reduce to one canonical string. A lossless copy then compares equal, and a copy that lost a
 * digit, a fraction, a byte or its NULL-ness does not. verify_decimal_text is checked against a
 * table of input and expected texts. verify_canonical_source turns an ole_variant into its form,
 * and verify_canonical_dest turns the server's raw bytes into its form, read according to the
 * MySQL column type. Each case states whether the two forms should match.
 */
#include "copy_verifier.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Trailing fractional zeros, a lone trailing point, leading zeros and a plus sign are dropped, a
// missing leading zero is added, and negative zero becomes "0". Exponent forms and the empty
// string pass through unchanged.
TEST(verify_decimal_text, keeps_the_value_and_drops_superfluous_zeros) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.10", "1.1"}, {"1.1000", "1.1"},      {"+001.500", "1.5"},    {"12.", "12"},
        {"-0.00", "0"},  {"0.0001", "0.0001"},   {"-0.0001", "-0.0001"}, {"100", "100"},
        {".5", "0.5"},   {"-12.3400", "-12.34"}, {"1e5", "1e5"},         {"", ""},
    };
    // The input text is streamed on failure so the failing case can be told apart.
    for (const auto& [text, expected] : cases) EXPECT_EQ(verify_decimal_text(text), expected) << text;
}

// Builds a date-time variant whose fraction is given in 100 ns units. The seventh fractional digit
// survives in fraction_100ns even though wMilliseconds cannot hold it.
ole_variant time_value(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                       uint32_t fraction_100ns) {
    ole_systemtime st;
    st.wYear = year, st.wMonth = month, st.wDay = day;
    st.wHour = hour, st.wMinute = minute, st.wSecond = second;
    st.fraction_100ns = fraction_100ns;
    // Milliseconds are the fraction divided by 10000, truncating: 1230000 gives 123 and 1234567
    // also gives 123.
    st.wMilliseconds = static_cast<uint16_t>(fraction_100ns / 10000);
    return ole_variant(st);
}

// A source value and a destination value as the server sends it: equal or not.
struct canonical_case {
    const char* what;
    ole_variant source;
    std::optional<std::string> dest;  // nullopt: NULL
    // The destination column's type, which decides how the dest bytes are read.
    int mysql_type;
    // Whether the two canonical forms are expected to be identical.
    bool equal;
};

TEST(verify_canonical, source_and_destination_values_meet_in_one_form) {
    // Compared below with "1.1000", which must match, and "1.1001", which must not, so extra scale
    // is ignored but a changed digit is not.
    const ole_decimal one_point_ten{2, 0, 0, 110};
    const ole_decimal minus_zero{2, ole_decimal::negative, 0, 0};
    // The explicit length 3 keeps the embedded NUL bytes; constructing from the literal alone
    // would stop at the first NUL.
    const std::string nul_bytes("\0\xff\0", 3);
    const std::vector<canonical_case> cases = {
        {"decimal scale", ole_variant(one_point_ten), "1.1000", MYSQL_TYPE_NEWDECIMAL, true},
        {"decimal digit", ole_variant(one_point_ten), "1.1001", MYSQL_TYPE_NEWDECIMAL, false},
        {"decimal -0", ole_variant(minus_zero), "0.00", MYSQL_TYPE_NEWDECIMAL, true},
        {"money", ole_variant(ole_cy{-32500}), "-3.2500", MYSQL_TYPE_NEWDECIMAL, true},
        {"double", ole_variant(0.1), "0.1", MYSQL_TYPE_DOUBLE, true},
        {"double 17th digit", ole_variant(1.0000000000000002), "1.0000000000000002", MYSQL_TYPE_DOUBLE, true},
        {"double 17th digit lost", ole_variant(1.0000000000000002), "1", MYSQL_TYPE_DOUBLE, false},
        {"float", ole_variant(0.1f), "0.1", MYSQL_TYPE_FLOAT, true},
        {"float largest", ole_variant(3.4028235e38f), "3.40282e38", MYSQL_TYPE_FLOAT, false},
        {"float largest exact", ole_variant(3.4028235e38f), "3.4028235e38", MYSQL_TYPE_FLOAT, true},
        {"bit as BIT", ole_variant(true), std::string("\x01", 1), MYSQL_TYPE_BIT, true},
        {"bit as TINYINT", ole_variant(false), "0", MYSQL_TYPE_TINY, true},
        {"bigint", ole_variant(static_cast<long long>(-9223372036854775807LL - 1)), "-9223372036854775808",
         MYSQL_TYPE_LONGLONG, true},
        {"a number is no text", ole_variant(1), "1", MYSQL_TYPE_VAR_STRING, false},
        {"datetime fraction", time_value(2021, 3, 4, 10, 11, 12, 1230000), "2021-03-04 10:11:12.123",
         MYSQL_TYPE_DATETIME, true},
        {"datetime fraction differs", time_value(2021, 3, 4, 10, 11, 12, 1230000), "2021-03-04 10:11:12.124",
         MYSQL_TYPE_DATETIME, false},
        {"six digits", time_value(2020, 1, 1, 0, 0, 0, 1234560), "2020-01-01 00:00:00.123456", MYSQL_TYPE_DATETIME,
         true},
        {"a seventh digit cut", time_value(2020, 1, 1, 0, 0, 0, 1234567), "2020-01-01 00:00:00.123456",
         MYSQL_TYPE_DATETIME, false},
        {"midnight as DATE", time_value(2021, 3, 5, 0, 0, 0, 0), "2021-03-05", MYSQL_TYPE_DATE, true},
        {"time of day", time_value(0, 0, 0, 8, 30, 0, 0), "08:30:00.000", MYSQL_TYPE_TIME, true},
        // A datetime on 1899-12-30 keeps its date, or is a time of day once its column became TIME.
        {"1899-12-30 kept", time_value(1899, 12, 30, 8, 30, 0, 0), "1899-12-30 08:30:00.000", MYSQL_TYPE_DATETIME,
         true},
        {"1899-12-30 as the zero date", time_value(1899, 12, 30, 8, 30, 0, 0), "0000-00-00 08:30:00.000",
         MYSQL_TYPE_DATETIME, false},
        {"1899-12-30 narrowed to TIME", time_value(1899, 12, 30, 8, 30, 0, 0), "08:30:00.000", MYSQL_TYPE_TIME, true},
        {"another day is no time of day", time_value(1899, 12, 31, 8, 30, 0, 0), "08:30:00.000", MYSQL_TYPE_TIME,
         false},
        {"binary with NUL bytes", ole_variant(std::vector<uint8_t>{0, 0xff, 0}), nul_bytes, MYSQL_TYPE_BLOB, true},
        {"binary cut at NUL", ole_variant(std::vector<uint8_t>{0, 0xff, 0}), std::string(1, '\0'), MYSQL_TYPE_BLOB,
         false},
        {"empty text", ole_variant(std::string()), "", MYSQL_TYPE_VAR_STRING, true},
        {"NULL is no empty text", ole_variant(), "", MYSQL_TYPE_VAR_STRING, false},
        {"empty text is no NULL", ole_variant(std::string()), std::nullopt, MYSQL_TYPE_VAR_STRING, false},
        {"NULL", ole_variant::make_null(), std::nullopt, MYSQL_TYPE_LONG, true},
        {"trailing blank", ole_variant("ab "), "ab", MYSQL_TYPE_VAR_STRING, false},
    };
    for (const canonical_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = verify_canonical_source(c.source);
        // NULL is passed as a null pointer with size 0. An empty string passes its non-null data
        // pointer with size 0, which is how NULL and empty text can be told apart.
        const std::string dest =
            verify_canonical_dest(c.dest ? c.dest->data() : nullptr, c.dest ? c.dest->size() : 0, c.mysql_type);
        // Both canonical forms are printed on failure, so a mismatch shows where they diverge.
        EXPECT_EQ(source == dest, c.equal) << source << " / " << dest;
    }
}

}  // namespace
