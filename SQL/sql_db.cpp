/*
 * Works a database on a MySQL server through the C API connection it is given. The constructor
 * lists the server's tables once. create_table, adopt_table, delete_tab and get_table then keep
 * that list and the created-index map in step with what they run. Statements run through execute,
 * or through query, which uses execute; a failed mysql_real_query becomes an sql_exception.
 * Warnings are read back with SHOW WARNINGS right after the statement that raised them, so nothing
 * may run in between. Server settings (max_allowed_packet, local_infile) and the set of tables
 * carrying the unfinished mark are each asked once and cached in optionals.
 */
#include "sql_db.h"

#include <cstdlib>

#include "sql_answer.h"
#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_recs.h"
#include "sql_util.h"
#include "tk_trace.h"
#include "tk_util.h"

// Takes the dialect of the engine singleton and leaves the connection unowned, the default of
// owns_connection.
sql_database::sql_database(const std::string& name, MYSQL* connection, int32_t mode)
    : sql_database(name, connection, mode, sql_engine::instance().dialect()) {}

sql_database::sql_database(const std::string& name, MYSQL* connection, int32_t mode, const sql_dialect& dialect,
                           bool owns_connection)
    : udb_database(name, mode), connection_(connection), owns_connection_(owns_connection), dialect_(dialect) {
    trace(2, "sql_database::sql_database(%s, mode=%d)", name.c_str(), mode);
    TK_MAIL_ASSERT(connection_);
    sql_answer_scope answer;
    // A null pattern lists every table of the selected database. Each name is built from its row
    // value and its length rather than read up to a terminator.
    MYSQL_RES* result = mysql_list_tables(connection_, nullptr);
    if (!result) throw sql_exception(connection_);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        // A NULL name is skipped.
        if (row[0]) tables.emplace_back(row[0], lengths[0]);
    }
    mysql_free_result(result);
}

void sql_database::copy_without_key_checks() {
    // Servers before 3.23.44 get no foreign keys on a direct connection, so there are no checks to
    // switch off.
    if (!dialect_.direct_foreign_keys()) return;
    execute("SET FOREIGN_KEY_CHECKS = 0");
}

sql_database::~sql_database() {
    // A borrowed connection is left open for its owner.
    if (owns_connection_) mysql_close(connection_);
}

void sql_database::execute(const std::string& statement) {
    // The hook runs before anything is sent, so a hook that throws stops the statement with no
    // server call.
    if (statement_hook) statement_hook(statement);
    sql_answer_scope answer;
    // The explicit length lets a statement carry zero bytes in literals.
    if (mysql_real_query(connection_, statement.data(), statement.size()) != 0) throw sql_exception(connection_);
}

namespace {

// The warnings of the last statement that are not notes: (code, level and text).
std::vector<std::pair<unsigned int, std::string>> read_warnings(MYSQL* connection) {
    std::vector<std::pair<unsigned int, std::string>> warnings;
    // With no warnings counted, SHOW WARNINGS is not sent and the list comes back empty.
    if (mysql_warning_count(connection) == 0) return warnings;
    static const std::string show = "SHOW WARNINGS";
    sql_answer_scope answer;
    if (mysql_real_query(connection, show.data(), show.size()) != 0) throw sql_exception(connection);
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return warnings;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // Rows short of three columns, or with a NULL in Level, Code or Message, are skipped.
        if (mysql_num_fields(result) < 3 || !row[0] || !row[1] || !row[2]) continue;
        const std::string level = row[0];
        if (level == "Note") continue;
        // The code is parsed as decimal, and a non-numeric one gives 0. A level "Warning" with
        // message "x" gives the text "Warning: x".
        warnings.emplace_back(static_cast<unsigned int>(std::strtoul(row[1], nullptr, 10)), level + ": " + row[2]);
    }
    mysql_free_result(result);
    return warnings;
}

}  // namespace

// Notes alone give false.
bool sql_database::has_warnings() { return !read_warnings(connection_).empty(); }

std::vector<std::string> sql_database::warning_texts() {
    std::vector<std::string> texts;
    for (auto& [code, text] : read_warnings(connection_)) texts.push_back(std::move(text));
    return texts;
}

std::optional<sql_exception> sql_database::take_warning() {
    const auto warnings = read_warnings(connection_);
    if (warnings.empty()) return std::nullopt;
    // Only the first non-note warning becomes the exception, with its text and code; any later
    // ones are dropped.
    sql_exception warning(warnings.front().second, warnings.front().first, "01000");
    warning.error_class = tk_error_class::bad_data;
    return warning;
}

void sql_database::rollback() {
    static const std::string statement = "ROLLBACK";
    sql_answer_scope answer;
    // This bypasses execute, so statement_hook is not called and a failure is only traced;
    // rollback never throws.
    if (mysql_real_query(connection_, statement.data(), statement.size()) != 0)
        trace(2, "ROLLBACK failed: %s", mysql_error(connection_));
}

std::unique_ptr<udb_recordset> sql_database::query(const std::string& statement) {
    trace(2, "sql_database::query(%s)", statement.c_str());
    sql_answer_scope answer;  // the statement and its rows
    execute(statement);
    // mysql_store_result gives null both for a statement without rows and on failure; the error
    // number tells them apart. With 0, null goes back to the caller.
    MYSQL_RES* result = mysql_store_result(connection_);
    if (!result) {
        if (mysql_errno(connection_) != 0) throw sql_exception(connection_);
        return nullptr;
    }
    // The result set is handed to the recordset and not freed here.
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
            // The row is (Variable_name, Value). A Value of "67108864" gives 67108864; a
            // non-numeric or missing value leaves 0.
            if (!rows->is_eof() && rows->get_item() && rows->get_item()->size() >= 2)
                size = std::strtoull((*rows->get_item())[1].to_string().c_str(), nullptr, 10);
        }
        max_statement_size_ = size;
    }
    return *max_statement_size_;
}

bool sql_database::local_load_available() {
    // These tests come before the cache, so clearing use_local_load turns loading off at once even
    // after a positive answer.
    if (!use_local_load || dialect_.version < sql_ver_4_1_1) return false;
    if (!local_load_) {
        bool on = false;
        if (auto rows = query("SHOW VARIABLES LIKE 'local_infile'")) {
            rows->reset();
            if (!rows->is_eof() && rows->get_item() && rows->get_item()->size() >= 2)
                on = tk_iequal((*rows->get_item())[1].to_string(), "ON");
        }
        local_load_ = on;
    }
    return *local_load_;
}

std::unique_ptr<udb_recordset> sql_database::create_table(const std::string& name, const udb_schema& schema,
                                                          const udb_indexes& indexes) {
    return create_table(*plan_table(name, schema, indexes));
}

std::unique_ptr<udb_table_plan> sql_database::plan_table(const std::string& name, const udb_schema& schema,
                                                         const udb_indexes& indexes) {
    return plan_table(name, schema, indexes, udb_table_details());
}

std::unique_ptr<udb_table_plan> sql_database::plan_table(const std::string& name, const udb_schema& schema,
                                                         const udb_indexes& indexes, const udb_table_details& details) {
    // constraint_names_ is shared by every plan of this database, so names given to one table are
    // never given to another.
    std::unique_ptr<sql_table_plan> plan =
        sql_plan_table(dialect_, name, schema, indexes, false, details, &constraint_names_);
    names_map.add_fn_map(name, plan->column_map);
    return plan;
}

std::unique_ptr<udb_recordset> sql_database::create_table(const udb_table_plan& plan) {
    trace(2, "sql_database::create_table(%s)", plan.name.c_str());
    TK_MAIL_ASSERT(!(mode & sql_mode_read_only_bit));
    // An existing table is reopened as the server has it, and the plan is not used.
    if (is_table_exist(plan.name)) {
        TK_MAIL_ASSERT(mode == udb_mode_keep);
        return get_table(plan.name, udb_mode_keep);
    }
    // Only an sql_table_plan can write its CREATE statement.
    const auto* sql_plan = dynamic_cast<const sql_table_plan*>(&plan);
    TK_MAIL_ASSERT(sql_plan != nullptr);
    // An unfinished table says so in its comment; its writer's finish() gives it its description.
    std::string statement =
        marks_unfinished() ? sql_plan->create_statement(nullptr, sql_unfinished_comment) : sql_plan->create_statement();
    trace(2, "Run SQL query: %s\n", statement.c_str());
    execute(statement);
    // What the server changed of the definition (a key it shortened, a type it replaced) is said.
    std::vector<udb_notice> warned;
    // Warnings are read immediately after the CREATE, before any other statement, and each becomes
    // a notice on the returned writer.
    for (std::string& text : warning_texts()) warned.push_back({"the table", "was created with a warning: " + text});
    // The name is listed in the spelling of the plan.
    tables.push_back(plan.name);
    names_map.add_fn_map(plan.name, plan.column_map);
    // create_relationships and created_indexes look this up to decide whether a child table needs
    // an index for its key.
    created_indexes_[plan.name] = plan.indexes;
    auto table = std::make_unique<sql_recordset>(*this, plan);
    table->add_notices(std::move(warned));
    table->unfinished = marks_unfinished();
    return table;
}

void sql_database::mark_reused(sql_recordset& table, const std::string& description) {
    if (!marks_unfinished()) return;
    // The comment it has now comes back with its last row; a table an earlier run left
    // unfinished gets the source's description instead of the mark.
    std::string kept = description;
    if (auto rows = query("SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                          "TABLE_NAME = '" +
                          sql_escape_text(table.name) + "'")) {
        rows->reset();
        if (!rows->is_eof() && rows->get_item() && rows->get_item()->size() >= 1) {
            const std::string comment = (*rows->get_item())[0].to_string();
            // A comment that is already the mark, left by an interrupted run, keeps `description`.
            // Any other comment replaces it, even an empty one: "" differs from the mark, so "" is
            // restored at finish.
            if (comment != sql_unfinished_comment) kept = comment;
        }
    }
    // The mark is written only after the old comment is read, so that read sees the table's own
    // comment.
    execute("ALTER TABLE " + dialect_.quote_name(table.name) +
            " COMMENT=" + sql_comment_literal(sql_unfinished_comment));
    table.comment = kept;
    table.unfinished = true;
}

bool sql_database::is_table_unfinished(const std::string& name) {
    // Only servers that keep every type are ever given the mark, so no catalogue query is needed
    // on others.
    if (!dialect_.keeps_every_type()) return false;
    if (!unfinished_) {
        // Emplaced before the query so that an empty answer is cached too and not asked again.
        unfinished_.emplace();
        auto rows = query(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_COMMENT = '" +
            std::string(sql_unfinished_comment) + "'");
        if (rows)
            for (rows->reset(); !rows->is_eof(); rows->next())
                unfinished_->push_back((*rows->get_item())[0].to_string());
    }
    // Compared without case, because the caller's spelling may differ from the server's.
    for (const std::string& table : *unfinished_)
        if (tk_iequal(table, name)) return true;
    return false;
}

void sql_database::adopt_table(const udb_table_plan& plan) {
    udb_database::adopt_table(plan);
    // An adopted table's indexes are recorded as if it had been created here, so created_indexes
    // finds them.
    created_indexes_[plan.name] = plan.indexes;
}

const udb_indexes* sql_database::created_indexes(const std::string& table) const {
    // This is a linear scan ignoring case. A map lookup compares case-sensitively: asking for
    // "Orders" would miss a key stored as "orders".
    for (const auto& [table_name, table_indexes] : created_indexes_)
        if (tk_iequal(table_name, table)) return &table_indexes;
    return nullptr;
}

bool sql_database::delete_tab(const std::string& name) {
    trace(2, "sql_database::delete_tab (%s)", name.c_str());
    TK_MAIL_ASSERT(!(mode & sql_mode_read_only_bit));
    TK_MAIL_ASSERT(is_table_exist(name));
    std::string server_name = name;
    // The DROP uses the server's spelling: asked for "orders" while the server listed "Orders", it
    // drops `Orders`. The name as given is used only when none matches.
    for (const std::string& table : tables)
        if (tk_iequal(table, name)) {
            server_name = table;
            break;
        }
    execute("DROP TABLE " + dialect_.quote_name(server_name));
    // Only the first match is erased; the loop stops at once because erase invalidates the
    // iterator.
    for (auto created = created_indexes_.begin(); created != created_indexes_.end(); ++created) {
        if (tk_iequal(created->first, name)) {
            created_indexes_.erase(created);
            break;
        }
    }
    // The base class removes the name from its own bookkeeping, and its result is what the caller
    // gets.
    return udb_database::delete_tab(name);
}

std::unique_ptr<udb_recordset> sql_database::get_table(const std::string& name, int32_t /*open_mode*/) {
    trace(2, "sql_database::get_table (%s)", name.c_str());
    TK_MAIL_ASSERT(is_table_exist(name));
    // Table names may be case-sensitive on the server: use the spelling the server listed.
    for (const std::string& table : tables)
        if (tk_iequal(table, name)) return std::make_unique<sql_recordset>(*this, table, relationships);
    // Reached only when no listed name matches ignoring case.
    return nullptr;
}
