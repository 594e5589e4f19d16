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
  bool included = false;  //!< an INCLUDE column: stored in the index, not part of its key
};

//! How an index is stored: on rows (B-tree), as a hash of its key (memory-optimized tables,
//! sys.indexes type 7) or by column (columnstore, types 5 and 6).
enum class index_storage { rows, hash, columnstore };

//! A primary key, a unique constraint or an index made by CREATE INDEX.
struct index_def {
  std::string name;
  bool primary = false;
  bool unique = false;
  bool clustered = false;
  index_storage storage = index_storage::rows;
  bool constraint = false;  //!< made by PRIMARY KEY or UNIQUE (a key constraint object as well)
  bool system_named = false;
  std::vector<index_column> columns;  //!< key columns first, then INCLUDE columns
  std::string filter;                 //!< WHERE of a filtered index, re-printed; empty: none
  int32_t object_id = 0;              //!< of the key constraint (PRIMARY KEY or UNIQUE)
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
  bool disabled = false;  //!< NOCHECK CONSTRAINT
  bool system_named = false;
  int32_t object_id = 0;
};

//! A CHECK constraint; `expression` is the condition as SQL Server re-prints it.
struct check_def {
  std::string name;
  std::string expression;
  std::string column;  //!< declared with a column: that column; empty for a table-level check
  bool disabled = false;
  bool system_named = false;
  int32_t object_id = 0;
};

//! A view, procedure, function, trigger, sequence or synonym: kept with the text that made it.
struct module_def {
  std::string owner;
  std::string name;
  std::string type;                        //!< sys.objects.type: "V ", "P ", "FN", "IF", "TF", "TR", "SO", "SN"
  std::string definition;                  //!< the whole CREATE text as written; empty for sequences and synonyms
  std::string parent_owner, parent_table;  //!< a trigger's table
  int32_t object_id = 0;
};

//! A type made by sp_addtype or CREATE TYPE ... FROM: a name for a system type.
struct alias_type {
  std::string owner;
  std::string name;
  column_def base;  //!< the system type with its length, precision, scale and nullability
  int32_t user_type_id = 0;
};

//! An extended property (sp_addextendedproperty) on a table (minor 0) or one of its columns.
struct extended_property {
  std::string name;
  std::string value;  //!< UTF-8; the view serves it as a sql_variant of nvarchar
  std::string owner, table, column;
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
  int32_t object_id = 0;
  bool memory_optimized = false;  //!< WITH (MEMORY_OPTIMIZED = ON)
  bool node = false;              //!< AS NODE: a graph node table
  bool shipped = false;           //!< marked as shipped by the system (sys.objects.is_ms_shipped)
  //! Whether a SELECT * leaves the column out: HIDDEN columns, and the sparse columns of a table
  //! that has a column set (the set carries their values).
  bool left_out_of_star(size_t column_idx) const;

  uint64_t row_count() const { return generated ? generated_rows : rows.size(); }
  //! Index of the column named `column` (case-insensitive), or -1.
  int find_column(std::string_view column) const;
  const index_def* primary_key() const;
  //! The primary key or unique index over exactly `cols` (any order), or nullptr.
  const index_def* unique_index_on(const std::vector<std::string>& cols) const;
  //! Row number `row_idx` (0-based): a stored row, or `scratch` filled with a generated one.
  //! REQUIRES: row_idx < row_count().
  const std::vector<cell>& fetch_row(uint64_t row_idx, std::vector<cell>& scratch) const;
  //! The value of one column of row `row_idx`, without making the rest of a generated row.
  cell value_at(size_t column_idx, uint64_t row_idx) const;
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
  std::vector<std::string> unmask;  //!< principals given GRANT UNMASK (see masked values)
  //! sys.databases.state_desc: ONLINE, OFFLINE or RESTORING (--database-state); a database that
  //! is not ONLINE cannot be opened.
  std::string state = "ONLINE";
  //! SINGLE_USER: one session at a time may use it (--database-state=DB:single-user).
  bool single_user = false;
  std::vector<std::unique_ptr<table_def>> tables;
  std::vector<module_def> modules;
  std::vector<alias_type> alias_types;
  std::vector<extended_property> properties;
  //! Schemas in the order they were made (CREATE SCHEMA, or first used as an owner); dbo and the
  //! fixed schemas are not listed here.
  std::vector<std::string> schemas;
  int32_t next_object_id = 0;  //!< the last object id handed out; see assign_object_ids
  //! The last rowversion handed out (@@DBTS); a new database starts at 0x7D0, as SQL Server's do.
  uint64_t rowversion = 0x7D0;

  //! The table `owner`.`table_name`; an empty owner means the default schema dbo.
  table_def* find_table(std::string_view owner, std::string_view table_name) const;
  const alias_type* find_alias(std::string_view owner, std::string_view type_name) const;
  //! The schema id SQL Server gives `owner`: dbo 1, guest 2, INFORMATION_SCHEMA 3, sys 4, the
  //! database's own schemas from 5 in the order they were made; 0 for a schema it does not know.
  int32_t schema_id(std::string_view owner) const;
  //! Hands out ids to every table, constraint and module that has none yet, in catalogue order,
  //! and records the owners used as schemas. Ids stay as given once set.
  void assign_object_ids();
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
