#include "sql_db.h"

#include <cstdlib>

#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_init.h"
#include "sql_recs.h"
#include "tk_trace.h"
#include "tk_util.h"

sql_database::sql_database(const std::string& name, MYSQL* connection, int32_t mode)
    : udb_database(name, mode), connection_(connection) {
    trace(2, "sql_database::sql_database(%s, mode=%d)", name.c_str(), mode);
    TK_MAIL_ASSERT(connection_);
    MYSQL_RES* result = mysql_list_tables(connection_, nullptr);
    if (!result) throw sql_exception(connection_);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        if (row[0]) tables.emplace_back(row[0], lengths[0]);
    }
    mysql_free_result(result);
}

sql_database::~sql_database() = default;

void sql_database::execute(const std::string& statement) {
    if (mysql_real_query(connection_, statement.data(), statement.size()) != 0) throw sql_exception(connection_);
}

std::unique_ptr<udb_recordset> sql_database::query(const std::string& statement) {
    trace(2, "sql_database::query(%s)", statement.c_str());
    execute(statement);
    MYSQL_RES* result = mysql_store_result(connection_);
    if (!result) {
        if (mysql_errno(connection_) != 0) throw sql_exception(connection_);
        return nullptr;
    }
    return std::make_unique<sql_tmp_recordset>(result);
}

uint64_t sql_database::max_statement_size() {
    if (!max_statement_size_) {
        // SHOW VARIABLES answers on every server version; 0 stays "unknown" (no check), and is
        // not asked again for every row.
        uint64_t size = 0;
        auto rows = query("SHOW VARIABLES LIKE 'max_allowed_packet'");
        if (rows) {
            rows->reset();
            if (!rows->is_eof() && rows->get_item() && rows->get_item()->size() >= 2)
                size = std::strtoull((*rows->get_item())[1].to_string().c_str(), nullptr, 10);
        }
        max_statement_size_ = size;
    }
    return *max_statement_size_;
}

std::unique_ptr<udb_recordset> sql_database::create_table(const std::string& name, const udb_schema& schema,
                                                          const udb_indexes& indexes) {
    trace(2, "sql_database::create_table(%s)", name.c_str());
    TK_MAIL_ASSERT(!(mode & sql_mode_read_only_bit));
    if (is_table_exist(name)) {
        TK_MAIL_ASSERT(mode == udb_mode_keep);
        return get_table(name, udb_mode_keep);
    }
    sql_engine& engine = sql_engine::instance();

    std::string auto_column;
    sql_schema_initializer columns(name, schema, indexes, auto_column);
    std::vector<std::string> chunks;
    columns.get_init_chunks(chunks);
    // The index clauses are asked for also without source indexes: an auto-increment column
    // must lead some index, or the server refuses the table.
    sql_indexes_initializer index_clauses(columns.schema(), indexes, auto_column, columns.names_map());
    index_clauses.get_init_chunks(chunks);

    std::string statement = "CREATE TABLE " + engine.quote_name(name) + " (";
    for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        if (chunk) statement += ", ";
        statement += chunks[chunk];
    }
    statement += ") ";
    statement += engine.table_type_clause(engine.version() > sql_ver_3_23_34 && engine.is_innodb() ? "InnoDB" : "MyISAM");
    if (const std::string charset = engine.charset_name(); !charset.empty()) statement += " DEFAULT CHARSET=" + charset;

    trace(2, "Run SQL query: %s\n", statement.c_str());
    execute(statement);
    tables.push_back(name);
    names_map.add_fn_map(name, columns.names_map());
    return get_table(name, sql_mode_created);
}

bool sql_database::delete_tab(const std::string& name) {
    trace(2, "sql_database::delete_tab (%s)", name.c_str());
    TK_MAIL_ASSERT(!(mode & sql_mode_read_only_bit));
    TK_MAIL_ASSERT(is_table_exist(name));
    std::string server_name = name;
    for (const std::string& table : tables)
        if (tk_iequal(table, name)) {
            server_name = table;
            break;
        }
    execute("DROP TABLE " + sql_engine::instance().quote_name(server_name));
    return udb_database::delete_tab(name);
}

std::unique_ptr<udb_recordset> sql_database::get_table(const std::string& name, int32_t /*open_mode*/) {
    trace(2, "sql_database::get_table (%s)", name.c_str());
    TK_MAIL_ASSERT(is_table_exist(name));
    // Table names may be case-sensitive on the server: use the spelling the server listed.
    for (const std::string& table : tables)
        if (tk_iequal(table, name)) return std::make_unique<sql_recordset>(*this, table, relationships);
    return nullptr;
}
