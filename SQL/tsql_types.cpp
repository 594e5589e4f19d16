/*
 * Turns T-SQL type names and sizes into tsql_data_type values, works out the result types of
 * arithmetic, concatenation and mixed-type expressions, reads date and time strings, and writes
 * dates as literals rounded to a target type. tsql_parse_type and tsql_cast_type both split the
 * text into a name and size strings and pass them to make_type, which looks the name up in
 * base_rows and then in alias_rows. The expression functions pick the operand whose base has the
 * higher precedence in base_rows. tsql_read_datetime splits the text with date_tokens, matches one
 * of several date layouts, and passes the leftover tokens to read_time. tsql_datetime_literal
 * converts the value to a day count with days_from_civil, rounds it, and converts back with
 * civil_from_days.
 */
#include "tsql_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

// Copies the text and uppercases it one byte at a time. The cast to unsigned char keeps bytes
// above 127 from being passed to toupper as negative values.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Lowercases a copy in the same way. Type names, month names and AM/PM are compared through this,
// so those matches ignore case.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The base types by name, with the precedence of "Data type precedence (Transact-SQL)" (higher
// wins) and, for numbers, their own precision and scale.
struct base_row {
    // The key that row_of matches on. It appears once per row.
    tsql_base base;
    const char* name;
    // Compared by tsql_precedence; the higher number wins. The values run from 29 for sql_variant
    // down to 1 for binary.
    int precedence;
    // The default precision and scale that tsql_data_type::of copies into a new type. The decimal
    // arithmetic also uses them as the digits of non-decimal operands, so int acts as (10,0) and
    // money as (19,4).
    uint8_t precision, scale;
};

// Rows are listed by precedence, highest first. Lookups scan the whole array linearly, so the
// order affects only readability.
constexpr std::array base_rows = {
    base_row{tsql_base::sql_variant, "sql_variant", 29, 0, 0},
    base_row{tsql_base::xml, "xml", 28, 0, 0},
    base_row{tsql_base::datetimeoffset, "datetimeoffset", 27, 0, 7},
    base_row{tsql_base::datetime2, "datetime2", 26, 0, 7},
    base_row{tsql_base::datetime, "datetime", 25, 0, 3},
    base_row{tsql_base::smalldatetime, "smalldatetime", 24, 0, 0},
    base_row{tsql_base::date, "date", 23, 0, 0},
    base_row{tsql_base::time, "time", 22, 0, 7},
    base_row{tsql_base::float_, "float", 21, 53, 0},
    base_row{tsql_base::real, "real", 20, 24, 0},
    base_row{tsql_base::decimal, "decimal", 19, 18, 0},
    base_row{tsql_base::money, "money", 18, 19, 4},
    base_row{tsql_base::smallmoney, "smallmoney", 17, 10, 4},
    base_row{tsql_base::bigint, "bigint", 16, 19, 0},
    base_row{tsql_base::int_, "int", 15, 10, 0},
    base_row{tsql_base::smallint, "smallint", 14, 5, 0},
    base_row{tsql_base::tinyint, "tinyint", 13, 3, 0},
    base_row{tsql_base::bit, "bit", 12, 1, 0},
    // ntext 11, text 10, image 9 and timestamp 8 compute as nvarchar(max), varchar(max),
    // varbinary(max) and binary(8).
    base_row{tsql_base::uniqueidentifier, "uniqueidentifier", 7, 0, 0},
    base_row{tsql_base::nvarchar, "nvarchar", 6, 0, 0},
    base_row{tsql_base::nchar, "nchar", 5, 0, 0},
    base_row{tsql_base::varchar, "varchar", 4, 0, 0},
    base_row{tsql_base::char_, "char", 3, 0, 0},
    base_row{tsql_base::varbinary, "varbinary", 2, 0, 0},
    base_row{tsql_base::binary, "binary", 1, 0, 0},
};

// Linear scan. It returns nullptr for a base that has no row, and callers then fall back to
// defaults (precedence 0, no precision).
const base_row* row_of(tsql_base base) {
    for (const base_row& row : base_rows)
        if (row.base == base) return &row;
    return nullptr;
}

// Other names of the same types: synonyms and the types expressions compute as their successors.
struct alias_row {
    const char* name;
    tsql_base base;
    int32_t length;  //!< 0: as written
};

// A nonzero length fixes both the base and the length, and make_type then refuses any size. For
// example, sysname gives nvarchar(128) and sysname(10) is rejected. Rows with length 0 are plain
// synonyms that take sizes as written, so numeric(5,2) gives decimal(5,2).
constexpr std::array alias_rows = {
    alias_row{"numeric", tsql_base::decimal, 0},
    alias_row{"dec", tsql_base::decimal, 0},
    alias_row{"integer", tsql_base::int_, 0},
    alias_row{"double precision", tsql_base::float_, 0},
    alias_row{"character", tsql_base::char_, 0},
    alias_row{"national character", tsql_base::nchar, 0},
    alias_row{"text", tsql_base::varchar, tsql_max_length},
    alias_row{"ntext", tsql_base::nvarchar, tsql_max_length},
    alias_row{"image", tsql_base::varbinary, tsql_max_length},
    alias_row{"timestamp", tsql_base::binary, 8},
    alias_row{"rowversion", tsql_base::binary, 8},
    alias_row{"sysname", tsql_base::nvarchar, 128},
};

// Accepts 1 to 9 ASCII digits only, so the value stays at or below 999999999 and cannot overflow.
// Empty text, signs, inner spaces and ten or more digits fail.
bool parse_size(std::string_view text, int64_t& out) {
    if (text.empty() || text.size() > 9) return false;
    out = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        out = out * 10 + (ch - '0');
    }
    return true;
}

// The type of a name and its sizes; `b_cast`: the defaults of CAST and CONVERT.
std::optional<tsql_data_type> make_type(std::string_view written, const std::vector<std::string>& sizes, bool b_cast,
                                        std::string& reason) {
    // The caller trims only the outer spaces, so a two-word alias such as double precision matches
    // only when written with exactly one space.
    const std::string name = lower(written);
    tsql_base base = tsql_base::unknown;
    int32_t fixed_length = 0;
    // No break is needed because names are unique. Alias rows are checked afterwards and also set
    // fixed_length.
    for (const base_row& row : base_rows)
        if (name == row.name) base = row.base;
    for (const alias_row& row : alias_rows) {
        if (name == row.name) {
            base = row.base;
            fixed_length = row.length;
        }
    }
    if (base == tsql_base::unknown) {
        reason = "the type '" + name + "' is not known";
        return std::nullopt;
    }
    tsql_data_type type = tsql_data_type::of(base);
    // Only the first size is checked for max, ignoring case. A later max fails parse_size as not a
    // number.
    const bool b_max = !sizes.empty() && lower(sizes[0]) == "max";
    // The six string and binary bases, which are the only ones for which too_many lets (max)
    // through.
    const bool b_lengths = base == tsql_base::char_ || base == tsql_base::varchar || base == tsql_base::nchar ||
                           base == tsql_base::nvarchar || base == tsql_base::binary || base == tsql_base::varbinary;
    // More sizes than the type takes, or (max) where it has none.
    auto too_many = [&](size_t allowed) {
        // Example: decimal(max) has one size, which is within the two allowed, but b_max is true
        // and b_lengths false, so it is refused.
        if (sizes.size() <= allowed && (!b_max || b_lengths)) return false;
        reason = "the type '" + name + "' takes no such size";
        return true;
    };
    // Fixed-length aliases (text, ntext, image, timestamp, rowversion, sysname) accept no size at
    // all.
    if (fixed_length != 0) {
        if (too_many(0)) return std::nullopt;
        type.length = fixed_length;
        return type;
    }
    int64_t first = 0, second = 0;
    // A max first size is not parsed, so first stays 0. Every type that could misuse that 0 has
    // already been refused by too_many.
    if (!sizes.empty() && !b_max && !parse_size(sizes[0], first)) {
        reason = "the size of '" + name + "' is not a number";
        return std::nullopt;
    }
    if (sizes.size() > 1 && !parse_size(sizes[1], second)) {
        reason = "the size of '" + name + "' is not a number";
        return std::nullopt;
    }
    switch (base) {
        case tsql_base::char_:
        case tsql_base::varchar:
        case tsql_base::binary:
        case tsql_base::varbinary:
        case tsql_base::nchar:
        case tsql_base::nvarchar: {
            if (too_many(1)) return std::nullopt;
            // The limit is in characters for unicode types and bytes for the others. For example,
            // nvarchar(5000) is refused and varchar(5000) is accepted.
            const int64_t limit = type.is_unicode() ? 4000 : 8000;
            if (b_max) {
                // (max) is accepted only for the variable-length bases. char(max), nchar(max) and
                // binary(max) stop here.
                if (type.is_fixed()) {
                    reason = "'" + name + "(max)' is not a type";
                    return std::nullopt;
                }
                type.length = tsql_max_length;
            } else if (sizes.empty()) {
                // CAST(x AS varchar) gives varchar(30). A declared varchar with no length gives
                // varchar(1).
                type.length = b_cast ? 30 : 1;
            } else if (first < 1 || first > limit) {
                reason = "the length " + std::to_string(first) + " of '" + name + "' is out of range";
                return std::nullopt;
            } else {
                type.length = static_cast<int32_t>(first);
            }
            return type;
        }
        case tsql_base::decimal:
            if (too_many(2)) return std::nullopt;
            // With no sizes the type is decimal(18,0), and second stays 0. With one size, the
            // scale is 0, so decimal(10) gives decimal(10,0). Negative values cannot occur because
            // parse_size accepts digits only.
            if (sizes.empty()) first = 18;
            if (first < 1 || first > 38 || second > first) {
                reason = "the precision or scale of '" + name + "' is out of range";
                return std::nullopt;
            }
            return tsql_data_type::decimal(static_cast<int>(first), static_cast<int>(second));
        case tsql_base::float_:
            // The written precision is not kept. float(1) to float(24) give real with precision
            // 24, float(25) to float(53) give float with precision 53, and no size gives
            // float(53).
            if (too_many(1)) return std::nullopt;
            // float(1) to float(24) is real.
            if (!sizes.empty() && (first < 1 || first > 53)) {
                reason = "the precision of 'float' is out of range";
                return std::nullopt;
            }
            if (!sizes.empty() && first <= 24) return tsql_data_type::of(tsql_base::real);
            return type;
        case tsql_base::time:
        case tsql_base::datetime2:
        case tsql_base::datetimeoffset:
            if (too_many(1)) return std::nullopt;
            if (!sizes.empty()) {
                // A fractional-seconds precision of 0 to 7 replaces the default of 7 from
                // base_rows. time(0) is valid.
                if (first > 7) {
                    reason = "the precision of '" + name + "' is out of range";
                    return std::nullopt;
                }
                type.scale = static_cast<uint8_t>(first);
            }
            return type;
        default:
            // All other bases (int, money, date, xml and so on) take no size and no (max), so
            // int(4) is rejected.
            if (too_many(0)) return std::nullopt;
            return type;
    }
}

}  // namespace

// Reads the flags from substrings of the upper-cased name. _BIN, which also matches _BIN2, makes
// the collation case and accent sensitive. Otherwise it is case sensitive only when _CS appears,
// and accent sensitive unless _AI appears. For example, Latin1_General_CI_AS is neither binary nor
// case sensitive, but it is accent sensitive.
tsql_collation tsql_collation::of(std::string_view name) {
    tsql_collation collation;
    collation.name = std::string(name);
    const std::string upper_name = upper(name);
    collation.binary = upper_name.find("_BIN") != std::string::npos;
    collation.case_sensitive = collation.binary || upper_name.find("_CS") != std::string::npos;
    collation.accent_sensitive = collation.binary || upper_name.find("_AI") == std::string::npos;
    return collation;
}

// The length is stored as given. Bases without a row in base_rows keep the default precision and
// scale of tsql_data_type.
tsql_data_type tsql_data_type::of(tsql_base base, int32_t length) {
    tsql_data_type type;
    type.base = base;
    type.length = length;
    if (const base_row* row = row_of(base)) {
        type.precision = row->precision;
        type.scale = row->scale;
    }
    return type;
}

// Clamps rather than refuses: precision goes into 1 to 38 and scale into 0 to precision. For
// example, decimal(40,50) gives decimal(38,38), and the overflow rules below rely on these bounds.
tsql_data_type tsql_data_type::decimal(int precision, int scale) {
    tsql_data_type type;
    type.base = tsql_base::decimal;
    type.precision = static_cast<uint8_t>(std::clamp(precision, 1, 38));
    type.scale = static_cast<uint8_t>(std::clamp(scale, 0, static_cast<int>(type.precision)));
    return type;
}

tsql_data_type tsql_data_type::text(tsql_base base, int32_t length, const tsql_collation& collation) {
    tsql_data_type type = of(base, length);
    type.collation = collation;
    return type;
}

// bit counts as an integer here, so is_exact_numeric also covers it.
bool tsql_data_type::is_integer() const {
    return base == tsql_base::bit || base == tsql_base::tinyint || base == tsql_base::smallint ||
           base == tsql_base::int_ || base == tsql_base::bigint;
}

bool tsql_data_type::is_exact_numeric() const { return is_integer() || base == tsql_base::decimal || is_money(); }

bool tsql_data_type::is_text() const {
    return base == tsql_base::char_ || base == tsql_base::varchar || base == tsql_base::nchar ||
           base == tsql_base::nvarchar;
}

bool tsql_data_type::is_temporal() const {
    return base == tsql_base::date || base == tsql_base::time || has_date_and_time();
}

bool tsql_data_type::has_date_and_time() const {
    return base == tsql_base::smalldatetime || base == tsql_base::datetime || base == tsql_base::datetime2 ||
           base == tsql_base::datetimeoffset;
}

// Alias names are not kept, so numeric(5,2) is described as decimal(5,2), and a max length shows
// as (max). Every base other than unknown and null must have a row in base_rows, because row_of's
// result is dereferenced here without a check.
std::string tsql_data_type::describe() const {
    if (base == tsql_base::unknown) return "a type not known";
    if (base == tsql_base::null) return "NULL";
    const std::string name = row_of(base)->name;
    if (is_text() || is_binary()) return name + "(" + (is_max() ? std::string("max") : std::to_string(length)) + ")";
    if (base == tsql_base::decimal) return name + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    if (base == tsql_base::time || base == tsql_base::datetime2 || base == tsql_base::datetimeoffset)
        return name + "(" + std::to_string(scale) + ")";
    return name;
}

// Compares exactly the sizes that describe prints. Collation and the precision of non-decimal
// types are ignored.
bool tsql_data_type::same_as(const tsql_data_type& other) const {
    if (base != other.base) return false;
    if (is_text() || is_binary()) return length == other.length;
    if (base == tsql_base::decimal) return precision == other.precision && scale == other.scale;
    if (base == tsql_base::time || base == tsql_base::datetime2 || base == tsql_base::datetimeoffset)
        return scale == other.scale;
    return true;
}

// Only spaces are trimmed, not tabs. Any failure reason from make_type is dropped, so the caller
// receives only nullopt.
std::optional<tsql_data_type> tsql_parse_type(std::string_view declared, std::string_view collation) {
    // name [ (size [, size]) ]
    std::string_view text = declared;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::vector<std::string> sizes;
    std::string_view name = text;
    // A parenthesis anywhere means the sizes must run to the final character. For example,
    // varchar(10) x has no closing ')' at the end and is refused.
    if (const size_t open = text.find('('); open != std::string_view::npos) {
        if (text.back() != ')') return std::nullopt;
        name = text.substr(0, open);
        // The text between the first '(' and the last ')'. Each comma-separated piece is trimmed
        // of spaces, so decimal( 10 , 2 ) gives the sizes 10 and 2.
        std::string_view inside = text.substr(open + 1, text.size() - open - 2);
        while (!inside.empty()) {
            const size_t comma = inside.find(',');
            std::string_view piece = inside.substr(0, comma);
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            sizes.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            inside.remove_prefix(comma + 1);
        }
    }
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string reason;
    std::optional<tsql_data_type> type = make_type(name, sizes, false, reason);
    // Only character types receive the collation. Binary and other types keep the default
    // collation.
    if (type && type->is_text()) type->collation = tsql_collation::of(collation);
    return type;
}

// Uses the CAST and CONVERT defaults, so a character type with no length gets 30. No collation is
// attached here.
std::optional<tsql_data_type> tsql_cast_type(std::string_view name, const std::vector<std::string>& sizes,
                                             std::string& reason) {
    return make_type(name, sizes, true, reason);
}

// 0 for a base with no row, such as null, which is below binary's 1, so any listed type wins
// against it.
int tsql_precedence(tsql_base base) {
    if (const base_row* row = row_of(base)) return row->precedence;
    return 0;
}

bool tsql_integer_range(tsql_base base, long double& low, long double& high) {
    switch (base) {
        case tsql_base::bit: low = 0, high = 1; return true;
        case tsql_base::tinyint: low = 0, high = 255; return true;
        case tsql_base::smallint: low = -32768, high = 32767; return true;
        case tsql_base::int_: low = -2147483648.0L, high = 2147483647.0L; return true;
        case tsql_base::bigint: low = -9223372036854775808.0L, high = 9223372036854775807.0L; return true;
        default: return false;
    }
}

namespace {

// The precision and scale a type has as an operand of decimal arithmetic.
void decimal_digits(const tsql_data_type& type, int& precision, int& scale) {
    precision = type.precision;
    scale = type.scale;
}

// A decimal result of more than 38 digits: multiplication and division keep a scale of up to 6
// where the integral part needs more than 32 digits ("Precision, scale, and length").
tsql_data_type capped_product(int precision, int scale) {
    if (precision <= 38) return tsql_data_type::decimal(precision, scale);
    const int integral = precision - scale;
    if (integral < 32) return tsql_data_type::decimal(38, std::min(scale, 38 - integral));
    return tsql_data_type::decimal(38, std::min(scale, 6));
}

}  // namespace

std::optional<tsql_data_type> tsql_arithmetic_type(char op, const tsql_data_type& left, const tsql_data_type& right,
                                                   std::string& reason) {
    // On equal precedence the left operand wins. That is harmless, because the result depends only
    // on the winner's base unless the base is decimal.
    const tsql_data_type& winner = tsql_precedence(left.base) >= tsql_precedence(right.base) ? left : right;
    if (left.base == tsql_base::bit && right.base == tsql_base::bit) {
        reason = "arithmetic between two bit values, which SQL Server refuses";
        return std::nullopt;
    }
    // A '%' with an approximate operand is refused before the result type is worked out.
    if (op == '%' && (left.is_approximate() || right.is_approximate())) {
        reason = "'%' of a float, which SQL Server refuses";
        return std::nullopt;
    }
    // The result takes the winner's base with default sizes. The winner is bit only when the other
    // operand ranks below it, as in bit + varchar, and the result is then int. For example, money
    // + int gives money and smallint + bigint gives bigint. The operator is not checked on this
    // path.
    if (winner.base != tsql_base::decimal) {
        tsql_data_type type = tsql_data_type::of(winner.base);
        // bit with a number takes the number's type; two integers their larger one.
        if (type.base == tsql_base::bit) type = tsql_data_type::of(tsql_base::int_);
        return type;
    }
    // The winner is decimal. The other operand can be an integer, money, smallmoney or decimal,
    // and it brings its precision and scale from base_rows.
    int p1 = 0, s1 = 0, p2 = 0, s2 = 0;
    decimal_digits(left, p1, s1);
    decimal_digits(right, p2, s2);
    switch (op) {
        case '+':
        case '-': {
            // decimal(10,2) + decimal(5,4): the scale is 4 and the integral part is max(8,1) = 8.
            // With one carry digit the precision is 13, giving decimal(13,4).
            const int scale = std::max(s1, s2);
            const int integral = std::max(p1 - s1, p2 - s2);
            const int precision = scale + integral + 1;
            if (precision <= 38) return tsql_data_type::decimal(precision, scale);
            // The integral part keeps its places; the scale gives way.
            return tsql_data_type::decimal(38, std::max(0, std::min(scale, 38 - integral)));
        }
        // decimal(10,2) * decimal(5,4) gives the raw precision 16 and scale 6, so decimal(16,6)
        // before any cap.
        case '*': return capped_product(p1 + p2 + 1, s1 + s2);
        case '/': {
            // decimal(10,2) / decimal(5,4): the scale is max(6, 2+5+1) = 8 and the precision is
            // 10-2+4+8 = 20, giving decimal(20,8).
            const int scale = std::max(6, s1 + p2 + 1);
            return capped_product(p1 - s1 + s2 + scale, scale);
        }
        case '%': {
            const int scale = std::max(s1, s2);
            // decimal(10,2) % decimal(5,4): the scale is 4 and the precision is min(8,1)+4 = 5,
            // giving decimal(5,4). No cap is applied here beyond the clamp in decimal().
            return tsql_data_type::decimal(std::min(p1 - s1, p2 - s2) + scale, scale);
        }
        default: break;
    }
    // Reached only when the winner is decimal and op is none of + - * / %.
    reason = std::string("the operator '") + op + "' is not known";
    return std::nullopt;
}

// The base comes from the winner's base with default sizes. The length is the sum of both lengths,
// capped for the result's base. For example, varchar(5000) + varchar(5000) gives varchar(8000).
// nvarchar(3000) + varchar(2000) gives nvarchar, and the sum of 5000 is capped at 4000.
tsql_data_type tsql_concatenation_type(const tsql_data_type& left, const tsql_data_type& right) {
    const tsql_data_type& winner = tsql_precedence(left.base) >= tsql_precedence(right.base) ? left : right;
    tsql_data_type type = tsql_data_type::of(winner.base);
    // The left collation is used when known. Otherwise the right one is used even if it is also
    // unknown.
    type.collation = left.collation.known() ? left.collation : right.collation;
    if (left.is_max() || right.is_max()) {
        type.length = tsql_max_length;
    } else {
        const int32_t limit = type.is_unicode() ? 4000 : 8000;
        type.length = std::min(limit, left.length + right.length);
    }
    return type;
}

// Gives the common type of two values, as used when both sides of an expression must share one
// type. NULL gives the other side unchanged, and an unknown side gives a default-constructed
// tsql_data_type.
tsql_data_type tsql_result_type(const tsql_data_type& left, const tsql_data_type& right) {
    if (left.is_null()) return right;
    if (right.is_null()) return left;
    if (!left.known() || !right.known()) return tsql_data_type{};
    const tsql_data_type& winner = tsql_precedence(left.base) >= tsql_precedence(right.base) ? left : right;
    tsql_data_type type = winner;
    // Works like addition but without the carry digit. For example, decimal(10,2) with int (10,0)
    // has scale 2 and an integral part of max(8,10) = 10, giving decimal(12,2). Past 38 digits the
    // integral part is kept and the scale shrinks.
    if (winner.base == tsql_base::decimal) {
        int p1 = 0, s1 = 0, p2 = 0, s2 = 0;
        decimal_digits(left, p1, s1);
        decimal_digits(right, p2, s2);
        const int scale = std::max(s1, s2);
        const int integral = std::max(p1 - s1, p2 - s2);
        if (scale + integral <= 38) return tsql_data_type::decimal(scale + integral, scale);
        return tsql_data_type::decimal(38, std::max(0, 38 - integral));
    }
    // When both sides are character types, or both are binary, the longer length wins and max
    // beats any number. The winner's collation is kept when known. Any other mix keeps the
    // winner's own length.
    if ((left.is_text() && right.is_text()) || (left.is_binary() && right.is_binary())) {
        type.length = left.is_max() || right.is_max() ? tsql_max_length : std::max(left.length, right.length);
        if (!type.collation.known()) type.collation = left.collation.known() ? left.collation : right.collation;
    }
    // An operand of a different base counts as scale 0. For example, datetime2(3) with datetime
    // gives datetime2, because it ranks 26 against 25, and the scale is 3.
    if (type.base == tsql_base::time || type.base == tsql_base::datetime2 || type.base == tsql_base::datetimeoffset)
        type.scale = std::max(left.base == type.base ? left.scale : 0, right.base == type.base ? right.scale : 0);
    return type;
}

// The text is taken as unsigned digits with an optional point or exponent. An e or E anywhere
// makes it a float.
tsql_data_type tsql_number_literal_type(std::string_view text) {
    if (text.find_first_of("eE") != std::string_view::npos) return tsql_data_type::of(tsql_base::float_);
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    if (point == std::string_view::npos) {
        // An integer constant is an int when int holds it, a decimal otherwise.
        if (whole.size() < 10 || (whole.size() == 10 && whole <= "2147483647"))
            return tsql_data_type::of(tsql_base::int_);
        return tsql_data_type::decimal(static_cast<int>(whole.size()), 0);
    }
    const int scale = static_cast<int>(fraction.size());
    // 12.50 gives decimal(4,2). Both .5 and 0.5 give decimal(1,1) because the precision has a
    // floor of 1.
    const int precision = std::max(1, static_cast<int>(whole.size()) + scale);
    return tsql_data_type::decimal(precision, scale);
}

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be in 1 to 12. tsql_read_datetime calls this only after checking the month range.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int year, int month, int day) {
    // January and February count as the last months of the previous year. Each year then runs from
    // March to February, so the leap day falls at the end.
    year -= month <= 2;
    // Works in 400-year eras of 146097 days. Subtracting 399 first makes the division round down
    // for negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // (153*m+2)/5 gives the days before month m when counting from March. March (m=0) is 0 and
    // April (m=1) is 31.
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 moves day 0 from the start of the era's March-based year 0 to the 1970 epoch.
    return era * 146097 + day_of_era - 719468;
}

// The inverse of days_from_civil. It undoes the epoch shift, splits the count into eras, recovers
// the year of the era with its leap corrections, and then recovers the March-based month and day.
void civil_from_days(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February. Those months move back
    // into the next calendar year at the line below.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
}

constexpr std::array month_names = {"january", "february", "march",     "april",   "may",      "june",
                                    "july",    "august",   "september", "october", "november", "december"};

// A month by its English name or its first three letters (us_english); 0: none.
int month_of(std::string_view word) {
    const std::string name = lower(word);
    for (size_t month_idx = 0; month_idx < month_names.size(); ++month_idx) {
        const std::string_view full = month_names[month_idx];
        if (name == full || (name.size() == 3 && full.substr(0, 3) == name)) return static_cast<int>(month_idx) + 1;
    }
    return 0;
}

// The pieces of a text: numbers, words and the separators between them.
struct date_token {
    enum kind_t { number, word, separator } kind;
    std::string text;
};

// Spaces and tabs only split tokens. Each run of digits becomes one number token and each run of
// letters one word token. Any other character becomes a single-character separator, so
// yyyy-mm-ddThh:mi gives number, '-', number, '-', number, word T, number, ':', number.
std::vector<date_token> date_tokens(std::string_view text) {
    std::vector<date_token> tokens;
    for (size_t pos = 0; pos < text.size();) {
        const char ch = text[pos];
        if (ch == ' ' || ch == '\t') {
            ++pos;
            continue;
        }
        size_t end = pos + 1;
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            tokens.push_back({date_token::number, std::string(text.substr(pos, end - pos))});
        } else if (std::isalpha(static_cast<unsigned char>(ch))) {
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
            tokens.push_back({date_token::word, std::string(text.substr(pos, end - pos))});
        } else {
            tokens.push_back({date_token::separator, std::string(1, ch)});
        }
        pos = end;
    }
    return tokens;
}

// More than 9 digits gives -1, which the later range checks refuse. Tokens are never empty, so
// stoi always has digits to read.
int to_int(const std::string& digits) { return digits.size() > 9 ? -1 : std::stoi(digits); }

// A two-digit year by the cutoff 2049: 49 is 2049, 50 is 1950.
int full_year(const std::string& digits) {
    const int year = to_int(digits);
    if (digits.size() > 2) return year;
    return year <= 49 ? 2000 + year : 1900 + year;
}

// Reads hh:mi[:ss[.fffffff | :fff]] [AM|PM] from tokens[pos], filling `out`; false when the
// tokens are no time of day.
bool read_time(const std::vector<date_token>& tokens, size_t pos, tsql_datetime& out) {
    auto number_at = [&](size_t at) { return at < tokens.size() && tokens[at].kind == date_token::number; };
    auto separator_at = [&](size_t at, char ch) {
        return at < tokens.size() && tokens[at].kind == date_token::separator && tokens[at].text[0] == ch;
    };
    // A number with nothing else is refused, because a bare hour needs AM or PM.
    if (!number_at(pos)) return false;
    out.hour = to_int(tokens[pos].text);
    ++pos;
    bool b_colon = false;
    if (separator_at(pos, ':') && number_at(pos + 1)) {
        b_colon = true;
        out.minute = to_int(tokens[pos + 1].text);
        pos += 2;
        if (separator_at(pos, ':') && number_at(pos + 1)) {
            out.second = to_int(tokens[pos + 1].text);
            pos += 2;
            // After a point, the digits are a fraction padded on the right to nanoseconds, so .5
            // gives 500000000. After a colon, the digits are milliseconds padded on the left to
            // three digits, so :5 gives 005 and then 5000000 ns.
            if ((separator_at(pos, '.') || separator_at(pos, ':')) && number_at(pos + 1)) {
                std::string digits = tokens[pos + 1].text;
                // hh:mi:ss:mmm is milliseconds; after a point, a fraction of any length.
                if (tokens[pos].text[0] == ':')
                    digits = std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
                if (digits.size() > 9) return false;
                digits.resize(9, '0');
                out.nanoseconds = std::stoll(digits);
                pos += 2;
            }
        }
    }
    if (pos < tokens.size() && tokens[pos].kind == date_token::word) {
        const std::string half = lower(tokens[pos].text);
        if (half != "am" && half != "pm") return false;
        // The hour must be 1 to 12 before AM or PM. 12 AM gives 0, 12 PM stays 12, and 1 PM gives
        // 13.
        if (out.hour < 1 || out.hour > 12) return false;
        if (half == "am" && out.hour == 12) out.hour = 0;
        if (half == "pm" && out.hour != 12) out.hour += 12;
        ++pos;
    } else if (!b_colon) {
        return false;
    }
    // Any token left after the time, such as a second AM, makes the text invalid.
    if (pos != tokens.size()) return false;
    out.has_time = true;
    return out.hour < 24 && out.minute < 60 && out.second < 60;
}

}  // namespace

// Tries the date layouts in order, checks the calendar date, and then reads any remaining tokens
// as a time of day. date_format gives the order of the numbers as its first three letters.
std::optional<tsql_datetime> tsql_read_datetime(std::string_view text, tsql_base target, std::string_view date_format) {
    tsql_datetime value;
    const std::vector<date_token> tokens = date_tokens(text);
    if (tokens.empty()) {
        // An empty text is 1900-01-01 00:00:00 for the types of old, an error for the others.
        if (target == tsql_base::datetime || target == tsql_base::smalldatetime) return value;
        return std::nullopt;
    }
    // These targets always read a four-digit year first as year-month-day, whatever the DATEFORMAT
    // is.
    const bool b_iso_target =
        target == tsql_base::date || target == tsql_base::datetime2 || target == tsql_base::datetimeoffset;
    auto is = [&](size_t at, date_token::kind_t kind) { return at < tokens.size() && tokens[at].kind == kind; };
    auto sep = [&](size_t at) -> char { return is(at, date_token::separator) ? tokens[at].text[0] : '\0'; };
    size_t rest = 0;  // where the time of day starts
    // A format shorter than three characters falls back to mdy. Any letter other than y or m is
    // treated as the day.
    std::string order(date_format.substr(0, 3));
    if (order.size() != 3) order = "mdy";
    // An 8-digit number not followed by ':' is read as yyyymmdd. An 8-digit number followed by ':'
    // is passed on to read_time as the hour.
    if (is(0, date_token::number) && tokens[0].text.size() == 8 &&
        (tokens.size() == 1 || !is(1, date_token::separator) || sep(1) != ':')) {
        // yyyymmdd, and yyyymmdd hh:mi...
        const std::string& digits = tokens[0].text;
        value.year = to_int(digits.substr(0, 4));
        value.month = to_int(digits.substr(4, 2));
        value.day = to_int(digits.substr(6, 2));
        value.has_date = true;
        rest = 1;
    } else if (is(0, date_token::number) && tokens[0].text.size() == 4 &&
               (sep(1) == '-' || sep(1) == '/' || sep(1) == '.') && is(2, date_token::number) && sep(3) == sep(1) &&
               is(4, date_token::number)) {
        // A four-digit year first: yyyy-mm-dd (ydm when the DATEFORMAT puts the day first).
        value.year = to_int(tokens[0].text);
        int first = to_int(tokens[2].text), second = to_int(tokens[4].text);
        // For example, with DATEFORMAT ydm and a datetime target, yyyy-a-b reads a as the day and
        // b as the month.
        const bool day_first = !b_iso_target && order.find('d') < order.find('m');
        value.month = day_first ? second : first;
        value.day = day_first ? first : second;
        value.has_date = true;
        rest = 5;
        // ISO 8601: yyyy-mm-ddThh:mi:ss
        if (is(rest, date_token::word) && lower(tokens[rest].text) == "t" && sep(1) == '-') {
            value.month = first;
            value.day = second;
            ++rest;
            if (!is(rest, date_token::number)) return std::nullopt;
        }
    } else if (is(0, date_token::number) && (sep(1) == '-' || sep(1) == '/' || sep(1) == '.') &&
               is(2, date_token::number) && sep(3) == sep(1) && is(4, date_token::number)) {
        // Numbers in the DATEFORMAT's order.
        const std::string parts[3] = {tokens[0].text, tokens[2].text, tokens[4].text};
        for (size_t part_idx = 0; part_idx < 3; ++part_idx) {
            switch (order[part_idx]) {
                case 'y': value.year = full_year(parts[part_idx]); break;
                case 'm': value.month = to_int(parts[part_idx]); break;
                default: value.day = to_int(parts[part_idx]); break;
            }
        }
        value.has_date = true;
        rest = 5;
    } else if (is(0, date_token::word) && month_of(tokens[0].text) && is(1, date_token::number)) {
        // Mon dd[,] yyyy
        value.month = month_of(tokens[0].text);
        value.day = to_int(tokens[1].text);
        size_t at = 2;
        // The comma after the day is optional, but the year is required.
        if (sep(at) == ',') ++at;
        if (!is(at, date_token::number)) return std::nullopt;
        value.year = full_year(tokens[at].text);
        value.has_date = true;
        rest = at + 1;
    } else if (is(0, date_token::number) && is(1, date_token::word) && month_of(tokens[1].text) &&
               is(2, date_token::number)) {
        // dd Mon yyyy
        value.day = to_int(tokens[0].text);
        value.month = month_of(tokens[1].text);
        value.year = full_year(tokens[2].text);
        value.has_date = true;
        rest = 3;
    }
    // When no layout matched, has_date stays false and rest stays 0, so the whole text is read as
    // a time below.
    if (value.has_date) {
        // The month is checked before days_in_month is called, so its table index stays in range.
        if (value.month < 1 || value.month > 12 || value.day < 1 || value.year < 1 || value.year > 9999 ||
            value.day > days_in_month(value.year, value.month))
            return std::nullopt;
    }
    if (rest < tokens.size()) {
        const std::vector<date_token> time_tokens(tokens.begin() + static_cast<std::ptrdiff_t>(rest), tokens.end());
        if (!read_time(time_tokens, 0, value)) return std::nullopt;
    }
    if (!value.has_date && !value.has_time) return std::nullopt;
    // A time with no date is accepted for the other targets and keeps the default date fields.
    if (target == tsql_base::date && !value.has_date) return std::nullopt;
    return value;
}

// Works on a day count and seconds since midnight. It rounds the fraction to the target's
// precision, carries any overflow into seconds and then days, checks the target's year range, and
// formats the result as text.
std::optional<std::string> tsql_datetime_literal(const tsql_datetime& given, const tsql_data_type& type) {
    tsql_datetime value = given;
    int64_t days = days_from_civil(value.year, value.month, value.day);
    int64_t seconds = value.hour * 3600 + value.minute * 60 + value.second;
    int64_t fraction = value.nanoseconds;  // of a second, in nanoseconds
    int digits = 0;
    switch (type.base) {
        case tsql_base::datetime: {
            // 1/300 of a second, shown as milliseconds (.000, .003, .007).
            int64_t ticks = (fraction * 300 + 500000000) / 1000000000;
            // A fraction such as .999 rounds to 300 ticks, which becomes the next second.
            if (ticks == 300) {
                ticks = 0;
                ++seconds;
            }
            fraction = (ticks * 10 + 1) / 3 * 1000000;
            digits = 3;
            break;
        }
        case tsql_base::smalldatetime:
            // To the minute: 29.998 seconds down, 29.999 up.
            if (value.second * 1000 + fraction / 1000000 >= 29999) seconds += 60;
            seconds -= seconds % 60;
            fraction = 0;
            break;
        case tsql_base::date: seconds = 0, fraction = 0; break;
        case tsql_base::time:
        case tsql_base::datetime2: {
            // unit is 10^(9-scale). At scale 3 it is 1000000, so 123600000 ns rounds to 124000000.
            digits = type.scale;
            int64_t unit = 1;
            for (int digit_idx = digits; digit_idx < 9; ++digit_idx) unit *= 10;
            fraction = (fraction + unit / 2) / unit * unit;
            if (fraction >= 1000000000) {
                fraction -= 1000000000;
                ++seconds;
            }
            break;
        }
        // Other targets, datetimeoffset included, get no literal.
        default: return std::nullopt;
    }
    if (seconds >= 86400) {
        seconds -= 86400;
        // A time value wraps past midnight without a date. The other types move to the next day.
        if (type.base != tsql_base::time) ++days;
    }
    int year = 0, month = 0, day = 0;
    civil_from_days(days, year, month, day);
    // Checked after the carry, so rounding up at the very end of a range can push the value
    // outside it.
    if (year > 9999) return std::nullopt;
    if (type.base == tsql_base::datetime && year < 1753) return std::nullopt;
    if (type.base == tsql_base::smalldatetime && (year < 1900 || days > days_from_civil(2079, 6, 6)))
        return std::nullopt;
    // The formatted fields are bounded ints, so 64 bytes is more than the output needs.
    char text[64];
    std::string out;
    // time has no date part. date gets only the date part.
    if (type.base != tsql_base::time) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        out = text;
    }
    if (type.base == tsql_base::date) return out;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    if (!out.empty()) out += ' ';
    out += text;
    if (digits > 0) {
        // The fraction is printed as nine zero-padded digits and the first digits characters are
        // kept. For example, 124000000 at scale 3 gives 124, and 7000000 from datetime gives 007.
        std::snprintf(text, sizeof text, "%09lld", static_cast<long long>(fraction));
        std::string fraction_digits(text, static_cast<size_t>(digits));
        // The destination keeps six digits: a seventh is refused unless it is 0.
        if (digits == 7) {
            if (fraction_digits[6] != '0') return std::nullopt;
            fraction_digits.resize(6);
        }
        out += "." + fraction_digits;
    }
    return out;
}
