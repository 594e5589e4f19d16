// tsql_translate: SQL Server's scalar expressions (CHECK conditions, computed columns, defaults)
// and view definitions, translated into the destination's dialect, or refused with the reason.
// The translator never guesses: what it does not know exactly is refused.
//
// The text is read into a tree (tsql_parse.h) and printed for the destination with the function
// mappings of one table (tsql_translate.cpp); the printer puts in only the parentheses the
// destination's precedence needs, so SQL Server's redundant ones ("(([a]+(1))*(2))") go away.
// All functions are pure and may be called from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_dialect.h"

//! What kind of value an expression or a column holds, as far as the translator must know it
//! ('+' adds numbers and joins texts; '/' divides integers without a fraction).
enum class tsql_type {
    unknown,   //!< not known (sql_variant, uniqueidentifier, xml, or no type given)
    text,      //!< char, varchar, nchar, nvarchar, text, ntext
    binary,    //!< binary, varbinary, image
    integer,   //!< bit, tinyint, smallint, int, bigint
    decimal,   //!< decimal, numeric, money, smallmoney, float, real: a number with a fraction
    number,    //!< a number, integer or not
    datetime,  //!< date, time, datetime, smalldatetime, datetime2, datetimeoffset
};

//! A column as the destination has it.
struct tsql_column {
    std::string name;                     //!< the destination name
    tsql_type type = tsql_type::unknown;  //!< the kind of value of the source column
};

//! The destination names of what an expression refers to.
struct tsql_names {
    //! The destination name and type of a column of the table the expression belongs to (source
    //! name in); nullopt: no such column, the translation is refused. Unset: names are kept and
    //! their types are unknown.
    std::function<std::optional<tsql_column>(const std::string& column)> column;
    //! The destination name of a table or view a view reads (source schema, may be empty, and
    //! name); nullopt: not converted, the translation is refused. Unset: names are kept.
    std::function<std::optional<std::string>(const std::string& schema, const std::string& name)> table;
    //! Views: the destination name and type of a column of a table or view the view reads (its
    //! source schema, may be empty, its source name, the column's source name); nullopt: no such
    //! column, the translation is refused. Unset: column names are kept and their types are
    //! unknown.
    std::function<std::optional<tsql_column>(const std::string& schema, const std::string& table,
                                             const std::string& column)>
        table_column;
};

//! What became of one expression or view.
struct tsql_translation {
    bool ok = false;
    std::string sql;     //!< the destination's text when ok
    std::string reason;  //!< why it was refused when not ok ("the function 'soundex' has no equivalent")
    //! False when the value may change between two evaluations of the same row: the expression
    //! reads the clock or a random number (a generated column cannot take it).
    bool deterministic = true;
    //! Expressions: the kind of value the expression gives.
    tsql_type type = tsql_type::unknown;
    //! Views: the tables and views the definition reads, as (schema, name) of the source, each
    //! once, in the order of the text.
    std::vector<std::pair<std::string, std::string>> references;
    //! Views: the view's own column list ("CREATE VIEW v (a, b) AS ..."), unquoted source names;
    //! empty when the definition has none. The caller quotes them into its CREATE VIEW.
    std::vector<std::string> columns;
};

//! A scalar expression as SQL Server stores it ("([qty]*[price])", "(len([code])>(2))").
tsql_translation tsql_translate_expression(std::string_view expression, const sql_dialect& dialect,
                                           const tsql_names& names);

//! A view's definition as SQL Server stores it ("CREATE VIEW dbo.v AS SELECT ..."): in `sql` the
//! SELECT the destination's CREATE VIEW takes after AS (with " WITH CHECK OPTION" when the view
//! has it), in `columns` the view's column list.
tsql_translation tsql_translate_view(std::string_view definition, const sql_dialect& dialect, const tsql_names& names);
