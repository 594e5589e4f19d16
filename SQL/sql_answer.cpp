#include "sql_answer.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace {

std::atomic<unsigned int> limit_seconds{0};

// The thread's deadline in milliseconds of the steady clock (0: none), and what expired.
thread_local long long deadline_ms = 0;
thread_local unsigned int deadline_seconds = 0;
thread_local bool expired = false;
thread_local unsigned int expired_seconds = 0;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The client's wait for its socket: `timeout_ms` is the handle's own read, write or connect
// time-out (negative: none). Answers as poll does: above 0 ready, 0 timed out, below 0 failed.
int wait_for_socket(my_socket socket, my_bool is_read, int timeout_ms) {
    pollfd ready{};
    ready.fd = socket;
    ready.events = is_read ? POLLIN : POLLOUT;
    for (;;) {
        int wait = timeout_ms > 0 ? timeout_ms : -1;
        bool bounded_by_answer = false;
        if (deadline_ms != 0) {
            const long long left = deadline_ms - now_ms();
            if (left <= 0) {
                expired = true;
                expired_seconds = deadline_seconds;
                errno = ETIMEDOUT;
                return 0;
            }
            if (wait < 0 || left < wait) {
                wait = static_cast<int>(left);
                bounded_by_answer = true;
            }
        }
        const int rc = ::poll(&ready, 1, wait);
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0) {
            if (bounded_by_answer) continue;  // the deadline is checked at the top
            errno = ETIMEDOUT;
        }
        return rc;
    }
}

}  // namespace

void sql_answer_set_limit(unsigned int seconds) { limit_seconds = seconds; }

unsigned int sql_answer_limit() { return limit_seconds; }

void sql_answer_install(MYSQL* connection) {
    mysql_optionsv(connection, MARIADB_OPT_IO_WAIT, reinterpret_cast<void*>(&wait_for_socket));
}

sql_answer_scope::sql_answer_scope() : sql_answer_scope(limit_seconds.load()) {}

sql_answer_scope::sql_answer_scope(unsigned int seconds) : previous_(deadline_ms), previous_seconds_(deadline_seconds) {
    if (seconds == 0) return;
    const long long deadline = now_ms() + static_cast<long long>(seconds) * 1000;
    if (deadline_ms == 0 || deadline < deadline_ms) {
        deadline_ms = deadline;
        deadline_seconds = seconds;
    }
}

sql_answer_scope::~sql_answer_scope() {
    deadline_ms = previous_;
    deadline_seconds = previous_seconds_;
}

bool sql_answer_take_expired() {
    const bool was = expired;
    expired = false;
    return was;
}

unsigned int sql_answer_expired_seconds() { return expired_seconds; }
