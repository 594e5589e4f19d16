// A presenter for tests: records what the handler asked it to show and answers as told.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "error_handler.h"
#include "run_events.h"

struct process_ended {
    int status;
};

class recording_presenter : public error_presenter {
public:
    std::vector<std::string> shown;      //!< "continue: msg", "stop: msg", "internal: desc"
    std::vector<std::string> collected;  //!< every message handed to collect
    bool answer_continue = true;         //!< the user's answer to a level-0 question
    bool tick_quiet = false;             //!< the user ticks "do not show again"
    //! How long the user takes to answer a level-0 question (the wizard's dialog).
    std::chrono::milliseconds answer_after{0};

    void internal_error(const std::string& description) override { shown.push_back("internal: " + description); }
    bool error_continue(const std::string& message, bool& suppressed) override {
        if (suppressed) return true;
        shown.push_back("continue: " + message);
        if (answer_after.count() > 0) {
            run_user_wait waiting;  // as the wizard's dialog does
            std::this_thread::sleep_for(answer_after);
        }
        if (tick_quiet) suppressed = true;
        return answer_continue;
    }
    void error_stop(const std::string& message, bool suppressed) override {
        if (!suppressed) shown.push_back("stop: " + message);
    }
    void collect(const std::string& message) override { collected.push_back(message); }
    [[noreturn]] void end_process(int status) override { throw process_ended{status}; }
};
