// Single instances: the few process-wide objects (converter, error handler, MySQL engine,
// MS SQL engine, wizard shell, trace logger) register here at construction.
#pragma once

#include "tk_exception.h"

//! Base of a process-wide single instance of T. The constructor registers the object (a second
//! one is an internal assertion failure and leaves the first registered); the destructor
//! unregisters it. The pointer is set and cleared on the main thread and read from any thread
//! without a lock.
template <class T>
class tk_singl {
public:
    //! The registered instance; an internal assertion failure when there is none.
    static T& instance() {
        if (!instance_) throw tk_mail_assertion("tk_singl", 59);
        return *static_cast<T*>(instance_);
    }
    //! The registered instance or null, for callers that may run without one.
    static T* instance_or_null() noexcept { return static_cast<T*>(instance_); }
    static bool exists() noexcept { return instance_ != nullptr; }

protected:
    tk_singl() {
        if (instance_) throw tk_mail_assertion("tk_singl", 35);
        // The derived object is not built yet: keep the base pointer, cast on access.
        instance_ = this;
    }
    ~tk_singl() {
        if (instance_ == this) instance_ = nullptr;
    }
    tk_singl(const tk_singl&) = delete;
    tk_singl& operator=(const tk_singl&) = delete;

private:
    static inline tk_singl* instance_ = nullptr;
};
