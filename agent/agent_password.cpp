#include "agent_password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "agent_cmdline.h"

namespace {

constexpr size_t max_password = 4096;

// The terminal's settings while echo is off, for the signal handler that puts them back.
termios saved_terminal;
constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_terminal_and_die(int signal_number) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Echo is off for the lifetime of the object; a signal that ends the process first restores it.
class echo_off {
public:
    echo_off() {
        if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        struct sigaction action {};
        action.sa_handler = restore_terminal_and_die;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(restoring_signals); ++i) {
            // A signal the agent was told to ignore stays ignored.
            ::sigaction(restoring_signals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) ::sigaction(restoring_signals[i], &action, nullptr);
        }
        installed_ = true;
        termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~echo_off() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        if (!installed_) return;
        for (size_t i = 0; i < std::size(restoring_signals); ++i)
            ::sigaction(restoring_signals[i], &previous_[i], nullptr);
    }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    struct sigaction previous_[std::size(restoring_signals)]{};
    bool installed_ = false;  // the signal handlers above are in place
    bool active_ = false;     // echo is off
};

// One line of standard input, a byte at a time so that nothing after it is consumed. False when
// the input ends before any byte or a line feed.
bool read_line(std::string& line, const std::string& what) {
    line.clear();
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n') break;
        if (line.size() == max_password)
            throw agent_fatal_exit{"The " + what + " password read from standard input is longer than 4096 bytes."};
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::string agent_read_password(const std::string& what) {
    std::string password;
    bool read = false;
    if (::isatty(STDIN_FILENO)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s password: ", what.c_str());
        std::fflush(stderr);
        echo_off quiet;
        read = read_line(password, what);
    } else {
        read = read_line(password, what);
    }
    if (!read) throw agent_fatal_exit{"No " + what + " password could be read from standard input."};
    return password;
}
