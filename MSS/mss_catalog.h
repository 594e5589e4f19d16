// mss_catalog: what SQL Server 2005 and later say of a database in their catalogue views, read
// once when the database opens and joined here by object id.
//
// Each query of MSS/catalog/ (compiled in) reads one view; its rows become typed rows (one
// struct a query), their fields found by column NAME in the result's description, never by
// position. mss_catalog then joins them in memory: per user table its columns (alias types
// resolved to their base type), defaults, computed columns, descriptions, CHECK constraints,
// the primary key and indexes, and the foreign keys that reference it; and the database's
// objects that are not tables. A database may have thousands of tables: every query runs once
// for all of them, never once per table.
//
// The orders follow the catalogue procedures that older servers are asked instead, so that both
// paths give the same model: the primary key first, then the indexes unique before non-unique,
// clustered before the others, then by name; the foreign keys that reference a table by their
// table's owner and name, then in the order the catalogue lists them.
//
// What the source cannot read as SQL Server holds it is said, never passed off as read: a
// definition hidden from a login without VIEW DEFINITION (NULL in the view where the object is
// listed), masked values read by a login without UNMASK, and the columns and indexes a
// destination cannot be given (internal graph columns, column sets, Always Encrypted columns,
// CLR types read as bytes, index kinds other than rows and hash) become notices of the table
// (mss_catalog_table::notices) or of the database (mss_catalog::notices).
//
// Built once, then only read; used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "odb_rowset.h"
#include "ole_ptr.h"
#include "udb_index.h"
#include "udb_objects.h"
#include "udb_table_plan.h"

//! The first major version whose catalogue views the source reads (SQL Server 2005).
inline constexpr int32_t mss_catalog_min_major = 9;
//! sys.indexes.has_filter exists from SQL Server 2008 on.
inline constexpr int32_t mss_catalog_filters_major = 10;
//! sys.columns.is_column_set exists from SQL Server 2008 on.
inline constexpr int32_t mss_catalog_column_sets_major = 10;
//! sys.columns.is_hidden and encryption_type, and sys.masked_columns, exist from SQL Server 2016 on.
inline constexpr int32_t mss_catalog_hidden_major = 13;
//! sys.columns.graph_type exists from SQL Server 2017 on.
inline constexpr int32_t mss_catalog_graph_major = 14;
//! The newest catalogue the source knows (SQL Server 2022), read from Azure SQL whatever its
//! product version says.
inline constexpr int32_t mss_catalog_newest_major = 16;

//! The answer to one catalogue query: the column names of its description and every row, each
//! value as text (NULL kept apart).
struct mss_catalog_result {
    std::vector<std::string> columns;
    std::vector<std::vector<odb_cell>> rows;
};

//! Runs one catalogue query and answers its rows; raises odb_exception when the server refuses.
using mss_catalog_runner = std::function<mss_catalog_result(const std::string& sql)>;

//! A runner over a connection. REQUIRES: the session outlives the runner.
mss_catalog_runner mss_session_runner(const odb_session_ptr& session);

//! The typed rows of the queries, one struct per query file, fields named as the view's columns.
struct mss_cat_column {  // columns.sql (+ hidden_columns.sql)
    int32_t object_id = 0;
    int32_t column_id = 0;
    std::string name;
    int32_t system_type_id = 0;
    int32_t user_type_id = 0;
    int32_t max_length = 0;  //!< bytes; -1 for (max)
    int32_t precision = 0;
    int32_t scale = 0;
    std::string collation_name;
    bool is_nullable = true;
    bool is_identity = false;
    bool is_computed = false;
    bool is_hidden = false;         //!< from hidden_columns.sql (2016 and later)
    int32_t default_object_id = 0;  //!< the column's default constraint; 0: none
    bool is_column_set = false;     //!< from column_sets.sql (2008 and later)
    int32_t encryption_type = 0;    //!< from encrypted_columns.sql (2016): 1 deterministic, 2 randomized
    int32_t graph_type = 0;         //!< from graph_columns.sql (2017): 1-8 the columns of node and edge tables
};
struct mss_cat_type {  // types.sql
    int32_t user_type_id = 0;
    int32_t system_type_id = 0;
    int32_t schema_id = 0;
    std::string name;
    int32_t max_length = 0;
    int32_t precision = 0;
    int32_t scale = 0;
    bool is_nullable = true;
    bool is_user_defined = false;
};
struct mss_cat_object {  // objects.sql
    int32_t object_id = 0;
    int32_t schema_id = 0;
    std::string name;
    std::string type;  //!< "U", "V", "P", ... (the view pads it to two characters; trimmed)
    int32_t parent_object_id = 0;
};
struct mss_cat_schema {  // schemas.sql
    int32_t schema_id = 0;
    std::string name;
};
struct mss_cat_index {  // indexes.sql
    int32_t object_id = 0;
    int32_t index_id = 0;
    std::string name;
    int32_t type = 0;  //!< 1 clustered, 2 nonclustered, 3 XML, 4 spatial, 5-7 columnstore and others
    bool is_unique = false;
    bool is_primary_key = false;
    bool is_disabled = false;
    bool is_hypothetical = false;
};
struct mss_cat_index_column {  // index_columns.sql
    int32_t object_id = 0;
    int32_t index_id = 0;
    int32_t column_id = 0;
    int32_t key_ordinal = 0;  //!< 0 for an included column
    bool is_descending_key = false;
    bool is_included_column = false;
};
struct mss_cat_index_filter {  // index_filters.sql (2008 and later)
    int32_t object_id = 0;
    int32_t index_id = 0;
    std::string filter_definition;
    bool hidden = false;  //!< NULL where the index has a filter: hidden from the login
};
struct mss_cat_foreign_key {  // foreign_keys.sql
    int32_t object_id = 0;
    std::string name;
    int32_t parent_object_id = 0;           //!< the referencing table
    int32_t referenced_object_id = 0;       //!< the referenced table
    int32_t delete_referential_action = 0;  //!< 0 NO ACTION, 1 CASCADE, 2 SET NULL, 3 SET DEFAULT
    int32_t update_referential_action = 0;
    bool is_disabled = false;
};
struct mss_cat_foreign_key_column {  // foreign_key_columns.sql
    int32_t constraint_object_id = 0;
    int32_t constraint_column_id = 0;
    int32_t parent_column_id = 0;
    int32_t referenced_column_id = 0;
};
// A definition read NULL where its object is listed is hidden from the login (it lacks VIEW
// DEFINITION): `hidden` says so, `definition` is empty then.
struct mss_cat_default {  // default_constraints.sql
    int32_t parent_object_id = 0;
    int32_t parent_column_id = 0;
    std::string definition;
    bool hidden = false;
};
struct mss_cat_computed {  // computed_columns.sql
    int32_t object_id = 0;
    int32_t column_id = 0;
    std::string definition;
    bool is_persisted = false;
    bool hidden = false;
};
struct mss_cat_check {  // check_constraints.sql
    int32_t parent_object_id = 0;
    std::string name;
    std::string definition;
    bool is_disabled = false;
    bool hidden = false;
};
struct mss_cat_description {  // descriptions.sql
    int32_t major_id = 0;     //!< the object
    int32_t minor_id = 0;     //!< the column id; 0 for the object itself
    std::string value;
};
struct mss_cat_module {  // modules.sql
    int32_t object_id = 0;
    std::string definition;
    bool hidden = false;  //!< NULL: hidden from the login (or the module is encrypted)
};
struct mss_cat_masked {  // masked_columns.sql (2016 and later)
    int32_t object_id = 0;
    int32_t column_id = 0;
    std::string masking_function;
};

//! Every query's rows for one database.
struct mss_catalog_rows {
    std::vector<mss_cat_schema> schemas;
    std::vector<mss_cat_object> objects;
    std::vector<mss_cat_type> types;
    std::vector<mss_cat_column> columns;
    std::vector<mss_cat_default> defaults;
    std::vector<mss_cat_computed> computed;
    std::vector<mss_cat_description> descriptions;
    std::vector<mss_cat_check> checks;
    std::vector<mss_cat_index> indexes;
    std::vector<mss_cat_index_column> index_columns;
    std::vector<mss_cat_index_filter> index_filters;
    std::vector<mss_cat_foreign_key> foreign_keys;
    std::vector<mss_cat_foreign_key_column> foreign_key_columns;
    std::vector<mss_cat_module> modules;
    std::vector<mss_cat_masked> masked;
    //! The login reads masked columns unmasked (UNMASK; unmask_permission.sql, asked only when a
    //! column is masked).
    bool unmask = true;
};

//! Reads every query a server of this major version answers (index_filters.sql and
//! column_sets.sql from 2008; hidden_columns.sql, encrypted_columns.sql and masked_columns.sql
//! from 2016; graph_columns.sql from 2017). A query the server refuses raises odb_exception whose
//! message names the view that could not be read, keeping the server's codes and the error
//! class (a lost connection stays connection_lost); an answer without a column the reader
//! needs raises tk_exception (level 0) naming the view and the column.
mss_catalog_rows mss_read_catalog(const mss_catalog_runner& run, int32_t major_version);

//! The databases the login can open (databases.sql), by name.
std::vector<std::string> mss_read_databases(const mss_catalog_runner& run);

//! One column of a table as the catalogue describes it, joined.
struct mss_catalog_column {
    std::string name;
    //! The base type's name, lower case: an alias type (CREATE TYPE ... FROM) and sysname give
    //! the system type they are made of; the column keeps the alias's size and nullability.
    std::string type_name;
    int32_t max_length = 0;
    int32_t precision = 0;
    int32_t scale = 0;
    bool is_nullable = true;
    bool is_identity = false;
    bool is_hidden = false;
    std::string collation;
    std::string default_text;  //!< the default constraint's definition ("((0))"); empty: none
    std::string computed;      //!< a computed column's expression; empty: a stored column
    bool computed_persisted = false;
    std::string comment;
    //! The values read are masked (a masked column read by a login without UNMASK).
    bool masked = false;
};

//! A foreign key that references a table, with the names of both tables.
struct mss_catalog_foreign_key {
    std::string name;
    std::string pk_name;  //!< the referenced table's key whose columns the key references
    std::string fk_owner, fk_table;
    std::string pk_owner, pk_table;
    std::vector<std::string> fk_columns, pk_columns;  //!< in key order
    std::string on_delete, on_update;                 //!< "NO ACTION", "CASCADE", "SET NULL", "SET DEFAULT"
};

//! One user table, joined.
struct mss_catalog_table {
    int32_t object_id = 0;
    std::string owner;
    std::string name;
    std::vector<mss_catalog_column> columns;  //!< in column order
    udb_indexes indexes;                      //!< the primary key first, then the others
    std::vector<udb_check> checks;            //!< by name
    std::string comment;
    std::vector<mss_catalog_foreign_key> referencing;  //!< the foreign keys that reference the table
    //! What is not read as SQL Server holds it, or left out, each said once (by kind, naming the
    //! columns, indexes or constraints and what to do).
    std::vector<udb_notice> notices;
};

class mss_catalog {
public:
    //! The objects that are not tables, ordered by schema and name.
    std::vector<udb_object> objects;
    //! What is said of the database rather than of one table: the views whose definitions are
    //! hidden from the login.
    std::vector<udb_notice> notices;

    //! Joins the rows. Left out, each with a notice of its table: columns no query may read or
    //! that repeat others (internal graph columns, column sets) and Always Encrypted columns;
    //! indexes that are disabled or of a kind other than clustered, nonclustered and hash (XML,
    //! spatial, columnstore), and indexes on a left-out column. Hypothetical indexes (no index at
    //! all) are traced. A hidden filter stays a filter whose text is unknown
    //! (mss_catalog_hidden_filter), so that a unique index is not written unfiltered.
    explicit mss_catalog(const mss_catalog_rows& rows);

    //! The table of (owner, name), names compared exactly, else with ASCII case ignored; null
    //! when the catalogue does not list it.
    const mss_catalog_table* find_table(const std::string& owner, const std::string& name) const;
    const std::vector<mss_catalog_table>& tables() const { return tables_; }

private:
    std::vector<mss_catalog_table> tables_;
    std::map<std::pair<std::string, std::string>, size_t> by_name_;  //!< (owner, name) -> table
};

//! The filter of an index whose filter the login may not see.
inline constexpr const char* mss_catalog_hidden_filter = "(hidden from this login)";

//! The action a referential action code of sys.foreign_keys stands for: 0 "NO ACTION",
//! 1 "CASCADE", 2 "SET NULL", 3 "SET DEFAULT"; any other code "NO ACTION".
std::string mss_referential_action(int32_t code);
