// sql_rec: rows read back from a MySQL server. An sql_field is one cell, an sql_record one row
// of a result, both built from the client library's row data.
#pragma once

#include <mysql.h>

#include <string>

#include "udb_field.h"
#include "udb_record.h"

//! The field flags of a result column with the binary flag made reliable: from 4.1 on the
//! character set number tells binary strings (63) from texts, while the flag is also set on
//! texts with a binary collation. Servers before 4.1 report no character set; their flag stays.
unsigned int sql_effective_flags(const MYSQL_FIELD& field);

//! One cell of a MySQL result row: the column name, the cell's length in bytes and the value
//! made from the cell (get_variant from a result cell: NULL gives VT_EMPTY, binary BLOBs a byte
//! array, TEXT a string, every other type its variant type read from the text).
class sql_field : public udb_field {
public:
    //! `data` may be null (a NULL cell); otherwise `length` bytes are read (they may hold NUL).
    sql_field(const std::string& name, int mysql_type, unsigned long length, const char* data, unsigned int flags);
};

//! One row of a MySQL result: one sql_field per column, in column order.
class sql_record : public udb_record {
public:
    //! REQUIRES: `row` and `lengths` of a row fetched from a result whose `field_count` column
    //! descriptions are `fields` (mysql_fetch_row, mysql_fetch_lengths, mysql_fetch_fields).
    sql_record(MYSQL_ROW row, const unsigned long* lengths, const MYSQL_FIELD* fields, unsigned int field_count);
};
