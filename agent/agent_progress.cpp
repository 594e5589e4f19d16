/*
 * Draws the lines a terminal shows below the agent's ordinary output. agent_run_progress keeps,
 * for each planned table, its counted records, its declared row width and the rows and bytes
 * handled so far, and turns them into the run's share and line. agent_progress takes the run's
 * events under one mutex. An event that prints a line erases the progress block, lets
 * run_console_lines write, then redraws; row counts redraw only once the interval has passed.
 * drawn_ counts the lines on screen so that erase and abandon know how far to move the cursor up.
 */
#include "agent_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tk_util.h"

namespace {

// Rows and verification progress arrive far more often than this, so maybe_draw holds redraws to
// five a second at most.
constexpr auto redraw_interval = std::chrono::milliseconds(200);

// The first `columns` characters of a UTF-8 text (a character counts one column).
std::string cut(const std::string& text, size_t columns) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) belong to a character already counted, so a cut never
        // splits one; for "aéb" and 2 columns the text is cut before 'b', giving "aé" (3 bytes).
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == columns) return text.substr(0, i);
        ++count;
    }
    return text;
}

std::string percent(int64_t done, int64_t total) {
    // No figure when the total is unknown or zero, which also keeps the division below from
    // dividing by zero.
    if (total <= 0) return "";
    // Rounded down and capped at 100 when more rows come than were counted: 1,200 of 3,000 gives
    // 40, and 3,500 of 3,000 gives 100.
    return " (" + std::to_string(std::min<int64_t>(100, done * 100 / total)) + "%)";
}

// "1.2 GB", "340 MB", "12 kB", "900 bytes".
std::string size_text(double bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    size_t unit = 0;
    // Values above a thousand terabytes stay in TB.
    while (bytes >= 1000 && unit + 1 < std::size(units)) {
        bytes /= 1000;
        ++unit;
    }
    char text[48];
    // One decimal only below 10 of a unit larger than bytes: 1,234,567 gives "1.2 MB", 34,000,000
    // gives "34 MB" and 900 gives "900 bytes".
    std::snprintf(text, sizeof text, unit == 0 || bytes >= 10 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

}  // namespace

// --- agent_run_progress ----------------------------------------------------------------------

double agent_run_progress::table::width() const {
    // Measured once rows have come (5,000,000 bytes over 1,000 rows gives 5,000); before that the
    // declared width, at least 1, so that a table without a declared width still weighs something.
    if (rows > 0 && bytes > 0) return static_cast<double>(bytes) / static_cast<double>(rows);
    return static_cast<double>(std::max<int64_t>(planned_width, 1));
}

double agent_run_progress::table::share() const {
    // A finished table counts as whole even when fewer rows came than were counted.
    if (finished) return 1;
    const int64_t all = total();
    return all > 0 ? std::min(1.0, static_cast<double>(rows) / static_cast<double>(all)) : 0;
}

void agent_run_progress::planned(const std::vector<run_planned_table>& tables) {
    // Planning again drops everything handled before.
    order_.clear();
    tables_.clear();
    for (const run_planned_table& planned : tables) {
        // A name planned twice keeps its first place in order_, and its later entry overwrites the
        // records and the width.
        if (!tables_.count(planned.name)) order_.push_back(planned.name);
        table& known = tables_[planned.name];
        known.records = planned.records;
        known.planned_width = planned.row_bytes;
    }
}

void agent_run_progress::handled(const std::string& name, int64_t rows, int64_t bytes) {
    auto found = tables_.find(name);
    // Rows of a table that was not planned are ignored. The figures replace the earlier ones, as
    // they are totals so far.
    if (found == tables_.end()) return;
    found->second.rows = rows;
    found->second.bytes = bytes;
}

void agent_run_progress::finished(const std::string& name) {
    if (auto found = tables_.find(name); found != tables_.end()) found->second.finished = true;
}

bool agent_run_progress::by_bytes() const {
    double narrowest = 0, widest = 0;
    for (const auto& [name, known] : tables_) {
        // Tables without rows are left out, so they cannot set the ratio.
        if (known.total() == 0) continue;
        const double width = known.width();
        narrowest = narrowest == 0 ? width : std::min(narrowest, width);
        widest = std::max(widest, width);
    }
    // narrowest stays 0 while no table counts, which gives false. With widths 50 and 600 the ratio
    // is 12, so the share is by bytes.
    return narrowest > 0 && widest / narrowest >= wide_ratio;
}

double agent_run_progress::done() const {
    const bool bytes = by_bytes();
    double all = 0, done = 0;
    for (const auto& [name, known] : tables_) {
        // For example, A has 1,000 rows of width 100 and is finished, and B has 1,000 rows of
        // width 2,000 and is half done. By bytes the weights are 100,000 and 2,000,000, giving
        // (100,000 + 1,000,000) / 2,100,000 ≈ 52%. By rows it would be 75%.
        const double weight = static_cast<double>(known.total()) * (bytes ? known.width() : 1.0);
        all += weight;
        done += weight * known.share();
    }
    return all > 0 ? done / all : 0;
}

int64_t agent_run_progress::rows_done() const {
    int64_t rows = 0;
    // A finished table adds its whole total even when fewer rows arrived, matching share().
    for (const auto& [name, known] : tables_)
        rows += known.finished ? known.total() : std::min(known.rows, known.total());
    return rows;
}

int64_t agent_run_progress::rows_total() const {
    int64_t rows = 0;
    for (const auto& [name, known] : tables_) rows += known.total();
    return rows;
}

std::string agent_run_progress::line(int64_t tables_done, int64_t table_count, double seconds) const {
    const double share = done();
    // Rounded down, so 100% shows only when the share is exactly 1; 0.999 shows 99%.
    const int64_t shown = static_cast<int64_t>(std::floor(share * 100));
    std::string text = "run: " + std::to_string(shown) + "%";
    if (by_bytes()) {
        double bytes = 0;
        for (const auto& [name, known] : tables_) bytes += static_cast<double>(known.total()) * known.width();
        text += " of about " + size_text(bytes) + ", " + run_grouped(rows_done()) + " of " + run_grouped(rows_total()) +
                " rows";
    } else {
        text += " of " + run_grouped(rows_total()) + " rows";
    }
    text += ", " + run_grouped(tables_done) + " of " + run_grouped(table_count) + " tables done";
    // Time left is the time so far times what remains over what is done. At 30 s and 0.25 done
    // this gives 30 × 0.75 / 0.25 = 90 s. The bounds keep share off zero.
    if (seconds >= 1 && share > 0 && share < 1)
        text += ", " + run_clock_text(std::llround(seconds * (1 - share) / share)) + " left";
    return text;
}

// --- agent_progress --------------------------------------------------------------------------

agent_progress::agent_progress(std::FILE* out) : out_(out) {}

bool agent_progress::wanted() {
    const char* term = std::getenv("TERM");
    // A "dumb" terminal cannot take the cursor movements that erase uses.
    return ::isatty(STDOUT_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

std::string agent_progress::table_line(const std::string& name, int64_t done, int64_t total, double seconds) {
    std::string line = tk_terminal_text(name) + ": " + run_grouped(done) + " of " + run_grouped(total) + " rows";
    line += percent(done, total);
    if (const std::string rate = run_rate_text(done, total, seconds); !rate.empty()) line += ", " + rate;
    return line;
}

std::string agent_progress::verify_line(const std::string& name, const std::string& step, int64_t rows,
                                        int64_t expected) {
    std::string line = "verifying " + tk_terminal_text(name) + ": " + step + ", " + run_grouped(rows);
    if (expected > 0) line += " of " + run_grouped(expected);
    return line + " rows" + percent(rows, expected);
}

size_t agent_progress::width() const {
    winsize size{};
    // One column is left free; 79 is used when the size cannot be read or is one column or less.
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
    return 79;
}

void agent_progress::erase() {
    // Each escape moves up a line and clears it; counting drawn_ down to 0 leaves the cursor where
    // the block began, where the next output goes.
    for (; drawn_ > 0; --drawn_) std::fputs("\x1b[1A\x1b[2K", out_);
    std::fflush(out_);
}

void agent_progress::abandon() {
    // From the thread that ends the process: the cursor goes up over the lines drawn and clears
    // them, with write alone (another thread may hold the stream's lock).
    static const char erase_line[] = "\x1b[1A\x1b[2K";
    const int fd = ::fileno(out_);
    // exchange takes the count and zeroes it in one step, so a later erase does not move up over
    // the same lines again. A failed write ends the loop.
    for (size_t lines = drawn_.exchange(0); lines > 0; --lines)
        if (::write(fd, erase_line, sizeof erase_line - 1) < 0) break;
}

void agent_progress::draw() {
    erase();
    const auto now = std::chrono::steady_clock::now();
    const size_t columns = width();
    std::vector<std::string> lines;
    for (const running& table : running_) {
        // Tables with no rows yet get no line.
        if (!table.moving) continue;
        const double seconds = std::chrono::duration<double>(now - table.started).count();
        lines.push_back(table_line(table.name, table.done, table.total, seconds));
    }
    // The run line shows only under at least one table line. Before the tables phase the time
    // passed is 0, so no time left is shown.
    if (!lines.empty() && table_count_ > 0)
        lines.push_back(run_.line(tables_done_, table_count_,
                                  copying_ ? std::chrono::duration<double>(now - copy_started_).count() : 0.0));
    if (!verifying_.empty()) {
        lines.push_back(verify_line(verifying_, verify_step_, verify_rows_, verify_expected_));
        std::string run_line = "verification: " + run_grouped(verified_);
        if (verify_total_ > 0) run_line += " of " + run_grouped(verify_total_);
        lines.push_back(run_line + " tables compared");
    }
    if (!stopping_.empty()) {
        const std::string note = "stopping at the next batch (" + stopping_ + " again to stop at once)";
        // With no other line the stop note stands alone; otherwise it is appended to the last
        // line.
        if (lines.empty())
            lines.push_back(note);
        else
            lines.back() += " - " + note;
    }
    for (const std::string& line : lines) {
        // Each line is cut to the width so that it takes exactly one terminal row. A wrapped line
        // would take two rows while drawn_ counts one, and erase would leave part of it behind.
        std::fputs((cut(line, columns) + "\n").c_str(), out_);
        ++drawn_;
    }
    std::fflush(out_);
    last_draw_ = now;
}

void agent_progress::maybe_draw() {
    // last_draw_ starts at the clock's epoch, so the first call always draws.
    if (std::chrono::steady_clock::now() - last_draw_ >= redraw_interval) draw();
}

void agent_progress::print_above(const std::function<void()>& print) {
    // Holding the mutex across erase, print and draw keeps any other drawing from landing between
    // them.
    std::lock_guard lock(mutex_);
    erase();
    print();
    draw();
}

void agent_progress::stopping(const std::string& how) {
    std::lock_guard lock(mutex_);
    stopping_ = how;
    draw();
}

void agent_progress::run_started(const std::string& database, int64_t table_count) {
    std::lock_guard lock(mutex_);
    // The block is erased and not redrawn; lines come back with the first table's rows.
    erase();
    lines_.run_started(database, table_count);
    table_count_ = table_count;
    tables_done_ = 0;
    running_.clear();
}

void agent_progress::run_planned(const std::vector<run_planned_table>& tables) {
    std::lock_guard lock(mutex_);
    run_.planned(tables);
}

void agent_progress::phase_started(run_phase phase) {
    std::lock_guard lock(mutex_);
    if (phase == run_phase::tables) {
        copy_started_ = std::chrono::steady_clock::now();
        copying_ = true;
    } else if (phase == run_phase::verification) {
        // A verification compares the tables whose rows were all copied, so its total is the
        // copied count so far.
        verify_total_ = tables_copied_;
    }
}

void agent_progress::table_missing(const std::string& table) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_missing(table);
    // A missing table counts as done but not as copied, so verification does not expect it.
    ++tables_done_;
    draw();
}

void agent_progress::table_kept(const std::string& table) {
    std::lock_guard lock(mutex_);
    // No line is printed and nothing is redrawn; the table only counts as done in the run's share
    // and count.
    run_.finished(table);
    ++tables_done_;
}

void agent_progress::table_started(const std::string& table, int64_t records) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_started(table, records);
    // The entry stays hidden (moving false) until rows_handled reports rows.
    running_.push_back({table, records, 0, std::chrono::steady_clock::now()});
    draw();
}

void agent_progress::rows_handled(const std::string& table, int64_t rows, int64_t bytes) {
    std::lock_guard lock(mutex_);
    // Every entry with that name is updated.
    for (running& entry : running_)
        if (entry.name == table) {
            entry.done = rows;
            entry.moving = true;
        }
    run_.handled(table, rows, bytes);
    maybe_draw();
}

void agent_progress::table_finished(const std::string& table, const run_table_figures&) {
    std::lock_guard lock(mutex_);
    // Removing the entry drops the table's line; the table counts both as done and as copied.
    std::erase_if(running_, [&table](const running& entry) { return entry.name == table; });
    run_.finished(table);
    ++tables_done_;
    ++tables_copied_;
    draw();
}

void agent_progress::table_verified(const verify_result& result) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_verified(result);
    ++verified_;
    // Clearing verifying_ removes the two verification lines at the redraw.
    verifying_.clear();
    draw();
}

void agent_progress::verify_progress(const std::string& table, const std::string& step, int64_t rows,
                                     int64_t expected) {
    std::lock_guard lock(mutex_);
    verifying_ = table;
    verify_step_ = step;
    verify_rows_ = rows;
    verify_expected_ = expected;
    maybe_draw();
}

void agent_progress::view_created(const udb_object& view, const std::string& dest_name) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.view_created(view, dest_name);
    draw();
}

void agent_progress::view_differs(const udb_object& view, const std::string& notice) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.view_differs(view, notice);
    draw();
}

void agent_progress::object_not_converted(const udb_object& object, const std::string& reason) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.object_not_converted(object, reason);
    draw();
}

void agent_progress::name_replaced(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.name_replaced(table, notice);
    draw();
}

void agent_progress::changed(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.changed(table, notice);
    draw();
}

void agent_progress::run_finished(bool) {
    std::lock_guard lock(mutex_);
    running_.clear();
    verifying_.clear();
    stopping_.clear();
    // Erased without a redraw, so the terminal keeps only the ordinary lines.
    erase();
}
