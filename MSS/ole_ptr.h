// ole_com_ptr: the owner of one ODBC handle (environment, connection or statement).
//
// Copies share the handle and count references; the last owner frees it. A child handle keeps
// its parent alive (a statement its connection, a connection its environment), so handles are
// always freed children first whatever order their owners end in. A connection that was
// connected is disconnected before it is freed. A connection may carry a query time-out that
// every statement allocated under it gets (SQL_ATTR_QUERY_TIMEOUT).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <optional>

#include "odb_watchdog.h"
#include "tk_exception.h"

//! Handle kinds an ole_com_ptr can own.
struct odb_env_handle {
    static constexpr SQLSMALLINT handle_type = SQL_HANDLE_ENV;
};
struct odb_dbc_handle {
    static constexpr SQLSMALLINT handle_type = SQL_HANDLE_DBC;
};
struct odb_stmt_handle {
    static constexpr SQLSMALLINT handle_type = SQL_HANDLE_STMT;
};

namespace odb_detail {
//! One allocated handle and the parent it was allocated under.
struct handle_block {
    SQLSMALLINT type = 0;
    SQLHANDLE handle = SQL_NULL_HANDLE;
    bool connected = false;
    //! A connection's query time-out in seconds (0: none) for its statements; unset: the
    //! driver's default.
    std::optional<SQLULEN> query_timeout;
    //! A connection's sockets, watched while a call waits for the server (odb_watchdog); null
    //! when none is.
    std::shared_ptr<odb_answer_watch> watch;
    std::shared_ptr<handle_block> parent;

    handle_block() = default;
    handle_block(const handle_block&) = delete;
    handle_block& operator=(const handle_block&) = delete;
    ~handle_block();
};
//! Allocates a handle of `type` under `parent` (null for an environment); null on failure. A
//! statement gets its connection's query time-out when one is set.
std::shared_ptr<handle_block> allocate_handle(SQLSMALLINT type, const std::shared_ptr<handle_block>& parent);
void trace_release(const char* kind, long refs_left);
}  // namespace odb_detail

template <class T>
class ole_com_ptr {
public:
    ole_com_ptr() = default;
    //! Takes another reference on the same handle.
    ole_com_ptr(const ole_com_ptr& other) = default;
    ole_com_ptr& operator=(const ole_com_ptr& other) = default;
    ole_com_ptr(ole_com_ptr&& other) noexcept = default;
    ole_com_ptr& operator=(ole_com_ptr&& other) noexcept = default;
    //! Releases this reference; traces the references left.
    virtual ~ole_com_ptr() { release(); }

    //! A new handle of kind T under `parent` (none for an environment). The allocation failing
    //! is an internal error (the driver manager is out of memory or not usable).
    template <class P>
    static ole_com_ptr allocate(const ole_com_ptr<P>& parent) {
        ole_com_ptr result;
        result.block_ = odb_detail::allocate_handle(T::handle_type, parent.block());
        TK_MAIL_ASSERT(result.block_);
        return result;
    }
    static ole_com_ptr allocate() {
        ole_com_ptr result;
        result.block_ = odb_detail::allocate_handle(T::handle_type, nullptr);
        TK_MAIL_ASSERT(result.block_);
        return result;
    }

    //! The handle. REQUIRES: not empty (otherwise tk_mail_assertion).
    SQLHANDLE get() const {
        TK_MAIL_ASSERT(block_ != nullptr);
        return block_->handle;
    }
    bool empty() const { return block_ == nullptr; }
    explicit operator bool() const { return block_ != nullptr; }
    //! Number of owners of the handle (0 when empty).
    long use_count() const { return block_.use_count(); }
    //! Records that the connection handle is connected, so that it is disconnected at its end.
    void mark_connected() { get(), block_->connected = true; }
    //! Gives every statement allocated from now on under this connection the query time-out
    //! (seconds; 0: none). Statements already allocated keep theirs.
    void set_query_timeout(unsigned seconds) {
        static_assert(T::handle_type == SQL_HANDLE_DBC, "a connection's setting");
        get(), block_->query_timeout = seconds;
    }
    void release() {
        if (!block_) return;
        long left = block_.use_count() - 1;
        block_.reset();
        odb_detail::trace_release(kind_name(), left);
    }

    const std::shared_ptr<odb_detail::handle_block>& block() const { return block_; }
    //! The watch of the connection this handle is (or belongs to); null when none.
    std::shared_ptr<odb_answer_watch> watch() const {
        for (const odb_detail::handle_block* at = block_.get(); at; at = at->parent.get())
            if (at->watch) return at->watch;
        return nullptr;
    }

private:
    static const char* kind_name() {
        if constexpr (T::handle_type == SQL_HANDLE_ENV)
            return "SQLHENV";
        else if constexpr (T::handle_type == SQL_HANDLE_DBC)
            return "SQLHDBC";
        else
            return "SQLHSTMT";
    }
    std::shared_ptr<odb_detail::handle_block> block_;
};

using odb_session_ptr = ole_com_ptr<odb_dbc_handle>;
using odb_stmt_ptr = ole_com_ptr<odb_stmt_handle>;
using odb_env_ptr = ole_com_ptr<odb_env_handle>;
