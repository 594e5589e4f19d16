// odb_meta_data: the catalogue questions (tables, primary keys, foreign keys, indexes) as
// schema rowsets in the provider's published column layouts.
//
// The rows come from the ODBC catalogue functions (SQLTables, SQLPrimaryKeys, SQLForeignKeys,
// SQLStatistics; a SQL Server driver answers them with sp_tables, sp_pkeys, sp_fkeys and
// sp_statistics) and are reshaped into the provider's positions, so readers address columns
// by the provider's 0-based positions. Every restriction is a name, never a pattern: the
// functions that take plain names get it as it is, and SQLTables (whose owner is a pattern) is
// asked for every owner, the rows of other owners being passed over.
//   TABLES (9):        1 TABLE_SCHEMA, 2 TABLE_NAME, 3 TABLE_TYPE
//   PRIMARY_KEYS (8):  2 TABLE_NAME, 3 COLUMN_NAME, 6 ORDINAL, 7 PK_NAME
//   FOREIGN_KEYS (18): 2 PK_TABLE_NAME, 3 PK_COLUMN_NAME, 8 FK_TABLE_NAME, 9 FK_COLUMN_NAME,
//                      12 ORDINAL, 13 UPDATE_RULE, 14 DELETE_RULE, 15 PK_NAME, 16 FK_NAME
//   INDEXES (25):      5 INDEX_NAME, 6 PRIMARY_KEY (bool), 7 UNIQUE (bool), 8 CLUSTERED (bool),
//                      16 ORDINAL_POSITION, 17 COLUMN_NAME, 20 COLLATION (1 asc, 2 desc)
// The rows are read whole when the rowset is made; the cursor of odb_recordset walks them.
#pragma once

#include <string>
#include <vector>

#include "odb_recordset.h"
#include "ole_ptr.h"
#include "ole_variant.h"

//! The four schema rowsets.
enum class odb_schema { tables, primary_keys, foreign_keys, indexes };

class odb_meta_data : public odb_recordset {
public:
    //! Restriction values by position (VT_EMPTY: the position does not restrict).
    std::vector<ole_variant> restrictions;
    odb_session_ptr session;

protected:
    //! REQUIRES: a session (otherwise tk_mail_assertion).
    odb_meta_data(const odb_session_ptr& session_ptr, size_t restriction_count);
    //! Reads the schema rowset under the restrictions set and describes its columns.
    void internal_initialize(odb_schema schema);
};

//! User tables (TABLE_TYPE "TABLE"), of one owner (exactly that name) when the owner is not
//! empty.
class odb_tl_meta_data : public odb_meta_data {
public:
    odb_tl_meta_data(const odb_session_ptr& session_ptr, const std::string& table, const std::string& owner);
};

//! The primary key columns of one table, in key order.
class odb_pk_meta_data : public odb_meta_data {
public:
    odb_pk_meta_data(const odb_session_ptr& session_ptr, const std::string& table, const std::string& owner);
};

//! The foreign keys of any table that reference the given table.
class odb_fk_meta_data : public odb_meta_data {
public:
    odb_fk_meta_data(const odb_session_ptr& session_ptr, const std::string& table, const std::string& owner);
};

//! The indexes of one table, one row per index column; the table statistics row is left out.
class odb_id_meta_data : public odb_meta_data {
public:
    odb_id_meta_data(const odb_session_ptr& session_ptr, const std::string& table, const std::string& owner);
};
