// The agent's progress on a terminal: how far each table being copied is, how fast it goes and
// how long it still takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "run_events.h"

//! While standard output is a terminal, the agent's lines (run_console_lines, errors) are written
//! as always, and below them stands a line per table being copied and one for the whole run:
//!
//!     orders: 120,000 of 300,000 rows (40%), 95,321 rows/s, 0:02 left
//!     run: 45% (3 of 6 tables done)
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
    void table_missing(const std::string& table) override;
    void table_started(const std::string& table, int64_t records) override;
    void rows_written(const std::string& table, int64_t total) override;
    void table_finished(const std::string& table, const run_table_figures& figures) override;
    void table_verified(const verify_result& result) override;
    void view_created(const udb_object& view, const std::string& dest_name) override;
    void object_not_converted(const udb_object& object, const std::string& reason) override;
    void name_replaced(const std::string& table, const udb_notice& notice) override;
    void changed(const std::string& table, const udb_notice& notice) override;
    void run_finished(bool completed) override;

    //! Runs `print` (which writes lines of its own) with the progress lines out of its way.
    void print_above(const std::function<void()>& print);

    //! The progress line of a table: "name: 1,200 of 3,000 rows (40%), 950 rows/s, 0:02 left"
    //! (the rate and time left once there is a rate).
    static std::string table_line(const std::string& name, int64_t done, int64_t total, double seconds);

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
    int64_t table_count_ = 0;
    int64_t tables_done_ = 0;
    size_t drawn_ = 0;  //!< progress lines on the terminal now
    std::chrono::steady_clock::time_point last_draw_{};
};
