// The converter of the process: the settings record, its persistence, and the conversion run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion_plan.h"
#include "mssql_converter_impl.h"
#include "mysql_converter_impl.h"
#include "rejects_file.h"
#include "run_events.h"
#include "sql_db.h"
#include "sql_views.h"
#include "tk_converter.h"
#include "tk_regk.h"
#include "tk_singl.h"
#include "udb_database.h"
#include "udb_validator.h"

//! Which front end owns the converter: the wizard loads and saves every setting, the agent loads
//! only the six dump options and saves nothing.
enum class vxo_front_end { wizard, agent };

//! How the last conversion run ended: it reached its end (errors may have been reported on the
//! way), or it was stopped early (a level-1 error, a user abort, a stop request, an unexpected
//! failure).
enum class vxo_run_result { not_run, completed, stopped };

//! Whether date columns are narrowed to what their values hold (dates_map): as the source and the
//! destination call for (a source without date and time types, SQL Server 2000 and 2005, or a
//! destination of the old forms), always, or never. Stored as 0, 1 and 2.
enum class vxo_narrow_dates : int32_t { automatic = 0, on = 1, off = 2 };

//! The settings store key of the converter.
inline constexpr const char* vxo_settings_key = "Software\\Quorvane\\Tessivo";

class vexo_convertor : public udb_converter, public tk_singl<vexo_convertor> {
public:
    //! Sets the defaults, registers the single instance and loads the stored settings.
    explicit vexo_convertor(vxo_front_end front_end);
    //! The wizard saves every setting; the agent saves nothing.
    ~vexo_convertor() override;

    mysql_converter_impl mysql;
    mssql_converter_impl mssql;
    bool direct = true;  //!< true: write into a MySQL server; false: write a dump file

    //! Loads or saves the settings in their fixed order. True only when the key opened and every
    //! transfer succeeded; a missing value does not stop the remaining transfers, and a stored
    //! value of the wrong kind leaves its setting at the default and adds a settings warning.
    bool serialize(tk_regk::direction dir);
    //! The warnings of the last load, one line each (see tk_regk::warnings); already traced. The
    //! agent prints them on standard error.
    std::vector<std::string> settings_warnings;

    vxo_front_end front_end() const { return front_end_; }

    //! One conversion run with the current settings; returns after the run ended (completed,
    //! aborted by the user, or stopped by an error). `finished` reads true afterwards. A stop
    //! request (tk_task::request_stop) is honoured between records and between tables.
    //!
    //! The run first plans every table (its source opened and described, its destination name,
    //! columns, indexes and statements decided), then copies the tables in list order, `jobs` at
    //! a time when the destination can be written from several connections: each table's rows
    //! are read by a thread of their own into batches that the writer applies whole, or row by
    //! row after a refusal. Foreign keys follow when every table is done. What happens is told to
    //! `events`; errors go to the error handler.
    void run() override;
    void operator()() { run(); }
    //! After a run into a server, compare every converted table with its copy: row count and
    //! every value as read back from the server (copy_verifier). Each result goes to
    //! `events.table_verified`; a difference is reported to the error handler. Not for dumps
    //! nor definitions only (no rows to compare).
    bool verify = false;
    //! The agent's --verify-only: verify_existing in place of a conversion.
    bool verify_only = false;
    //! Compares the existing MySQL database `dest` with the source `src` without writing
    //! anything: the listed tables (all when none is listed), each under the name a conversion
    //! into an empty database would give it. Returns after the last table; `run_result` and
    //! `missing_tables` are set as by run(). REQUIRES: a MySQL connection (connect_mysql_server)
    //! and the database `dest` on it.
    void verify_existing();
    //! The table names of the source database `src`, in the source's order.
    std::vector<std::string> get_all_tables();
    //! The user named the mode (the agent's --mode, the wizard's answer to its question). Without
    //! it mode 0 replaces only a database that holds nothing but what the source has.
    bool mode_chosen = false;
    //! `tables` is the user's choice even when it is empty (the wizard's table page): a run then
    //! converts no table. Otherwise an empty list means every table of the source.
    bool tables_listed = false;
    //! The tables and views of the existing MySQL database `dest` that the source `src` does not
    //! have: those that are not named as a conversion into an empty database names the source's
    //! tables and views (ASCII case ignored), in the destination's order. Nothing is changed.
    //! REQUIRES: both servers connected and the database `dest` on the MySQL server.
    std::vector<std::string> foreign_dest_tables();
    //! The sentence naming them ("The database 'hr_keep' holds tables that SQL Server's 'hr' does
    //! not have: important."), for the refusal, the note and the wizard's question.
    std::string foreign_tables_text(const std::vector<std::string>& foreign) const;
    //! Opens or creates the destination of a run: the MySQL database `dest` (open mode 4 when
    //! `mode` is 0, 8 otherwise; created when missing) or the dump file.
    virtual std::unique_ptr<udb_database> get_dest_base();

    //! How the last run ended, and how many listed tables the source lacked (agent).
    vxo_run_result run_result = vxo_run_result::not_run;
    int32_t missing_tables = 0;

    //! The observers of runs (the agent's console lines, the wizard, tests).
    run_events events;
    //! The file the agent writes its run report into (--report); empty: no report.
    std::string report_path;
    //! The agent's --summary: the run's summary at its end also when standard output is no
    //! terminal.
    bool summary = false;
    //! The file a dump run is writing now (the destination's ".partial" file); empty when no dump
    //! is being written. Any thread may ask.
    std::string dump_in_progress() const;

    //! Seconds a server may take to accept a connection and log in, and to answer once
    //! connected (a query, a read or a write), on both sides. A frozen server ends the run
    //! after them; a healthy one never meets them.
    uint32_t login_timeout = 30;
    uint32_t answer_timeout = 3600;
    //! Gives both engines the time-outs above (for the connections they make from now on).
    void apply_timeouts();

    //! The file every row the destination refuses goes to (rejects_file); "" for none.
    std::string rejects_path;

    //! Whether datetime columns are narrowed to DATE or TIME when their values allow it (the
    //! agent's --narrow-dates, the wizard's choice on its MySQL and dump pages).
    vxo_narrow_dates narrow_dates = vxo_narrow_dates::automatic;
    //! True when this run narrows date columns: as `narrow_dates` says, or, left automatic, for a
    //! source of SQL Server 2005 or older (major version 1 to 9: no date and time types, so a date
    //! alone was kept in datetime) and for a destination of the old forms (before 5.6.4, the
    //! agent's dumps without a version, the wizard's "new" and "old" dumps). A source of SQL Server
    //! 2008 or later, or of an unknown version, keeps datetime as its user chose it.
    bool narrows_dates() const;

    //! Test seam: the translator of view definitions (unset: tsql_translate_view).
    sql_view_translator view_translator;

    //! Rows per batch and bytes held by the pipe between a table's reader and its writer.
    size_t batch_rows = 10000;
    size_t batch_bytes = 4 * 1024 * 1024;
    size_t pipe_bytes = 16 * 1024 * 1024;

protected:
    //! Opens the source database through the MS SQL engine (open mode 1).
    virtual std::unique_ptr<udb_database> open_source_db(const std::string& name);
    //! The run's source opened again for a parallel worker, on a connection of its own. An SQL
    //! Server source shares what it read when it opened (its tables, its catalogue); any other
    //! source is opened anew (open_source_db of `src`).
    virtual std::unique_ptr<udb_database> open_source_worker(udb_database& source);
    //! The destination opened again on a connection of its own, for a parallel worker; null when
    //! the destination cannot be written from several connections (a dump file).
    virtual std::unique_ptr<udb_database> open_dest_worker(udb_database& dest);

private:
    void convert_tables(udb_database& source, udb_database& dest);
    //! `earlier_names`: the table-name validator of a database without the existing tables
    //! (null when there are none), so that a table whose name is replaced finds the table an
    //! earlier run made of it.
    conv_plan make_plan(udb_database& source, udb_database& dest, udb_validator& names, udb_validator* earlier_names);
    //! One table of the plan, read through `source` and written through `dest` (the run's
    //! databases or a worker's own); `main_dest` learns of the tables a worker creates.
    void convert_planned(conv_table& table, udb_database& source, udb_database& dest, udb_database& main_source,
                         udb_database& main_dest);
    void copy_rows(conv_table& table, udb_recordset& source_table, udb_database& dest, udb_recordset& dest_table);
    //! A table of at least VXO_SPLIT_ROWS rows with a single-column integer key: read in key
    //! order, and (direct, several workers) split into key ranges; otherwise why not, as a note.
    void plan_split(conv_table& table);
    //! A range after the first of a split table (the first is copied by convert_planned, which
    //! creates the table): the worker waits for the table, then copies the rows of the range
    //! on its own connections.
    void convert_range(conv_table& table, size_t range_idx, udb_database& source, udb_database& dest);
    //! The rows of one range, numbered as a single copy of the table in key order numbers them
    //! (a refused row is said once the ranges before it are done); the last range done finishes
    //! the table.
    void copy_range(conv_table& table, size_t range_idx, udb_recordset& source_table, udb_database& dest,
                    udb_recordset& dest_table);
    //! A row the server refused, numbered as a single copy numbers it: told to `events` and the
    //! rejects file; a row a merge found there already (`merging`) is counted in `already_there`
    //! instead of an error line.
    void say_rejected(const std::string& entry, int64_t number, const tk_exception& error, const std::string& statement,
                      bool merging, int64_t& already_there);
    //! A fault that ended a table's copy, said once: a lost connection by the first worker to meet
    //! it (level 1, which ends the run; a later one raises tk_final_exception, without a word),
    //! at the record it stopped at; any other fault unless `said` (another range of the table
    //! said it).
    void say_table_fault(const conv_table& table, const tk_exception& error, bool said);
    //! The rows a merge found there already, one line for the table.
    void say_already_there(const std::string& entry, int64_t already_there);
    //! The foreign keys of the source between tables of the list (the others are told to
    //! `events` as not converted, a note each), created by the destination.
    void convert_foreign_keys(udb_database& source, udb_database& dest, const conv_plan& plan);
    //! Before the destination changes (a table dropped or created, rows, keys, views): the run
    //! still holds its lock of the database (direct runs; nothing otherwise).
    void check_destination_held() const;
    //! After the tables and foreign keys: the source's views created where the destination takes
    //! them (sql_convert_views: in the order they read each other, reading only what this run
    //! converted), and every object that is not a table and not created told to `events` as not
    //! converted. `names` is the run's table-name rule, which gives the views their names.
    void convert_objects(udb_database& source, udb_database& dest, const conv_plan& plan, udb_validator& names);
    //! Reports what the destination could not keep of a table.
    void report_notices(const std::string& entry, const std::vector<udb_notice>& notices);
    //! Compares one table with its copy and reports the result (events, error handler); a lost
    //! connection ends the run (level 1), another failure is reported for the table.
    void verify_table(udb_database& source, sql_database& dest, const std::string& entry, const std::string& dest_name);
    //! Tells the observers the names of a table the destination replaced (no error).
    void report_replaced_names(const std::string& entry, const udb_table_plan& plan);
    void check_stop() const;
    //! Runs a conversion or a comparison: `run_result` and the counters start afresh, the
    //! time-outs are applied, and what ends `job` early is told to the error handler (the user's
    //! abort: nothing more) and makes the result stopped.
    void run_guarded(const std::function<void()>& job);
    //! The level-1 error that ends a run whose server connection was lost: "The connection to
    //! the MySQL server host:port was lost: <message>" (or the MS SQL server).
    tk_exception lost_connection(const tk_exception& error) const;

    std::atomic<bool> abort_{false};  //!< a worker ended the run: the others stop too
    //! The error that ends the run (a lost server) was said: the workers that meet it too stop
    //! without a line of their own.
    std::atomic<bool> fatal_reported_{false};
    std::string dump_path_;               //!< the file a run's dump is written into (dump_target)
    mutable std::mutex dump_path_mutex_;  //!< guards dump_path_ for dump_in_progress
    rejects_file* rejects_ = nullptr;     //!< the refused rows of the run being made (rejects_path)
    std::mutex progress_mutex_;           //!< orders the counter updates of parallel workers

    vxo_front_end front_end_;
    tk_regk key_;
};
