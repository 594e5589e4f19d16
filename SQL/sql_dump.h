// sql_dump: the dump-file writer. dmp_database writes a MySQL script (header, database
// statements, one DROP/CREATE TABLE per table, LOCK/UNLOCK TABLES, one INSERT per row, foreign
// keys) that the conversion loop drives exactly as it drives the direct writer.
//
// The dialect is the one the front end names (nothing connects): backticks from 3.23.6, InnoDB
// with the dialect's InnoDB flag, ENGINE= from 4.0.18, and for current servers (from 4.1.1)
// version comments that set the character set, the session sql_mode and foreign-key checks at
// the start and restore them at the end, a default character set per table, and rows in
// multi-row INSERTs.
//
// Every write is checked: a file that cannot be created or written (a full disk) raises a
// level-1 exception, which ends the run; no shortened dump is ever reported as done.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dmp_options.h"
#include "sql_builder.h"
#include "sql_dialect.h"
#include "sql_fk.h"
#include "tk_util.h"
#include "udb_database.h"

//! The dump file: written in binary mode (no translation of line ends), truncating an existing
//! file. Every write is checked.
class dmp_file {
public:
    //! Creates the file; a failure raises a level-1 tk_exception_ex naming the file.
    explicit dmp_file(const std::string& path);
    //! Closes the file if still open; a failure is traced, never raised.
    ~dmp_file();
    dmp_file(const dmp_file&) = delete;
    dmp_file& operator=(const dmp_file&) = delete;

    //! Writes the bytes; a failure raises a level-1 tk_exception_ex naming the file, and every
    //! later write fails too.
    void write(std::string_view text);
    //! Writes out what is buffered and closes the file; a failure raises as write does.
    void close();
    //! No write has failed and the file is open.
    bool good() const { return file_ && !failed_; }
    const std::string& path() const { return path_; }

private:
    [[noreturn]] void fail(int error_number);

    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

class dmp_recordset;

//! A dump file as a database. Its name is the dump file name, its open mode 1 (nothing can be
//! read back). Written in the dialect given (the version the front end names). Used by one thread
//! at a time; tables are written one after another (a table's rows before the next create_table).
//!
//! For a current server (from 4.1.1) the rows of a table go into multi-row INSERTs of up to about
//! 1 MB (or one row per INSERT when the options ask for it), between ALTER TABLE ... DISABLE KEYS
//! and ENABLE KEYS in version comments, in one transaction per table (autocommit off, COMMIT
//! after the rows), as a loader takes them fastest. Older servers get one INSERT per row.
class dmp_database : public udb_database {
public:
    //! Creates the file and writes the header (with the local date) and the database statements.
    //! A file that cannot be created raises a level-1 exception.
    dmp_database(const std::string& file_name, const dmp_options& options, const sql_dialect& dialect);
    //! The same with a given creation date for the header (tests), written into `write_path`
    //! when one is given (`file_name` still names the dump and its database).
    dmp_database(const std::string& file_name, const dmp_options& options, const sql_dialect& dialect,
                 const tk_local_time& creation_date, const std::string& write_path = std::string());
    //! The same in the dialect of the process's engine. REQUIRES: an sql_engine instance.
    dmp_database(const std::string& file_name, const dmp_options& options);
    dmp_database(const std::string& file_name, const dmp_options& options, const tk_local_time& creation_date);
    //! Finishes the file like close() when that was not called; failures are traced, never
    //! raised, and nothing is written once a write has failed.
    ~dmp_database() override;

    //! plan_table and create_table of the plan.
    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& schema,
                                                const udb_indexes& indexes) override;
    //! The table as the dialect creates it (sql_plan_table); its replaced column names go to
    //! `names_map`.
    std::unique_ptr<udb_table_plan> plan_table(const std::string& name, const udb_schema& schema,
                                               const udb_indexes& indexes) override;
    //! The same with the table's CHECK constraints and description (sql_plan_table); the
    //! constraints are named apart from every other constraint of the database.
    std::unique_ptr<udb_table_plan> plan_table(const std::string& name, const udb_schema& schema,
                                               const udb_indexes& indexes, const udb_table_details& details) override;
    //! Writes DROP TABLE and CREATE TABLE (create-tables option), the comment blocks (comments
    //! option) and LOCK TABLES (lock option); returns the table's writer, owned by the caller,
    //! which must not outlive the database. A table written twice is an internal error.
    //! REQUIRES: a plan of sql_plan_table.
    std::unique_ptr<udb_recordset> create_table(const udb_table_plan& plan) override;
    //! A dump cannot be read back: internal error.
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t open_mode) override;
    //! Writes the statement (after a pending UNLOCK TABLES) followed by ";"; returns null.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override;
    //! Writes the foreign keys (from 3.23.6), each after an index on its child columns when the
    //! child table was written without one.
    void create_relationships(const udb_relationships& relationships) override;

    //! Ends the dump: the pending UNLOCK TABLES, the closing settings of a current-server dump,
    //! and the file closed. A failure raises a level-1 exception. The conversion calls it when
    //! its run is complete, so that a failure at the last write is reported.
    void close();

    const dmp_options& options() const { return options_; }
    const sql_dialect& dialect() const { return dialect_; }
    //! A LOCK TABLES is pending its UNLOCK TABLES.
    bool tables_locked() const { return tables_locked_; }

private:
    friend class dmp_recordset;

    void write_line(std::string_view text);
    void unlock_if_locked();
    //! Ends the rows of the table being written (ENABLE KEYS and COMMIT of a current-server dump)
    //! when they were begun.
    void end_rows();
    void write_header(const tk_local_time& creation_date);
    void write_footer();
    const udb_indexes* written_indexes(const std::string& table) const;

    dmp_file file_;
    dmp_options options_;
    sql_dialect dialect_;
    std::map<std::string, udb_indexes> index_map_;  //!< indexes of every table written
    bool for_current_server_ = false;               //!< the settings comments were written (version from 4.1.1)
    bool tables_locked_ = false;
    std::string rows_table_;                 //!< the quoted table whose rows were begun (DISABLE KEYS), or empty
    sql_constraint_names constraint_names_;  //!< constraint names given out (CHECK, foreign keys)
    bool closed_ = false;
};

//! The writer of one table of a dump: append_record writes one INSERT, append_batch the rows of
//! a batch (see dmp_database). Its schema holds copies of the destination columns; its indexes
//! are the destination indexes. The cursor is the base one (no rows). REQUIRES: the database
//! (and its file) outlives the recordset.
class dmp_recordset : public udb_recordset {
public:
    dmp_recordset(dmp_database& database, const std::string& name, const udb_schema& fields);
    ~dmp_recordset() override;

    //! Writes "INSERT INTO table VALUES(...);". REQUIRES: one value per column (internal error
    //! otherwise).
    void append_record(const udb_record& record) override;
    //! Writes the rows; always true (a dump refuses nothing; a failed write raises).
    bool append_batch(const udb_batch& batch) override;
    //! Ends the table's rows (ENABLE KEYS and COMMIT of a current-server dump).
    void finish() override;
    //! What the target does not keep of the values written (once per column).
    std::vector<udb_notice> take_notices() override { return inserts_->take_notices(); }
    std::string row_statement(const udb_record& record) override {
        return record.size() == schema.size() ? inserts_->insert(record) : std::string();
    }

private:
    void begin_rows();

    dmp_database& database_;
    std::unique_ptr<sql_insert_builder> inserts_;  //!< made once the schema is complete
};

//! Largest multi-row INSERT of a dump, in bytes (a loader reads statements of this size at once).
inline constexpr size_t dmp_statement_budget = 1024 * 1024;

//! A text for a dump comment line: line breaks and other control characters become blanks, so
//! that the text cannot end its comment.
std::string dmp_comment_text(std::string_view text);
