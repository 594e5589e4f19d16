// The functions of SQL Server the translator knows: one row each, with the types its arguments
// are converted to, the type it gives (the function's page of SQL Server's documentation, "Return
// types") and the destination's text. A function not in the table has no equivalent.
#include <algorithm>
#include <array>
#include <cctype>

#include "tsql_translator.h"

namespace tsql_detail {

namespace {

// Every refusal in the translator goes through here: the exception carries the reason and abandons
// the translation. [[noreturn]] lets the branches below use it where a value would otherwise be
// needed.
[[noreturn]] void refuse(const std::string& reason) { throw tsql_refused(reason); }

using R = fn_result;
using S = fn_special;

// clang-format off
constexpr fn_row function_table[] = {
    // Mathematical functions.
    {"abs",        1, 1, "n",   R::arg0,   S::none, "ABS({0})", 0},
    {"sign",       1, 1, "n",   R::sign,   S::none, "SIGN({0})", fn_cast_result},
    {"floor",      1, 1, "n",   R::whole,  S::none, "FLOOR({0})", fn_cast_result},
    {"ceiling",    1, 1, "n",   R::whole,  S::none, "CEILING({0})", fn_cast_result},
    {"round",      2, 3, "nii", R::round,  S::round, "ROUND({0}, {1})", fn_cast_result},
    {"square",     1, 1, "f",   R::float_, S::none, "POWER({0}, 2)", 0},
    {"rand",       0, 0, "",    R::float_, S::none, "RAND()", fn_random},
    // Texts. LTRIM and RTRIM remove blanks only (not tabs or line breaks), as the destination's do.
    {"upper",      1, 1, "t",   R::text0,  S::none, "UPPER({0})", 0},
    {"lower",      1, 1, "t",   R::text0,  S::none, "LOWER({0})", 0},
    {"ltrim",      1, 1, "t",   R::text0,  S::none, "LTRIM({0})", 0},
    {"rtrim",      1, 1, "t",   R::text0,  S::none, "RTRIM({0})", 0},
    {"left",       2, 2, "ti",  R::text0,  S::left_right, "LEFT({0}, {1})", 0},
    {"right",      2, 2, "ti",  R::text0,  S::left_right, "RIGHT({0}, {1})", 0},
    {"reverse",    1, 1, "t",   R::text0,  S::none, "REVERSE({0})", 0},
    // LEN leaves trailing blanks out.
    {"len",        1, 1, "t",   R::length, S::none, "CHAR_LENGTH(RTRIM({0}))", 0},
    {"datalength", 1, 1, "a",   R::length, S::datalength, "", 0},
    {"substring",  3, 3, "bii", R::text0,  S::substring, "", 0},
    {"replace",    3, 3, "ttt", R::long_text, S::replace, "REPLACE({0}, {1}, {2})", 0},
    {"charindex",  2, 3, "tti", R::length, S::charindex, "", 0},
    {"concat",     2, -1, "a",  R::concat, S::concat, "", 0},
    // REPLICATE and SPACE of a negative count are NULL; REPEAT and SPACE give ''.
    {"replicate",  2, 2, "ti",  R::long_text, S::none, "IF({1} < 0, NULL, REPEAT({0}, {1}))", 0},
    {"space",      1, 1, "i",   R::space,  S::none, "IF({0} < 0, NULL, SPACE({0}))", 0},
    // STUFF is NULL for a start outside the text or a negative length; a NULL insert deletes.
    {"stuff",      4, 4, "tiit", R::text0, S::stuff,
     "IF({1} < 1 OR {1} > CHAR_LENGTH({0}) OR {2} < 0, NULL, INSERT({0}, {1}, {2}, IFNULL({3}, '')))", 0},
    // The code of the first character in the code page of the text (1252 for Latin1 collations).
    {"ascii",      1, 1, "t",   R::int_,   S::ascii, "ASCII(CONVERT(LEFT({0}, 1) USING latin1))", 0},
    {"char",       1, 1, "i",   R::char1,  S::none,
     "IF({0} BETWEEN 0 AND 255, CONVERT(CHAR({0} USING latin1) USING utf8mb4), NULL)", 0},
    // NULL handling and choices.
    {"isnull",     2, 2, "a",   R::arg0,   S::isnull, "", 0},
    {"coalesce",   2, -1, "a",  R::common, S::coalesce, "", 0},
    {"nullif",     2, 2, "a",   R::arg0,   S::nullif, "", 0},
    {"iif",        3, 3, "ca",  R::common12, S::iif, "", 0},
    // Dates and times.
    {"year",       1, 1, "d",   R::int_,   S::none, "YEAR({0})", 0},
    {"month",      1, 1, "d",   R::int_,   S::none, "MONTH({0})", 0},
    {"day",        1, 1, "d",   R::int_,   S::none, "DAYOFMONTH({0})", 0},
    {"datepart",   2, 2, "pd",  R::int_,   S::datepart, "", 0},
    {"dateadd",    3, 3, "pnd", R::arg0,   S::dateadd, "", 0},
    {"datediff",   3, 3, "pdd", R::int_,   S::datediff, "", 0},
    {"eomonth",    1, 2, "di",  R::date,   S::none, "LAST_DAY({0})|LAST_DAY(TIMESTAMPADD(MONTH, {1}, {0}))", 0},
    // SQL Server's datetime keeps milliseconds, datetime2 (SYSDATETIME) more digits.
    {"getdate",           0, 0, "", R::datetime,  S::clock, "CURRENT_TIMESTAMP(3)", fn_clock},
    {"current_timestamp", 0, 0, "", R::datetime,  S::clock, "CURRENT_TIMESTAMP(3)", fn_clock},
    {"sysdatetime",       0, 0, "", R::datetime2, S::clock, "CURRENT_TIMESTAMP(6)", fn_clock},
    {"getutcdate",        0, 0, "", R::datetime,  S::clock, "UTC_TIMESTAMP(3)", fn_clock},
    {"sysutcdatetime",    0, 0, "", R::datetime2, S::clock, "UTC_TIMESTAMP(6)", fn_clock},
    {"newid",      0, 0, "",    R::uniqueidentifier, S::none, "UNHEX(REPLACE(UUID(), '-', ''))", fn_random},
    // Aggregates (views).
    {"count",      1, 1, "a",   R::int_,   S::aggregate, "COUNT({0})", fn_aggregate},
    {"count_big",  1, 1, "a",   R::bigint, S::aggregate, "COUNT({0})", fn_aggregate},
    {"sum",        1, 1, "n",   R::sum,    S::aggregate, "SUM({0})", fn_aggregate},
    {"min",        1, 1, "a",   R::arg0,   S::aggregate, "MIN({0})", fn_aggregate},
    {"max",        1, 1, "a",   R::arg0,   S::aggregate, "MAX({0})", fn_aggregate},
    {"avg",        1, 1, "n",   R::avg,    S::average, "", fn_aggregate},
};

// One row per date part: up to three spellings, the function DATEPART becomes, and the unit of
// TIMESTAMPADD for DATEADD and DATEDIFF. An empty function or unit means no equivalent and is
// refused; an empty spelling is skipped by find_date_part. dayofyear and weekday add days, as day
// does.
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
// clang-format on

// The template with {n} replaced by the arguments and {*} by all of them between commas.
std::string fill(std::string_view form, const std::vector<printed>& args) {
    std::string out;
    for (size_t pos = 0; pos < form.size(); ++pos) {
        // A key is one character between braces: "*" or a single digit, so only {0} to {9} can be
        // named.
        if (form[pos] == '{') {
            const size_t close = form.find('}', pos);
            const std::string_view key = form.substr(pos + 1, close - pos - 1);
            if (key == "*") {
                for (size_t arg_idx = 0; arg_idx < args.size(); ++arg_idx)
                    out += (arg_idx ? ", " : "") + args[arg_idx].sql;
            } else {
                // args.at throws where a template names an argument the call does not have.
                // Example: "ROUND({0}, {1})" with x and 2 gives "ROUND(x, 2)".
                out += args.at(static_cast<size_t>(key[0] - '0')).sql;
            }
            // Jumps to the closing brace; the loop's increment steps past it.
            pos = close;
        } else {
            out += form[pos];
        }
    }
    return out;
}

// The form for `count` arguments: "a|b" holds one per count from the least.
std::string_view form_for(const fn_row& row, size_t count) {
    // Each alternative serves one more argument than the one before it, starting at min_args. For
    // eomonth (min_args 1), one argument gives "LAST_DAY({0})" and two skip one bar to give the
    // TIMESTAMPADD form. Where there are more arguments than alternatives, the last alternative is
    // used; a form without a bar is used whole.
    std::string_view form = row.form;
    for (size_t skip = static_cast<size_t>(row.min_args); skip < count; ++skip) {
        const size_t bar = form.find('|');
        if (bar == std::string_view::npos) break;
        form = form.substr(bar + 1);
    }
    return form.substr(0, form.find('|'));
}

// One letter per argument position, the last one repeating for any further arguments: for round
// "nii", positions 1 and 2 are both 'i'; for iif "ca", the condition is 'c' and both values 'a'. A
// function with no argument letters treats every argument as 'a'.
char arg_kind(const fn_row& row, size_t arg_idx) {
    const std::string_view kinds = row.args;
    if (kinds.empty()) return 'a';
    return arg_idx < kinds.size() ? kinds[arg_idx] : kinds.back();
}

// Zero counts here too; anything that is not a signed integer literal gives false, so its call
// gets an invalid_argument hazard.
bool is_positive_literal(const tsql_node& node) {
    const std::optional<int64_t> value = signed_literal(node);
    return value && *value >= 0;
}

}  // namespace

// Each row of function_table gives name, minimum and maximum argument counts (-1 for no maximum),
// argument letters, result rule, special handling, destination form and flags. The match is exact,
// so a name spelled otherwise than in the table finds nothing.
const fn_row* find_function(std::string_view name) {
    for (const fn_row& row : function_table)
        if (name == row.name) return &row;
    return nullptr;
}

// The empty spelling in the hour row must never match, which the *spelling test guarantees.
const date_part_row* find_date_part(const std::string& name) {
    for (const date_part_row& row : date_parts)
        for (const char* spelling : row.names)
            if (*spelling && name == spelling) return &row;
    return nullptr;
}

// Checks the call against its row, annotates each argument, then sets the call's type, its value
// range and its hazards. print_function relies on all of this: it looks the row up without a null
// check and reads argument positions that only the checks here guarantee.
void translator::annotate_function(tsql_node& node) {
    // A name of several parts is a method or a user function, refused either way; the XML method
    // names only give it a clearer message.
    if (node.parts.size() > 1) {
        static constexpr std::array xml_methods = {"value", "query", "exist", "nodes", "modify"};
        const std::string method = tsql_lower(node.parts.back());
        if (std::find(xml_methods.begin(), xml_methods.end(), method) != xml_methods.end())
            refuse("the xml method '" + method + "()' (XQuery) has no equivalent");
        refuse("the user function '" + node.parts.back() + "' has no equivalent");
    }
    const fn_row* row = find_function(node.text);
    if (!row) refuse("the function '" + node.text + "' has no equivalent");
    const int arg_count = static_cast<int>(node.args.size());
    // Example: round takes 2 or 3 arguments, so round(x) and round(x, 1, 0, 0) are both refused;
    // concat and coalesce have no maximum.
    if (arg_count < row->min_args || (row->max_args >= 0 && arg_count > row->max_args))
        refuse("the function '" + node.text + "' with " + std::to_string(arg_count) + " arguments has no equivalent");
    const bool b_aggregate = (row->flags & fn_aggregate) != 0;
    // Aggregates are allowed only where the caller has set b_aggregates_.
    if (b_aggregate && !b_aggregates_) refuse("the aggregate '" + node.text + "' is not allowed here");
    if (node.distinct && !b_aggregate) refuse("DISTINCT in '" + node.text + "'");
    // A clock or random function makes the whole expression non-deterministic.
    if (row->flags & (fn_clock | fn_random)) deterministic = false;
    // Arguments: a date part is a name, not a column; an aggregate's argument has no aggregate.
    const bool b_outer_aggregates = b_aggregates_;
    // Turned off for the arguments so that an aggregate inside an aggregate is refused; restored
    // at the end of the loop for whatever follows this call.
    if (b_aggregate) b_aggregates_ = false;
    for (size_t arg_idx = 0; arg_idx < node.args.size(); ++arg_idx) {
        tsql_node& arg = *node.args[arg_idx];
        // A date part is a bare single-part name such as month; it is not annotated, so it is
        // never looked up as a column.
        if (arg_kind(*row, arg_idx) == 'p') {
            if (arg.kind != tsql_node_kind::name || arg.parts.size() != 1)
                refuse("the function '" + node.text + "' without a date part");
            continue;
        }
        // '*' is only allowed in count and count_big, and is not annotated.
        if (arg.kind == tsql_node_kind::star) {
            if (node.text != "count" && node.text != "count_big") refuse("'*' in '" + node.text + "'");
            continue;
        }
        annotate(arg);
        // Only iif's first argument takes a condition; anywhere else a condition is refused.
        if (arg_kind(*row, arg_idx) == 'c') {
            if (!is_predicate(arg)) refuse("'" + node.text + "' without a condition");
            continue;
        }
        if (is_predicate(arg)) refuse("a condition where SQL Server takes a value");
        const tsql_data_type& type = arg.type;
        switch (arg_kind(*row, arg_idx)) {
            case 'n':
                // A numeric argument must be of a known numeric type; of the unknown types only
                // NULL passes.
                if (type.known() && !type.is_numeric()) refuse("'" + node.text + "' of a value that is not a number");
                if (!type.known() && !type.is_null()) refuse("'" + node.text + "' of a value of unknown type");
                break;
            case 'd':
                // A date argument may be temporal or a text literal, read as a date; a text column
                // is refused.
                if (type.known() && !type.is_temporal() && !(type.is_text() && arg.kind == tsql_node_kind::text))
                    refuse("'" + node.text + "' of a value that is not a date");
                // 'i', 'f' and 'a' arguments are not checked here; print_function converts them.
                break;
            case 't':
                if (type.is_binary()) refuse("'" + node.text + "' of a binary value");
                break;
            default: break;
        }
    }
    b_aggregates_ = b_outer_aggregates;

    // The argument's type as the function reads it: a missing argument or '*' is unknown, a known
    // non-text value read as text is varchar(30), and a text read as a date is datetime for
    // DATEADD and datetime2 otherwise. print_function converts the arguments the same way.
    auto arg_type = [&](size_t arg_idx) -> tsql_data_type {
        if (arg_idx >= node.args.size() || node.args[arg_idx]->kind == tsql_node_kind::star) return {};
        tsql_data_type type = node.args[arg_idx]->type;
        // Functions that read text read other values as their text.
        if (arg_kind(*row, arg_idx) == 't' && type.known() && !type.is_text())
            type = tsql_data_type::text(tsql_base::varchar, 30);
        if (arg_kind(*row, arg_idx) == 'd' && type.is_text())
            type = tsql_data_type::of(row->special == S::dateadd ? tsql_base::datetime : tsql_base::datetime2);
        return type;
    };
    const tsql_data_type first = arg_type(0);
    tsql_data_type result;
    switch (row->result) {
        // abs, isnull, nullif, min and max keep the first argument's type; DATEADD's is replaced
        // below.
        case R::arg0: result = first; break;
        case R::text0:
            // A binary value keeps its length as varbinary; a text keeps its length, its collation
            // and whether it is Unicode; anything else stays unknown.
            if (first.is_binary()) {
                result = tsql_data_type::of(tsql_base::varbinary, first.length);
            } else if (first.known()) {
                result = tsql_data_type::text(first.is_unicode() ? tsql_base::nvarchar : tsql_base::varchar,
                                              first.length, first.collation);
            }
            break;
        // Lengths of a (max) value need bigint.
        case R::length: result = tsql_data_type::of(first.is_max() ? tsql_base::bigint : tsql_base::int_); break;
        case R::int_: result = tsql_data_type::of(tsql_base::int_); break;
        case R::bigint: result = tsql_data_type::of(tsql_base::bigint); break;
        case R::float_: result = tsql_data_type::of(tsql_base::float_); break;
        case R::date: result = tsql_data_type::of(tsql_base::date); break;
        case R::datetime: result = tsql_data_type::of(tsql_base::datetime); break;
        case R::datetime2: result = tsql_data_type::of(tsql_base::datetime2); break;
        case R::uniqueidentifier: result = tsql_data_type::of(tsql_base::uniqueidentifier); break;
        case R::common:
        case R::common12: {
            // Starts from NULL and folds each value in with tsql_result_type; iif's condition
            // (common12) is skipped. One value of unknown type that is not NULL makes the whole
            // result unknown.
            result = tsql_data_type::of(tsql_base::null);
            for (size_t arg_idx = row->result == R::common12 ? 1 : 0; arg_idx < node.args.size(); ++arg_idx) {
                const tsql_data_type type = arg_type(arg_idx);
                if (!type.known() && !type.is_null()) {
                    result = {};
                    break;
                }
                result = tsql_result_type(result, type);
            }
            break;
        }
        case R::sign:
            // An integer gives int, or bigint for bigint; a decimal gives decimal(38,0); money
            // gives money; anything else float.
            if (first.is_integer())
                result = tsql_data_type::of(first.base == tsql_base::bigint ? tsql_base::bigint : tsql_base::int_);
            else if (first.base == tsql_base::decimal)
                result = tsql_data_type::decimal(38, 0);
            else if (first.is_money())
                result = tsql_data_type::of(tsql_base::money);
            else
                result = tsql_data_type::of(tsql_base::float_);
            break;
        case R::whole:
            result = first;
            // floor and ceiling keep the type, but a decimal loses its scale: decimal(10,2) gives
            // decimal(10,0).
            if (first.base == tsql_base::decimal) result = tsql_data_type::decimal(first.precision, 0);
            break;
        case R::round:
            result = first;
            // Small integers and bit widen to int; every other type, decimal scale included, is
            // kept.
            if (first.base == tsql_base::tinyint || first.base == tsql_base::smallint || first.base == tsql_base::bit)
                result = tsql_data_type::of(tsql_base::int_);
            break;
        case R::sum:
        case R::avg:
            if (first.is_integer()) {
                result = tsql_data_type::of(first.base == tsql_base::bigint ? tsql_base::bigint : tsql_base::int_);
            } else if (first.base == tsql_base::decimal) {
                // A decimal sums to decimal(38, its scale) and averages to at least scale 6:
                // decimal(10,2) sums to decimal(38,2) and averages to decimal(38,6).
                result =
                    tsql_data_type::decimal(38, row->result == R::avg ? std::max<int>(first.scale, 6) : first.scale);
            } else if (first.is_money()) {
                result = tsql_data_type::of(tsql_base::money);
            } else {
                result = tsql_data_type::of(tsql_base::float_);
            }
            // A SUM may pass its type however its argument's range is bounded.
            if (row->result == R::sum) add_hazard(hazard_kind::aggregate_overflow, &node, false);
            break;
        case R::concat: {
            // The texts of the arguments, one after the other.
            bool b_unicode = false, b_max = false;
            int32_t length = 0;
            for (const tsql_node_ptr& arg : node.args) {
                const tsql_data_type& type = arg->type;
                b_unicode = b_unicode || type.is_unicode();
                // Each argument adds the length of its text: its own length for texts and
                // binaries, 12 for an integer (20 for bigint), precision + 2 for a decimal, 19 for
                // money, 30 otherwise. A negative length adds nothing.
                const int32_t piece = type.is_text() || type.is_binary() ? type.length : [&] {
                    // The length of a value's text (style 0).
                    if (type.is_integer()) return type.base == tsql_base::bigint ? 20 : 12;
                    if (type.base == tsql_base::decimal) return type.precision + 2;
                    if (type.is_money()) return 19;
                    return 30;
                }();
                if (piece == tsql_max_length) b_max = true;
                length += std::max<int32_t>(piece, 0);
            }
            const int32_t limit = b_unicode ? 4000 : 8000;
            result = tsql_data_type::text(b_unicode ? tsql_base::nvarchar : tsql_base::varchar,
                                          b_max || length > limit ? (b_max ? tsql_max_length : limit) : length);
            break;
        }
        case R::long_text: {
            bool b_unicode = first.is_unicode();
            for (size_t arg_idx = 1; arg_idx < node.args.size(); ++arg_idx)
                b_unicode = b_unicode || arg_type(arg_idx).is_unicode();
            // replace and replicate give the longest text SQL Server builds without (max):
            // nvarchar(4000) if any argument is Unicode, varchar(8000) otherwise, (max) when the
            // first argument is (max), with the first argument's collation.
            result = tsql_data_type::text(b_unicode ? tsql_base::nvarchar : tsql_base::varchar,
                                          first.is_max() ? tsql_max_length
                                          : b_unicode    ? 4000
                                                         : 8000,
                                          first.collation);
            break;
        }
        case R::char1: result = tsql_data_type::text(tsql_base::char_, 1); break;
        case R::space: result = tsql_data_type::text(tsql_base::varchar, 8000); break;
    }
    // Set before the ranges and hazards below, which read it; DATEADD replaces it afterwards.
    node.type = result;
    // What some functions give at most: the overflow of arithmetic on them is decided by it.
    static constexpr std::pair<const char*, long double> bounded[] = {
        {"year", 9999}, {"month", 12}, {"day", 31}, {"ascii", 255}, {"sign", 1},
    };
    // Ranges are kept per node and used for the overflow of arithmetic on the call; they are
    // recorded only for an integer result, so SIGN of a decimal or float gets none. sign alone
    // reaches down to -1.
    for (const auto& [name, high] : bounded)
        if (node.text == name && result.is_integer())
            ranges_[&node] = {name == std::string_view("sign") ? -1.0L : 0.0L, high};
    if (row->special == S::datepart && result.is_integer()) ranges_[&node] = {0, 9999};
    // A length that came out bigint, for a (max) argument, gets no range.
    if ((node.text == "len" || node.text == "charindex" || node.text == "datalength") && result.base == tsql_base::int_)
        ranges_[&node] = {0, 2147483647.0L};
    // Date parts decide the result of DATEADD (the date's type) and the hazards of DATEDIFF.
    if (row->special == S::dateadd) {
        // DATEADD gives the type of its date as the function reads it, so a text literal gives
        // datetime.
        node.type = arg_type(2);
        add_hazard(hazard_kind::datetime_overflow, &node, true);
    }
    if (row->special == S::datediff) {
        // Part 0 is a single-part name, checked during annotation.
        const std::string part = tsql_lower(node.args[0]->parts[0]);
        // Seconds and minutes between two dates may pass int.
        if (part == "second" || part == "ss" || part == "s" || part == "minute" || part == "mi" || part == "n")
            add_hazard(hazard_kind::integer_overflow, &node, false);
    }
    if (node.text == "eomonth" && node.args.size() > 1) add_hazard(hazard_kind::datetime_overflow, &node, true);
    // Only where the argument may reach the lowest int, whose absolute value does not fit in int.
    if (node.text == "abs" && first.is_integer() && range_of(*node.args[0]).low <= -2147483648.0L)
        add_hazard(hazard_kind::integer_overflow, &node, false);
    // A count that is not a non-negative literal may be negative, which SQL Server refuses for
    // LEFT and RIGHT.
    if (row->special == S::left_right && !is_positive_literal(*node.args[1]))
        add_hazard(hazard_kind::invalid_argument, &node, false);
    if (node.text == "replicate" && !is_positive_literal(*node.args[1]))
        add_hazard(hazard_kind::invalid_argument, &node, false);
    // For SUBSTRING it is the length, the third argument, that must not be negative.
    if (row->special == S::substring && !is_positive_literal(*node.args[2]))
        add_hazard(hazard_kind::invalid_argument, &node, false);
}

// Prints a call that annotate_function has accepted: each argument converted to the kind its row
// takes, then the form chosen by the row's special handling, and for fn_cast_result rows a final
// cast to SQL Server's decimal or money scale.
printed translator::print_function(const tsql_node& node) {
    const fn_row& row = *find_function(node.text);
    printed out;
    const tsql_data_type& type = node.type;
    // The arguments, each converted to what the function takes.
    std::vector<printed> args;
    for (size_t arg_idx = 0; arg_idx < node.args.size(); ++arg_idx) {
        const tsql_node& arg = *node.args[arg_idx];
        const char kind = arg_kind(row, arg_idx);
        if (kind == 'p') {
            // Lower-cased, so that find_date_part can match it against the table's spellings.
            args.push_back({tsql_lower(arg.parts[0])});
            continue;
        }
        if (arg.kind == tsql_node_kind::star) {
            args.push_back({"*"});
            continue;
        }
        if (kind == 'c') {
            args.push_back(print(arg));
            continue;
        }
        switch (kind) {
            case 't':
                if (arg.type.known() && !arg.type.is_text())
                    args.push_back(convert(arg, tsql_data_type::text(tsql_base::varchar, tsql_max_length), false));
                else
                    args.push_back(print(arg));
                break;
            case 'i':
                if (arg.type.known() && !arg.type.is_integer())
                    args.push_back(convert(arg, tsql_data_type::of(tsql_base::int_), false));
                else
                    args.push_back(print(arg));
                break;
            // square always converts its argument to float.
            case 'f': args.push_back(convert(arg, tsql_data_type::of(tsql_base::float_), false)); break;
            case 'd':
                // DATEPART and DATEDIFF read a date written as text as datetime2, DATEADD as datetime.
                if (arg.type.is_text())
                    args.push_back(convert(
                        arg, tsql_data_type::of(row.special == S::dateadd ? tsql_base::datetime : tsql_base::datetime2),
                        false));
                else if (arg.type.base == tsql_base::datetimeoffset)
                    args.push_back({local_of(print(arg).sql)});
                else
                    args.push_back(print(arg));
                break;
            default: args.push_back(print(arg)); break;
        }
    }
    // Used only by the aggregate and average forms.
    const std::string distinct = node.distinct ? "DISTINCT " : "";
    switch (row.special) {
        case S::none:
        case S::ascii:
        case S::left_right:
        case S::stuff:
            if (row.special == S::ascii && node.args[0]->type.is_unicode())
                refuse("'ascii' of a Unicode text (SQL Server converts it to its code page first)");
            // The form matching the number of arguments given, filled in.
            out.sql = fill(form_for(row, args.size()), args);
            if (node.text == "replicate") {
                // A count of 0 or more: REPEAT alone; SQL Server cuts a result that is not (max) at
                // 8,000 bytes.
                const std::optional<int64_t> count = signed_literal(*node.args[1]);
                // A non-negative literal count cannot give NULL, so the IF guard is dropped.
                if (count && *count >= 0) out.sql = "REPEAT(" + args[0].sql + ", " + args[1].sql + ")";
                const tsql_data_type& text = node.args[0]->type;
                // The result may pass the type's length unless the count is a literal and the
                // known text's length times the count fits: varchar(10) repeated 900 times, 9000 >
                // 8000, is cut with LEFT(..., 8000); repeated 5 times it is not.
                const bool b_may_pass = !count || text.is_max() || !text.known() ||
                                        static_cast<int64_t>(text.length) * *count > type.length;
                if (!type.is_max() && b_may_pass)
                    out.sql = "LEFT(" + out.sql + ", " + std::to_string(type.length) + ")";
            }
            break;
        case S::clock:
            out.sql = row.form;
            // Servers before fractional seconds know the functions without a precision.
            if (!dialect_.keeps_every_type()) out.sql = out.sql.substr(0, out.sql.find('(')) + "()";
            if (out.sql == "CURRENT_TIMESTAMP()") out.sql = "CURRENT_TIMESTAMP";
            // Returns early: a clock never needs the final cast.
            return out;
        case S::round: {
            const tsql_data_type& from = node.args[0]->type;
            if (from.is_approximate()) refuse("'round' of a float (the destination rounds halves to even)");
            // The length must be a constant; negative lengths pass through signed_literal.
            if (!integer_literal(*node.args[1]) && !signed_literal(*node.args[1]))
                refuse("'round' to a length that is not a constant");
            if (args.size() == 3) {
                const std::optional<int64_t> function = integer_literal(*node.args[2]);
                if (!function) refuse("'round' with a third argument that is not a constant");
                // Any non-zero third argument truncates instead of rounding; the final cast below
                // still applies.
                if (*function != 0) {
                    out.sql = "TRUNCATE(" + args[0].sql + ", " + args[1].sql + ")";
                    break;
                }
            }
            out.sql = "ROUND(" + args[0].sql + ", " + args[1].sql + ")";
            // A rounded decimal keeps its type, and passes its digits when it rounds up (cast back
            // to the type, the destination's write stops there too).
            const std::optional<int64_t> length = signed_literal(*node.args[1]);
            // Rounding a decimal or money to fewer digits than its scale can carry into a new
            // integer digit, so it gets a hazard; for example a decimal(5,2) rounded to 1.
            if ((from.base == tsql_base::decimal || from.is_money()) && length && *length < from.scale)
                add_hazard(from.is_money() ? hazard_kind::money_overflow : hazard_kind::decimal_overflow, &node,
                           from.base == tsql_base::decimal);
            break;
        }
        case S::substring: {
            // SQL Server counts a start below 1 as part of the length; the destination returns ''.
            const std::optional<int64_t> start = signed_literal(*node.args[1]);
            // With a start of 1 or more, both functions agree.
            if (start && *start >= 1) {
                out.sql = "SUBSTRING(" + args[0].sql + ", " + args[1].sql + ", " + args[2].sql + ")";
            } else {
                // Otherwise both the start and the length are moved: SUBSTRING(x, -1, 4) covers
                // positions -1 to 2 in SQL Server, so it becomes start GREATEST(-1, 1) = 1 and
                // length GREATEST(-1 + 4 - 1, 0) = 2.
                out.sql = "SUBSTRING(" + args[0].sql + ", GREATEST(" + args[1].sql + ", 1), GREATEST(" + args[1].sql +
                          " + " + args[2].sql + " - GREATEST(" + args[1].sql + ", 1), 0))";
            }
            break;
        }
        case S::replace: {
            // SQL Server finds the text by the collation (without case where it ignores case);
            // the destination's REPLACE compares bytes. Exact for a search without letters, or
            // on a case- and accent-sensitive collation.
            const tsql_node& search = *node.args[1];
            const tsql_collation& collation = node.args[0]->type.collation;
            const bool b_exact_collation = collation.known() && collation.case_sensitive && collation.accent_sensitive;
            // A search that is not a literal counts as having letters, and so does any byte of
            // 0x80 or more.
            const bool letters =
                search.kind != tsql_node_kind::text || std::any_of(search.text.begin(), search.text.end(), [](char ch) {
                    return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
                });
            if (letters && !b_exact_collation)
                refuse("'replace' of a text that may have letters (it ignores their case)");
            out.sql = fill(row.form, args);
            // SQL Server cuts the result at 8,000 bytes: where it may grow beyond them.
            const tsql_node& replacement = *node.args[2];
            const int32_t input = node.args[0]->type.length;
            // The result can only grow when the replacement is longer than the search, or when
            // either is not a literal.
            const bool b_grows = replacement.kind != tsql_node_kind::text || search.kind != tsql_node_kind::text ||
                                 replacement.text.size() > search.text.size();
            // Example: varchar(3000) replacing 'a' with 'xyz' may reach 3000 × 3 = 9000 > 8000, so
            // it is cut with LEFT(..., 8000). An empty replacement counts as length 1.
            const bool b_may_pass =
                input == tsql_max_length ||
                (b_grows &&
                 (replacement.kind != tsql_node_kind::text ||
                  static_cast<int64_t>(input) * static_cast<int64_t>(std::max<size_t>(1, replacement.text.size())) >
                      type.length));
            if (!type.is_max() && b_may_pass) out.sql = "LEFT(" + out.sql + ", " + std::to_string(type.length) + ")";
            break;
        }
        case S::charindex: {
            // CHARINDEX of '' is 0 (LOCATE's is 1); a start of 0 or below searches from the start.
            const tsql_node& sought = *node.args[0];
            if (sought.kind == tsql_node_kind::text && sought.text.empty()) {
                // NULL stays NULL, and any other text gives 0.
                out.sql = "IF(" + args[1].sql + " IS NULL, NULL, 0)";
                break;
            }
            std::string located = "LOCATE(" + args[0].sql + ", " + args[1].sql;
            if (args.size() == 3) {
                const std::optional<int64_t> start = signed_literal(*node.args[2]);
                // A start that is not a literal is raised to 1; a literal start of 1 or less is
                // left out, which searches from the beginning.
                if (!start)
                    located += ", GREATEST(" + args[2].sql + ", 1)";
                else if (*start > 1)
                    located += ", " + args[2].sql;
            }
            located += ")";
            if (sought.kind == tsql_node_kind::text) {
                out.sql = located;
            } else {
                // A sought value that is not a literal may be empty, which must give 0 here too.
                out.sql = "IF(CHAR_LENGTH(" + args[0].sql + ") = 0, 0, " + located + ")";
            }
            break;
        }
        case S::datalength: {
            // The bytes SQL Server stores: a binary value's; a Unicode text in UTF-16; a text of a
            // Latin1 collation in code page 1252, one byte a character.
            const tsql_data_type& from = node.args[0]->type;
            if (from.is_binary()) {
                out.sql = "OCTET_LENGTH(" + args[0].sql + ")";
            } else if (from.is_unicode()) {
                out.sql = "OCTET_LENGTH(CONVERT(" + args[0].sql + " USING utf16))";
            } else if (from.is_text() && from.collation.known() &&
                       tsql_lower(from.collation.name).find("latin1") != std::string::npos) {
                // Matched on "latin1" in the collation's name; one byte per character, so
                // CHAR_LENGTH gives the bytes.
                out.sql = "CHAR_LENGTH(" + args[0].sql + ")";
            } else if (from.is_text()) {
                refuse("'datalength' of a text counts the bytes of another encoding");
            } else {
                refuse("'datalength' of a value not known to be binary");
            }
            break;
        }
        case S::concat: {
            // CONCAT makes NULL empty and reads other values as their text.
            std::vector<printed> texts;
            for (const tsql_node_ptr& arg : node.args) {
                // The destination writes an integer's and a decimal's text as SQL Server does.
                if (arg->type.is_null() || arg->type.is_text() || arg->type.is_binary() ||
                    (arg->type.is_exact_numeric() && !arg->type.is_money())) {
                    texts.push_back(print(*arg));
                } else if (!arg->type.known()) {
                    refuse("'concat' of a value of unknown type");
                } else {
                    texts.push_back(convert(*arg, tsql_data_type::text(tsql_base::varchar, tsql_max_length), false));
                }
            }
            // CONCAT_WS with an empty separator skips NULL arguments, whereas MySQL's CONCAT gives
            // NULL for any NULL argument.
            out.sql = "CONCAT_WS('', " + fill("{*}", texts) + ")";
            break;
        }
        case S::isnull: {
            // ISNULL gives the first argument's type: the second is converted to it.
            out.sql = "IFNULL(" + args[0].sql + ", " +
                      (type.known() ? convert(*node.args[1], type, false).sql : args[1].sql) + ")";
            break;
        }
        case S::coalesce:
        case S::iif: {
            std::vector<printed> converted;
            const size_t first_value = row.special == S::iif ? 1 : 0;
            for (size_t arg_idx = first_value; arg_idx < node.args.size(); ++arg_idx)
                converted.push_back(type.known() ? convert(*node.args[arg_idx], type, false) : args[arg_idx]);
            if (row.special == S::coalesce)
                out.sql = "COALESCE(" + fill("{*}", converted) + ")";
            else
                out.sql = "IF(" + args[0].sql + ", " + converted[0].sql + ", " + converted[1].sql + ")";
            break;
        }
        case S::nullif: {
            // Each side printed as it is compared with the other; if either changes, the CASE form
            // compares the converted sides but still gives the first argument unconverted.
            const printed left = comparison_side(*node.args[0], *node.args[1]);
            const printed right = comparison_side(*node.args[1], *node.args[0]);
            // NULLIF gives its first argument as it is, where it differs.
            if (left.sql == args[0].sql && right.sql == args[1].sql)
                out.sql = "NULLIF(" + args[0].sql + ", " + args[1].sql + ")";
            else
                out.sql = "CASE WHEN " + wrap(left, prec_compare + 1) + " = " + wrap(right, prec_compare + 1) +
                          " THEN NULL ELSE " + args[0].sql + " END";
            break;
        }
        case S::datepart: {
            const std::string& part_name = args[0].sql;
            const date_part_row* part = find_date_part(part_name);
            // Week, weekday and iso_week have no function and are refused, as is any unknown part.
            // Example: dy gives DAYOFYEAR(x).
            if (!part || !*part->part_function) refuse("the date part '" + part_name + "' has no exact equivalent");
            out.sql = std::string(part->part_function) + "(" + args[1].sql + ")";
            break;
        }
        case S::dateadd: {
            const std::string& part_name = args[0].sql;
            const date_part_row* part = find_date_part(part_name);
            // iso_week and unknown parts are refused.
            if (!part || !*part->add_unit) refuse("'dateadd' by '" + part_name + "' has no exact equivalent");
            if (std::string(part->add_unit) == "WEEK" && part_name != "week" && part_name != "wk" && part_name != "ww")
                refuse("'dateadd' by '" + part_name + "' has no exact equivalent");
            const tsql_node& count = *node.args[1];
            std::string number = args[1].sql;
            // SQL Server drops a count's fraction; the destination rounds it.
            if (!count.type.is_integer() && !count.type.is_null()) {
                if (count.kind == tsql_node_kind::number) {
                    // A literal's fraction is cut off in its text: "2.7" gives "2", and ".5" gives
                    // "" and then "0".
                    number = count.text.substr(0, count.text.find('.'));
                    if (number.empty()) number = "0";
                } else {
                    number = "TRUNCATE(" + args[1].sql + ", 0)";
                }
            }
            const tsql_data_type& date = node.args[2]->type;
            if (date.base == tsql_base::datetimeoffset) refuse("'dateadd' on a datetimeoffset");
            if (date.base == tsql_base::time) refuse("'dateadd' on a time of day");
            out.sql = "TIMESTAMPADD(" + std::string(part->add_unit) + ", " + number + ", " + args[2].sql + ")";
            break;
        }
        case S::datediff: {
            // SQL Server counts the boundaries crossed between the two; a datetimeoffset counts in UTC.
            const std::string& part_name = args[0].sql;
            const date_part_row* part = find_date_part(part_name);
            std::string start = args[1].sql, end = args[2].sql;
            for (size_t arg_idx = 1; arg_idx <= 2; ++arg_idx) {
                const tsql_node& arg = *node.args[arg_idx];
                if (arg.type.base == tsql_base::time) refuse("'datediff' of a time of day");
                if (arg.type.base == tsql_base::datetimeoffset) (arg_idx == 1 ? start : end) = utc_of(print(arg).sql);
            }
            // An unknown part leaves both the unit and the function empty and reaches the refusal
            // at the end.
            const std::string unit = part ? part->add_unit : "";
            const std::string function = part ? part->part_function : "";
            out.prec = prec_add;
            if (function == "DAYOFMONTH" || function == "DAYOFYEAR" || part_name == "weekday" || part_name == "dw" ||
                part_name == "w") {
                // Day parts count the days between the two; MySQL's DATEDIFF subtracts its second
                // argument from its first, hence end first.
                out.sql = "DATEDIFF(" + end + ", " + start + ")";
                out.prec = prec_primary;
            } else if (unit == "YEAR") {
                out.sql = "YEAR(" + end + ") - YEAR(" + start + ")";
            } else if (unit == "QUARTER" || unit == "MONTH") {
                // Boundaries crossed, not whole periods: months are (end year − start year) × 12 +
                // end month − start month.
                out.sql = "(YEAR(" + end + ") - YEAR(" + start + ")) * " + (unit == "MONTH" ? "12 + " : "4 + ") + unit +
                          "(" + end + ") - " + unit + "(" + start + ")";
            } else if (unit == "WEEK") {
                // Weeks start on Sunday here, whatever SET DATEFIRST says.
                out.sql = "((TO_DAYS(" + end + ") - DAYOFWEEK(" + end + ")) - (TO_DAYS(" + start + ") - DAYOFWEEK(" +
                          start + "))) DIV 7";
                out.prec = prec_multiply;
            } else if (unit == "HOUR" || unit == "MINUTE" || unit == "SECOND") {
                // The day difference gives the hours, and minutes and seconds are built on it,
                // each unit counting its own boundaries.
                std::string hours =
                    "(TO_DAYS(" + end + ") - TO_DAYS(" + start + ")) * 24 + HOUR(" + end + ") - HOUR(" + start + ")";
                if (unit != "HOUR") hours = "(" + hours + ") * 60 + MINUTE(" + end + ") - MINUTE(" + start + ")";
                if (unit == "SECOND") hours = "(" + hours + ") * 60 + SECOND(" + end + ") - SECOND(" + start + ")";
                out.sql = hours;
            } else {
                refuse("'datediff' by '" + part_name + "' has no exact equivalent");
            }
            break;
        }
        case S::aggregate: {
            const std::string_view form = row.form;
            // The function name is taken from the form up to the parenthesis: count(DISTINCT x)
            // gives COUNT(DISTINCT x), and count(*) gives COUNT(*).
            out.sql = std::string(form.substr(0, form.find('('))) + "(" + distinct + fill("{*}", args) + ")";
            break;
        }
        case S::average: {
            const tsql_data_type& from = node.args[0]->type;
            if (from.is_integer()) {
                // SQL Server averages integers as integers, dropping the fraction.
                out.sql = "SUM(" + distinct + args[0].sql + ") DIV COUNT(" + distinct + args[0].sql + ")";
                out.prec = prec_multiply;
            } else if (from.base == tsql_base::decimal || from.is_money()) {
                // A quotient whose digits beyond the type's scale are dropped, as '/' does.
                const int scale = type.scale;
                const int guard = scale + 10;
                // The sum is divided at 10 more digits than the result keeps, so the truncation
                // drops only digits beyond the scale.
                if (guard > max_decimal_scale())
                    refuse("'avg' needs more digits after the point than the server keeps");
                const int precision = type.base == tsql_base::decimal ? type.precision : 19;
                // Example: avg of a decimal(10,2) is decimal(38,6), so the guard is 16 and it
                // prints CAST(TRUNCATE(CAST(SUM(x) AS DECIMAL(65,16)) / COUNT(x), 6) AS
                // DECIMAL(38,6)).
                out.sql = "CAST(TRUNCATE(CAST(SUM(" + distinct + args[0].sql + ") AS DECIMAL(65," +
                          std::to_string(guard) + ")) / COUNT(" + distinct + args[0].sql + "), " +
                          std::to_string(scale) + ") AS DECIMAL(" + std::to_string(precision) + "," +
                          std::to_string(scale) + "))";
            } else {
                out.sql = "AVG(" + distinct + args[0].sql + ")";
            }
            // Returns early: this result is final and must not pass through the cast below.
            return out;
        }
    }
    // The destination's result has scale 0 (FLOOR, CEILING, SIGN) or ROUND's length: cast where
    // SQL Server's type keeps other digits.
    int natural_scale = 0;
    if (row.special == S::round) {
        const std::optional<int64_t> length = signed_literal(*node.args[1]);
        // ROUND's length, kept between 0 and the type's scale; for every other function the
        // destination's scale is 0.
        natural_scale = static_cast<int>(std::clamp<int64_t>(length.value_or(0), 0, type.scale));
    }
    if ((row.flags & fn_cast_result) && (type.base == tsql_base::decimal || type.is_money()) &&
        natural_scale != type.scale) {
        // Money is cast with precision 19 and any other money type with 10. Example: ROUND of a
        // decimal(10,4) to 2 gives CAST(ROUND(x, 2) AS DECIMAL(10,4)).
        const int precision = type.base == tsql_base::decimal ? type.precision
                              : type.base == tsql_base::money ? 19
                                                              : 10;
        out.sql =
            "CAST(" + out.sql + " AS DECIMAL(" + std::to_string(precision) + "," + std::to_string(type.scale) + "))";
        out.prec = prec_primary;
    }
    return out;
}

}  // namespace tsql_detail
