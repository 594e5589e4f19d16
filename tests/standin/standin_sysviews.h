// The catalogue views of the stand-in (sys.objects, sys.columns, sys.indexes, ...): each built whole
// as a rowset of one database, with the column types and values SQL Server gives them. The session
// filters, orders and picks columns from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "standin_catalog.h"

namespace standin {

struct sys_rowset {
  std::vector<column_def> columns;
  std::vector<std::vector<cell>> rows;
};

//! What the session asking may see, and of which server.
struct view_context {
  //! False for a login without VIEW DEFINITION: the texts of defaults, computed columns, CHECKs,
  //! modules and index filters read NULL (the objects themselves stay listed).
  bool definitions_visible = true;
  //! SERVERPROPERTY('EngineEdition'): 5 (Azure SQL Database) lists only the session's database
  //! and master in sys.databases when the session is in a user database.
  int engine_edition = 3;
  const database_def* session_db = nullptr;
};

//! Builds sys.`view` (name without its schema, any case) of `db`; sys.databases lists every
//! database of `cat`. Returns false for a view the stand-in does not serve.
bool build_sys_view(std::string_view view, const catalog& cat, const database_def& db, const view_context& context,
                    sys_rowset& out);

//! The numbers SQL Server's catalogue gives a column of `col`'s type: system_type_id, max_length
//! in bytes (-1 for (max) and xml, 16 for text, ntext and image), precision and scale.
int system_type_id(sql_type type);
int max_length_of(const column_def& col);
int precision_of(const column_def& col);
int scale_of(const column_def& col);

//! The text of a value of a catalogue rowset (UTF-8; empty for NULL), and whether the column
//! holds numbers, for WHERE and ORDER BY.
std::string rowset_text(const column_def& col, const cell& value);
bool rowset_numeric(const column_def& col);

}  // namespace standin
