/*
 * Turns the universal field model into MySQL text and back. Column types come from the fixed and
 * sized tables below, DEFAULT values from make_mysql_def_val, and value literals from
 * sql_append_literal. sql_append_literal writes the frequent types straight into the output and
 * sends the rest through mysql_literal on their text. Texts become escaped quoted literals through
 * sql_append_text_literal, or hexadecimal ones through sql_append_hex, and NULL or empty results
 * fall back to append_null. In the other direction, get_variant_type and the get_variant overloads
 * build ole_variant values from cells of result rows, and no function keeps state between calls.
 */
#include "sql_util.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ole_date.h"
#include "sql_types.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "udb_custom_conversion.h"

namespace {

// Trace lines show at most this many bytes of a value (values may be megabytes long).
constexpr int trace_clip = 200;

// Length for the %.*s trace format, capped at trace_clip; a 5000-byte value prints its first 200
// bytes.
int clip(std::string_view text) { return static_cast<int>(std::min<size_t>(text.size(), trace_clip)); }

// ---- column types ----------------------------------------------------------------------------

// Types whose column type does not depend on size or `reserved`.
struct fixed_type_rule {
    uint16_t vartype;
    const char* column_type;
};
// get_native_type searches this table in order before its switch, so a vartype listed here never
// reaches that switch; VT_INT and VT_UINT share the columns of VT_I4 and VT_UI4.
constexpr fixed_type_rule fixed_types[] = {
    {VT_I1, "TINYINT"},       {VT_UI1, "TINYINT UNSIGNED"},
    {VT_I2, "SMALLINT"},      {VT_UI2, "SMALLINT UNSIGNED"},
    {VT_I4, "INT"},           {VT_INT, "INT"},
    {VT_UI4, "INT UNSIGNED"}, {VT_UINT, "INT UNSIGNED"},
    {VT_I8, "BIGINT"},        {VT_UI8, "BIGINT UNSIGNED"},
    {VT_R4, "FLOAT"},         {VT_R8, "DOUBLE"},
    {VT_CY, "DECIMAL(19,4)"},  // currency: 64-bit integer of ten-thousandths
    {VT_BOOL, "BIT"},
};

// Text and binary columns by their size; size 0 (unlimited) and anything above the last bound
// take the LONG types.
struct sized_type_rule {
    uint32_t max_size;
    const char* text_type;  // "%u" receives the size
    const char* blob_type;
};
// Ordered by rising bound, because sized_type takes the first rule whose max_size holds the size.
constexpr sized_type_rule sized_types[] = {
    {255, "VARCHAR(%u)", "TINYBLOB"},
    {65535, "TEXT", "BLOB"},
    {16777215, "MEDIUMTEXT", "MEDIUMBLOB"},
};
constexpr const char* long_text_type = "LONGTEXT";
constexpr const char* long_blob_type = "LONGBLOB";

// VT_DATE by the date kind: 0 unknown (kept as its text), 1 date and time, 2 date, 3 time.
constexpr const char* date_types[] = {"CHAR(19)", "DATETIME", "DATE", "TIME"};

// Picks the first rule whose bound is at least the size. Text of 100 gives VARCHAR(100), text of
// 300 gives TEXT, binary of 300 gives BLOB, and 0 or 20,000,000 gives LONGTEXT or LONGBLOB. Only
// the VARCHAR format uses the size; snprintf ignores it for the others.
std::string sized_type(uint32_t size, bool b_text) {
    if (size != 0) {
        for (const sized_type_rule& rule : sized_types) {
            if (size > rule.max_size) continue;
            if (!b_text) return rule.blob_type;
            char text[32];
            std::snprintf(text, sizeof text, rule.text_type, size);
            return text;
        }
    }
    return b_text ? long_text_type : long_blob_type;
}

// ---- literals --------------------------------------------------------------------------------

bool is_binary_vartype(uint16_t vartype) {
    return vartype == VT_BLOB || vartype == VT_BLOB_OBJECT || vartype == VT_BYTE_ARRAY;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A binary value's text that may stand bare: 0x followed by hexadecimal digits, or a decimal
// number (a text of two characters passes on its first two).
bool is_bare_binary(std::string_view text) {
    // Needs at least two characters and a leading digit: "0X1f" and "42" pass, "1x2" fails (x
    // after a digit other than 0), and "4a" fails.
    if (text.size() < 2 || !is_digit(text[0])) return false;
    if (text[1] == 'x' || text[1] == 'X') {
        if (text[0] != '0') return false;
        return std::all_of(text.begin() + 2, text.end(), is_hex_digit);
    }
    return is_digit(text[1]) && std::all_of(text.begin() + 2, text.end(), is_digit);
}

std::string quoted(std::string_view text) {
    std::string out;
    sql_append_text_literal(out, text);
    return out;
}

const char* const empty_literal = "\"\"";

}  // namespace

// Scans sign, integer digits, optional fraction and optional exponent in one pass, and accepts
// only when the scan stops exactly at the end. "-1.5e3" and ".5" pass; ".", "1e" and "12abc" fail,
// and so does the empty text.
bool sql_is_numeric_literal(std::string_view text) {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    size_t int_digits = 0, frac_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++int_digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        size_t exp_digits = 0;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return pos == text.size();
}

void sql_append_escaped(std::string& out, std::string_view text) {
    // Reserves about an eighth more than the text for escape sequences, plus some slack, so most
    // texts append without reallocating.
    out.reserve(out.size() + text.size() + text.size() / 8 + 16);
    sql_append_replaced(out, text, [](char c) -> const char* {
        switch (c) {
            case '\\': return "\\\\";
            case '\'': return "\\'";
            case '"': return "\\\"";
            case '\0': return "\\0";
            case '\n': return "\\n";
            case '\r': return "\\r";
            case '\x1A': return "\\Z";
            default: return nullptr;
        }
    });
}

namespace {
bool is_escaped_char(char c) {
    return c == '\\' || c == '\'' || c == '"' || c == '\0' || c == '\n' || c == '\r' || c == '\x1A';
}
}  // namespace

// Looks at each pair of neighbouring bytes. A text of byte 0xE9 followed by an apostrophe is
// written whole as 0xE927 instead of as a quoted string.
void sql_append_text_literal(std::string& out, std::string_view text) {
    for (size_t pos = 1; pos < text.size(); ++pos) {
        if (static_cast<unsigned char>(text[pos - 1]) >= 0x80 && is_escaped_char(text[pos])) {
            sql_append_hex(out, text);
            return;
        }
    }
    out += '\'';
    sql_append_escaped(out, text);
    out += '\'';
}

void sql_append_hex(std::string& out, std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    out.reserve(out.size() + 2 + 2 * bytes.size() + 16);  // room for what follows the literal
    out += "0x";
    // Each byte gives its high and then its low nibble as a digit: the text "Ab" becomes 0x4162.
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

std::string sql_escape_text(std::string_view text) {
    std::string out;
    sql_append_escaped(out, text);
    return out;
}

// Fixed types are looked up first. The switch then handles the types whose column depends on
// `reserved` or `size`, and raises tk_mail_assertion for any vartype it does not list.
std::string get_native_type(uint16_t vartype, uint32_t size, uint32_t reserved) {
    trace(1, "get_native_type(%d,%d,%d)", vartype, static_cast<int>(size), static_cast<int>(reserved));
    for (const fixed_type_rule& rule : fixed_types)
        if (rule.vartype == vartype) return rule.column_type;
    switch (vartype) {
        case VT_DECIMAL: {
            // `reserved` packs the precision in bits 8-15 and the scale in bits 0-7, so 0x0A02
            // gives DECIMAL(10,2); a precision of 0 gives DOUBLE instead.
            unsigned precision = (reserved >> 8) & 0xFF, scale = reserved & 0xFF;
            trace(1, "Scale/precision for decimal column: (%d, %d)", scale, precision);
            if (precision == 0) return "DOUBLE";
            char text[32];
            std::snprintf(text, sizeof text, "DECIMAL(%u,%u)", precision, scale);
            return text;
        }
        case VT_DATE:
            // `reserved` indexes date_types directly, so values above 3 are refused before the
            // lookup.
            if (reserved >= std::size(date_types)) throw tk_mail_assertion("sql_util", 120);
            return date_types[reserved];
        case VT_BSTR: trace(1, "process as text"); return sized_type(size, true);
        case VT_BLOB:
            trace(1, "process as blob");
            // A GUID column: 16 bytes that can carry a key.
            if (reserved == sql_guid_mark) return "BINARY(16)";
            return sized_type(size, false);
        default: throw tk_mail_assertion("sql_util", 131);
    }
}

namespace {

// to_mysql_str of a text it takes over, so that a value written as it stands is not copied
// again (binary values may be megabytes long).
std::string mysql_literal(std::string text, uint16_t vartype) {
    trace(1, "to_mysql_str(%.*s)", clip(text), text.data());
    if (text.empty()) return empty_literal;
    // Binary texts stand bare in only two forms: a GUID escape text reduced to its 32 hex digits,
    // or a text that passes is_bare_binary. Anything else is quoted, including texts of one
    // character.
    if (is_binary_vartype(vartype)) {
        trace(1, "GOT BLOB");
        if (text.size() < 2) return quoted(text);
        ole_guid_extractor guid(text);
        if (guid.is_found()) {
            std::string bare = guid.get_bare_guid();
            // Only 32 hexadecimal digits may stand bare after 0x.
            if (bare.size() == 32 && std::all_of(bare.begin(), bare.end(), is_hex_digit)) {
                trace(1, "BLOB IS AN GUID");
                return "0x" + bare;
            }
        }
        if (is_bare_binary(text)) {
            trace(1, "BLOB IS VALID");
            // The server knows hexadecimal literals only with a lower-case 0x.
            if (text[1] == 'X') text[1] = 'x';
            // `text` is owned by this function, so the patched text is returned without another
            // copy: "0X1F" comes back as "0x1F".
            return text;
        }
        return quoted(text);
    }
    // Dates go through ole_date, so the literal holds the canonical date text, not the text as
    // given.
    if (vartype == VT_DATE) return quoted(ole_date(text).to_string());
    // Numeric types stay bare only for a complete numeric literal: VT_I4 with "12" gives 12, while
    // with "12abc" it gives '12abc'.
    if (ole_variant::is_quoted_type(vartype) || !sql_is_numeric_literal(text)) return quoted(text);
    return text;
}

}  // namespace

// Copies the view once into the owned string that mysql_literal works on.
std::string to_mysql_str(std::string_view text, uint16_t vartype) { return mysql_literal(std::string(text), vartype); }

namespace {

// The literal of a NULL value for the column: NULL, or for a NOT NULL column the literal of its
// default (so "" without one).
void append_null(std::string& out, const t_ftd& field) {
    trace(1, "Put NULL-field");
    // The default is written through to_mysql_str with the column's vartype, so it is quoted or
    // bare by the same rules as a value.
    if (field.b_not_null)
        out += to_mysql_str(field.def_value.to_string(), field.vartype);
    else
        out += "NULL";
}

template <class Number>
void append_number(std::string& out, Number number) {
    // 24 characters hold any 64-bit integer in decimal (at most 20 digits and a sign). to_chars
    // writes no terminator, so only the characters up to result.ptr are appended.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

}  // namespace

bool sql_append_number(std::string& out, const ole_variant& value) {
    switch (value.get_vartype()) {
        // Only -1 is written as 1; every other value is written as 0.
        case VT_BOOL: out += value.get_int() == -1 ? '1' : '0'; return true;
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8: append_number(out, value.get_int()); return true;
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8: append_number(out, value.get_uint64()); return true;
        case VT_R4:
        case VT_R8: {
            // The shortest text that reads back as the same double (a float widened to double is
            // written as that double: a float's own shortest text could round the largest float
            // above the largest a FLOAT column takes). Negative zero keeps its sign as a double
            // literal; "-0" would be the integer 0.
            const double number = value.get_double();
            // Infinities and NaN give false, which sends them on to the text path in
            // sql_append_literal.
            if (!std::isfinite(number)) return false;
            if (number == 0 && std::signbit(number)) {
                out += "-0e0";
                return true;
            }
            char digits[32];
            const auto result = std::to_chars(digits, digits + sizeof digits, number);
            out.append(digits, result.ptr);
            return true;
        }
        case VT_CY: {
            // ole_cy_to_string: the whole units, then the decimals without trailing zeros.
            const int64_t units = value.get_cy().int64;
            // Negating through uint64_t keeps the most negative currency value from overflowing.
            // Worked example: -123450 ten-thousandths gives magnitude 123450, whole part 12 and
            // fraction 3450, trimmed to 345 with three digits, so the output is -12.345.
            const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
            if (units < 0) out += '-';
            append_number(out, magnitude / 10000);
            uint32_t fraction = static_cast<uint32_t>(magnitude % 10000);
            if (fraction != 0) {
                int digits = 4;
                while (fraction % 10 == 0) fraction /= 10, --digits;
                char text[5];
                // Digits are filled from the right, so the leading zeros of the fraction stay: a
                // fraction of 50 (0.005) trims to 5 with 3 digits and is written as .005.
                for (int digit = digits - 1; digit >= 0; --digit, fraction /= 10)
                    text[digit] = static_cast<char>('0' + fraction % 10);
                out += '.';
                out.append(text, static_cast<size_t>(digits));
            }
            return true;
        }
        default: return false;
    }
}

// The form without a dialect: dates are written as ole_date text and no change is reported.
void sql_append_literal(std::string& out, const ole_variant& value, const t_ftd& field) {
    sql_append_literal(out, value, field, nullptr, nullptr);
}

void sql_append_literal(std::string& out, const ole_variant& value, const t_ftd& field, const sql_dialect* dialect,
                        sql_value_change* change) {
    // Custom conversion rules are asked before any type handling, so an accepted value skips every
    // case below.
    if (udb_custom_conversion::is_acceptable2(value)) {
        out += udb_custom_conversion::handle2(value);
        return;
    }
    const uint16_t vartype = value.get_vartype();
    // The frequent types are written straight into the statement; the others go through their
    // text as every literal did.
    switch (vartype) {
        case VT_EMPTY:
        case VT_NULL: append_null(out, field); return;
        case VT_BSTR: {
            const std::string& text = value.get_text();
            if (text.empty()) {
                out += empty_literal;  // an empty text stays empty, never NULL
                return;
            }
            sql_append_text_literal(out, text);
            return;
        }
        case VT_BYTE_ARRAY: {
            const std::vector<uint8_t>& bytes = value.get_binary();
            if (bytes.empty()) {
                // An empty byte array is written as "", the same as an empty text, and not as
                // NULL.
                out += empty_literal;
                return;
            }
            sql_append_hex(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            return;
        }
        case VT_BOOL:
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_R4:
        case VT_R8:
        case VT_CY:
            // sql_append_number handles every type listed here, so false comes only for a
            // non-finite real, which falls through to the text path below.
            if (sql_append_number(out, value)) return;
            break;
        case VT_DATE: {
            // date_change stays none when no dialect is given, and `change` is written only when
            // the caller passes one.
            sql_value_change date_change = sql_value_change::none;
            const std::string text =
                dialect ? sql_temporal_text(value.st, field, *dialect, date_change) : ole_date(value.st).to_string();
            if (change) *change = date_change;
            // An empty temporal text is treated like a NULL value for the column.
            if (text.empty()) {
                append_null(out, field);
                return;
            }
            out += '\'';
            out += text;
            out += '\'';
            return;
        }
        default: break;
    }
    // Every other type is written from its text. A literal of "" here (an empty text) becomes the
    // column's NULL literal, unlike in the VT_BSTR case above.
    std::string literal = mysql_literal(value.to_string(), vartype);
    trace(1, "Got field: %.*s", clip(literal), literal.data());
    if (literal == empty_literal)
        append_null(out, field);
    else
        out += literal;
}

std::string get_fld_append_str(const ole_variant& value, const t_ftd& field) {
    trace(1, "get_fld_append_str");
    std::string out;
    sql_append_literal(out, value, field);
    return out;
}

std::string make_mysql_def_val(const t_ftd& field) {
    const std::string def = field.def_value.to_string();
    trace(1, "make_mysql_def_val(%d,%s)", field.vartype, def.c_str());
    // An empty default gives no DEFAULT clause, whatever the type.
    if (def.empty()) {
        trace(1, "Got empty def value");
        return "";
    }
    switch (field.vartype) {
        case VT_BSTR: trace(1, "Got BSTR def value: %s", def.c_str()); return to_mysql_str(def, VT_BSTR);
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_BOOL: {
            // Accepted only when the text reads back as itself as a 32-bit integer: 12 yes,
            // (12), 12.0, " 12" no.
            errno = 0;
            // The round trip through to_string rejects any text that strtoll reads differently
            // from itself: "007" reads as 7, whose text "7" differs, so it gives "", and so does
            // "+5". errno and the range test catch values beyond 32 bits.
            long long number = std::strtoll(def.c_str(), nullptr, 10);
            if (errno != 0 || number < INT32_MIN || number > INT32_MAX) return "";
            if (std::to_string(static_cast<int32_t>(number)) != def) return "";
            trace(1, "Int/long default value is correct");
            return def;
        }
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL: {
            // Only a complete number is pasted into the statement.
            if (!sql_is_numeric_literal(def)) return "";
            // A value of 0 from atof is accepted only when the text is "0" or every character
            // belongs to a zero form, so "0.0" passes, while "1e-400", which atof reads as 0,
            // gives "".
            bool b_zero_form =
                std::all_of(def.begin(), def.end(), [](char c) { return std::strchr("eE-+.,0", c) != nullptr; });
            if (std::atof(def.c_str()) != 0.0 || def == "0" || b_zero_form) return def;
            return "";
        }
        case VT_DATE: {
            trace(1, "Got DATE def value");
            // The date is canonicalised through ole_date; an empty canonical text means no
            // default, and otherwise the text is returned between double quotes.
            std::string canonical = ole_date(def).to_string();
            trace(1, "After canonization: %s", canonical.c_str());
            if (canonical.empty()) return canonical;
            return "\"" + canonical + "\"";
        }
        default: return "";
    }
}

uint16_t get_variant_type(int mysql_type, unsigned int flags) {
    // The unsigned flag matters only for the integer codes 1, 2, 3 and 8; INT24 maps to VT_I4
    // whatever the flag, and every unlisted code is read as text.
    const bool b_unsigned = (flags & sql_flag_unsigned) != 0;
    switch (mysql_type) {
        case 0: return VT_DECIMAL;                   // DECIMAL
        case 1: return b_unsigned ? VT_UI1 : VT_I1;  // TINY
        case 2: return b_unsigned ? VT_UI2 : VT_I2;  // SHORT
        case 3: return b_unsigned ? VT_UI4 : VT_I4;  // LONG
        case 4: return VT_R4;                        // FLOAT
        case 5: return VT_R8;                        // DOUBLE
        case 8: return b_unsigned ? VT_UI8 : VT_I8;  // LONGLONG
        case 9: return VT_I4;                        // INT24, also unsigned
        case 13: return VT_UI2;                      // YEAR
        case 7:
        case 10:
        case 11:
        case 12: return VT_DATE;  // TIMESTAMP, DATE, TIME, DATETIME
        case 249:
        case 250:
        case 251:
        case 252: return VT_BLOB;
        default: return VT_BSTR;  // NULL, NEWDATE, 15-248, VAR_STRING, STRING, GEOMETRY
    }
}

ole_variant get_variant(uint16_t vartype, const char* text) {
    // A null text gets length 0 here and is then answered with an empty value by the sized
    // overload.
    return get_variant(vartype, text, text ? std::strlen(text) : 0);
}

ole_variant get_variant(uint16_t vartype, const char* text, size_t length) {
    trace(1, "get_variant(1)");
    // A null text gives a default ole_variant; a non-null text of length 0 still goes through
    // from_string.
    if (!text) return ole_variant();
    std::string_view source(text, length);
    trace(1, "Type=%d, src=%.*s", vartype, clip(source), text);
    return ole_variant::from_string(source, vartype);
}

ole_variant get_variant(int mysql_type, unsigned long length, const char* data, unsigned int flags) {
    trace(1, "get_variant(2), type=%d, lenght=%d", mysql_type, static_cast<int>(length));
    if (!data) {
        trace(1, "process NULL-values");
        return ole_variant();
    }
    // Codes outside 249-252 go through get_variant_type and from_string. Inside that range the
    // binary flag alone decides between bytes and text, and `length` is kept, so NUL bytes
    // survive.
    if (mysql_type < sql_type_tiny_blob || mysql_type > sql_type_blob)
        return get_variant(get_variant_type(mysql_type, flags), data, length);
    if (flags & sql_flag_binary) {
        trace(1, "Extract BINARY value");
        return ole_variant(std::vector<uint8_t>(data, data + length));
    }
    trace(1, "Extract TEXT value");
    return ole_variant(std::string_view(data, length));
}

std::string get_safe_name_for_dump(std::string_view text) {
    trace(1, "get_safe_name_for_dump(%.*s)", clip(text), text.data());
    std::string out;
    // Four extra bytes cover a few escapes before the string has to grow.
    out.reserve(text.size() + 4);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Each quote and backslash gets one backslash in front of it, so a'b becomes a\'b.
        if (c == '"' || c == '\'' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += ' ';  // the text stays on its comment line
        } else {
            out += c;
        }
    }
    return out;
}
