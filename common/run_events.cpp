#include "run_events.h"

#include <cstdio>

#include "tk_util.h"

void run_console_lines::run_started(const std::string& database, int64_t table_count) {
    std::lock_guard lock(mutex_);
    std::printf("Converting database %s(%lld tables)\n", tk_terminal_text(database).c_str(),
                static_cast<long long>(table_count));
    std::fflush(stdout);
}

void run_console_lines::table_missing(const std::string& table) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "Table %s not exists\n", tk_terminal_text(table).c_str());
    std::fflush(stderr);
}

void run_console_lines::table_started(const std::string& table, int64_t records) {
    std::lock_guard lock(mutex_);
    std::printf("Converting table %s(%lld records)\n", tk_terminal_text(table).c_str(),
                static_cast<long long>(records));
    std::fflush(stdout);
}

void run_console_lines::table_verified(const verify_result& result) {
    // A difference is an error line of the error handler.
    if (!result.equal) return;
    std::lock_guard lock(mutex_);
    std::printf("Verified table %s: %lld rows, %s\n", tk_terminal_text(result.table).c_str(),
                static_cast<long long>(result.source_rows),
                result.values_compared ? "equal"
                                       : "as many as the source (the server's types change values: only "
                                         "the rows were counted)");
    std::fflush(stdout);
}
