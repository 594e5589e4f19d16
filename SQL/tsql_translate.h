// tsql_translate: SQL Server's scalar expressions (CHECK conditions, computed columns, defaults)
// and view definitions, translated into the destination's dialect, or refused with the reason.
// The translator never guesses: what it does not know exactly is refused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_dialect.h"

//! The destination names of what an expression refers to.
struct tsql_names {
    //! The destination name of a column of the table the expression belongs to (source name
    //! in); nullopt: no such column, the translation is refused. Unset: names are kept.
    std::function<std::optional<std::string>(const std::string& column)> column;
    //! The destination name of a table or view a view reads (source schema, may be empty, and
    //! name); nullopt: not converted, the translation is refused. Unset: names are kept.
    std::function<std::optional<std::string>(const std::string& schema, const std::string& name)> table;
};

//! What became of one expression or view.
struct tsql_translation {
    bool ok = false;
    std::string sql;     //!< the destination's text when ok
    std::string reason;  //!< why it was refused when not ok ("the function 'soundex' has no equivalent")
    //! Views: the tables and views the definition reads, as (schema, name) of the source.
    std::vector<std::pair<std::string, std::string>> references;
};

//! A scalar expression as SQL Server stores it ("([qty]*[price])", "(len([code])>(2))").
tsql_translation tsql_translate_expression(std::string_view expression, const sql_dialect& dialect,
                                           const tsql_names& names);

//! A view's definition as SQL Server stores it ("CREATE VIEW dbo.v AS SELECT ..."): the SELECT
//! the destination's CREATE VIEW takes after AS.
tsql_translation tsql_translate_view(std::string_view definition, const sql_dialect& dialect, const tsql_names& names);
