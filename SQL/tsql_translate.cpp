#include "tsql_translate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "sql_util.h"
#include "tsql_parse.h"

namespace {

// The destination's operator precedence, tightest last. Each printed piece carries its level;
// an operand whose level is below what its operator needs goes in parentheses.
enum : int {
    prec_or = 5,
    prec_and = 10,
    prec_not = 20,
    prec_between = 25,
    prec_compare = 30,
    prec_bit_or = 40,
    prec_bit_and = 50,
    prec_add = 60,
    prec_multiply = 70,
    prec_bit_xor = 80,
    prec_unary = 90,
    prec_primary = 100,
};

struct printed {
    std::string sql;
    int prec = prec_primary;
    tsql_type type = tsql_type::unknown;
    bool null_literal = false;  //!< the literal NULL, which takes any type
};

bool is_numeric(tsql_type type) {
    return type == tsql_type::integer || type == tsql_type::decimal || type == tsql_type::number;
}
bool is_string(tsql_type type) { return type == tsql_type::text || type == tsql_type::binary; }

// The result of arithmetic on two numbers.
tsql_type numeric_result(tsql_type left, tsql_type right) {
    if (left == tsql_type::integer && right == tsql_type::integer) return tsql_type::integer;
    if (left == tsql_type::decimal || right == tsql_type::decimal) return tsql_type::decimal;
    return tsql_type::number;
}

// The kind of a value in a reason ("a conversion to 'varchar' from a date and time").
const char* type_phrase(tsql_type type) {
    switch (type) {
        case tsql_type::text: return "a text";
        case tsql_type::binary: return "a binary value";
        case tsql_type::integer: return "an integer";
        case tsql_type::decimal: return "a number with a fraction";
        case tsql_type::number: return "a number";
        case tsql_type::datetime: return "a date and time";
        case tsql_type::unknown: break;
    }
    return "a value of unknown type";
}

std::string wrap(const printed& operand, int min_prec) {
    return operand.prec < min_prec ? "(" + operand.sql + ")" : operand.sql;
}

// A positive integer literal (not above `limit`), as SUBSTRING, LOCATE and types need them.
std::optional<int64_t> integer_literal(const tsql_node& node, int64_t limit = INT32_MAX) {
    if (node.kind != tsql_node_kind::number) return std::nullopt;
    if (node.text.empty() || node.text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char ch : node.text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

//! How a function is translated.
enum class fn_form {
    plain,       //!< the destination's function of `dest`, arguments in order
    len,         //!< CHAR_LENGTH(RTRIM(x)): LEN ignores trailing blanks
    datalength,  //!< OCTET_LENGTH of binary values only
    substring,   //!< SUBSTRING from a literal position of 1 or more
    replace,     //!< REPLACE of a search text without letters (SQL Server compares without case)
    charindex,   //!< LOCATE(a, b[, start])
    round,       //!< ROUND, or TRUNCATE when the third argument is not 0
    datepart,
    dateadd,
    datediff,
    clock,      //!< the current date and time
    concat,     //!< CONCAT treats NULL as empty: CONCAT_WS('', ...)
    average,    //!< AVG of integers divides as integers
    aggregate,  //!< COUNT, SUM, MIN, MAX: views only
};

struct fn_row {
    const char* name;
    int min_args;
    int max_args;  //!< -1: any number
    fn_form form;
    const char* dest;
    tsql_type result;  //!< unknown: the type of argument `type_from`
    int type_from;
    bool b_clock;  //!< reads the clock or a random number
};

constexpr tsql_type same = tsql_type::unknown;

// SQL Server's functions with an exact counterpart. A function not here has no equivalent.
constexpr fn_row function_table[] = {
    {"abs", 1, 1, fn_form::plain, "ABS", same, 0, false},
    {"sign", 1, 1, fn_form::plain, "SIGN", same, 0, false},
    {"floor", 1, 1, fn_form::plain, "FLOOR", same, 0, false},
    {"ceiling", 1, 1, fn_form::plain, "CEILING", same, 0, false},
    {"round", 2, 3, fn_form::round, "ROUND", same, 0, false},
    {"upper", 1, 1, fn_form::plain, "UPPER", same, 0, false},
    {"lower", 1, 1, fn_form::plain, "LOWER", same, 0, false},
    // Both remove blanks only (not tabs or line breaks).
    {"ltrim", 1, 1, fn_form::plain, "LTRIM", same, 0, false},
    {"rtrim", 1, 1, fn_form::plain, "RTRIM", same, 0, false},
    {"left", 2, 2, fn_form::plain, "LEFT", same, 0, false},
    {"right", 2, 2, fn_form::plain, "RIGHT", same, 0, false},
    {"reverse", 1, 1, fn_form::plain, "REVERSE", same, 0, false},
    {"len", 1, 1, fn_form::len, "CHAR_LENGTH", tsql_type::integer, 0, false},
    {"datalength", 1, 1, fn_form::datalength, "OCTET_LENGTH", tsql_type::integer, 0, false},
    {"substring", 3, 3, fn_form::substring, "SUBSTRING", same, 0, false},
    {"replace", 3, 3, fn_form::replace, "REPLACE", same, 0, false},
    {"charindex", 2, 3, fn_form::charindex, "LOCATE", tsql_type::integer, 0, false},
    {"concat", 2, -1, fn_form::concat, "CONCAT_WS", tsql_type::text, 0, false},
    {"isnull", 2, 2, fn_form::plain, "IFNULL", same, 0, false},
    {"coalesce", 2, -1, fn_form::plain, "COALESCE", same, 0, false},
    {"nullif", 2, 2, fn_form::plain, "NULLIF", same, 0, false},
    {"iif", 3, 3, fn_form::plain, "IF", same, 1, false},
    {"year", 1, 1, fn_form::plain, "YEAR", tsql_type::integer, 0, false},
    {"month", 1, 1, fn_form::plain, "MONTH", tsql_type::integer, 0, false},
    {"day", 1, 1, fn_form::plain, "DAYOFMONTH", tsql_type::integer, 0, false},
    {"datepart", 2, 2, fn_form::datepart, "", tsql_type::integer, 0, false},
    {"dateadd", 3, 3, fn_form::dateadd, "TIMESTAMPADD", same, 2, false},
    {"datediff", 3, 3, fn_form::datediff, "", tsql_type::integer, 0, false},
    // SQL Server's datetime keeps milliseconds, datetime2 (SYSDATETIME) microseconds and more.
    {"getdate", 0, 0, fn_form::clock, "CURRENT_TIMESTAMP(3)", tsql_type::datetime, 0, true},
    {"current_timestamp", 0, 0, fn_form::clock, "CURRENT_TIMESTAMP(3)", tsql_type::datetime, 0, true},
    {"sysdatetime", 0, 0, fn_form::clock, "CURRENT_TIMESTAMP(6)", tsql_type::datetime, 0, true},
    {"getutcdate", 0, 0, fn_form::clock, "UTC_TIMESTAMP(3)", tsql_type::datetime, 0, true},
    {"sysutcdatetime", 0, 0, fn_form::clock, "UTC_TIMESTAMP(6)", tsql_type::datetime, 0, true},
    // RAND(seed) starts another sequence than the destination's: only the bare form.
    {"rand", 0, 0, fn_form::plain, "RAND", tsql_type::decimal, 0, true},
    {"count", 1, 1, fn_form::aggregate, "COUNT", tsql_type::integer, 0, false},
    {"count_big", 1, 1, fn_form::aggregate, "COUNT", tsql_type::integer, 0, false},
    {"sum", 1, 1, fn_form::aggregate, "SUM", same, 0, false},
    {"min", 1, 1, fn_form::aggregate, "MIN", same, 0, false},
    {"max", 1, 1, fn_form::aggregate, "MAX", same, 0, false},
    {"avg", 1, 1, fn_form::average, "AVG", same, 0, false},
};

// Date parts by their names and abbreviations: the function DATEPART becomes, the unit
// TIMESTAMPADD takes (empty: none exact).
struct date_part_row {
    const char* names[3];
    const char* part_function;
    const char* add_unit;
};

constexpr date_part_row date_parts[] = {
    {{"year", "yy", "yyyy"}, "YEAR", "YEAR"},
    {{"quarter", "qq", "q"}, "QUARTER", "QUARTER"},
    {{"month", "mm", "m"}, "MONTH", "MONTH"},
    {{"dayofyear", "dy", "y"}, "DAYOFYEAR", "DAY"},
    {{"day", "dd", "d"}, "DAYOFMONTH", "DAY"},
    // Week numbers and weekdays follow SET DATEFIRST, which the destination does not know.
    {{"week", "wk", "ww"}, "", "WEEK"},
    {{"weekday", "dw", "w"}, "", "DAY"},
    {{"hour", "hh", ""}, "HOUR", "HOUR"},
    {{"minute", "mi", "n"}, "MINUTE", "MINUTE"},
    {{"second", "ss", "s"}, "SECOND", "SECOND"},
    {{"iso_week", "isowk", "isoww"}, "", ""},
};

const date_part_row* find_date_part(const std::string& name) {
    for (const date_part_row& row : date_parts)
        for (const char* spelling : row.names)
            if (*spelling && name == spelling) return &row;
    return nullptr;
}

// CONVERT's date styles that the destination's DATE_FORMAT writes alike, with their length.
struct date_style_row {
    int style;
    const char* format;
};

constexpr date_style_row date_styles[] = {
    {23, "%Y-%m-%d"},  {101, "%m/%d/%Y"}, {102, "%Y.%m.%d"},          {103, "%d/%m/%Y"},
    {104, "%d.%m.%Y"}, {105, "%d-%m-%Y"}, {108, "%H:%i:%s"},          {110, "%m-%d-%Y"},
    {111, "%Y/%m/%d"}, {112, "%Y%m%d"},   {120, "%Y-%m-%d %H:%i:%s"},
};

// The length of the text a DATE_FORMAT format gives (each %x two digits, %Y four).
size_t date_format_length(std::string_view format) {
    size_t length = 0;
    for (size_t pos = 0; pos < format.size(); ++pos) {
        if (format[pos] == '%') {
            length += format[pos + 1] == 'Y' ? 4 : 2;
            ++pos;
        } else {
            ++length;
        }
    }
    return length;
}

class translator {
public:
    translator(const sql_dialect& dialect, const tsql_names& names) : dialect_(dialect), names_(names) {}

    printed print(const tsql_node& node);
    bool deterministic = true;

    //! Views: one table or view of FROM, and the name its columns are qualified with.
    struct source {
        std::string schema, name;  //!< source names
        std::string qualifier;     //!< the alias, else the table's own name, as written (case kept)
        std::string printed;       //!< the destination's qualifier, quoted
        std::string table;         //!< the destination's table name, quoted
    };
    bool b_view = false;
    std::vector<source> sources;
    std::vector<std::string> select_aliases;  //!< ORDER BY may name the select list's aliases
    bool b_aggregates = false;                //!< aggregates allowed (the select list, HAVING, ORDER BY)

    std::string literal(std::string_view text) const;
    std::string quote(std::string_view name) const { return dialect_.quote_name(name); }

private:
    printed print_name(const tsql_node& node);
    printed print_binary(const tsql_node& node);
    printed print_like(const tsql_node& node);
    printed print_case(const tsql_node& node);
    printed print_function(const tsql_node& node);
    printed print_cast(const tsql_node& node);
    std::string join_args(const std::vector<printed>& args, size_t first = 0) const;

    const sql_dialect& dialect_;
    const tsql_names& names_;
};

std::string translator::literal(std::string_view text) const {
    if (text.empty()) return "''";
    std::string out;
    sql_append_text_literal(out, text);
    // A text written as hexadecimal digits is a binary string; it is made a text again.
    if (out.compare(0, 2, "0x") == 0 && !dialect_.charset_name().empty())
        out = "CONVERT(" + out + " USING " + dialect_.charset_name() + ")";
    return out;
}

std::string translator::join_args(const std::vector<printed>& args, size_t first) const {
    std::string out;
    for (size_t arg_idx = first; arg_idx < args.size(); ++arg_idx) {
        if (arg_idx > first) out += ", ";
        out += args[arg_idx].sql;
    }
    return out;
}

printed translator::print(const tsql_node& node) {
    printed out;
    switch (node.kind) {
        case tsql_node_kind::null_value:
            out.sql = "NULL";
            out.null_literal = true;
            return out;
        case tsql_node_kind::text:
            out.sql = literal(node.text);
            out.type = tsql_type::text;
            return out;
        case tsql_node_kind::number: {
            out.sql = node.text;
            // An integer literal beyond int is a decimal in SQL Server (3000000000 / 7 keeps a fraction).
            out.type = integer_literal(node) ? tsql_type::integer : tsql_type::decimal;
            return out;
        }
        case tsql_node_kind::money:
            // $-1.50 keeps its sign in parentheses, so that no operator before it can run into it.
            out.sql = node.text[0] == '-'   ? "(" + node.text + ")"
                      : node.text[0] == '+' ? node.text.substr(1)
                                            : node.text;
            out.type = tsql_type::decimal;
            return out;
        case tsql_node_kind::binary:
            if (node.text.empty()) {
                out.sql = "X''";
            } else {
                sql_append_hex(out.sql, node.text);
            }
            out.type = tsql_type::binary;
            return out;
        case tsql_node_kind::name: return print_name(node);
        case tsql_node_kind::star:
            if (!b_view) throw tsql_refused("'*' is not an expression");
            if (node.parts.empty()) {
                out.sql = "*";
                return out;
            }
            {
                tsql_node qualifier;
                qualifier.kind = tsql_node_kind::name;
                qualifier.parts = node.parts;
                qualifier.parts.push_back("*");
                return print_name(qualifier);
            }
        case tsql_node_kind::unary: {
            printed operand = print(*node.args[0]);
            if (node.text == "+") return operand;
            if (operand.type != tsql_type::unknown && !is_numeric(operand.type) && !operand.null_literal)
                throw tsql_refused("'" + node.text + "' on a value that is not a number");
            std::string inner = wrap(operand, prec_unary);
            if (inner[0] == '-') inner = "(" + inner + ")";  // "--" would start a comment
            if (node.text == "-") {
                out.sql = "-" + inner;
                out.prec = prec_unary;
                out.type = operand.type;
                return out;
            }
            // The destination's ~ gives an unsigned 64-bit number; -x - 1 is the same bits, signed.
            if (operand.type != tsql_type::integer && !operand.null_literal)
                throw tsql_refused("'~' on a value not known to be an integer");
            out.sql = "-" + inner + " - 1";
            out.prec = prec_add;
            out.type = tsql_type::integer;
            return out;
        }
        case tsql_node_kind::binary_op: return print_binary(node);
        case tsql_node_kind::compare: {
            const printed left = print(*node.args[0]), right = print(*node.args[1]);
            out.sql = wrap(left, prec_compare + 1) + " " + node.text + " " + wrap(right, prec_compare + 1);
            out.prec = prec_compare;
            return out;
        }
        case tsql_node_kind::logical: {
            const int level = node.text == "AND" ? prec_and : prec_or;
            const printed left = print(*node.args[0]), right = print(*node.args[1]);
            out.sql = wrap(left, level) + " " + node.text + " " + wrap(right, level + 1);
            out.prec = level;
            return out;
        }
        case tsql_node_kind::not_op:
            out.sql = "NOT " + wrap(print(*node.args[0]), prec_not);
            out.prec = prec_not;
            return out;
        case tsql_node_kind::is_null:
            out.sql = wrap(print(*node.args[0]), prec_compare + 1) + (node.negated ? " IS NOT NULL" : " IS NULL");
            out.prec = prec_compare;
            return out;
        case tsql_node_kind::in_list: {
            out.sql = wrap(print(*node.args[0]), prec_compare + 1) + (node.negated ? " NOT IN (" : " IN (");
            for (size_t arg_idx = 1; arg_idx < node.args.size(); ++arg_idx)
                out.sql += (arg_idx > 1 ? ", " : "") + print(*node.args[arg_idx]).sql;
            out.sql += ")";
            out.prec = prec_compare;
            return out;
        }
        case tsql_node_kind::between: {
            const printed value = print(*node.args[0]), low = print(*node.args[1]), high = print(*node.args[2]);
            out.sql = wrap(value, prec_compare + 1) + (node.negated ? " NOT BETWEEN " : " BETWEEN ") +
                      wrap(low, prec_compare + 1) + " AND " + wrap(high, prec_compare + 1);
            out.prec = prec_between;
            return out;
        }
        case tsql_node_kind::like: return print_like(node);
        case tsql_node_kind::case_when: return print_case(node);
        case tsql_node_kind::function: return print_function(node);
        case tsql_node_kind::cast: return print_cast(node);
    }
    throw tsql_refused("the expression cannot be read");
}

printed translator::print_name(const tsql_node& node) {
    printed out;
    const std::vector<std::string>& parts = node.parts;
    auto join_parts = [&] {
        std::string joined;
        for (const std::string& part : parts) joined += (joined.empty() ? "" : ".") + part;
        return joined;
    };
    if (!b_view) {
        if (parts.size() != 1) throw tsql_refused("the name '" + join_parts() + "' is not a column of the table");
        if (!names_.column) {
            out.sql = quote(parts[0]);
            return out;
        }
        const std::optional<tsql_column> column = names_.column(parts[0]);
        if (!column) throw tsql_refused("the column '" + parts[0] + "' is not known");
        out.sql = quote(column->name);
        out.type = column->type;
        return out;
    }
    // Views: [[[db.]schema.]table.]column, the table by its alias or name.
    const bool b_star = parts.back() == "*";
    const std::string column = parts.back();
    std::vector<const source*> candidates;
    if (parts.size() == 1) {
        // ORDER BY may name an alias of the select list.
        for (const std::string& alias : select_aliases) {
            if (tsql_lower(alias) == tsql_lower(column)) {
                out.sql = quote(alias);
                return out;
            }
        }
        for (const source& from : sources) candidates.push_back(&from);
    } else {
        if (parts.size() > 3) throw tsql_refused("the name '" + join_parts() + "' reaches another database");
        const std::string& table = parts[parts.size() - 2];
        const std::string schema = parts.size() == 3 ? parts[0] : std::string();
        for (const source& from : sources) {
            const bool matches = schema.empty() ? tsql_lower(from.qualifier) == tsql_lower(table)
                                                : tsql_lower(from.schema) == tsql_lower(schema) &&
                                                      tsql_lower(from.name) == tsql_lower(table);
            if (matches) candidates.push_back(&from);
        }
        if (candidates.empty()) throw tsql_refused("the name '" + join_parts() + "' names no table of the view");
        if (candidates.size() > 1) throw tsql_refused("the name '" + join_parts() + "' is ambiguous");
    }
    if (b_star) {
        out.sql = candidates[0]->printed + ".*";
        return out;
    }
    if (!names_.table_column) {
        out.sql = parts.size() == 1 ? quote(column) : candidates[0]->printed + "." + quote(column);
        return out;
    }
    const source* found = nullptr;
    std::optional<tsql_column> found_column;
    for (const source* from : candidates) {
        std::optional<tsql_column> match = names_.table_column(from->schema, from->name, column);
        if (!match) continue;
        if (found) throw tsql_refused("the column '" + column + "' is ambiguous");
        found = from;
        found_column = std::move(match);
    }
    if (!found) throw tsql_refused("the column '" + join_parts() + "' is not known");
    out.sql =
        (parts.size() == 1 && sources.size() == 1 ? std::string() : found->printed + ".") + quote(found_column->name);
    out.type = found_column->type;
    return out;
}

printed translator::print_binary(const tsql_node& node) {
    const std::string& op = node.text;
    const printed left = print(*node.args[0]), right = print(*node.args[1]);
    printed out;
    // NULL takes the other operand's type.
    const tsql_type left_type = left.null_literal ? right.type : left.type;
    const tsql_type right_type = right.null_literal ? left.type : right.type;
    const bool both_null = left.null_literal && right.null_literal;
    if (op == "+" && !both_null && is_string(left_type) && is_string(right_type)) {
        // Joins texts: one CONCAT for a chain of them.
        std::string args;
        for (size_t side = 0; side < 2; ++side) {
            const printed& piece = side ? right : left;
            if (side) args += ", ";
            const bool joined =
                node.args[side]->kind == tsql_node_kind::binary_op && piece.sql.compare(0, 7, "CONCAT(") == 0;
            args += joined ? piece.sql.substr(7, piece.sql.size() - 8) : piece.sql;
        }
        out.sql = "CONCAT(" + args + ")";
        out.type =
            left_type == tsql_type::binary && right_type == tsql_type::binary ? tsql_type::binary : tsql_type::text;
        return out;
    }
    if (op == "&" || op == "|" || op == "^") {
        if ((left_type != tsql_type::integer && !left.null_literal) ||
            (right_type != tsql_type::integer && !right.null_literal))
            throw tsql_refused("'" + op + "' on values not known to be integers");
        const int level = op == "&" ? prec_bit_and : op == "|" ? prec_bit_or : prec_bit_xor;
        out.sql = wrap(left, level) + " " + op + " " + wrap(right, level + 1);
        out.prec = level;
        out.type = tsql_type::integer;
        // The destination's bit operators give unsigned 64-bit numbers: negative results are
        // made signed again. With a literal of 0 or more, & cannot be negative.
        const bool non_negative = op == "&" && ((node.args[0]->kind == tsql_node_kind::number) ||
                                                (node.args[1]->kind == tsql_node_kind::number));
        if (!non_negative) {
            out.sql = "CAST(" + out.sql + " AS SIGNED)";
            out.prec = prec_primary;
        }
        return out;
    }
    // Arithmetic: both operands numbers, or one the literal NULL.
    if (left_type == tsql_type::datetime || right_type == tsql_type::datetime)
        throw tsql_refused("'" + op + "' on a date and time value");
    if (both_null || left_type == tsql_type::unknown || right_type == tsql_type::unknown) {
        if (left_type == tsql_type::unknown && right_type == tsql_type::unknown)
            throw tsql_refused("'" + op + "' between values of unknown types");
        throw tsql_refused("'" + op + "' with a value of unknown type");
    }
    if (!is_numeric(left_type) || !is_numeric(right_type)) {
        if (op == "+") throw tsql_refused("'+' between a text and a number");
        throw tsql_refused("'" + op + "' on a value that is not a number");
    }
    out.type = numeric_result(left_type, right_type);
    std::string written = op;
    int level = op == "+" || op == "-" ? prec_add : prec_multiply;
    if (op == "/") {
        // Integers divide without a fraction in SQL Server.
        if (out.type == tsql_type::integer)
            written = "DIV";
        else if (out.type != tsql_type::decimal)
            throw tsql_refused("'/' between numbers that may be integers");
    }
    out.sql = wrap(left, level) + " " + written + " " + wrap(right, level + 1);
    out.prec = level;
    return out;
}

printed translator::print_case(const tsql_node& node) {
    printed out;
    out.sql = "CASE";
    size_t arg_idx = 0;
    if (node.simple_case) out.sql += " " + print(*node.args[arg_idx++]).sql;
    const size_t pairs_end = node.args.size() - (node.has_else ? 1 : 0);
    std::vector<tsql_type> results;
    for (; arg_idx < pairs_end; arg_idx += 2) {
        out.sql += " WHEN " + print(*node.args[arg_idx]).sql;
        const printed result = print(*node.args[arg_idx + 1]);
        out.sql += " THEN " + result.sql;
        if (!result.null_literal) results.push_back(result.type);
    }
    if (node.has_else) {
        const printed result = print(*node.args.back());
        out.sql += " ELSE " + result.sql;
        if (!result.null_literal) results.push_back(result.type);
    }
    out.sql += " END";
    // The type of the results when they agree.
    if (!results.empty()) {
        out.type = results[0];
        for (tsql_type result : results) {
            if (result == out.type) continue;
            out.type =
                is_numeric(result) && is_numeric(out.type) ? numeric_result(result, out.type) : tsql_type::unknown;
        }
    }
    return out;
}

// LIKE patterns: SQL Server's % _ and [classes] (with an optional ESCAPE character), into the
// destination's LIKE (backslash escapes) or, for classes of digits and signs, into a REGEXP.
struct like_piece {
    enum kind_t { any, one, literal, klass } kind;
    std::string text;  //!< literal: the character (all its bytes); class: the members as written
    bool negated = false;
};

std::vector<like_piece> read_like_pattern(std::string_view pattern, std::optional<char> escape) {
    std::vector<like_piece> pieces;
    for (size_t pos = 0; pos < pattern.size(); ++pos) {
        const char ch = pattern[pos];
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
            const size_t close = pattern.find(']', pos + 2);
            if (close == std::string_view::npos) throw tsql_refused("the LIKE pattern has an open '['");
            like_piece piece{like_piece::klass, std::string(pattern.substr(pos + 1, close - pos - 1))};
            if (piece.text[0] == '^' && piece.text.size() > 1) {
                piece.negated = true;
                piece.text.erase(0, 1);
            }
            pos = close;
            // One character in brackets is that character: [%], [_], [[].
            if (!piece.negated && piece.text.size() == 1) piece.kind = like_piece::literal;
            pieces.push_back(std::move(piece));
            continue;
        }
        // A character with all the bytes of its UTF-8 form.
        size_t length = 1;
        while (pos + length < pattern.size() && (static_cast<unsigned char>(pattern[pos + length]) & 0xC0) == 0x80)
            ++length;
        pieces.push_back({like_piece::literal, std::string(pattern.substr(pos, length))});
        pos += length - 1;
    }
    return pieces;
}

printed translator::print_like(const tsql_node& node) {
    const tsql_node& pattern_node = *node.args[1];
    if (pattern_node.kind != tsql_node_kind::text) throw tsql_refused("LIKE with a pattern that is not a constant");
    std::optional<char> escape;
    if (node.args.size() > 2) {
        if (node.args[2]->kind != tsql_node_kind::text || node.args[2]->text.size() != 1)
            throw tsql_refused("LIKE with an ESCAPE that is not one character");
        escape = node.args[2]->text[0];
    }
    const std::vector<like_piece> pieces = read_like_pattern(pattern_node.text, escape);
    printed out;
    out.prec = prec_compare;
    const std::string value = wrap(print(*node.args[0]), prec_compare + 1);
    const bool b_classes = std::any_of(pieces.begin(), pieces.end(),
                                       [](const like_piece& piece) { return piece.kind == like_piece::klass; });
    if (!b_classes) {
        std::string like_pattern;
        for (const like_piece& piece : pieces) {
            if (piece.kind == like_piece::any) like_pattern += '%';
            if (piece.kind == like_piece::one) like_pattern += '_';
            if (piece.kind != like_piece::literal) continue;
            if (piece.text == "%" || piece.text == "_" || piece.text == "\\") like_pattern += '\\';
            like_pattern += piece.text;
        }
        out.sql = value + (node.negated ? " NOT LIKE " : " LIKE ") + literal(like_pattern);
        return out;
    }
    // A class is exact only of digits and ASCII signs: letters in ranges follow the collation's
    // order in SQL Server, which the destination's regular expressions do not.
    for (const like_piece& piece : pieces) {
        if (piece.kind != like_piece::klass) continue;
        const std::string& members = piece.text;
        for (size_t pos = 0; pos < members.size(); ++pos) {
            const unsigned char ch = static_cast<unsigned char>(members[pos]);
            const bool sign = ch > 0x20 && ch < 0x7F && !std::isalnum(ch);
            const bool digit = ch >= '0' && ch <= '9';
            const bool range = ch == '-' && pos > 0 && pos + 1 < members.size();
            if (range && !(members[pos - 1] >= '0' && members[pos - 1] <= '9' && members[pos + 1] >= '0' &&
                           members[pos + 1] <= '9'))
                throw tsql_refused("the LIKE class '[" + std::string(piece.negated ? "^" : "") + members +
                                   "]' has no exact equivalent");
            if (!sign && !digit)
                throw tsql_refused("the LIKE class '[" + std::string(piece.negated ? "^" : "") + members +
                                   "]' has no exact equivalent");
        }
    }
    // (?s) lets '.' match line breaks too; \z is the very end (a '$' would match before a final line break).
    const bool regexp_ok = dialect_.mariadb ? dialect_.version >= sql_pack_version(10, 0, 5)
                                            : dialect_.version >= sql_pack_version(8, 0, 4);
    if (!regexp_ok) throw tsql_refused("LIKE classes need MariaDB 10.0.5 or MySQL 8.0.4");
    // Metacharacters are preceded by a backslash: outside a class and inside one.
    auto escape_regexp = [](std::string& out, std::string_view text, std::string_view special) {
        for (char ch : text) {
            if (special.find(ch) != std::string_view::npos) out += '\\';
            out += ch;
        }
    };
    constexpr std::string_view outside = "\\.^$|?*+()[]{}", inside = "\\[]^-&";
    std::string regexp = "(?s)^";
    for (const like_piece& piece : pieces) {
        switch (piece.kind) {
            case like_piece::any: regexp += ".*"; break;
            case like_piece::one: regexp += "."; break;
            case like_piece::literal: escape_regexp(regexp, piece.text, outside); break;
            case like_piece::klass:
                regexp += piece.negated ? "[^" : "[";
                for (size_t pos = 0; pos < piece.text.size(); ++pos) {
                    const char ch = piece.text[pos];
                    if (ch == '-' && pos > 0 && pos + 1 < piece.text.size())
                        regexp += '-';
                    else
                        escape_regexp(regexp, std::string_view(&piece.text[pos], 1), inside);
                }
                regexp += "]";
                break;
        }
    }
    regexp += "\\z";
    out.sql = value + (node.negated ? " NOT REGEXP " : " REGEXP ") + literal(regexp);
    return out;
}

printed translator::print_function(const tsql_node& node) {
    if (node.parts.size() > 1) throw tsql_refused("the user function '" + node.parts.back() + "' has no equivalent");
    const fn_row* row = nullptr;
    for (const fn_row& candidate : function_table)
        if (node.text == candidate.name) row = &candidate;
    if (!row) throw tsql_refused("the function '" + node.text + "' has no equivalent");
    const int arg_count = static_cast<int>(node.args.size());
    if (arg_count < row->min_args || (row->max_args >= 0 && arg_count > row->max_args))
        throw tsql_refused("the function '" + node.text + "' with " + std::to_string(arg_count) +
                           " arguments has no equivalent");
    if ((row->form == fn_form::aggregate || row->form == fn_form::average) && !b_aggregates)
        throw tsql_refused("the aggregate '" + node.text + "' is not allowed here");
    if (node.distinct && row->form != fn_form::aggregate && row->form != fn_form::average)
        throw tsql_refused("DISTINCT in '" + node.text + "'");
    if (row->b_clock) deterministic = false;

    printed out;
    out.type = row->result;
    // Date parts are names, not columns; the other arguments are printed in order.
    const bool b_date_part =
        row->form == fn_form::datepart || row->form == fn_form::dateadd || row->form == fn_form::datediff;
    const date_part_row* part = nullptr;
    std::string part_name;
    if (b_date_part) {
        const tsql_node& first = *node.args[0];
        if (first.kind != tsql_node_kind::name || first.parts.size() != 1)
            throw tsql_refused("the function '" + node.text + "' without a date part");
        part_name = tsql_lower(first.parts[0]);
        part = find_date_part(part_name);
    }
    std::vector<printed> args;
    for (size_t arg_idx = b_date_part ? 1 : 0; arg_idx < node.args.size(); ++arg_idx) {
        if (node.args[arg_idx]->kind == tsql_node_kind::star) {
            if (node.text != "count" && node.text != "count_big") throw tsql_refused("'*' in '" + node.text + "'");
            args.push_back({"*"});
            continue;
        }
        args.push_back(print(*node.args[arg_idx]));
    }
    if (row->result == same) {
        // The first argument with a type (ISNULL, COALESCE: the first one that is not NULL).
        const size_t from = static_cast<size_t>(row->type_from) - (b_date_part ? 1 : 0);
        for (size_t arg_idx = from; arg_idx < args.size(); ++arg_idx) {
            if (args[arg_idx].null_literal) continue;
            out.type = args[arg_idx].type;
            break;
        }
    }
    const std::string dest = row->dest;
    switch (row->form) {
        case fn_form::plain: out.sql = dest + "(" + join_args(args) + ")"; return out;
        case fn_form::len: out.sql = "CHAR_LENGTH(RTRIM(" + args[0].sql + "))"; return out;
        case fn_form::datalength:
            if (args[0].type != tsql_type::binary && !args[0].null_literal)
                throw tsql_refused(args[0].type == tsql_type::text
                                       ? "'datalength' of a text counts the bytes of another encoding"
                                       : "'datalength' of a value not known to be binary");
            out.sql = dest + "(" + args[0].sql + ")";
            return out;
        case fn_form::substring:
            // SQL Server counts a start below 1 as part of the length; the destination returns ''.
            if (!integer_literal(*node.args[1]) || *integer_literal(*node.args[1]) < 1)
                throw tsql_refused("'substring' from a position that may be below 1");
            out.sql = dest + "(" + join_args(args) + ")";
            return out;
        case fn_form::replace: {
            // SQL Server finds the text without regard to case (as the collation says); the
            // destination's REPLACE never does. Exact when the text has no letters.
            const tsql_node& search = *node.args[1];
            const bool letters =
                search.kind != tsql_node_kind::text || std::any_of(search.text.begin(), search.text.end(), [](char ch) {
                    return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
                });
            if (letters) throw tsql_refused("'replace' of a text that may have letters (it ignores their case)");
            out.sql = dest + "(" + join_args(args) + ")";
            return out;
        }
        case fn_form::charindex:
            if (node.args[0]->kind == tsql_node_kind::text && node.args[0]->text.empty())
                throw tsql_refused("'charindex' of an empty text");
            if (args.size() == 3 && (!integer_literal(*node.args[2]) || *integer_literal(*node.args[2]) < 1))
                throw tsql_refused("'charindex' from a position that may be below 1");
            out.sql = dest + "(" + join_args(args) + ")";
            return out;
        case fn_form::round:
            if (args.size() == 3) {
                const tsql_node& function = *node.args[2];
                if (!integer_literal(function))
                    throw tsql_refused("'round' with a third argument that is not a constant");
                if (*integer_literal(function) != 0) {
                    out.sql = "TRUNCATE(" + args[0].sql + ", " + args[1].sql + ")";
                    return out;
                }
                args.pop_back();
            }
            out.sql = dest + "(" + join_args(args) + ")";
            return out;
        case fn_form::datepart:
            if (!part || !*part->part_function)
                throw tsql_refused("the date part '" + part_name + "' has no exact equivalent");
            out.sql = std::string(part->part_function) + "(" + args[0].sql + ")";
            return out;
        case fn_form::dateadd:
            if (!part || !*part->add_unit)
                throw tsql_refused("'dateadd' by '" + part_name + "' has no exact equivalent");
            // SQL Server drops a count's fraction, the destination rounds it.
            if (args[0].type != tsql_type::integer)
                throw tsql_refused("'dateadd' with a count not known to be an integer");
            if (args[1].type != tsql_type::datetime && args[1].type != tsql_type::unknown)
                throw tsql_refused("'dateadd' on a value that is not a date");
            out.sql = dest + "(" + part->add_unit + ", " + args[0].sql + ", " + args[1].sql + ")";
            out.type = tsql_type::datetime;
            return out;
        case fn_form::datediff: {
            // SQL Server counts the boundaries crossed; exact for days, months, quarters, years.
            const std::string unit = part ? part->add_unit : "";
            const std::string& start = args[0].sql;
            const std::string& end = args[1].sql;
            if (part &&
                (std::string(part->part_function) == "DAYOFMONTH" || std::string(part->part_function) == "DAYOFYEAR")) {
                out.sql = "DATEDIFF(" + end + ", " + start + ")";
                return out;
            }
            out.prec = prec_add;
            if (unit == "YEAR") {
                out.sql = "YEAR(" + end + ") - YEAR(" + start + ")";
            } else if (unit == "QUARTER" || unit == "MONTH") {
                out.sql = "(YEAR(" + end + ") - YEAR(" + start + ")) * " + (unit == "MONTH" ? "12 + " : "4 + ") + unit +
                          "(" + end + ") - " + unit + "(" + start + ")";
            } else {
                throw tsql_refused("'datediff' by '" + part_name + "' has no exact equivalent");
            }
            return out;
        }
        case fn_form::clock:
            out.sql = dest;
            // Servers before fractional seconds know the functions without a precision.
            if (!dialect_.keeps_every_type()) out.sql = out.sql.substr(0, out.sql.find('(')) + "()";
            if (out.sql == "CURRENT_TIMESTAMP()") out.sql = "CURRENT_TIMESTAMP";
            return out;
        case fn_form::concat:
            // Other types would be written as text in another form (dates, fractions).
            for (const printed& arg : args)
                if (!is_string(arg.type) && arg.type != tsql_type::integer && !arg.null_literal)
                    throw tsql_refused("'concat' of a value that is not a text or an integer");
            out.sql = "CONCAT_WS('', " + join_args(args) + ")";
            return out;
        case fn_form::average:
            // SQL Server averages integers as integers, dropping the fraction.
            if (args[0].type == tsql_type::integer) {
                const std::string distinct = node.distinct ? "DISTINCT " : "";
                out.sql = "SUM(" + distinct + args[0].sql + ") DIV COUNT(" + distinct + args[0].sql + ")";
                out.prec = prec_multiply;
                out.type = tsql_type::integer;
                return out;
            }
            if (args[0].type != tsql_type::decimal) throw tsql_refused("'avg' of a value of unknown type");
            out.sql = dest + "(" + std::string(node.distinct ? "DISTINCT " : "") + args[0].sql + ")";
            return out;
        case fn_form::aggregate:
            out.sql = dest + "(" + std::string(node.distinct ? "DISTINCT " : "") + join_args(args) + ")";
            return out;
    }
    throw tsql_refused("the function '" + node.text + "' has no equivalent");
}

printed translator::print_cast(const tsql_node& node) {
    const printed value = print(*node.args[0]);
    const std::string& type = node.text;
    const std::vector<std::string>& sizes = node.parts;
    printed out;
    const std::string target = "'" + type + "'";
    auto no_equivalent = [&](const std::string& from) -> printed {
        throw tsql_refused("a conversion to " + target + (from.empty() ? "" : " from " + from) +
                           " has no exact equivalent");
    };
    auto size_at = [&](size_t index, int64_t fallback) -> int64_t {
        if (index >= sizes.size()) return fallback;
        if (sizes[index] == "max") return -1;
        int64_t size = 0;
        for (char ch : sizes[index]) {
            if (ch < '0' || ch > '9' || size > 100000) no_equivalent({});
            size = size * 10 + (ch - '0');
        }
        return size;
    };
    const bool b_char = type == "char" || type == "nchar" || type == "varchar" || type == "nvarchar";
    const bool b_fixed = type == "char" || type == "nchar";
    if (node.args.size() > 1) {
        // CONVERT's style: only date styles written alike by DATE_FORMAT.
        const std::optional<int64_t> style = integer_literal(*node.args[1]);
        const date_style_row* found = nullptr;
        for (const date_style_row& row : date_styles)
            if (style && row.style == *style) found = &row;
        if (!style || *style != 0 || value.type != tsql_type::text || !b_char) {
            if (!found || !b_char)
                throw tsql_refused("CONVERT with the style " + (style ? std::to_string(*style) : std::string("given")) +
                                   " has no equivalent");
            if (value.type != tsql_type::datetime)
                throw tsql_refused("CONVERT with a date style of a value that is not a date");
            out.sql = "DATE_FORMAT(" + value.sql + ", " + literal(found->format) + ")";
            out.type = tsql_type::text;
            const int64_t length = size_at(0, 30);
            const int64_t natural = static_cast<int64_t>(date_format_length(found->format));
            if (length >= 0 && length < natural)
                out.sql = "LEFT(" + out.sql + ", " + std::to_string(length) + ")";
            else if (b_fixed && length > natural)
                out.sql = "RPAD(" + out.sql + ", " + std::to_string(length) + ", ' ')";
            return out;
        }
    }
    if (b_char) {
        const int64_t length = size_at(0, 30);  // CAST and CONVERT make 30 characters when no length is given
        std::string text;
        if (value.type == tsql_type::text || value.null_literal) {
            text = value.sql;
            if (length >= 0 && !b_fixed) text = "LEFT(" + text + ", " + std::to_string(length) + ")";
        } else if (value.type == tsql_type::integer) {
            // SQL Server writes '*' for an integer longer than the text; 20 characters hold every one.
            if (length >= 0 && length < 20) return no_equivalent(type_phrase(value.type));
            text = "CAST(" + value.sql + " AS CHAR)";
        } else {
            return no_equivalent(type_phrase(value.type));
        }
        if (b_fixed && length >= 0) text = "RPAD(" + text + ", " + std::to_string(length) + ", ' ')";
        out.sql = text;
        out.type = tsql_type::text;
        return out;
    }
    if (type == "tinyint" || type == "smallint" || type == "int" || type == "bigint") {
        out.type = tsql_type::integer;
        if (value.type == tsql_type::integer || value.null_literal) {
            out = value;
            out.type = tsql_type::integer;
            return out;
        }
        // SQL Server drops the fraction where the destination's CAST rounds.
        if (value.type == tsql_type::decimal) {
            out.sql = "CAST(TRUNCATE(" + value.sql + ", 0) AS SIGNED)";
            return out;
        }
        if (value.type == tsql_type::text) {
            out.sql = "CAST(" + value.sql + " AS SIGNED)";
            return out;
        }
        return no_equivalent(type_phrase(value.type));
    }
    if (type == "bit") {
        if (!is_numeric(value.type) && !value.null_literal) return no_equivalent(type_phrase(value.type));
        out.sql = wrap(value, prec_compare + 1) + " <> 0";
        out.prec = prec_compare;
        out.type = tsql_type::integer;
        return out;
    }
    if (type == "decimal" || type == "numeric" || type == "money" || type == "smallmoney") {
        int64_t precision = type == "money" ? 19 : type == "smallmoney" ? 10 : size_at(0, 18);
        int64_t scale = type == "money" || type == "smallmoney" ? 4 : size_at(1, 0);
        if (precision < 1 || precision > 65 || scale < 0 || scale > 30 || scale > precision) return no_equivalent({});
        if (!is_numeric(value.type) && value.type != tsql_type::text && !value.null_literal)
            return no_equivalent(type_phrase(value.type));
        out.sql = "CAST(" + value.sql + " AS DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + "))";
        out.type = tsql_type::decimal;
        return out;
    }
    if (type == "date") {
        if (value.type != tsql_type::datetime && !value.null_literal) return no_equivalent(type_phrase(value.type));
        out.sql = "CAST(" + value.sql + " AS DATE)";
        out.type = tsql_type::datetime;
        return out;
    }
    return no_equivalent({});
}

// One SELECT of a view: read whole first (its select list names tables FROM introduces later),
// then printed.
struct select_statement {
    struct item {
        tsql_node_ptr value;
        std::string alias;
    };
    struct from_item {
        std::string join;  //!< how it joins the ones before: "" for the first, ", ", "JOIN", "LEFT JOIN", ...
        std::string schema, name, alias;
        tsql_node_ptr on;
    };
    struct order_item {
        tsql_node_ptr value;
        bool b_descending = false;
    };
    bool b_distinct = false;
    std::optional<int64_t> top;
    bool b_top_percent = false;  //!< TOP 100 PERCENT: every row
    std::vector<item> items;
    std::vector<from_item> from;
    tsql_node_ptr where;
    std::vector<tsql_node_ptr> group_by;
    tsql_node_ptr having;
    std::vector<order_item> order_by;
};

class view_reader {
public:
    view_reader(tsql_parser& parser, const sql_dialect& dialect, const tsql_names& names, tsql_translation& result)
        : parser_(parser), dialect_(dialect), names_(names), result_(result) {}

    //! SELECT ... [UNION [ALL] SELECT ...]: the destination's text.
    std::string query() {
        std::string sql = print(read_select());
        while (parser_.accept_word("union")) {
            const bool b_all = parser_.accept_word("all");
            sql += b_all ? " UNION ALL " : " UNION ";
            sql += print(read_select());
            if (b_top_) throw tsql_refused("TOP in a UNION is not supported");
        }
        if (parser_.is_word("except") || parser_.is_word("intersect"))
            throw tsql_refused("EXCEPT and INTERSECT are not supported");
        return sql;
    }

    //! The refusal for what follows the SELECT, named where it is a known clause.
    [[noreturn]] void refuse_rest() const {
        if (parser_.is_word("for")) throw tsql_refused("FOR XML and FOR JSON are not supported");
        if (parser_.is_word("option")) throw tsql_refused("query hints are not supported");
        if (parser_.is_word("offset")) throw tsql_refused("OFFSET is not supported");
        if (parser_.is_word("except") || parser_.is_word("intersect"))
            throw tsql_refused("EXCEPT and INTERSECT are not supported");
        parser_.fail_here();
    }

private:
    select_statement read_select() {
        select_statement select;
        parser_.expect_word("select");
        if (parser_.accept_word("distinct"))
            select.b_distinct = true;
        else
            parser_.accept_word("all");
        if (parser_.accept_word("top")) {
            const bool b_parenthesized = parser_.accept_symbol("(");
            if (parser_.peek().kind != tsql_token_kind::number)
                throw tsql_refused("TOP of an expression is not supported");
            tsql_node count;
            count.kind = tsql_node_kind::number;
            count.text = parser_.next().text;
            if (b_parenthesized) parser_.expect_symbol(")");
            if (!integer_literal(count, INT64_MAX / 2)) throw tsql_refused("TOP of an expression is not supported");
            if (parser_.accept_word("percent")) {
                // TOP 100 PERCENT keeps every row (designers write it to allow ORDER BY).
                if (*integer_literal(count) != 100) throw tsql_refused("TOP ... PERCENT is not supported");
                select.b_top_percent = true;
            } else {
                select.top = integer_literal(count, INT64_MAX / 2);
            }
            if (parser_.is_word("with") && parser_.is_word("ties", 1))
                throw tsql_refused("TOP WITH TIES is not supported");
        }
        do {
            select_statement::item item;
            if (parser_.is_name() && parser_.is_symbol("=", 1)) {
                // alias = expression
                item.alias = parser_.expect_name();
                parser_.next();
                item.value = parser_.parse_expression();
            } else if (parser_.is_symbol("*")) {
                parser_.next();
                item.value = std::make_unique<tsql_node>();
                item.value->kind = tsql_node_kind::star;
            } else {
                item.value = parser_.parse_expression();
                const bool b_as = parser_.accept_word("as");
                if (parser_.peek().kind == tsql_token_kind::string)
                    item.alias = parser_.next().text;
                else if (b_as || parser_.is_name())
                    item.alias = parser_.expect_name();
            }
            select.items.push_back(std::move(item));
        } while (parser_.accept_symbol(","));
        if (parser_.is_word("into")) throw tsql_refused("SELECT INTO is not supported");
        if (parser_.accept_word("from")) read_from(select);
        if (parser_.accept_word("where")) select.where = parser_.parse_expression();
        if (parser_.accept_word("group")) {
            parser_.expect_word("by");
            if (parser_.is_word("all") || parser_.is_word("rollup") || parser_.is_word("cube") ||
                parser_.is_word("grouping"))
                throw tsql_refused("GROUP BY ALL, ROLLUP, CUBE and GROUPING SETS are not supported");
            do select.group_by.push_back(parser_.parse_expression());
            while (parser_.accept_symbol(","));
            if (parser_.is_word("with")) throw tsql_refused("GROUP BY ... WITH ROLLUP or CUBE is not supported");
        }
        if (parser_.accept_word("having")) select.having = parser_.parse_expression();
        if (parser_.accept_word("order")) {
            parser_.expect_word("by");
            do {
                select_statement::order_item item;
                item.value = parser_.parse_expression();
                if (parser_.accept_word("desc"))
                    item.b_descending = true;
                else
                    parser_.accept_word("asc");
                select.order_by.push_back(std::move(item));
            } while (parser_.accept_symbol(","));
            if (parser_.is_word("offset")) throw tsql_refused("OFFSET is not supported");
        }
        return select;
    }

    void read_from(select_statement& select) {
        std::string join;
        while (true) {
            select_statement::from_item item;
            item.join = join;
            read_source(item);
            if (!join.empty() && join != ", " && join != "CROSS JOIN") {
                parser_.expect_word("on");
                item.on = parser_.parse_expression();
            }
            select.from.push_back(std::move(item));
            if (parser_.accept_symbol(",")) {
                join = ", ";
            } else if (parser_.accept_word("join")) {
                join = "JOIN";
            } else if (parser_.accept_word("inner")) {
                parser_.expect_word("join");
                join = "JOIN";
            } else if (parser_.is_word("left") || parser_.is_word("right")) {
                join = parser_.is_word("left") ? "LEFT JOIN" : "RIGHT JOIN";
                parser_.next();
                parser_.accept_word("outer");
                if (!parser_.is_word("join")) throw tsql_refused("join hints are not supported");
                parser_.next();
            } else if (parser_.is_word("full")) {
                throw tsql_refused("FULL joins are not supported");
            } else if (parser_.is_word("cross") && parser_.is_word("join", 1)) {
                parser_.next();
                parser_.next();
                join = "CROSS JOIN";
            } else if (parser_.is_word("cross") || (parser_.is_word("outer") && parser_.is_word("apply", 1))) {
                throw tsql_refused("APPLY is not supported");
            } else {
                return;
            }
        }
    }

    void read_source(select_statement::from_item& item) {
        if (parser_.is_symbol("(")) throw tsql_refused("derived tables and nested joins are not supported");
        std::vector<std::string> parts{parser_.expect_name()};
        while (parser_.accept_symbol("."))
            parts.push_back(parser_.is_symbol(".") ? std::string() : parser_.expect_name());
        std::string written;
        for (const std::string& part : parts) written += (written.empty() ? "" : ".") + part;
        if (parts.size() > 2) throw tsql_refused("the name '" + written + "' reaches another database");
        item.name = parts.back();
        if (parts.size() == 2) item.schema = parts[0];
        if (parser_.is_symbol("(")) throw tsql_refused("table functions and table hints are not supported");
        if (parser_.accept_word("as"))
            item.alias = parser_.expect_name();
        else if (parser_.is_name() && !parser_.is_word("tablesample"))
            item.alias = parser_.expect_name();
        if (parser_.is_word("with") && parser_.is_symbol("(", 1)) throw tsql_refused("table hints are not supported");
        if (parser_.is_word("tablesample")) throw tsql_refused("TABLESAMPLE is not supported");
    }

    std::string print(const select_statement& select) {
        translator printer(dialect_, names_);
        printer.b_view = true;
        // The sources first: the select list names them.
        for (const select_statement::from_item& item : select.from) {
            std::string destination = item.name;
            if (names_.table) {
                const std::optional<std::string> found = names_.table(item.schema, item.name);
                if (!found)
                    throw tsql_refused("the table '" + (item.schema.empty() ? "" : item.schema + ".") + item.name +
                                       "' is not converted");
                destination = *found;
            }
            const std::pair<std::string, std::string> reference{item.schema, item.name};
            if (std::find(result_.references.begin(), result_.references.end(), reference) == result_.references.end())
                result_.references.push_back(reference);
            printer.sources.push_back({item.schema, item.name, item.alias.empty() ? item.name : item.alias,
                                       printer.quote(item.alias.empty() ? destination : item.alias),
                                       printer.quote(destination)});
        }
        std::string sql = "SELECT ";
        if (select.b_distinct) sql += "DISTINCT ";
        printer.b_aggregates = true;
        for (size_t item_idx = 0; item_idx < select.items.size(); ++item_idx) {
            const select_statement::item& item = select.items[item_idx];
            if (item_idx) sql += ", ";
            sql += printer.print(*item.value).sql;
            if (!item.alias.empty()) sql += " AS " + printer.quote(item.alias);
        }
        printer.b_aggregates = false;
        for (size_t item_idx = 0; item_idx < select.from.size(); ++item_idx) {
            const select_statement::from_item& item = select.from[item_idx];
            if (item.join.empty())
                sql += " FROM ";
            else
                sql += item.join == ", " ? ", " : " " + item.join + " ";
            sql += printer.sources[item_idx].table;
            if (!item.alias.empty()) sql += " AS " + printer.quote(item.alias);
            if (item.on) sql += " ON " + printer.print(*item.on).sql;
        }
        if (select.where) sql += " WHERE " + printer.print(*select.where).sql;
        for (size_t group_idx = 0; group_idx < select.group_by.size(); ++group_idx)
            sql += (group_idx ? ", " : " GROUP BY ") + printer.print(*select.group_by[group_idx]).sql;
        printer.b_aggregates = true;
        if (select.having) sql += " HAVING " + printer.print(*select.having).sql;
        if (!select.order_by.empty() && !select.top && !select.b_top_percent)
            throw tsql_refused("ORDER BY without TOP");
        // ORDER BY may name the select list's aliases.
        for (const select_statement::item& item : select.items)
            if (!item.alias.empty()) printer.select_aliases.push_back(item.alias);
        for (size_t order_idx = 0; order_idx < select.order_by.size(); ++order_idx) {
            const select_statement::order_item& item = select.order_by[order_idx];
            sql +=
                (order_idx ? ", " : " ORDER BY ") + printer.print(*item.value).sql + (item.b_descending ? " DESC" : "");
        }
        if (select.top) {
            sql += " LIMIT " + std::to_string(*select.top);
            b_top_ = true;
        }
        if (!printer.deterministic) result_.deterministic = false;
        return sql;
    }

    tsql_parser& parser_;
    const sql_dialect& dialect_;
    const tsql_names& names_;
    tsql_translation& result_;
    bool b_top_ = false;  //!< a SELECT read so far has TOP
};

template <class Work>
tsql_translation run_guarded(Work work) {
    tsql_translation result;
    try {
        work(result);
        result.ok = true;
    } catch (const tsql_refused& refused) {
        result = tsql_translation();
        result.reason = refused.what();
    }
    return result;
}

}  // namespace

tsql_translation tsql_translate_expression(std::string_view expression, const sql_dialect& dialect,
                                           const tsql_names& names) {
    return run_guarded([&](tsql_translation& result) {
        tsql_parser parser(tsql_tokenize(expression));
        if (parser.at_end()) throw tsql_refused("the expression is empty");
        const tsql_node_ptr tree = parser.parse_expression();
        if (!parser.at_end()) parser.fail_here();
        translator printer(dialect, names);
        const printed out = printer.print(*tree);
        result.sql = out.sql;
        result.type = out.type;
        result.deterministic = printer.deterministic;
    });
}

tsql_translation tsql_translate_view(std::string_view definition, const sql_dialect& dialect, const tsql_names& names) {
    return run_guarded([&](tsql_translation& result) {
        tsql_parser parser(tsql_tokenize(definition));
        // CREATE [OR ALTER] VIEW [schema.]name [(columns)] [WITH attributes] AS
        parser.expect_word("create");
        if (parser.accept_word("or")) parser.expect_word("alter");
        parser.expect_word("view");
        parser.expect_name();
        while (parser.accept_symbol(".")) parser.expect_name();
        if (parser.accept_symbol("(")) {
            do result.columns.push_back(parser.expect_name());
            while (parser.accept_symbol(","));
            parser.expect_symbol(")");
        }
        if (parser.accept_word("with")) {
            do parser.expect_name();  // SCHEMABINDING, ENCRYPTION, VIEW_METADATA: nothing for the destination
            while (parser.accept_symbol(","));
        }
        parser.expect_word("as");
        if (parser.is_word("with")) throw tsql_refused("common table expressions are not supported");
        view_reader reader(parser, dialect, names, result);
        result.sql = reader.query();
        if (parser.accept_word("with")) {
            parser.expect_word("check");
            parser.expect_word("option");
            result.sql += " WITH CHECK OPTION";
        }
        parser.accept_symbol(";");
        if (!parser.at_end()) reader.refuse_rest();
    });
}
