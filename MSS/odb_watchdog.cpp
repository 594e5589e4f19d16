#include "odb_watchdog.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tk_trace.h"

namespace {

// The time as the watchdog last read it (every tenth of a second): a guard arms with it at the
// cost of one load.
std::atomic<int64_t> coarse_now_ms{0};

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The sockets of the process: descriptor and inode.
std::vector<std::pair<int, ino_t>> process_sockets() {
    std::vector<std::pair<int, ino_t>> sockets;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return sockets;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.emplace_back(static_cast<int>(fd), info.st_ino);
    }
    ::closedir(folder);
    return sockets;
}

// A connected TCP stream: what the driver talks to the server over.
bool is_tcp_stream(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return false;
    return peer.ss_family == AF_INET || peer.ss_family == AF_INET6;
}

}  // namespace

//! The thread that ends calls past their deadline: it looks at every watch ten times a second.
//! It lives as long as the process (never destroyed, so that nothing is torn down under it).
class odb_watchdog {
public:
    static odb_watchdog& instance() {
        static odb_watchdog* dog = new odb_watchdog;
        return *dog;
    }
    void add(const std::shared_ptr<odb_answer_watch>& watch) {
        std::lock_guard lock(mutex_);
        watches_.push_back(watch);
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
    }

private:
    void run() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<std::shared_ptr<odb_answer_watch>> alive;
            {
                std::lock_guard lock(mutex_);
                std::erase_if(watches_, [](const std::weak_ptr<odb_answer_watch>& watch) { return watch.expired(); });
                for (const auto& watch : watches_)
                    if (auto held = watch.lock()) alive.push_back(std::move(held));
            }
            const int64_t now = now_ms();
            coarse_now_ms = now;
            for (const auto& watch : alive) watch->check(now);
        }
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<odb_answer_watch>> watches_;
    bool started_ = false;
};

odb_answer_watch::odb_answer_watch(std::vector<std::pair<int, ino_t>> sockets, unsigned seconds)
    : sockets_(std::move(sockets)), seconds_(seconds) {}

void odb_answer_watch::check(int64_t now) {
    int64_t deadline = deadline_ms_.load();
    if (deadline == 0 || now < deadline) return;
    if (!deadline_ms_.compare_exchange_strong(deadline, 0)) return;  // the call has just ended
    expired_ = true;
    trace(2, "odb_watchdog: the server's answer took more than %u seconds; its connection is shut down", seconds_);
    // The call is still waiting, so its connection's sockets are open: each is checked to be the
    // same socket before it is shut down.
    for (const auto& [fd, inode] : sockets_) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == inode) ::shutdown(fd, SHUT_RDWR);
    }
}

odb_socket_snapshot::odb_socket_snapshot() : before_(process_sockets()) {}

std::shared_ptr<odb_answer_watch> odb_socket_snapshot::watch_new(unsigned seconds) const {
    if (seconds == 0) return nullptr;
    std::vector<std::pair<int, ino_t>> opened;
    for (const auto& socket : process_sockets()) {
        bool known = false;
        for (const auto& earlier : before_) known = known || earlier == socket;
        if (!known && is_tcp_stream(socket.first)) opened.push_back(socket);
    }
    if (opened.empty()) return nullptr;
    auto watch = std::make_shared<odb_answer_watch>(std::move(opened), seconds);
    coarse_now_ms = now_ms();
    odb_watchdog::instance().add(watch);
    return watch;
}

odb_answer_guard::odb_answer_guard(const std::shared_ptr<odb_answer_watch>& watch) : watch_(watch) {
    if (!watch_) return;
    if (watch_->depth_++ == 0)
        watch_->deadline_ms_ =
            coarse_now_ms.load(std::memory_order_relaxed) + static_cast<int64_t>(watch_->seconds_) * 1000;
}

odb_answer_guard::~odb_answer_guard() {
    if (!watch_) return;
    if (--watch_->depth_ == 0) watch_->deadline_ms_.store(0, std::memory_order_relaxed);
}

std::string odb_answer_guard::expired_text() const {
    if (!watch_ || !watch_->expired()) return std::string();
    return "the server did not send its whole answer within " + std::to_string(watch_->seconds()) + " seconds";
}
