/*
 * Writes a conversion's output as a MySQL script file instead of sending it to a server. dmp_file
 * wraps a stdio stream with a 64 KB buffer and turns any failed write, flush or close into a
 * thrown exception, after which every later write fails too. dmp_database writes the header in its
 * constructor. Each create_table then writes the table's DROP/CREATE, comment blocks and LOCK
 * TABLES, and close() writes the pending UNLOCK TABLES and the closing settings, then closes the
 * file. dmp_recordset writes one table's INSERTs straight into its database's file and opens the
 * row section (DISABLE KEYS, autocommit off) on the first row. rows_table_ and tables_locked_ are
 * single states shared by all recordsets, so tables must be written one after another.
 */
#include "sql_dump.h"

#include <cerrno>
#include <cstring>

#include "sql_engine.h"
#include "sql_fk.h"
#include "sql_init.h"
#include "sql_util.h"
#include "tk_error_converter.h"
#include "tk_exception.h"
#include "tk_trace.h"

namespace {

// Bytes buffered between writes to the disk.
constexpr size_t dmp_buffer_size = 64 * 1024;

}  // namespace

// Each byte below 0x20 or equal to 0x7F becomes a blank; bytes from 0x80 up are kept, so UTF-8
// text passes unchanged. For example "a\nb" becomes "a b".
std::string dmp_comment_text(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return safe;
}

// --- dmp_file -------------------------------------------------------------------------------

dmp_file::dmp_file(const std::string& path) : path_(path) {
    // c_str() would cut a path with an embedded NUL short, so another file would be opened. fail
    // throws, so the constructor never completes and no destructor runs.
    if (path_.find('\0') != std::string::npos) fail(EINVAL);
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
        // errno is copied at once, before building the exception can overwrite it.
        const int error_number = errno;
        tk_exception_ex error(error_number);
        error.message = "Cannot create the dump file '" + path_ + "': " + error.message;
        throw error;
    }
    // setvbuf is only valid before any other operation on the stream, hence right after fopen.
    std::setvbuf(file_, nullptr, _IOFBF, dmp_buffer_size);
}

dmp_file::~dmp_file() {
    if (!file_) return;
    // A close failure is traced only when no write had failed, since fail already traced that one.
    if (std::fclose(file_) != 0 && !failed_) trace(3, "Cannot close the dump file '%s'", path_.c_str());
    file_ = nullptr;
}

// failed_ is set before throwing, so good() turns false and later write and close calls raise EIO.
// The dmp_database destructor then leaves the file unfinished.
void dmp_file::fail(int error_number) {
    failed_ = true;
    tk_exception_ex error(error_number);
    error.message = "Cannot write the dump file '" + path_ + "': " + error.message;
    trace(3, "%s", error.message.c_str());
    throw error;
}

void dmp_file::write(std::string_view text) {
    if (!file_) fail(EBADF);
    if (failed_) fail(EIO);
    if (text.empty()) return;
    // errno is cleared so that a short fwrite that sets no errno is reported as EIO rather than as
    // a stale number.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno ? errno : EIO);
}

void dmp_file::close() {
    if (!file_) fail(EBADF);
    if (failed_) fail(EIO);
    errno = 0;
    // The flush is done apart from fclose so that its errno is kept separately from the close's.
    const bool flushed = std::fflush(file_) == 0;
    const int flush_error = errno;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    // file_ is cleared before either failure is raised, so the destructor never closes the stream
    // a second time; later calls fail with EBADF.
    file_ = nullptr;
    // fail does not return, so when both steps fail only the flush error is raised.
    if (!flushed) fail(flush_error ? flush_error : EIO);
    if (!closed) fail(close_error ? close_error : EIO);
}

// --- dmp_database ---------------------------------------------------------------------------

dmp_database::dmp_database(const std::string& file_name, const dmp_options& options)
    : dmp_database(file_name, options, sql_engine::instance().dialect(), tk_now()) {}

dmp_database::dmp_database(const std::string& file_name, const dmp_options& options, const tk_local_time& creation_date)
    : dmp_database(file_name, options, sql_engine::instance().dialect(), creation_date) {}

dmp_database::dmp_database(const std::string& file_name, const dmp_options& options, const sql_dialect& dialect)
    : dmp_database(file_name, options, dialect, tk_now()) {}

dmp_database::dmp_database(const std::string& file_name, const dmp_options& options, const sql_dialect& dialect,
                           const tk_local_time& creation_date, const std::string& write_path)
    : udb_database(file_name, 1),
      file_(write_path.empty() ? file_name : write_path),
      options_(options),
      dialect_(dialect) {
    // for_current_server_ is set while writing the header, and every later step reads it.
    write_header(creation_date);
}

dmp_database::~dmp_database() {
    // closed_ is set by close() even when it threw, so a failed close is not retried here.
    if (closed_) return;
    try {
        // Only a file whose writes all succeeded is finished; a failed one is left as it is.
        if (file_.good()) close();
    } catch (const std::exception& error) {
        trace(3, "dmp_database::dtor: %s", error.what());
    } catch (...) {
        trace(3, "dmp_database::dtor: unknown error");
    }
}

void dmp_database::write_line(std::string_view text) {
    // The text and its line break are joined so they go to the file in one write.
    std::string line(text);
    line += options_.line_break();
    file_.write(line);
}

void dmp_database::unlock_if_locked() {
    // ENABLE KEYS and COMMIT of the pending rows are written before UNLOCK TABLES.
    end_rows();
    if (!tables_locked_) return;
    write_line("UNLOCK TABLES;");
    tables_locked_ = false;
}

void dmp_database::end_rows() {
    if (rows_table_.empty()) return;
    const std::string table = std::move(rows_table_);
    // rows_table_ is empty before anything is written, so if a write throws, the rows are not
    // ended a second time for this table.
    rows_table_.clear();
    write_line("/*!40000 ALTER TABLE " + table + " ENABLE KEYS */;");
    write_line("COMMIT;");
}

void dmp_database::write_header(const tk_local_time& creation_date) {
    if (options_.dmp_ins_com) {
        char date[32];
        // Month first, then day, then the four-digit year, each zero-padded; 32 bytes hold any
        // three int fields in this form.
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", creation_date.month, creation_date.day, creation_date.year);
        write_line("# File name: " + dmp_comment_text(name));
        write_line(std::string("# Creation date: ") + date);
        write_line("# Created by " + dmp_comment_text(options_.dump_banner));
        write_line("# --------------------------------------------------");
        write_line(std::string("# More conversion tools at ") + tk_web_address);
    }
    // Current servers take the script as written only with these session settings; older
    // servers skip the version comments.
    for_current_server_ = dialect_.version >= sql_ver_4_1_1;
    if (for_current_server_) {
        write_line("/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;");
        write_line("/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;");
        write_line("/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;");
        write_line("/*!40101 SET NAMES " + dialect_.charset_name() + " */;");
        write_line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='" + dialect_.session_sql_mode() + "' */;");
        // Foreign-key checks stay off for the whole script, so tables can be created and filled in
        // any order. write_footer restores the saved value.
        write_line("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
    } else {
        // The texts are UTF-8 whatever server the dump is for: a server that knows character
        // sets (from 4.1.1; 4-byte characters from 5.5.3) reads them so, whatever its client's
        // own; older servers skip the version comments.
        write_line("/*!40101 SET NAMES utf8 */;");
        // A 5.5.3 or later server runs both lines and ends on utf8mb4; a 4.1.1 to 5.5.2 server
        // runs only the first.
        write_line("/*!50503 SET NAMES utf8mb4 */;");
    }
    // The database statements are written only when both the database and the table-creation
    // options are set.
    if (options_.dmp_ins_db && options_.dmp_ins_tab) {
        std::string database = tk_fname(name).name;
        if (!dialect_.uses_backticks()) {
            // Without quoting a name is safe only when it follows the old rule.
            auto validator = dialect_.create_dn_validator();
            // The validator's safe name replaces the database name only when the name is refused.
            if (!validator->is_acceptable(database)) database = validator->get_safe_name(database);
        }
        const std::string quoted = dialect_.quote_name(database);
        write_line("");
        write_line("DROP DATABASE IF EXISTS " + quoted + ";");
        write_line("CREATE DATABASE " + quoted + ";");
        write_line("USE " + quoted + ";");
    }
}

void dmp_database::write_footer() {
    // The footer restores only what the header saved, so it exists only for a current-server dump.
    if (!for_current_server_) return;
    write_line("");
    write_line("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
    write_line("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
    write_line("/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;");
    write_line("/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;");
    write_line("/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;");
}

void dmp_database::close() {
    if (closed_) return;
    // closed_ is set before any write, so a failure part-way is raised here and the destructor
    // does not try again.
    closed_ = true;
    unlock_if_locked();
    write_footer();
    file_.close();
}

std::unique_ptr<udb_recordset> dmp_database::create_table(const std::string& table_name, const udb_schema& schema,
                                                          const udb_indexes& indexes) {
    return create_table(*plan_table(table_name, schema, indexes));
}

std::unique_ptr<udb_table_plan> dmp_database::plan_table(const std::string& table_name, const udb_schema& schema,
                                                         const udb_indexes& indexes) {
    return plan_table(table_name, schema, indexes, udb_table_details());
}

std::unique_ptr<udb_table_plan> dmp_database::plan_table(const std::string& table_name, const udb_schema& schema,
                                                         const udb_indexes& indexes, const udb_table_details& details) {
    // Passing constraint_names_ keeps CHECK constraint names unique across all tables of the dump.
    // The same set later names the foreign keys.
    std::unique_ptr<sql_table_plan> plan =
        sql_plan_table(dialect_, table_name, schema, indexes, true, details, &constraint_names_);
    names_map.add_fn_map(table_name, plan->column_map);
    return plan;
}

std::unique_ptr<udb_recordset> dmp_database::create_table(const udb_table_plan& plan) {
    const std::string& table_name = plan.name;
    trace(2, "dmp_database::create_table(%s)", table_name.c_str());
    TK_MAIL_ASSERT(!is_table_exist(table_name));
    TK_MAIL_ASSERT(!closed_);
    const auto* sql_plan = dynamic_cast<const sql_table_plan*>(&plan);
    TK_MAIL_ASSERT(sql_plan != nullptr);
    const std::string quoted = dialect_.quote_name(table_name);
    const std::string comment_name = dmp_comment_text(table_name);

    // The previous table's rows and lock are ended first, so at most one row section and one LOCK
    // TABLES are open at a time.
    unlock_if_locked();

    if (options_.dmp_ins_tab) {
        if (options_.dmp_ins_com) {
            write_line("");
            write_line("#");
            write_line("# Table structure for table '" + comment_name + "'");
            write_line("#");
            write_line("");
        }
        write_line("DROP TABLE IF EXISTS " + quoted + ";");
        // The plan is given the dump's line break, so a multi-line CREATE TABLE uses the same line
        // ends as the rest of the file.
        write_line(sql_plan->create_statement(options_.line_break()) + ";");
    }
    if (options_.dmp_ins_com) {
        write_line("");
        write_line("#");
        write_line("# Dumping data for table '" + comment_name + "'");
        write_line("#");
        write_line("");
    }
    if (options_.dmp_loc_wri) {
        write_line("LOCK TABLES " + quoted + " WRITE;");
        // The next create_table, query, create_relationships or close writes the matching UNLOCK
        // TABLES.
        tables_locked_ = true;
    }

    // The names are recorded also when no CREATE TABLE is written.
    tables.push_back(table_name);
    names_map.add_fn_map(table_name, plan.column_map);
    // create_relationships looks these indexes up through written_indexes to decide whether a
    // foreign key needs an index of its own.
    index_map_[table_name] = plan.indexes;
    // The recordset holds a reference to this database and writes through its file.
    auto table = std::make_unique<dmp_recordset>(*this, table_name, plan.schema);
    for (const udb_index& index : plan.indexes) table->add_index(index);
    return table;
}

std::unique_ptr<udb_recordset> dmp_database::get_table(const std::string& /*name*/, int32_t /*open_mode*/) {
    TK_MAIL_ASSERT(!"a dump cannot be read back");
    // Reached only when the assertion does not stop the run.
    return nullptr;
}

std::unique_ptr<udb_recordset> dmp_database::query(const std::string& statement) {
    trace(2, "dmp_database::query(%s)", statement.c_str());
    unlock_if_locked();
    write_line(statement + ";");
    return nullptr;
}

const udb_indexes* dmp_database::written_indexes(const std::string& table) const {
    // The search is linear and case-insensitive because the map's keys compare case-sensitively.
    // The first match in key order wins.
    for (const auto& [table_name, table_indexes] : index_map_)
        if (tk_iequal(table_name, table)) return &table_indexes;
    return nullptr;
}

void dmp_database::create_relationships(const udb_relationships& relationships) {
    trace(2, "dmp_database::create_relationships");
    // Below 3.23.6 no foreign-key statement is written at all; the relationships are only traced.
    if (dialect_.version < sql_ver_3_23_6) {
        trace(2, "This version of MySQL (%08X) doesn't support Foreign Keys", dialect_.version);
        return;
    }
    unlock_if_locked();
    write_line("");
    // Checks are off while the constraints are added, so rows already written need not match yet.
    write_line("SET FOREIGN_KEY_CHECKS = 0;");
    for (const udb_relationship& relationship : relationships) {
        const sql_fk_statements statements(dialect_, names_map, relationship);
        trace(2, "Processing FK '%s'", statements.child.c_str());
        const udb_indexes* child_indexes = written_indexes(statements.child);
        // An index is written when the child table was not created by this dump or has no index on
        // the child columns.
        if (!child_indexes || !child_indexes->has_index_on_fields(statements.child_columns))
            write_line(statements.add_index() + ";");
        else
            trace(2, "Child index for table '%s' exists", statements.child.c_str());
        const std::string key_name = constraint_names_.name_for(relationship.name);
        write_line(statements.add_constraint(key_name) + ";");
        note_relationship_name(relationship, key_name);
    }
    write_line("SET FOREIGN_KEY_CHECKS = 1;");
}

// --- dmp_recordset --------------------------------------------------------------------------

dmp_recordset::dmp_recordset(dmp_database& database, const std::string& name, const udb_schema& fields)
    : udb_recordset(name, true), database_(database) {
    trace(1, "dmp_recordset::dmp_recordset(%s)", name.c_str());
    // Each column is copied, so the recordset's schema owns its own t_ftd objects apart from the
    // caller's schema.
    for (const t_ftd* field : fields) schema.push_back(std::make_unique<t_ftd>(*field));
    // The builder is made only after the copy loop, from the completed schema.
    inserts_ = std::make_unique<sql_insert_builder>(database.dialect(), name, schema);
}

dmp_recordset::~dmp_recordset() = default;

void dmp_recordset::begin_rows() {
    // A loader takes the rows of a current-server dump fastest with the keys disabled (MyISAM)
    // and in one transaction (InnoDB).
    if (!database_.for_current_server_ || !database_.rows_table_.empty()) return;
    // The quoted name is kept for end_rows' ENABLE KEYS.
    database_.rows_table_ = database_.dialect_.quote_name(name);
    database_.write_line("/*!40000 ALTER TABLE " + database_.rows_table_ + " DISABLE KEYS */;");
    database_.write_line("SET autocommit=0;");
}

void dmp_recordset::append_record(const udb_record& record) {
    trace(1, "dmp_recordset::append_record");
    TK_MAIL_ASSERT(record.size() == schema.size());
    begin_rows();
    // The end of the line is written apart: a long row's statement is not copied to add it.
    database_.file_.write(inserts_->insert(record));
    database_.file_.write(std::string(";") + database_.options_.line_break());
    ++rec_count;
}

bool dmp_recordset::append_batch(const udb_batch& batch) {
    trace(1, "dmp_recordset::append_batch(%zu rows)", batch.size());
    // Older servers, or extended_insert off, get one INSERT per row through append_record.
    if (!database_.for_current_server_ || !database_.options_.extended_insert) {
        for (const auto& row : batch.rows) append_record(*row);
        return true;
    }
    begin_rows();
    const std::string end_of_statement = std::string(";") + database_.options_.line_break();
    std::string statement;
    for (const auto& row : batch.rows) {
        TK_MAIL_ASSERT(row->size() == schema.size());
        // The statement is written once it has reached the budget, checked before each row is
        // added, so a statement can pass the budget by one row. At 1,048,000 bytes (under
        // 1,048,576) a 2,000-byte row is still added, giving 1,050,000. The next row then starts a
        // new INSERT. A single row larger than the budget becomes an INSERT of its own.
        if (!statement.empty() && statement.size() >= dmp_statement_budget) {
            database_.file_.write(statement);
            database_.file_.write(end_of_statement);
            statement.clear();
        }
        // head() starts each statement; every later row in it is joined by a comma.
        if (statement.empty())
            statement = inserts_->head();
        else
            statement += ',';
        inserts_->append_values(statement, *row);
        ++rec_count;
    }
    // An empty batch writes no INSERT, though begin_rows may already have written DISABLE KEYS.
    if (!statement.empty()) {
        database_.file_.write(statement);
        database_.file_.write(end_of_statement);
    }
    return true;
}

// The pending UNLOCK TABLES is not written here; it waits for the next create_table, query,
// create_relationships or close.
void dmp_recordset::finish() { database_.end_rows(); }
