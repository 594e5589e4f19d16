// sql_answer: how long the MySQL server may take over one whole answer.
//
// The client library's read time-out bounds each wait for the next bytes; a server that sends
// one byte now and then never meets it. Every client handle of the engine waits through one hook
// (sql_answer_install) that also knows the deadline of the answer the thread is waiting for: a
// statement opens an sql_answer_scope, and a wait that would pass its deadline fails as the
// client's own time-out does (the connection is then lost, error 2013).
#pragma once

#include <mysql.h>

//! Seconds every answer may take from now on, in every thread (0: no bound). The engine sets it
//! from its time-outs.
void sql_answer_set_limit(unsigned int seconds);
unsigned int sql_answer_limit();

//! Makes the client handle wait through the deadline of the thread's answer. Call before
//! connecting.
void sql_answer_install(MYSQL* connection);

//! While it lives, whatever the thread waits for from a server (the statement sent, its rows
//! read) must have arrived within the limit counted from its construction. Scopes nest: an inner
//! scope keeps the outer deadline when that is earlier. Not shared between threads.
class sql_answer_scope {
public:
    //! The process-wide limit (sql_answer_set_limit).
    sql_answer_scope();
    //! `seconds` in place of the limit (the login time-out while connecting); 0: no bound.
    explicit sql_answer_scope(unsigned int seconds);
    ~sql_answer_scope();
    sql_answer_scope(const sql_answer_scope&) = delete;
    sql_answer_scope& operator=(const sql_answer_scope&) = delete;

private:
    long long previous_;             //!< the thread's deadline before this scope (0: none)
    unsigned int previous_seconds_;  //!< and the seconds it allowed
};

//! True when a wait of this thread ended because its answer's deadline had passed, since the
//! last call; the flag is cleared. sql_exception uses it to say what happened.
bool sql_answer_take_expired();
//! The seconds the expired deadline allowed.
unsigned int sql_answer_expired_seconds();
