#include "agent_console.h"

#include <cstdio>
#include <cstdlib>

void agent_console::print_error(const std::string& message) {
    std::fputs("Error:\n", stdout);
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void agent_console::internal_error(const std::string& description) {
    std::fputs("Internal error: ", stdout);
    std::fwrite(description.data(), 1, description.size(), stdout);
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
    std::fprintf(stderr, "%s\n", description.c_str());
    std::fflush(stderr);
    return true;
}

void agent_console::end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
