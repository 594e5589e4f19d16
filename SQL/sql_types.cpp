/*
 * Turns a source column description (t_ftd) and a target dialect into the pieces of a MySQL or
 * MariaDB column: its type, collation, COLLATE and COMMENT clauses, DEFAULT text, size estimates
 * for keys and rows, and the text of date and time values. Nearly every public function first asks
 * dialect.keeps_every_type(); when it is false the classic get_native_type and make_mysql_def_val
 * mapping is used, or nothing is added. sql_fraction_digits and temporal_kind feed both the column
 * type and sql_temporal_form_of, so a DATETIME(n) column and the values written into it agree on
 * n. sql_temporal_form_of can be computed once per column and passed to sql_append_temporal for
 * every value.
 */
#include "sql_types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ole_date.h"
#include "sql_expressions.h"
#include "sql_util.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// The date and time kind of a column on today's servers.
enum class temporal { none, date, time, datetime };

// Named source types decide first; only a date column of another type falls back to its reserved
// code, and a non-date column is always none.
temporal temporal_kind(const t_ftd& field) {
    if (field.vartype != VT_DATE) return temporal::none;
    const std::string& type = field.native_type;
    if (type == "date") return temporal::date;
    if (type == "time") return temporal::time;
    if (type == "datetime" || type == "datetime2" || type == "smalldatetime") return temporal::datetime;
    // A column of an unknown source type: its date kind (0: a text of 19 characters).
    switch (field.reserved) {
        case 1: return temporal::datetime;
        case 2: return temporal::date;
        case 3: return temporal::time;
        default: return temporal::none;
    }
}

// with_digits("TIME", 3) gives "TIME(3)"; with 0 digits the bare type name is kept.
std::string with_digits(const char* type, int digits) {
    if (digits == 0) return type;
    return std::string(type) + "(" + std::to_string(digits) + ")";
}

// The number in "TYPE(n)" or "TYPE(p,s)"; 0 without one.
uint32_t type_length(std::string_view type) {
    const size_t open = type.find('(');
    if (open == std::string_view::npos) return 0;
    // strtoul stops at the first non-digit, so "DECIMAL(10,2)" yields 10 and "VARCHAR(40)" yields
    // 40.
    return static_cast<uint32_t>(std::strtoul(std::string(type.substr(open + 1)).c_str(), nullptr, 10));
}

// substr clamps to the string's length, so a type shorter than the prefix compares unequal.
bool starts_with(std::string_view type, std::string_view prefix) { return type.substr(0, prefix.size()) == prefix; }

// 0x and the bytes in upper-case hexadecimal digits.
std::string hex_literal(const std::vector<uint8_t>& bytes) {
    std::string text;
    sql_append_hex(text, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return text;
}

// A default value as a literal of the column on today's servers; "" when it has none.
std::string value_literal(const t_ftd& field, const sql_dialect& dialect) {
    const ole_variant& value = field.def_value;
    switch (value.get_vartype()) {
        case VT_EMPTY:
        case VT_NULL: return "";
        case VT_BSTR: {
            // A char(n) default fills its column as SQL Server stores it: padded with blanks.
            std::string text = value.get_text();
            // Padding counts characters, not bytes: 'ab' as the default of a char(5) column
            // becomes 'ab' plus three blanks.
            const size_t length = tk_utf8_length(text);
            if ((field.native_type == "char" || field.native_type == "nchar") && length < field.size)
                text.append(field.size - length, ' ');
            std::string literal;
            sql_append_text_literal(literal, text);
            return literal;
        }
        // An empty byte array becomes the empty string literal, since hex_literal would leave no
        // digits after 0x.
        case VT_BYTE_ARRAY: return value.get_binary().empty() ? std::string("''") : hex_literal(value.get_binary());
        case VT_DATE: {
            sql_value_change change = sql_value_change::none;
            // The change report is dropped; a default keeps whatever form the column's type
            // allows.
            return "'" + sql_temporal_text(value.st, field, dialect, change) + "'";
        }
        default: {
            const std::string text = value.to_string();
            // A value whose text is not a numeric literal gives no default rather than an unquoted
            // word.
            return sql_is_numeric_literal(text) ? text : std::string();
        }
    }
}

}  // namespace

int sql_fraction_digits(const t_ftd& field, const sql_dialect& dialect) {
    // Only date columns on servers that keep every type have fractional digits; everything else
    // gets 0.
    if (!dialect.keeps_every_type() || field.vartype != VT_DATE) return 0;
    if (field.native_type == "datetime") return 3;
    // datetime2(7) and time(7) are capped at 6, the most the target keeps.
    if (field.native_type == "datetime2" || field.native_type == "time") return std::min<int>(field.time_digits, 6);
    return 0;
}

std::string sql_column_type(const t_ftd& field, const sql_dialect& dialect) {
    if (!dialect.keeps_every_type()) return get_native_type(field.vartype, field.size, field.reserved);
    switch (field.vartype) {
        case VT_DECIMAL: {
            // The declared precision when the source gave it (the reserved value may carry a
            // display length).
            const unsigned precision = field.native_length != 0 ? field.native_length : (field.reserved >> 8) & 0xFF;
            unsigned scale = field.reserved & 0xFF;
            // Without a known precision the column becomes DOUBLE instead of a DECIMAL of guessed
            // size.
            if (precision == 0) return "DOUBLE";
            if (!dialect.mariadb) scale = std::min(scale, 30u);  // MySQL's largest scale
            char text[32];
            std::snprintf(text, sizeof text, "DECIMAL(%u,%u)", precision, scale);
            return text;
        }
        case VT_CY: return field.native_type == "smallmoney" ? "DECIMAL(10,4)" : "DECIMAL(19,4)";
        case VT_BSTR:
            // A VARCHAR holds up to 65,535 bytes: 16,383 characters of utf8mb4.
            if (field.size == 0 || field.size > 16383) return get_native_type(VT_BSTR, field.size, 0);
            return "VARCHAR(" + std::to_string(field.size) + ")";
        case VT_BLOB: {
            if (field.reserved == 1) return "BINARY(16)";  // a GUID
            if (field.native_type == "timestamp" || field.native_type == "rowversion") return "BINARY(8)";
            const uint32_t length = field.native_length != 0 ? field.native_length : field.size;
            // A length of 0 or above 65532 cannot be declared as a sized binary type, so LONGBLOB
            // is used.
            if (length == 0 || length > 65532) return "LONGBLOB";
            return (field.native_type == "binary" ? "BINARY(" : "VARBINARY(") + std::to_string(length) + ")";
        }
        case VT_DATE:
            switch (temporal_kind(field)) {
                case temporal::date: return "DATE";
                case temporal::time: return with_digits("TIME", sql_fraction_digits(field, dialect));
                case temporal::datetime: return with_digits("DATETIME", sql_fraction_digits(field, dialect));
                case temporal::none: break;
            }
            // A date column whose kind cannot be told keeps the classic mapping.
            return get_native_type(VT_DATE, field.size, field.reserved);
        default: return get_native_type(field.vartype, field.size, field.reserved);
    }
}

std::string sql_collation(const t_ftd& field, const sql_dialect& dialect) {
    if (!dialect.keeps_every_type() || field.vartype != VT_BSTR || field.collation.empty()) return "";
    std::string name = field.collation;
    // Upper-casing lets "_bin" and "_BIN", "_cs" and "_CS" match alike.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string charset = dialect.charset_name();
    // A binary source collation wins over any case or accent marks in its name.
    if (name.find("_BIN") != std::string::npos) return charset + "_bin";
    const bool case_sensitive = name.find("_CS") != std::string::npos;
    const bool accent_sensitive = name.find("_AS") != std::string::npos;
    // Other character sets have no accent-aware choice here: case-sensitive gets the binary
    // collation, anything else the default.
    if (charset != "utf8mb4") return case_sensitive ? charset + "_bin" : "";
    // Example: "Latin1_General_CS_AS" on MariaDB 10.10.1 or later gives utf8mb4_uca1400_as_cs.
    if (dialect.mariadb && dialect.version >= sql_pack_version(10, 10, 1)) {
        if (accent_sensitive) return case_sensitive ? "utf8mb4_uca1400_as_cs" : "utf8mb4_uca1400_as_ci";
        return case_sensitive ? "utf8mb4_uca1400_ai_cs" : "";
    }
    if (!dialect.mariadb && dialect.version >= sql_pack_version(8, 0, 1)) {
        // No accent-insensitive, case-sensitive collation: the accent-sensitive one keeps apart
        // all that the source keeps apart.
        if (case_sensitive) return "utf8mb4_0900_as_cs";
        return accent_sensitive ? "utf8mb4_0900_as_ci" : "";
    }
    return case_sensitive ? "utf8mb4_bin" : "";
}

std::string sql_collation_clause(const t_ftd& field, const sql_dialect& dialect) {
    const std::string collation = sql_collation(field, dialect);
    // Outside a utf8mb4 dump, the clause is just the collation chosen for the known server.
    if (!dialect.dump || dialect.charset_name() != "utf8mb4") return collation.empty() ? "" : " COLLATE " + collation;
    std::string name = field.collation;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A dump reads the source collation itself instead of sql_collation, since the server version
    // is not known.
    if (!dialect.keeps_every_type() || field.vartype != VT_BSTR || name.empty()) return "";
    if (name.find("_BIN") != std::string::npos || name.find("_CS") != std::string::npos) return " COLLATE utf8mb4_bin";
    if (name.find("_AS") == std::string::npos) return "";
    return " /*!80001 COLLATE utf8mb4_0900_as_ci */ /*M!101001 COLLATE utf8mb4_uca1400_as_ci */";
}

bool sql_is_long_type(std::string_view type) {
    // Only exact names match: "TEXT(10)" or "VARCHAR(10)" answer false.
    for (std::string_view long_type :
         {"TINYTEXT", "TEXT", "MEDIUMTEXT", "LONGTEXT", "TINYBLOB", "BLOB", "MEDIUMBLOB", "LONGBLOB"})
        if (type == long_type) return true;
    return false;
}

uint32_t sql_key_bytes(const t_ftd& field, std::string_view type) {
    // A utf8mb4 character counts four bytes: VARCHAR(40) gives 160.
    if (starts_with(type, "VARCHAR(") || starts_with(type, "CHAR(")) return 4 * type_length(type);
    if (starts_with(type, "BINARY(") || starts_with(type, "VARBINARY(")) return type_length(type);
    // Types without a length in parentheses count their field size, at least 8.
    return std::max<uint32_t>(field.size, 8);
}

uint32_t sql_row_bytes(const t_ftd& field, std::string_view type) {
    if (sql_is_long_type(type)) return 12;
    if (starts_with(type, "VARCHAR(")) {
        const uint32_t bytes = 4 * type_length(type);
        // The length prefix is one byte up to 255 bytes and two above: VARCHAR(40) gives 161,
        // VARCHAR(100) gives 402.
        return bytes + (bytes > 255 ? 2 : 1);
    }
    if (starts_with(type, "VARBINARY(")) {
        const uint32_t bytes = type_length(type);
        return bytes + (bytes > 255 ? 2 : 1);
    }
    if (starts_with(type, "BINARY(") || starts_with(type, "CHAR(")) return 4 * type_length(type);
    if (starts_with(type, "DECIMAL(")) return 30;
    return std::max<uint32_t>(field.size, 8);
}

std::string sql_default_text(const t_ftd& field, std::string_view type, const sql_dialect& dialect,
                             std::string& not_kept) {
    // Cleared first so that an empty not_kept after return means nothing was lost.
    not_kept.clear();
    const std::string server = dialect.describe();
    // Each loss records its reason and returns "", so the column gets no DEFAULT clause.
    auto lost = [&](const std::string& why) {
        not_kept = why;
        return std::string();
    };
    switch (field.def_kind) {
        case t_def_kind::null:
            // NULL is what a nullable column gets anyway; a NOT NULL column cannot have it.
            return field.b_not_null ? std::string() : std::string("NULL");
        case t_def_kind::expression: {
            // An expression SQL Server computes for every row that takes it: as the destination's
            // expression default, or as the literal it comes to (CONVERT([bit],(0)) is 0).
            if (!dialect.keeps_every_type())
                return lost("its expression " + field.def_text + " has no equivalent on " + server);
            const tsql_translation translation = tsql_translate_expression(
                field.def_text, dialect, tsql_names{}, tsql_use::default_value, sql_expression_type(field));
            if (!translation.ok)
                return lost("its expression " + field.def_text + " is not translated: " + translation.reason);
            // A translation that is a plain number is used as a literal, which every server takes
            // for non-TEXT/BLOB columns.
            if (sql_is_numeric_literal(translation.sql) && !sql_is_long_type(type)) return translation.sql;
            // Anything else needs the parenthesized expression form, which only servers with
            // expression defaults take.
            if (dialect.expression_defaults()) return "(" + translation.sql + ")";
            return lost("its expression " + field.def_text + " has no equivalent on " + server);
        }
        // Plain values are handled after the switch.
        case t_def_kind::value: break;
        // The remaining kinds are the clock and new-GUID functions, each kept only where the
        // column type and server allow it.
        default: {
            if (!dialect.keeps_every_type()) return lost(field.def_text + " has no equivalent on " + server);
            const int digits = sql_fraction_digits(field, dialect);
            const std::string fsp = digits ? "(" + std::to_string(digits) + ")" : std::string();
            const bool expressions = dialect.expression_defaults();
            const bool datetime = starts_with(type, "DATETIME"), date = type == "DATE",
                       time = starts_with(type, "TIME");
            if (field.def_kind == t_def_kind::current_time) {
                // CURRENT_TIMESTAMP works on DATETIME without expression defaults; DATETIME(3)
                // gets CURRENT_TIMESTAMP(3) to match its digits.
                if (datetime) return "CURRENT_TIMESTAMP" + fsp;
                if (date && expressions) return "(CURRENT_DATE)";
                if (time && expressions) return "(CURRENT_TIME" + fsp + ")";
            } else if (field.def_kind == t_def_kind::utc_time) {
                if (datetime && expressions) return "(UTC_TIMESTAMP" + fsp + ")";
                if (date && expressions) return "(UTC_DATE)";
                if (time && expressions) return "(UTC_TIME" + fsp + ")";
            } else if (field.def_kind == t_def_kind::new_guid) {
                // The 16 bytes of a new GUID's text form, as GUID values are written.
                if (type == "BINARY(16)" && expressions) return "(UNHEX(REPLACE(UUID(),'-','')))";
            }
            // Any function/type combination not matched above, such as a clock default on a
            // non-date column, is reported as lost.
            return lost(field.def_text + " has no equivalent for a " + std::string(type) + " column on " + server);
        }
    }
    // No value means no DEFAULT clause, and nothing is reported as lost.
    if (field.def_value.is_empty()) return "";
    if (!dialect.keeps_every_type()) {
        // The classic forms; an empty text stays an empty text.
        if (field.vartype == VT_BSTR && field.def_value.get_vartype() == VT_BSTR && field.def_value.get_text().empty())
            return "''";
        return make_mysql_def_val(field);
    }
    const std::string literal = value_literal(field, dialect);
    if (literal.empty()) return "";
    if (!sql_is_long_type(type)) return literal;
    // TEXT and BLOB columns take a literal default on MariaDB from 10.2.1, an expression on
    // MySQL from 8.0.13.
    if (dialect.long_column_defaults()) return literal;
    if (dialect.expression_defaults()) return "(" + literal + ")";
    return lost("a " + std::string(type) + " column takes no default on " + server);
}

sql_temporal_form sql_temporal_form_of(const t_ftd& field, const sql_dialect& dialect) {
    sql_temporal_form form;
    // Servers that do not keep every type always get the classic form.
    switch (dialect.keeps_every_type() ? temporal_kind(field) : temporal::none) {
        case temporal::none: form.kind = sql_temporal_form::classic; break;
        case temporal::date: form.kind = sql_temporal_form::date; break;
        case temporal::time: form.kind = sql_temporal_form::time; break;
        case temporal::datetime: form.kind = sql_temporal_form::datetime; break;
    }
    form.digits = sql_fraction_digits(field, dialect);
    return form;
}

namespace {

// `count` decimal digits of `value` (its last ones), with leading zeros, at `at`; after them.
char* put_digits(char* at, uint32_t value, int count) {
    for (int digit = count - 1; digit >= 0; --digit) {
        at[digit] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + count;
}

}  // namespace

void sql_append_temporal(std::string& out, const ole_systemtime& value, sql_temporal_form form,
                         sql_value_change& change) {
    // Reset first, so a value written exactly reports none.
    change = sql_value_change::none;
    // The classic text is also used when the column keeps no fraction but the value has one, so
    // the value is rounded to the second.
    if (form.kind == sql_temporal_form::classic || (form.digits == 0 && value.fraction_100ns != 0)) {
        // The classic text: the second rounded, within its day.
        if (value.fraction_100ns != 0) change = sql_value_change::rounded_to_second;
        out += ole_date(value).to_string();
        return;
    }
    // Written into a buffer of its own and appended once.
    char text[32];
    char* at = text;
    // A time column writes only the time of day, with no date part.
    if (form.kind != sql_temporal_form::time) {
        // A year of five digits ("%04d" writes them all) is no date a server takes; written as is.
        if (value.wYear > 9999)
            out += std::to_string(value.wYear);
        else
            at = put_digits(at, value.wYear, 4);
        *at++ = '-';
        at = put_digits(at, value.wMonth, 2);
        *at++ = '-';
        at = put_digits(at, value.wDay, 2);
        if (form.kind == sql_temporal_form::date) {
            // A DATE column stops after the day; the time and any fraction are not written.
            out.append(text, at);
            return;
        }
        *at++ = ' ';
    }
    at = put_digits(at, value.wHour, 2);
    *at++ = ':';
    at = put_digits(at, value.wMinute, 2);
    *at++ = ':';
    at = put_digits(at, value.wSecond, 2);
    if (form.digits > 0) {
        uint32_t divisor = 1;
        // The fraction has seven digits of 100 ns; with 3 digits the divisor is 10000, so 1234567
        // is written as .123 and the cut remainder 4567 reports digits_cut.
        for (int digit = form.digits; digit < 7; ++digit) divisor *= 10;
        if (value.fraction_100ns % divisor != 0) change = sql_value_change::digits_cut;
        *at++ = '.';
        // put_digits keeps the last digits of its value with leading zeros: 7 with count 2 gives
        // "07", 12345 with count 4 gives "2345".
        at = put_digits(at, value.fraction_100ns / divisor, form.digits);
    }
    out.append(text, at);
}

std::string sql_temporal_text(const ole_systemtime& value, const t_ftd& field, const sql_dialect& dialect,
                              sql_value_change& change) {
    std::string out;
    sql_append_temporal(out, value, sql_temporal_form_of(field, dialect), change);
    return out;
}

std::string sql_comment_literal(std::string_view text) {
    std::string literal = "'";
    // The text is escaped rather than hex-encoded, since a COMMENT takes no hexadecimal literal.
    sql_append_escaped(literal, text);
    literal += '\'';
    return literal;
}

std::string sql_column_comment_clause(const t_ftd& field, const sql_dialect& dialect) {
    // Older servers, and columns without a description, get no COMMENT clause.
    if (!dialect.keeps_every_type() || field.comment.empty()) return "";
    return " COMMENT " + sql_comment_literal(field.comment);
}
