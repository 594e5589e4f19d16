// The agent's progress on a terminal: how far each table being copied is, how fast it goes and
// how long it still takes, and the same for the whole run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "run_events.h"

//! How far a whole run is, from its planned tables and the rows each has handled so far.
//!
//! The share done weighs each table by its rows. Where the tables' rows differ widely in size
//! (one table's row holds ten times the bytes of another's: long texts or images beside narrow
//! rows), it weighs each table by its bytes instead: the rows times the bytes of a row, measured
//! once the table's rows come (until then, the row's declared width). Not thread-safe.
class agent_run_progress {
public:
    //! The ratio of row widths from which tables are weighed by their bytes.
    static constexpr double wide_ratio = 10;

    void planned(const std::vector<run_planned_table>& tables);
    //! Rows of a table handled so far and the bytes they held.
    void handled(const std::string& table, int64_t rows, int64_t bytes);
    //! A table whose rows are all done (however many the source had).
    void finished(const std::string& table);

    //! The share of the run done, 0 to 1; 0 when nothing is planned.
    double done() const;
    //! True when the share is by bytes.
    bool by_bytes() const;
    int64_t rows_done() const;
    int64_t rows_total() const;

    //! "run: 45% of 400,123 rows, 3 of 7 tables done, 1:23 left" (by bytes: "run: 12% of about
    //! 1.2 GB, 180,000 of 400,123 rows, ..."). `seconds`: how long the tables have been copied
    //! (the time left follows from it once a second has passed and something is done).
    std::string line(int64_t tables_done, int64_t table_count, double seconds) const;

private:
    struct table {
        int64_t records = 0;
        int64_t planned_width = 0;  //!< bytes of a row as declared
        int64_t rows = 0;
        int64_t bytes = 0;
        bool finished = false;
        int64_t total() const { return std::max(records, rows); }  //!< more rows than counted: all of them
        double width() const;                                      //!< bytes of a row: measured, else declared
        double share() const;                                      //!< of its own rows, 0 to 1
    };
    std::vector<std::string> order_;
    std::map<std::string, table> tables_;
};

//! While standard output is a terminal, the agent's lines (run_console_lines, errors) are written
//! as always, and below them stands a line per table being copied and one for the whole run:
//!
//!     orders: 120,000 of 300,000 rows (40%), 95,321 rows/s, 0:02 left
//!     run: 45% of 400,123 rows, 3 of 6 tables done, 0:05 left
//!
//! and, while the copies are compared with their tables (--verify), a line for the table being
//! compared:
//!
//!     verifying orders: reading the copy, 120,000 of 300,000 rows (40%)
//!     verification: 3 of 6 tables compared
//!
//! redrawn at most five times a second, cut to the terminal's width. A line written meanwhile
//! goes above them (print_above). When the run ends they are removed, so the terminal keeps the
//! same lines a pipe gets.
class agent_progress : public run_observer {
public:
    //! `out` is the terminal (standard output).
    explicit agent_progress(std::FILE* out);
    //! True when standard output is a terminal that takes cursor movements.
    static bool wanted();

    void run_started(const std::string& database, int64_t table_count) override;
    void run_planned(const std::vector<run_planned_table>& tables) override;
    void phase_started(run_phase phase) override;
    void table_missing(const std::string& table) override;
    void table_kept(const std::string& table) override;
    void table_started(const std::string& table, int64_t records) override;
    void rows_handled(const std::string& table, int64_t rows, int64_t bytes) override;
    void table_finished(const std::string& table, const run_table_figures& figures) override;
    void table_verified(const verify_result& result) override;
    void verify_progress(const std::string& table, const std::string& step, int64_t rows, int64_t expected) override;
    void view_created(const udb_object& view, const std::string& dest_name) override;
    void view_differs(const udb_object& view, const std::string& notice) override;
    void object_not_converted(const udb_object& object, const std::string& reason) override;
    void name_replaced(const std::string& table, const udb_notice& notice) override;
    void changed(const std::string& table, const udb_notice& notice) override;
    void run_finished(bool completed) override;

    //! Runs `print` (which writes lines of its own) with the progress lines out of its way.
    void print_above(const std::function<void()>& print);
    //! The run was asked to stop: the run line says so until the run ends.
    void stopping(const std::string& how);
    //! Removes the progress lines now, without waiting for a drawing under way (the process
    //! ends at once): only async-safe writes.
    void abandon();

    //! The progress line of a table: "name: 1,200 of 3,000 rows (40%), 950 rows/s, 0:02 left"
    //! (the rate and time left once there is a rate).
    static std::string table_line(const std::string& name, int64_t done, int64_t total, double seconds);
    //! The line of a table being compared with its copy: "verifying name: reading the copy,
    //! 1,200 of 3,000 rows (40%)".
    static std::string verify_line(const std::string& name, const std::string& step, int64_t rows, int64_t expected);

private:
    struct running {
        std::string name;
        int64_t total = 0;
        int64_t done = 0;
        std::chrono::steady_clock::time_point started;
        bool moving = false;  //!< rows have come (a table of definitions only never shows)
    };
    void erase();
    void draw();
    void maybe_draw();
    size_t width() const;

    std::FILE* out_;
    run_console_lines lines_;
    std::mutex mutex_;
    std::vector<running> running_;
    agent_run_progress run_;
    int64_t table_count_ = 0;
    int64_t tables_done_ = 0;
    std::chrono::steady_clock::time_point copy_started_{};
    bool copying_ = false;
    // The table being compared with its copy, and how many were compared.
    std::string verifying_, verify_step_;
    int64_t verify_rows_ = 0, verify_expected_ = 0, verified_ = 0, verify_total_ = 0;
    int64_t tables_copied_ = 0;  //!< tables whose rows are all copied: those a verification compares
    std::string stopping_;
    std::atomic<size_t> drawn_{0};  //!< progress lines on the terminal now
    std::chrono::steady_clock::time_point last_draw_{};
};
