/*
 * Maps a source column to a SQL Server type and translates one table's expression (a CHECK
 * condition, a computed column's or a default's text) for the destination. sql_expression_type
 * builds a declared type text from the column's native type and parses it, falling back to the
 * nearest type of its variant type. sql_translate_table_expression gives the translator a name
 * resolver that turns source column names into destination names typed by sql_expression_type. It
 * then refuses the result, in this order, for an AUTO_INCREMENT reference, a failed translation, a
 * generated column whose type differs from the source's, or a value that may change between
 * readings.
 */
#include "sql_expressions.h"

#include <optional>

#include "sql_util.h"
#include "tk_util.h"

tsql_data_type sql_expression_type(const t_ftd& column) {
    const std::string native = tk_lower(column.native_type);
    // Precision comes from native_length when that is set, otherwise from bits 8 to 15 of
    // reserved; the scale is always the low byte of reserved. For example, native_length 0 and
    // reserved 0x0A02 give precision 10 and scale 2.
    const unsigned decimal_precision = column.native_length != 0 ? column.native_length : (column.reserved >> 8) & 0xFF;
    const unsigned decimal_scale = column.reserved & 0xFF;
    std::string declared;
    if (native == "char" || native == "varchar" || native == "nchar" || native == "nvarchar" || native == "binary" ||
        native == "varbinary") {
        // A length of zero both natively and in size is written as max: nvarchar with both zero
        // becomes "nvarchar(max)", and varchar with native_length 50 becomes "varchar(50)".
        const uint32_t length = column.native_length != 0 ? column.native_length : column.size;
        declared = native + "(" + (length == 0 ? std::string("max") : std::to_string(length)) + ")";
    } else if (native == "decimal" || native == "numeric") {
        declared = "decimal(" + std::to_string(decimal_precision) + "," + std::to_string(decimal_scale) + ")";
    } else if (native == "time" || native == "datetime2" || native == "datetimeoffset") {
        // Time types carry their fractional digits, so datetime2 with time_digits 3 becomes
        // "datetime2(3)".
        declared = native + "(" + std::to_string(column.time_digits) + ")";
    } else if (!native.empty()) {
        declared = native;
    }
    // Only a declared text that tsql_parse_type accepts is used; a rejected text falls through to
    // the variant type, as an empty native type does.
    if (!declared.empty())
        if (std::optional<tsql_data_type> type = tsql_parse_type(declared, column.collation)) return *type;
    // No native type (or one expressions do not compute with): the variant type's nearest.
    switch (column.vartype) {
        case VT_BOOL: return tsql_data_type::of(tsql_base::bit);
        case VT_UI1: return tsql_data_type::of(tsql_base::tinyint);
        case VT_I2: return tsql_data_type::of(tsql_base::smallint);
        case VT_I4: return tsql_data_type::of(tsql_base::int_);
        case VT_I8: return tsql_data_type::of(tsql_base::bigint);
        case VT_R4: return tsql_data_type::of(tsql_base::real);
        case VT_R8: return tsql_data_type::of(tsql_base::float_);
        case VT_CY: return tsql_data_type::of(tsql_base::money);
        case VT_DECIMAL:
            // Without a precision there is no decimal to give, so the result is the
            // default-constructed type, as for any variant type not listed.
            if (decimal_precision == 0) return {};
            return tsql_data_type::decimal(static_cast<int>(decimal_precision), static_cast<int>(decimal_scale));
        case VT_BSTR:
            return tsql_data_type::text(
                tsql_base::nvarchar,
                column.size == 0 || column.size > 4000 ? tsql_max_length : static_cast<int32_t>(column.size),
                tsql_collation::of(column.collation));
        case VT_DATE: return tsql_data_type::of(tsql_base::datetime);
        case VT_BLOB:
            // A blob whose reserved equals sql_guid_mark is a GUID. Other blobs are varbinary,
            // with max for a size of zero or above 8000.
            if (column.reserved == sql_guid_mark) return tsql_data_type::of(tsql_base::uniqueidentifier);
            return tsql_data_type::of(tsql_base::varbinary, column.size == 0 || column.size > 8000
                                                                ? tsql_max_length
                                                                : static_cast<int32_t>(column.size));
        default: return {};
    }
}

sql_table_expression sql_translate_table_expression(std::string_view expression, const sql_dialect& dialect,
                                                    const udb_schema& source_columns, const udb_schema& columns,
                                                    tsql_use use, const t_ftd* column) {
    sql_table_expression result;
    std::string auto_column;
    tsql_names names;
    // The first loop looks for an exact match over all source columns, and only if none is found
    // does the second compare without case, so the name "Qty" picks a column "Qty" over an earlier
    // "qty". The position found picks the destination column. The first AUTO_INCREMENT destination
    // column met is remembered for the refusal below.
    names.column = [&](const std::string& column) -> std::optional<tsql_column> {
        size_t found = source_columns.size();
        for (size_t position = 0; position < source_columns.size() && found == source_columns.size(); ++position)
            if (source_columns[position].name == column) found = position;
        for (size_t position = 0; position < source_columns.size() && found == source_columns.size(); ++position)
            if (tk_iequal(source_columns[position].name, column)) found = position;
        if (found == source_columns.size() || found >= columns.size()) return std::nullopt;
        if (columns[found].b_auto && auto_column.empty()) auto_column = columns[found].name;
        return tsql_column{columns[found].name, sql_expression_type(source_columns[found])};
    };
    // Without a column, the expression has the default-constructed target type.
    const tsql_data_type column_type = column ? sql_expression_type(*column) : tsql_data_type{};
    const tsql_translation translation = tsql_translate_expression(expression, dialect, names, use, column_type);
    // No server takes an AUTO_INCREMENT column here, whatever else the expression does.
    if (!auto_column.empty()) {
        result.reason = "it uses the AUTO_INCREMENT column '" + auto_column + "', which the server does not take here";
        return result;
    }
    if (!translation.ok) {
        result.reason = translation.reason.empty() ? "it does not translate" : translation.reason;
        return result;
    }
    // The value of a generated column is of the type the source declares for it; where it would
    // be another here, the rules that gave it are not SQL Server's.
    const bool b_generated = use == tsql_use::stored_column || use == tsql_use::virtual_column;
    // The types are compared only when the source declared a native type and the translator knows
    // its result's type; an int column whose expression gives bigint, for example, is refused.
    if (b_generated && column && !column->native_type.empty() && translation.type.known() &&
        !translation.type.same_as(column_type)) {
        result.reason = "its value is " + translation.type.describe() + " here, where the source's column is " +
                        column_type.describe();
        return result;
    }
    if (!translation.deterministic) {
        result.reason =
            "its value may change between two readings of the same row (the clock, a random number), "
            "which the server does not take here";
        return result;
    }
    // Only an expression that passes every check returns ok with its text; each refusal leaves sql
    // empty and sets reason.
    result.ok = true;
    result.sql = translation.sql;
    return result;
}
