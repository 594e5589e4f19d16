// Interruptions of the agent's run: Ctrl-C (SIGINT) and SIGTERM.
#pragma once

#include <functional>
#include <string>
#include <thread>

//! While it lives, SIGINT and SIGTERM do not end the agent at once: the first calls `first` with
//! what sent it ("Ctrl-C (SIGINT)", "SIGTERM"), which asks the run to stop at its next batch; a
//! second one calls `again` (which may only do what is safe while other threads run: remove a
//! file, write with write(2)) and ends the process with status 255. The callbacks run on a thread
//! of the object's own, never inside the signal handler. A signal the agent was started to ignore
//! (SIG_IGN) stays ignored. The previous handlers come back when the object ends.
//!
//! One object at a time in a process.
class agent_interrupts {
public:
    agent_interrupts(std::function<void(const std::string& how)> first, std::function<void()> again);
    ~agent_interrupts();
    agent_interrupts(const agent_interrupts&) = delete;
    agent_interrupts& operator=(const agent_interrupts&) = delete;

    //! What interrupted the run; empty while nothing did.
    std::string by() const;
    //! "Ctrl-C" for SIGINT, "SIGTERM" for SIGTERM: how the user repeats it.
    static std::string key_of(const std::string& how);

private:
    void watch();

    std::function<void(const std::string&)> first_;
    std::function<void()> again_;
    std::thread watcher_;
};
