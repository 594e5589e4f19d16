// sql_expressions: the expressions of one table (CHECK conditions, computed columns, defaults) made
// into the destination's, with what the server requires of them beyond their translation.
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
//! ASCII case), written as the destination's of the same position (`columns`), with the source
//! column's SQL Server type. `use` as tsql_translate_expression takes it; `column`: the source's
//! column the expression computes or defaults, whose type the value takes (a generated column's
//! expression must give exactly the type the source declares for it).
//! Refused besides what the translator refuses: an expression whose value may change between two
//! readings of the same row (the clock, a random number), and a reference to an AUTO_INCREMENT
//! column; no server takes either in a generated column or a CHECK constraint.
//! REQUIRES: `columns` has a column for each of `source_columns`, in the same order.
sql_table_expression sql_translate_table_expression(std::string_view expression, const sql_dialect& dialect,
                                                    const udb_schema& source_columns, const udb_schema& columns,
                                                    tsql_use use = tsql_use::check, const t_ftd* column = nullptr);

//! SQL Server's type of a source column (its native type, length, precision, scale and
//! collation; where the source gave no native type, the nearest by its variant type).
tsql_data_type sql_expression_type(const t_ftd& column);
