#include "sql_builder.h"

#include "sql_init.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"

std::string sql_table_plan::create_statement(const char* line_break) const {
    std::string statement = "CREATE TABLE " + dialect.quote_name(name) + " (";
    if (line_break) statement += line_break;
    bool first = true;
    for (const std::vector<std::string>* chunks : {&column_chunks, &index_chunks}) {
        for (const std::string& chunk : *chunks) {
            if (!first) statement += line_break ? std::string(",") + line_break : std::string(", ");
            first = false;
            if (line_break) statement += "  ";
            statement += chunk;
        }
    }
    if (line_break) statement += line_break;
    statement += ") " + table_options;
    return statement;
}

std::unique_ptr<sql_table_plan> sql_plan_table(const sql_dialect& dialect, const std::string& name,
                                               const udb_schema& schema, const udb_indexes& indexes, bool for_dump) {
    trace(2, "sql_plan_table(%s)", name.c_str());
    auto plan = std::make_unique<sql_table_plan>();
    plan->dialect = dialect;
    plan->name = name;

    sql_schema_initializer columns(dialect, name, schema, indexes, plan->auto_column);
    columns.get_init_chunks(plan->column_chunks);
    // The index clauses are asked for also without source indexes: an auto-increment column
    // must lead some index, or the server refuses the table.
    sql_indexes_initializer index_clauses(dialect, columns.schema(), indexes, plan->auto_column, columns.names_map());
    index_clauses.get_init_chunks(plan->index_chunks);
    for (const auto& [index_name, reason] : index_clauses.dropped())
        plan->notices.push_back({"index '" + index_name + "'", "not created: " + reason});

    const bool innodb = dialect.innodb && (for_dump ? dialect.uses_backticks() : dialect.version > sql_ver_3_23_34);
    plan->table_options = dialect.table_type_clause(innodb ? "InnoDB" : "MyISAM");
    if (const std::string charset = dialect.charset_name(); !charset.empty())
        plan->table_options += " DEFAULT CHARSET=" + charset;

    plan->column_map = columns.names_map();
    plan->indexes = index_clauses.written_indexes();
    std::unique_ptr<udb_schema> planned = columns.take_schema();
    for (const t_ftd* field : *planned) plan->schema.push_back(std::make_unique<t_ftd>(*field));
    return plan;
}

sql_insert_builder::sql_insert_builder(const sql_dialect& dialect, const std::string& table, const udb_schema& columns)
    : head_("INSERT INTO " + dialect.quote_name(table) + " VALUES"), columns_(columns) {}

void sql_insert_builder::append_values(std::string& out, const udb_record& record) const {
    TK_MAIL_ASSERT(record.size() == columns_.size());
    out += '(';
    for (size_t position = 0; position < columns_.size(); ++position) {
        if (position) out += ", ";
        sql_append_literal(out, record[position], columns_[position]);
    }
    out += ')';
}

std::string sql_insert_builder::insert(const udb_record& record) const {
    std::string statement = head_;
    append_values(statement, record);
    return statement;
}
