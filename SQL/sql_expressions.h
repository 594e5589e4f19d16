// sql_expressions: the expressions of one table (CHECK conditions, computed columns) made into
// the destination's, with what the server requires of them beyond their translation.
#pragma once

#include <string>
#include <string_view>

#include "sql_dialect.h"
#include "t_ftd.h"
#include "tsql_translate.h"
#include "udb_schema.h"

//! A table's expression for the destination, or why it has none.
struct sql_table_expression {
    bool ok = false;
    std::string sql;     //!< the destination's text when ok
    std::string reason;  //!< why it is refused when not ok
};

//! Translates an expression of a table as the source stores it ("([qty]*[price])"): the
//! columns it names are the source's (`source_columns`, an exact match first, then one without
//! ASCII case), written as the destination's of the same position (`columns`), with the kind of
//! value of the source column. Refused besides what the translator refuses: an expression whose
//! value may change between two readings of the same row (the clock, a random number), and a
//! reference to an AUTO_INCREMENT column; no server takes either in a generated column or a
//! CHECK constraint.
//! REQUIRES: `columns` has a column for each of `source_columns`, in the same order.
sql_table_expression sql_translate_table_expression(std::string_view expression, const sql_dialect& dialect,
                                                    const udb_schema& source_columns, const udb_schema& columns);

//! The kind of value a source column holds, as the translator needs it.
tsql_type sql_expression_type(const t_ftd& column);
