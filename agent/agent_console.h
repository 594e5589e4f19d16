// The agent's error presenter: every error goes to the console, nothing is asked.
#pragma once

#include <functional>
#include <string>

#include "error_handler.h"

//! Prints errors on standard output (standard error while errors_to_stderr is set): "Error:" and
//! the message (levels 0 and 1), or "Internal
//! error: " and the description (level 2). Never asks: level-0 errors always continue. Texts may
//! name what a source database holds: their control characters are written escaped
//! (tk_terminal_text), line feeds and tabs excepted.
class agent_console : public error_presenter {
public:
    void internal_error(const std::string& description) override;
    bool error_continue(const std::string& message, bool& suppressed) override;
    void error_stop(const std::string& message, bool suppressed) override;
    //! The description on standard error.
    bool unexpected(const std::string& description) override;
    //! Flushes both streams and ends the process at once with the status.
    [[noreturn]] void end_process(int status) override;

    //! Runs the printing of a message (agent_progress::print_above on a terminal); unset: prints.
    std::function<void(const std::function<void()>&)> around_output;
    //! Errors go to standard error: set for an error that stops the agent before it converts (a
    //! connection, the destination, the source database), which is no line of a run.
    bool errors_to_stderr = false;

private:
    void print_error(const std::string& message);
    void print_error_lines(const std::string& message);
};
