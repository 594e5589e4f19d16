// sql_util: the stateless translations between the universal model and MySQL text: column
// types, DEFAULT values, value literals, names inside quoted dump comments, and values built
// from cells of MySQL result rows.
//
// Literals are safe for every byte: in a quoted literal backslash, apostrophe and NUL are escaped
// (NUL as \0; newline, carriage return and Ctrl-Z as \n, \r, \Z), so a literal can never end
// early, and texts and binary values of any length are written whole. Binary values are written
// as 0x hexadecimal literals (any length); empty texts and empty binary values as "" (an empty
// string while the session sql_mode has no ANSI_QUOTES, which sql_engine makes sure of).
// A number is written bare only when its text is a well-formed numeric literal; any other text
// given with a numeric type is written as a quoted, escaped string, so no text can change the
// statement it is pasted into.
//
// All functions are pure (apart from trace lines) and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ole_variant.h"
#include "sql_dialect.h"
#include "sql_types.h"
#include "t_ftd.h"

//! `reserved` of a VT_BLOB descriptor that marks a GUID column (set by the source reader). Such
//! a column becomes BINARY(16), which can carry a key.
inline constexpr uint32_t sql_guid_mark = 1;

//! MySQL field type codes and flags of the client protocol that these functions read.
inline constexpr int sql_type_tiny_blob = 249;
inline constexpr int sql_type_blob = 252;
inline constexpr unsigned int sql_flag_unsigned = 32;
inline constexpr unsigned int sql_flag_binary = 128;

//! The MySQL column type of a column: see the mapping table in sql_util.cpp. A VT_BLOB column
//! with `reserved` == sql_guid_mark is BINARY(16). A type without a mapping, or a VT_DATE date
//! kind outside 0-3, raises tk_mail_assertion.
std::string get_native_type(uint16_t vartype, uint32_t size, uint32_t reserved);

//! The value of a column's DEFAULT clause, or "" when the column gets none. Integer types take
//! only a text that reads back as itself (12, not (12) or 12.0); real types only a well-formed
//! number; texts are escaped and quoted; dates are the canonical date text between double
//! quotes; 64-bit integers and binary types get none.
std::string make_mysql_def_val(const t_ftd& field);

//! The literal of a value text of variant type `vartype`:
//!   ""                          for an empty text, whatever the type;
//!   binary types (VT_BLOB, VT_BLOB_OBJECT, VT_BYTE_ARRAY): a GUID escape text as 0x + 32 hex
//!                               digits; a 0x hexadecimal or decimal number bare; else quoted;
//!   VT_DATE                     the canonical date text, quoted;
//!   VT_BSTR                     escaped and quoted;
//!   other types                 bare when a numeric literal, else escaped and quoted.
std::string to_mysql_str(std::string_view text, uint16_t vartype);

//! The literal of a field value for the VALUES list of an INSERT: a custom conversion rule's
//! text when one accepts the value; VT_BSTR and binary values their literal (also ""); VT_EMPTY,
//! VT_NULL and any other value whose literal would be "" are NULL: "NULL", or for a NOT NULL
//! column the literal of the column's default (so "" without one).
std::string get_fld_append_str(const ole_variant& value, const t_ftd& field);
//! The same literal appended to `out` (the writers build their statements with it).
void sql_append_literal(std::string& out, const ole_variant& value, const t_ftd& field);
//! The literal for the column on the dialect's server: date and time values as the column holds
//! them (sql_temporal_text); `change` (when given) receives what the target does not keep of the
//! value. Without a dialect, as above.
void sql_append_literal(std::string& out, const ole_variant& value, const t_ftd& field, const sql_dialect* dialect,
                        sql_value_change* change);

//! The literal of a number (an integer, a bit, a real, a currency value) exactly as
//! sql_append_literal writes it, appended to `out`; false, with nothing appended, for a value of
//! another type and for a real that is not finite. Custom conversion rules are not asked.
bool sql_append_number(std::string& out, const ole_variant& value);

//! The variant type for a MySQL field type code and field flags.
uint16_t get_variant_type(int mysql_type, unsigned int flags);

//! A value of type `vartype` read from text (ole_variant::from_string); a null text gives an
//! empty value (VT_EMPTY). The zero-terminated form and the form with an explicit length (which
//! keeps NUL bytes).
ole_variant get_variant(uint16_t vartype, const char* text);
ole_variant get_variant(uint16_t vartype, const char* text, size_t length);

//! A value from one cell of a MySQL result row: null data gives VT_EMPTY; BLOB types with the
//! binary flag a byte array of `length` bytes; BLOB types without it (TEXT) a string of `length`
//! bytes; any other type get_variant(get_variant_type(type, flags), data, length).
ole_variant get_variant(int mysql_type, unsigned long length, const char* data, unsigned int flags);

//! A text for a quoted place in a dump comment or a LIKE pattern: each double quote, apostrophe
//! and backslash preceded by a backslash; line breaks and other control characters (below 0x20,
//! and 0x7F) become blanks, so the text cannot leave its comment line.
std::string get_safe_name_for_dump(std::string_view text);

//! The text escaped for a MySQL string literal (backslash, apostrophe, double quote, NUL,
//! newline, carriage return, Ctrl-Z), without the surrounding apostrophes.
std::string sql_escape_text(std::string_view text);
//! The same appended to `out`.
void sql_append_escaped(std::string& out, std::string_view text);
//! The whole literal of a non-empty text: 'escaped', or the hexadecimal literal of its bytes
//! (0x...) when a byte of a multi-byte character stands right before a character that would be
//! escaped. A client reading the script in another multi-byte character set (GBK, Big5,
//! Shift-JIS) would take that byte and the escaping backslash for one character, so the
//! apostrophe after it would end the string early; a hexadecimal literal holds no backslash.
void sql_append_text_literal(std::string& out, std::string_view text);
//! 0x followed by two upper-case hexadecimal digits per byte.
void sql_append_hex(std::string& out, std::string_view bytes);
//! Appends `text` to `out` with every byte for which `escape(byte)` gives a text (not null)
//! replaced by that text; runs of other bytes are copied at once.
template <class Escape>
void sql_append_replaced(std::string& out, std::string_view text, Escape escape) {
    size_t plain_start = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const char* replacement = escape(text[pos]);
        if (!replacement) continue;
        out.append(text.data() + plain_start, pos - plain_start);
        out += replacement;
        plain_start = pos + 1;
    }
    out.append(text.data() + plain_start, text.size() - plain_start);
}

//! True when the text is a complete numeric literal: [+-] digits [. digits] [e [+-] digits]
//! (also ".5" and "5."), nothing before or after.
bool sql_is_numeric_literal(std::string_view text);
