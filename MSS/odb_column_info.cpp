#include "odb_column_info.h"

#include <algorithm>

#include "tk_util.h"

namespace {

// How the size of a column is found.
enum class size_rule {
    fixed,     // the row's size
    declared,  // the driver's column size; 0 when the column is long (unlimited)
    zero,      // always 0 (long)
};

struct type_row {
    SQLSMALLINT sql_type;
    const char* type_name;  // nullptr: any type name
    uint16_t dbtype;
    size_rule rule;
    uint32_t size;
};

// First matching row wins; rows with a type name come before the general row of their SQL type.
constexpr type_row type_table[] = {
    {SQL_BIT, nullptr, DBTYPE_BOOL, size_rule::fixed, 2},
    {SQL_TINYINT, nullptr, DBTYPE_UI1, size_rule::fixed, 1},
    {SQL_SMALLINT, nullptr, DBTYPE_I2, size_rule::fixed, 2},
    {SQL_INTEGER, nullptr, DBTYPE_I4, size_rule::fixed, 4},
    {SQL_BIGINT, nullptr, DBTYPE_I8, size_rule::fixed, 8},
    {SQL_REAL, nullptr, DBTYPE_R4, size_rule::fixed, 4},
    {SQL_DOUBLE, nullptr, DBTYPE_R8, size_rule::fixed, 8},
    // SQL_FLOAT is decided by its precision below (real is float(24)).
    {SQL_DECIMAL, "money", DBTYPE_CY, size_rule::fixed, 8},
    {SQL_DECIMAL, "smallmoney", DBTYPE_CY, size_rule::fixed, 8},
    {SQL_NUMERIC, "money", DBTYPE_CY, size_rule::fixed, 8},
    {SQL_DECIMAL, nullptr, DBTYPE_NUMERIC, size_rule::fixed, 19},
    {SQL_NUMERIC, nullptr, DBTYPE_NUMERIC, size_rule::fixed, 19},
    {SQL_TYPE_TIMESTAMP, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {SQL_TIMESTAMP, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {SQL_TYPE_DATE, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {SQL_DATE, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {SQL_TYPE_TIME, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {SQL_TIME, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    {odb_sql_ss_time2, nullptr, DBTYPE_DBTIMESTAMP, size_rule::fixed, 16},
    // datetimeoffset travels as text: the offset has no place in a timestamp.
    {odb_sql_ss_timestampoffset, nullptr, DBTYPE_WSTR, size_rule::fixed, 34},
    {SQL_CHAR, nullptr, DBTYPE_STR, size_rule::declared, 0},
    {SQL_VARCHAR, nullptr, DBTYPE_STR, size_rule::declared, 0},
    {SQL_LONGVARCHAR, nullptr, DBTYPE_STR, size_rule::zero, 0},
    {SQL_WCHAR, nullptr, DBTYPE_WSTR, size_rule::declared, 0},
    {SQL_WVARCHAR, "xml", DBTYPE_WSTR, size_rule::zero, 0},
    {SQL_WVARCHAR, nullptr, DBTYPE_WSTR, size_rule::declared, 0},
    {SQL_WLONGVARCHAR, nullptr, DBTYPE_WSTR, size_rule::zero, 0},
    {odb_sql_ss_xml, nullptr, DBTYPE_WSTR, size_rule::zero, 0},
    {SQL_BINARY, "timestamp", DBTYPE_BYTES, size_rule::fixed, 8},
    {SQL_BINARY, "rowversion", DBTYPE_BYTES, size_rule::fixed, 8},
    {SQL_BINARY, nullptr, DBTYPE_BYTES, size_rule::declared, 0},
    {SQL_VARBINARY, nullptr, DBTYPE_BYTES, size_rule::declared, 0},
    {SQL_LONGVARBINARY, nullptr, DBTYPE_BYTES, size_rule::zero, 0},
    {SQL_GUID, nullptr, DBTYPE_GUID, size_rule::fixed, 16},
    // sql_variant is read as the text of its value (the driver converts every base type).
    {odb_sql_ss_variant, nullptr, DBTYPE_WSTR, size_rule::zero, 0},
    {odb_sql_ss_udt, nullptr, DBTYPE_BYTES, size_rule::zero, 0},
};

// Declared lengths above the largest non-long column (8000 bytes) mean a long column: the
// drivers report text and image as 2^31-1 and the (max) types as 0.
constexpr SQLULEN longest_declared = 8000;

}  // namespace

void odb_describe_column(odb_column_info& column, SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT decimal_digits,
                         const std::string& type_name) {
    column.sql_type = sql_type;
    column.type_name = type_name;
    column.native_type = tk_lower(type_name);
    if (column.native_type.ends_with(" identity")) column.native_type.resize(column.native_type.size() - 9);
    column.precision = 0;
    column.scale = 0;
    column.time_digits = 0;
    if (sql_type == SQL_FLOAT) sql_type = column_size != 0 && column_size <= 24 ? SQL_REAL : SQL_DOUBLE;
    for (const type_row& row : type_table) {
        if (row.sql_type != sql_type) continue;
        if (row.type_name && !tk_iequal(row.type_name, type_name)) continue;
        column.dbtype = row.dbtype;
        switch (row.rule) {
            case size_rule::fixed: column.size = row.size; break;
            case size_rule::zero: column.size = 0; break;
            case size_rule::declared:
                column.size = column_size > longest_declared ? 0 : static_cast<uint32_t>(column_size);
                break;
        }
        if (column.dbtype == DBTYPE_DBTIMESTAMP || sql_type == odb_sql_ss_timestampoffset)
            column.time_digits = static_cast<uint8_t>(std::clamp<SQLSMALLINT>(decimal_digits, 0, 7));
        if (column.dbtype == DBTYPE_NUMERIC) {
            column.precision = static_cast<uint8_t>(std::min<SQLULEN>(column_size, 38));
            column.scale = static_cast<uint8_t>(std::clamp<SQLSMALLINT>(decimal_digits, 0, 38));
        }
        return;
    }
    // A type the table does not know (a newer server type) is carried as its bytes.
    column.dbtype = DBTYPE_BYTES;
    column.size = 0;
}
