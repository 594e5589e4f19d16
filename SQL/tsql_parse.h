// tsql_parse: SQL Server's expression and query text read into tokens, a tree of scalar
// expressions and the clauses of a query, for tsql_translate to give types and print in the
// destination's dialect.
//
// The parser knows T-SQL's precedence (highest first: ~ and unary minus; * / %; + - & ^ |;
// comparisons; NOT; AND; OR) and drops parentheses, which only group. What it cannot read, or
// reads but the translator never supports (variables, window functions, table hints), raises
// tsql_refused with a short reason that fits after "is not converted: ".
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tsql_types.h"

//! A refusal: `what()` is the reason ("the function 'soundex' has no equivalent").
class tsql_refused : public std::runtime_error {
public:
    explicit tsql_refused(const std::string& reason) : std::runtime_error(reason) {}
};

enum class tsql_token_kind {
    end,
    word,         //!< a bare identifier or keyword (text as written)
    quoted_name,  //!< [name] or "name" (text unquoted)
    number,       //!< 12, 1.5, .5, 1e3 (text as written)
    money,        //!< $12.50 (text without the $)
    string,       //!< 'text' or N'text' (text unescaped)
    binary,       //!< 0x0A1B (text: the bytes)
    symbol,       //!< an operator or punctuation: + - * / % & | ^ ~ = <> != < > <= >= !< !> ( ) , . ;
};

struct tsql_token {
    tsql_token_kind kind = tsql_token_kind::end;
    std::string text;
    size_t offset = 0;      //!< where it starts in the text read
    bool national = false;  //!< a string written N'...' (Unicode)
};

//! The tokens of `text`, the last of kind `end`; comments (-- and nested /* */) are skipped.
//! Raises tsql_refused on a text that cannot be read (an unterminated string or name, a
//! variable, a character no token starts with).
std::vector<tsql_token> tsql_tokenize(std::string_view text);

enum class tsql_node_kind {
    null_value,
    text,        //!< a string literal (text: the value)
    number,      //!< text: the literal as written
    money,       //!< text: the literal without the $
    binary,      //!< text: the bytes
    name,        //!< a column (parts: one to four names)
    star,        //!< * or alias.* (parts: the qualifier, if any), COUNT(*)
    unary,       //!< text: "-", "+" or "~"; args[0]
    binary_op,   //!< text: + - * / % & | ^; args[0], args[1]
    compare,     //!< text: = <> < > <= >= (!=, !<, !> made standard); args[0], args[1]
    logical,     //!< text: "AND" or "OR"; args[0], args[1]
    not_op,      //!< NOT args[0]
    is_null,     //!< args[0] IS [NOT] NULL
    in_list,     //!< args[0] [NOT] IN (args[1..])
    between,     //!< args[0] [NOT] BETWEEN args[1] AND args[2]
    like,        //!< args[0] [NOT] LIKE args[1] [ESCAPE args[2]]
    case_when,   //!< CASE [args[0] when simple] WHEN .. THEN .. ... [ELSE last] END
    function,    //!< text: the name in lower case; parts: the name as written (schema first); args
    cast,        //!< CAST/CONVERT: text: the type name in lower case; parts: its arguments; args[0]
                 //!< the value, args[1] the style of CONVERT when given
    collate,     //!< args[0] COLLATE text (the collation's name)
    subquery,    //!< (SELECT ...) as one value: query
    exists,      //!< EXISTS (SELECT ...): query
    in_query,    //!< args[0] [NOT] IN (SELECT ...): query
    quantified,  //!< args[0] op ALL|ANY (SELECT ...): text the comparison, parts[0] "all" or "any"; query
};

struct tsql_query;

struct tsql_node {
    tsql_node_kind kind = tsql_node_kind::null_value;
    std::string text;
    std::vector<std::string> parts;
    std::vector<std::unique_ptr<tsql_node>> args;
    std::unique_ptr<tsql_query> query;  //!< the query of a subquery, EXISTS, IN (SELECT ...), ALL/ANY
    bool negated = false;               //!< NOT IN, NOT LIKE, NOT BETWEEN, IS NOT NULL
    bool simple_case = false;           //!< CASE value WHEN ...: args[0] is the value
    bool has_else = false;              //!< CASE ... ELSE: the last argument
    bool distinct = false;              //!< COUNT(DISTINCT ...)
    bool national = false;              //!< a text written N'...' (Unicode)

    //! Filled by the translator: SQL Server's type of the value, and for a name the
    //! destination's reference it resolves to.
    tsql_data_type type;
    std::string resolved;
};

using tsql_node_ptr = std::unique_ptr<tsql_node>;

//! One item of FROM: a table or view, a derived table ((SELECT ...) AS d), or two items joined.
struct tsql_table_ref {
    enum class kind_t { table, derived, join } kind = kind_t::table;
    std::string schema, name;                 //!< table: the names as written (schema may be empty)
    std::string alias;                        //!< table, derived: the alias; empty: none
    std::vector<std::string> column_aliases;  //!< derived: (a, b) after the alias
    std::unique_ptr<tsql_query> query;        //!< derived
    //! join: "JOIN", "LEFT JOIN", "RIGHT JOIN", "CROSS JOIN", "CROSS APPLY", "OUTER APPLY"
    std::string join;
    std::unique_ptr<tsql_table_ref> left, right;
    tsql_node_ptr on;
    bool parenthesized = false;  //!< written in parentheses ((a JOIN b ON ...))
};

struct tsql_select_item {
    tsql_node_ptr value;  //!< a star node for * and t.*
    std::string alias;    //!< empty: none
};

struct tsql_order_item {
    tsql_node_ptr value;
    bool descending = false;
};

//! One SELECT of a query.
struct tsql_select {
    bool distinct = false;
    std::optional<int64_t> top;
    bool top_percent = false;  //!< TOP 100 PERCENT: every row
    std::vector<tsql_select_item> items;
    std::vector<std::unique_ptr<tsql_table_ref>> from;  //!< the items of FROM between commas
    tsql_node_ptr where;
    std::vector<tsql_node_ptr> group_by;
    tsql_node_ptr having;
    std::vector<tsql_order_item> order_by;
};

//! A common table expression: WITH name [(columns)] AS (query).
struct tsql_cte {
    std::string name;
    std::vector<std::string> columns;
    std::unique_ptr<tsql_query> query;
};

//! [WITH ...] SELECT ... [UNION [ALL] | EXCEPT | INTERSECT SELECT ...]
struct tsql_query {
    std::vector<tsql_cte> ctes;
    std::vector<tsql_select> selects;
    std::vector<std::string>
        operators;  //!< between selects[i] and [i + 1]: "UNION", "UNION ALL", "EXCEPT", "INTERSECT"
};

//! A reader of tokens: expressions here, the SELECT statement in tsql_translate.cpp.
class tsql_parser {
public:
    explicit tsql_parser(std::vector<tsql_token> tokens) : tokens_(std::move(tokens)) {}

    //! One scalar expression or condition (OR is the lowest operator).
    tsql_node_ptr parse_expression();
    //! A query: [WITH ...] SELECT ... [UNION ...]. Refuses the clauses the translator never
    //! supports (FOR XML, OPTION, OFFSET, table hints, TOP of an expression).
    std::unique_ptr<tsql_query> parse_query();

    const tsql_token& peek(size_t ahead = 0) const;
    tsql_token next();
    bool at_end() const { return peek().kind == tsql_token_kind::end; }
    //! The current token is the keyword `word` (a bare word, any case).
    bool is_word(std::string_view word, size_t ahead = 0) const;
    bool is_symbol(std::string_view symbol, size_t ahead = 0) const;
    //! Takes the keyword or symbol when it is the current token.
    bool accept_word(std::string_view word);
    bool accept_symbol(std::string_view symbol);
    //! Takes the keyword or symbol, or raises tsql_refused.
    void expect_word(std::string_view word);
    void expect_symbol(std::string_view symbol);
    //! A name: a bare word that is no reserved keyword, or a quoted name; raises otherwise.
    std::string expect_name();
    bool is_name(size_t ahead = 0) const;
    //! The refusal for an unexpected token ("the text cannot be read at 'x'").
    [[noreturn]] void fail_here() const;

private:
    tsql_node_ptr parse_or();
    tsql_node_ptr parse_and();
    tsql_node_ptr parse_not();
    tsql_node_ptr parse_predicate();
    tsql_node_ptr parse_additive();
    tsql_node_ptr parse_multiplicative();
    tsql_node_ptr parse_unary();
    tsql_node_ptr parse_primary();
    tsql_node_ptr parse_case();
    tsql_node_ptr parse_cast(bool b_convert);
    tsql_node_ptr parse_name_or_call();
    tsql_node_ptr parse_subquery(tsql_node_kind kind);
    tsql_select parse_select();
    std::unique_ptr<tsql_table_ref> parse_table_source();
    std::unique_ptr<tsql_table_ref> parse_table_primary();
    //! Whether "(" at `ahead` starts a query.
    bool starts_query(size_t ahead = 0) const;

    std::vector<tsql_token> tokens_;
    size_t pos_ = 0;
};

//! Lower-case ASCII letters (every other byte kept).
std::string tsql_lower(std::string_view text);
//! The keywords a bare word cannot be a name for (select, from, where, and, ...).
bool tsql_is_reserved(std::string_view word);
