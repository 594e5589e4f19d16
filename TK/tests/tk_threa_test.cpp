/*
 * Tests tk_thread_holder, which runs the task returned by make_task() on a thread. start() while
 * running and terminate() while idle raise an assertion. A finished run may be started again, and
 * destroying a running holder must end its thread. The last test calls tk_task's own run()
 * directly.
 */
#include "tk_threa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tk_exception.h"

namespace {

// Counts its runs and waits until the test releases it or a stop is requested, so the thread keeps
// running for as long as a test needs it.
struct counting_task : tk_task {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    void run() override {
        ++runs;
        while (!release.load() && !stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

struct holder : tk_thread_holder {
    ~holder() override { stop(); }  // the task is a member: stop before it is gone
    counting_task task;
    tk_task* make_task() override { return &task; }
};

TEST(worker_thread, starts_again_after_the_previous_run_ended) {
    holder h;
    h.start();
    EXPECT_TRUE(h.is_running());
    EXPECT_THROW(h.start(), tk_mail_assertion);  // already running
    h.task.release = true;
    h.join();
    EXPECT_FALSE(h.is_running());
    h.task.release = false;
    h.start();  // cleans up the finished run and starts again
    h.task.release = true;
    h.join();
    EXPECT_EQ(h.task.runs.load(), 2);
}

TEST(worker_thread, terminate_asks_the_task_to_stop) {
    holder h;
    EXPECT_THROW(h.terminate(), tk_mail_assertion);  // nothing running
    h.start();
    h.terminate();
    EXPECT_FALSE(h.is_running());
    EXPECT_TRUE(h.task.stop_requested());
}

TEST(worker_thread, destroying_a_running_holder_stops_and_joins) {
    auto h = std::make_unique<holder>();
    h->start();
    h.reset();  // must not hang or crash
}

// The base run() calls wait_step() until is_done() holds, then calls on_end() once. Here is_done()
// holds from two steps on, so steps ends at 2 and ended at 1.
TEST(worker_thread, base_task_runs_until_done) {
    struct done_after_two : tk_task {
        int steps = 0, ended = 0;
        bool is_done() override { return steps >= 2; }
        void wait_step() override { ++steps; }
        void on_end() override { ++ended; }
    } task;
    task.run();
    EXPECT_EQ(task.steps, 2);
    EXPECT_EQ(task.ended, 1);
}

}  // namespace
