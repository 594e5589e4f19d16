// tsql_translator: the inside of the T-SQL translator, shared by tsql_translate.cpp (expressions,
// conversions, LIKE), tsql_functions.cpp (the table of functions) and tsql_queries.cpp (queries and
// the public functions). Not an interface of the library: tsql_translate.h is.
//
// A translation annotates first (every node gets SQL Server's type, names are resolved, what
// SQL Server would stop with an error on is noted as a hazard) and prints afterwards from the
// annotated tree. Every printed value is SQL Server's value in the destination's terms
// ("canonical"): a bit is a signed 0 or 1, a decimal has SQL Server's scale, a real is rounded
// to single precision; `print_raw` gives a column as it is stored, where a comparison or a
// select list takes it so.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql_dialect.h"
#include "tsql_parse.h"
#include "tsql_translate.h"
#include "tsql_types.h"

namespace tsql_detail {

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
};

std::string wrap(const printed& operand, int min_prec);
//! A literal of digits (not above `limit`); nullopt for anything else.
std::optional<int64_t> integer_literal(const tsql_node& node, int64_t limit = INT32_MAX);
//! A literal integer with an optional sign in front (-1, +2).
std::optional<int64_t> signed_literal(const tsql_node& node);
//! Conditions (comparisons, AND, LIKE, EXISTS, ...), which SQL Server does not take as values.
bool is_predicate(const tsql_node& node);

//! Where SQL Server stops with an error and the destination would go on with a value.
enum class hazard_kind : uint8_t {
    divide_by_zero,
    integer_overflow,
    decimal_overflow,
    money_overflow,
    conversion,
    datetime_overflow,
    invalid_argument,
    recursion,
    aggregate_overflow,
    text_overflow,
};
const char* hazard_text(hazard_kind kind);

struct hazard {
    hazard_kind kind;
    const tsql_node* node;  //!< where it arises (the root of a STORED column may be caught by the column)
    //! The destination's strict write (STRICT_ALL_TABLES, ERROR_FOR_DIVISION_BY_ZERO) stops on it
    //! too: a CHECK or a STORED column refuses the same rows.
    bool caught_on_write;
};

//! The integers an integer-typed node may take.
struct value_range {
    long double low = 0, high = 0;
};

// ---- The table of functions (tsql_functions.cpp) ----

//! The type a function gives.
enum class fn_result : uint8_t {
    arg0,    //!< the first argument's type
    text0,   //!< varchar or nvarchar (varbinary for a binary value) of the first argument's length
    length,  //!< int, bigint for a (max) argument
    int_,
    bigint,
    float_,
    date,
    datetime,
    datetime2,  //!< datetime2(7)
    uniqueidentifier,
    common,     //!< the type the arguments meet in (COALESCE)
    common12,   //!< the type the second and third arguments meet in (IIF)
    sign,       //!< int for the integers, decimal(38,0), money, float
    whole,      //!< FLOOR, CEILING: decimal(p,0), the other types their own
    round,      //!< int for tinyint and smallint, the others their own
    sum,        //!< int for the integers but bigint, decimal(38,s), money, float
    avg,        //!< int for the integers but bigint, decimal(38,max(s,6)), money, float
    concat,     //!< varchar or nvarchar of the lengths of the arguments' texts
    long_text,  //!< varchar(8000) or nvarchar(4000) of the first argument, (max) for a (max) one
    char1,      //!< char(1)
    space,      //!< varchar(8000)
};

//! How a function is printed beyond its template.
enum class fn_special : uint8_t {
    none,
    datepart,
    dateadd,
    datediff,
    round,
    substring,
    replace,
    charindex,
    datalength,
    concat,
    isnull,
    coalesce,
    nullif,
    iif,
    clock,
    aggregate,
    average,
    ascii,
    left_right,
    stuff,
};

inline constexpr uint8_t fn_clock = 1;        //!< reads the clock: not deterministic
inline constexpr uint8_t fn_aggregate = 2;    //!< an aggregate: views only, in the select list, HAVING, ORDER BY
inline constexpr uint8_t fn_cast_result = 4;  //!< the destination's result is cast to SQL Server's decimal type
inline constexpr uint8_t fn_random = 8;       //!< a random value: not deterministic

struct fn_row {
    const char* name;
    int8_t min_args;
    int8_t max_args;  //!< -1: any number
    //! Per argument (the last repeats): 'a' any value, 't' a text (other values as SQL Server's
    //! text of them), 'b' a text or a binary value, 'i' an integer, 'n' a number, 'f' a float,
    //! 'd' a date or time (a text as a datetime), 'p' a date part's name, 'c' a condition.
    const char* args;
    fn_result result;
    fn_special special;
    //! The destination's text: {0}, {1}, ... the arguments, {*} all of them between commas; one
    //! form per number of arguments from the least, between '|'; "" where the special form
    //! prints alone.
    const char* form;
    uint8_t flags;
};

const fn_row* find_function(std::string_view name);

//! Date parts by their names and abbreviations: the function DATEPART becomes, the unit
//! TIMESTAMPADD takes (empty: none exact).
struct date_part_row {
    const char* names[3];
    const char* part_function;
    const char* add_unit;
};
const date_part_row* find_date_part(const std::string& name);

// ---- Queries ----

//! A column a relation offers its query.
struct relation_column {
    std::string name;  //!< as the source's query names it
    std::string dest;  //!< as the destination's query names it
    tsql_data_type type;
};

//! One table, view, derived table or common table expression of a FROM.
struct relation {
    std::string qualifier;     //!< what names qualify it with: the alias, else the table's name as written
    std::string schema, name;  //!< base: the source's names
    std::string printed;       //!< the destination's qualifier, quoted
    bool base = false;         //!< a table or view found through the callbacks
    bool columns_known = true;
    std::vector<relation_column> columns;  //!< derived tables and CTEs (base: asked for when needed)
};

//! The names a SELECT sees: its FROM, then the queries around it.
struct scope {
    std::vector<relation> relations;
    scope* outer = nullptr;
    std::vector<relation_column> aliases;  //!< the select list's names, which ORDER BY may name
    bool b_order_by = false;               //!< resolving ORDER BY
};

//! The columns a query gives; not known where a * reads a table whose columns are not known.
struct query_columns {
    std::vector<relation_column> columns;
    bool known = true;
};

struct cte_info {
    std::string name;
    std::vector<relation_column> columns;
    bool columns_known = true;
    bool b_recursive = false;
};

class translator {
public:
    translator(const sql_dialect& dialect, const tsql_names& names, tsql_use use, bool b_view);

    // Expressions.
    void annotate(tsql_node& node);
    //! The value as SQL Server has it (a bit as 0 or 1, a decimal with SQL Server's scale).
    printed print(const tsql_node& node);
    //! A column as it is stored, for comparisons and select lists; other nodes as print.
    printed print_raw(const tsql_node& node);
    //! The value converted to `to` as SQL Server converts it (CAST and CONVERT when
    //! `b_explicit`, else implicitly); `style`: CONVERT's.
    printed convert(const tsql_node& node, const tsql_data_type& to, bool b_explicit,
                    std::optional<int64_t> style = std::nullopt);

    // Queries.
    //! Annotates a query read in `outer` (nullptr: none around it); its output columns.
    //! `b_nested`: a query inside the view's (its columns named as the source names them).
    query_columns annotate_query(tsql_query& query, scope* outer, bool b_nested);
    std::string print_query(const tsql_query& query, bool b_nested);

    std::string literal(std::string_view text) const;
    std::string quote(std::string_view name) const { return dialect_.quote_name(name); }
    void add_hazard(hazard_kind kind, const tsql_node* node, bool caught_on_write);
    bool regexp_available() const;
    bool cast_float_available() const;
    //! Text comparisons ignore trailing blanks (PAD SPACE), as SQL Server's do.
    bool pads_comparisons() const;
    int max_decimal_scale() const;
    //! Money values written (CHECK, STORED, defaults) pass through its range guard: the
    //! destination's strict write then stops where SQL Server's money passes its range.
    bool guards_money() const { return !b_view_ && use_ != tsql_use::virtual_column; }
    //! A money value within money's range: beyond it the conversion of its 10,000ths to a
    //! 64-bit integer stops the destination's strict write, as SQL Server stops.
    std::string money_guarded(const std::string& value) const;
    //! The integers an integer-typed node may take (its type's range when not narrowed).
    value_range range_of(const tsql_node& node) const;

    bool deterministic = true;
    std::vector<hazard> hazards;
    std::vector<std::pair<std::string, std::string>> references;

    // The table of functions (tsql_functions.cpp).
    void annotate_function(tsql_node& node);
    printed print_function(const tsql_node& node);

private:
    void annotate_name(tsql_node& node);
    void annotate_unary(tsql_node& node);
    void annotate_binary(tsql_node& node);
    void annotate_comparison(tsql_node& node, tsql_node& left, tsql_node& right);
    void annotate_case(tsql_node& node);
    void annotate_cast(tsql_node& node);
    void annotate_like(tsql_node& node);
    void annotate_collate(tsql_node& node);
    void annotate_subquery(tsql_node& node);

    printed print_unary(const tsql_node& node);
    printed print_binary(const tsql_node& node);
    printed print_arithmetic(const tsql_node& node);
    printed print_concatenation(const tsql_node& node);
    printed print_decimal_division(const tsql_node& node);
    printed print_comparison(const tsql_node& node);
    //! One side of a comparison with `other`, converted to the type both meet in.
    printed comparison_side(const tsql_node& side, const tsql_node& other);
    printed print_in_list(const tsql_node& node);
    printed print_between(const tsql_node& node);
    printed print_like(const tsql_node& node);
    printed print_case(const tsql_node& node);
    printed print_cast(const tsql_node& node);
    printed print_collate(const tsql_node& node);
    printed print_subquery(const tsql_node& node);
    //! A value as an operand of arithmetic giving `result`: tinyint (unsigned in the
    //! destination) made signed, other operands of a float or real result converted to it.
    printed arithmetic_operand(const tsql_node& node, const tsql_data_type& result);
    //! SQL Server's text of a value of `from` (style 0 unless given), as the destination computes
    //! it; nullopt, with `reason`, where none is exact.
    std::optional<std::string> text_of(const printed& value, const tsql_data_type& from, std::optional<int64_t> style,
                                       std::string& reason);
    //! A datetimeoffset's text as the UTC date and time, to the second.
    std::string utc_of(const std::string& value) const;
    //! A datetimeoffset's text as its local date and time, to the second.
    std::string local_of(const std::string& value) const;
    //! A date's digits in a DATE_FORMAT format (%Y %m %d %H %i %s %f only).
    std::string date_text(const std::string& value, std::string_view format) const;
    //! The destination's collation for a source collation; "" when none is exact.
    std::string collation_for(const tsql_collation& collation) const;

    // Queries.
    query_columns annotate_select(tsql_select& select, scope* outer, bool b_nested);
    void annotate_table_ref(tsql_table_ref& ref, scope& own);
    std::string print_select(const tsql_select& select, bool b_nested);
    std::string print_table_ref(const tsql_table_ref& ref);
    std::optional<relation_column> find_column(const relation& from, const std::string& column);
    //! Every column of a relation (what * stands for); nullopt: not known.
    std::optional<std::vector<relation_column>> columns_of(const relation& from);

    const sql_dialect& dialect_;
    const tsql_names& names_;
    tsql_use use_;
    bool b_view_;
    scope* scope_ = nullptr;
    bool b_aggregates_ = false;
    std::vector<cte_info> ctes_;
    std::unordered_map<const tsql_node*, value_range> ranges_;
    std::map<const tsql_select*, std::unique_ptr<scope>> select_scopes_;
    std::map<const tsql_table_ref*, std::string> table_sql_;
    std::map<const tsql_query*, std::vector<bool>> recursive_ctes_;
    //! The names the select items of a nested query carry in the destination (derived tables,
    //! CTEs); "" for an item printed without an alias.
    std::map<const tsql_select*, std::vector<std::string>> item_names_;
    //! The destination name of the column a name node resolved to.
    std::unordered_map<const tsql_node*, std::string> column_dest_;
};

}  // namespace tsql_detail
