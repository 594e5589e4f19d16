#include "agent_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tk_util.h"

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(200);

// The first `columns` characters of a UTF-8 text (a character counts one column).
std::string cut(const std::string& text, size_t columns) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == columns) return text.substr(0, i);
        ++count;
    }
    return text;
}

}  // namespace

agent_progress::agent_progress(std::FILE* out) : out_(out) {}

bool agent_progress::wanted() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

std::string agent_progress::table_line(const std::string& name, int64_t done, int64_t total, double seconds) {
    std::string line = tk_terminal_text(name) + ": " + run_grouped(done) + " of " + run_grouped(total) + " rows";
    if (total > 0) line += " (" + std::to_string(std::min<int64_t>(100, done * 100 / total)) + "%)";
    if (const std::string rate = run_rate_text(done, total, seconds); !rate.empty()) line += ", " + rate;
    return line;
}

size_t agent_progress::width() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
    return 79;
}

void agent_progress::erase() {
    for (; drawn_ > 0; --drawn_) std::fputs("\x1b[1A\x1b[2K", out_);
    std::fflush(out_);
}

void agent_progress::draw() {
    erase();
    if (std::none_of(running_.begin(), running_.end(), [](const running& table) { return table.moving; })) return;
    const auto now = std::chrono::steady_clock::now();
    const size_t columns = width();
    double share = static_cast<double>(tables_done_);
    for (const running& table : running_) {
        if (!table.moving) continue;
        const double seconds = std::chrono::duration<double>(now - table.started).count();
        const std::string line = table_line(table.name, table.done, table.total, seconds);
        std::fputs((cut(line, columns) + "\n").c_str(), out_);
        ++drawn_;
        if (table.total > 0) share += std::min(1.0, static_cast<double>(table.done) / static_cast<double>(table.total));
    }
    if (table_count_ > 0) {
        const std::string line = "run: " + std::to_string(static_cast<int>(share * 100 / table_count_)) + "% (" +
                                 run_grouped(tables_done_) + " of " + run_grouped(table_count_) + " tables done)";
        std::fputs((cut(line, columns) + "\n").c_str(), out_);
        ++drawn_;
    }
    std::fflush(out_);
    last_draw_ = now;
}

void agent_progress::maybe_draw() {
    if (std::chrono::steady_clock::now() - last_draw_ >= redraw_interval) draw();
}

void agent_progress::print_above(const std::function<void()>& print) {
    std::lock_guard lock(mutex_);
    erase();
    print();
    draw();
}

void agent_progress::run_started(const std::string& database, int64_t table_count) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.run_started(database, table_count);
    table_count_ = table_count;
    tables_done_ = 0;
    running_.clear();
}

void agent_progress::table_missing(const std::string& table) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_missing(table);
    ++tables_done_;
    draw();
}

void agent_progress::table_started(const std::string& table, int64_t records) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_started(table, records);
    running_.push_back({table, records, 0, std::chrono::steady_clock::now()});
    draw();
}

void agent_progress::rows_written(const std::string& table, int64_t total) {
    std::lock_guard lock(mutex_);
    for (running& entry : running_)
        if (entry.name == table) {
            entry.done = total;
            entry.moving = true;
        }
    maybe_draw();
}

void agent_progress::table_finished(const std::string& table, const run_table_figures&) {
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [&table](const running& entry) { return entry.name == table; });
    ++tables_done_;
    draw();
}

void agent_progress::table_verified(const verify_result& result) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.table_verified(result);
    draw();
}

void agent_progress::view_created(const udb_object& view, const std::string& dest_name) {
    std::lock_guard lock(mutex_);
    erase();
    lines_.view_created(view, dest_name);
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
    erase();
}
