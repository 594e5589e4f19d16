/*
 * Converts currency values (a signed 64-bit count of ten-thousandths) and decimal values (a
 * 128-bit magnitude split into hi64 and lo64, with a scale and a sign flag) to and from plain
 * decimal text, and converts calendar fields to and from the automation date number. Both text
 * readers first pass the text through split_number, then build the value in unsigned 128-bit
 * arithmetic with explicit limits, so an overflow is reported and never wraps. Rounding looks only
 * at the first dropped digit. Dates are counted as days from 1970-01-01 and then shifted by
 * epoch_days, so a date number counts days from 1899-12-30.
 */
#include "ole_automation.h"

#include <cmath>
#include <cstdlib>

#include "tk_exception.h"

namespace {

// 128-bit unsigned arithmetic holds every 38-digit magnitude, because 10^38 - 1 is below 2^128,
// and it also holds a 64-bit integer part times 10000.
__extension__ typedef unsigned __int128 u128;

// The largest magnitude: 38 nines.
constexpr u128 max_magnitude = [] {
    u128 value = 0;
    for (int digit = 0; digit < ole_decimal::max_digits; ++digit) value = value * 10 + 9;
    return value;
}();

// The views point into the text given to split_number, so they are valid only while that text
// lives.
struct number_text {
    bool negative = false;
    std::string_view int_digits;  // without leading zeros
    std::string_view frac_digits;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits "[blanks][sign]digits[.digits][blanks]" into its parts; at least one digit.
bool split_number(std::string_view text, number_text& out) {
    size_t pos = 0;
    size_t end = text.size();
    while (pos < end && is_blank(text[pos])) ++pos;
    while (end > pos && is_blank(text[end - 1])) --end;
    // Blanks are trimmed first, so a sign must come right before the digits or the point: " -12.5
    // " is accepted, but "- 12" leaves a blank that fails the end check.
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        out.negative = text[pos] == '-';
        ++pos;
    }
    size_t int_start = pos;
    while (pos < end && is_digit(text[pos])) ++pos;
    std::string_view int_part = text.substr(int_start, pos - int_start);
    std::string_view frac_part;
    if (pos < end && text[pos] == '.') {
        size_t frac_start = ++pos;
        while (pos < end && is_digit(text[pos])) ++pos;
        frac_part = text.substr(frac_start, pos - frac_start);
    }
    // This rejects trailing characters and texts with no digit at all, such as "", "-" or ".",
    // while "5." and ".5" are accepted.
    if (pos != end || (int_part.empty() && frac_part.empty())) return false;
    while (!int_part.empty() && int_part.front() == '0') int_part.remove_prefix(1);
    out.int_digits = int_part;
    out.frac_digits = frac_part;
    return true;
}

// Integer value of a digit run, nothing when it exceeds `limit`.
std::optional<u128> digits_value(std::string_view digits, u128 limit) {
    // Any limit used here has at most 39 digits, so a longer run can never fit, and it is rejected
    // before the loop could wrap.
    if (digits.size() > 39) return std::nullopt;
    u128 value = 0;
    for (char digit : digits) {
        u128 next = value * 10 + static_cast<unsigned>(digit - '0');
        // The division test catches wraparound of value * 10 in case a limit lies near the top of
        // the 128-bit range.
        if (next > limit || next / 10 != value) return std::nullopt;
        value = next;
    }
    return value;
}

u128 power_of_ten(int exponent) {
    u128 value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

std::string u128_to_string(u128 value) {
    char digits[40];
    char* start = digits + sizeof digits;
    // The do-while emits at least one digit, so 0 prints as "0"; 40 characters cover the 39 digits
    // of the largest 128-bit value.
    do {
        *--start = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(start, digits + sizeof digits);
}

u128 magnitude_of(const ole_decimal& value) { return (static_cast<u128>(value.hi64) << 64) | value.lo64; }

void set_magnitude(ole_decimal& value, u128 magnitude) {
    value.hi64 = static_cast<uint64_t>(magnitude >> 64);
    value.lo64 = static_cast<uint64_t>(magnitude);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    // The year is shifted to begin in March so that a leap day is the last day of its year;
    // 400-year eras of 146097 days make the result exact for negative years too. For 1970-01-01:
    // year 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, 4 * 146097 + 135080 -
    // 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
    // This is the exact inverse of days_from_civil: the same March-based years and 400-year eras,
    // undone step by step.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2));
}

// This value is negative. Every date number is a day count from 1970 minus this value.
const int64_t epoch_days = days_from_civil(1899, 12, 30);

}  // namespace

std::optional<ole_cy> ole_cy_from_string(std::string_view text) {
    number_text parts;
    if (!split_number(text, parts)) return std::nullopt;
    // Only 4 decimals are kept; the fifth decides the rounding.
    const u128 limit = parts.negative ? static_cast<u128>(INT64_MAX) + 1 : static_cast<u128>(INT64_MAX);
    // The integer part alone is limited here; after scaling by 10000 it cannot overflow 128 bits,
    // and the full check follows the fraction.
    auto int_value = digits_value(parts.int_digits, limit);
    if (!int_value) return std::nullopt;
    u128 units = *int_value * 10000;
    for (size_t i = 0; i < 4; ++i) {
        unsigned digit = i < parts.frac_digits.size() ? static_cast<unsigned>(parts.frac_digits[i] - '0') : 0;
        // Each of the first four decimals is added at its place value: "1.25" gives 10000 + 2000 +
        // 500 = 12500 units.
        units += digit * static_cast<unsigned>(power_of_ten(static_cast<int>(3 - i)));
    }
    // The magnitude is rounded up for either sign, which is rounding half away from zero:
    // "-0.00005" becomes -1 unit.
    if (parts.frac_digits.size() > 4 && parts.frac_digits[4] >= '5') ++units;
    if (units > limit) return std::nullopt;
    ole_cy result;
    result.int64 =
        parts.negative ? static_cast<int64_t>(-static_cast<int64_t>(units - 1) - 1) : static_cast<int64_t>(units);
    return result;
}

std::string ole_cy_to_string(const ole_cy& value) {
    const bool negative = value.int64 < 0;
    // Unsigned negation gives the magnitude even for INT64_MIN, whose negation does not fit
    // int64_t.
    const uint64_t units = negative ? 0 - static_cast<uint64_t>(value.int64) : static_cast<uint64_t>(value.int64);
    std::string text = u128_to_string(units / 10000);
    uint64_t fraction = units % 10000;
    if (fraction != 0) {
        // Adding 10000 and dropping the leading 1 pads the fraction to four digits: 500 becomes
        // "10500", then "0500", then "05" after trimming.
        std::string digits = u128_to_string(fraction + 10000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += '.' + digits;
    }
    return negative ? '-' + text : text;
}

std::optional<ole_decimal> ole_decimal_from_string(std::string_view text) {
    number_text parts;
    if (!split_number(text, parts)) return std::nullopt;
    auto int_value = digits_value(parts.int_digits, max_magnitude);
    if (!int_value) return std::nullopt;
    u128 magnitude = *int_value;
    int scale = 0;
    size_t frac_idx = 0;
    // Decimals are appended while the magnitude stays within 38 digits and the scale within
    // max_scale; the first decimal that does not fit stops the loop and is used for rounding.
    for (; frac_idx < parts.frac_digits.size() && scale < ole_decimal::max_scale; ++frac_idx) {
        u128 next = magnitude * 10 + static_cast<unsigned>(parts.frac_digits[frac_idx] - '0');
        if (next > max_magnitude) break;
        magnitude = next;
        ++scale;
    }
    // Round on the first decimal that was dropped; a carry past 38 digits costs one decimal more.
    if (frac_idx < parts.frac_digits.size() && parts.frac_digits[frac_idx] >= '5') {
        ++magnitude;
        // Only 38 nines plus one can exceed the limit here, giving 10^38. It is divided by 10 at
        // one less scale, so 9.99…9 with a dropped 5 becomes 10.00…0, while an integer of 38 nines
        // has no decimal to give up.
        if (magnitude > max_magnitude) {
            if (scale == 0) return std::nullopt;
            u128 remainder = magnitude % 10;
            magnitude = magnitude / 10 + (remainder >= 5 ? 1 : 0);
            --scale;
        }
    }
    ole_decimal result;
    set_magnitude(result, magnitude);
    result.scale = static_cast<uint8_t>(scale);
    // A zero magnitude never carries the sign, so "-0.00" reads as a positive zero of scale 2.
    result.sign = parts.negative && magnitude != 0 ? ole_decimal::negative : 0;
    return result;
}

std::string ole_decimal_to_string(const ole_decimal& value) {
    if (value.scale > ole_decimal::max_scale) throw tk_mail_assertion("ole_auto", __LINE__);
    const u128 magnitude = magnitude_of(value);
    std::string digits = u128_to_string(magnitude);
    // Zeros are padded so at least one digit precedes the point: magnitude 5 with scale 3 becomes
    // "0005" and then "0.005".
    if (digits.size() <= value.scale) digits.insert(0, value.scale + 1 - digits.size(), '0');
    if (value.scale > 0) digits.insert(digits.size() - value.scale, 1, '.');
    if (magnitude != 0 && (value.sign & ole_decimal::negative)) digits.insert(0, 1, '-');
    return digits;
}

std::optional<int32_t> ole_decimal_to_i4(const ole_decimal& value) {
    // Unlike ole_decimal_to_string, an out-of-range scale gives nothing here rather than throwing.
    if (value.scale > ole_decimal::max_scale) return std::nullopt;
    const u128 divisor = power_of_ten(value.scale);
    const u128 magnitude = magnitude_of(value);
    u128 quotient = magnitude / divisor;
    // Doubling the remainder decides the half: 2.5 (25 at scale 1) gives quotient 2 and remainder
    // 5, and 10 >= 10 rounds to 3. For scale 0 the divisor is 1 and nothing is rounded.
    if ((magnitude % divisor) * 2 >= divisor && value.scale > 0) ++quotient;
    const bool negative = (value.sign & ole_decimal::negative) != 0;
    // Negative values may reach 2^31, which becomes INT32_MIN.
    if (quotient > (negative ? static_cast<u128>(2147483648u) : static_cast<u128>(2147483647))) return std::nullopt;
    const int64_t result = negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
    return static_cast<int32_t>(result);
}

double ole_decimal_to_double(const ole_decimal& value) {
    // Conversion goes through the exact decimal text, and strtod does the rounding to a double. An
    // out-of-range scale throws here.
    std::string text = ole_decimal_to_string(value);
    return std::strtod(text.c_str(), nullptr);
}

double ole_cy_to_double(const ole_cy& value) { return ole_decimal_to_double(ole_decimal_from_cy(value)); }

ole_decimal ole_decimal_from_cy(const ole_cy& value) {
    ole_decimal result;
    const bool negative = value.int64 < 0;
    // Unsigned negation covers INT64_MIN. The scale of 4 makes the decimal equal the currency
    // exactly.
    set_magnitude(result, negative ? 0 - static_cast<uint64_t>(value.int64) : static_cast<uint64_t>(value.int64));
    result.scale = 4;
    result.sign = negative ? ole_decimal::negative : 0;
    return result;
}

int ole_days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Gregorian leap rule: 1900 gives 28 days, 2000 gives 29.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

std::optional<double> ole_systemtime_to_date(const ole_systemtime& fields) {
    if (fields.wYear < 100 || fields.wYear > 9999) return std::nullopt;
    if (fields.wMonth < 1 || fields.wMonth > 12) return std::nullopt;
    if (fields.wDay < 1 || fields.wDay > ole_days_in_month(fields.wYear, fields.wMonth)) return std::nullopt;
    if (fields.wHour > 23 || fields.wMinute > 59 || fields.wSecond > 59 || fields.wMilliseconds > 999)
        return std::nullopt;
    // For 1900-01-01 12:00, days is 2 and the fraction is 0.5, giving 2.5. For 1899-12-29 06:00,
    // days is -1 and the result is -1.25.
    const int64_t days = days_from_civil(fields.wYear, fields.wMonth, fields.wDay) - epoch_days;
    const double fraction =
        ((fields.wHour * 60.0 + fields.wMinute) * 60.0 + fields.wSecond + fields.wMilliseconds / 1000.0) / 86400.0;
    // Before the epoch the day counts backward while its time still counts forward.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<ole_systemtime> ole_date_to_systemtime(double date_number) {
    if (!std::isfinite(date_number)) return std::nullopt;
    // Truncation toward zero makes the fractional part, taken as an absolute value, the time of
    // day on either side of the epoch: -1.25 gives day -1 and 06:00.
    double whole = std::trunc(date_number);
    int64_t days = static_cast<int64_t>(whole);
    int64_t milliseconds = std::llround(std::fabs(date_number - whole) * 86400000.0);
    // A time that rounds to a full day moves one day away from zero and restarts at midnight:
    // 0.9999999999 becomes day 1 at 00:00:00.000.
    if (milliseconds >= 86400000) {
        milliseconds -= 86400000;
        days += date_number < 0 ? -1 : 1;
    }
    int year = 0, month = 0, day = 0;
    // This coarse bound keeps civil_from_days within int range before the exact year check.
    if (days < -1000000 || days > 3000000) return std::nullopt;
    civil_from_days(days + epoch_days, year, month, day);
    if (year < 100 || year > 9999) return std::nullopt;
    ole_systemtime fields;
    fields.wYear = static_cast<uint16_t>(year);
    fields.wMonth = static_cast<uint16_t>(month);
    fields.wDay = static_cast<uint16_t>(day);
    fields.wHour = static_cast<uint16_t>(milliseconds / 3600000);
    fields.wMinute = static_cast<uint16_t>(milliseconds / 60000 % 60);
    fields.wSecond = static_cast<uint16_t>(milliseconds / 1000 % 60);
    fields.wMilliseconds = static_cast<uint16_t>(milliseconds % 1000);
    return fields;
}
