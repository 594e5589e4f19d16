/*
 * Runs one task per holder on a worker thread. start gets the task from make_task, clears its stop
 * flag, resets finished_ and launches the thread. The thread sets finished_ when run returns or
 * throws. stop, terminate and join end with a join and then clean_up, which deletes the task only
 * when owns_task says the holder made it.
 */
#include "tk_threa.h"

#include <chrono>

#include "tk_exception.h"
#include "tk_trace.h"

void tk_task::run() {
    while (!is_done()) wait_step();
    on_end();
}

void tk_task::wait_step() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

tk_thread_holder::~tk_thread_holder() { stop(); }

bool tk_thread_holder::is_running() {
    if (!thread_.joinable()) return false;
    // Polls finished_ once a millisecond, at most ten times, so a thread that is just ending
    // counts as not running.
    for (int waited = 0; waited < 10; ++waited) {
        if (finished_.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !finished_.load();
}

tk_task* tk_thread_holder::make_task() {
    owns_task = true;
    return new tk_task();
}

void tk_thread_holder::start() {
    if (is_running()) throw tk_mail_assertion("tk_threa", __LINE__);
    // A finished but unjoined thread is joined here, because assigning a new std::thread over a
    // joinable one calls std::terminate.
    if (thread_.joinable()) thread_.join();
    clean_up();
    if (task_) throw tk_mail_assertion("tk_threa", __LINE__);
    task_ = make_task();
    if (!task_) throw tk_mail_assertion("tk_threa", __LINE__);
    task_->clear_stop();
    finished_.store(false);
    tk_task* task = task_;
    thread_ = std::thread([this, task] {
        try {
            task->run();
        } catch (const std::exception& error) {
            trace(3, "Got exception: %s", error.what());
        } catch (...) {
            trace(3, "Got exception: unknown");
        }
        // Set after both catches, so a task that throws still reads as finished.
        finished_.store(true);
    });
}

void tk_thread_holder::terminate() {
    if (!is_running()) throw tk_mail_assertion("tk_threa", __LINE__);
    task_->request_stop();
    thread_.join();
    clean_up();
}

void tk_thread_holder::stop() {
    if (thread_.joinable() && task_) task_->request_stop();
    join();
}

void tk_thread_holder::join() {
    if (thread_.joinable()) thread_.join();
    clean_up();
}

void tk_thread_holder::clean_up() {
    if (thread_.joinable()) throw tk_mail_assertion("tk_threa", __LINE__);
    if (owns_task) delete task_;
    owns_task = false;
    task_ = nullptr;
}
