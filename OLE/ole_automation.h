// Automation value services: exact text conversions of currency and decimal numbers, decimal
// arithmetic the writers need, and the automation date number of calendar fields.
//
// Texts use "." as decimal point and carry neither thousands separators nor an exponent. All
// functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ole_types.h"

//! Reads a currency text: optional blanks, an optional sign ('+' or '-'), decimal digits with at
//! most one ".", optional blanks. At least one digit is required. Digits beyond the fourth
//! decimal are rounded half away from zero. Returns nothing for any other text and for a value
//! outside the currency range (about ±922,337,203,685,477.5807).
std::optional<ole_cy> ole_cy_from_string(std::string_view text);

//! The currency value as text: an optional "-", the integer part, and when the value has a
//! fraction a "." followed by its digits without trailing zeros ("12.3456", "1.5", "12", "-0.01").
std::string ole_cy_to_string(const ole_cy& value);

//! Reads a decimal text with the same syntax as `ole_cy_from_string`. The scale is the number of
//! decimals given (so "1.50" keeps scale 2). Every value of SQL Server's decimal(38,s) is read
//! exactly. When there are more than 38 digits or more than 38 decimals, decimals are dropped
//! from the end with rounding half away from zero until the value fits. Returns nothing when no
//! digits are present, the syntax is wrong, or the integer part alone has more than 38 digits.
std::optional<ole_decimal> ole_decimal_from_string(std::string_view text);

//! The decimal value as text: an optional "-", the integer part (at least "0"), and for a scale
//! above 0 a "." followed by exactly `scale` digits ("1.50", "-0.005",
//! "99999999999999999999999999999999999999"). A zero magnitude is printed without sign.
//! REQUIRES: scale <= 38 (otherwise tk_mail_assertion).
std::string ole_decimal_to_string(const ole_decimal& value);

//! The decimal rounded to an integer (half away from zero); nothing when it does not fit 32 bits.
std::optional<int32_t> ole_decimal_to_i4(const ole_decimal& value);
//! The decimal as the nearest double.
double ole_decimal_to_double(const ole_decimal& value);
//! The currency as the nearest double.
double ole_cy_to_double(const ole_cy& value);
//! A currency value as a decimal of scale 4 (exact).
ole_decimal ole_decimal_from_cy(const ole_cy& value);

//! The automation date number of calendar fields: days since 1899-12-30, the fraction of the day
//! carrying the time (for dates before 1899-12-30 the fraction still counts forward from the
//! start of the day). Milliseconds are included. Fails (nothing) unless year is 100-9999, month
//! 1-12, the day exists in that month, hour < 24, minute < 60 and second < 60; in particular a
//! pure time (year 0) has no date number.
std::optional<double> ole_systemtime_to_date(const ole_systemtime& fields);
//! Calendar fields of an automation date number, rounded to the millisecond; nothing for a
//! number outside years 100-9999 or not finite.
std::optional<ole_systemtime> ole_date_to_systemtime(double date_number);

//! Days of the given month (1-12) of the given year in the proleptic Gregorian calendar; 0 for a
//! month outside 1-12.
int ole_days_in_month(int year, int month);
