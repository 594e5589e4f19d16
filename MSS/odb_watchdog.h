// odb_watchdog: how long SQL Server may take over one answer.
//
// The driver's query time-out bounds each wait for the next bytes; a server that sends one byte
// now and then never meets it. Each connection gets a watch over the sockets its connect opened;
// a call that waits for the server (a statement run, a row fetched, a value read) arms it with a
// deadline, and a thread of the process shuts those sockets down once a deadline has passed: the
// call then fails as on a lost connection, and says how long the server had.
#pragma once

#include <sql.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "odb_exception.h"

//! The sockets of one connection and the call it is in. Shared by the connection's handle and
//! the watchdog thread; any thread may use it.
class odb_answer_watch {
public:
    //! `seconds` each call may take (0: no bound).
    odb_answer_watch(std::vector<std::pair<int, ino_t>> sockets, unsigned seconds);

    unsigned seconds() const { return seconds_; }
    //! True once the watchdog ended a call of this connection.
    bool expired() const { return expired_; }

private:
    friend class odb_answer_guard;
    friend class odb_watchdog;
    //! Called by the watchdog: shuts the sockets down when the armed call is past its deadline.
    void check(int64_t now_ms);

    std::vector<std::pair<int, ino_t>> sockets_;  //!< descriptor and inode, checked before use
    unsigned seconds_;
    std::atomic<int64_t> deadline_ms_{0};  //!< of the armed call; 0 while none is
    int depth_ = 0;                        //!< nested guards of the call (its thread's alone)
    std::atomic<bool> expired_{false};
};

//! The sockets of the process, taken before a connect: `watch_new` then watches those the
//! connect opened (TCP streams with a peer that were not there before).
class odb_socket_snapshot {
public:
    odb_socket_snapshot();
    //! A watch of the new sockets, registered with the watchdog; null when `seconds` is 0 or no
    //! new socket was found.
    std::shared_ptr<odb_answer_watch> watch_new(unsigned seconds) const;

private:
    std::vector<std::pair<int, ino_t>> before_;
};

//! While it lives, the call on the watched connection must end within the watch's seconds
//! (counted from the outermost guard, to a tenth of a second). A null watch does nothing. Cheap
//! enough for every value read. Not shared between threads; a connection is used by one thread
//! at a time.
class odb_answer_guard {
public:
    explicit odb_answer_guard(const std::shared_ptr<odb_answer_watch>& watch);
    ~odb_answer_guard();
    odb_answer_guard(const odb_answer_guard&) = delete;
    odb_answer_guard& operator=(const odb_answer_guard&) = delete;

    //! The text a failure of the guarded call gets when the watchdog ended it ("" otherwise).
    std::string expired_text() const;

private:
    std::shared_ptr<odb_answer_watch> watch_;
};

//! Runs `call` (which waits for the server) under the connection's watch: a failure of the call
//! after the watchdog ended it says how long the server had, as a lost connection.
template <class Call>
auto odb_watched(const std::shared_ptr<odb_answer_watch>& watch, Call&& call) {
    odb_answer_guard guard(watch);
    try {
        return call();
    } catch (odb_exception& failure) {
        if (const std::string text = guard.expired_text(); !text.empty()) {
            failure.message = text + " (" + failure.message + ")";
            failure.error_class = tk_error_class::connection_lost;
        }
        throw;
    }
}
