#include "sql_expressions.h"

#include <cctype>
#include <optional>

#include "tk_util.h"
#include "tsql_translate.h"

namespace {

// SQL Server's functions (and niladic keywords) whose value is not decided by their arguments:
// the clock, new identifiers, random numbers, and who or where the session is.
constexpr std::string_view volatile_functions[] = {
    "getdate",
    "getutcdate",
    "sysdatetime",
    "sysutcdatetime",
    "sysdatetimeoffset",
    "current_timestamp",
    "newid",
    "newsequentialid",
    "rand",
    "crypt_gen_random",
    "current_user",
    "session_user",
    "system_user",
    "user",
    "user_name",
    "user_id",
    "suser_name",
    "suser_sname",
    "suser_id",
    "suser_sid",
    "host_name",
    "host_id",
    "app_name",
    "original_login",
    "db_name",
    "db_id",
    "connectionproperty",
    "context_info",
    "session_context",
    "current_request_id",
};

bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// The position after a quoted part that starts at `pos` and ends with `close` (doubled inside).
size_t skip_quoted(std::string_view text, size_t pos, char close) {
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != close) continue;
        if (pos + 1 < text.size() && text[pos + 1] == close) {
            ++pos;
            continue;
        }
        return pos + 1;
    }
    return text.size();
}

}  // namespace

std::string sql_volatile_function(std::string_view expression) {
    size_t pos = 0;
    while (pos < expression.size()) {
        const char c = expression[pos];
        if (c == '\'') {
            pos = skip_quoted(expression, pos, '\'');
        } else if (c == '[') {
            pos = skip_quoted(expression, pos, ']');
        } else if (c == '"') {
            pos = skip_quoted(expression, pos, '"');
        } else if (is_name_start(c)) {
            const size_t start = pos;
            while (pos < expression.size() && is_name_char(expression[pos])) ++pos;
            std::string name(expression.substr(start, pos - start));
            for (char& letter : name) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            if (name.rfind("@@", 0) == 0) return name;  // a setting of the session or the server
            for (std::string_view function : volatile_functions)
                if (name == function) return name;
        } else {
            ++pos;
        }
    }
    return "";
}

sql_table_expression sql_translate_table_expression(std::string_view expression, const sql_dialect& dialect,
                                                    const udb_schema& source_columns, const udb_schema& columns) {
    sql_table_expression result;
    if (const std::string function = sql_volatile_function(expression); !function.empty()) {
        result.reason = "'" + function + "' gives another value at each call, which the server does not take here";
        return result;
    }
    std::string auto_column;
    tsql_names names;
    names.column = [&](const std::string& column) -> std::optional<std::string> {
        size_t found = source_columns.size();
        for (size_t position = 0; position < source_columns.size() && found == source_columns.size(); ++position)
            if (source_columns[position].name == column) found = position;
        for (size_t position = 0; position < source_columns.size() && found == source_columns.size(); ++position)
            if (tk_iequal(source_columns[position].name, column)) found = position;
        if (found == source_columns.size() || found >= columns.size()) return std::nullopt;
        if (columns[found].b_auto && auto_column.empty()) auto_column = columns[found].name;
        return columns[found].name;
    };
    const tsql_translation translation = tsql_translate_expression(expression, dialect, names);
    if (!translation.ok) {
        result.reason = translation.reason.empty() ? "it is not translated" : translation.reason;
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
