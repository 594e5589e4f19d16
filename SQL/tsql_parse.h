// tsql_parse: SQL Server's expression and SELECT text read into tokens and a tree of scalar
// expressions, for tsql_translate to print in the destination's dialect.
//
// The parser knows T-SQL's precedence (highest first: ~ and unary minus; * / %; + - & ^ |;
// comparisons; NOT; AND; OR) and drops parentheses, which only group. What it cannot read, or
// reads but the translator never supports (subqueries, variables, window functions), raises
// tsql_refused with a short reason that fits after "is not converted: ".
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
    size_t offset = 0;  //!< where it starts in the text read
};

//! The tokens of `text`, the last of kind `end`; comments (-- and nested /* */) are skipped.
//! Raises tsql_refused on a text that cannot be read (an unterminated string or name, a
//! variable, a character no token starts with).
std::vector<tsql_token> tsql_tokenize(std::string_view text);

enum class tsql_node_kind {
    null_value,
    text,       //!< a string literal (text: the value)
    number,     //!< text: the literal as written
    money,      //!< text: the literal without the $
    binary,     //!< text: the bytes
    name,       //!< a column (parts: one to four names)
    star,       //!< * or alias.* (parts: the qualifier, if any), COUNT(*)
    unary,      //!< text: "-", "+" or "~"; args[0]
    binary_op,  //!< text: + - * / % & | ^; args[0], args[1]
    compare,    //!< text: = <> < > <= >= (!=, !<, !> made standard); args[0], args[1]
    logical,    //!< text: "AND" or "OR"; args[0], args[1]
    not_op,     //!< NOT args[0]
    is_null,    //!< args[0] IS [NOT] NULL
    in_list,    //!< args[0] [NOT] IN (args[1..])
    between,    //!< args[0] [NOT] BETWEEN args[1] AND args[2]
    like,       //!< args[0] [NOT] LIKE args[1] [ESCAPE args[2]]
    case_when,  //!< CASE [args[0] when simple] WHEN .. THEN .. ... [ELSE last] END
    function,   //!< text: the name in lower case; parts: the name as written (schema first); args
    cast,       //!< CAST/CONVERT: text: the type name in lower case; parts: its arguments; args[0]
                //!< the value, args[1] the style of CONVERT when given
};

struct tsql_node {
    tsql_node_kind kind = tsql_node_kind::null_value;
    std::string text;
    std::vector<std::string> parts;
    std::vector<std::unique_ptr<tsql_node>> args;
    bool negated = false;      //!< NOT IN, NOT LIKE, NOT BETWEEN, IS NOT NULL
    bool simple_case = false;  //!< CASE value WHEN ...: args[0] is the value
    bool has_else = false;     //!< CASE ... ELSE: the last argument
    bool distinct = false;     //!< COUNT(DISTINCT ...)
};

using tsql_node_ptr = std::unique_ptr<tsql_node>;

//! A reader of tokens: expressions here, the SELECT statement in tsql_translate.cpp.
class tsql_parser {
public:
    explicit tsql_parser(std::vector<tsql_token> tokens) : tokens_(std::move(tokens)) {}

    //! One scalar expression or condition (OR is the lowest operator).
    tsql_node_ptr parse_expression();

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

    std::vector<tsql_token> tokens_;
    size_t pos_ = 0;
};

//! Lower-case ASCII letters (every other byte kept).
std::string tsql_lower(std::string_view text);
//! The keywords a bare word cannot be a name for (select, from, where, and, ...).
bool tsql_is_reserved(std::string_view word);
