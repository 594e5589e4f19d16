/*
 * Gathers a run's events and errors into one entry per table, all under one mutex, and renders
 * them as a plain text summary, a JSON document or an HTML page, which write() stores in a file.
 * Observer callbacks and error_collected fill table_entry records found by name through entry().
 * phase_started, run_finished and set_outcome add up the time of each phase. Every renderer first
 * takes the lock and builds a snapshot, which decides each table's status, gives each error to at
 * most one table and sums the totals, so all the texts agree. run_report_presenter passes each
 * handler message to the attached report before its inner presenter.
 */
#include "run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "json_writer.h"
#include "tk_util.h"
#include "vexo_convertor.h"

// A view derived from the report and built under the lock. Its entry pointers point into tables_,
// so it is only used inside the locked call that built it.
struct run_report::snapshot {
    struct table {
        const table_entry* entry;
        std::string shown_name;  //!< "schema.name" when the schema is known
        std::string status;
        std::vector<table_error> errors;  //!< the entry's and those whose context names it
        std::optional<double> rows_per_second;
    };
    std::vector<table> tables;
    std::vector<run_error> errors;  //!< errors of no table
    struct not_converted {
        std::optional<std::string> table;  //!< none: an object that is not a table
        std::string object, reason;
    };
    std::vector<not_converted> not_converted;
    // These are sums over every table's figures, made as the snapshot walks the tables.
    int64_t rows_read = 0, rows_written = 0, rows_rejected = 0, changes = 0, notes = 0;
    //! Tables by status, in the order statuses are shown.
    std::map<std::string, int64_t> by_status;
    int64_t tables_with_refusals = 0;  //!< tables that have refused rows
    int64_t errors_listed = 0;         //!< the tables' errors and the run's
    int64_t objects_not_converted = 0, views_created = 0;
    std::map<std::string, int64_t> objects_by_kind;  //!< not converted, by kind
    // Returns 0 for a status no table has, so callers can ask for any status without a check.
    int64_t count(const char* status) const {
        const auto found = by_status.find(status);
        return found == by_status.end() ? 0 : found->second;
    }
};

namespace {

// Formats in UTC through gmtime_r, so the stamp does not depend on the machine's time zone, as in
// "2024-01-31T08:05:00Z".
std::string utc_text(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A table with no measured time gets no rate at all, rather than a division by zero.
std::optional<double> rows_per_second(int64_t rows, double seconds) {
    if (seconds <= 0) return std::nullopt;
    return static_cast<double>(rows) / seconds;
}

// Major version from bit 16 up, minor from bits 8 to 15, patch from the low byte. For example,
// 0x080023 gives 8, 0 and 35, so "8.0.35".
std::string version_text(uint32_t packed) {
    return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
           std::to_string(packed & 0xFF);
}

// The record number of a context made by error_handler::record_context for `table`.
std::optional<int64_t> record_of(const std::string& context, const std::string& table) {
    // The context must be "TABLE, record #" followed by at least one digit; the size test rejects
    // a context that ends at the prefix. Only digits are accepted, at most 18 of them, so stoll
    // cannot overflow. "orders, record #42" gives 42 for table "orders", while "orders, record
    // #4x" gives none.
    const std::string prefix = table + ", record #";
    if (context.size() <= prefix.size() || context.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = context.substr(prefix.size());
    if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(digits);
}

// A table as the report names it: "schema.name" when its schema is known (a table listed as
// "owner.name" already is).
std::string shown_table_name(const std::string& schema, const std::string& name) {
    // Schema "dbo" with name "orders" gives "dbo.orders", and "dbo.orders" stays as it is, so no
    // schema is ever doubled.
    if (schema.empty() || name.starts_with(schema + ".")) return name;
    return schema + "." + name;
}

// The other notice kind, and any value not listed, falls through to "other".
const char* kind_text(udb_notice_kind kind) {
    switch (kind) {
        case udb_notice_kind::type: return "type";
        case udb_notice_kind::default_value: return "default";
        case udb_notice_kind::index: return "index";
        case udb_notice_kind::key: return "key";
        case udb_notice_kind::name: return "name";
        case udb_notice_kind::other: break;
    }
    return "other";
}

}  // namespace

// Both clocks start at construction; start_clock can restart them when the run itself begins.
run_report::run_report()
    : program_title_(tk_product_title()),
      started_(std::chrono::system_clock::now()),
      started_steady_(std::chrono::steady_clock::now()),
      phase_started_(started_steady_) {}

// Drops any phase times gathered so far and opens connect at this moment, so time spent before
// this call counts neither as a phase nor as elapsed time.
void run_report::start_clock() {
    std::lock_guard lock(mutex_);
    started_ = std::chrono::system_clock::now();
    started_steady_ = std::chrono::steady_clock::now();
    phases_.clear();
    open_phase_ = run_phase::connect;
    phase_open_ = true;
    phase_started_ = started_steady_;
}

void run_report::set_program(const std::string& name, const std::string& title) {
    std::lock_guard lock(mutex_);
    program_name_ = name;
    program_title_ = title;
}

// A name already set keeps its place and takes the new value; a new name is appended. The options
// therefore appear in the JSON and the page in the order they were first set.
void run_report::set_option(const std::string& name, option_value value) {
    std::lock_guard lock(mutex_);
    for (auto& [known, known_value] : options_) {
        if (known == name) {
            known_value = std::move(value);
            return;
        }
    }
    options_.emplace_back(name, std::move(value));
}

// Each set_option locks on its own. An empty host is shown as "(local)" for the source and
// "localhost" for the destination. The login is left empty under Windows authentication. The
// destination server, user and TLS are set only for a direct copy, and extended_insert only for a
// dump.
void run_report::set_options(const vexo_convertor& converter) {
    // Passwords (mssql.mssqlp, mysql.pswd) are never read here.
    set_option("source_server", converter.mssql.mssqlh.empty() ? std::string("(local)") : converter.mssql.mssqlh);
    set_option("source_database", converter.src);
    set_option("windows_authentication", converter.mssql.sec_log);
    set_option("source_login", converter.mssql.sec_log ? option_value() : option_value(converter.mssql.mssqlu));
    set_option("destination_kind", std::string(converter.direct ? "server" : "dump"));
    set_option("destination", converter.dest);
    if (converter.direct) {
        set_option("destination_server",
                   (converter.mysql.host.empty() ? std::string("localhost") : converter.mysql.host) + ":" +
                       converter.mysql.port);
        set_option("destination_user", converter.mysql.user);
    }
    // A packed version of 0 leaves the option empty, which the JSON writes as null.
    set_server_version(converter.mysql.server_version());
    set_option("mode", static_cast<int64_t>(converter.mode));
    set_option("tables_listed", static_cast<int64_t>(converter.tables.size()));
    set_option("skip_idx", converter.skip_idx);
    set_option("tab_def", converter.tab_def);
    set_option("jobs", static_cast<int64_t>(converter.jobs));
    if (!converter.direct) set_option("extended_insert", converter.mysql.dump.extended_insert);
    set_option("login_timeout", static_cast<int64_t>(converter.login_timeout));
    set_option("timeout", static_cast<int64_t>(converter.answer_timeout));
    set_option("verify", converter.verify);
    set_option("verify_only", converter.verify_only);
    set_option("rejects_file", converter.rejects_path.empty() ? option_value() : option_value(converter.rejects_path));
    // Any narrow_dates value other than on or off is written as "automatic".
    set_option("narrow_dates", std::string(converter.narrow_dates == vxo_narrow_dates::on    ? "on"
                                           : converter.narrow_dates == vxo_narrow_dates::off ? "off"
                                                                                             : "automatic"));
    // How each side was reached; empty: the driver's or the client library's default.
    set_option("source_encryption",
               converter.mssql.encryption.empty() ? option_value() : option_value(converter.mssql.encryption));
    set_option("source_driver", converter.mssql.driver.empty() ? option_value() : option_value(converter.mssql.driver));
    set_option("source_read_only_intent", converter.mssql.read_only_intent);
    if (converter.direct)
        set_option("destination_tls",
                   converter.mysql.ssl_mode.empty() ? option_value() : option_value(converter.mysql.ssl_mode));

    // set_option takes this same mutex itself, so the lock is taken only here, after the last of
    // those calls.
    std::lock_guard lock(mutex_);
    definitions_only_ = converter.tab_def;
    verify_only_ = converter.verify_only;
}

void run_report::set_server_version(uint32_t packed) {
    set_option("mysql_version", packed ? option_value(version_text(packed)) : option_value());
}

// First makes sure every listed name has an entry, then rebuilds tables_ in list order. Each entry
// moved out leaves a null that later searches skip, so a name listed twice is placed only once.
// Tables known but not listed follow in their previous order. by_name_ stays valid because the
// entries themselves never move, only their owning pointers.
void run_report::set_tables(const std::vector<std::string>& listed) {
    std::lock_guard lock(mutex_);
    for (const std::string& name : listed) entry(name);
    std::vector<std::unique_ptr<table_entry>> ordered;
    for (const std::string& name : listed) {
        auto found = std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t && t->name == name; });
        if (found != tables_.end()) ordered.push_back(std::move(*found));
    }
    for (auto& rest : tables_)
        if (rest) ordered.push_back(std::move(rest));
    tables_ = std::move(ordered);
}

// Finds or creates a table's entry; the caller holds the lock. A new entry goes to the end of
// tables_. Its unique_ptr keeps the address stable, so the pointer kept in by_name_ outlives later
// growth of the vector.
run_report::table_entry& run_report::entry(const std::string& table) {
    if (auto found = by_name_.find(table); found != by_name_.end()) return *found->second;
    tables_.push_back(std::make_unique<table_entry>());
    tables_.back()->name = table;
    by_name_[table] = tables_.back().get();
    return *tables_.back();
}

void run_report::run_started(const std::string& database, int64_t table_count) {
    std::lock_guard lock(mutex_);
    database_ = database;
    table_count_ = table_count;
}

void run_report::run_planned(const std::vector<run_planned_table>& tables) {
    std::lock_guard lock(mutex_);
    // Only the schema and the destination name come from the plan. The record count arrives with
    // table_started.
    for (const run_planned_table& planned : tables) {
        table_entry& known = entry(planned.name);
        known.schema = planned.schema;
        known.dest_name = planned.dest_name;
    }
}

// Adds the open phase's time to its row, creating the row on first use, so a phase opened twice
// sums into one figure. Once closed, phase_open_ is false, so a second call adds nothing.
void run_report::close_phase(std::chrono::steady_clock::time_point now) {
    if (!phase_open_) return;
    const double seconds = std::chrono::duration<double>(now - phase_started_).count();
    auto known = std::find_if(phases_.begin(), phases_.end(),
                              [this](const phase_time& time) { return time.phase == open_phase_; });
    if (known != phases_.end())
        known->seconds += seconds;
    else
        phases_.push_back({open_phase_, seconds});
    phase_open_ = false;
}

// The previous phase is closed at the same instant the new one opens, so no time falls between
// them.
void run_report::phase_started(run_phase phase) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    close_phase(now);
    open_phase_ = phase;
    phase_open_ = true;
    phase_started_ = now;
}

void run_report::table_kept(const std::string& table) {
    std::lock_guard lock(mutex_);
    entry(table).kept = true;
}

void run_report::table_missing(const std::string& table) {
    std::lock_guard lock(mutex_);
    entry(table).missing = true;
}

void run_report::table_started(const std::string& table, int64_t records) {
    std::lock_guard lock(mutex_);
    table_entry& started = entry(table);
    started.started = true;
    started.records = records;
}

void run_report::rows_written(const std::string& table, int64_t total) {
    std::lock_guard lock(mutex_);
    table_entry& written = entry(table);
    // After table_finished the final figures stand, and a late progress event can no longer lower
    // or raise them.
    if (!written.finished) written.figures.rows_written = total;
}

// Every refusal is counted until the table is finished, but details are kept only for the first
// max_listed_rows. The record number is queued so that the same refusal, when it arrives again as
// an error message, is dropped by error_collected instead of being listed twice.
void run_report::row_rejected(const run_rejected_row& row) {
    std::lock_guard lock(mutex_);
    table_entry& table = entry(row.table);
    if (table.rejected.size() < max_listed_rows) table.rejected.push_back(row);
    if (!table.finished) ++table.figures.rows_rejected;
    table.pending_records.push_back(row.record_number);
}

// The queued text is "object text", the exact form the error message has once its context prefix
// is removed.
void run_report::not_converted(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    table_entry& changed = entry(table);
    changed.changes.push_back(notice);
    // It comes again as the error message the handler shows.
    changed.pending_notices.push_back(notice.object + " " + notice.text);
}

// Marked as a note, so the outcome does not count it among the columns, keys or indexes not kept,
// which is changes less notes.
void run_report::name_replaced(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    // A replaced name is no error: a note.
    udb_notice replaced = notice;
    replaced.note = true;
    entry(table).changes.push_back(replaced);
}

void run_report::changed(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    // A change by design, or a column kept whole in another form: a note.
    udb_notice note = notice;
    note.note = true;
    entry(table).changes.push_back(note);
}

// Replaces all of the table's figures with the copy's own totals. From here on, rows_written and
// row_rejected no longer change the counts.
void run_report::table_finished(const std::string& table, const run_table_figures& figures) {
    std::lock_guard lock(mutex_);
    table_entry& finished = entry(table);
    finished.finished = true;
    finished.figures = figures;
}

// A run stopped by an interruption is "stopped" even when completed is true. The finish phase
// opened here runs until set_outcome closes it.
void run_report::run_finished(bool completed) {
    std::lock_guard lock(mutex_);
    result_ = completed && interrupted_.empty() ? "completed" : "stopped";
    // What follows the run (a dump's last writes, the report itself) is its finish.
    const auto now = std::chrono::steady_clock::now();
    close_phase(now);
    open_phase_ = run_phase::finish;
    phase_open_ = true;
    phase_started_ = now;
}

// Every message counts in errors_reported_, even those dropped below. A leading "CONTEXT: " is
// removed: with context "orders", the message "orders: column 'x' ..." becomes "column 'x' ...".
// The size test keeps at least one character after the prefix.
void run_report::error_collected(const std::string& context, const std::string& message) {
    std::lock_guard lock(mutex_);
    ++errors_reported_;
    std::string text = message;
    if (!context.empty() && text.size() > context.size() + 2 && text.compare(0, context.size(), context) == 0 &&
        text.compare(context.size(), 2, ": ") == 0)
        text.erase(0, context.size() + 2);
    // A rejected row and a notice come as an event first, then as the error message the handler
    // shows: the report keeps them once, with their details.
    if (auto found = by_name_.find(context); found != by_name_.end()) {
        std::vector<std::string>& pending = found->second->pending_notices;
        if (auto notice = std::find(pending.begin(), pending.end(), text); notice != pending.end()) {
            pending.erase(notice);
            return;
        }
    }
    // A record context names its table inside the text, so each known table is tried until one
    // parses the context and still has that record queued. That record is used up, and the message
    // is not kept.
    for (const auto& [name, table] : by_name_) {
        const std::optional<int64_t> record = record_of(context, name);
        if (!record) continue;
        std::vector<int64_t>& pending = table->pending_records;
        if (auto row = std::find(pending.begin(), pending.end(), *record); row != pending.end()) {
            pending.erase(row);
            return;
        }
    }
    // Anything not matched above is kept as an error for the report, with its context.
    errors_.push_back({context, text});
}

void run_report::set_verification(const std::string& table, int64_t source_rows, int64_t dest_rows, bool equal,
                                  const std::string& detail) {
    std::lock_guard lock(mutex_);
    // A later verification of the same table replaces the earlier one.
    entry(table).verified = verification{source_rows, dest_rows, equal, detail};
}

void run_report::table_verified(const verify_result& result) {
    std::string detail = result.message;
    // An equal result whose values were not compared gets a detail saying so, in place of the
    // message.
    if (result.equal && !result.values_compared) detail = "as many rows; values not compared on this server";
    set_verification(result.table, result.source_rows, result.dest_rows, result.equal, detail);
}

// An empty description records no interruption and leaves result_ as it was.
void run_report::set_interrupted(const std::string& how) {
    std::lock_guard lock(mutex_);
    interrupted_ = how;
    if (!how.empty()) result_ = "stopped";
}

// Closes the open phase, normally finish, and freezes the elapsed seconds. After this call
// seconds_now returns the frozen figure and phases_now adds no running time.
void run_report::set_outcome(bool completed, int exit_status) {
    std::lock_guard lock(mutex_);
    result_ = completed && interrupted_.empty() ? "completed" : "stopped";
    exit_status_ = exit_status;
    const auto now = std::chrono::steady_clock::now();
    close_phase(now);
    seconds_ = std::chrono::duration<double>(now - started_steady_).count();
}

// The caller holds the lock. The value is live until set_outcome has frozen it.
double run_report::seconds_now() const {
    if (seconds_) return *seconds_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_steady_).count();
}

// Works on a copy, so the open phase's running time can be shown without closing it. The stable
// sort puts the phases in enum order whatever order they were recorded in.
std::vector<run_report::phase_time> run_report::phases_now() const {
    std::vector<phase_time> phases = phases_;
    if (phase_open_) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - phase_started_).count();
        auto known = std::find_if(phases.begin(), phases.end(),
                                  [this](const phase_time& time) { return time.phase == open_phase_; });
        if (known != phases.end())
            known->seconds += seconds;
        else
            phases.push_back({open_phase_, seconds});
    }
    // In the order the phases come.
    std::stable_sort(phases.begin(), phases.end(),
                     [](const phase_time& a, const phase_time& b) { return a.phase < b.phase; });
    return phases;
}

// Each error goes to the first table, in tables_ order, whose name equals its context or whose
// record context it is. The attributed flags stop a later table from claiming it too. The status
// is chosen in this order: missing, kept, finished, compared only, failed, started, not started.
// For example, a finished table with 3 refused rows and an unequal verification shows as "rows
// refused".
run_report::snapshot run_report::take_snapshot() const {
    snapshot shot;
    std::vector<bool> attributed(errors_.size(), false);
    for (const auto& table : tables_) {
        snapshot::table& shown = shot.tables.emplace_back();
        shown.entry = table.get();
        shown.shown_name = shown_table_name(table->schema, table->name);
        for (size_t error_idx = 0; error_idx < errors_.size(); ++error_idx) {
            const run_error& error = errors_[error_idx];
            if (attributed[error_idx]) continue;
            if (error.context == table->name) {
                shown.errors.push_back({std::nullopt, error.message});
            } else if (std::optional<int64_t> record = record_of(error.context, table->name)) {
                shown.errors.push_back({record, error.message});
            } else {
                continue;
            }
            attributed[error_idx] = true;
        }
        if (table->missing) {
            shown.status = "missing";
        } else if (table->kept) {
            shown.status = "kept";
        } else if (table->finished) {
            if (table->figures.rows_rejected > 0)
                shown.status = "rows refused";
            else if (table->verified && !table->verified->equal)
                shown.status = "differs";
            else
                shown.status = "finished";
        } else if (table->verified && !table->started) {
            // Compared without a conversion (--verify-only).
            shown.status = table->verified->equal ? "verified" : "differs";
        } else if (!shown.errors.empty()) {
            // A table with errors that never finished. Its first error later becomes its reason
            // for not being converted.
            shown.status = "failed";
        } else if (table->started) {
            // In a definitions-only run no rows follow the creation, so a started table counts as
            // created, not unfinished.
            shown.status = definitions_only_ ? "created" : "unfinished";
        } else {
            shown.status = "not started";
        }
        ++shot.by_status[shown.status];
        // The rate uses rows written, not rows read, over the copy's own seconds.
        shown.rows_per_second = rows_per_second(table->figures.rows_written, table->figures.seconds);
        shot.rows_read += table->figures.rows_read;
        shot.rows_written += table->figures.rows_written;
        shot.rows_rejected += table->figures.rows_rejected;
        shot.tables_with_refusals += table->figures.rows_rejected > 0 ? 1 : 0;
        shot.changes += static_cast<int64_t>(table->changes.size());
        for (const udb_notice& change : table->changes) shot.notes += change.note ? 1 : 0;
        shot.errors_listed += static_cast<int64_t>(shown.errors.size());

        // What did not arrive: the table itself, or an index of it.
        const std::string table_object = "table '" + shown.shown_name + "'";
        // A table that did not arrive is listed with its reason. A failed table's errors are never
        // empty, so front() is safe to read.
        if (table->missing) shot.not_converted.push_back({table->name, table_object, "the source has no such table"});
        if (shown.status == "failed")
            shot.not_converted.push_back({table->name, table_object, shown.errors.front().message});
        if (shown.status == "unfinished")
            shot.not_converted.push_back({table->name, table_object, "the run ended before its last row"});
        if (shown.status == "not started")
            shot.not_converted.push_back({table->name, table_object, "the run ended before it"});
        // Every index notice of the table is listed as not converted, whether it is a note or an
        // error.
        for (const udb_notice& change : table->changes)
            if (change.kind == udb_notice_kind::index)
                shot.not_converted.push_back({table->name, change.object, change.text});
    }
    // The objects that are not tables and not converted are listed with the rest.
    for (const object_entry& object : objects_) {
        if (object.converted) {
            ++shot.views_created;
            continue;
        }
        ++shot.objects_not_converted;
        ++shot.objects_by_kind[object.kind];
        shot.not_converted.push_back({std::nullopt, object.kind + " '" + object.name + "'", object.reason});
    }
    // Errors no table claimed become the run's own errors, and they add to the count of errors
    // listed.
    for (size_t error_idx = 0; error_idx < errors_.size(); ++error_idx)
        if (!attributed[error_idx]) shot.errors.push_back(errors_[error_idx]);
    shot.errors_listed += static_cast<int64_t>(shot.errors.size());
    return shot;
}

void run_report::view_created(const udb_object& view, const std::string& dest_name) {
    std::lock_guard lock(mutex_);
    objects_.push_back(
        {std::string(udb_object_kind_name(view.kind)), udb_object_full_name(view), true, dest_name, {}, {}});
}

void run_report::view_differs(const udb_object& view, const std::string& notice) {
    std::lock_guard lock(mutex_);
    const std::string name = udb_object_full_name(view);
    for (auto object = objects_.rbegin(); object != objects_.rend(); ++object) {
        if (object->name != name || !object->converted) continue;
        object->differences.push_back(notice);
        return;
    }
}

void run_report::object_not_converted(const udb_object& object, const std::string& reason) {
    std::lock_guard lock(mutex_);
    objects_.push_back(
        {std::string(udb_object_kind_name(object.kind)), udb_object_full_name(object), false, {}, reason, {}});
}

namespace {

// "1 row", "2 rows": a count and its noun.
std::string counted(int64_t count, const std::string& one, const std::string& many) {
    return run_grouped(count) + " " + (count == 1 ? one : many);
}

// "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
    // Three parts give "a, b and c", two give "a and b", one gives it alone, and none gives "".
    std::string text;
    for (size_t part = 0; part < parts.size(); ++part) {
        if (part) text += part + 1 == parts.size() ? " and " : ", ";
        text += parts[part];
    }
    return text;
}

// The order totals_text shows statuses in; a status not in this list would not appear there.
const char* const shown_statuses[] = {"finished", "verified", "rows refused", "differs",    "failed",
                                      "missing",  "kept",     "created",      "unfinished", "not started"};

}  // namespace

// Builds the problems, then the notes, then a headline, and joins them. A table not finished is a
// problem only when the run did not complete.
std::string run_report::outcome_locked(const snapshot& shot, bool with_status) const {
    const int64_t tables = static_cast<int64_t>(shot.tables.size());
    const int64_t not_finished = shot.count("unfinished") + shot.count("not started");
    std::vector<std::string> problems;
    if (shot.rows_rejected > 0)
        problems.push_back(counted(shot.rows_rejected, "row", "rows") + " refused in " +
                           counted(shot.tables_with_refusals, "table", "tables"));
    if (const int64_t failed = shot.count("failed")) problems.push_back(counted(failed, "table", "tables") + " failed");
    if (const int64_t missing = shot.count("missing"))
        problems.push_back(counted(missing, "listed table", "listed tables") + " missing in the source");
    // A table whose rows were refused differs from its copy too: every verification that found a
    // difference counts.
    int64_t differing = 0;
    for (const snapshot::table& shown : shot.tables)
        differing += shown.entry->verified && !shown.entry->verified->equal ? 1 : 0;
    if (differing > 0) problems.push_back(counted(differing, "table differs", "tables differ") + " from the copy");
    if (not_finished > 0 && result_ != "completed")
        problems.push_back(run_grouped(not_finished) + " of " + counted(tables, "table", "tables") + " not finished");
    // Changes not marked as notes are the ones the destination could not keep.
    if (const int64_t not_kept = shot.changes - shot.notes)
        problems.push_back(counted(not_kept, "column, key or index", "columns, keys or indexes") +
                           " not kept as in the source");
    // Errors listed beside those of the tables above (a foreign key, the end of the run).
    int64_t other_errors = static_cast<int64_t>(shot.errors.size());
    for (const snapshot::table& shown : shot.tables) {
        if (shown.status == "failed") continue;
        for (const table_error& error : shown.errors) {
            // A difference of the copy is counted above.
            const auto& verified = shown.entry->verified;
            if (!(verified && !verified->equal && error.message == verified->detail)) ++other_errors;
        }
    }
    if (other_errors > 0) problems.push_back(counted(other_errors, "other error", "other errors"));

    std::vector<std::string> notes;
    int64_t names = 0, columns_in_another_form = 0, other_notes = 0;
    // Notes are sorted by kind: a name kind counts as a replaced name, a type kind as a column in
    // another form, and all other kinds as other notes.
    for (const snapshot::table& shown : shot.tables)
        for (const udb_notice& change : shown.entry->changes)
            if (change.note)
                ++(change.kind == udb_notice_kind::name   ? names
                   : change.kind == udb_notice_kind::type ? columns_in_another_form
                                                          : other_notes);
    if (columns_in_another_form > 0)
        notes.push_back(counted(columns_in_another_form, "column", "columns") + " changed in type or form");
    if (names > 0) notes.push_back(counted(names, "name", "names") + " replaced");
    if (other_notes > 0) notes.push_back(counted(other_notes, "other note", "other notes"));
    if (shot.objects_not_converted > 0) {
        std::vector<std::string> kinds;
        // The map keeps kinds in alphabetical order, and the plural only adds an "s": procedures 2
        // and view 1 give "2 procedures and 1 view not converted".
        for (const auto& [kind, count] : shot.objects_by_kind)
            kinds.push_back(run_grouped(count) + " " + kind + (count == 1 ? "" : "s"));
        notes.push_back(listed(kinds) + " not converted");
    }

    std::string text;
    // An interruption wins over every result. Completed turns into "Completed with errors" for a
    // non-zero exit status or any problem.
    if (!interrupted_.empty()) {
        text = "Interrupted by " + interrupted_;
    } else if (result_ == "completed") {
        text = exit_status_.value_or(0) == 0 && problems.empty() ? "Completed" : "Completed with errors";
    } else if (result_ == "not run") {
        text = "Not run";
    } else {
        text = "Stopped by an error";
    }
    // The problems first, then each kind of note.
    if (result_ == "completed" && problems.empty() && interrupted_.empty())
        text += verify_only_        ? ": every table equals its copy"
                : definitions_only_ ? ": every table was created"
                                    : ": every table and row was converted";
    else if (!problems.empty())
        text += ": " + listed(problems);
    // The first note starts with ": " only when the text has no colon yet, otherwise with "; ".
    // For example, "Completed with errors: 2 rows refused in 1 table; 3 names replaced.".
    for (size_t note = 0; note < notes.size(); ++note)
        text += (note == 0 && text.find(':') == std::string::npos ? ": " : "; ") + notes[note];
    text += ".";
    if (with_status && exit_status_) text += " Exit status " + std::to_string(*exit_status_) + ".";
    return text;
}

// Names the tables left unfinished or not started. When there are none, it tells how far the run
// got from the phase open at the time; once set_outcome has closed it, that is finish.
std::string run_report::interruption_locked(const snapshot& shot) const {
    std::vector<std::string> names;
    for (const snapshot::table& shown : shot.tables)
        if (shown.status == "unfinished" || shown.status == "not started") names.push_back(shown.shown_name);
    std::string text = "Interrupted by " + (interrupted_.empty() ? std::string("a signal") : interrupted_) + ": ";
    if (!names.empty()) {
        text += run_grouped(static_cast<int64_t>(names.size())) + " of " +
                counted(static_cast<int64_t>(shot.tables.size()), "table", "tables") +
                (names.size() == 1 ? " is" : " are") + " not finished: ";
        for (size_t name = 0; name < names.size(); ++name) text += (name ? ", " : "") + names[name];
        // The whole text goes through tk_terminal_text, since table names may hold control
        // characters.
        return tk_terminal_text(text + ".");
    }
    // Past the tables: what the run did not do.
    const run_phase phase = phase_open_ ? open_phase_ : run_phase::finish;
    switch (phase) {
        case run_phase::connect:
        case run_phase::plan: text += "no table was converted"; break;
        case run_phase::tables: text += "every table is finished"; break;
        case run_phase::foreign_keys: text += "every table is finished; the foreign keys and views are not"; break;
        case run_phase::views: text += "every table and foreign key is finished; the views are not"; break;
        case run_phase::verification: text += "every table is converted; the verification is not finished"; break;
        case run_phase::finish: text += "every table is converted; the run did not finish"; break;
    }
    return tk_terminal_text(text + ".");
}

// For example, "12 tables: 10 finished, 2 with rows refused; 1,000 rows read, 990 written, 10
// refused; 4.2 s".
std::string run_report::totals_text() const {
    std::lock_guard lock(mutex_);
    const snapshot shot = take_snapshot();
    std::string text = counted(static_cast<int64_t>(shot.tables.size()), "table", "tables");
    std::vector<std::string> statuses;
    for (const char* status : shown_statuses)
        if (const int64_t count = shot.count(status))
            statuses.push_back(run_grouped(count) + " " +
                               (std::string(status) == "rows refused" ? std::string("with rows refused") : status));
    if (!statuses.empty()) {
        text += ": ";
        for (size_t status = 0; status < statuses.size(); ++status) text += (status ? ", " : "") + statuses[status];
    }
    text += "; " + counted(shot.rows_read, "row", "rows") + " read, " + run_grouped(shot.rows_written) + " written, " +
            run_grouped(shot.rows_rejected) + " refused";
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "; %.1f s", seconds_now());
    return text + seconds;
}

bool run_report::anything_not_converted() const {
    std::lock_guard lock(mutex_);
    return !take_snapshot().not_converted.empty();
}

// The public texts take the lock and build a snapshot. The *_locked forms expect both already
// done.
std::string run_report::outcome_text(bool with_status) const {
    std::lock_guard lock(mutex_);
    return outcome_locked(take_snapshot(), with_status);
}

std::string run_report::interruption_text() const {
    std::lock_guard lock(mutex_);
    return interruption_locked(take_snapshot());
}

namespace {

// The verification of a table in a few words: "equal", "differs at key id=2 (missing in the
// destination)", "-" when not verified.
std::string verification_words(const std::optional<run_report::verification>& verified) {
    if (!verified) return "-";
    if (verified->equal) return verified->detail.empty() ? "equal" : "equal (" + verified->detail + ")";
    const std::string at = "; first difference at key ";
    if (const size_t found = verified->detail.find(at); found != std::string::npos)
        return "differs at key " + verified->detail.substr(found + at.size());
    std::string detail = verified->detail;
    if (detail.starts_with("the copy differs: ")) detail.erase(0, 18);
    return "differs: " + detail;
}

std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Lines of cells in columns: the first column left-aligned, the others right-aligned except
// those listed in `left`; a line of dashes under the head and above any line given as empty.
std::string columns_text(const std::vector<std::vector<std::string>>& lines, const std::vector<bool>& left) {
    std::vector<size_t> widths;
    for (const auto& line : lines)
        for (size_t column = 0; column < line.size(); ++column) {
            if (widths.size() <= column) widths.push_back(0);
            widths[column] = std::max(widths[column], tk_utf8_length(line[column]));
        }
    auto rule = [&] {
        std::string text;
        for (size_t column = 0; column < widths.size(); ++column)
            text += (column ? "  " : "") + std::string(widths[column], '-');
        return text + "\n";
    };
    std::string text;
    for (size_t line_idx = 0; line_idx < lines.size(); ++line_idx) {
        const auto& line = lines[line_idx];
        if (line.empty()) {
            text += rule();
            continue;
        }
        std::string out;
        for (size_t column = 0; column < line.size(); ++column) {
            const size_t pad = widths[column] - tk_utf8_length(line[column]);
            const bool to_left = column < left.size() && left[column];
            if (column) out += "  ";
            if (to_left)
                out += line[column] + (column + 1 < line.size() ? std::string(pad, ' ') : std::string());
            else
                out += std::string(pad, ' ') + line[column];
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        text += out + "\n";
        // The first line is the head, so the rule goes right under it.
        if (line_idx == 0) text += rule();
    }
    return text;
}

}  // namespace

// Shows a table of the tables, a total line after a rule, then the phases with the elapsed time,
// then the outcome with the exit status.
std::string run_report::summary_text() const {
    std::lock_guard lock(mutex_);
    const snapshot shot = take_snapshot();
    std::vector<std::vector<std::string>> lines = {
        {"table", "status", "rows read", "written", "refused", "seconds", "verification"}};
    double table_seconds = 0;
    for (const snapshot::table& shown : shot.tables) {
        const table_entry& table = *shown.entry;
        // This sums the tables' own copy times for finished tables only, which is not the run's
        // elapsed time; that is shown in the phases table.
        table_seconds += table.finished ? table.figures.seconds : 0;
        lines.push_back({tk_terminal_text(shown.shown_name), shown.status, run_grouped(table.figures.rows_read),
                         run_grouped(table.figures.rows_written), run_grouped(table.figures.rows_rejected),
                         table.finished ? seconds_text(table.figures.seconds) : "-",
                         tk_terminal_text(verification_words(table.verified))});
    }
    lines.push_back({});
    lines.push_back({"total: " + counted(static_cast<int64_t>(shot.tables.size()), "table", "tables"), "",
                     run_grouped(shot.rows_read), run_grouped(shot.rows_written), run_grouped(shot.rows_rejected),
                     seconds_text(table_seconds), ""});
    std::string text = columns_text(lines, {true, true, false, false, false, false, true});

    std::vector<std::vector<std::string>> phases = {{"phase", "seconds"}};
    for (const phase_time& phase : phases_now())
        phases.push_back({run_phase_name(phase.phase), seconds_text(phase.seconds)});
    phases.push_back({});
    phases.push_back({"elapsed", seconds_text(seconds_now())});
    text += "\n" + columns_text(phases, {true, false});
    text += "\n" + outcome_locked(shot, true) + "\n";
    return text;
}

// Writes "vexo-run-report", format 1. seconds and exit_status are null until set_outcome. Source
// and destination facts are read back from the options, where only text values count, and the
// database falls back to the option when run_started never came.
std::string run_report::json() const {
    std::lock_guard lock(mutex_);
    const snapshot shot = take_snapshot();
    json_writer out;
    auto optional_number = [&](const std::optional<double>& number) {
        if (number)
            out.value(*number);
        else
            out.null();
    };
    auto optional_text = [&](const std::optional<std::string>& text) {
        if (text)
            out.value(*text);
        else
            out.null();
    };
    auto option_text = [this](const char* name) -> std::optional<std::string> {
        for (const auto& [known, value] : options_)
            if (known == name)
                if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return std::nullopt;
    };
    out.begin_object();
    out.key("format").value("vexo-run-report").key("format_version").value(int64_t{1});
    out.key("program").begin_object().key("name").value(program_name_).key("title").value(tk_trim(program_title_));
    out.end_object();
    out.key("started_at").value(utc_text(started_));
    out.key("seconds");
    optional_number(seconds_);
    out.key("outcome").begin_object().key("result").value(result_).key("exit_status");
    if (exit_status_)
        out.value(static_cast<int64_t>(*exit_status_));
    else
        out.null();
    out.key("interrupted");
    optional_text(interrupted_.empty() ? std::nullopt : std::optional<std::string>(interrupted_));
    out.key("text").value(outcome_locked(shot, false));
    out.end_object();
    out.key("source_database").value(database_);
    out.key("source").begin_object().key("server");
    optional_text(option_text("source_server"));
    out.key("database");
    optional_text(database_.empty() ? option_text("source_database") : std::optional<std::string>(database_));
    out.end_object();
    out.key("destination").begin_object().key("kind");
    optional_text(option_text("destination_kind"));
    out.key("server");
    optional_text(option_text("destination_server"));
    out.key("name");
    optional_text(option_text("destination"));
    out.key("mysql_version");
    optional_text(option_text("mysql_version"));
    out.end_object();

    // Options appear in the order first set, each typed by its variant. An option set without a
    // value is written as null.
    out.key("options").begin_object();
    for (const auto& [name, value] : options_) {
        out.key(name);
        if (const auto* text = std::get_if<std::string>(&value))
            out.value(*text);
        else if (const auto* number = std::get_if<int64_t>(&value))
            out.value(*number);
        else if (const auto* flag = std::get_if<bool>(&value))
            out.value(*flag);
        else
            out.null();
    }
    out.end_object();

    out.key("phases").begin_array();
    for (const phase_time& phase : phases_now())
        out.begin_object()
            .key("phase")
            .value(run_phase_name(phase.phase))
            .key("seconds")
            .value(phase.seconds)
            .end_object();
    out.end_array();

    out.key("summary").begin_object();
    out.key("tables").value(static_cast<int64_t>(shot.tables.size()));
    out.key("tables_finished").value(shot.count("finished"));
    out.key("tables_verified").value(shot.count("verified"));
    out.key("tables_with_rows_refused").value(shot.count("rows refused"));
    out.key("tables_differing").value(shot.count("differs"));
    out.key("tables_failed").value(shot.count("failed"));
    out.key("tables_missing").value(shot.count("missing"));
    out.key("tables_kept").value(shot.count("kept"));
    out.key("tables_created").value(shot.count("created"));
    out.key("tables_unfinished").value(shot.count("unfinished"));
    out.key("tables_not_started").value(shot.count("not started"));
    out.key("rows_read").value(shot.rows_read).key("rows_written").value(shot.rows_written);
    out.key("rows_rejected").value(shot.rows_rejected).key("changes").value(shot.changes);
    out.key("notes").value(shot.notes);
    out.key("errors").value(shot.errors_listed);
    out.key("not_converted").value(static_cast<int64_t>(shot.not_converted.size()));
    out.key("views_created").value(shot.views_created);
    out.key("objects_not_converted").value(shot.objects_not_converted);
    out.key("errors_reported").value(errors_reported_);
    out.end_object();

    out.key("tables").begin_array();
    for (const snapshot::table& shown : shot.tables) {
        const table_entry& table = *shown.entry;
        out.begin_object();
        out.key("name").value(table.name);
        out.key("schema");
        optional_text(table.schema.empty() ? std::nullopt : std::optional<std::string>(table.schema));
        out.key("destination");
        optional_text(table.dest_name.empty() ? std::nullopt : std::optional<std::string>(table.dest_name));
        out.key("status").value(shown.status);
        out.key("records").value(table.records);
        out.key("rows_read").value(table.figures.rows_read).key("rows_written").value(table.figures.rows_written);
        out.key("rows_rejected").value(table.figures.rows_rejected);
        out.key("seconds");
        optional_number(table.finished ? std::optional<double>(table.figures.seconds) : std::nullopt);
        out.key("rows_per_second");
        optional_number(shown.rows_per_second);
        out.key("rejected").begin_array();
        for (const run_rejected_row& row : table.rejected) {
            out.begin_object().key("record").value(row.record_number).key("code").value(row.code);
            out.key("sqlstate").value(row.sqlstate).key("message").value(row.message).end_object();
        }
        out.end_array();
        // Refusals counted but not kept in detail, never below zero.
        out.key("rejected_not_listed")
            .value(std::max<int64_t>(0, table.figures.rows_rejected - static_cast<int64_t>(table.rejected.size())));
        out.key("changes").begin_array();
        for (const udb_notice& change : table.changes) {
            out.begin_object().key("kind").value(kind_text(change.kind)).key("object").value(change.object);
            out.key("text").value(change.text).key("note").value(change.note).end_object();
        }
        out.end_array();
        out.key("errors").begin_array();
        for (const table_error& error : shown.errors) {
            out.begin_object().key("record");
            if (error.record)
                out.value(*error.record);
            else
                out.null();
            out.key("message").value(error.message).end_object();
        }
        out.end_array();
        out.key("verification");
        if (table.verified) {
            out.begin_object().key("source_rows").value(table.verified->source_rows);
            out.key("dest_rows").value(table.verified->dest_rows).key("equal").value(table.verified->equal);
            out.key("detail").value(table.verified->detail).end_object();
        } else {
            out.null();
        }
        out.end_object();
    }
    out.end_array();

    out.key("not_converted").begin_array();
    for (const auto& item : shot.not_converted) {
        out.begin_object().key("table");
        optional_text(item.table);
        out.key("object").value(item.object).key("reason").value(item.reason).end_object();
    }
    out.end_array();

    out.key("objects").begin_array();
    for (const object_entry& object : objects_) {
        out.begin_object().key("kind").value(object.kind).key("name").value(object.name);
        out.key("converted").value(object.converted).key("destination");
        if (object.converted)
            out.value(object.dest_name);
        else
            out.null();
        out.key("reason");
        if (object.converted)
            out.null();
        else
            out.value(object.reason);
        out.key("differences").begin_array();
        for (const std::string& difference : object.differences) out.value(difference);
        out.end_array();
        out.end_object();
    }
    out.end_array();

    out.key("errors").begin_array();
    for (const run_error& error : shot.errors) {
        out.begin_object().key("context");
        if (error.context.empty())
            out.null();
        else
            out.value(error.context);
        out.key("message").value(error.message).end_object();
    }
    out.end_array();
    out.end_object();
    return out.text();
}

namespace {

// Text for an HTML page: valid UTF-8, markup characters and quotes as entities, control
// characters (line feeds and tabs kept) as U+FFFD so that no byte of a name changes the page.
std::string html_text(std::string_view text) {
    std::string out;
    for (char c : json_valid_utf8(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
        }
    }
    return out;
}

// Groups digits as run_grouped does, but with a narrow no-break space: 1234567 becomes "1 234
// 567", written with U+202F.
std::string number_text(int64_t number) {
    // Thousands apart (U+202F, a narrow no-break space), so that large figures read at a glance.
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string out = number < 0 ? "-" : "";
    for (size_t at = 0; at < digits.size(); ++at) {
        if (at && (digits.size() - at) % 3 == 0) out += "\xE2\x80\xAF";
        out += digits[at];
    }
    return out;
}

// A missing, infinite or NaN figure shows as a dash. Fixed notation of a very large double runs to
// over 300 digits, which the buffer holds.
std::string decimal_text(std::optional<double> number, int decimals) {
    if (!number || !std::isfinite(*number)) return "\xE2\x80\x94";  // an em dash: no figure
    // to_chars ignores the locale (the wizard's may write a decimal comma).
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, *number, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

// Rows per second, whole and with thousands apart; a dash without a rate.
std::string rate_text(std::optional<double> rate) {
    // Rounded to the nearest whole row, not cut.
    if (!rate || !std::isfinite(*rate)) return decimal_text(std::nullopt, 0);
    return number_text(std::llround(*rate));
}

// The row classes tr.failed, tr.rows-refused and the like are the status texts with spaces turned
// into hyphens.
const char* const page_style = R"(
body{font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;color:#1d2430;margin:24px;background:#f6f7f9}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px}
.sub{color:#5b6472;margin-bottom:16px}
.cards{display:flex;flex-wrap:wrap;gap:12px}
.card{background:#fff;border:1px solid #dde1e7;border-radius:6px;padding:10px 14px;min-width:120px}
.card b{display:block;font-size:20px}.card span{color:#5b6472;font-size:12px}
.ok b{color:#1f7a3a}.bad b{color:#b3261e}
table{border-collapse:collapse;background:#fff;border:1px solid #dde1e7;width:100%}
th,td{padding:5px 9px;border-bottom:1px solid #eceff3;text-align:left;vertical-align:top}
th{background:#eef1f5;font-weight:600}td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
tr.failed td,tr.missing td,tr.unfinished td,tr.not-started td{background:#fdecea}
tr.rows-refused td,tr.differs td{background:#fff6e0}tr.total td{font-weight:600;background:#f3f5f8}
.none{color:#5b6472;font-style:italic}.diff{color:#b3261e;font-weight:600}.note{color:#5b6472}
.outcome{border-radius:6px;padding:12px 16px;margin:8px 0 14px;font-size:16px;border:1px solid}
.outcome.ok{background:#e7f4ea;border-color:#9fd0ab}.outcome.warn{background:#fff6e0;border-color:#f0cf7a}
.outcome.bad{background:#fdecea;border-color:#f0a9a3}
table.facts{width:auto;border:none;background:none}table.facts th{background:none;padding:2px 16px 2px 0;color:#5b6472}
table.facts td{padding:2px 0;border:none}table.facts th{border:none}
table.phases{width:auto}.bar{display:inline-block;height:10px;background:#3b6fc4;border-radius:2px;vertical-align:middle}
svg text{font:12px system-ui,Arial,sans-serif;fill:#1d2430}
)";

}  // namespace

std::string run_report::html() const {
    std::lock_guard lock(mutex_);
    const snapshot shot = take_snapshot();
    auto option_text = [this](const char* name) -> std::string {
        for (const auto& [known, value] : options_)
            if (known == name) {
                if (const auto* text = std::get_if<std::string>(&value)) return *text;
                if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
            }
        return {};
    };
    const std::string database = database_.empty() ? option_text("source_database") : database_;
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>Run report: " + html_text(database) + "</title>\n<style>" + page_style + "</style>\n";
    page += "</head>\n<body>\n";
    page += "<h1>Run report: " + html_text(database.empty() ? std::string("(no database)") : database) + "</h1>\n";

    // The headline: how the run ended, in words, and what went where.
    const std::string outcome = outcome_locked(shot, true);
    // Green for a clean completion, amber for a completion with a non-zero status, red for any
    // other result.
    const bool clean = result_ == "completed" && exit_status_.value_or(0) == 0;
    const size_t colon = outcome.find(':');
    // The bold part runs up to the first colon, or up to the first period when there is none:
    // "Completed: every table and row was converted." bolds "Completed".
    const std::string first_words = outcome.substr(0, colon == std::string::npos ? outcome.find('.') : colon);
    page += std::string("<div class=\"outcome ") +
            (clean                    ? "ok"
             : result_ == "completed" ? "warn"
                                      : "bad") +
            "\"><b>" + html_text(first_words) + "</b>" + html_text(outcome.substr(first_words.size())) + "</div>\n";
    // Unlike the JSON's lookup, option_text here also turns numbers into text, and returns "" when
    // the option is absent or has another type.
    std::string source = "SQL Server " + option_text("source_server");
    if (!database.empty()) source += ", database " + database;
    std::string destination;
    const std::string version = option_text("mysql_version");
    if (option_text("destination_kind") == "dump") {
        destination = "dump file " + option_text("destination");
        if (!version.empty()) destination += ", written for MySQL " + version;
    } else {
        destination = "MySQL server " + option_text("destination_server") + ", database " + option_text("destination");
        if (!version.empty()) destination += " (server version " + version + ")";
    }
    page += "<table class=\"facts\">\n";
    auto fact = [&page](const char* name, const std::string& value) {
        page += std::string("<tr><th>") + name + "</th><td>" + html_text(value) + "</td></tr>\n";
    };
    fact("Source", source);
    fact("Destination", destination);
    fact("Started", utc_text(started_));
    fact("Elapsed", decimal_text(seconds_now(), 1) + " s");
    fact("Program", tk_trim(program_title_) + " (" + program_name_ + ")");
    page += "</table>\n";

    // A card marked bad stays bad even when it is also marked good.
    auto card = [&](const std::string& figure, const char* label, bool bad = false, bool good = false) {
        page += std::string("<div class=\"card") +
                (bad    ? " bad"
                 : good ? " ok"
                        : "") +
                "\"><b>" + figure + "</b><span>" + label + "</span></div>\n";
    };
    page += "<h2>Summary</h2>\n<div class=\"cards\">\n";
    card(number_text(static_cast<int64_t>(shot.tables.size())), "tables");
    card(number_text(shot.count("finished")), "tables finished", false, shot.count("finished") > 0);
    card(number_text(shot.rows_read), "rows read");
    card(number_text(shot.rows_written), "rows written", false, shot.rows_written > 0);
    card(number_text(shot.rows_rejected), "rows refused", shot.rows_rejected > 0);
    card(number_text(shot.changes), "changes");
    card(number_text(shot.errors_listed), "errors", shot.errors_listed > 0);
    card(number_text(static_cast<int64_t>(shot.not_converted.size())), "not converted", !shot.not_converted.empty());
    page += "</div>\n";

    // Where the time went: every phase, the run's elapsed time in all.
    page += "<h2>Phases</h2>\n<table class=\"phases\">\n<tr><th>Phase</th><th>Seconds</th><th>Share</th></tr>\n";
    const double elapsed = seconds_now();
    for (const phase_time& phase : phases_now()) {
        // The share is clamped to 0 through 1 and drawn up to 300 px: 3 s of 12 s elapsed gives
        // 0.25, a 75 px bar and "25%".
        const double share = elapsed > 0 ? std::clamp(phase.seconds / elapsed, 0.0, 1.0) : 0;
        page += std::string("<tr><td>") + run_phase_name(phase.phase) + "</td><td class=\"n\">" +
                decimal_text(phase.seconds, 3) +
                "</td><td><span class=\"bar\" style=\"width:" + std::to_string(std::lround(share * 300)) +
                "px\"></span> " + decimal_text(share * 100, 0) + "%</td></tr>\n";
    }
    page += "<tr class=\"total\"><td>elapsed</td><td class=\"n\">" + decimal_text(elapsed, 3) + "</td><td></td></tr>\n";
    page += "</table>\n";

    page +=
        "<h2>Tables</h2>\n<table>\n<tr><th>Table</th><th>MySQL table</th><th>Status</th><th>Rows read</th>"
        "<th>Rows written</th><th>Refused</th><th>Seconds</th><th>Rows/s</th><th>Verification</th></tr>\n";
    for (const snapshot::table& shown : shot.tables) {
        const table_entry& table = *shown.entry;
        std::string verification = "<span class=\"none\">not verified</span>";
        if (table.verified)
            verification = std::string(table.verified->equal ? "equal" : "<span class=\"diff\">different</span>") +
                           " (" + number_text(table.verified->source_rows) + " / " +
                           number_text(table.verified->dest_rows) + ")" +
                           (table.verified->detail.empty() ? "" : ": " + html_text(table.verified->detail));
        std::string css = shown.status;
        // The status becomes the row's class, as in "rows refused" to rows-refused, matching
        // page_style.
        std::replace(css.begin(), css.end(), ' ', '-');
        page +=
            "<tr class=\"" + html_text(css) + "\"><td>" + html_text(shown.shown_name) + "</td><td>" +
            html_text(table.dest_name) + "</td><td>" + html_text(shown.status) + "</td><td class=\"n\">" +
            number_text(table.figures.rows_read) + "</td><td class=\"n\">" + number_text(table.figures.rows_written) +
            "</td><td class=\"n\">" + number_text(table.figures.rows_rejected) + "</td><td class=\"n\">" +
            decimal_text(table.finished ? std::optional<double>(table.figures.seconds) : std::nullopt, 3) +
            "</td><td class=\"n\">" + rate_text(shown.rows_per_second) + "</td><td>" + verification + "</td></tr>\n";
    }
    page += "<tr class=\"total\"><td>" + number_text(static_cast<int64_t>(shot.tables.size())) +
            " tables</td><td></td><td></td><td class=\"n\">" + number_text(shot.rows_read) + "</td><td class=\"n\">" +
            number_text(shot.rows_written) + "</td><td class=\"n\">" + number_text(shot.rows_rejected) +
            "</td><td></td><td></td><td></td></tr>\n";
    page += "</table>\n";

    // The bar chart: one bar per table that has a rate, the longest bar the fastest table.
    page += "<h2>Rows per second by table</h2>\n";
    // The fastest table gets the full 620 px bar and the others are sized in proportion, at least
    // 1 px: 300 rows/s against 1200 gives 155 px.
    double fastest = 0;
    size_t bars = 0;
    for (const snapshot::table& shown : shot.tables) {
        if (!shown.rows_per_second) continue;
        fastest = std::max(fastest, *shown.rows_per_second);
        ++bars;
    }
    if (bars == 0) {
        page += "<p class=\"none\">No table has a rate (no rows were copied).</p>\n";
    } else {
        const int label_width = 220, bar_width = 620, figure_width = 130, row_height = 26;
        const int width = label_width + bar_width + figure_width;
        const int height = static_cast<int>(bars) * row_height + 10;
        page += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + std::to_string(width) +
                "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                std::to_string(height) + "\"><title>Rows per second by table</title>\n";
        int y = 5;
        for (const snapshot::table& shown : shot.tables) {
            if (!shown.rows_per_second) continue;
            const double share = fastest > 0 ? *shown.rows_per_second / fastest : 0;
            const int length = std::max(1, static_cast<int>(std::lround(share * bar_width)));
            // A long name is cut for the label; the full name is the bar's tooltip.
            std::string label = tk_utf8_prefix(json_valid_utf8(shown.shown_name), 30);
            if (label.size() < shown.shown_name.size()) label += "\xE2\x80\xA6";
            page += "<g><title>" + html_text(shown.shown_name) + "</title><text x=\"" +
                    std::to_string(label_width - 8) + "\" y=\"" + std::to_string(y + 16) + "\" text-anchor=\"end\">" +
                    html_text(label) + "</text><rect x=\"" + std::to_string(label_width) + "\" y=\"" +
                    std::to_string(y + 3) + "\" width=\"" + std::to_string(length) + "\" height=\"" +
                    std::to_string(row_height - 8) + "\" rx=\"3\" fill=\"#3b6fc4\"/><text x=\"" +
                    std::to_string(label_width + length + 6) + "\" y=\"" + std::to_string(y + 16) + "\">" +
                    rate_text(shown.rows_per_second) + "</text></g>\n";
            y += row_height;
        }
        page += "</svg>\n";
    }

    // Cells are inserted as given, so callers escape them with html_text. Headings, titles and
    // notes are the fixed texts passed here.
    auto section = [&](const std::string& title, const std::vector<const char*>& heads,
                       const std::vector<std::vector<std::string>>& rows, const char* empty,
                       const std::string& note = std::string()) {
        page += "<h2>" + title + "</h2>\n";
        if (!note.empty()) page += "<p class=\"note\">" + note + "</p>\n";
        if (rows.empty()) {
            page += std::string("<p class=\"none\">") + empty + "</p>\n";
            return;
        }
        page += "<table>\n<tr>";
        for (const char* head : heads) page += std::string("<th>") + head + "</th>";
        page += "</tr>\n";
        for (const std::vector<std::string>& cells : rows) {
            page += "<tr>";
            for (const std::string& cell : cells) page += "<td>" + cell + "</td>";
            page += "</tr>\n";
        }
        page += "</table>\n";
    };
    auto titled = [](const char* title, size_t count) {
        return std::string(title) + " (" + number_text(static_cast<int64_t>(count)) + ")";
    };

    std::vector<std::vector<std::string>> rejected, changes, errors, not_converted, objects, options;
    int64_t rejected_not_listed = 0;
    // Refusals not kept in detail are summed over all tables for the note under the section's
    // title.
    for (const snapshot::table& shown : shot.tables) {
        const table_entry& table = *shown.entry;
        rejected_not_listed +=
            std::max<int64_t>(0, table.figures.rows_rejected - static_cast<int64_t>(table.rejected.size()));
        for (const run_rejected_row& row : table.rejected)
            rejected.push_back({html_text(shown.shown_name), std::to_string(row.record_number), html_text(row.sqlstate),
                                html_text(row.message)});
        for (const udb_notice& change : table.changes)
            changes.push_back({html_text(shown.shown_name), kind_text(change.kind), html_text(change.object),
                               html_text(change.text), change.note ? "note" : "<span class=\"diff\">error</span>"});
        for (const table_error& error : shown.errors)
            errors.push_back({html_text(shown.shown_name), error.record ? std::to_string(*error.record) : std::string(),
                              html_text(error.message)});
    }
    for (const run_error& error : shot.errors)
        errors.push_back({html_text(error.context), "", html_text(error.message)});
    for (const auto& item : shot.not_converted) {
        std::string table;
        if (item.table) {
            const auto shown = std::find_if(shot.tables.begin(), shot.tables.end(),
                                            [&item](const snapshot::table& t) { return t.entry->name == *item.table; });
            table = html_text(shown != shot.tables.end() ? shown->shown_name : *item.table);
        }
        not_converted.push_back({table, html_text(item.object), html_text(item.reason)});
    }
    for (const object_entry& object : objects_) {
        std::string reason = html_text(object.reason);
        for (const std::string& difference : object.differences)
            reason += (reason.empty() ? "" : "<br>") + html_text("differs from SQL Server's: " + difference);
        objects.push_back({html_text(object.kind), html_text(object.name),
                           object.converted ? "created as " + html_text(object.dest_name) : "not converted", reason});
    }
    for (const auto& [name, value] : options_) {
        std::string shown = "<span class=\"none\">none</span>";
        if (const auto* text = std::get_if<std::string>(&value))
            shown = html_text(*text);
        else if (const auto* number = std::get_if<int64_t>(&value))
            shown = std::to_string(*number);
        else if (const auto* flag = std::get_if<bool>(&value))
            shown = *flag ? "yes" : "no";
        options.push_back({html_text(name), shown});
    }
    // The title counts every refused row, while the table lists at most max_listed_rows per table;
    // the note gives the rest.
    section(titled("Refused rows", static_cast<size_t>(shot.rows_rejected)), {"Table", "Record", "SQLSTATE", "Message"},
            rejected, "No row was refused.",
            rejected_not_listed > 0
                ? "The first " + number_text(static_cast<int64_t>(max_listed_rows)) + " of each table are listed; " +
                      number_text(rejected_not_listed) + " more were refused."
                : std::string());
    section(titled("Changes made by the destination", changes.size()), {"Table", "Kind", "Object", "What happened", ""},
            changes, "Every column, key and name was kept as it is.");
    section(titled("Not converted", not_converted.size()), {"Table", "Object", "Reason"}, not_converted,
            "Everything was converted.");
    section(titled("Views and other objects", objects.size()), {"Kind", "Name", "Result", "Reason"}, objects,
            "The source has no views, procedures, functions, triggers, sequences or synonyms.");
    section(titled("Errors", errors.size()), {"Table or context", "Record", "Message"}, errors,
            "No other error was reported.");
    section("Options", {"Option", "Value"}, options, "No option was recorded.");
    page += "</body>\n</html>\n";
    return page;
}

namespace {

// Writes all of `text` into `fd`; false (errno set) when it could not.
bool write_whole(int fd, const std::string& text) {
    // Loops over short writes and retries when a signal interrupts. Any other failure returns
    // false with errno still set by write.
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

// A path ending in .html or .htm, in any case, gets the page; anything else gets JSON. Returns ""
// on success, or "PATH: reason".
std::string run_report::write(const std::string& path) const {
    const std::string lower = tk_lower(path);
    const bool as_html = lower.ends_with(".html") || lower.ends_with(".htm");
    const std::string text = as_html ? html() : json();

    // A device or a pipe (/dev/stdout) is written as it is: renaming a file over it would replace
    // the device with a plain file.
    if (tk_is_device_path(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return path + ": " + std::strerror(errno);
        if (!write_whole(fd, text)) {
            const int error = errno;
            ::close(fd);
            return path + ": " + std::strerror(error);
        }
        if (::close(fd) != 0) return path + ": " + std::strerror(errno);
        return std::string();
    }
    // A temporary file in the same folder, renamed over the destination once complete.
    const size_t slash = path.rfind('/');
    // The temporary file sits beside the target because rename works only within one file system.
    // A reader of the path then sees either the old file or the new whole one.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string temporary = (slash == std::string::npos ? std::string() : folder) + ".vxo_report.XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    // mkstemp replaces the XXXXXX in place, which is why the name is copied back into temporary.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return path + ": " + std::strerror(errno);
    temporary = pattern.data();
    // On failure the descriptor is closed and the partial temporary file removed before the error
    // is returned.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return path + ": " + std::strerror(error);
    };
    // The report names servers, logins and rows refused: readable by its owner only (mkstemp's
    // 0600), whatever the file it replaces allowed.
    if (!write_whole(fd, text)) return fail(errno);
    // The data reaches the disk before the name is switched to it.
    if (::fsync(fd) != 0) return fail(errno);
    // The descriptor is gone after close even when it fails, so only the file is removed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return path + ": " + std::strerror(error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return path + ": " + std::strerror(error);
    }
    return std::string();
}

// report_ is read with load() by the presenter's callers, so attaching can happen while errors are
// collected.
void run_report_presenter::attach(run_report* report) { report_ = report; }

void run_report_presenter::collect(const std::string& message) {
    // The report gets the message with the handler's current context before the inner presenter
    // sees it.
    if (run_report* report = report_.load()) report->error_collected(error_handler::instance().context(), message);
    inner_.collect(message);
}

bool run_report_presenter::unexpected(const std::string& description) {
    // An unexpected failure carries no context, so it lands among the run's own errors.
    if (run_report* report = report_.load()) report->error_collected(std::string(), description);
    return inner_.unexpected(description);
}

void run_report_presenter::end_process(int status) {
    inner_.end_process(status);
    // The inner presenter ends the process; should it return, the process ends here all the same.
    std::_Exit(status);
}
