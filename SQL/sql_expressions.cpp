#include "sql_expressions.h"

#include <optional>

#include "sql_util.h"
#include "tk_util.h"

tsql_type sql_expression_type(const t_ftd& column) {
    const std::string& native = column.native_type;
    // Types whose values the model holds as text or bytes but which are neither for the source.
    if (native == "uniqueidentifier" || native == "sql_variant" || native == "xml" || native == "hierarchyid" ||
        native == "geometry" || native == "geography")
        return tsql_type::unknown;
    if (native == "datetimeoffset") return tsql_type::datetime;
    if (native == "timestamp" || native == "rowversion") return tsql_type::binary;
    switch (column.vartype) {
        case VT_BSTR: return tsql_type::text;
        case VT_DATE: return tsql_type::datetime;
        case VT_R4:
        case VT_R8:
        case VT_DECIMAL:
        case VT_CY: return tsql_type::decimal;
        case VT_BLOB: return column.reserved == sql_guid_mark ? tsql_type::unknown : tsql_type::binary;
        default: break;
    }
    if (is_integer_type(column.vartype)) return tsql_type::integer;
    if (is_binary_type(column.vartype)) return tsql_type::binary;
    return tsql_type::unknown;
}

sql_table_expression sql_translate_table_expression(std::string_view expression, const sql_dialect& dialect,
                                                    const udb_schema& source_columns, const udb_schema& columns) {
    sql_table_expression result;
    std::string auto_column;
    tsql_names names;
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
    const tsql_translation translation = tsql_translate_expression(expression, dialect, names);
    if (!translation.ok) {
        result.reason = translation.reason.empty() ? "it does not translate" : translation.reason;
        return result;
    }
    if (!translation.deterministic) {
        result.reason =
            "its value may change between two readings of the same row (the clock, a random number), "
            "which the server does not take here";
        return result;
    }
    if (!auto_column.empty()) {
        result.reason = "it uses the AUTO_INCREMENT column '" + auto_column + "', which the server does not take here";
        return result;
    }
    result.ok = true;
    result.sql = translation.sql;
    return result;
}
