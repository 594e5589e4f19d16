#include "error_handler.h"

#include <cstdio>
#include <string>

#include "tk_trace.h"

error_handler::error_handler(std::span<const tk_error_entry> table, error_presenter& presenter)
    : map_(table), presenter_(presenter) {
    trace(2, "error_handler::ctor");
}

error_handler::~error_handler() { trace(2, "error_handler::dtor"); }

void error_handler::load_err_map(std::span<const tk_error_entry> table) {
    trace(2, "error_handler::load_err_map");
    map_.load_map(table);
}

void error_handler::set_context(const std::string& table) {
    std::lock_guard lock(mutex_);
    context_ = table;
}

std::string error_handler::record_context(const std::string& table, int64_t record_number) {
    return table + ", record #" + std::to_string(record_number);
}

void error_handler::set_context(const std::string& table, int64_t record_number) {
    std::lock_guard lock(mutex_);
    context_ = record_context(table, record_number);
}

void error_handler::clear_context() {
    std::lock_guard lock(mutex_);
    context_.clear();
}

std::string error_handler::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

int32_t error_handler::errors_handled() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

bool error_handler::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::string error_handler::user_text(const tk_exception& error) const {
    std::string text = map_.convert(error.code);
    return text.empty() ? error.message : text;
}

void error_handler::report(const std::string& context, const tk_exception& error, int ending) {
    std::lock_guard lock(mutex_);
    context_ = context;
    handle_locked(error, ending);
}

void error_handler::handle(const tk_exception& error, int ending) {
    std::lock_guard lock(mutex_);
    handle_locked(error, ending);
}

void error_handler::handle_unexpected(const std::string& description) {
    trace(3, "ERROR:\n%s", description.c_str());
    {
        std::lock_guard lock(mutex_);
        if (presenter_.unexpected(description)) return;
    }
    handle(tk_exception(description, 1), 1);
}

void error_handler::handle_locked(const tk_exception& error, int ending) {
    trace(2, "error_handler::handle");
    if (error.level >= 2) {
        trace(3, "Internal error:\n%s", error.message.c_str());
        presenter_.internal_error(error.message);
        presenter_.end_process(255);
    }

    std::string message = context_.empty() ? std::string() : context_ + ": ";
    message += user_text(error);
    trace(3, "Error:\n%s", message.c_str());
    for (char& c : message)
        if (c == '\n') c = ' ';
    ++errors_;
    presenter_.collect(message);

    if (error.level == 0) {
        trace(1, "Got 0-level error");
        bool suppressed = quiet;
        bool go_on = presenter_.error_continue(message, suppressed);
        quiet = suppressed;
        if (!go_on && ending == 0) throw tk_final_exception();
        return;
    }

    trace(1, "Got 1-level error");
    stopped_ = true;
    if (!quiet) trace(1, "Step 1");
    presenter_.error_stop(message, quiet);
    trace(1, "Step 2");
    if (ending == 0) throw tk_final_exception();
}
