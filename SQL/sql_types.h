// sql_types: the column types, defaults and date and time texts of a column on the server a
// dialect describes. Today's servers (sql_dialect::keeps_every_type) keep every SQL Server type
// as it is; older servers get the classic mapping of get_native_type and make_mysql_def_val.
//
// | SQL Server                         | today's MySQL / MariaDB                             |
// |------------------------------------|-----------------------------------------------------|
// | decimal(p,s), numeric(p,s)         | DECIMAL(p,s) (MySQL keeps at most 30 decimals)      |
// | money, smallmoney                  | DECIMAL(19,4), DECIMAL(10,4)                        |
// | char, varchar, nchar, nvarchar (n) | VARCHAR(n) (TEXT when the row would be too long)    |
// | the (max) types, text, ntext, xml  | LONGTEXT                                            |
// | binary(n), varbinary(n)            | BINARY(n), VARBINARY(n)                             |
// | varbinary(max), image              | LONGBLOB                                            |
// | timestamp, rowversion              | BINARY(8)                                           |
// | uniqueidentifier                   | BINARY(16)                                          |
// | datetime, smalldatetime            | DATETIME(3), DATETIME                               |
// | datetime2(n), time(n)              | DATETIME(min(n,6)), TIME(min(n,6))                  |
// | date                               | DATE                                                |
// | the others                         | as get_native_type                                  |
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ole_variant.h"
#include "sql_dialect.h"
#include "t_ftd.h"

//! How the target stored a value, when it is not exactly as the source held it.
enum class sql_value_change : uint8_t {
    none,
    rounded_to_second,  //!< the target keeps no fraction of a second: rounded (within its day)
    digits_cut,         //!< the target keeps six digits of a second: the seventh is cut
};

//! Digits of the fraction of a second the column keeps on the target: datetime 3, datetime2(n)
//! and time(n) min(n, 6); 0 for every other column and on servers before 5.6.4.
int sql_fraction_digits(const t_ftd& field, const sql_dialect& dialect);

//! The column type on the dialect's server (the table above on today's servers).
std::string sql_column_type(const t_ftd& field, const sql_dialect& dialect);

//! The collation of a text column on today's servers that compares as the source's does
//! (t_ftd::collation): binary collations stay binary; otherwise case and accents count as
//! they count in the source, where the server has such a collation (MySQL from 8.0.1:
//! utf8mb4_0900_as_cs/_as_ci; MariaDB from 10.10: utf8mb4_uca1400_as_cs/_as_ci/_ai_cs). Where it
//! has none, a case-sensitive source gets the binary collation (values the source tells apart
//! stay apart) and a case-insensitive one the server's default. "" for the server's default:
//! columns that are not text, an unknown source collation, older servers.
std::string sql_collation(const t_ftd& field, const sql_dialect& dialect);

//! The COLLATE clause of a column (" COLLATE name", "" for the server's default). A dump names
//! no server for sure: binary and case-sensitive sources get utf8mb4_bin, which every server
//! has, and a case-insensitive, accent-sensitive source gets MySQL 8's and MariaDB 10.10's
//! collations each in a version comment only that server runs (older servers keep their default).
std::string sql_collation_clause(const t_ftd& field, const sql_dialect& dialect);

//! True for the TEXT and BLOB types, which take no key without a prefix and, on most servers,
//! no DEFAULT.
bool sql_is_long_type(std::string_view column_type);

//! Bytes a key over a column of this type takes (a character of utf8mb4 counts 4).
uint32_t sql_key_bytes(const t_ftd& field, std::string_view column_type);
//! Bytes the column takes at most in a row (TEXT and BLOB count their pointer: 12).
uint32_t sql_row_bytes(const t_ftd& field, std::string_view column_type);

//! The text after "DEFAULT " for the column on the dialect's server, or "" when it gets no
//! DEFAULT clause. When the source has a default the target cannot keep, `not_kept` receives
//! why (empty otherwise). On servers before 5.6.4: make_mysql_def_val, an explicit NULL and an
//! empty text, and the clock and identifier functions are not kept.
std::string sql_default_text(const t_ftd& field, std::string_view column_type, const sql_dialect& dialect,
                             std::string& not_kept);

//! The text of a date and time value for the column, without quotes: on today's servers as the
//! column's type holds it (DATE "yyyy-mm-dd", TIME(n) "hh:mm:ss.ffffff", DATETIME(n) "yyyy-mm-dd
//! hh:mm:ss.fff", the date part 0000-00-00 for a time of day alone), the fraction cut to the
//! column's digits; elsewhere the classic form of ole_date (rounded to the second, within the
//! day). `change` tells what the target did not keep.
std::string sql_temporal_text(const ole_systemtime& value, const t_ftd& field, const sql_dialect& dialect,
                              sql_value_change& change);
//! How a column's date and time values are written: what sql_temporal_text decides from the
//! column and the dialect, decided once for a column whose values are written many times.
struct sql_temporal_form {
    enum kind_type : uint8_t { classic, date, time, datetime } kind = classic;
    int digits = 0;  //!< digits of a second kept (sql_fraction_digits)
};
sql_temporal_form sql_temporal_form_of(const t_ftd& field, const sql_dialect& dialect);
//! sql_temporal_text of a value in a column of the form given, appended to `out`.
void sql_append_temporal(std::string& out, const ole_systemtime& value, sql_temporal_form form,
                         sql_value_change& change);

//! A description as the literal of a COMMENT clause: 'text', every character that needs it
//! escaped as in any literal (a COMMENT takes no hexadecimal literal).
std::string sql_comment_literal(std::string_view text);
//! " COMMENT '...'" for a column with a description on today's servers (its `comment`, which the
//! plan has cut to the server's limit); "" otherwise.
std::string sql_column_comment_clause(const t_ftd& field, const sql_dialect& dialect);
