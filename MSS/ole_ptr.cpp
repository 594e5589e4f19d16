#include "ole_ptr.h"

#include <cstdint>

#include "tk_trace.h"

namespace odb_detail {

handle_block::~handle_block() {
    if (handle == SQL_NULL_HANDLE) return;
    if (type == SQL_HANDLE_DBC && connected) SQLDisconnect(handle);
    SQLFreeHandle(type, handle);
}

std::shared_ptr<handle_block> allocate_handle(SQLSMALLINT type, const std::shared_ptr<handle_block>& parent) {
    auto block = std::make_shared<handle_block>();
    block->type = type;
    block->parent = parent;
    SQLHANDLE input = parent ? parent->handle : SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(type, input, &block->handle);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        block->handle = SQL_NULL_HANDLE;
        return nullptr;
    }
    if (type == SQL_HANDLE_STMT && parent && parent->query_timeout) {
        // A statement that waits longer for the server fails with HYT00 (the driver then cancels
        // it, and closes the connection if the cancel is not answered either).
        SQLSetStmtAttr(block->handle, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(*parent->query_timeout)), 0);
    }
    if (type == SQL_HANDLE_ENV) {
        // Every handle of this layer speaks ODBC 3 (SQLSTATEs, catalogue result layouts).
        SQLSetEnvAttr(block->handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    return block;
}

void trace_release(const char* kind, long refs_left) {
    trace(1, "ole_com_ptr<%s>::~ole_com_ptr() - %ld refs left", kind, refs_left);
}

}  // namespace odb_detail
