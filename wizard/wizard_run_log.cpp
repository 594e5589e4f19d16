/*
 * Records one conversion run for the finish page. start hooks this log and a new run_report into
 * the converter's events, the run's threads call the observer callbacks, and finish gives the
 * report the converter's tables, the server version and the outcome. Every member takes the one
 * mutex, so callbacks from several threads and the page's queries do not interleave, and queries
 * return copies. wiz_run_log keeps one instance for the process.
 */
#include "wizard_run_log.h"

#include "tk_util.h"
#include "vexo_convertor.h"

void wizard_run_log::start(vexo_convertor& converter) {
    std::lock_guard lock(mutex_);
    verifications_.clear();
    objects_.clear();
    if (converter_) {
        converter_->events.remove(*this);
        if (report_) converter_->events.remove(*report_);
    }
    converter_ = &converter;
    report_ = std::make_unique<run_report>();
    report_->set_program("vexowiz", tk_product_title());
    // The options are taken from the converter as they stand when the run starts.
    report_->set_options(converter);
    converter.events.add(*this);
    converter.events.add(*report_);
}

void wizard_run_log::error_collected(const std::string& context, const std::string& message) {
    std::lock_guard lock(mutex_);
    if (report_) report_->error_collected(context, message);
}

void wizard_run_log::finish(bool completed, int exit_status) {
    std::lock_guard lock(mutex_);
    // Nothing to record before any start; converter_ must still point to a live converter here.
    if (!report_ || !converter_) return;
    report_->set_tables(converter_->tables);
    report_->set_server_version(converter_->mysql.server_version());
    report_->set_outcome(completed, exit_status);
}

void wizard_run_log::table_verified(const verify_result& result) {
    std::lock_guard lock(mutex_);
    verifications_.push_back(result);
}

std::vector<verify_result> wizard_run_log::verifications() const {
    std::lock_guard lock(mutex_);
    return verifications_;
}

void wizard_run_log::view_created(const udb_object& view, const std::string& dest_name) {
    std::lock_guard lock(mutex_);
    // reason starts empty and view_differs appends to it later.
    objects_.push_back(
        {std::string(udb_object_kind_name(view.kind)), udb_object_full_name(view), "created as " + dest_name, {}});
}

void wizard_run_log::view_differs(const udb_object& view, const std::string& notice) {
    std::lock_guard lock(mutex_);
    const std::string name = udb_object_full_name(view);
    // Searches from the newest line and matches by name only, not by kind. Notices "a" then "b"
    // give "differs from SQL Server's: a; b". A notice whose name has no line is dropped.
    for (auto object = objects_.rbegin(); object != objects_.rend(); ++object) {
        if (object->name != name) continue;
        object->reason += (object->reason.empty() ? "differs from SQL Server's: " : "; ") + notice;
        return;
    }
}

void wizard_run_log::object_not_converted(const udb_object& object, const std::string& reason) {
    std::lock_guard lock(mutex_);
    objects_.push_back(
        {std::string(udb_object_kind_name(object.kind)), udb_object_full_name(object), "not converted", reason});
}

void wizard_run_log::changed(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    // The name joins table and object, so table "orders" and object "id" give "orders: id".
    objects_.push_back({"change", table + ": " + notice.object, "note", notice.text});
}

void wizard_run_log::name_replaced(const std::string& table, const udb_notice& notice) {
    std::lock_guard lock(mutex_);
    objects_.push_back({"name", table + ": " + notice.object, "note", notice.text});
}

std::string wizard_run_log::outcome() const {
    std::lock_guard lock(mutex_);
    // Empty before the first start.
    return report_ ? report_->outcome_text(false) : std::string();
}

std::string wizard_run_log::totals() const {
    std::lock_guard lock(mutex_);
    return report_ ? report_->totals_text() : std::string();
}

bool wizard_run_log::anything_not_converted() const {
    std::lock_guard lock(mutex_);
    return report_ && report_->anything_not_converted();
}

std::vector<wizard_run_log::object_line> wizard_run_log::objects() const {
    std::lock_guard lock(mutex_);
    return objects_;
}

std::string wizard_run_log::save_report(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Returns a reason instead of "", so the caller treats it as a failed write.
    if (!report_) return path + ": no conversion has run";
    return report_->write(path);
}

bool wizard_run_log::has_report() const {
    std::lock_guard lock(mutex_);
    return report_ != nullptr;
}

// Function-local static, built on the first call and shared by every caller.
wizard_run_log& wiz_run_log() {
    static wizard_run_log log;
    return log;
}
