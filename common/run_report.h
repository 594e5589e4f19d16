// The run report: what a conversion run did, table by table, kept while the run goes and written
// at its end as a JSON document (docs/run_report.schema.json) or as one self-contained HTML page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error_handler.h"
#include "run_events.h"

class vexo_convertor;

//! A run observer that keeps everything a report shows: the program, the settings, every table's
//! figures, rejected rows (with record numbers), changes the destination made (notices and
//! replaced names), errors, and each table's verification. Every method is thread-safe:
//! callbacks come from the run's worker threads.
class run_report : public run_observer {
public:
    //! The value of a setting: a text, a whole number, a flag or none.
    using option_value = std::variant<std::monostate, std::string, int64_t, bool>;

    //! Rejected rows listed per table; more are counted only.
    static constexpr size_t max_listed_rows = 1000;

    //! The clock starts now (the report's start time), in the connect phase.
    run_report();
    //! The clock starts again now: the run begins (after the command line was read and any
    //! password asked for).
    void start_clock();

    //! The program that ran: its name ("VXOAGENT") and its title with version.
    void set_program(const std::string& name, const std::string& title);
    //! A setting of the run, kept in the order given (a name given again replaces its value).
    //! REQUIRES: no password or other secret.
    void set_option(const std::string& name, option_value value);
    //! The settings of a converter as given, passwords never among them: source server,
    //! database, login, destination (server or dump file), mode, number of tables listed (0:
    //! every table), flags, jobs, server version, time-outs.
    void set_options(const vexo_convertor& converter);
    //! The MySQL server version (0xMMmmpp) the destination was written for; 0: not known.
    void set_server_version(uint32_t packed);

    //! The tables the run goes through, in list order: the report shows them in this order, those
    //! the run never reached too, and an error whose context names one of them is that table's.
    void set_tables(const std::vector<std::string>& listed);

    //! An error message as the error handler gave it to its presenter, with the handler's
    //! context at that moment ("table", "table, record #7", or another). A message that tells a
    //! rejected row or a notice already kept is not kept twice; one whose context is a table
    //! (and record) goes to that table, any other to the run's errors.
    void error_collected(const std::string& context, const std::string& message);

    //! Records how a table's destination compared with its source: the rows on both sides,
    //! whether they are equal, and a detail (the first difference, or why no comparison was
    //! made). A table never given one shows null.
    void set_verification(const std::string& table, int64_t source_rows, int64_t dest_rows, bool equal,
                          const std::string& detail);

    //! The run was interrupted (a signal, the user's Cancel): `how` says by what ("Ctrl-C
    //! (SIGINT)", "SIGTERM", "the user"). Its outcome is stopped.
    void set_interrupted(const std::string& how);

    //! The run has ended: `completed` when it reached its end, and the program's exit status.
    //! The clock stops.
    void set_outcome(bool completed, int exit_status);

    //! The outcome in words, one line: "Completed: every table and row was converted.",
    //! "Completed with errors: 2 rows refused in 1 table; 1 view not converted.", "Stopped by an
    //! error: 3 of 7 tables are not finished.", "Interrupted by Ctrl-C (SIGINT): ...". With
    //! `with_status`, the exit status follows (" Exit status 1.").
    std::string outcome_text(bool with_status = true) const;
    //! The run's totals in one line: "7 tables: 5 finished, 1 with rows refused, 1 failed;
    //! 400,123 rows read, 400,122 written, 1 refused; 17.5 s".
    std::string totals_text() const;
    //! True when something of the source is not in the destination: a table, an index, an
    //! object that is not a table (what the report lists under "Not converted").
    bool anything_not_converted() const;
    //! The line an interrupted run ends with: "Interrupted by SIGTERM: 3 of 7 tables are not
    //! finished: big, t5, t6." (or, past the tables, what was not done).
    std::string interruption_text() const;
    //! The summary of the run for a terminal: a line per table (status, rows read, written and
    //! refused, seconds, verification) with their totals, a line per phase with the elapsed
    //! time, and the outcome in words (outcome_text). Its figures are the report's.
    std::string summary_text() const;

    //! The report as a JSON document, and as an HTML page (inline style and bar chart, every
    //! text escaped, no outside resource).
    std::string json() const;
    std::string html() const;

    //! Writes the report into `path`: HTML when the name ends in ".html" or ".htm" (any case),
    //! JSON otherwise. The file is written beside its destination under a temporary name, made
    //! mode 0644 and renamed over it, so that a reader never sees half a report. Returns an empty
    //! text, or what failed ("report.json: No such file or directory").
    std::string write(const std::string& path) const;

    // run_observer
    void run_started(const std::string& database, int64_t table_count) override;
    //! The tables as planned: their schema and destination name show beside them.
    void run_planned(const std::vector<run_planned_table>& tables) override;
    //! Phase times: a phase lasts until the next begins (or the run ends).
    void phase_started(run_phase phase) override;
    void table_kept(const std::string& table) override;
    void table_missing(const std::string& table) override;
    void table_started(const std::string& table, int64_t records) override;
    void rows_written(const std::string& table, int64_t total) override;
    void row_rejected(const run_rejected_row& row) override;
    void not_converted(const std::string& table, const udb_notice& notice) override;
    void name_replaced(const std::string& table, const udb_notice& notice) override;
    void changed(const std::string& table, const udb_notice& notice) override;
    void table_finished(const std::string& table, const run_table_figures& figures) override;
    //! The comparison of a table with its copy (set_verification; the detail is what differs).
    void table_verified(const verify_result& result) override;
    //! A view created, or an object that is not a table and is not converted: the report's
    //! objects, in the order told.
    void view_created(const udb_object& view, const std::string& dest_name) override;
    void view_differs(const udb_object& view, const std::string& notice) override;
    void object_not_converted(const udb_object& object, const std::string& reason) override;
    void run_finished(bool completed) override;

    struct verification {
        int64_t source_rows = 0;
        int64_t dest_rows = 0;
        bool equal = false;
        std::string detail;
    };
    struct table_error {
        std::optional<int64_t> record;
        std::string message;
    };
    struct table_entry {
        std::string name;
        std::string schema;     //!< the source's schema (owner), when known
        std::string dest_name;  //!< the destination's name, when known
        bool missing = false;
        bool kept = false;  //!< the destination's table was kept (mode 2)
        bool started = false;
        bool finished = false;
        int64_t records = 0;  //!< counted when the table started
        run_table_figures figures;
        std::vector<run_rejected_row> rejected;  //!< the first max_listed_rows
        std::vector<udb_notice> changes;
        std::optional<verification> verified;
        //! Rejected rows and notices told as events and not yet met again as error messages.
        std::vector<int64_t> pending_records;
        std::vector<std::string> pending_notices;
    };
    struct run_error {
        std::string context;
        std::string message;
    };
    //! An object of the source that is not a table: created (under `dest_name`) or not (`reason`).
    struct object_entry {
        std::string kind;  //!< udb_object_kind_name
        std::string name;  //!< "schema.name"
        bool converted = false;
        std::string dest_name;
        std::string reason;
        std::vector<std::string> differences;  //!< a created view's answers that differ from SQL Server's
    };

    struct phase_time {
        run_phase phase;
        double seconds = 0;
    };

    //! What the documents show, taken under the lock: the tables in list order with the errors
    //! whose context names them, and the errors of the run as a whole.
    struct snapshot;

private:
    table_entry& entry(const std::string& table);                 //!< REQUIRES: mutex_ held
    snapshot take_snapshot() const;                               //!< REQUIRES: mutex_ held
    void close_phase(std::chrono::steady_clock::time_point now);  //!< REQUIRES: mutex_ held
    std::vector<phase_time> phases_now() const;                   //!< REQUIRES: mutex_ held
    double seconds_now() const;                                   //!< REQUIRES: mutex_ held
    std::string outcome_locked(const snapshot& shot, bool with_status) const;
    std::string interruption_locked(const snapshot& shot) const;

    mutable std::mutex mutex_;
    std::string program_name_ = "VXOAGENT";
    std::string program_title_;
    std::vector<std::pair<std::string, option_value>> options_;
    std::string database_;
    int64_t table_count_ = 0;
    std::vector<std::unique_ptr<table_entry>> tables_;
    std::map<std::string, table_entry*> by_name_;
    std::vector<run_error> errors_;  //!< messages kept, each with its context
    std::vector<object_entry> objects_;
    bool definitions_only_ = false;
    bool verify_only_ = false;  //!< a comparison without a conversion (--verify-only)
    int64_t errors_reported_ = 0;
    std::string result_ = "not run";
    std::optional<int> exit_status_;
    std::chrono::system_clock::time_point started_;
    std::chrono::steady_clock::time_point started_steady_;
    std::optional<double> seconds_;
    std::string interrupted_;         //!< by what; empty when not interrupted
    std::vector<phase_time> phases_;  //!< ended phases, in order (a phase begun again adds up)
    run_phase open_phase_ = run_phase::connect;
    bool phase_open_ = true;
    std::chrono::steady_clock::time_point phase_started_;
};

//! An error presenter that gives every collected message, with the handler's context, to a run
//! report and passes everything on to the front end's own presenter. The report may be attached
//! later than the presenter is made (the agent knows it wants one once the options are read).
class run_report_presenter : public error_presenter {
public:
    //! REQUIRES: `inner` outlives this presenter.
    explicit run_report_presenter(error_presenter& inner) : inner_(inner) {}
    //! The report that receives messages from now on (null: none). It must outlive its use here.
    void attach(run_report* report);

    void internal_error(const std::string& description) override { inner_.internal_error(description); }
    bool error_continue(const std::string& message, bool& suppressed) override {
        return inner_.error_continue(message, suppressed);
    }
    void error_stop(const std::string& message, bool suppressed) override { inner_.error_stop(message, suppressed); }
    //! Called by the handler with its lock held: the context read here is the message's own.
    void collect(const std::string& message) override;
    bool unexpected(const std::string& description) override;
    [[noreturn]] void end_process(int status) override;

private:
    error_presenter& inner_;
    std::atomic<run_report*> report_{nullptr};
};
