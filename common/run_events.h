// Run events: what a conversion run reports while it goes. The engine tells its observers; the
// front ends (the agent's console lines, the wizard's progress and error list), reports and
// tests subscribe. The engine itself prints nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tk_exception.h"
#include "udb_objects.h"
#include "udb_table_plan.h"
#include "verify_result.h"

//! A row the destination refused and the run reported (the error handler shows the message).
struct run_rejected_row {
    std::string table;          //!< the source table as listed
    int64_t record_number = 0;  //!< 1-based
    int32_t code = 0;           //!< the error's code (0x400000 | server error for MySQL errors)
    std::string sqlstate;
    std::string message;  //!< the raw message of the server or of the writer
    tk_error_class error_class = tk_error_class::other;
};

//! What happened to one table.
struct run_table_figures {
    int64_t rows_read = 0;
    int64_t rows_written = 0;
    int64_t rows_rejected = 0;
    //! The time its rows took, less the time the user spent answering a question meanwhile.
    double seconds = 0;
};

//! The parts of a run, in the order they come. A run's time is theirs: `connect` (the servers
//! reached, the destination prepared, the source's catalogue read) until the plan begins, and
//! `finish` (the dump completed, the report written) after the last.
enum class run_phase { connect, plan, tables, foreign_keys, views, verification, finish };
//! "connect", "plan", "tables", "foreign keys", "views", "verification", "finish".
const char* run_phase_name(run_phase phase);

//! A table of the run as planned, before any row moves.
struct run_planned_table {
    std::string name;       //!< the source table as listed
    std::string schema;     //!< its schema (owner) in the source; empty when not known
    std::string dest_name;  //!< its name in the destination; empty when it has none
    int64_t records = 0;    //!< counted in the source; 0 when its rows are not copied
    //! About how many bytes a row holds, from its columns' declared sizes (a long column counts
    //! as run_long_column_bytes); the copy measures the real figure.
    int64_t row_bytes = 0;
};

//! The bytes a long column (text, image, (max) types) counts for in a planned row.
inline constexpr int64_t run_long_column_bytes = 4096;

//! An observer of runs. Callbacks come from the threads that convert (several at once with
//! parallel workers): an observer guards what it keeps. Every callback does nothing by default.
class run_observer {
public:
    virtual ~run_observer() = default;
    //! The run has opened both databases and goes through `table_count` tables.
    virtual void run_started(const std::string& database, int64_t table_count) { (void)database, (void)table_count; }
    //! Every table is planned: those whose rows will be copied, in list order, with their counts.
    virtual void run_planned(const std::vector<run_planned_table>& tables) { (void)tables; }
    //! A part of the run begins (the one before it has ended).
    virtual void phase_started(run_phase phase) { (void)phase; }
    //! A listed table the destination has already: it is kept as it is (mode 2), no row copied.
    virtual void table_kept(const std::string& table) { (void)table; }
    //! A listed table the source does not have; it is skipped.
    virtual void table_missing(const std::string& table) { (void)table; }
    //! A table's destination exists and its rows begin (`records` as counted at the start).
    virtual void table_started(const std::string& table, int64_t records) { (void)table, (void)records; }
    //! Rows of a table are in the destination: `total` so far.
    virtual void rows_written(const std::string& table, int64_t total) { (void)table, (void)total; }
    //! Rows of a table handled so far (written or refused) and the bytes their values hold; told
    //! after each batch, just before rows_written.
    virtual void rows_handled(const std::string& table, int64_t rows, int64_t bytes) {
        (void)table, (void)rows, (void)bytes;
    }
    virtual void row_rejected(const run_rejected_row& row) { (void)row; }
    //! Something of a table the destination does not keep as it is (see udb_notice).
    virtual void not_converted(const std::string& table, const udb_notice& notice) { (void)table, (void)notice; }
    //! A name the destination cannot take was replaced (the table's, a column's, an index's, a
    //! CHECK constraint's or a foreign key's); no error. `notice.object` names the source's name,
    //! `notice.text` the new one; kind name.
    virtual void name_replaced(const std::string& table, const udb_notice& notice) { (void)table, (void)notice; }
    //! Something of a table the run changed by design rather than by a limit of the destination
    //! (a date column narrowed to the values it holds); a note, no error.
    virtual void changed(const std::string& table, const udb_notice& notice) { (void)table, (void)notice; }
    virtual void table_finished(const std::string& table, const run_table_figures& figures) {
        (void)table, (void)figures;
    }
    //! A converted table was compared with its copy (--verify, --verify-only); a difference is
    //! also reported to the error handler.
    virtual void table_verified(const verify_result& result) { (void)result; }
    //! A table being compared with its copy: `rows` read so far of the `expected` (0: not known)
    //! in the reading `step` ("reading the source", "reading the copy", ...).
    virtual void verify_progress(const std::string& table, const std::string& step, int64_t rows, int64_t expected) {
        (void)table, (void)step, (void)rows, (void)expected;
    }
    //! A view of the source was created in the destination under `dest_name` (after the tables
    //! and foreign keys, in the order the views read each other).
    virtual void view_created(const udb_object& view, const std::string& dest_name) { (void)view, (void)dest_name; }
    //! A view created answers otherwise than SQL Server would, as `notice` says ("SQL Server stops
    //! with an error on a division by zero, where the server gives NULL"); after view_created, once
    //! per difference. A note, not an error.
    virtual void view_differs(const udb_object& view, const std::string& notice) { (void)view, (void)notice; }
    //! An object of the source that is not a table (a view, procedure, function, trigger,
    //! sequence, synonym) is not in the destination, for `reason`. A note, not an error.
    virtual void object_not_converted(const udb_object& object, const std::string& reason) {
        (void)object, (void)reason;
    }
    //! The run has ended; `completed` when it reached its end (errors may have been reported).
    virtual void run_finished(bool completed) { (void)completed; }
};

//! The observers of a converter: every event goes to each, in the order they were added.
//! Observers are added before a run and stay for it.
class run_events : public run_observer {
public:
    void add(run_observer& observer) { observers_.push_back(&observer); }
    void remove(run_observer& observer) { std::erase(observers_, &observer); }

    void run_started(const std::string& database, int64_t table_count) override {
        for (run_observer* o : observers_) o->run_started(database, table_count);
    }
    void run_planned(const std::vector<run_planned_table>& tables) override {
        for (run_observer* o : observers_) o->run_planned(tables);
    }
    void phase_started(run_phase phase) override {
        for (run_observer* o : observers_) o->phase_started(phase);
    }
    void table_kept(const std::string& table) override {
        for (run_observer* o : observers_) o->table_kept(table);
    }
    void rows_handled(const std::string& table, int64_t rows, int64_t bytes) override {
        for (run_observer* o : observers_) o->rows_handled(table, rows, bytes);
    }
    void verify_progress(const std::string& table, const std::string& step, int64_t rows, int64_t expected) override {
        for (run_observer* o : observers_) o->verify_progress(table, step, rows, expected);
    }
    void table_missing(const std::string& table) override {
        for (run_observer* o : observers_) o->table_missing(table);
    }
    void table_started(const std::string& table, int64_t records) override {
        for (run_observer* o : observers_) o->table_started(table, records);
    }
    void rows_written(const std::string& table, int64_t total) override {
        for (run_observer* o : observers_) o->rows_written(table, total);
    }
    void row_rejected(const run_rejected_row& row) override {
        for (run_observer* o : observers_) o->row_rejected(row);
    }
    void not_converted(const std::string& table, const udb_notice& notice) override {
        for (run_observer* o : observers_) o->not_converted(table, notice);
    }
    void name_replaced(const std::string& table, const udb_notice& notice) override {
        for (run_observer* o : observers_) o->name_replaced(table, notice);
    }
    void changed(const std::string& table, const udb_notice& notice) override {
        for (run_observer* o : observers_) o->changed(table, notice);
    }
    void table_finished(const std::string& table, const run_table_figures& figures) override {
        for (run_observer* o : observers_) o->table_finished(table, figures);
    }
    void table_verified(const verify_result& result) override {
        for (run_observer* o : observers_) o->table_verified(result);
    }
    void view_created(const udb_object& view, const std::string& dest_name) override {
        for (run_observer* o : observers_) o->view_created(view, dest_name);
    }
    void view_differs(const udb_object& view, const std::string& notice) override {
        for (run_observer* o : observers_) o->view_differs(view, notice);
    }
    void object_not_converted(const udb_object& object, const std::string& reason) override {
        for (run_observer* o : observers_) o->object_not_converted(object, reason);
    }
    void run_finished(bool completed) override {
        for (run_observer* o : observers_) o->run_finished(completed);
    }

private:
    std::vector<run_observer*> observers_;
};

//! Time the calling thread spends waiting for the user (a question dialog of the wizard) while a
//! run goes: a run_user_wait object lives as long as the wait. A table's copy time leaves it out.
class run_user_wait {
public:
    run_user_wait();
    ~run_user_wait();
    run_user_wait(const run_user_wait&) = delete;
    run_user_wait& operator=(const run_user_wait&) = delete;
    //! Seconds the calling thread has waited for the user so far, in all.
    static double seconds();

private:
    std::chrono::steady_clock::time_point started_;
};

//! 1234567 as "1,234,567".
std::string run_grouped(int64_t value);
//! Seconds as a clock: "0:05", "12:34", "1:02:03".
std::string run_clock_text(int64_t seconds);
//! How fast rows go and how long the rest takes: "600 rows/s, 0:03 left" (m:ss or h:mm:ss; no
//! time left once `done` reaches `total`); "" while there is no rate yet (no row, or less than
//! half a second).
std::string run_rate_text(int64_t done, int64_t total, double seconds);

//! The agent's console lines: "Converting database NAME(N tables)" and "Converting table
//! NAME(N records)" and "Verified table NAME: N rows, equal" on standard output (flushed), "Table
//! NAME not exists" on standard error. Objects that are not tables, as notes on standard output:
//! "Created view dbo.v", "The view 'dbo.v' differs from SQL Server's: NOTICE.", "The view 'dbo.v' is
//! not converted: REASON." (a view's reason differs
//! from view to view) and "The procedure 'dbo.p' is not converted." (every object of the other
//! kinds has its kind's reason). A name replaced, a change made by design and a column kept in
//! another form, as notes on standard output: "Note: TABLE: OBJECT TEXT" ("Note: orders: index
//! 'IX_...' is named 'IX_...'"). A name's control characters are written escaped (tk_terminal_text).
class run_console_lines : public run_observer {
public:
    void run_started(const std::string& database, int64_t table_count) override;
    void table_missing(const std::string& table) override;
    void table_started(const std::string& table, int64_t records) override;
    void name_replaced(const std::string& table, const udb_notice& notice) override;
    void changed(const std::string& table, const udb_notice& notice) override;
    void table_verified(const verify_result& result) override;
    void view_created(const udb_object& view, const std::string& dest_name) override;
    void view_differs(const udb_object& view, const std::string& notice) override;
    void object_not_converted(const udb_object& object, const std::string& reason) override;

    //! The line of an object not converted, without its line end.
    static std::string not_converted_line(const udb_object& object, const std::string& reason);
    //! The line of a note on a table ("Note: TABLE: OBJECT TEXT"), without its line end.
    static std::string note_line(const std::string& table, const udb_notice& notice);

private:
    std::mutex mutex_;
};
