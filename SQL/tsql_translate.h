// tsql_translate: SQL Server's scalar expressions (CHECK conditions, computed columns, defaults)
// and view definitions, translated into the destination's dialect, or refused with the reason.
// The translator never guesses: what it does not know exactly is refused.
//
// The text is read into a tree (tsql_parse.h); every node is given its SQL Server type by the
// rules of tsql_types.h (precedence, precision and scale, collations), names are resolved, and
// then the tree is printed for the destination with what makes the value equal: casts to SQL
// Server's result type, signed arithmetic for tinyint and bit, trailing blanks ignored where SQL
// Server ignores them, SQL Server's text of a value where a function reads text. Functions are
// the rows of one table (tsql_functions.cpp). The printer puts in only the parentheses the
// destination's precedence needs, so SQL Server's redundant ones ("(([a]+(1))*(2))") go away.
// All functions are pure and may be called from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_dialect.h"
#include "tsql_types.h"

//! A column as the destination has it.
struct tsql_column {
    std::string name;     //!< the destination name
    tsql_data_type type;  //!< the source column's SQL Server type; unknown: not known
};

//! A table's or view's columns in order: (source name, the destination's column).
using tsql_column_list = std::vector<std::pair<std::string, tsql_column>>;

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
    //! column. Unset: column names are kept and their types are unknown.
    std::function<std::optional<tsql_column>(const std::string& schema, const std::string& table,
                                             const std::string& column)>
        table_column;
    //! Views: every column of a table or view the view reads, in order (what * stands for);
    //! nullopt or unset: not known.
    std::function<std::optional<tsql_column_list>(const std::string& schema, const std::string& table)> table_columns;
    //! Views: only what the definition reads is wanted (`references`, or the reason a text that
    //! cannot be read is refused); nothing is resolved or printed.
    bool references_only = false;
    //! How the login reads a date written as text ("01/02/2020"): SQL Server's DATEFORMAT of its
    //! language, "mdy" for us_english.
    std::string date_format = "mdy";
};

//! Where a table's expression is used, which decides what may differ from SQL Server.
enum class tsql_use {
    check,           //!< a CHECK constraint, evaluated when a row is written
    stored_column,   //!< a generated column the server computes when a row is written (STORED)
    virtual_column,  //!< a generated column the server computes when a row is read (VIRTUAL)
    default_value,   //!< a column's default
};

//! What became of one expression or view.
struct tsql_translation {
    bool ok = false;
    std::string sql;     //!< the destination's text when ok
    std::string reason;  //!< why it was refused when not ok ("the function 'soundex' has no equivalent")
    //! False when the value may change between two evaluations of the same row: the expression
    //! reads the clock or a random number (a generated column cannot take it).
    bool deterministic = true;
    //! Expressions: SQL Server's type of the value.
    tsql_data_type type;
    //! Views: the tables and views the definition reads, as (schema, name) of the source, each
    //! once, in the order of the text.
    std::vector<std::pair<std::string, std::string>> references;
    //! Views: the view's own column list ("CREATE VIEW v (a, b) AS ..."), unquoted source names;
    //! empty when the definition has none. The caller quotes them into its CREATE VIEW.
    std::vector<std::string> columns;
    //! Views: the view's columns as a view reading it sees them (names and SQL Server's types).
    tsql_column_list output;
    //! Views: where the view answers otherwise than SQL Server would, each said once ("SQL
    //! Server stops with an error on a division by zero, where the server gives NULL").
    std::vector<std::string> notices;
};

//! A scalar expression as SQL Server stores it ("([qty]*[price])", "(len([code])>(2))").
//! `use` decides what may differ: where SQL Server stops with an error and the destination would
//! give a value, a CHECK or a STORED column is taken only when the destination's strict write
//! stops too, a VIRTUAL column never. `column_type`: a STORED column's type (which refuses a value
//! beyond its range itself), a default's column type (its value is converted to it); unknown: none.
tsql_translation tsql_translate_expression(std::string_view expression, const sql_dialect& dialect,
                                           const tsql_names& names, tsql_use use = tsql_use::check,
                                           const tsql_data_type& column_type = {});

//! A view's definition as SQL Server stores it ("CREATE VIEW dbo.v AS SELECT ..."): in `sql` the
//! SELECT the destination's CREATE VIEW takes after AS (with " WITH CHECK OPTION" when the view
//! has it), in `columns` the view's column list.
tsql_translation tsql_translate_view(std::string_view definition, const sql_dialect& dialect, const tsql_names& names);
