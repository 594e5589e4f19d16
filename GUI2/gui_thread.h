// Running a piece of user-interface work on the user-interface thread from any thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <utility>

//! True on the thread that owns the application object (or when there is none).
inline bool on_gui_thread_now() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

//! Runs `work` on the user-interface thread and returns its result. From another thread the call
//! waits until the user-interface thread has run it (a blocking queued call); an exception that
//! `work` raises is raised again in the calling thread.
//! REQUIRES: the user-interface thread keeps processing events while another thread waits here.
template <class F>
auto run_on_gui_thread(F&& work) -> decltype(work()) {
    using result_type = decltype(work());
    if (on_gui_thread_now()) return work();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<result_type>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    } else {
        result_type result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    result = work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
        return result;
    }
}
