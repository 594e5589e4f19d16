// sql_database: the direct writer's database, a database on a running MySQL server reached
// through the engine's connection. It creates, drops and opens tables, runs statements and
// creates foreign keys.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sql_builder.h"
#include "sql_dialect.h"
#include "sql_exception.h"
#include "sql_fk.h"
#include "tk_exception.h"
#include "udb_database.h"

//! Open modes of a server database (the base member `mode`): 2 a database just created; 4 an
//! existing database to be overwritten; 8 an existing database whose tables are kept (append
//! mode: create_table reuses an existing table, foreign keys are not created); the bit 1 marks
//! a database that must not be changed (create_table and delete_tab refuse it).
inline constexpr int32_t sql_mode_created = 2;
inline constexpr int32_t sql_mode_read_only_bit = 1;
//! The table comment of a table whose rows are being written (sql_database::mark_unfinished).
inline constexpr const char* sql_unfinished_comment = "conversion not finished: rows may be missing";

//! A database on the server, written in the dialect given. REQUIRES: a connection on which this
//! database is selected, which outlives the object. Recordsets it returns belong to the caller
//! and must not outlive it. Used by one thread at a time.
class sql_recordset;

class sql_database : public udb_database {
public:
    //! Where the failure of one foreign key is reported: the context names the key ("Foreign
    //! key 'name'", or the source child table when the key has no name) and the error is the
    //! level-0 "Can't create foreign key..." exception. The conversion driver sets it to its
    //! error handler (set_context, then handle); the sink may throw (tk_final_exception when
    //! the user aborts), which ends create_relationships after FOREIGN_KEY_CHECKS is restored.
    using fk_error_sink = std::function<void(const std::string& context, const tk_exception& error)>;

    //! Lists the database's tables (mysql_list_tables); a failure raises sql_exception.
    //! `owns_connection`: the database closes the connection when it goes (a worker's).
    sql_database(const std::string& name, MYSQL* connection, int32_t mode, const sql_dialect& dialect,
                 bool owns_connection = false);
    //! The same in the dialect of the process's engine. REQUIRES: an sql_engine instance.
    sql_database(const std::string& name, MYSQL* connection, int32_t mode);
    ~sql_database() override;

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
    //! Creates the planned table (one CREATE TABLE: column and index chunks, the table type and,
    //! for servers from 4.1.1, the default character set) and returns its writer, whose schema
    //! and indexes are the plan's: nothing is read back. An existing table is returned as the
    //! server has it in mode 8 and is an internal error in any other mode; so is a database of
    //! mode bit 1. A failed statement raises sql_exception. REQUIRES: a plan of sql_plan_table.
    std::unique_ptr<udb_recordset> create_table(const udb_table_plan& plan) override;
    //! Lists the table and remembers the indexes of its plan (for the foreign keys).
    void adopt_table(const udb_table_plan& plan) override;
    //! DROP TABLE; an unknown table (or mode bit 1) is an internal error.
    bool delete_tab(const std::string& name) override;
    //! The existing table read back from the server (columns, defaults, indexes, foreign keys);
    //! an unknown table is an internal error. `open_mode` is not used.
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t open_mode) override;
    //! Runs the statement (with its length); returns its rows as an sql_tmp_recordset when it has
    //! a result set, otherwise null. A failure raises sql_exception.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override;
    //! Creates the foreign keys with ALTER TABLE (servers from 3.23.44), adding an index on the
    //! child columns first when the child has none. A child table this run did not create (one
    //! kept in mode 8) gets a key it does not have yet, checked against its rows; one it has
    //! already is left alone. Each key fails on its own: the failure ("Can't create foreign key:
    //! " and why) goes to the fk error sink and the next key is tried. A lost connection raises.
    void create_relationships(const udb_relationships& relationships) override;

    //! The session stops checking foreign keys (FOREIGN_KEY_CHECKS = 0) until the key phase:
    //! rows copied into tables that have keys already (a run into existing tables) arrive in list
    //! order, a child's before its parent's, as a dump loads them. create_relationships turns
    //! the checks on again, and says which rows a kept table's key does not find.
    void copy_without_key_checks();
    //! The tables rows were merged into by this run (their keys existed before it): the key phase
    //! counts their rows whose parent row is missing.
    std::vector<std::string> merged_tables;
    //! After the key phase: for every key a table of merged_tables has on the server, its rows
    //! without a parent row are counted, and said through the fk error sink (one line a key).
    //! Servers from 5.0. A failed statement raises sql_exception.
    void check_merged_tables();

    //! Sets the sink of foreign-key failures (see fk_error_sink); without one a failure is only
    //! traced.
    void set_fk_error_sink(fk_error_sink sink) { fk_error_sink_ = std::move(sink); }

    //! The largest statement the server accepts (its max_allowed_packet), read once.
    uint64_t max_statement_size();
    //! Test seam: the limit as if the server had said it.
    void set_max_statement_size(uint64_t size) { max_statement_size_ = size; }

    //! Tables created from now on carry a table comment (sql_unfinished_comment) until their
    //! writer's finish(), so that a table an interrupted run left behind is recognised
    //! afterwards (is_table_unfinished). Only on servers that change a comment without copying
    //! the table (those that keep every type).
    bool mark_unfinished = false;
    //! An existing table whose rows are being added to (a merge) carries the unfinished mark
    //! too, until its writer's finish() gives it back the comment it had; `description` is the
    //! comment it gets when that was the mark already. Only where marks_unfinished().
    void mark_reused(sql_recordset& table, const std::string& description);
    //! True when the table carries the unfinished mark (the server's catalogue is read once).
    bool is_table_unfinished(const std::string& name) override;

    //! Batches go as LOAD DATA LOCAL fed from memory where the server allows it (its
    //! local_infile), INSERT statements otherwise.
    bool use_local_load = true;
    //! True while LOAD DATA LOCAL is to be used: asked of the server once; a refusal turns it off.
    bool local_load_available();
    void local_load_refused() { local_load_ = false; }

    MYSQL* connection() const { return connection_; }
    const sql_dialect& dialect() const { return dialect_; }
    //! The indexes a table was created with in this run (null for a table not created here).
    const udb_indexes* created_indexes(const std::string& table) const;

    //! The unfinished mark is part of CREATE TABLE (mark_unfinished on a server that takes it).
    bool marks_unfinished() const { return mark_unfinished && dialect_.keeps_every_type(); }

    //! Runs a statement that returns no rows (mysql_real_query); a failure raises sql_exception.
    void execute(const std::string& statement);
    //! True when the last statement raised a warning or an error note the server keeps
    //! (mysql_warning_count, then SHOW WARNINGS; notes do not count).
    bool has_warnings();
    //! The first warning of the last statement as an error (level 0, its code, class bad_data),
    //! or nothing when it raised none.
    std::optional<sql_exception> take_warning();
    //! Every warning of the last statement (not notes), as "Warning: text".
    std::vector<std::string> warning_texts();
    //! ROLLBACK of the open transaction; a failure is only traced (the link may be gone).
    void rollback();

    //! Test seam: called with every statement before it is sent; it may raise to make the
    //! statement fail as the server would.
    std::function<void(std::string_view statement)> statement_hook;

private:
    void report_fk_error(const udb_relationship& relationship, const tk_exception& error);
    //! Says how many rows of the key's child table (destination names) have no parent row.
    void report_orphans(const udb_relationship& key);

    MYSQL* connection_;
    bool owns_connection_ = false;
    sql_dialect dialect_;
    std::map<std::string, udb_indexes> created_indexes_;  //!< table -> indexes it was created with
    sql_constraint_names constraint_names_;               //!< constraint names given out (CHECK, foreign keys)
    fk_error_sink fk_error_sink_;
    std::optional<uint64_t> max_statement_size_;          //!< unset until read
    std::optional<bool> local_load_;                      //!< unset until asked
    std::optional<std::vector<std::string>> unfinished_;  //!< tables with the mark, read once
};
