/*
 * Writes the agent's errors to the console. print_error runs the printing through around_output
 * when it is set, so a progress display can move its lines out of the way first. print_error_lines
 * picks standard error or standard output by errors_to_stderr and escapes each text with
 * tk_terminal_text.
 */
#include "agent_console.h"

#include <cstdio>
#include <cstdlib>

#include "tk_util.h"

void agent_console::print_error(const std::string& message) {
    if (around_output) {
        around_output([this, &message] { print_error_lines(message); });
        return;
    }
    print_error_lines(message);
}

void agent_console::print_error_lines(const std::string& message) {
    FILE* stream = errors_to_stderr ? stderr : stdout;
    // Standard output is flushed first, so lines already buffered there come out before the error
    // even when the error goes to standard error.
    std::fflush(stdout);
    std::fputs("Error:\n", stream);
    std::fflush(stream);
    const std::string shown = tk_terminal_text(message, true);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void agent_console::internal_error(const std::string& description) {
    std::fputs("Internal error: ", stdout);
    const std::string shown = tk_terminal_text(description, true);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool agent_console::error_continue(const std::string& message, bool& /*suppressed*/) {
    print_error(message);
    return true;
}

void agent_console::error_stop(const std::string& message, bool /*suppressed*/) { print_error(message); }

bool agent_console::unexpected(const std::string& description) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", tk_terminal_text(description, true).c_str());
    std::fflush(stderr);
    return true;
}

void agent_console::end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers and so flushes nothing itself, which is why
    // both streams are flushed just above.
    std::_Exit(status);
}
