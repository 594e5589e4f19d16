#include "error_handler.h"

#include <cstdio>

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

void error_handler::set_context(const std::string& table) { context_ = table; }

void error_handler::set_context(const std::string& table, int32_t record_number) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", record_number);
    context_ = table + ", record #" + number;
}

void error_handler::clear_context() { context_.clear(); }

std::string error_handler::context() const { return context_; }

std::string error_handler::user_text(const tk_exception& error) const {
    std::string text = map_.convert(error.code);
    return text.empty() ? error.message : text;
}

void error_handler::handle(const tk_exception& error, int ending) {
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
