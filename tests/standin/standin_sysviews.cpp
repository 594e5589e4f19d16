/*
 * Builds the rows of SQL Server catalogue views (sys.databases, sys.objects, sys.columns and the
 * rest) from the in-memory catalog, so queries on them get answers shaped like a real server's.
 * build_sys_view picks a builder by view name and resets the rowset. Each builder then fills
 * out.columns and appends rows whose cells follow that column order. The small helpers make column
 * definitions and cells, while index_ids, column_id and database_id derive the ids that must agree
 * across views so that object_id, index_id and column_id join. A view_context carries the
 * session's engine edition, its database and whether definition text is visible. The type helpers
 * and rowset_text after the anonymous namespace are visible outside this file.
 */
#include "standin_sysviews.h"

#include <algorithm>

namespace standin {

namespace {

// Integer types get their fixed byte width whatever `length` says, so int_col("x") ends with
// length 4 although it passes 0. Every other type keeps the length given: 128 for names, 60 for
// descriptions, -1 for max columns and 2 for the type code.
column_def col_of(std::string name, sql_type type, int32_t length = 0) {
  column_def c;
  c.name = std::move(name);
  c.type = type;
  c.length = length;
  if (type == sql_type::int_) c.length = 4;
  if (type == sql_type::smallint) c.length = 2;
  if (type == sql_type::tinyint || type == sql_type::bit) c.length = 1;
  return c;
}
column_def int_col(std::string name) { return col_of(std::move(name), sql_type::int_); }
column_def tiny_col(std::string name) { return col_of(std::move(name), sql_type::tinyint); }
column_def small_col(std::string name) { return col_of(std::move(name), sql_type::smallint); }
column_def bit_col(std::string name) { return col_of(std::move(name), sql_type::bit); }
// nvarchar lengths here count characters; max_length_of doubles them to bytes, but keeps max_col's
// -1 as -1.
column_def name_col(std::string name) { return col_of(std::move(name), sql_type::nvarchar, 128); }
column_def desc_col(std::string name) { return col_of(std::move(name), sql_type::nvarchar, 60); }
column_def max_col(std::string name) { return col_of(std::move(name), sql_type::nvarchar, -1); }
column_def type_col() { return col_of("type", sql_type::char_, 2); }

// All integer-like cells, bit and tinyint included, keep their value in `i`, so v_bit(true) is the
// same cell as v_int(1).
cell v_int(int64_t v) {
  cell c;
  c.null = false;
  c.i = v;
  return c;
}
cell v_bit(bool v) { return v_int(v ? 1 : 0); }
// The default cell; every other helper here clears `null` explicitly.
cell v_null() { return cell{}; }
// Text cells hold UTF-16LE bytes in `s`, so "dbo" becomes 6 bytes; rowset_text decodes them back
// for non-char columns.
cell v_text(std::string_view utf8) {
  cell c;
  c.null = false;
  c.s = utf8_to_utf16le(utf8);
  return c;
}
// An empty string gives NULL rather than empty text. Collations of non-text columns and indexes
// without a filter rely on this.
cell v_opt_text(const std::string& utf8) { return utf8.empty() ? v_null() : v_text(utf8); }
// Type codes are kept as raw bytes, not UTF-16, and padded or cut to two characters: "U" becomes
// "U " and "PK" stays as it is. This matches the two-character type_col.
cell v_type(std::string_view code) {
  cell c;
  c.null = false;
  c.s = std::string(code);
  c.s.resize(2, ' ');
  return c;
}
// An nvarchar value in a sql_variant column (what sp_addextendedproperty stores for N'...').
cell v_variant_text(std::string_view utf8) {
  // Starts from the UTF-16 cell, so `s` holds the value's bytes and vlength can be taken from its
  // size.
  cell c = v_text(utf8);
  c.vtype = sql_type::nvarchar;
  // vlength is the UTF-16 byte length clamped to 2..8000: "ab" gives 4, an empty value gives 2,
  // and 5000 characters (10000 bytes) give 8000.
  c.vlength = static_cast<uint16_t>(std::min<size_t>(std::max<size_t>(c.s.size(), 2), 8000));
  return c;
}

// Referential actions as the catalogue views number them (sp_fkeys numbers them otherwise).
int view_action(ref_action a) {
  // The trailing return 0 covers a value outside the four enumerators.
  switch (a) {
    case ref_action::no_action: return 0;
    case ref_action::cascade: return 1;
    case ref_action::set_null: return 2;
    case ref_action::set_default: return 3;
  }
  return 0;
}
// The text that goes beside view_action's number in the same row; an unknown value gives an empty
// string.
const char* action_desc(ref_action a) {
  switch (a) {
    case ref_action::no_action: return "NO_ACTION";
    case ref_action::cascade: return "CASCADE";
    case ref_action::set_null: return "SET_NULL";
    case ref_action::set_default: return "SET_DEFAULT";
  }
  return "";
}

// Codes are compared whole, with a trailing space on one-letter types. A caller must pass "U "
// rather than "U", as v_type would produce; an unknown or unpadded code gives an empty
// description.
const char* object_type_desc(std::string_view type) {
  static const std::pair<const char*, const char*> descs[] = {
      {"U ", "USER_TABLE"},
      {"V ", "VIEW"},
      {"P ", "SQL_STORED_PROCEDURE"},
      {"FN", "SQL_SCALAR_FUNCTION"},
      {"IF", "SQL_INLINE_TABLE_VALUED_FUNCTION"},
      {"TF", "SQL_TABLE_VALUED_FUNCTION"},
      {"TR", "SQL_TRIGGER"},
      {"SO", "SEQUENCE_OBJECT"},
      {"SN", "SYNONYM"},
      {"PK", "PRIMARY_KEY_CONSTRAINT"},
      {"UQ", "UNIQUE_CONSTRAINT"},
      {"F ", "FOREIGN_KEY_CONSTRAINT"},
      {"C ", "CHECK_CONSTRAINT"},
      {"D ", "DEFAULT_CONSTRAINT"},
  };
  // Linear scan over fourteen entries; the first match wins.
  for (const auto& [code, desc] : descs)
    if (type == code) return desc;
  return "";
}

// The index ids of a table's indexes: the clustered one is 1, the others count from 2 in the
// order they were made.
std::vector<int> index_ids(const table_def& t) {
  // ids runs parallel to t.indexes. Example: indexes [nonclustered A, clustered B, nonclustered C]
  // give [2, 1, 3]. A second index flagged clustered would also get 1. key_constraints,
  // foreign_keys, indexes and index_columns all use this, so their index ids agree.
  std::vector<int> ids(t.indexes.size());
  int next = 2;
  for (size_t k = 0; k < t.indexes.size(); ++k) ids[k] = t.indexes[k].clustered ? 1 : next++;
  return ids;
}

// Turns find_column's position into the 1-based column_id that sys.columns uses.
int column_id(const table_def& t, std::string_view name) { return t.find_column(name) + 1; }

// Only character types carry a collation. A column's own collation wins, otherwise the database's
// applies; other types give an empty string, which v_opt_text turns into NULL.
std::string collation_of(const database_def& db, const column_def& c) {
  bool text =
      is_char_type(c.type) || c.type == sql_type::nchar || c.type == sql_type::nvarchar || c.type == sql_type::ntext;
  if (!text) return "";
  return c.collation.empty() ? db.collation : c.collation;
}

// The four system databases get fixed ids by name (master 1, tempdb 2, model 3, msdb 4) wherever
// they sit in the catalog. Others count from 5 in catalog order, skipping system ones: [master,
// sales, tempdb, hr] gives sales 5 and hr 6. Each call rescans the catalog.
int database_id(const catalog& cat, const database_def& db) {
  static const char* const system[] = {"master", "tempdb", "model", "msdb"};
  for (int k = 0; k < 4; ++k)
    if (iequal(db.name, system[k])) return k + 1;
  int id = 5;
  for (const auto& d : cat.databases) {
    if (d.get() == &db) return id;
    bool is_system = false;
    for (const char* s : system) is_system = is_system || iequal(d->name, s);
    if (!is_system) ++id;
  }
  return id;
}

// ---- the views ---------------------------------------------------------------------------------

// An Azure SQL Database's session in a user database sees that database and master only.
void databases_view(const catalog& cat, const view_context& context, sys_rowset& out) {
  out.columns = {
      name_col("name"),       int_col("database_id"), name_col("collation_name"), tiny_col("compatibility_level"),
      tiny_col("state"),      desc_col("state_desc"), tiny_col("user_access"),    desc_col("user_access_desc"),
      bit_col("is_read_only")};
  // On edition 5, a session whose database is not master sees only its own database and master.
  // Other editions, sessions in master and sessions without a database see every database.
  const bool azure_user_db =
      context.engine_edition == 5 && context.session_db && !iequal(context.session_db->name, "master");
  for (const auto& d : cat.databases) {
    if (azure_user_db && d.get() != context.session_db && !iequal(d->name, "master")) continue;
    // sys.databases numbers the states: 0 ONLINE, 1 RESTORING, 6 OFFLINE.
    const int state = d->state == "RESTORING" ? 1 : d->state == "OFFLINE" ? 6 : 0;
    // compatibility_level is always 160 and state_desc is the stored state text itself.
    // user_access is 1 with SINGLE_USER for a single-user database, otherwise 0 with MULTI_USER.
    out.rows.push_back({v_text(d->name), v_int(database_id(cat, *d)), v_text(d->collation), v_int(160), v_int(state),
                        v_text(d->state), v_int(d->single_user ? 1 : 0),
                        v_text(d->single_user ? "SINGLE_USER" : "MULTI_USER"), v_bit(false)});
  }
}

// The four fixed schemas come first, then the catalog's own. All ids come from db.schema_id;
// guest's principal_id is 2, every other schema's is 1.
void schemas_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"), int_col("schema_id"), int_col("principal_id")};
  for (const char* fixed : {"dbo", "guest", "INFORMATION_SCHEMA", "sys"})
    out.rows.push_back({v_text(fixed), v_int(db.schema_id(fixed)), v_int(iequal(fixed, "guest") ? 2 : 1)});
  for (const auto& s : db.schemas) out.rows.push_back({v_text(s), v_int(db.schema_id(s)), v_int(1)});
}

// One row per table, module, constraint-backed index, foreign key, check and column default.
// Tables come first, then modules, then each table's constraints. principal_id is NULL, and
// parent_object_id is 0 for objects that have no parent.
void objects_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"),
                 int_col("object_id"),
                 int_col("principal_id"),
                 int_col("schema_id"),
                 int_col("parent_object_id"),
                 type_col(),
                 desc_col("type_desc"),
                 bit_col("is_ms_shipped"),
                 bit_col("is_published"),
                 bit_col("is_schema_published")};
  // `shipped` defaults to false; only tables pass a flag of their own.
  auto add = [&](const std::string& name, int32_t id, const std::string& owner, int32_t parent, const char* type,
                 bool shipped = false) {
    out.rows.push_back({v_text(name), v_int(id), v_null(), v_int(db.schema_id(owner)), v_int(parent), v_type(type),
                        v_text(object_type_desc(type)), v_bit(shipped), v_bit(false), v_bit(false)});
  };
  for (const auto& t : db.tables) add(t->name, t->object_id, t->owner, 0, "U ", t->shipped);
  for (const auto& m : db.modules) {
    int32_t parent = 0;
    // A module that names a parent table that cannot be found keeps parent 0.
    if (!m.parent_table.empty())
      if (const table_def* t = db.find_table(m.parent_owner, m.parent_table)) parent = t->object_id;
    add(m.name, m.object_id, m.owner, parent, m.type.c_str());
  }
  for (const auto& t : db.tables) {
    // Only indexes flagged as constraints are objects: PK for a primary key, UQ otherwise. Plain
    // indexes appear only in sys.indexes.
    for (const auto& idx : t->indexes)
      if (idx.constraint) add(idx.name, idx.object_id, t->owner, t->object_id, idx.primary ? "PK" : "UQ");
    for (const auto& fk : t->foreign_keys) add(fk.name, fk.object_id, t->owner, t->object_id, "F ");
    for (const auto& c : t->checks) add(c.name, c.object_id, t->owner, t->object_id, "C ");
    // A default is an object named by its column's default_name and default_object_id.
    for (const auto& c : t->columns)
      if (c.has_default) add(c.default_name, c.default_object_id, t->owner, t->object_id, "D ");
  }
}

void tables_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {
      name_col("name"),      int_col("object_id"),     int_col("schema_id"),      type_col(),
      desc_col("type_desc"), bit_col("is_ms_shipped"), tiny_col("temporal_type"), bit_col("is_memory_optimized"),
      bit_col("is_node"),    bit_col("is_edge")};
  for (const auto& t : db.tables) {
    // A table counts as temporal (type 2) when any of its columns has generated_always set,
    // otherwise 0. is_edge is always false.
    bool temporal =
        std::any_of(t->columns.begin(), t->columns.end(), [](const column_def& c) { return c.generated_always != 0; });
    out.rows.push_back({v_text(t->name), v_int(t->object_id), v_int(db.schema_id(t->owner)), v_type("U "),
                        v_text("USER_TABLE"), v_bit(t->shipped), v_int(temporal ? 2 : 0), v_bit(t->memory_optimized),
                        v_bit(t->node), v_bit(false)});
  }
}

// Alias-typed columns carry their own user_type_id. Zero falls back to the system id, so a plain
// nvarchar column reports 231 for both.
int32_t user_type_of(const column_def& c) {
  if (c.user_type_id) return c.user_type_id;
  return system_type_id(c.type);
}

void columns_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("object_id"),
                 name_col("name"),
                 int_col("column_id"),
                 tiny_col("system_type_id"),
                 int_col("user_type_id"),
                 small_col("max_length"),
                 tiny_col("precision"),
                 tiny_col("scale"),
                 name_col("collation_name"),
                 bit_col("is_nullable"),
                 bit_col("is_ansi_padded"),
                 bit_col("is_rowguidcol"),
                 bit_col("is_identity"),
                 bit_col("is_computed"),
                 int_col("default_object_id"),
                 int_col("rule_object_id"),
                 bit_col("is_sparse"),
                 bit_col("is_column_set"),
                 tiny_col("generated_always_type"),
                 bit_col("is_hidden"),
                 bit_col("is_masked"),
                 int_col("encryption_type"),
                 int_col("graph_type")};
  // column_id is the 1-based position in t->columns, the same numbering masked_columns,
  // computed_columns and default_constraints use.
  for (const auto& t : db.tables)
    for (size_t k = 0; k < t->columns.size(); ++k) {
      const column_def& c = t->columns[k];
      // is_computed also covers graph_type 2, and graph_type is NULL when 0. encryption_type is
      // always NULL, rule_object_id is 0, and is_ansi_padded is always true.
      out.rows.push_back({v_int(t->object_id),
                          v_text(c.name),
                          v_int(static_cast<int64_t>(k + 1)),
                          v_int(system_type_id(c.type)),
                          v_int(user_type_of(c)),
                          v_int(max_length_of(c)),
                          v_int(precision_of(c)),
                          v_int(scale_of(c)),
                          v_opt_text(collation_of(db, c)),
                          v_bit(c.nullable),
                          v_bit(true),
                          v_bit(false),
                          v_bit(c.identity),
                          v_bit(c.is_computed() || c.graph_type == 2),
                          v_int(c.has_default ? c.default_object_id : 0),
                          v_int(0),
                          v_bit(c.sparse),
                          v_bit(c.column_set),
                          v_int(c.generated_always),
                          v_bit(c.hidden),
                          v_bit(!c.masking_function.empty()),
                          v_null(),
                          c.graph_type ? v_int(c.graph_type) : v_null()});
    }
}

// sys.masked_columns: the columns of sys.columns that are masked, with their masking function.
void masked_columns_view(const database_def& db, const view_context&, sys_rowset& out) {
  // The masking function is an nvarchar(4000) column. Rows exist only for columns whose
  // masking_function is not empty, so is_masked is always true here.
  out.columns = {int_col("object_id"), name_col("name"), int_col("column_id"), bit_col("is_masked"),
                 col_of("masking_function", sql_type::nvarchar, 4000)};
  for (const auto& t : db.tables)
    for (size_t k = 0; k < t->columns.size(); ++k) {
      const column_def& c = t->columns[k];
      if (c.masking_function.empty()) continue;
      out.rows.push_back({v_int(t->object_id), v_text(c.name), v_int(static_cast<int64_t>(k + 1)), v_bit(true),
                          v_text(c.masking_function)});
    }
}

// Lists only computed columns. With definitions_visible false, definition becomes NULL but the row
// stays.
void computed_columns_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("object_id"),    name_col("name"),       int_col("column_id"),  tiny_col("system_type_id"),
                 int_col("user_type_id"), bit_col("is_nullable"), max_col("definition"), bit_col("is_persisted")};
  for (const auto& t : db.tables)
    for (size_t k = 0; k < t->columns.size(); ++k) {
      const column_def& c = t->columns[k];
      if (!c.is_computed()) continue;
      out.rows.push_back({v_int(t->object_id), v_text(c.name), v_int(static_cast<int64_t>(k + 1)),
                          v_int(system_type_id(c.type)), v_int(user_type_of(c)), v_bit(c.nullable),
                          context.definitions_visible ? v_text(c.computed_definition) : v_null(), v_bit(c.persisted)});
    }
}

// The system types in SQL Server's order of user_type_id, then sysname and the alias types.
void types_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  // System types share schema_id 4 and a NULL principal_id. Text types take the database
  // collation. is_nullable is true for all but sysname (user_type_id 256).
  out.columns = {name_col("name"),
                 tiny_col("system_type_id"),
                 int_col("user_type_id"),
                 int_col("schema_id"),
                 int_col("principal_id"),
                 small_col("max_length"),
                 tiny_col("precision"),
                 tiny_col("scale"),
                 name_col("collation_name"),
                 bit_col("is_nullable"),
                 bit_col("is_user_defined"),
                 bit_col("is_assembly_type"),
                 int_col("default_object_id"),
                 int_col("rule_object_id"),
                 bit_col("is_table_type")};
  // id is system_type_id and user_id is user_type_id. The three assembly types share system id 240
  // and differ only by user_type_id.
  struct system_type {
    const char* name;
    int id, user_id, max_length, precision, scale;
    bool text, assembly;
  };
  static const system_type types[] = {
      {"image", 34, 34, 16, 0, 0, false, false},
      {"text", 35, 35, 16, 0, 0, true, false},
      {"uniqueidentifier", 36, 36, 16, 0, 0, false, false},
      {"date", 40, 40, 3, 10, 0, false, false},
      {"time", 41, 41, 5, 16, 7, false, false},
      {"datetime2", 42, 42, 8, 27, 7, false, false},
      {"datetimeoffset", 43, 43, 10, 34, 7, false, false},
      {"tinyint", 48, 48, 1, 3, 0, false, false},
      {"smallint", 52, 52, 2, 5, 0, false, false},
      {"int", 56, 56, 4, 10, 0, false, false},
      {"smalldatetime", 58, 58, 4, 16, 0, false, false},
      {"real", 59, 59, 4, 24, 0, false, false},
      {"money", 60, 60, 8, 19, 4, false, false},
      {"datetime", 61, 61, 8, 23, 3, false, false},
      {"float", 62, 62, 8, 53, 0, false, false},
      {"sql_variant", 98, 98, 8016, 0, 0, false, false},
      {"ntext", 99, 99, 16, 0, 0, true, false},
      {"bit", 104, 104, 1, 1, 0, false, false},
      {"decimal", 106, 106, 17, 38, 38, false, false},
      {"numeric", 108, 108, 17, 38, 38, false, false},
      {"smallmoney", 122, 122, 4, 10, 4, false, false},
      {"bigint", 127, 127, 8, 19, 0, false, false},
      {"hierarchyid", 240, 128, 892, 0, 0, false, true},
      {"geometry", 240, 129, -1, 0, 0, false, true},
      {"geography", 240, 130, -1, 0, 0, false, true},
      {"varbinary", 165, 165, 8000, 0, 0, false, false},
      {"varchar", 167, 167, 8000, 0, 0, true, false},
      {"binary", 173, 173, 8000, 0, 0, false, false},
      {"char", 175, 175, 8000, 0, 0, true, false},
      {"timestamp", 189, 189, 8, 0, 0, false, false},
      {"nvarchar", 231, 231, 8000, 0, 0, true, false},
      {"nchar", 239, 239, 8000, 0, 0, true, false},
      {"xml", 241, 241, -1, 0, 0, false, false},
      {"sysname", 231, 256, 256, 0, 0, true, false},
  };
  // Every system row has is_user_defined false and is_table_type false.
  for (const auto& t : types)
    out.rows.push_back({v_text(t.name), v_int(t.id), v_int(t.user_id), v_int(4), v_null(), v_int(t.max_length),
                        v_int(t.precision), v_int(t.scale), t.text ? v_text(db.collation) : v_null(),
                        v_bit(t.user_id != 256), v_bit(false), v_bit(t.assembly), v_int(0), v_int(0), v_bit(false)});
  // Alias types take type id, length, precision, scale, collation and nullability from their base
  // column through the same helpers sys.columns uses, and are marked user-defined.
  for (const auto& a : db.alias_types) {
    std::string collation = collation_of(db, a.base);
    out.rows.push_back({v_text(a.name), v_int(system_type_id(a.base.type)), v_int(a.user_type_id),
                        v_int(db.schema_id(a.owner)), v_null(), v_int(max_length_of(a.base)),
                        v_int(precision_of(a.base)), v_int(scale_of(a.base)), v_opt_text(collation),
                        v_bit(a.base.nullable), v_bit(true), v_bit(false), v_int(0), v_int(0), v_bit(false)});
  }
}

// parent_column_id is the column's position k+1; definition is NULL when definitions are hidden.
void default_constraints_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"), int_col("object_id"),  int_col("parent_object_id"), int_col("parent_column_id"),
                 type_col(),       max_col("definition"), bit_col("is_system_named")};
  for (const auto& t : db.tables)
    for (size_t k = 0; k < t->columns.size(); ++k) {
      const column_def& c = t->columns[k];
      if (!c.has_default) continue;
      out.rows.push_back({v_text(c.default_name), v_int(c.default_object_id), v_int(t->object_id),
                          v_int(static_cast<int64_t>(k + 1)), v_type("D "),
                          context.definitions_visible ? v_text(c.default_text) : v_null(),
                          v_bit(c.default_system_named)});
    }
}

// A check tied to no column has parent_column_id 0. is_not_trusted mirrors is_disabled, and the
// expression is NULL when definitions are hidden.
void check_constraints_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"),
                 int_col("object_id"),
                 int_col("parent_object_id"),
                 int_col("parent_column_id"),
                 type_col(),
                 bit_col("is_disabled"),
                 bit_col("is_not_trusted"),
                 max_col("definition"),
                 bit_col("is_system_named")};
  for (const auto& t : db.tables)
    for (const auto& c : t->checks)
      out.rows.push_back({v_text(c.name), v_int(c.object_id), v_int(t->object_id),
                          v_int(c.column.empty() ? 0 : column_id(*t, c.column)), v_type("C "), v_bit(c.disabled),
                          v_bit(c.disabled), context.definitions_visible ? v_text(c.expression) : v_null(),
                          v_bit(c.system_named)});
}

// unique_index_id comes from index_ids, so it equals the constraint's index_id in sys.indexes; a
// clustered primary key has 1.
void key_constraints_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"), int_col("object_id"),       int_col("schema_id"),      int_col("parent_object_id"),
                 type_col(),       int_col("unique_index_id"), bit_col("is_system_named")};
  for (const auto& t : db.tables) {
    std::vector<int> ids = index_ids(*t);
    for (size_t k = 0; k < t->indexes.size(); ++k) {
      const index_def& idx = t->indexes[k];
      if (!idx.constraint) continue;
      out.rows.push_back({v_text(idx.name), v_int(idx.object_id), v_int(db.schema_id(t->owner)), v_int(t->object_id),
                          v_type(idx.primary ? "PK" : "UQ"), v_int(ids[k]), v_bit(idx.system_named)});
    }
  }
}

// The referenced table is found by owner and name. When it is missing, referenced_object_id and
// key_index_id are 0.
void foreign_keys_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {name_col("name"),
                 int_col("object_id"),
                 int_col("schema_id"),
                 int_col("parent_object_id"),
                 type_col(),
                 int_col("referenced_object_id"),
                 int_col("key_index_id"),
                 bit_col("is_disabled"),
                 bit_col("is_not_trusted"),
                 tiny_col("delete_referential_action"),
                 desc_col("delete_referential_action_desc"),
                 tiny_col("update_referential_action"),
                 desc_col("update_referential_action_desc"),
                 bit_col("is_system_named")};
  for (const auto& t : db.tables)
    for (const auto& fk : t->foreign_keys) {
      const table_def* ref = db.find_table(fk.ref_owner, fk.ref_table);
      int key_index = 0;
      if (ref) {
        std::vector<int> ids = index_ids(*ref);
        // key_index_id is the id of the referenced table's index named by ref_index, compared
        // without case. The last match wins, and no match leaves 0.
        for (size_t k = 0; k < ref->indexes.size(); ++k)
          if (iequal(ref->indexes[k].name, fk.ref_index)) key_index = ids[k];
      }
      out.rows.push_back({v_text(fk.name), v_int(fk.object_id), v_int(db.schema_id(t->owner)), v_int(t->object_id),
                          v_type("F "), v_int(ref ? ref->object_id : 0), v_int(key_index), v_bit(fk.disabled),
                          v_bit(fk.disabled), v_int(view_action(fk.on_delete)), v_text(action_desc(fk.on_delete)),
                          v_int(view_action(fk.on_update)), v_text(action_desc(fk.on_update)), v_bit(fk.system_named)});
    }
}

// One row per column pair, numbered k+1. When the referenced table exists, fk.ref_columns must
// have an entry at every index of fk.columns.
void foreign_key_columns_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("constraint_object_id"), int_col("constraint_column_id"), int_col("parent_object_id"),
                 int_col("parent_column_id"),     int_col("referenced_object_id"), int_col("referenced_column_id")};
  for (const auto& t : db.tables)
    for (const auto& fk : t->foreign_keys) {
      const table_def* ref = db.find_table(fk.ref_owner, fk.ref_table);
      for (size_t k = 0; k < fk.columns.size(); ++k)
        out.rows.push_back({v_int(fk.object_id), v_int(static_cast<int64_t>(k + 1)), v_int(t->object_id),
                            v_int(column_id(*t, fk.columns[k])), v_int(ref ? ref->object_id : 0),
                            v_int(ref ? column_id(*ref, fk.ref_columns[k]) : 0)});
    }
}

// A table with no clustered index gets a HEAP row first, with index_id 0 and a NULL name, then one
// row per index.
void indexes_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("object_id"),       name_col("name"),
                 int_col("index_id"),        tiny_col("type"),
                 desc_col("type_desc"),      bit_col("is_unique"),
                 int_col("data_space_id"),   bit_col("ignore_dup_key"),
                 bit_col("is_primary_key"),  bit_col("is_unique_constraint"),
                 tiny_col("fill_factor"),    bit_col("is_padded"),
                 bit_col("is_disabled"),     bit_col("is_hypothetical"),
                 bit_col("allow_row_locks"), bit_col("allow_page_locks"),
                 bit_col("has_filter"),      max_col("filter_definition")};
  for (const auto& t : db.tables) {
    std::vector<int> ids = index_ids(*t);
    bool clustered = std::any_of(t->indexes.begin(), t->indexes.end(), [](const index_def& i) { return i.clustered; });
    if (!clustered)  // a table without a clustered index is a heap, index 0
      out.rows.push_back({v_int(t->object_id), v_null(), v_int(0), v_int(0), v_text("HEAP"), v_bit(false), v_int(1),
                          v_bit(false), v_bit(false), v_bit(false), v_int(0), v_bit(false), v_bit(false), v_bit(false),
                          v_bit(true), v_bit(true), v_bit(false), v_null()});
    for (size_t k = 0; k < t->indexes.size(); ++k) {
      const index_def& idx = t->indexes[k];
      // sys.indexes types: 1 CLUSTERED, 2 NONCLUSTERED, 5 CLUSTERED COLUMNSTORE, 6 NONCLUSTERED
      // COLUMNSTORE, 7 NONCLUSTERED HASH.
      int type = idx.clustered ? 1 : 2;
      const char* type_desc = idx.clustered ? "CLUSTERED" : "NONCLUSTERED";
      // Hash wins over the clustered choice and gives type 7; columnstore gives 5 when clustered
      // and 6 otherwise. storage holds one value, so at most one of the two overrides applies.
      if (idx.storage == index_storage::hash) type = 7, type_desc = "NONCLUSTERED HASH";
      if (idx.storage == index_storage::columnstore)
        type = idx.clustered ? 5 : 6, type_desc = idx.clustered ? "CLUSTERED COLUMNSTORE" : "NONCLUSTERED COLUMNSTORE";
      // is_unique_constraint is set for non-primary constraints. filter_definition is NULL when
      // definitions are hidden or the index has no filter.
      out.rows.push_back({v_int(t->object_id), v_text(idx.name), v_int(ids[k]), v_int(type), v_text(type_desc),
                          v_bit(idx.unique), v_int(1), v_bit(false), v_bit(idx.primary),
                          v_bit(idx.constraint && !idx.primary), v_int(0), v_bit(false), v_bit(false), v_bit(false),
                          v_bit(true), v_bit(true), v_bit(!idx.filter.empty()),
                          context.definitions_visible ? v_opt_text(idx.filter) : v_null()});
    }
  }
}

// index_column_id counts every column of the index from 1. key_ordinal counts only key columns.
void index_columns_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("object_id"),         int_col("index_id"),          int_col("index_column_id"),
                 int_col("column_id"),         tiny_col("key_ordinal"),      tiny_col("partition_ordinal"),
                 bit_col("is_descending_key"), bit_col("is_included_column")};
  for (const auto& t : db.tables) {
    std::vector<int> ids = index_ids(*t);
    for (size_t k = 0; k < t->indexes.size(); ++k) {
      int ordinal = 0;
      const auto& cols = t->indexes[k].columns;
      // A columnstore index has no key: its columns' key_ordinal is 0.
      const bool keyed = t->indexes[k].storage != index_storage::columnstore;
      // Example: columns [a, b included, c] give key_ordinal 1, 0, 2. For a columnstore index
      // every ordinal is 0, and ordinal is never incremented.
      for (size_t c = 0; c < cols.size(); ++c)
        out.rows.push_back({v_int(t->object_id), v_int(ids[k]), v_int(static_cast<int64_t>(c + 1)),
                            v_int(column_id(*t, cols[c].name)), v_int(cols[c].included || !keyed ? 0 : ++ordinal),
                            v_int(0), v_bit(cols[c].descending), v_bit(cols[c].included)});
    }
  }
}

// Only object and column properties are listed (class 1). A property whose table cannot be found
// is dropped, and minor_id is 0 for a table-level property.
void extended_properties_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {tiny_col("class"),   desc_col("class_desc"), int_col("major_id"),
                 int_col("minor_id"), name_col("name"),       col_of("value", sql_type::sql_variant, 8016)};
  for (const auto& p : db.properties) {
    const table_def* t = db.find_table(p.owner, p.table);
    if (!t) continue;
    out.rows.push_back({v_int(1), v_text("OBJECT_OR_COLUMN"), v_int(t->object_id),
                        v_int(p.column.empty() ? 0 : column_id(*t, p.column)), v_text(p.name),
                        v_variant_text(p.value)});
  }
}

// Modules without a definition get no row at all. When definitions are hidden, rows still appear
// with a NULL definition. The ANSI_NULLS and QUOTED_IDENTIFIER flags are always true.
void sql_modules_view(const database_def& db, [[maybe_unused]] const view_context& context, sys_rowset& out) {
  out.columns = {int_col("object_id"), max_col("definition"), bit_col("uses_ansi_nulls"),
                 bit_col("uses_quoted_identifier"), bit_col("is_schema_bound")};
  for (const auto& m : db.modules)
    if (!m.definition.empty())
      out.rows.push_back({v_int(m.object_id), context.definitions_visible ? v_text(m.definition) : v_null(),
                          v_bit(true), v_bit(true), v_bit(false)});
}

}  // namespace

// Returns 0 for a value outside the enumerators listed here.
int system_type_id(sql_type type) {
  switch (type) {
    case sql_type::bit: return 104;
    case sql_type::tinyint: return 48;
    case sql_type::smallint: return 52;
    case sql_type::int_: return 56;
    case sql_type::bigint: return 127;
    case sql_type::real: return 59;
    case sql_type::float_: return 62;
    case sql_type::money: return 60;
    case sql_type::smallmoney: return 122;
    case sql_type::decimal: return 106;
    case sql_type::numeric: return 108;
    case sql_type::datetime: return 61;
    case sql_type::smalldatetime: return 58;
    case sql_type::date: return 40;
    case sql_type::time: return 41;
    case sql_type::datetime2: return 42;
    case sql_type::datetimeoffset: return 43;
    case sql_type::char_: return 175;
    case sql_type::varchar: return 167;
    case sql_type::nchar: return 239;
    case sql_type::nvarchar: return 231;
    case sql_type::text: return 35;
    case sql_type::ntext: return 99;
    case sql_type::image: return 34;
    case sql_type::binary: return 173;
    case sql_type::varbinary: return 165;
    case sql_type::uniqueidentifier: return 36;
    case sql_type::timestamp: return 189;
    case sql_type::xml: return 241;
    case sql_type::sql_variant: return 98;
  }
  return 0;
}

// frac is the number of extra bytes for fractional seconds: scale 0-2 adds 0, 3-4 adds 1, 5 and up
// adds 2. So time(3) is 4, datetime2(7) is 8 and datetimeoffset(0) is 8. It is computed for every
// type but only the three time types use it.
int max_length_of(const column_def& c) {
  int frac = c.scale <= 2 ? 0 : c.scale <= 4 ? 1 : 2;  // time, datetime2, datetimeoffset grow with the digits
  switch (c.type) {
    case sql_type::bit:
    case sql_type::tinyint: return 1;
    case sql_type::smallint: return 2;
    case sql_type::int_:
    case sql_type::real:
    case sql_type::smallmoney:
    case sql_type::smalldatetime: return 4;
    case sql_type::bigint:
    case sql_type::float_:
    case sql_type::money:
    case sql_type::datetime:
    case sql_type::timestamp: return 8;
    case sql_type::decimal:
    // Storage bytes by precision band: decimal(9) is 5, decimal(18) is 9, decimal(28) is 13 and
    // decimal(38) is 17.
    case sql_type::numeric: return c.precision <= 9 ? 5 : c.precision <= 19 ? 9 : c.precision <= 28 ? 13 : 17;
    case sql_type::date: return 3;
    case sql_type::time: return 3 + frac;
    case sql_type::datetime2: return 6 + frac;
    case sql_type::datetimeoffset: return 8 + frac;
    case sql_type::char_:
    case sql_type::varchar:
    case sql_type::binary:
    // Single-byte and binary types report `length` as stored.
    case sql_type::varbinary: return c.length;
    case sql_type::nchar:
    // nvarchar(50) gives 100 bytes; a negative length stays -1 instead of doubling.
    case sql_type::nvarchar: return c.length < 0 ? -1 : 2 * c.length;
    case sql_type::text:
    case sql_type::ntext:
    case sql_type::image:
    case sql_type::uniqueidentifier: return 16;
    case sql_type::xml: return -1;
    case sql_type::sql_variant: return 8016;
  }
  return 0;
}

// Non-numeric, non-temporal types give 0.
int precision_of(const column_def& c) {
  switch (c.type) {
    case sql_type::bit: return 1;
    case sql_type::tinyint: return 3;
    case sql_type::smallint: return 5;
    case sql_type::int_: return 10;
    case sql_type::bigint: return 19;
    case sql_type::real: return 24;
    case sql_type::float_: return 53;
    case sql_type::money: return 19;
    case sql_type::smallmoney: return 10;
    case sql_type::decimal:
    case sql_type::numeric: return c.precision;
    case sql_type::datetime: return 23;
    case sql_type::smalldatetime: return 16;
    case sql_type::date: return 10;
    // Digits include the separator and fraction: time(7) gives 16, datetime2(7) gives 27 and
    // datetimeoffset(7) gives 34, the values types_view lists for those types. Scale 0 drops the
    // separator as well: time(0) gives 8.
    case sql_type::time: return c.scale ? 9 + c.scale : 8;
    case sql_type::datetime2: return c.scale ? 20 + c.scale : 19;
    case sql_type::datetimeoffset: return c.scale ? 27 + c.scale : 26;
    default: return 0;
  }
}

// money and datetime have fixed scales; decimal, numeric and the three time types use the column's
// scale; all others give 0.
int scale_of(const column_def& c) {
  switch (c.type) {
    case sql_type::money:
    case sql_type::smallmoney: return 4;
    case sql_type::datetime: return 3;
    case sql_type::decimal:
    case sql_type::numeric:
    case sql_type::time:
    case sql_type::datetime2:
    case sql_type::datetimeoffset: return c.scale;
    default: return 0;
  }
}

// The integer types whose cells hold their value in `i`; every other column's cell holds bytes in
// `s`.
bool rowset_numeric(const column_def& col) {
  return col.type == sql_type::int_ || col.type == sql_type::tinyint || col.type == sql_type::smallint ||
         col.type == sql_type::bit || col.type == sql_type::bigint;
}

// NULL comes back as an empty string, so NULL and empty text look the same. Char types are decoded
// from CP1252 bytes, everything else from UTF-16LE.
std::string rowset_text(const column_def& col, const cell& value) {
  if (value.null) return "";
  if (rowset_numeric(col)) return std::to_string(value.i);
  if (is_char_type(col.type)) return cp1252_to_utf8(value.s);
  return utf16le_to_utf8(value.s);
}

// The view name is compared without case against bare names such as "columns", with no schema
// prefix. Unknown names return false. databases is handled apart because it reads the whole
// catalog rather than one database.
bool build_sys_view(std::string_view view, const catalog& cat, const database_def& db, const view_context& context,
                    sys_rowset& out) {
  using builder = void (*)(const database_def&, const view_context&, sys_rowset&);
  static const std::pair<const char*, builder> views[] = {
      {"schemas", schemas_view},
      {"objects", objects_view},
      {"tables", tables_view},
      {"columns", columns_view},
      {"computed_columns", computed_columns_view},
      {"types", types_view},
      {"default_constraints", default_constraints_view},
      {"check_constraints", check_constraints_view},
      {"key_constraints", key_constraints_view},
      {"foreign_keys", foreign_keys_view},
      {"foreign_key_columns", foreign_key_columns_view},
      {"indexes", indexes_view},
      {"index_columns", index_columns_view},
      {"extended_properties", extended_properties_view},
      {"sql_modules", sql_modules_view},
      {"masked_columns", masked_columns_view},
  };
  // Clears any earlier columns and rows, so the builders can append and a false return leaves an
  // empty rowset.
  out = sys_rowset{};
  if (iequal(view, "databases")) {
    databases_view(cat, context, out);
    return true;
  }
  for (const auto& [name, build] : views)
    if (iequal(view, name)) {
      build(db, context, out);
      return true;
    }
  return false;
}

}  // namespace standin
