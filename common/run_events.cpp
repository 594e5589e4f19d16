/*
 * Turns run figures into text and prints the console lines of a run. run_grouped and
 * run_clock_text format a count and a duration, and run_rate_text joins them into a rate with the
 * time left. run_console_lines prints one line per event under its mutex and flushes right away,
 * so lines from several converting threads stay whole and in order. run_user_wait adds each wait's
 * length to a per-thread total when it is destroyed, and seconds() reads the calling thread's
 * total.
 */
#include "run_events.h"

#include <cstdio>

#include "tk_util.h"

// Works on the digits of the magnitude and puts a comma before each digit whose count of digits
// left is a multiple of three. For 1234567 there are 7 digits: at index 1 six are left, so a comma
// goes in, and at index 4 three are left, so another goes in, giving "1,234,567". The sign is put
// back in front at the end.
std::string run_grouped(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// A negative count is clamped to zero. From 3600 up the form is h:mm:ss, and below it m:ss with
// the minutes unpadded: 3723 gives "1:02:03" and 754 gives "12:34".
std::string run_clock_text(int64_t seconds) {
    char clock[48];
    if (seconds < 0) seconds = 0;
    if (seconds >= 3600)
        std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return clock;
}

// There is no rate before half a second or before the first row. The rate is cut to whole rows for
// display, and the time left is the rows still to go divided by the rate, rounded to the nearest
// second. For example, 1200 done of 3000 in 2 s gives 600 rows/s and 1800 / 600 = 3 s, so "600
// rows/s, 0:03 left". There is no "left" part once done reaches total.
std::string run_rate_text(int64_t done, int64_t total, double seconds) {
    if (seconds < 0.5 || done <= 0) return "";
    const double rate = static_cast<double>(done) / seconds;
    std::string text = run_grouped(static_cast<int64_t>(rate)) + " rows/s";
    if (total > done)
        text += ", " + run_clock_text(static_cast<int64_t>(static_cast<double>(total - done) / rate + 0.5)) + " left";
    return text;
}

// Each printing method locks mutex_ before writing and flushes after, so parallel workers never
// mix parts of two lines.
void run_console_lines::run_started(const std::string& database, int64_t table_count) {
    std::lock_guard lock(mutex_);
    std::printf("Converting database %s(%lld tables)\n", tk_terminal_text(database).c_str(),
                static_cast<long long>(table_count));
    std::fflush(stdout);
}

void run_console_lines::table_missing(const std::string& table) {
    std::lock_guard lock(mutex_);
    // This is the one console line of the class that goes to standard error, not standard output.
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
    // Only an equal table reaches here. When values_compared is false, only the row counts were
    // compared, and the line says so.
    std::lock_guard lock(mutex_);
    std::printf("Verified table %s: %lld rows, %s\n", tk_terminal_text(result.table).c_str(),
                static_cast<long long>(result.source_rows),
                result.values_compared ? "equal"
                                       : "as many as the source (the server's types change values: only "
                                         "the rows were counted)");
    std::fflush(stdout);
}

// Only a view or a foreign key gets its reason appended, and only a non-empty one. Every other
// kind gives the bare line, such as "The procedure 'dbo.p' is not converted.".
std::string run_console_lines::not_converted_line(const udb_object& object, const std::string& reason) {
    std::string line = "The " + std::string(udb_object_kind_name(object.kind)) + " '" + udb_object_full_name(object) +
                       "' is not converted";
    // A view's reason, or a key's, differs from one to the next.
    if ((object.kind == udb_object_kind::view || object.kind == udb_object_kind::foreign_key) && !reason.empty())
        line += ": " + reason;
    return line + ".";
}

void run_console_lines::view_created(const udb_object& view, const std::string& dest_name) {
    std::lock_guard lock(mutex_);
    std::string line = "Created view " + udb_object_full_name(view);
    // The destination name is shown only when it differs from the source view's own name.
    if (dest_name != view.name) line += " (named '" + dest_name + "')";
    std::printf("%s\n", tk_terminal_text(line).c_str());
    std::fflush(stdout);
}

void run_console_lines::view_differs(const udb_object& view, const std::string& notice) {
    std::lock_guard lock(mutex_);
    const std::string line = "The view '" + udb_object_full_name(view) + "' differs from SQL Server's: " + notice + ".";
    std::printf("%s\n", tk_terminal_text(line).c_str());
    std::fflush(stdout);
}

void run_console_lines::object_not_converted(const udb_object& object, const std::string& reason) {
    std::lock_guard lock(mutex_);
    std::printf("%s\n", tk_terminal_text(not_converted_line(object, reason)).c_str());
    std::fflush(stdout);
}

// finish breaks out of the switch and shares the final return, which also answers for any value
// outside the listed phases.
const char* run_phase_name(run_phase phase) {
    switch (phase) {
        case run_phase::connect: return "connect";
        case run_phase::plan: return "plan";
        case run_phase::tables: return "tables";
        case run_phase::foreign_keys: return "foreign keys";
        case run_phase::views: return "views";
        case run_phase::verification: return "verification";
        case run_phase::finish: break;
    }
    return "finish";
}

namespace {
// Each thread has its own total, so the waits of one worker never count against another's table.
// Nothing shown resets it.
thread_local double user_wait_seconds = 0;
}  // namespace

run_user_wait::run_user_wait() : started_(std::chrono::steady_clock::now()) {}

// The time since construction is added once, when the wait object goes out of scope.
run_user_wait::~run_user_wait() {
    user_wait_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

double run_user_wait::seconds() { return user_wait_seconds; }

std::string run_console_lines::note_line(const std::string& table, const udb_notice& notice) {
    return "Note: " + table + ": " + notice.object + " " + notice.text;
}

// name_replaced and changed print the same note line; only the event that calls them differs.
void run_console_lines::name_replaced(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    std::printf("%s\n", tk_terminal_text(note_line(table, notice)).c_str());
    std::fflush(stdout);
}

void run_console_lines::changed(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    std::printf("%s\n", tk_terminal_text(note_line(table, notice)).c_str());
    std::fflush(stdout);
}
