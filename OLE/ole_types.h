// Value type codes and the plain value records carried by variant values.
//
// The codes are the standard automation variant type codes; the model of tables (UDB/) and both
// database sides describe every column and every value with them.
#pragma once

#include <cstdint>

inline constexpr uint16_t VT_EMPTY = 0;
inline constexpr uint16_t VT_NULL = 1;
inline constexpr uint16_t VT_I2 = 2;
inline constexpr uint16_t VT_I4 = 3;
inline constexpr uint16_t VT_R4 = 4;
inline constexpr uint16_t VT_R8 = 5;
inline constexpr uint16_t VT_CY = 6;
inline constexpr uint16_t VT_DATE = 7;
inline constexpr uint16_t VT_BSTR = 8;
inline constexpr uint16_t VT_ERROR = 10;
inline constexpr uint16_t VT_BOOL = 11;
inline constexpr uint16_t VT_VARIANT = 12;
inline constexpr uint16_t VT_DECIMAL = 14;
inline constexpr uint16_t VT_I1 = 16;
inline constexpr uint16_t VT_UI1 = 17;
inline constexpr uint16_t VT_UI2 = 18;
inline constexpr uint16_t VT_UI4 = 19;
inline constexpr uint16_t VT_I8 = 20;
inline constexpr uint16_t VT_UI8 = 21;
inline constexpr uint16_t VT_INT = 22;
inline constexpr uint16_t VT_UINT = 23;
inline constexpr uint16_t VT_BLOB = 65;
inline constexpr uint16_t VT_BLOB_OBJECT = 70;
inline constexpr uint16_t VT_ARRAY = 0x2000;
//! A one-dimensional array of bytes (binary data); the only array type values carry.
inline constexpr uint16_t VT_BYTE_ARRAY = VT_ARRAY | VT_UI1;  // 0x2011

//! Calendar fields (the layout of the classic SYSTEMTIME record). A pure time has year, month
//! and day 0. `wDayOfWeek` is carried but never set or read by this system.
//!
//! Two kinds of values use it. Values parsed from a date text (ole_date) have their seconds
//! already rounded into `wSecond` and `fraction_100ns` 0; `wMilliseconds` then only records the
//! fraction the text had. Values read exactly from a server keep the exact second in `wSecond`
//! and the exact fraction in `fraction_100ns` (`wMilliseconds` is its first three digits), so
//! that a target that keeps fractions of seconds gets every digit.
struct ole_systemtime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
    uint32_t fraction_100ns = 0;  //!< exact part of a second in units of 100 ns (0 - 9,999,999)

    friend bool operator==(const ole_systemtime&, const ole_systemtime&) = default;
};

//! Currency: a signed 64-bit integer holding the value multiplied by 10,000 (four decimals).
struct ole_cy {
    int64_t int64 = 0;

    friend bool operator==(const ole_cy&, const ole_cy&) = default;
};

//! Exact decimal number: value = (-1)^sign * magnitude / 10^scale, with an unsigned magnitude of
//! at most 38 decimal digits (hi64:lo64, the precision of SQL Server's decimal) and a scale of 0
//! to 38. `sign` is 0 for positive, 0x80 for negative. Equality is field-wise (1.50 and 1.5 are
//! different records).
struct ole_decimal {
    uint8_t scale = 0;
    uint8_t sign = 0;
    uint64_t hi64 = 0;
    uint64_t lo64 = 0;

    static constexpr uint8_t negative = 0x80;
    static constexpr uint8_t max_scale = 38;
    static constexpr int max_digits = 38;

    friend bool operator==(const ole_decimal&, const ole_decimal&) = default;
};
