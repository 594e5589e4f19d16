// Worker threads: a long task (connecting to a server, the whole conversion) runs on a thread of
// its own while the wizard's window stays responsive.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

//! A task run by a worker thread. The base's run repeats wait_step until is_done and then calls
//! on_end; derived tasks replace run. There is no forcible stop on this platform: a long task
//! checks stop_requested at safe points (between records and between tables).
class tk_task {
public:
    virtual ~tk_task() = default;
    virtual void run();
    virtual bool is_done() { return false; }
    virtual void wait_step();
    virtual void on_end() {}

    void request_stop() { stop_requested_.store(true); }
    bool stop_requested() const { return stop_requested_.load(); }
    void clear_stop() { stop_requested_.store(false); }

private:
    std::atomic<bool> stop_requested_{false};
};

//! Owns one worker thread and the task it runs.
class tk_thread_holder {
public:
    tk_thread_holder() = default;
    //! A holder destroyed while its task runs asks the task to stop and joins it. A derived
    //! holder whose task is one of its own members must call stop() in its own destructor, before
    //! that member is gone.
    virtual ~tk_thread_holder();

    //! The thread exists and does not end within 10 milliseconds of waiting.
    bool is_running();
    //! Starts a new thread running the task from make_task. REQUIRES: no thread running.
    void start();
    //! Asks the running task to stop and waits for it. REQUIRES: a running thread.
    void terminate();
    //! Waits for the thread to end, then cleans up. No-op when idle.
    void join();
    //! Asks a running task to stop and waits for it. No-op when idle.
    void stop();
    tk_task* task() const { return task_; }

protected:
    //! The task to run; the base makes a plain tk_task and owns it. Derived holders return their
    //! own task (for instance the converter) and leave owns_task false.
    virtual tk_task* make_task();
    bool owns_task = false;

private:
    void clean_up();
    std::thread thread_;
    std::atomic<bool> finished_{false};
    tk_task* task_ = nullptr;
};
