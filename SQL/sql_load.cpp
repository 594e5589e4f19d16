#include "sql_load.h"

#include <cstring>

#include "ole_date.h"
#include "sql_exception.h"
#include "sql_util.h"
#include "tk_trace.h"

namespace {

// The data of the running LOAD DATA of a connection: the handler finds it through the userdata
// pointer, which is set only while sql_load_rows runs.
struct load_source {
    const std::string* text = nullptr;
    size_t sent = 0;
};

int load_init(void** state, const char* /*file_name*/, void* userdata) {
    *state = userdata;
    auto* source = static_cast<load_source*>(userdata);
    return source && source->text ? 0 : 1;  // no data of ours: the request is refused
}

int load_read(void* state, char* buffer, unsigned int length) {
    auto* source = static_cast<load_source*>(state);
    if (!source || !source->text) return -1;
    const size_t left = source->text->size() - source->sent;
    const size_t count = std::min<size_t>(left, length);
    std::memcpy(buffer, source->text->data() + source->sent, count);
    source->sent += count;
    return static_cast<int>(count);
}

void load_end(void* /*state*/) {}

int load_error(void* /*state*/, char* message, unsigned int length) {
    std::strncpy(message, "The program sends no local files", length);
    if (length) message[length - 1] = '\0';
    return 2000;
}

// Escapes of LOAD DATA's default format (ESCAPED BY '\\').
void append_field(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            case '\x1A': out += "\\Z"; break;
            default: out += c;
        }
    }
}

bool append_value(std::string& out, const ole_variant& value, const t_ftd& column) {
    switch (value.get_vartype()) {
        case VT_EMPTY:
        case VT_NULL:
            if (column.b_not_null) return false;  // its INSERT writes the column's default
            out += "\\N";
            return true;
        case VT_BSTR:
            append_field(out, value.get_text());
            return true;
        case VT_BYTE_ARRAY: {
            const std::vector<uint8_t>& bytes = value.get_binary();
            append_field(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            return true;
        }
        case VT_DATE:
            out += ole_date(value.st).to_string();
            return true;
        default: {
            // Numbers as their literals; a text that is no number has no exact form here.
            std::string literal;
            sql_append_literal(literal, value, column);
            if (!sql_is_numeric_literal(literal)) return false;
            out += literal;
            return true;
        }
    }
}

}  // namespace

void sql_load_install_handler(MYSQL* connection) {
    mysql_set_local_infile_handler(connection, load_init, load_read, load_end, load_error, nullptr);
}

bool sql_load_text(const udb_schema& columns, const udb_batch& batch, std::string& text) {
    text.clear();
    for (const auto& row : batch.rows) {
        if (row->size() != columns.size()) return false;
        for (size_t column = 0; column < columns.size(); ++column) {
            if (column) text += '\t';
            if (!append_value(text, (*row)[column], columns[column])) return false;
        }
        text += '\n';
    }
    return true;
}

std::string sql_load_statement(const sql_dialect& dialect, const std::string& table, const udb_schema& columns) {
    std::string list, assignments;
    for (size_t column = 0; column < columns.size(); ++column) {
        if (column) list += ", ";
        if (columns[column].vartype == VT_BOOL) {
            const std::string variable = "@v" + std::to_string(column);
            list += variable;
            assignments += (assignments.empty() ? " SET " : ", ") + dialect.quote_name(columns[column].name) +
                           " = CAST(" + variable + " AS UNSIGNED)";
        } else {
            list += dialect.quote_name(columns[column].name);
        }
    }
    const std::string charset = dialect.charset_name();
    return "LOAD DATA LOCAL INFILE 'rows' INTO TABLE " + dialect.quote_name(table) +
           (charset.empty() ? std::string() : " CHARACTER SET " + charset) + " (" + list + ")" + assignments;
}

void sql_load_rows(MYSQL* connection, const std::string& statement, const std::string& text) {
    load_source source{&text, 0};
    mysql_set_local_infile_handler(connection, load_init, load_read, load_end, load_error, &source);
    const bool failed = mysql_real_query(connection, statement.data(), statement.size()) != 0;
    sql_load_install_handler(connection);
    if (failed) throw sql_exception(connection);
}
