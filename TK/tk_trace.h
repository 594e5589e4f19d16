// Trace log: the program's diagnostic record.
//
// Every significant operation writes one line about itself with `trace`. Levels: 1 details,
// 2 operation entries, 3 report lines (run start and end, database and table progress, SQL
// statements, error texts). Tracing is inert until a logger instance exists; the front ends
// create one when the environment variable VXO_TRACE names a file (threshold from
// VXO_TRACE_LEVEL, default 3). Secrets never appear in trace lines: callers mask passwords.
#pragma once

#include <atomic>
#include <climits>
#include <string>

#include "tk_singl.h"

//! The process-wide trace logger. Each line is one open-append-close of `path`, so every written
//! line is on disk even if the process dies right after it. No lock: lines of two threads are
//! not ordered against each other. The file is created with mode 0600; an existing regular file
//! of the process's user loses every permission of group and others when it is emptied.
class tk_trace_logger : public tk_singl<tk_trace_logger> {
public:
    std::string path;       //!< file that receives the lines
    int threshold = 3;      //!< lowest level that is written
    bool line_end = false;  //!< append `line_break` after each line
    //! What line_end appends: "\r\n", or "\n", which a text that already ends in a line feed does
    //! not get twice. The logger made from the environment ends every line with "\n".
    const char* line_break = "\r\n";
    bool enabled = true;      //!< tracing is on
    bool started = false;     //!< the file has been emptied in this process
    bool time_stamp = false;  //!< start each line with the local time "%02d:%02d:%02d "

    explicit tk_trace_logger(std::string file_path, int level_threshold = 3);
    ~tk_trace_logger();
    tk_trace_logger(const tk_trace_logger&) = delete;
    tk_trace_logger& operator=(const tk_trace_logger&) = delete;

    //! Creates the logger when VXO_TRACE names a file; returns null otherwise. The caller owns it.
    //! Its lines end with a line feed.
    static tk_trace_logger* from_environment();

    void write(int level, const char* text);

private:
    int fd_ = -1;  //!< the file, open from the first line on (-1: it could not be created)
};

namespace tk_trace_detail {
//! The lowest level a trace call can write now: INT_MAX without a logger (every call is skipped
//! before its arguments are evaluated), INT_MIN until the logger has emptied its file, then the
//! logger's threshold.
extern std::atomic<int> gate;
}  // namespace tk_trace_detail

//! True when a line of this level would reach the trace log.
inline bool tk_trace_on(int level) { return level >= tk_trace_detail::gate.load(std::memory_order_relaxed); }

//! Formats a line printf-style and appends it to the trace log. Never fails, never raises.
void tk_trace_write(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

//! trace(level, format, ...): one trace line. When no logger would write it, the arguments are
//! not even evaluated, so trace lines on the path of every row cost one comparison.
#define trace(level, ...) (tk_trace_on(level) ? tk_trace_write((level), __VA_ARGS__) : void())

//! Replaces the value of every `Password=`/`PWD=` attribute of an ODBC-style connection string by
//! "***", so that a connection string can be traced.
std::string tk_mask_secrets(const std::string& connection_string);
