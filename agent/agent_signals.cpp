#include "agent_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "tk_trace.h"

namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM};

// The pipe the handler writes each signal's number into; the watcher reads it. A 0 byte ends the
// watcher.
int signal_pipe[2] = {-1, -1};
std::atomic<int> first_signal{0};
struct sigaction previous_actions[std::size(handled_signals)];
bool installed[std::size(handled_signals)] = {};

extern "C" void on_signal(int number) {
    const int saved_errno = errno;
    int expected = 0;
    first_signal.compare_exchange_strong(expected, number);
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe means the watcher has more than enough to act on.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

std::string name_of(int number) { return number == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM"; }

}  // namespace

agent_interrupts::agent_interrupts(std::function<void(const std::string&)> first, std::function<void()> again)
    : first_(std::move(first)), again_(std::move(again)) {
    first_signal = 0;
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) {
        trace(1, "agent_interrupts: no pipe; signals keep their default");
        signal_pipe[0] = signal_pipe[1] = -1;
        return;
    }
    ::fcntl(signal_pipe[1], F_SETFL, O_NONBLOCK);
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes under way go on; the run stops at its next batch.
    action.sa_flags = SA_RESTART;
    for (size_t signal_idx = 0; signal_idx < std::size(handled_signals); ++signal_idx) {
        installed[signal_idx] = false;
        if (::sigaction(handled_signals[signal_idx], nullptr, &previous_actions[signal_idx]) != 0) continue;
        if (previous_actions[signal_idx].sa_handler == SIG_IGN) continue;
        installed[signal_idx] = ::sigaction(handled_signals[signal_idx], &action, nullptr) == 0;
    }
}

agent_interrupts::~agent_interrupts() {
    for (size_t signal_idx = 0; signal_idx < std::size(handled_signals); ++signal_idx)
        if (installed[signal_idx]) ::sigaction(handled_signals[signal_idx], &previous_actions[signal_idx], nullptr);
    if (signal_pipe[1] >= 0) {
        const unsigned char end = 0;
        while (::write(signal_pipe[1], &end, 1) < 0 && errno == EINTR) {
        }
    }
    if (watcher_.joinable()) watcher_.join();
    for (int& fd : signal_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void agent_interrupts::watch() {
    int seen = 0;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(signal_pipe[0], &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || byte == 0) return;
        if (++seen == 1) {
            trace(3, "Interrupted by %s: the run stops at its next batch", name_of(byte).c_str());
            if (first_) first_(name_of(byte));
            continue;
        }
        if (again_) again_();
        std::_Exit(255);
    }
}

std::string agent_interrupts::by() const {
    const int number = first_signal.load();
    return number == 0 ? std::string() : name_of(number);
}

std::string agent_interrupts::key_of(const std::string& how) { return how.rfind("Ctrl-C", 0) == 0 ? "Ctrl-C" : how; }
