/*
 * Types a parsed T-SQL expression tree as SQL Server would, then prints it as MySQL or MariaDB SQL
 * that gives the same values. annotate must run over the whole tree first: it sets each node's
 * type and resolved name, records integer value ranges in ranges_ and destination column names in
 * column_dest_, both keyed by node address, and adds hazards. print reads that state, calls
 * convert for each implicit or explicit conversion, and returns a printed pair of SQL text and
 * precedence that wrap uses to add parentheses. Anything without an exact equivalent throws
 * tsql_refused, and dialect_ decides by version which destination features may be used.
 */
#include "tsql_translate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "sql_util.h"
#include "tsql_parse.h"
#include "tsql_translator.h"

namespace tsql_detail {

// Parentheses go around an operand only when it binds more loosely than the place it is put in.
// Binary operators pass their own level for the left operand and level + 1 for the right one, so a
// right operand of equal precedence, such as the b - c of a - (b - c), keeps its parentheses.
std::string wrap(const printed& operand, int min_prec) {
    return operand.prec < min_prec ? "(" + operand.sql + ")" : operand.sql;
}

// Accepts only a number node made of plain digits, so a point, an exponent or a sign gives
// nullopt. At most 18 digits are read, which keeps value * 10 + digit within int64_t, and a value
// above limit also gives nullopt.
std::optional<int64_t> integer_literal(const tsql_node& node, int64_t limit) {
    if (node.kind != tsql_node_kind::number) return std::nullopt;
    if (node.text.empty() || node.text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char ch : node.text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

// Reads -n and +n as well as n. A minus needs a number directly under it, so -(+5) gives nullopt,
// while any chain of unary pluses is unwrapped by recursion down to the number.
std::optional<int64_t> signed_literal(const tsql_node& node) {
    if (node.kind == tsql_node_kind::unary && node.text == "-" && node.args[0]->kind == tsql_node_kind::number) {
        if (auto value = integer_literal(*node.args[0])) return -*value;
        return std::nullopt;
    }
    if (node.kind == tsql_node_kind::unary && node.text == "+") return signed_literal(*node.args[0]);
    return integer_literal(node);
}

// These kinds yield a truth value rather than a value. annotate uses this split to refuse a
// condition where SQL Server expects a value, and a value where it expects a condition.
bool is_predicate(const tsql_node& node) {
    switch (node.kind) {
        case tsql_node_kind::compare:
        case tsql_node_kind::logical:
        case tsql_node_kind::not_op:
        case tsql_node_kind::is_null:
        case tsql_node_kind::in_list:
        case tsql_node_kind::between:
        case tsql_node_kind::like:
        case tsql_node_kind::exists:
        case tsql_node_kind::in_query:
        case tsql_node_kind::quantified: return true;
        default: return false;
    }
}

// One message per hazard kind, each stating how SQL Server and the destination part ways. The
// empty string after the switch is reached only for a value outside the enum.
const char* hazard_text(hazard_kind kind) {
    switch (kind) {
        case hazard_kind::divide_by_zero:
            return "SQL Server stops with an error on a division by zero, where the server gives NULL";
        case hazard_kind::integer_overflow:
            return "SQL Server stops with an arithmetic overflow error where an integer passes the range of its type, "
                   "where the server computes the larger number";
        case hazard_kind::decimal_overflow:
            return "SQL Server stops with an arithmetic overflow error where a number passes the digits of its "
                   "type, where the server gives the largest number of the type";
        case hazard_kind::money_overflow:
            return "SQL Server stops with an arithmetic overflow error where money passes its range, where the "
                   "server computes the larger number";
        case hazard_kind::conversion:
            return "SQL Server stops with an error on a text that is no number, where the server reads it as 0";
        case hazard_kind::datetime_overflow:
            return "SQL Server stops with an error on a date beyond its range, where the server gives NULL";
        case hazard_kind::invalid_argument:
            return "SQL Server stops with an error on a negative length or count, where the server gives a value";
        case hazard_kind::recursion:
            return "SQL Server stops a recursion deeper than 100 levels with an error, where the server goes on";
        case hazard_kind::text_overflow:
            return "SQL Server stops with an error where a number's text is longer than its type, where the server "
                   "gives the longer text";
        case hazard_kind::aggregate_overflow:
            return "SQL Server stops with an arithmetic overflow error where a sum passes the range of its type, "
                   "where the server gives the larger sum";
    }
    return "";
}

// b_view_ selects how names are read: against the scopes and relations of a view's query, or
// against the one table's columns through names_ for defaults and column expressions.
translator::translator(const sql_dialect& dialect, const tsql_names& names, tsql_use use, bool b_view)
    : dialect_(dialect), names_(names), use_(use), b_view_(b_view) {}

// An empty text is written as '' directly. sql_append_text_literal may write the text as
// hexadecimal digits, which the destination reads as a binary string; CONVERT ... USING turns it
// back into text, and it stays binary when the dialect names no character set.
std::string translator::literal(std::string_view text) const {
    if (text.empty()) return "''";
    std::string out;
    sql_append_text_literal(out, text);
    // A text written as hexadecimal digits is a binary string; it is made a text again.
    if (out.compare(0, 2, "0x") == 0 && !dialect_.charset_name().empty())
        out = "CONVERT(" + out + " USING " + dialect_.charset_name() + ")";
    return out;
}

// A hazard is recorded once for each combination of kind, node and caught_on_write. The same kind
// on the same node is kept twice only when one copy is caught on write and the other is not.
void translator::add_hazard(hazard_kind kind, const tsql_node* node, bool caught_on_write) {
    for (const hazard& known : hazards)
        if (known.kind == kind && known.node == node && known.caught_on_write == caught_on_write) return;
    hazards.push_back({kind, node, caught_on_write});
}

// print_like needs REGEXP for patterns with [classes] and refuses them when this is false.
bool translator::regexp_available() const {
    return dialect_.mariadb ? dialect_.version >= sql_pack_version(10, 0, 5)
                            : dialect_.version >= sql_pack_version(8, 0, 4);
}

// convert refuses a conversion to real when CAST ... AS FLOAT is missing, since real arithmetic
// needs single precision.
bool translator::cast_float_available() const {
    return dialect_.mariadb ? dialect_.version >= sql_pack_version(10, 4, 5)
                            : dialect_.version >= sql_pack_version(8, 0, 17);
}

// When false, comparison_side wraps both texts in RTRIM and print_case gives up the simple CASE
// form, so trailing blanks are ignored as SQL Server ignores them.
bool translator::pads_comparisons() const {
    // MySQL 8's utf8mb4_0900 collations compare trailing blanks (NO PAD); the others ignore them.
    return dialect_.mariadb || dialect_.version < sql_pack_version(8, 0, 0);
}

// The largest scale a DECIMAL cast may have on the destination. Conversions and quotients that
// need more digits after the point are refused.
int translator::max_decimal_scale() const { return dialect_.mariadb ? 38 : 30; }

// For example, a value of 12.5 becomes 125000 as a SIGNED integer, then 12.5000 after the division
// and the cast to DECIMAL(19,4).
std::string translator::money_guarded(const std::string& value) const {
    // money is a 64-bit count of 10,000ths: its range is exactly that of BIGINT divided by 10,000.
    return "CAST(CAST((" + value + ") * 10000 AS SIGNED) / 10000 AS DECIMAL(19,4))";
}

namespace {

// Marked [[noreturn]], so callers may use it where a value would be returned, as the no_equivalent
// lambda in convert does.
[[noreturn]] void refuse(const std::string& reason) { throw tsql_refused(reason); }

// Characters of a UTF-8 text as SQL Server counts them: one per character for a non-Unicode
// text (a code page of one byte a character), UTF-16 units for a Unicode one.
int32_t text_length(std::string_view text, bool b_unicode) {
    // Continuation bytes (10xxxxxx) are skipped, so each character counts once at its lead byte. A
    // four-byte sequence (lead byte 0xF0 or above) is a surrogate pair in UTF-16 and counts 2 for
    // a Unicode text; an emoji is 2 in nvarchar and 1 in varchar.
    int32_t length = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const unsigned char ch = static_cast<unsigned char>(text[pos]);
        if ((ch & 0xC0) == 0x80) continue;
        length += b_unicode && ch >= 0xF0 ? 2 : 1;
    }
    return length;
}

// Any byte of 0x80 or above, which is every byte of a multi-byte UTF-8 character, makes the text
// non-ASCII.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// A decimal number's digits before the point a type holds at most.
int integral_digits(const tsql_data_type& type) {
    // Callers compare these counts to decide whether a conversion or an arithmetic result may pass
    // its type's integer part.
    switch (type.base) {
        case tsql_base::bit: return 1;
        case tsql_base::tinyint: return 3;
        case tsql_base::smallint: return 5;
        case tsql_base::int_: return 10;
        case tsql_base::bigint: return 19;
        case tsql_base::money: return 15;
        case tsql_base::smallmoney: return 6;
        // For example, decimal(10,2) holds 8 digits before the point.
        case tsql_base::decimal: return type.precision - type.scale;
        // 309 is above every other count here, so a float never counts as fitting a fixed-size
        // type.
        default: return 309;  // floats, and anything else: any size
    }
}

// The length of SQL Server's text of a value of `type` (style 0) at most.
int32_t text_length_of(const tsql_data_type& type) {
    // The counts include a minus sign, so smallint's -32768 is 6 characters.
    switch (type.base) {
        case tsql_base::bit: return 1;
        case tsql_base::tinyint: return 3;
        case tsql_base::smallint: return 6;
        case tsql_base::int_: return 11;
        case tsql_base::bigint: return 20;
        case tsql_base::decimal:
            // The digits plus a sign, plus a point when there is a scale, plus a leading 0 when
            // every digit is after the point. decimal(5,2) gives 7, as in -123.45, and
            // decimal(3,3) gives 6, as in -0.123.
            return type.precision + 1 + (type.scale > 0 ? 1 : 0) + (type.precision == type.scale ? 1 : 0);
        case tsql_base::money: return 19;
        case tsql_base::smallmoney: return 10;
        case tsql_base::smalldatetime:
        case tsql_base::datetime: return 19;
        case tsql_base::date: return 10;
        // time(3) gives 8 + 1 + 3 = 12 characters, for hh:mm:ss.fff; with scale 0 there is neither
        // a point nor a fraction.
        case tsql_base::time: return 8 + (type.scale ? 1 + type.scale : 0);
        case tsql_base::datetime2: return 19 + (type.scale ? 1 + type.scale : 0);
        case tsql_base::datetimeoffset: return 26 + (type.scale ? 1 + type.scale : 0);
        case tsql_base::uniqueidentifier: return 36;
        default: return tsql_max_length;
    }
}

// CONVERT's date styles that the destination's DATE_FORMAT writes alike.
struct date_style_row {
    // text_of and convert scan the table for a row whose style matches the CONVERT style; a style
    // that has no row is refused.
    int style;
    const char* format;
    bool b_time;  //!< the style writes the time of day
};

// Each style appears once. Styles 20 and 120, and 21, 25 and 121, share one format. b_time decides
// which styles a date or a time value may take.
constexpr date_style_row date_styles[] = {
    {23, "%Y-%m-%d", false},
    {101, "%m/%d/%Y", false},
    {102, "%Y.%m.%d", false},
    {103, "%d/%m/%Y", false},
    {104, "%d.%m.%Y", false},
    {105, "%d-%m-%Y", false},
    {108, "%H:%i:%s", true},
    {110, "%m-%d-%Y", false},
    {111, "%Y/%m/%d", false},
    {112, "%Y%m%d", false},
    {120, "%Y-%m-%d %H:%i:%s", true},
    {20, "%Y-%m-%d %H:%i:%s", true},
    {121, "%Y-%m-%d %H:%i:%s.%f", true},
    {21, "%Y-%m-%d %H:%i:%s.%f", true},
    {25, "%Y-%m-%d %H:%i:%s.%f", true},
};

// The length of the text a DATE_FORMAT format gives (each %x two digits, %Y four, %f six).
int32_t date_format_length(std::string_view format) {
    // Every '%' is taken as the start of a two-character directive, as in each format of
    // date_styles.
    int32_t length = 0;
    for (size_t pos = 0; pos < format.size(); ++pos) {
        if (format[pos] == '%') {
            // "%Y-%m-%d" gives 4 + 1 + 2 + 1 + 2 = 10; "%Y-%m-%d %H:%i:%s.%f" gives 26.
            length += format[pos + 1] == 'Y' ? 4 : format[pos + 1] == 'f' ? 6 : 2;
            ++pos;
        } else {
            ++length;
        }
    }
    return length;
}

// A text literal read as SQL Server reads a number: blanks around, a sign, digits and a point.
// `b_integer`: no point allowed; an empty text is 0 for an integer.
std::optional<std::string> number_of_text(std::string_view text, bool b_integer) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Only spaces count as blanks around the number. An empty text is 0 for an integer target; for
    // the others it has no number, so the caller refuses it.
    if (text.empty()) return b_integer ? std::optional<std::string>("0") : std::nullopt;
    std::string out;
    size_t pos = 0;
    // A leading '+' is dropped and a '-' is kept. A sign with no digits after it gives nullopt
    // further down.
    if (text[0] == '+' || text[0] == '-') {
        if (text[0] == '-') out += '-';
        pos = 1;
    }
    bool b_digits = false, b_point = false;
    for (; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch >= '0' && ch <= '9') {
            b_digits = true;
        } else if (ch == '.' && !b_point && !b_integer) {
            b_point = true;
        } else {
            return std::nullopt;
        }
        out += ch;
    }
    if (!b_digits) return std::nullopt;
    // A leading 0 is added before a bare point, so ".5" becomes "0.5" and "-.5" becomes "-0.5";
    // "5." stays as it is. Exponents and inner blanks give nullopt.
    if (out[0] == '.' || (out[0] == '-' && out.size() > 1 && out[1] == '.')) out.insert(out[0] == '-' ? 1 : 0, "0");
    return out;
}

// The 16 bytes of a uniqueidentifier's text as the destination stores them (the text's digits in
// order); "" when the text is no uniqueidentifier.
std::string guid_bytes(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Braces around the 36 characters are optional, and blanks around them are ignored.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    // The result is empty for anything that is not the 36-character form. The caller checks for
    // that, so an empty result means no uniqueidentifier.
    if (text.size() != 36) return {};
    std::string digits;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        // Dashes must stand exactly at positions 8, 13, 18 and 23 and nowhere else. The 32 hex
        // digits are returned upper-cased in text order, for use as an X'' literal of 16 bytes.
        const bool b_dash = pos == 8 || pos == 13 || pos == 18 || pos == 23;
        if (b_dash != (text[pos] == '-')) return {};
        if (b_dash) continue;
        if (!std::isxdigit(static_cast<unsigned char>(text[pos]))) return {};
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
    }
    return digits;
}

// Wording for refusal messages. Text is tested first, then binary, integer, other numbers and
// dates, so the most specific phrase wins.
const char* kind_phrase(const tsql_data_type& type) {
    if (type.is_text()) return "a text";
    if (type.is_binary()) return "a binary value";
    if (type.is_integer()) return "an integer";
    if (type.is_numeric()) return "a number with a fraction";
    if (type.is_temporal()) return "a date and time";
    return "a value of unknown type";
}

// True when both sides can be compared as they are, with no conversion printed. A NULL or unknown
// side always passes. For example, int against decimal passes, while real against int does not,
// and comparison_side then converts one side.
bool same_comparison_family(const tsql_data_type& left, const tsql_data_type& right) {
    if (left.is_null() || right.is_null() || !left.known() || !right.known()) return true;
    if (left.is_text() && right.is_text()) return true;
    if (left.is_binary() && right.is_binary()) return true;
    if (left.is_exact_numeric() && right.is_exact_numeric()) return true;
    // float pairs with any numeric type except real, and real pairs only with real.
    if (left.base == tsql_base::float_ && right.is_numeric() && right.base != tsql_base::real) return true;
    if (right.base == tsql_base::float_ && left.is_numeric() && left.base != tsql_base::real) return true;
    if (left.base == tsql_base::real && right.base == tsql_base::real) return true;
    if (left.is_temporal() && right.is_temporal() && left.base != tsql_base::datetimeoffset &&
        right.base != tsql_base::datetimeoffset)
        return true;
    return left.base == right.base;
}

}  // namespace

// The range annotate recorded for this node, if any. Otherwise it is the full range of the node's
// integer type, or 0 to 0 when the type is no integer. Because the map is keyed by address, nodes
// must stay where they are between annotate and print.
value_range translator::range_of(const tsql_node& node) const {
    if (auto found = ranges_.find(&node); found != ranges_.end()) return found->second;
    value_range range;
    if (!tsql_integer_range(node.type.base, range.low, range.high)) range.low = range.high = 0;
    return range;
}

// ---- Annotation ----

void translator::annotate(tsql_node& node) {
    // Children are annotated before their parent is checked, since each check reads the children's
    // types. A kind without a case falls out of the switch to the refusal at the end.
    switch (node.kind) {
        case tsql_node_kind::null_value: node.type = tsql_data_type::of(tsql_base::null); return;
        case tsql_node_kind::text: {
            const bool b_unicode = node.national;
            // The length is at least 1, so '' is varchar(1). Beyond 4000 Unicode or 8000 other
            // characters the literal becomes a (max) type.
            int32_t length = std::max<int32_t>(1, text_length(node.text, b_unicode));
            if (length > (b_unicode ? 4000 : 8000)) length = tsql_max_length;
            node.type = tsql_data_type::text(b_unicode ? tsql_base::nvarchar : tsql_base::varchar, length);
            return;
        }
        case tsql_node_kind::number:
            node.type = tsql_number_literal_type(node.text);
            if (node.type.is_integer()) {
                // An integer literal's range is its own value, as low and high alike; arithmetic
                // above it builds its ranges from this.
                const long double value = std::stold(node.text);
                ranges_[&node] = {value, value};
            }
            return;
        case tsql_node_kind::money: node.type = tsql_data_type::of(tsql_base::money); return;
        case tsql_node_kind::binary:
            // node.text holds the bytes themselves, so their count is the length, at least 1.
            node.type =
                tsql_data_type::of(tsql_base::varbinary, std::max<int32_t>(1, static_cast<int32_t>(node.text.size())));
            return;
        case tsql_node_kind::name: annotate_name(node); return;
        case tsql_node_kind::star:
            // '*' is refused in both modes; only the message differs.
            if (!b_view_) refuse("'*' is not an expression");
            refuse("'*' is not a value here");
        case tsql_node_kind::unary: annotate_unary(node); return;
        case tsql_node_kind::binary_op: annotate_binary(node); return;
        case tsql_node_kind::compare:
            annotate(*node.args[0]);
            annotate(*node.args[1]);
            annotate_comparison(node, *node.args[0], *node.args[1]);
            return;
        case tsql_node_kind::logical:
        case tsql_node_kind::not_op:
            // Each operand of AND, OR and NOT must itself be a condition.
            for (tsql_node_ptr& arg : node.args) {
                annotate(*arg);
                if (!is_predicate(*arg)) refuse("a value where SQL Server takes a condition");
            }
            return;
        case tsql_node_kind::is_null:
            annotate(*node.args[0]);
            if (is_predicate(*node.args[0])) refuse("a condition where SQL Server takes a value");
            return;
        case tsql_node_kind::in_list:
        case tsql_node_kind::between:
            for (tsql_node_ptr& arg : node.args) annotate(*arg);
            // Each list item, or each BETWEEN bound, is checked for comparability against the
            // tested value in args[0].
            for (size_t arg_idx = 1; arg_idx < node.args.size(); ++arg_idx)
                annotate_comparison(node, *node.args[0], *node.args[arg_idx]);
            return;
        case tsql_node_kind::like: annotate_like(node); return;
        case tsql_node_kind::case_when: annotate_case(node); return;
        case tsql_node_kind::function: annotate_function(node); return;
        case tsql_node_kind::cast: annotate_cast(node); return;
        case tsql_node_kind::collate: annotate_collate(node); return;
        case tsql_node_kind::subquery:
        case tsql_node_kind::exists:
        case tsql_node_kind::in_query:
        case tsql_node_kind::quantified: annotate_subquery(node); return;
    }
    refuse("the expression cannot be read");
}

// In table mode a name is one part. It is resolved through names_.column when that callback is
// set, and kept as written, with its type unchanged, when it is not. In view mode it has up to
// three parts, and the scopes are searched from the innermost outward, so a correlated reference
// finds an outer query's table.
void translator::annotate_name(tsql_node& node) {
    const std::vector<std::string>& parts = node.parts;
    auto join_parts = [&] {
        std::string joined;
        for (const std::string& part : parts) joined += (joined.empty() ? "" : ".") + part;
        return joined;
    };
    if (!b_view_) {
        if (parts.size() != 1) refuse("the name '" + join_parts() + "' is not a column of the table");
        if (use_ == tsql_use::default_value) refuse("a default that names the column '" + parts[0] + "'");
        // With no column callback the name's type stays as it was, so checks that need a known
        // type pass it by.
        if (!names_.column) {
            node.resolved = quote(parts[0]);
            return;
        }
        const std::optional<tsql_column> column = names_.column(parts[0]);
        if (!column) refuse("the column '" + parts[0] + "' is not known");
        node.resolved = quote(column->name);
        node.type = column->type;
        return;
    }
    // Four parts would be database.schema.table.column.
    if (parts.size() > 4) refuse("the name '" + join_parts() + "' cannot be read");
    if (parts.size() == 4) refuse("the name '" + join_parts() + "' reaches another database");
    const std::string& column = parts.back();
    // Only a one-part name in ORDER BY may be a select-list alias, matched case-insensitively; an
    // alias without a destination name is skipped.
    if (parts.size() == 1 && scope_ && scope_->b_order_by) {
        // ORDER BY may name an alias of the select list.
        for (const relation_column& alias : scope_->aliases) {
            if (!alias.dest.empty() && tsql_lower(alias.name) == tsql_lower(column)) {
                node.resolved = quote(alias.dest);
                node.type = alias.type;
                column_dest_[&node] = alias.dest;
                return;
            }
        }
    }
    // Without the tables' columns an unqualified name is kept as written.
    if (parts.size() == 1 && !names_.table_column) {
        // The name keeps its own spelling both as the printed column and as its destination name.
        node.resolved = quote(column);
        column_dest_[&node] = column;
        return;
    }
    // A scope where no relation matches passes the search on to its outer scope; only a match
    // found twice within one scope is refused as ambiguous.
    for (scope* searched = scope_; searched; searched = searched->outer) {
        const relation* found = nullptr;
        std::optional<relation_column> found_column;
        if (parts.size() == 1) {
            // The one relation of the FROM that has the column.
            for (const relation& from : searched->relations) {
                // A one-part name must belong to exactly one relation of this scope's FROM.
                std::optional<relation_column> match = find_column(from, column);
                if (!match) continue;
                if (found) refuse("the column '" + column + "' is ambiguous");
                found = &from;
                found_column = std::move(match);
            }
            if (!found) continue;
        } else {
            // For table.column the table is matched against each relation's qualifier (its alias).
            // For schema.table.column only base tables match, by schema and name, all
            // case-insensitively.
            const std::string& table = parts[parts.size() - 2];
            const std::string schema = parts.size() == 3 ? parts[0] : std::string();
            for (const relation& from : searched->relations) {
                const bool b_match = schema.empty() ? tsql_lower(from.qualifier) == tsql_lower(table)
                                                    : from.base && tsql_lower(from.schema) == tsql_lower(schema) &&
                                                          tsql_lower(from.name) == tsql_lower(table);
                if (!b_match) continue;
                if (found) refuse("the name '" + join_parts() + "' is ambiguous");
                found = &from;
            }
            if (!found) continue;
            found_column = find_column(*found, column);
            if (!found_column) refuse("the column '" + join_parts() + "' is not known");
        }
        // The printed column is qualified whenever a bare name could bind elsewhere in the output:
        // a qualified source name, several relations, a reference to an outer scope, or any nested
        // query.
        const bool b_qualified =
            parts.size() > 1 || searched->relations.size() > 1 || searched != scope_ || scope_->outer != nullptr;
        // The relation's printed name joined to the destination's column name, which may differ
        // from the name as written.
        node.resolved = (b_qualified ? found->printed + "." : std::string()) + quote(found_column->dest);
        node.type = found_column->type;
        column_dest_[&node] = found_column->dest;
        return;
    }
    // Reached only when no scope has a match.
    if (parts.size() == 1) refuse("the column '" + column + "' is not known");
    refuse("the name '" + join_parts() + "' names no table of the view");
}

// The result has the operand's type. For integers a range is kept, so that an overflow is found
// and later steps know the bounds.
void translator::annotate_unary(tsql_node& node) {
    tsql_node& operand = *node.args[0];
    annotate(operand);
    if (is_predicate(operand)) refuse("a condition where SQL Server takes a value");
    const tsql_data_type& type = operand.type;
    node.type = type;
    // Unary plus keeps the operand's range and adds no checks.
    if (node.text == "+") {
        if (type.is_integer()) ranges_[&node] = range_of(operand);
        return;
    }
    if (type.known() && !type.is_numeric()) refuse("'" + node.text + "' on a value that is not a number");
    // SQL Server refuses '-' on bit, and '~' needs an integer or NULL.
    if (type.base == tsql_base::bit && node.text == "-") refuse("'-' on a bit value, which SQL Server refuses");
    if (node.text == "~" && !type.is_integer() && !type.is_null()) refuse("'~' on a value not known to be an integer");
    // Only integer results carry a range.
    if (!type.is_integer()) return;
    const value_range operand_range = range_of(operand);
    value_range range;
    // Negating swaps the bounds, so -5..10 becomes -10..5.
    if (node.text == "-") {
        range = {-operand_range.high, -operand_range.low};
    } else if (type.base == tsql_base::bit) {
        range = {1 - operand_range.high, 1 - operand_range.low};
    } else if (type.base == tsql_base::tinyint) {
        range = {255 - operand_range.high, 255 - operand_range.low};
    } else {
        range = {-operand_range.high - 1, -operand_range.low - 1};
    }
    long double low = 0, high = 0;
    tsql_integer_range(type.base, low, high);
    // int's -2147483648 negated passes int's high bound, so the hazard is added; the stored range
    // is then clipped to the type.
    if (range.low < low || range.high > high) add_hazard(hazard_kind::integer_overflow, &node, false);
    ranges_[&node] = {std::max(range.low, low), std::min(range.high, high)};
}

// Checks run in a fixed order: concatenation, bit operators, datetime plus days, refusals for
// dates, unknown types and non-numbers, and then the arithmetic type from tsql_arithmetic_type
// with its overflow and division hazards. Both operands are annotated first.
void translator::annotate_binary(tsql_node& node) {
    tsql_node& left = *node.args[0];
    tsql_node& right = *node.args[1];
    annotate(left);
    annotate(right);
    if (is_predicate(left) || is_predicate(right)) refuse("a condition where SQL Server takes a value");
    const std::string& op = node.text;
    // NULL takes the other operand's type.
    const tsql_data_type lt = left.type.is_null() ? right.type : left.type;
    const tsql_data_type rt = right.type.is_null() ? left.type : right.type;
    // NULL + NULL has no type to take from either side.
    if (left.type.is_null() && right.type.is_null()) refuse("'" + op + "' between values of unknown types");
    auto textual = [](const tsql_data_type& type) { return type.is_text() || type.is_binary(); };
    // '+' between two texts, or between two binary values, is concatenation; mixing the two is
    // refused.
    if (op == "+" && textual(lt) && textual(rt)) {
        if (lt.is_text() != rt.is_text()) refuse("'+' between a text and a binary value");
        node.type = tsql_concatenation_type(lt, rt);
        return;
    }
    if (op == "&" || op == "|" || op == "^") {
        if (!lt.is_integer() || !rt.is_integer()) refuse("'" + op + "' on values not known to be integers");
        // The result takes the type of whichever operand ranks higher by tsql_precedence.
        node.type = tsql_data_type::of(tsql_precedence(lt.base) >= tsql_precedence(rt.base) ? lt.base : rt.base);
        // The range found here decides whether print_binary must cast the result back to SIGNED.
        const value_range lr = range_of(left), rr = range_of(right);
        long double low = 0, high = 0;
        tsql_integer_range(node.type.base, low, high);
        // Without negative values the result stays within both operands' bits.
        if (lr.low >= 0 && rr.low >= 0)
            ranges_[&node] = {0, op == "&" ? std::min(lr.high, rr.high) : std::min(high, lr.high + rr.high)};
        else if (op == "&" && (lr.low >= 0 || rr.low >= 0))
            ranges_[&node] = {0, lr.low >= 0 ? lr.high : rr.high};
        // With neither case recorded the node has no entry in ranges_, and print_binary then
        // always adds the cast.
        return;
    }
    // Only datetime and smalldatetime take a day count: date + n, date - n, and n + date. The
    // hazard is marked as caught on write.
    if ((op == "+" || op == "-") && (lt.base == tsql_base::datetime || lt.base == tsql_base::smalldatetime) &&
        rt.is_integer()) {
        // A number added to a datetime counts days.
        node.type = lt;
        add_hazard(hazard_kind::datetime_overflow, &node, true);
        return;
    }
    if (op == "+" && lt.is_integer() && (rt.base == tsql_base::datetime || rt.base == tsql_base::smalldatetime)) {
        node.type = rt;
        add_hazard(hazard_kind::datetime_overflow, &node, true);
        return;
    }
    if (lt.is_temporal() || rt.is_temporal()) refuse("'" + op + "' on a date and time value");
    if (!lt.known() || !rt.known()) {
        if (!lt.known() && !rt.known()) refuse("'" + op + "' between values of unknown types");
        refuse("'" + op + "' with a value of unknown type");
    }
    if (!lt.is_numeric() || !rt.is_numeric()) {
        if (op == "+") refuse("'+' between a text and a number");
        refuse("'" + op + "' on a value that is not a number");
    }
    std::string reason;
    // tsql_arithmetic_type fills reason when the operand types have no SQL Server result type.
    const std::optional<tsql_data_type> type = tsql_arithmetic_type(op[0], lt, rt, reason);
    if (!type) refuse(reason);
    node.type = *type;
    if (op == "/" || op == "%") {
        // A divisor that may be 0: SQL Server stops, the destination's strict write too.
        const bool b_nonzero_literal = (right.kind == tsql_node_kind::number || right.kind == tsql_node_kind::money) &&
                                       right.text.find_first_not_of("0.") != std::string::npos;
        if (!b_nonzero_literal && !right.type.is_null()) add_hazard(hazard_kind::divide_by_zero, &node, true);
    }
    if (node.type.is_integer()) {
        // Integer bounds follow from the operands' ranges. For '*' the extremes lie at the
        // corners: -3..5 times -2..4 gives corners 6, -12, -10 and 20, so -12..20.
        const value_range a = range_of(left), b = range_of(right);
        long double low = 0, high = 0;
        tsql_integer_range(node.type.base, low, high);
        value_range range;
        bool b_overflow = false;
        if (op == "+") {
            range = {a.low + b.low, a.high + b.high};
        } else if (op == "-") {
            range = {a.low - b.high, a.high - b.low};
        } else if (op == "*") {
            const long double corners[] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
            range = {*std::min_element(std::begin(corners), std::end(corners)),
                     *std::max_element(std::begin(corners), std::end(corners))};
        } else if (op == "/") {
            // |quotient| <= |dividend|; only the smallest value divided by -1 passes the range.
            const long double magnitude = std::max(std::fabs(a.low), std::fabs(a.high));
            // The quotient's range is clipped to the type; only the overflow test below needs the
            // unclipped bounds.
            range = {std::max(low, -magnitude), std::min(high, magnitude)};
            // The one integer overflow of division is the type's smallest value divided by -1,
            // possible only when the dividend reaches the low bound and the divisor's range holds
            // -1.
            if (a.low <= low && b.low <= -1 && b.high >= -1) b_overflow = true;
        } else {
            // The remainder is below the divisor and not above the dividend.
            const long double magnitude = std::min(std::max(std::fabs(a.low), std::fabs(a.high)),
                                                   std::max(std::fabs(b.low), std::fabs(b.high)) - 1);
            // The sign follows the dividend. A dividend of -7..20 taken modulo 1..5 gives
            // magnitude min(20, 4) = 4, so -4..4.
            range = {a.low < 0 ? -magnitude : 0, a.high > 0 ? magnitude : 0};
        }
        // A result that may pass the type is a hazard SQL Server stops on; the range is still
        // clipped, so later steps use the type's bounds.
        if (range.low < low || range.high > high) b_overflow = true;
        if (b_overflow) add_hazard(hazard_kind::integer_overflow, &node, false);
        ranges_[&node] = {std::max(range.low, low), std::min(range.high, high)};
        return;
    }
    if (node.type.base == tsql_base::decimal) {
        // A result of more than 38 digits is cut to 38: it may pass them.
        const int i1 = integral_digits(lt), i2 = integral_digits(rt);
        // Only decimal and money have digits after the point; integers count 0.
        const int s1 = lt.base == tsql_base::decimal || lt.is_money() ? lt.scale : 0;
        const int s2 = rt.base == tsql_base::decimal || rt.is_money() ? rt.scale : 0;
        int needed = 0;
        // needed estimates the integer digits the result can reach. A sum gains one digit over the
        // wider operand, a product adds both counts, and a quotient gains the divisor's scale,
        // since 0.01 as a divisor multiplies by 100.
        if (op == "+" || op == "-") needed = std::max(i1, i2) + 1;
        if (op == "*") needed = i1 + i2;
        if (op == "/") needed = i1 + s2;
        if (op == "%") needed = std::min(i1, i2);
        (void)s1;
        // A hazard arises when the result type keeps fewer integer digits than needed.
        if (needed > node.type.precision - node.type.scale) add_hazard(hazard_kind::decimal_overflow, &node, true);
        return;
    }
    if (node.type.is_money()) {
        // money passes its range unless divided by a number of at least 1 or taken modulo.
        const bool b_shrinks =
            op == "%" || (op == "/" && right.kind == tsql_node_kind::number && std::stold(right.text) >= 1);
        // For money (not smallmoney), and only when guards_money() holds, the hazard counts as
        // caught on write, because print_arithmetic then wraps the result in money_guarded.
        if (!b_shrinks)
            add_hazard(hazard_kind::money_overflow, &node, node.type.base == tsql_base::money && guards_money());
    }
}

namespace {

// Whether a value reads a column (or a query); else it is made of constants.
bool reads_column(const tsql_node& node) {
    // A subquery counts as reading a column; otherwise any name anywhere below makes the value
    // non-constant.
    if (node.kind == tsql_node_kind::name || node.query) return true;
    return std::any_of(node.args.begin(), node.args.end(), [](const tsql_node_ptr& arg) { return reads_column(*arg); });
}

// Whether a constant holds a letter (which collations may compare otherwise than their codes).
bool has_letter(const tsql_node& node) {
    // ASCII letters and every byte of a non-ASCII character count as letters, so '123' = '0123'
    // passes while 'a' = 'A' does not.
    if (node.kind == tsql_node_kind::text && std::any_of(node.text.begin(), node.text.end(), [](char ch) {
            return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
        }))
        return true;
    return std::any_of(node.args.begin(), node.args.end(), [](const tsql_node_ptr& arg) { return has_letter(*arg); });
}

}  // namespace

// Called for comparisons, IN items, BETWEEN bounds and simple CASE branches; node is the node any
// conversion hazard is put on.
void translator::annotate_comparison(tsql_node& node, tsql_node& left, tsql_node& right) {
    (void)node;
    // Both sides must be values, not conditions.
    if (is_predicate(left) || is_predicate(right)) refuse("a condition where SQL Server takes a value");
    const tsql_data_type& lt = left.type;
    const tsql_data_type& rt = right.type;
    // Two constant texts compare by the database's collation in SQL Server, by the session's here.
    if (lt.is_text() && rt.is_text() && !reads_column(left) && !reads_column(right) &&
        (has_letter(left) || has_letter(right)))
        refuse("a comparison of two constant texts (SQL Server compares them by the database's collation)");
    // Sides of the same family print without conversion, so nothing more is checked.
    if (same_comparison_family(lt, rt)) return;
    // When the left side is not text the right side is taken, which may not be text either; the
    // next test then fails.
    const tsql_data_type& text_side = lt.is_text() ? lt : rt;
    const tsql_data_type& other_side = lt.is_text() ? rt : lt;
    if (text_side.is_text() && other_side.is_numeric()) {
        const tsql_node& text = lt.is_text() ? left : right;
        // A text literal is converted during translation, where convert refuses one that is not a
        // number. Any other text is converted at run time, and a bad one stops SQL Server.
        if (text.kind != tsql_node_kind::text) add_hazard(hazard_kind::conversion, &node, true);
    }
}

// args holds the tested value first in the simple form, then WHEN/THEN pairs, then an optional
// ELSE. The CASE type folds every result's type through tsql_result_type, starting from NULL.
void translator::annotate_case(tsql_node& node) {
    for (tsql_node_ptr& arg : node.args) annotate(*arg);
    // arg_idx starts at the first WHEN, after the tested value in the simple form.
    size_t arg_idx = 0;
    if (node.simple_case) {
        ++arg_idx;
        if (is_predicate(*node.args[0])) refuse("a condition where SQL Server takes a value");
    }
    // pairs_end is where the WHEN/THEN pairs end, before the ELSE if there is one.
    const size_t pairs_end = node.args.size() - (node.has_else ? 1 : 0);
    tsql_data_type type = tsql_data_type::of(tsql_base::null);
    bool b_unknown = false;
    for (; arg_idx < pairs_end; arg_idx += 2) {
        tsql_node& when = *node.args[arg_idx];
        if (node.simple_case) {
            annotate_comparison(node, *node.args[0], when);
        } else if (!is_predicate(when)) {
            refuse("a value where SQL Server takes a condition");
        }
        const tsql_node& result = *node.args[arg_idx + 1];
        if (is_predicate(result)) refuse("a condition where SQL Server takes a value");
        // Any result of unknown type makes the whole CASE unknown, and print_case then prints each
        // result without converting it.
        if (!result.type.known() && !result.type.is_null()) b_unknown = true;
        type = tsql_result_type(type, result.type);
    }
    if (node.has_else) {
        const tsql_node& result = *node.args.back();
        if (is_predicate(result)) refuse("a condition where SQL Server takes a value");
        if (!result.type.known() && !result.type.is_null()) b_unknown = true;
        type = tsql_result_type(type, result.type);
    }
    // A CASE with only NULL results keeps the NULL type.
    node.type = b_unknown ? tsql_data_type{} : type;
}

// args[0] is the value and args[1], when present, is CONVERT's style, which print_cast reads. The
// target type comes from node.text and node.parts.
void translator::annotate_cast(tsql_node& node) {
    for (tsql_node_ptr& arg : node.args) annotate(*arg);
    if (is_predicate(*node.args[0])) refuse("a condition where SQL Server takes a value");
    std::string reason;
    // A non-empty reason explains the refusal; with an empty one, the type name itself is unknown.
    const std::optional<tsql_data_type> type = tsql_cast_type(node.text, node.parts, reason);
    if (!type) refuse(reason.empty() ? "the type '" + node.text + "' is not known" : reason);
    node.type = *type;
    // A text cast to a text type keeps the value's collation.
    if (node.type.is_text() && node.args[0]->type.is_text()) node.type.collation = node.args[0]->type.collation;
    // A constant text made an integer is that integer.
    const tsql_node& value = *node.args[0];
    // Only a text literal converted to an integer gets a range here. For example CAST(' 12 ' AS
    // int) records 12..12, and an all-blank text records 0..0.
    if (value.kind == tsql_node_kind::text && node.type.is_integer()) {
        std::string digits = value.text;
        digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
        if (digits.empty()) digits = "0";
        char* end = nullptr;
        const long double number = std::strtold(digits.c_str(), &end);
        // A range is recorded only when strtold reads the whole text; otherwise none is kept.
        if (end && *end == '\0') ranges_[&node] = {number, number};
    }
}

// The pattern and escape are checked by print_like, which needs them to be constants.
void translator::annotate_like(tsql_node& node) {
    for (tsql_node_ptr& arg : node.args) annotate(*arg);
    if (is_predicate(*node.args[0])) refuse("a condition where SQL Server takes a value");
}

// The value's type is kept, with the named collation attached. A value of unknown type passes,
// since it may be text.
void translator::annotate_collate(tsql_node& node) {
    annotate(*node.args[0]);
    const tsql_data_type& type = node.args[0]->type;
    // Refuses COLLATE on any value known not to be a text.
    if (type.known() && !type.is_text()) refuse("COLLATE on a value that is not a text");
    node.type = type;
    // print_collate maps these flags to a destination collation, or refuses.
    node.type.collation = tsql_collation::of(node.text);
}

// ---- Conversions ----

std::optional<std::string> translator::text_of(const printed& value, const tsql_data_type& from,
                                               std::optional<int64_t> style, std::string& reason) {
    // Builds SQL Server's text of a non-text value, in the given CONVERT style or style 0. On
    // failure it returns nullopt with reason set, and convert turns that into a refusal.
    const std::string& v = value.sql;
    const int64_t chosen = style.value_or(0);
    // Integers and decimals print the same digits in both systems.
    if (from.is_integer() || from.base == tsql_base::decimal) return "CAST(" + v + " AS CHAR)";
    if (from.is_money()) {
        // Style 0: two decimals, rounded; 1: with commas; 2: four decimals.
        if (chosen == 1) return "FORMAT(" + v + ", 2, 'en_US')";
        if (chosen == 2 || chosen == 126) return "CAST(" + v + " AS CHAR)";
        // Style 0 rounds money to two decimals, so 1.2350 becomes 1.24.
        return "CAST(ROUND(" + v + ", 2) AS CHAR)";
    }
    if (from.base == tsql_base::uniqueidentifier) {
        // CONCAT, not CONCAT_WS: the text of NULL is NULL.
        const std::string hex = "HEX(" + v + ")";
        // The 16 bytes make 32 hex digits, cut as 8-4-4-4-12.
        return "CONCAT(LEFT(" + hex + ", 8), '-', SUBSTRING(" + hex + ", 9, 4), '-', SUBSTRING(" + hex +
               ", 13, 4), '-', SUBSTRING(" + hex + ", 17, 4), '-', RIGHT(" + hex + ", 12))";
    }
    // The text itself is returned unchanged, and only style 0 and the 121 family are accepted.
    if (from.base == tsql_base::datetimeoffset) {
        if (style && *style != 0 && *style != 121 && *style != 21 && *style != 25) {
            reason = "CONVERT with the style " + std::to_string(*style) + " of a datetimeoffset has no equivalent";
            return std::nullopt;
        }
        return v;
    }
    if (from.is_temporal()) {
        const bool b_old = from.base == tsql_base::datetime || from.base == tsql_base::smalldatetime;
        // Style 0, or 100 for datetime and smalldatetime, writes mon dd yyyy hh:miAM. Hour 0 shows
        // as 12, and 9:05 shows as " 9:05AM".
        if (!style || ((chosen == 0 || chosen == 100) && b_old)) {
            if (b_old) {
                // mon dd yyyy hh:miAM, day and hour padded with a blank.
                return "CONCAT(ELT(MONTH(" + v +
                       "), 'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'), ' ', "
                       "LPAD(DAYOFMONTH(" +
                       v + "), 2, ' '), ' ', YEAR(" + v + "), ' ', LPAD(IF(HOUR(" + v + ") % 12 = 0, 12, HOUR(" + v +
                       ") % 12), 2, ' '), ':', LPAD(MINUTE(" + v + "), 2, '0'), IF(HOUR(" + v + ") < 12, 'AM', 'PM'))";
            }
            // date, time, datetime2: ISO text with the type's digits of a second.
            std::string format = from.base == tsql_base::date   ? "%Y-%m-%d"
                                 : from.base == tsql_base::time ? "%H:%i:%s"
                                                                : "%Y-%m-%d %H:%i:%s";
            // A date, and a time or datetime2 of scale 0, has no fraction.
            if (from.base == tsql_base::date || from.scale == 0) return date_text(v, format);
            std::string text = date_text(v, format + ".%f");
            // DATE_FORMAT's %f always writes six digits. datetime2(3) is cut to 19 + 1 + 3 = 23
            // characters.
            const int32_t length = date_format_length(format) + 1 + std::min<int32_t>(from.scale, 6);
            if (from.scale < 6) text = "LEFT(" + text + ", " + std::to_string(length) + ")";
            // Scale 7 is written as six digits and a trailing 0.
            if (from.scale == 7) text = "CONCAT(" + text + ", '0')";
            return text;
        }
        for (const date_style_row& row : date_styles) {
            if (row.style != chosen) continue;
            // A date with a style that writes the time, or a time with one that writes only the
            // date, leaves the loop and is refused below.
            if (from.base == tsql_base::date && row.b_time) break;
            if (from.base == tsql_base::time && !row.b_time) break;
            std::string format = row.format;
            std::string text = date_text(v, format);
            // 121's fraction: milliseconds of datetime, the type's digits of the others.
            if (format.find("%f") != std::string::npos) {
                // For style 121 datetime keeps 3 fraction digits, so the text is 26 - 6 + 3 = 23
                // long. The other types keep their scale, at most 6.
                const int digits = b_old ? 3 : std::min<int>(from.scale, 6);
                const int32_t length = date_format_length(format) - 6 + digits;
                // With no fraction digits, ".%f", the last three characters of the format, is
                // dropped.
                if (digits == 0)
                    text = date_text(v, format.substr(0, format.size() - 3));
                else
                    text = "LEFT(" + text + ", " + std::to_string(length) + ")";
            }
            return text;
        }
        reason = "CONVERT with the style " + std::to_string(chosen) + " has no equivalent";
        return std::nullopt;
    }
    // Floats, binary values and anything else not handled above are refused.
    reason = std::string("SQL Server's text of ") +
             (from.is_approximate() ? "a float"
              : from.is_binary()    ? "a binary value"
                                    : kind_phrase(from)) +
             " has no exact equivalent";
    return std::nullopt;
}

std::string translator::date_text(const std::string& value, std::string_view format) const {
    // DATE_FORMAT is refused in a CHECK constraint and a STORED column (it reads the session's
    // locale): there the same digits are put together from the parts.
    if (b_view_) return "DATE_FORMAT(" + value + ", " + literal(format) + ")";
    // Outside a view the text is built from the parts: "%Y-%m-%d" becomes CONCAT of LPAD(YEAR(v),
    // 4, '0'), '-', LPAD(MONTH(v), 2, '0'), '-', and LPAD(DAYOFMONTH(v), 2, '0').
    std::vector<std::string> pieces;
    std::string text;
    for (size_t pos = 0; pos < format.size(); ++pos) {
        if (format[pos] != '%') {
            text += format[pos];
            continue;
        }
        // Literal characters between directives are collected into a single text literal.
        if (!text.empty()) pieces.push_back(literal(text)), text.clear();
        switch (format[++pos]) {
            case 'Y': pieces.push_back("LPAD(YEAR(" + value + "), 4, '0')"); break;
            case 'm': pieces.push_back("LPAD(MONTH(" + value + "), 2, '0')"); break;
            case 'd': pieces.push_back("LPAD(DAYOFMONTH(" + value + "), 2, '0')"); break;
            case 'H': pieces.push_back("LPAD(HOUR(" + value + "), 2, '0')"); break;
            case 'i': pieces.push_back("LPAD(MINUTE(" + value + "), 2, '0')"); break;
            case 's': pieces.push_back("LPAD(SECOND(" + value + "), 2, '0')"); break;
            // Any directive not listed, which in these formats is only %f, becomes six digits of
            // microseconds.
            default: pieces.push_back("LPAD(MICROSECOND(" + value + "), 6, '0')"); break;
        }
    }
    if (!text.empty()) pieces.push_back(literal(text));
    std::string joined;
    for (const std::string& piece : pieces) joined += (joined.empty() ? "" : ", ") + piece;
    // A single piece needs no CONCAT.
    return pieces.size() == 1 ? pieces[0] : "CONCAT(" + joined + ")";
}

// Characters 1 to 10 are the date and 12 to 19 the time of day; the fraction and the offset are
// dropped.
std::string translator::local_of(const std::string& value) const {
    // "2020-01-02 03:04:05.1234567 +05:30": its date and its time of day, to the second (a cast
    // of a text to a datetime is refused in a STORED column: it reads the session's sql_mode).
    return "TIMESTAMPADD(SECOND, TIME_TO_SEC(SUBSTRING(" + value + ", 12, 8)), CAST(LEFT(" + value + ", 10) AS DATE))";
}

std::string translator::utc_of(const std::string& value) const {
    // The local time less its offset, to the second.
    const std::string offset = "RIGHT(" + value + ", 6)";
    // The offset is the last six characters, "+hh:mm", worth hh * 60 + mm minutes with the sign
    // reversed. "+05:30" subtracts 330 minutes.
    return "TIMESTAMPADD(MINUTE, IF(LEFT(" + offset + ", 1) = '-', 1, -1) * (SUBSTRING(" + offset +
           ", 2, 2) * 60 + SUBSTRING(" + offset + ", 5, 2)), " + local_of(value) + ")";
}

// Returns "" where the destination has no matching collation; print_collate then refuses the
// COLLATE.
std::string translator::collation_for(const tsql_collation& collation) const {
    // Any binary collation maps to utf8mb4_bin, whatever its case and accent flags.
    if (collation.binary) return "utf8mb4_bin";
    if (dialect_.mariadb && dialect_.version >= sql_pack_version(10, 10, 1)) {
        if (collation.accent_sensitive)
            return collation.case_sensitive ? "utf8mb4_uca1400_as_cs" : "utf8mb4_uca1400_as_ci";
        return collation.case_sensitive ? "utf8mb4_uca1400_ai_cs" : "utf8mb4_uca1400_ai_ci";
    }
    if (!dialect_.mariadb && dialect_.version >= sql_pack_version(8, 0, 1)) {
        // MySQL 8 has no collation that is case-sensitive but accent-insensitive, so that case
        // gives "".
        if (collation.case_sensitive) return collation.accent_sensitive ? "utf8mb4_0900_as_cs" : "";
        return collation.accent_sensitive ? "utf8mb4_0900_as_ci" : "utf8mb4_0900_ai_ci";
    }
    // Older versions get "", so every COLLATE other than a binary one is refused there.
    return "";
}

// Prints a node as a value of type to, or refuses. The order matters: NULL, unknown types and same
// types come first, then text and number constants converted during translation, and then a branch
// per target family. Each branch either gives SQL that matches SQL Server's result, adds a hazard
// where only SQL Server would stop, or refuses.
printed translator::convert(const tsql_node& node, const tsql_data_type& to, bool b_explicit,
                            std::optional<int64_t> style) {
    const tsql_data_type& from = node.type;
    printed out;
    const std::string target = "'" + to.describe() + "'";
    // Declared to return printed so a branch can return it. refuse never returns.
    auto no_equivalent = [&]() -> printed {
        refuse("a conversion to " + target + (from.known() ? " from " + from.describe() : std::string()) +
               " has no exact equivalent");
    };
    // An integer's text too long for a Unicode type, or another value's text too long for any
    // type, is a run-time error in SQL Server and is recorded as a hazard.
    auto text_too_long = [&]() { add_hazard(hazard_kind::text_overflow, &node, false); };
    // NULL converts to NULL for every target.
    if (from.is_null()) {
        out.sql = "NULL";
        return out;
    }
    if (!from.known()) {
        // A value of unknown type prints unchanged only when the target is unknown too.
        if (!to.known()) return print(node);
        refuse("a conversion to " + target + " of a value of unknown type");
    }
    // A value already of the target type prints unchanged.
    if (from.same_as(to) && !(style && to.is_text() && !from.is_text())) return print(node);

    // Constants are converted here, as SQL Server converts them.
    if (node.kind == tsql_node_kind::text) {
        const std::string& text = node.text;
        // A text constant becomes a DATE, TIME or TIMESTAMP literal. It is read as SQL Server
        // reads dates under names_.date_format, and refused when SQL Server would not read it or
        // the destination cannot keep it.
        if (to.is_temporal()) {
            if (to.base == tsql_base::datetimeoffset) refuse("a datetimeoffset written as text has no equivalent");
            const std::optional<tsql_datetime> value = tsql_read_datetime(text, to.base, names_.date_format);
            if (!value) refuse("the text '" + text + "' is no " + to.describe() + " SQL Server reads");
            const std::optional<std::string> shown = tsql_datetime_literal(*value, to);
            if (!shown) refuse("the date '" + text + "' is beyond what the destination keeps of a " + to.describe());
            const char* keyword = to.base == tsql_base::date   ? "DATE"
                                  : to.base == tsql_base::time ? "TIME"
                                                               : "TIMESTAMP";
            out.sql = std::string(keyword) + literal(*shown);
            return out;
        }
        if (to.base == tsql_base::bit) {
            const std::string lower = tsql_lower(text);
            // 'true' and 'false' in any case are bit values. Any other text must be a number:
            // '-0.0' gives 0 and ' 2 ' gives 1.
            if (lower == "true" || lower == "false") {
                out.sql = lower == "true" ? "1" : "0";
                return out;
            }
            const std::optional<std::string> number = number_of_text(text, false);
            if (!number) refuse("the text '" + text + "' is no bit value: SQL Server stops with an error");
            out.sql = number->find_first_not_of("-0.") == std::string::npos ? "0" : "1";
            return out;
        }
        if (to.is_numeric()) {
            // The text's number is made a number node without its sign and annotated for its
            // literal type. It is converted like any constant, and the sign is put back, so ' -12
            // ' to int prints -12.
            const std::optional<std::string> number = number_of_text(text, to.is_integer());
            if (!number) refuse("the text '" + text + "' is no " + to.describe() + ": SQL Server stops with an error");
            tsql_node constant;
            constant.kind = tsql_node_kind::number;
            constant.text = (*number)[0] == '-' ? number->substr(1) : *number;
            annotate(constant);
            printed value = convert(constant, to, true);
            if ((*number)[0] == '-') value.sql = "-" + wrap(value, prec_unary), value.prec = prec_unary;
            return value;
        }
        if (to.base == tsql_base::uniqueidentifier) {
            const std::string digits = guid_bytes(text);
            if (digits.empty())
                refuse("the text '" + text + "' is no uniqueidentifier: SQL Server stops with an error");
            // Written as a hex literal of the 16 bytes.
            out.sql = "X'" + digits + "'";
            return out;
        }
        // An N'' constant put into a non-Unicode type is accepted only when it is ASCII. It is
        // then converted again as a plain text literal.
        if (to.is_text() && node.national && !to.is_unicode()) {
            // SQL Server writes characters its code page lacks otherwise: ASCII is kept.
            if (!is_ascii(text)) refuse("a Unicode text with characters beyond ASCII converted to " + to.describe());
            tsql_node narrow;
            narrow.kind = tsql_node_kind::text;
            narrow.text = text;
            annotate(narrow);
            return convert(narrow, to, b_explicit, style);
        }
    }
    if (node.kind == tsql_node_kind::number && to.base == tsql_base::bit) {
        // A number constant is 1 unless all its characters are 0s and points.
        out.sql = node.text.find_first_not_of("0.") == std::string::npos ? "0" : "1";
        return out;
    }
    // An integer literal converted to an integer type is checked at translation time. CAST(300 AS
    // tinyint) is refused, since SQL Server stops on it.
    if (node.kind == tsql_node_kind::number && from.is_exact_numeric() && to.is_exact_numeric() &&
        to.base != tsql_base::bit) {
        if (to.is_integer() && from.is_integer()) {
            const value_range range = range_of(node);
            long double low = 0, high = 0;
            tsql_integer_range(to.base, low, high);
            if (range.low < low || range.high > high)
                refuse("the number " + node.text + " passes the range of " + to.describe());
            return print(node);
        }
    }

    // Everything below converts the printed value at run time.
    const printed value = print(node);
    if (to.is_text()) {
        const int32_t length = to.length;
        std::string text;
        if (from.is_text()) {
            // A Unicode text into a non-Unicode type is refused unless it is a constant, which was
            // handled above.
            if (from.is_unicode() && !to.is_unicode())
                refuse("a conversion of a Unicode text to " + to.describe() +
                       " (SQL Server writes characters its code page lacks as '?' or a look-alike)");
            text = value.sql;
            // A text that may be longer is cut with LEFT for a varying target. For a fixed target
            // the RPAD below both cuts and pads to the length.
            if (!to.is_max() && (from.is_max() || from.length > length) && !to.is_fixed())
                text = "LEFT(" + text + ", " + std::to_string(length) + ")";
        } else {
            std::string reason;
            const std::optional<std::string> written = text_of(value, from, style, reason);
            if (!written) refuse(reason);
            text = *written;
            // natural is the longest text SQL Server writes for the type, or for the style when
            // one is given.
            int32_t natural = text_length_of(from);
            if (style && from.is_temporal()) {
                for (const date_style_row& row : date_styles)
                    if (row.style == *style) natural = date_format_length(row.format);
            }
            if (!to.is_max() && natural > length) {
                // For example CAST(12345 AS char(3)) gives '*' in SQL Server, and here too.
                if (from.is_integer()) {
                    // "*" when an integer's text is too long for char and varchar; an error for the
                    // Unicode types.
                    if (!to.is_unicode())
                        text = "IF(CHAR_LENGTH(" + text + ") > " + std::to_string(length) + ", '*', " + text + ")";
                    else
                        text_too_long();
                } else if (from.is_temporal()) {
                    // A date's text is cut silently to the target length, as SQL Server cuts it.
                    text = "LEFT(" + text + ", " + std::to_string(length) + ")";
                } else {
                    text_too_long();
                }
            }
        }
        // A date's text in a style has its one length: no blanks to add where it fills the type.
        bool b_full = from.is_fixed() && from.length == length;
        // A uniqueidentifier's text is always 36 characters, so a type no longer than that needs
        // no padding.
        if (from.base == tsql_base::uniqueidentifier) b_full = length <= 36;
        if (from.is_temporal() && !from.is_text()) {
            int32_t natural = text_length_of(from);
            if (style)
                for (const date_style_row& row : date_styles)
                    if (row.style == *style) natural = date_format_length(row.format);
            // A styled date text has a single length, so it fills the type whenever that length
            // reaches the target's.
            b_full = natural >= length;
        }
        // RPAD pads a fixed char target with blanks to its length, and cuts a longer text.
        if (to.is_fixed() && !to.is_max() && !b_full) text = "RPAD(" + text + ", " + std::to_string(length) + ", ' ')";
        out.sql = text;
        return out;
    }
    if (to.base == tsql_base::bit) {
        if (from.base == tsql_base::bit) return value;
        if (!from.is_numeric()) return no_equivalent();
        // Any nonzero number is 1, written as the comparison x <> 0.
        out.sql = wrap(value, prec_compare + 1) + " <> 0";
        out.prec = prec_compare;
        return out;
    }
    if (to.is_integer()) {
        long double low = 0, high = 0;
        tsql_integer_range(to.base, low, high);
        // An integer whose range may pass the target type's range stops SQL Server; the value
        // prints unchanged.
        if (from.is_integer()) {
            const value_range range = range_of(node);
            if (range.low < low || range.high > high) add_hazard(hazard_kind::integer_overflow, &node, false);
            return value;
        }
        // The fraction is dropped before the cast. A float always gets the hazard, and so does a
        // decimal with more integer digits than the target holds less one: decimal(10,2) into int
        // does not, but decimal(12,2) does.
        if (from.base == tsql_base::decimal || from.is_approximate()) {
            // SQL Server drops the fraction where the destination's CAST rounds.
            if (from.is_approximate() || integral_digits(from) > integral_digits(to) - 1)
                add_hazard(hazard_kind::integer_overflow, &node, false);
            out.sql = "CAST(TRUNCATE(" + value.sql + ", 0) AS SIGNED)";
            return out;
        }
        if (from.is_money()) {
            // money rounds to an integer, as the destination's CAST does.
            if (to.base != tsql_base::bigint) add_hazard(hazard_kind::integer_overflow, &node, false);
            // Only bigint holds every money value's integer part.
            out.sql = "CAST(" + value.sql + " AS SIGNED)";
            return out;
        }
        if (from.is_text()) {
            // A text may be no number, and it may pass the target's range.
            add_hazard(hazard_kind::conversion, &node, true);
            if (to.base != tsql_base::bigint) add_hazard(hazard_kind::integer_overflow, &node, false);
            // A text of blanks is 0 to SQL Server.
            out.sql = "IF(TRIM(" + value.sql + ") = '', 0, CAST(" + value.sql + " AS SIGNED))";
            return out;
        }
        // Dates, binary values and the rest have no integer form.
        return no_equivalent();
    }
    if (to.base == tsql_base::decimal || to.is_money()) {
        // money is handled as DECIMAL(19,4) and smallmoney as DECIMAL(10,4).
        const int precision = to.base == tsql_base::decimal ? to.precision : to.base == tsql_base::money ? 19 : 10;
        const int scale = to.scale;
        if (scale > max_decimal_scale()) refuse("a decimal of " + std::to_string(scale) + " digits after the point");
        if (!from.is_numeric() && !from.is_text()) return no_equivalent();
        // A text may be no number; a text, or a source with as many integer digits as the target,
        // may pass its range.
        if (from.is_text()) add_hazard(hazard_kind::conversion, &node, true);
        bool b_guard = false;
        if (to.is_money()) {
            if (from.is_text() || integral_digits(from) >= integral_digits(to)) {
                // The result is wrapped in money_guarded only for money, and only when
                // guards_money() holds; the hazard then counts as caught on write.
                b_guard = to.base == tsql_base::money && guards_money();
                add_hazard(hazard_kind::money_overflow, &node, b_guard);
            }
        } else if (from.is_text() || integral_digits(from) > precision - scale) {
            add_hazard(hazard_kind::decimal_overflow, &node, true);
        }
        const bool b_same_scale = (from.base == tsql_base::decimal || from.is_money()) && from.scale == scale;
        // The value prints unchanged when it already has the target's scale and fits its integer
        // digits, unless it must be guarded.
        if (b_same_scale && integral_digits(from) <= precision - scale && !b_guard) return value;
        // An integer into scale 0 with room enough also prints as it is: int into decimal(10,0)
        // does, while int into decimal(9,0) gets the hazard and a CAST.
        if (from.is_integer() && scale == 0 && integral_digits(from) <= precision) return value;
        out.sql = "CAST(" + value.sql + " AS DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + "))";
        if (b_guard) out.sql = money_guarded(out.sql);
        return out;
    }
    if (to.base == tsql_base::float_) {
        if (from.is_text()) add_hazard(hazard_kind::conversion, &node, true);
        if (!from.is_numeric() && !from.is_text()) return no_equivalent();
        // A float needs no cast to float.
        if (from.base == tsql_base::float_) return value;
        out.sql = "CAST(" + value.sql + " AS DOUBLE)";
        return out;
    }
    if (to.base == tsql_base::real) {
        if (!cast_float_available()) refuse("real arithmetic needs CAST AS FLOAT (MariaDB 10.4.5, MySQL 8.0.17)");
        if (from.is_text()) add_hazard(hazard_kind::conversion, &node, true);
        if (!from.is_numeric() && !from.is_text()) return no_equivalent();
        out.sql = "CAST(" + value.sql + " AS FLOAT)";
        return out;
    }
    if (to.base == tsql_base::date) {
        if (from.base == tsql_base::datetimeoffset) {
            // A datetimeoffset is held as text, whose first ten characters are its local date.
            out.sql = "CAST(LEFT(" + value.sql + ", 10) AS DATE)";
            return out;
        }
        // time has no date part, and non-temporal values are refused.
        if (!from.is_temporal() || from.base == tsql_base::time) return no_equivalent();
        out.sql = "CAST(" + value.sql + " AS DATE)";
        return out;
    }
    if (to.base == tsql_base::datetime || to.base == tsql_base::smalldatetime || to.base == tsql_base::datetime2) {
        // digits is the target's count of fraction digits, and from_digits the source's.
        const int digits = to.base == tsql_base::datetime ? 3 : to.base == tsql_base::smalldatetime ? 0 : to.scale;
        int from_digits = 0;
        if (from.base == tsql_base::datetime) from_digits = 3;
        if (from.base == tsql_base::datetime2) from_digits = from.scale;
        // Exact only when no fraction digits are lost, since SQL Server rounds them. A datetime
        // target takes up to 2 source digits, so datetime2(7) into datetime2(3) is refused.
        // datetimeoffset is refused because its offset would be lost.
        const bool b_exact = from.base == tsql_base::date || from.base == tsql_base::smalldatetime ||
                             (from.has_date_and_time() && from.base != tsql_base::datetimeoffset &&
                              (from_digits <= digits || (to.base == tsql_base::datetime && from_digits <= 2)));
        // A smalldatetime target is accepted only from a date.
        if (!b_exact || (to.base == tsql_base::smalldatetime && from.base != tsql_base::date)) return no_equivalent();
        if (from.base == tsql_base::datetime && to.base == tsql_base::datetime) return value;
        // The destination keeps at most six fraction digits.
        out.sql = "CAST(" + value.sql + " AS DATETIME" +
                  (digits ? "(" + std::to_string(std::min(digits, 6)) + ")" : "") + ")";
        return out;
    }
    if (to.base == tsql_base::time) {
        int from_digits = from.base == tsql_base::datetime ? 3 : from.scale;
        if (from.base == tsql_base::smalldatetime) from_digits = 0;
        // Only values with a time of day convert to time, and only when the target keeps every one
        // of their fraction digits.
        if (!(from.has_date_and_time() || from.base == tsql_base::time) || from.base == tsql_base::datetimeoffset ||
            from_digits > to.scale)
            return no_equivalent();
        out.sql = "CAST(" + value.sql + " AS TIME" +
                  (to.scale ? "(" + std::to_string(std::min<int>(to.scale, 6)) + ")" : "") + ")";
        return out;
    }
    if (to.is_binary() && from.is_binary()) {
        if (to.is_max() || (!from.is_max() && from.length <= to.length)) {
            out.sql = value.sql;
        } else {
            out.sql = "LEFT(" + value.sql + ", " + std::to_string(to.length) + ")";
        }
        // A fixed binary target is padded with zero bytes to its length, and a longer value is cut
        // with LEFT first.
        if (to.is_fixed()) out.sql = "RPAD(" + out.sql + ", " + std::to_string(to.length) + ", X'00')";
        return out;
    }
    (void)b_explicit;
    // Any target and source not matched above has no equivalent.
    return no_equivalent();
}

// ---- Printing ----

printed translator::print_raw(const tsql_node& node) {
    // A column prints as its resolved name, without the CAST that print adds to bit columns.
    // Comparisons and IS NULL use this, since there the column's own value serves.
    if (node.kind == tsql_node_kind::name) return {node.resolved, prec_primary};
    return print(node);
}

// Reads only what annotate left on each node: types, resolved names and ranges. The kinds that
// need more work go to their own printers.
printed translator::print(const tsql_node& node) {
    printed out;
    switch (node.kind) {
        case tsql_node_kind::null_value: out.sql = "NULL"; return out;
        case tsql_node_kind::text: out.sql = literal(node.text); return out;
        case tsql_node_kind::number: out.sql = node.text; return out;
        case tsql_node_kind::money: {
            // Four digits after the point, as money has; $-1.50 keeps its sign in parentheses.
            std::string digits = node.text;
            // Money constants print with exactly four decimals: 1.5 becomes 1.5000, .5 becomes
            // 0.5000, and -1.5 becomes (-1.5000). More than four decimals is refused.
            const bool b_negative = digits[0] == '-';
            if (digits[0] == '-' || digits[0] == '+') digits.erase(0, 1);
            size_t point = digits.find('.');
            if (point == std::string::npos) {
                digits += '.';
                point = digits.size() - 1;
            }
            if (point == 0) digits.insert(0, "0"), ++point;
            while (digits.size() - point - 1 < 4) digits += '0';
            if (digits.size() - point - 1 > 4)
                refuse("the money constant $" + node.text + " has more than four decimals");
            out.sql = b_negative ? "(-" + digits + ")" : digits;
            return out;
        }
        case tsql_node_kind::binary:
            // An empty binary literal is X''; others are written as hexadecimal by sql_append_hex.
            if (node.text.empty())
                out.sql = "X''";
            else
                sql_append_hex(out.sql, node.text);
            return out;
        case tsql_node_kind::name:
            // A bit column is BIT(1) in the destination: a number, not its byte.
            out.sql = node.type.base == tsql_base::bit ? "CAST(" + node.resolved + " AS SIGNED)" : node.resolved;
            return out;
        case tsql_node_kind::star: out.sql = node.resolved; return out;
        case tsql_node_kind::unary: return print_unary(node);
        case tsql_node_kind::binary_op: return print_binary(node);
        case tsql_node_kind::compare: return print_comparison(node);
        case tsql_node_kind::logical: {
            const int level = node.text == "AND" ? prec_and : prec_or;
            const printed left = print(*node.args[0]), right = print(*node.args[1]);
            // The right operand is wrapped at level + 1, so parentheses around an AND or OR of the
            // same level on the right are kept.
            out.sql = wrap(left, level) + " " + node.text + " " + wrap(right, level + 1);
            out.prec = level;
            return out;
        }
        case tsql_node_kind::not_op:
            out.sql = "NOT " + wrap(print(*node.args[0]), prec_not);
            out.prec = prec_not;
            return out;
        case tsql_node_kind::is_null:
            // IS NULL tests the column itself, so print_raw leaves out the bit CAST.
            out.sql = wrap(print_raw(*node.args[0]), prec_compare + 1) + (node.negated ? " IS NOT NULL" : " IS NULL");
            out.prec = prec_compare;
            return out;
        case tsql_node_kind::in_list: return print_in_list(node);
        case tsql_node_kind::between: return print_between(node);
        case tsql_node_kind::like: return print_like(node);
        case tsql_node_kind::case_when: return print_case(node);
        case tsql_node_kind::function: return print_function(node);
        case tsql_node_kind::cast: return print_cast(node);
        case tsql_node_kind::collate: return print_collate(node);
        case tsql_node_kind::subquery:
        case tsql_node_kind::exists:
        case tsql_node_kind::in_query:
        case tsql_node_kind::quantified: return print_subquery(node);
    }
    refuse("the expression cannot be read");
}

printed translator::print_unary(const tsql_node& node) {
    const tsql_node& operand = *node.args[0];
    // Unary plus prints just its operand.
    if (node.text == "+") return print(operand);
    printed out;
    const tsql_data_type& type = operand.type;
    if (node.text == "-") {
        // arithmetic_operand first converts the operand to a real or float result and makes a
        // tinyint column signed.
        const printed value = arithmetic_operand(operand, node.type);
        std::string inner = wrap(value, prec_unary);
        // For example, - applied to -1 prints as -(-1).
        if (inner[0] == '-') inner = "(" + inner + ")";  // "--" would start a comment
        out.sql = "-" + inner;
        out.prec = prec_unary;
        // A real result is made single precision again.
        if (node.type.base == tsql_base::real) out = {"CAST(" + out.sql + " AS FLOAT)", prec_primary};
        return out;
    }
    // ~: the destination's gives an unsigned 64-bit number; within the type's bits instead.
    const printed value = arithmetic_operand(operand, node.type);
    // '~' prints as annotate_unary counted it: 1 - x for bit, 255 - x for tinyint, and -x - 1
    // otherwise, where the destination's own '~' would give an unsigned 64-bit number.
    if (type.base == tsql_base::bit) {
        out.sql = "1 - " + wrap(value, prec_add + 1);
    } else if (type.base == tsql_base::tinyint) {
        out.sql = "255 - " + wrap(value, prec_add + 1);
    } else {
        std::string inner = wrap(value, prec_unary);
        if (inner[0] == '-') inner = "(" + inner + ")";
        out.sql = "-" + inner + " - 1";
    }
    // Each form ends in a subtraction, so it binds at the level of '+' and '-'.
    out.prec = prec_add;
    return out;
}

printed translator::arithmetic_operand(const tsql_node& node, const tsql_data_type& result) {
    // The destination computes with the operands' own types: a tinyint column is unsigned there,
    // and a real result needs single precision operands.
    if (result.base == tsql_base::real && node.type.base != tsql_base::real && !node.type.is_null())
        return convert(node, result, false);
    if (result.base == tsql_base::float_ && !node.type.is_approximate() && !node.type.is_null())
        return convert(node, result, false);
    // A tinyint literal is already signed, so only other tinyint values get the cast.
    if (node.type.base == tsql_base::tinyint && node.kind != tsql_node_kind::number)
        return {"CAST(" + print(node).sql + " AS SIGNED)", prec_primary};
    return print(node);
}

printed translator::print_binary(const tsql_node& node) {
    const std::string& op = node.text;
    const tsql_node& left = *node.args[0];
    const tsql_node& right = *node.args[1];
    printed out;
    // Concatenation is recognised by its text or binary result type.
    if (op == "+" && (node.type.is_text() || node.type.is_binary())) return print_concatenation(node);
    if (op == "&" || op == "|" || op == "^") {
        const int level = op == "&" ? prec_bit_and : op == "|" ? prec_bit_or : prec_bit_xor;
        // The right operand is wrapped at level + 1, as in other binary operators.
        out.sql = wrap(print(left), level) + " " + op + " " + wrap(print(right), level + 1);
        out.prec = level;
        // The destination's bit operators give unsigned 64-bit numbers: results that may be
        // negative are made signed again.
        if (range_of(node).low < 0 || !ranges_.count(&node)) {
            // A result whose range may be negative, or that has no range at all, is made signed
            // again.
            out.sql = "CAST(" + out.sql + " AS SIGNED)";
            out.prec = prec_primary;
        }
        return out;
    }
    if (node.type.base == tsql_base::datetime || node.type.base == tsql_base::smalldatetime) {
        // datetime + n: n days.
        const bool b_date_left = left.type.has_date_and_time();
        // The date side is the one with both a date and a time; the other side is the count of
        // days.
        const tsql_node& date = b_date_left ? left : right;
        const tsql_node& days = b_date_left ? right : left;
        std::string count = print(days).sql;
        // date - n adds -n days.
        if (op == "-") count = "-" + wrap(print(days), prec_unary);
        out.sql = "TIMESTAMPADD(DAY, " + count + ", " + print(date).sql + ")";
        return out;
    }
    return print_arithmetic(node);
}

printed translator::print_concatenation(const tsql_node& node) {
    printed out;
    std::string args;
    // Each side is converted to its own type, or to the result type when it is NULL; a NULL side
    // prints as NULL, so the CONCAT is NULL.
    for (size_t side = 0; side < 2; ++side) {
        const tsql_node& arg = *node.args[side];
        const printed piece = convert(arg, arg.type.is_null() ? node.type : arg.type, false);
        if (side) args += ", ";
        // One CONCAT for a chain of them.
        const bool b_joined = arg.kind == tsql_node_kind::binary_op && piece.sql.compare(0, 7, "CONCAT(") == 0;
        // A side that is itself a concatenation printed as CONCAT(...) is spliced in without its
        // wrapper: CONCAT(a, b) + c becomes CONCAT(a, b, c). A side that was cut with LEFT stays
        // nested.
        args += b_joined ? piece.sql.substr(7, piece.sql.size() - 8) : piece.sql;
    }
    out.sql = "CONCAT(" + args + ")";
    // Beyond 8,000 bytes SQL Server cuts the result of types that are not (max).
    const tsql_data_type& a = node.args[0]->type;
    const tsql_data_type& b = node.args[1]->type;
    // The result is cut only when both lengths are known and their sum may pass the result type's
    // length.
    if (!node.type.is_max() && a.known() && b.known() && a.length + b.length > node.type.length)
        out.sql = "LEFT(" + out.sql + ", " + std::to_string(node.type.length) + ")";
    return out;
}

printed translator::print_arithmetic(const tsql_node& node) {
    const std::string& op = node.text;
    const tsql_node& left = *node.args[0];
    const tsql_node& right = *node.args[1];
    const tsql_data_type& type = node.type;
    printed out;
    // Decimal and money quotients need truncation and are printed by print_decimal_division.
    if (op == "/" && (type.base == tsql_base::decimal || type.is_money())) return print_decimal_division(node);
    const int level = op == "+" || op == "-" ? prec_add : prec_multiply;
    // Each operand is printed through arithmetic_operand, which adapts it to the result type.
    const printed a = arithmetic_operand(left, type);
    const printed b = arithmetic_operand(right, type);
    // Integer '/' prints as DIV, so the quotient drops its fraction; 7 / 2 gives 3.
    std::string written = op;
    // Integers divide without a fraction in SQL Server.
    if (op == "/" && type.is_integer()) written = "DIV";
    out.sql = wrap(a, level) + " " + written + " " + wrap(b, level + 1);
    out.prec = level;
    // With an unknown type nothing more can be adjusted.
    if (!type.known()) return out;
    if (type.base == tsql_base::real) return {"CAST(" + out.sql + " AS FLOAT)", prec_primary};
    if (type.base == tsql_base::decimal || type.is_money()) {
        // The destination keeps s1 + s2 digits of a product and max(s1, s2) of a sum: where
        // SQL Server's type has other digits (money, or more than 38 in all), it is cast to it.
        auto scale_of = [](const tsql_data_type& operand) {
            return operand.base == tsql_base::decimal || operand.is_money() ? operand.scale : 0;
        };
        const int s1 = scale_of(left.type.is_null() ? right.type : left.type);
        const int s2 = scale_of(right.type.is_null() ? left.type : right.type);
        // For example decimal(5,2) * decimal(5,3) has a natural scale of 5 on the destination,
        // while money * money has 8 against money's 4, so it is cast to DECIMAL(19,4).
        int natural = std::max(s1, s2);
        if (op == "*") natural = s1 + s2;
        const int precision = type.base == tsql_base::decimal ? type.precision
                              : type.base == tsql_base::money ? 19
                                                              : 10;
        // A precision of 38 means SQL Server capped the type, so the cast to it is always printed.
        const bool b_capped = type.base == tsql_base::decimal && type.precision == 38;
        if (natural != type.scale || b_capped || natural > max_decimal_scale()) {
            // A product whose scale the destination cannot keep is refused before casting.
            if (s1 + s2 > max_decimal_scale() && op == "*")
                refuse("a product of " + std::to_string(s1 + s2) +
                       " digits after the point, more than the server keeps");
            out.sql = "CAST(" + out.sql + " AS DECIMAL(" + std::to_string(precision) + "," +
                      std::to_string(type.scale) + "))";
            out.prec = prec_primary;
        }
        // A money result is guarded when guards_money() holds, except for '%', which never passes
        // the range.
        if (type.base == tsql_base::money && guards_money() && !(op == "%"))
            out = {money_guarded(out.sql), prec_primary};
    }
    return out;
}

// Only decimal and money quotients come here, from print_arithmetic.
printed translator::print_decimal_division(const tsql_node& node) {
    // SQL Server drops the digits of a quotient beyond its scale s. The destination rounds its
    // quotient at the dividend's scale plus div_precision_increment (4): with the dividend
    // widened to s + k digits, k those of the divisor's integer form, rounding there can never
    // carry into digit s, and TRUNCATE gives SQL Server's digits.
    const tsql_node& left = *node.args[0];
    const tsql_node& right = *node.args[1];
    const tsql_data_type& type = node.type;
    // When the divisor is NULL, the dividend's type stands in for it.
    const tsql_data_type& divisor = right.type.is_null() ? left.type : right.type;
    int k = 0;
    // k counts the divisor's digits. A literal counts each digit it has, so 2.50 counts 3; an
    // integer type counts its integral digits; decimal counts its precision; money counts 19 and
    // smallmoney 10.
    if (right.kind == tsql_node_kind::number) {
        for (char ch : right.text)
            if (ch >= '0' && ch <= '9') ++k;
    } else if (divisor.is_integer()) {
        k = integral_digits(divisor);
    } else {
        k = divisor.base == tsql_base::money ? 19 : divisor.base == tsql_base::smallmoney ? 10 : divisor.precision;
    }
    const int guard = type.scale + k;
    const int dividend_digits = integral_digits(left.type.is_null() ? right.type : left.type);
    // DECIMAL on the destination has at most 65 digits in all, so the widened dividend must fit
    // its integer digits and the guard digits within that.
    if (guard > max_decimal_scale() || guard + dividend_digits > 65)
        refuse("the quotient of '/' needs " + std::to_string(guard) +
               " digits after the point to be exact, more than the server computes with");
    const printed a = print(left);
    const printed b = print(right);
    const int precision = type.base == tsql_base::decimal ? type.precision : type.base == tsql_base::money ? 19 : 10;
    printed out;
    // For example a result scale of 6 with an int divisor gives guard 16: CAST(a AS
    // DECIMAL(65,16)) / b is truncated to 6 digits and cast to the result type.
    out.sql = "CAST(TRUNCATE(CAST(" + a.sql + " AS DECIMAL(65," + std::to_string(guard) + ")) / " +
              wrap(b, prec_multiply + 1) + ", " + std::to_string(type.scale) + ") AS DECIMAL(" +
              std::to_string(precision) + "," + std::to_string(type.scale) + "))";
    // Dividing by a literal of at least 1 cannot grow the value, so no guard is added.
    const bool b_shrinks = right.kind == tsql_node_kind::number && std::stold(right.text) >= 1;
    if (type.base == tsql_base::money && guards_money() && !b_shrinks) out.sql = money_guarded(out.sql);
    return out;
}

// Prints one side of a comparison, given the other side. A datetimeoffset is compared in UTC, a
// side of the same family prints as it is, and otherwise the side of lower precedence is converted
// to the other side's type, as SQL Server converts it.
printed translator::comparison_side(const tsql_node& side, const tsql_node& other) {
    const tsql_data_type& mine = side.type;
    const tsql_data_type& theirs = other.type;
    printed out;
    if (mine.base == tsql_base::datetimeoffset) {
        out.sql = utc_of(print(side).sql);
        return out;
    }
    // Same-family sides are compared without conversion; texts get RTRIM when the collation sees
    // trailing blanks.
    if (same_comparison_family(mine, theirs)) {
        out = print_raw(side);
        // MySQL 8's NO PAD collations see trailing blanks, which SQL Server ignores.
        if (mine.is_text() && theirs.is_text() && !pads_comparisons()) out = {"RTRIM(" + out.sql + ")", prec_primary};
        return out;
    }
    if (theirs.base == tsql_base::datetimeoffset) {
        // A date compared with a datetimeoffset is UTC.
        if (side.kind == tsql_node_kind::text) {
            // A text literal compared with a datetimeoffset is read as a datetime2 without
            // fraction digits, to compare in UTC.
            tsql_data_type utc = tsql_data_type::of(tsql_base::datetime2);
            utc.scale = 0;
            return convert(side, utc, false);
        }
        // Only dates and types with a date and a time can be compared with a datetimeoffset.
        if (!mine.has_date_and_time() && mine.base != tsql_base::date) refuse("a comparison with a datetimeoffset");
        return print_raw(side);
    }
    const bool b_mine_wins = tsql_precedence(mine.base) > tsql_precedence(theirs.base);
    // The side that wins by precedence is left as it is, and the other side converts to it.
    if (b_mine_wins) return print_raw(side);
    // A non-constant text compared with a non-numeric, non-bit type, such as a date, is refused,
    // since SQL Server reads it by the login's language. A text constant is converted during
    // translation.
    if (mine.is_text() && !theirs.is_text() && side.kind != tsql_node_kind::text &&
        !(theirs.is_numeric() || theirs.base == tsql_base::bit))
        refuse("a comparison of " + std::string(kind_phrase(mine)) + " with " + kind_phrase(theirs) +
               " (SQL Server reads the text by the login's language)");
    return convert(side, theirs, false);
}

printed translator::print_comparison(const tsql_node& node) {
    // Each side is printed against the other, so at most one of them is converted.
    const printed left = comparison_side(*node.args[0], *node.args[1]);
    const printed right = comparison_side(*node.args[1], *node.args[0]);
    printed out;
    out.sql = wrap(left, prec_compare + 1) + " " + node.text + " " + wrap(right, prec_compare + 1);
    out.prec = prec_compare;
    return out;
}

printed translator::print_in_list(const tsql_node& node) {
    printed out;
    // The tested value is printed against the first list item, and each item is printed against
    // the tested value.
    out.sql =
        wrap(comparison_side(*node.args[0], *node.args[1]), prec_compare + 1) + (node.negated ? " NOT IN (" : " IN (");
    for (size_t arg_idx = 1; arg_idx < node.args.size(); ++arg_idx)
        out.sql += (arg_idx > 1 ? ", " : "") + comparison_side(*node.args[arg_idx], *node.args[0]).sql;
    out.sql += ")";
    out.prec = prec_compare;
    return out;
}

printed translator::print_between(const tsql_node& node) {
    printed out;
    // The tested value is printed against the low bound, and each bound against the tested value.
    const printed value = comparison_side(*node.args[0], *node.args[1]);
    const printed low = comparison_side(*node.args[1], *node.args[0]);
    const printed high = comparison_side(*node.args[2], *node.args[0]);
    out.sql = wrap(value, prec_compare + 1) + (node.negated ? " NOT BETWEEN " : " BETWEEN ") +
              wrap(low, prec_compare + 1) + " AND " + wrap(high, prec_compare + 1);
    out.prec = prec_between;
    return out;
}

printed translator::print_case(const tsql_node& node) {
    printed out;
    const tsql_data_type& type = node.type;
    // Each result is converted to the CASE type when that is known, so every branch yields that
    // type.
    auto result = [&](const tsql_node& arg) { return type.known() ? convert(arg, type, false).sql : print(arg).sql; };
    size_t arg_idx = 0;
    const size_t pairs_end = node.args.size() - (node.has_else ? 1 : 0);
    // CASE v WHEN w: the simple form where v and w compare as they are, else v = w for each.
    bool b_simple = node.simple_case;
    // The simple form is kept only if every WHEN compares with the tested value without
    // conversion, with no datetimeoffset, and not for texts where trailing blanks count.
    if (b_simple) {
        const tsql_node& value = *node.args[0];
        for (size_t when_idx = 1; when_idx < pairs_end; when_idx += 2) {
            const tsql_node& when = *node.args[when_idx];
            if (!same_comparison_family(value.type, when.type) || value.type.base == tsql_base::datetimeoffset ||
                (value.type.is_text() && !pads_comparisons()))
                b_simple = false;
        }
    }
    out.sql = "CASE";
    if (b_simple) out.sql += " " + print_raw(*node.args[0]).sql;
    arg_idx = node.simple_case ? 1 : 0;
    for (; arg_idx < pairs_end; arg_idx += 2) {
        const tsql_node& when = *node.args[arg_idx];
        std::string condition;
        if (b_simple) {
            condition = print_raw(when).sql;
        } else if (node.simple_case) {
            // Otherwise each branch of a simple CASE becomes v = w, printed through
            // comparison_side, and the tested value is printed again in each branch.
            condition = wrap(comparison_side(*node.args[0], when), prec_compare + 1) + " = " +
                        wrap(comparison_side(when, *node.args[0]), prec_compare + 1);
        } else {
            condition = print(when).sql;
        }
        out.sql += " WHEN " + condition + " THEN " + result(*node.args[arg_idx + 1]);
    }
    // The ELSE result is converted like the others.
    if (node.has_else) out.sql += " ELSE " + result(*node.args.back());
    out.sql += " END";
    return out;
}

printed translator::print_cast(const tsql_node& node) {
    std::optional<int64_t> style;
    if (node.args.size() > 1) {
        // The style must be a plain integer constant.
        style = integer_literal(*node.args[1]);
        if (!style) refuse("CONVERT with a style that is not a constant");
        const tsql_data_type& from = node.args[0]->type;
        // A style is accepted for a text target from a date or money value, or as style 0. A text
        // source's style is dropped, since it has no effect.
        if (!node.type.is_text() || !(from.is_temporal() || from.is_money() || *style == 0)) {
            if (!(from.is_text() && *style == 0))
                refuse("CONVERT with the style " + std::to_string(*style) + " has no equivalent");
        }
        if (from.is_text()) style.reset();
    }
    // What the conversion may stop on is the CAST's: a STORED column of its type catches it.
    const size_t known = hazards.size();
    // Hazards that convert puts on the value are moved to the CAST node. Only those on args[0]
    // itself move; hazards deeper in the value stay where they are.
    printed out = convert(*node.args[0], node.type, true, style);
    for (size_t hazard_idx = known; hazard_idx < hazards.size(); ++hazard_idx)
        if (hazards[hazard_idx].node == node.args[0].get()) hazards[hazard_idx].node = &node;
    return out;
}

printed translator::print_collate(const tsql_node& node) {
    const std::string collation = collation_for(node.type.collation);
    // The collation name has no equivalent on this dialect.
    if (collation.empty()) refuse("the collation " + node.text + " has no equivalent on " + dialect_.describe());
    printed value = print(*node.args[0]);
    printed out;
    // COLLATE is wrapped at the unary level.
    out.sql = wrap(value, prec_unary) + " COLLATE " + collation;
    out.prec = prec_unary;
    return out;
}

// ---- LIKE ----

namespace {

// LIKE patterns: SQL Server's % _ and [classes] (with an optional ESCAPE character).
struct like_piece {
    // any is %, one is _, literal is a single character, and klass is [...] (spelled klass because
    // class is a keyword).
    enum kind_t { any, one, literal, klass } kind;
    // A class's members are kept as written, ranges such as a-z included.
    std::string text;  //!< literal: the character (all its bytes); class: the members as written
    bool negated = false;
};

// Splits a pattern into pieces. An escape character makes the next character literal, and a
// multi-byte character stays one piece.
std::vector<like_piece> read_like_pattern(std::string_view pattern, std::optional<char> escape) {
    std::vector<like_piece> pieces;
    for (size_t pos = 0; pos < pattern.size(); ++pos) {
        const char ch = pattern[pos];
        // After the escape, the code below reads the next character as a literal.
        if (escape && ch == *escape) {
            if (pos + 1 >= pattern.size()) throw tsql_refused("the LIKE pattern ends with its escape character");
            ++pos;
        } else if (ch == '%') {
            pieces.push_back({like_piece::any, {}});
            continue;
        } else if (ch == '_') {
            pieces.push_back({like_piece::one, {}});
            continue;
        } else if (ch == '[') {
            // The search for ']' starts two characters on, so the first character after '[' is
            // always a member: [] ]... makes ']' part of the class.
            const size_t close = pattern.find(']', pos + 2);
            if (close == std::string_view::npos) throw tsql_refused("the LIKE pattern has an open '['");
            like_piece piece{like_piece::klass, std::string(pattern.substr(pos + 1, close - pos - 1))};
            // '^' negates only with at least one more member; [^] is the single character '^'.
            if (piece.text[0] == '^' && piece.text.size() > 1) {
                piece.negated = true;
                piece.text.erase(0, 1);
            }
            pos = close;
            // One character in brackets is that character: [%], [_], [[], [é].
            const bool b_one = !piece.text.empty() && std::count_if(piece.text.begin(), piece.text.end(), [](char ch) {
                                                          return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                                                      }) == 1;
            // A class with one character is that character, so [%] matches a literal %.
            if (!piece.negated && b_one) piece.kind = like_piece::literal;
            pieces.push_back(std::move(piece));
            continue;
        }
        // A character with all the bytes of its UTF-8 form.
        size_t length = 1;
        // UTF-8 continuation bytes are taken with their lead byte.
        while (pos + length < pattern.size() && (static_cast<unsigned char>(pattern[pos + length]) & 0xC0) == 0x80)
            ++length;
        pieces.push_back({like_piece::literal, std::string(pattern.substr(pos, length))});
        // pos is left on the character's last byte, and the loop's increment moves past it.
        pos += length - 1;
    }
    return pieces;
}

// Only ASCII letters count, under the C library's default locale.
bool is_letter(unsigned char ch) { return std::isalpha(ch) != 0; }

}  // namespace

// Takes one of two paths. A pattern without classes prints as a LIKE with the destination's
// backslash escapes. One with classes becomes an anchored REGEXP, accepted only where the
// collation lets the classes match as SQL Server matches them.
printed translator::print_like(const tsql_node& node) {
    const tsql_node& pattern_node = *node.args[1];
    // The pattern must be a text constant, so it can be read at translation time.
    if (pattern_node.kind != tsql_node_kind::text) refuse("LIKE with a pattern that is not a constant");
    std::optional<char> escape;
    if (node.args.size() > 2) {
        // The escape must be a constant of a single byte.
        if (node.args[2]->kind != tsql_node_kind::text || node.args[2]->text.size() != 1)
            refuse("LIKE with an ESCAPE that is not one character");
        escape = node.args[2]->text[0];
    }
    const tsql_node& value_node = *node.args[0];
    const tsql_data_type& value_type = value_node.type;
    std::vector<like_piece> pieces = read_like_pattern(pattern_node.text, escape);
    // LIKE reads text: another value is SQL Server's text of it.
    printed value_printed;
    // A non-text value is matched as SQL Server's text of it, through a conversion to
    // varchar(max).
    if (!value_type.known() || value_type.is_text()) {
        value_printed = print(value_node);
    } else {
        tsql_data_type text = tsql_data_type::text(tsql_base::varchar, tsql_max_length);
        value_printed = convert(value_node, text, false);
    }
    // Unicode data keeps its trailing blanks; other data matches with or without them.
    const bool b_unicode = value_type.is_unicode() || pattern_node.national;
    // The value's collation decides which letters in classes can be matched exactly.
    const tsql_collation& collation = value_type.collation;
    const bool b_classes = std::any_of(pieces.begin(), pieces.end(),
                                       [](const like_piece& piece) { return piece.kind == like_piece::klass; });
    // Trailing blanks of a non-Unicode value are ignored unless the pattern ends in '%'; an empty
    // pattern is left as it is.
    const bool b_blanks_ignored =
        !b_unicode && value_type.known() && !pieces.empty() && pieces.back().kind != like_piece::any;
    printed out;
    out.prec = prec_compare;
    const std::string value = wrap(value_printed, prec_compare + 1);
    // A pattern that ends in a non-blank literal can be matched against the value after RTRIM. One
    // that ends in '_' or a blank needs the REGEXP with its trailing " *".
    const bool b_ends_plain = !pieces.empty() && pieces.back().kind == like_piece::literal && pieces.back().text != " ";
    if (!b_classes && (!b_blanks_ignored || b_ends_plain)) {
        std::string like_pattern;
        for (const like_piece& piece : pieces) {
            if (piece.kind == like_piece::any) like_pattern += '%';
            if (piece.kind == like_piece::one) like_pattern += '_';
            if (piece.kind != like_piece::literal) continue;
            // Literal %, _ and backslash get a backslash, the destination's default LIKE escape.
            if (piece.text == "%" || piece.text == "_" || piece.text == "\\") like_pattern += '\\';
            like_pattern += piece.text;
        }
        // A pattern ending in a character other than a blank meets the value without its
        // trailing blanks.
        const std::string matched = b_blanks_ignored ? "RTRIM(" + value_printed.sql + ")" : value;
        // For example a char(5) value 'abc  ' LIKE 'abc' becomes RTRIM(value) LIKE 'abc', which
        // matches as in SQL Server.
        out.sql = matched + (node.negated ? " NOT LIKE " : " LIKE ") + literal(like_pattern);
        return out;
    }
    // A class is exact for digits and ASCII signs, for letters where the collation orders them
    // as their codes (binary) or ignores their case (the REGEXP then ignores it too).
    for (const like_piece& piece : pieces) {
        // shown is the class as written, for refusal messages.
        const std::string shown = "[" + std::string(piece.negated ? "^" : "") + piece.text + "]";
        // With classes present, a letter outside them under an accent-insensitive collation is
        // refused.
        if (piece.kind == like_piece::literal && !collation.accent_sensitive &&
            std::any_of(piece.text.begin(), piece.text.end(), [](char ch) {
                return is_letter(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
            }))
            refuse("a LIKE pattern with classes and letters on an accent-insensitive collation");
        if (piece.kind != like_piece::klass) continue;
        const std::string& members = piece.text;
        for (size_t pos = 0; pos < members.size(); ++pos) {
            const unsigned char ch = static_cast<unsigned char>(members[pos]);
            // A '-' between two members is a range; a '-' at either end is a member.
            const bool range = ch == '-' && pos > 0 && pos + 1 < members.size();
            // Non-ASCII members are refused.
            if (ch >= 0x80) refuse("the LIKE class '" + shown + "' has no exact equivalent");
            // A letter, or a range with a letter at either end, needs a known collation that is
            // accent-sensitive or binary. A range of letters also needs the collation not to be
            // case-sensitive, unless it is binary.
            const bool b_letter = is_letter(ch) || (range && (is_letter(static_cast<unsigned char>(members[pos - 1])) ||
                                                              is_letter(static_cast<unsigned char>(members[pos + 1]))));
            if (!b_letter) continue;
            if (!collation.known()) refuse("the LIKE class '" + shown + "' has no exact equivalent");
            if (!collation.accent_sensitive && !collation.binary)
                refuse("the LIKE class '" + shown + "' on an accent-insensitive collation has no exact equivalent");
            if (range && collation.case_sensitive && !collation.binary)
                refuse("the LIKE class '" + shown + "' on a case-sensitive collation has no exact equivalent");
            // A range must run between two letters or digits, as in a-z or 0-9.
            if (range && !(std::isalnum(static_cast<unsigned char>(members[pos - 1])) &&
                           std::isalnum(static_cast<unsigned char>(members[pos + 1]))))
                refuse("the LIKE class '" + shown + "' has no exact equivalent");
        }
    }
    if (!regexp_available()) refuse("LIKE classes need MariaDB 10.0.5 or MySQL 8.0.4");
    // Metacharacters are preceded by a backslash: outside a class and inside one.
    auto escape_regexp = [](std::string& out_text, std::string_view text, std::string_view special) {
        // Escapes each character of text that is in special, putting a backslash before it.
        for (char ch : text) {
            if (special.find(ch) != std::string_view::npos) out_text += '\\';
            out_text += ch;
        }
    };
    // outside holds the metacharacters of a pattern, and inside those of a bracket class.
    constexpr std::string_view outside = "\\.^$|?*+()[]{}", inside = "\\[]^-&";
    // (?s) lets '.' match line breaks too; \z is the very end (a '$' would match before a final
    // line break).
    std::string regexp = "(?s)^";
    // For example a[0-9]% becomes (?s)^a[0-9].*\z.
    for (const like_piece& piece : pieces) {
        switch (piece.kind) {
            case like_piece::any: regexp += ".*"; break;
            case like_piece::one: regexp += "."; break;
            case like_piece::literal: escape_regexp(regexp, piece.text, outside); break;
            case like_piece::klass:
                // A negated class prints as [^...].
                regexp += piece.negated ? "[^" : "[";
                for (size_t pos = 0; pos < piece.text.size(); ++pos) {
                    const char ch = piece.text[pos];
                    // A '-' between members stays a range; other members get a backslash where
                    // they are special inside a class.
                    if (ch == '-' && pos > 0 && pos + 1 < piece.text.size())
                        regexp += '-';
                    else
                        escape_regexp(regexp, std::string_view(&piece.text[pos], 1), inside);
                }
                regexp += "]";
                break;
        }
    }
    // When trailing blanks are ignored, any number of them may follow the match: ab_ becomes
    // (?s)^ab. *\z.
    if (b_blanks_ignored) regexp += " *";
    regexp += "\\z";
    // The REGEXP is written as a text literal against the value.
    out.sql = value + (node.negated ? " NOT REGEXP " : " REGEXP ") + literal(regexp);
    return out;
}

}  // namespace tsql_detail
