// Re-prints the expression of a CHECK constraint, a computed column or an index filter the way
// SQL Server stores it in its catalogue, and works out the type of a computed column.
#pragma once

#include <string>
#include <vector>

#include "standin_catalog.h"
#include "standin_lexer.h"

namespace standin {

struct reprinted {
  std::string text;  //!< the whole in parentheses: ([qty]*[price]), (isnull([a],(0))), ([c] IS NULL)
  column_def type;   //!< the type of the value (bit for a condition)
};

struct reprint_error {
  int line;
  std::string reason;
};

//! Re-prints tokens [from, to) over the columns of `t`: names bracketed, numbers in parentheses,
//! function names and LIKE in lower case, IS NULL, AND and OR in upper case, nested arithmetic in
//! parentheses, CAST as CONVERT, IN as ORs and BETWEEN as two comparisons.
//! Throws reprint_error for an expression it cannot read or a column `t` lacks.
reprinted reprint_expression(const std::vector<token>& toks, size_t from, size_t to, const table_def& t);

}  // namespace standin
