// Column descriptions of a result, in the provider's terms: each column carries the DBTYPE code
// and size the SQL Server provider reports for its server type, whatever driver delivered it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

inline constexpr uint16_t DBTYPE_EMPTY = 0;
inline constexpr uint16_t DBTYPE_NULL = 1;
inline constexpr uint16_t DBTYPE_I2 = 2;
inline constexpr uint16_t DBTYPE_I4 = 3;
inline constexpr uint16_t DBTYPE_R4 = 4;
inline constexpr uint16_t DBTYPE_R8 = 5;
inline constexpr uint16_t DBTYPE_CY = 6;
inline constexpr uint16_t DBTYPE_DATE = 7;
inline constexpr uint16_t DBTYPE_BSTR = 8;
inline constexpr uint16_t DBTYPE_ERROR = 10;
inline constexpr uint16_t DBTYPE_BOOL = 11;
inline constexpr uint16_t DBTYPE_VARIANT = 12;
inline constexpr uint16_t DBTYPE_DECIMAL = 14;
inline constexpr uint16_t DBTYPE_I1 = 16;
inline constexpr uint16_t DBTYPE_UI1 = 17;
inline constexpr uint16_t DBTYPE_UI2 = 18;
inline constexpr uint16_t DBTYPE_UI4 = 19;
inline constexpr uint16_t DBTYPE_I8 = 20;
inline constexpr uint16_t DBTYPE_UI8 = 21;
inline constexpr uint16_t DBTYPE_GUID = 72;
inline constexpr uint16_t DBTYPE_BYTES = 128;
inline constexpr uint16_t DBTYPE_STR = 129;
inline constexpr uint16_t DBTYPE_WSTR = 130;
inline constexpr uint16_t DBTYPE_NUMERIC = 131;
inline constexpr uint16_t DBTYPE_DBDATE = 133;
inline constexpr uint16_t DBTYPE_DBTIME = 134;
inline constexpr uint16_t DBTYPE_DBTIMESTAMP = 135;

//! Driver-specific SQL types of SQL Server drivers.
inline constexpr SQLSMALLINT odb_sql_ss_variant = -150;
inline constexpr SQLSMALLINT odb_sql_ss_udt = -151;
inline constexpr SQLSMALLINT odb_sql_ss_xml = -152;
inline constexpr SQLSMALLINT odb_sql_ss_time2 = -154;
inline constexpr SQLSMALLINT odb_sql_ss_timestampoffset = -155;

//! Nullable flag of the provider's column flags.
inline constexpr uint32_t odb_column_nullable = 0x20;

//! One column of a result.
struct odb_column_info {
    std::string name;    //!< UTF-8
    uint32_t flags = 0;  //!< odb_column_nullable when the column accepts NULL
    uint32_t size = 0;   //!< the provider's maximum size (see odb_describe_column)
    uint16_t dbtype = DBTYPE_EMPTY;
    uint8_t precision = 0;     //!< NUMERIC: total digits
    uint8_t scale = 0;         //!< NUMERIC: decimals
    bool identity = false;     //!< the driver reports an auto-increment column
    SQLSMALLINT sql_type = 0;  //!< the ODBC type the driver reported
    std::string type_name;     //!< the server's type name as the driver reports it
    //! The server's type name in lower case without an " identity" suffix ("datetime2").
    std::string native_type;
    uint8_t time_digits = 0;  //!< DBTIMESTAMP and datetimeoffset: digits of the fraction of a second

    bool is_nullable() const { return (flags & odb_column_nullable) != 0; }
};

//! Fills `dbtype`, `size`, `precision` and `scale` of a column from what ODBC reports:
//! the SQL type, the column size, the decimal digits and the server's type name (which tells
//! money from decimal and timestamp from binary(8)). The codes and sizes are those of the
//! SQL Server provider:
//!   bit BOOL/2; tinyint UI1/1, smallint I2/2, int I4/4, bigint I8/8; real R4/4, float R8/8;
//!   money, smallmoney CY/8; decimal, numeric NUMERIC/19 with precision and scale;
//!   datetime, smalldatetime, datetime2, date, time DBTIMESTAMP/16; datetimeoffset WSTR/34;
//!   char, varchar STR and nchar, nvarchar WSTR with the declared length in characters;
//!   text, varchar(max) STR/0, ntext, nvarchar(max), xml WSTR/0;
//!   binary, varbinary BYTES with the declared length, image, varbinary(max) BYTES/0;
//!   uniqueidentifier GUID/16; timestamp BYTES/8; sql_variant WSTR/0 (read as the text of its
//!   value); CLR types BYTES/0.
void odb_describe_column(odb_column_info& column, SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT decimal_digits,
                         const std::string& type_name);
