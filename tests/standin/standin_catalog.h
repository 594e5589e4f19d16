// The databases a stand-in serves: tables with their columns, rows, keys and indexes.
//
// The catalogue is built once at start (scripts, then --generate) and only read afterwards, so
// connection threads share it without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin_types.h"

namespace standin {

struct index_column {
  std::string name;
  bool descending = false;
};

//! A primary key, a unique constraint or an index made by CREATE INDEX.
struct index_def {
  std::string name;
  bool primary = false;
  bool unique = false;
  bool clustered = false;
  std::vector<index_column> columns;
};

//! Referential actions, numbered as the catalogue procedures report them.
enum class ref_action : int { cascade = 0, no_action = 1, set_null = 2, set_default = 3 };

//! A foreign key held by a table (the referencing side).
struct foreign_key_def {
  std::string name;
  std::vector<std::string> columns;
  std::string ref_owner;
  std::string ref_table;
  std::vector<std::string> ref_columns;
  std::string ref_index;  //!< the primary key or unique index the key points at
  ref_action on_delete = ref_action::no_action;
  ref_action on_update = ref_action::no_action;
};

struct check_def {
  std::string name;
  std::string expression;
};

class table_def {
 public:
  std::string owner;
  std::string name;
  std::vector<column_def> columns;
  std::vector<index_def> indexes;
  std::vector<foreign_key_def> foreign_keys;
  std::vector<check_def> checks;
  std::vector<std::vector<cell>> rows;  //!< rows loaded from scripts
  bool generated = false;               //!< rows are made on the fly (--generate)
  uint64_t generated_rows = 0;
  std::vector<bool> key_columns;  //!< generated columns of a primary key or unique index
  int64_t identity_next = 0;      //!< next identity value while loading
  bool identity_started = false;

  uint64_t row_count() const { return generated ? generated_rows : rows.size(); }
  //! Index of the column named `column` (case-insensitive), or -1.
  int find_column(std::string_view column) const;
  const index_def* primary_key() const;
  //! The primary key or unique index over exactly `cols` (any order), or nullptr.
  const index_def* unique_index_on(const std::vector<std::string>& cols) const;
  //! Row number `row_idx` (0-based): a stored row, or `scratch` filled with a generated one.
  //! REQUIRES: row_idx < row_count().
  const std::vector<cell>& fetch_row(uint64_t row_idx, std::vector<cell>& scratch) const;
};

//! The collation of a database created without COLLATE: SQL Server's default for US English.
extern const char* const default_collation;

//! DENY SELECT ON owner.object TO principal ("public": every login).
struct denied_select {
  std::string owner;
  std::string object;
  std::string principal;
};

class database_def {
 public:
  std::string name;
  std::string collation = default_collation;  //!< of character columns declared without COLLATE
  std::vector<denied_select> denied;
  std::vector<std::unique_ptr<table_def>> tables;
  //! The last rowversion handed out (@@DBTS); a new database starts at 0x7D0, as SQL Server's do.
  uint64_t rowversion = 0x7D0;

  //! The table `owner`.`table_name`; an empty owner means the default schema dbo.
  table_def* find_table(std::string_view owner, std::string_view table_name) const;
};

class catalog {
 public:
  catalog();
  std::vector<std::unique_ptr<database_def>> databases;

  database_def* find_database(std::string_view db_name) const;
  database_def& get_or_create(std::string_view db_name);
};

//! Makes a constraint name the way SQL Server does for unnamed constraints:
//! "PK__Orders__" followed by 16 hex digits (derived from the names, so it is stable).
std::string system_constraint_name(std::string_view prefix, std::string_view table, std::string_view column,
                                   std::string_view salt);

}  // namespace standin
