/*
 * Turns a source table into MySQL text in two parts. sql_plan_table gathers column definitions,
 * index clauses, table options, CHECK constraints, a comment and notices into an sql_table_plan,
 * and create_statement joins those pieces into one CREATE TABLE. sql_insert_builder works out each
 * column's date form, its generated flag and the INSERT head once at construction. append_values
 * and load_text then write rows from these, and note records at most one notice per column until
 * take_notices(true) lets changes be noted again.
 */
#include "sql_builder.h"

#include <algorithm>

#include "sql_expressions.h"
#include "sql_init.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "udb_custom_conversion.h"

// Uses the plan's own comment member as the table comment.
std::string sql_table_plan::create_statement(const char* line_break) const {
    return create_statement(line_break, comment);
}

std::string sql_table_plan::create_statement(const char* line_break, std::string_view table_comment) const {
    std::string statement = "CREATE TABLE " + dialect.quote_name(name) + " (";
    if (line_break) statement += line_break;
    bool first = true;
    // Chunks are written in a fixed order: all column definitions, then index clauses, then CHECK
    // constraints. A separator goes before every chunk except the first. With line_break "\n", two
    // columns and one key give "CREATE TABLE `t` (\n  a,\n  b,\n  key\n) options".
    for (const std::vector<std::string>* chunks : {&column_chunks, &index_chunks, &check_chunks}) {
        for (const std::string& chunk : *chunks) {
            if (!first) statement += line_break ? std::string(",") + line_break : std::string(", ");
            first = false;
            if (line_break) statement += "  ";
            statement += chunk;
        }
    }
    if (line_break) statement += line_break;
    statement += ") " + table_options;
    // An empty comment writes no COMMENT clause at all, rather than an empty one.
    if (!table_comment.empty()) statement += " COMMENT=" + sql_comment_literal(table_comment);
    return statement;
}

namespace {

// The CHECK constraints of the table that the server creates, and a notice for each other one.
void plan_checks(sql_table_plan& plan, const udb_schema& source_columns, const std::vector<udb_check>& checks,
                 sql_constraint_names* constraint_names) {
    // Each CHECK ends in exactly one of two ways: a CONSTRAINT chunk, or a notice holding the
    // reason and the source condition. Three reasons are possible: the source disabled it, the
    // dialect has no CHECK constraints, or the condition did not translate.
    const sql_dialect& dialect = plan.dialect;
    for (const udb_check& check : checks) {
        std::string why_not;
        if (check.b_disabled) {
            why_not = "the source does not enforce it";
        } else if (!dialect.check_constraints()) {
            why_not = dialect.describe() + " does not enforce CHECK constraints";
        } else {
            const sql_table_expression condition =
                sql_translate_table_expression(check.definition, dialect, source_columns, plan.schema);
            if (condition.ok) {
                // constraint_names may hand back a name other than the source's, and a rename is
                // reported as its own notice of kind name.
                const std::string constraint_name =
                    constraint_names ? constraint_names->name_for(check.name) : check.name;
                if (constraint_name != check.name)
                    plan.notices.push_back({"CHECK constraint '" + check.name + "'",
                                            "is named '" + constraint_name + "'", udb_notice_kind::name});
                std::string chunk;
                // An empty name writes a bare CHECK clause with no CONSTRAINT prefix.
                if (!constraint_name.empty()) chunk = "CONSTRAINT " + dialect.quote_name(constraint_name) + " ";
                plan.check_chunks.push_back(chunk + "CHECK (" + condition.sql + ")");
                continue;
            }
            why_not = condition.reason;
        }
        plan.notices.push_back({"CHECK constraint '" + check.name + "'",
                                "is not created: " + why_not + "; its condition: " + check.definition,
                                udb_notice_kind::other});
    }
}

}  // namespace

std::unique_ptr<sql_table_plan> sql_plan_table(const sql_dialect& dialect, const std::string& name,
                                               const udb_schema& schema, const udb_indexes& indexes, bool for_dump,
                                               const udb_table_details& details,
                                               sql_constraint_names* constraint_names) {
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
    // Notices are collected in a fixed order: the column notices first, then renamed indexes,
    // dropped indexes with their reasons, and the remaining index notices.
    plan->notices = columns.notices();
    for (const udb_notice& notice : index_clauses.renamed()) plan->notices.push_back(notice);
    for (const auto& [index_name, reason] : index_clauses.dropped())
        plan->notices.push_back({"index '" + index_name + "'", "not created: " + reason, udb_notice_kind::index});
    for (const udb_notice& notice : index_clauses.notices()) plan->notices.push_back(notice);

    // The InnoDB flag alone is not enough. A dump also needs backtick quoting, and the direct
    // writer needs a server version above sql_ver_3_23_34. So a direct writer on exactly that
    // version gets MyISAM.
    const bool innodb = dialect.innodb && (for_dump ? dialect.uses_backticks() : dialect.version > sql_ver_3_23_34);
    plan->table_options = dialect.table_type_clause(innodb ? "InnoDB" : "MyISAM");
    if (const std::string charset = dialect.charset_name(); !charset.empty())
        plan->table_options += " DEFAULT CHARSET=" + charset;

    plan->column_map = columns.names_map();
    plan->indexes = index_clauses.written_indexes();
    std::unique_ptr<udb_schema> planned = columns.take_schema();
    // Each planned field is copied into a new t_ftd owned by the plan, so the plan does not depend
    // on the initializer's schema after this.
    for (const t_ftd* field : *planned) plan->schema.push_back(std::make_unique<t_ftd>(*field));

    // Older servers' tables stay as they have always been written.
    if (!dialect.keeps_every_type()) return plan;
    plan_checks(*plan, schema, details.checks, constraint_names);
    // Cut by UTF-8 characters, so a multi-byte character is never split. A byte size shorter than
    // the source's shows that something was cut, and the notice then gives both the limit and the
    // source's character count.
    plan->comment = tk_utf8_prefix(details.comment, sql_dialect::table_comment_limit);
    if (plan->comment.size() < details.comment.size())
        plan->notices.push_back({"the table",
                                 "keeps the first " + std::to_string(sql_dialect::table_comment_limit) + " of the " +
                                     std::to_string(tk_utf8_length(details.comment)) +
                                     " characters of its description, the server's limit",
                                 udb_notice_kind::other});
    return plan;
}

// Each column's date form and generated flag are worked out once here, by position, so
// append_values and load_text index them with the record's positions. Generated columns are left
// out of the name list.
sql_insert_builder::sql_insert_builder(const sql_dialect& dialect, const std::string& table, const udb_schema& columns)
    : dialect_(dialect), table_(table), columns_(columns) {
    std::string list;
    for (const t_ftd* column : columns_) {
        temporal_forms_.push_back(sql_temporal_form_of(*column, dialect));
        generated_.push_back(!column->computed.empty());
        if (generated_.back()) continue;
        list += (list.empty() ? "" : ", ") + dialect.quote_name(column->name);
    }
    // The list is written only when some column is left out, since VALUES without a list must give
    // a value for every column.
    const bool any_generated = std::find(generated_.begin(), generated_.end(), true) != generated_.end();
    head_ = "INSERT INTO " + dialect.quote_name(table) + (any_generated ? " (" + list + ") VALUES" : " VALUES");
}

// One flag per column, whatever the change. Once a column is noted, a later change of the other
// kind is not noted either until take_notices(true) clears the flags.
void sql_insert_builder::note(size_t column, sql_value_change change) {
    if (change == sql_value_change::none) return;
    // Sized here on first use, because the constructor leaves noticed_ empty.
    if (noticed_.size() < columns_.size()) noticed_.resize(columns_.size());
    if (noticed_[column]) return;
    noticed_[column] = true;
    const std::string server = dialect_.describe();
    // rounded_to_second gets the first text. Every other change reported here gets the
    // seventh-digit text.
    std::string text = change == sql_value_change::rounded_to_second
                           ? "keeps no fraction of a second on " + server + ": its values are rounded to the second"
                           : "keeps six digits of a second on " + server + ": the seventh is cut";
    notices_.push_back({"column '" + columns_[column].name + "'", std::move(text), udb_notice_kind::type});
}

void sql_insert_builder::append_values(std::string& out, const udb_record& record) {
    TK_MAIL_ASSERT(record.size() == columns_.size());
    out += '(';
    bool first = true;
    for (size_t position = 0; position < columns_.size(); ++position) {
        if (generated_[position]) continue;
        if (!first) out += ", ";
        first = false;
        sql_value_change change = sql_value_change::none;
        const udb_field& value = record[position];
        // Only dates that is_acceptable2 rejects take the column's precomputed form, written
        // quoted. If that form writes nothing, the value falls through to sql_append_literal
        // below.
        if (value.get_vartype() == VT_DATE && !udb_custom_conversion::is_acceptable2(value)) {
            // The column's form, decided once (sql_append_literal decides it for each value).
            scratch_.clear();
            sql_append_temporal(scratch_, value.st, temporal_forms_[position], change);
            if (!scratch_.empty()) {
                out += '\'';
                out += scratch_;
                out += '\'';
                note(position, change);
                continue;
            }
        }
        sql_append_literal(out, value, columns_[position], &dialect_, &change);
        note(position, change);
    }
    out += ')';
}

std::string sql_insert_builder::insert(const udb_record& record) {
    std::string statement = head_;
    append_values(statement, record);
    return statement;
}

namespace {

// Escapes of LOAD DATA's default format (ESCAPED BY '\\').
void append_field(std::string& out, std::string_view bytes) {
    // Only these six bytes are replaced, each by a backslash pair, and all other bytes pass
    // through. A tab inside "a<tab>b" becomes backslash and t, so it cannot end the field early.
    sql_append_replaced(out, bytes, [](char c) -> const char* {
        switch (c) {
            case '\\': return "\\\\";
            case '\t': return "\\t";
            case '\n': return "\\n";
            case '\r': return "\\r";
            case '\0': return "\\0";
            case '\x1A': return "\\Z";
            default: return nullptr;
        }
    });
}

}  // namespace

bool sql_insert_builder::load_text(const udb_batch& batch, std::string& text) {
    text.clear();
    // Room for the raw bytes, an eighth more for escapes, and 64 spare: 8000 bytes reserve 9064.
    text.reserve(batch.bytes + batch.bytes / 8 + 64);  // one allocation, not a doubling series
    std::string literal;
    for (const auto& row : batch.rows) {
        // Rejects the whole batch, not just the row, and the caller then falls back to INSERT for
        // it.
        if (row->size() != columns_.size()) return false;
        for (size_t column = 0; column < columns_.size(); ++column) {
            if (column) text += '\t';
            if (generated_[column]) {
                text += "\\N";  // read into a variable nothing uses: the server computes the column
                continue;
            }
            // Dates here always take the column's precomputed form. Unlike append_values, there is
            // no is_acceptable2 check and no fallback to sql_append_literal.
            const ole_variant& value = (*row)[column];
            const t_ftd& field = columns_[column];
            switch (value.get_vartype()) {
                case VT_EMPTY:
                case VT_NULL:
                    if (field.b_not_null) return false;  // its INSERT writes the column's default
                    text += "\\N";
                    break;
                case VT_BSTR: append_field(text, value.get_text()); break;
                case VT_BYTE_ARRAY: {
                    const std::vector<uint8_t>& bytes = value.get_binary();
                    append_field(text, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                    break;
                }
                case VT_DATE: {
                    sql_value_change change = sql_value_change::none;
                    sql_append_temporal(text, value.st, temporal_forms_[column], change);
                    note(column, change);
                    break;
                }
                default:
                    // Numbers as their literals; a text that is no number has no exact form here.
                    if (!udb_custom_conversion::is_acceptable2(value) && sql_append_number(text, value)) break;
                    literal.clear();
                    sql_append_literal(literal, value, field, &dialect_, nullptr);
                    if (!sql_is_numeric_literal(literal)) return false;
                    text += literal;
            }
        }
        // The line feed ends each row, including the last.
        text += '\n';
    }
    return true;
}

std::string sql_insert_builder::load_statement() const {
    std::string list, assignments;
    // Fields map to targets by position. A generated column reads into @g plus its position and a
    // VT_BOOL column into @v plus its position, cast back by SET. Columns a, bool b and generated
    // g give "(`a`, @v1, @g2) SET `b` = CAST(@v1 AS UNSIGNED)".
    for (size_t column = 0; column < columns_.size(); ++column) {
        if (column) list += ", ";
        if (generated_[column]) {
            list += "@g" + std::to_string(column);
        } else if (columns_[column].vartype == VT_BOOL) {
            const std::string variable = "@v" + std::to_string(column);
            list += variable;
            assignments += (assignments.empty() ? " SET " : ", ") + dialect_.quote_name(columns_[column].name) +
                           " = CAST(" + variable + " AS UNSIGNED)";
        } else {
            list += dialect_.quote_name(columns_[column].name);
        }
    }
    const std::string charset = dialect_.charset_name();
    // The CHARACTER SET clause appears only when the dialect names a character set, so the text's
    // encoding matches the table default set by sql_plan_table.
    return "LOAD DATA LOCAL INFILE 'rows' INTO TABLE " + dialect_.quote_name(table_) +
           (charset.empty() ? std::string() : " CHARACTER SET " + charset) + " (" + list + ")" + assignments;
}

std::vector<udb_notice> sql_insert_builder::take_notices(bool again) {
    // Keeps the flags' size and clears them all, so each column's next change is noted again. The
    // swap leaves notices_ empty.
    if (again) noticed_.assign(noticed_.size(), false);
    std::vector<udb_notice> taken;
    taken.swap(notices_);
    return taken;
}
