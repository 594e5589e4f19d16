#include "odb_bound_block.h"

#include <algorithm>
#include <cstring>

#include "odb_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Longest declared size a text or binary column is bound with (varchar(8000), binary(8000)); a
// longer or unbounded one is read with SQLGetData.
constexpr uint32_t bound_size_limit = 8000;
// Numbers, money, GUIDs and times of day as text: at most 41 characters (decimal(38,38) with its
// sign and point).
constexpr size_t ascii_width = 64;

bool is_integer(uint16_t dbtype) {
    switch (dbtype) {
        case DBTYPE_BOOL:
        case DBTYPE_I1:
        case DBTYPE_UI1:
        case DBTYPE_I2:
        case DBTYPE_UI2:
        case DBTYPE_I4:
        case DBTYPE_UI4:
        case DBTYPE_I8: return true;
        default: return false;
    }
}

// A timestamp structure holds every date and time type but a time of day alone, whose value has
// no date.
bool is_timestamp(const odb_column_info& column) {
    return (column.dbtype == DBTYPE_DBTIMESTAMP || column.dbtype == DBTYPE_DATE) && column.native_type != "time";
}

// Leading rows of a block the driver delivered (stopping at the first it could not).
size_t delivered_rows(const std::vector<SQLUSMALLINT>& statuses, SQLULEN fetched) {
    size_t row = 0;
    while (row < fetched && statuses[row] != SQL_ROW_ERROR) ++row;
    return row;
}

}  // namespace

odb_bound_block::bound_column odb_bound_block::plan_column(const odb_column_info& column, odb_read_kind kind) {
    bound_column bound;
    auto set = [&bound](SQLSMALLINT c_type, size_t width) {
        bound.c_type = c_type;
        bound.width = width;
    };
    const bool bounded = column.size > 0 && column.size <= bound_size_limit;
    switch (kind) {
        case odb_read_kind::real: set(SQL_C_FLOAT, sizeof(float)); break;
        case odb_read_kind::double_: set(SQL_C_DOUBLE, sizeof(double)); break;
        case odb_read_kind::bytes:
            if (bounded) set(SQL_C_BINARY, column.size);
            break;
        case odb_read_kind::ascii:
            if (is_integer(column.dbtype))
                set(SQL_C_SBIGINT, sizeof(SQLBIGINT));
            else if (is_timestamp(column))
                set(SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
            else
                set(SQL_C_CHAR, ascii_width);
            break;
        case odb_read_kind::text:
            // A character of the declared size is at most one UTF-16 unit (a code page's double
            // byte character too); a terminating NUL follows.
            if (bounded) set(SQL_C_WCHAR, (static_cast<size_t>(column.size) + 1) * sizeof(SQLWCHAR));
            break;
    }
    return bound;
}

odb_bound_block::odb_bound_block(SQLHSTMT stmt, const std::vector<odb_column_info>& columns,
                                 const std::vector<odb_read_kind>& kinds)
    : stmt_(stmt) {
    trace(2, "odb_bound_block::ctor(%zu columns)", columns.size());
    TK_MAIL_ASSERT(kinds.size() <= columns.size());
    bool every_column = kinds.size() == columns.size();
    size_t row_width = 0;
    for (size_t column_idx = 0; column_idx < kinds.size(); ++column_idx) {
        columns_.push_back(plan_column(columns[column_idx], kinds[column_idx]));
        if (columns_.back().c_type == 0) every_column = false;
        row_width += columns_.back().width + sizeof(SQLLEN);
    }
    // Only the last row fetched can be read with SQLGetData: a result with an unbound column goes
    // a row at a time.
    rows_per_block_ = every_column ? std::clamp<size_t>(max_bytes / std::max<size_t>(row_width, 1), 1, max_rows) : 1;
    trace(2, "Bound rows per block: %zu", rows_per_block_);
    statuses_.assign(rows_per_block_, SQL_ROW_NOROW);
    odb_check(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt_);
    odb_check(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_per_block_), 0),
              SQL_HANDLE_STMT, stmt_);
    odb_check(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0), SQL_HANDLE_STMT, stmt_);
    odb_check(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), SQL_HANDLE_STMT, stmt_);
    for (size_t column_idx = 0; column_idx < columns_.size(); ++column_idx) {
        bound_column& bound = columns_[column_idx];
        if (bound.c_type == 0) continue;
        bound.buffer.assign(bound.width * rows_per_block_, '\0');
        bound.indicators.assign(rows_per_block_, 0);
        odb_check(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(column_idx + 1), bound.c_type, bound.buffer.data(),
                             static_cast<SQLLEN>(bound.width), bound.indicators.data()),
                  SQL_HANDLE_STMT, stmt_);
    }
}

bool odb_bound_block::next_row() {
    if (started_ && current_ + 1 < fetched_) {
        ++current_;
        return true;
    }
    if (pending_) {
        std::exception_ptr failure = pending_;
        pending_ = nullptr;
        done_ = true;
        std::rethrow_exception(failure);
    }
    if (done_) return false;
    fetched_ = 0;
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
        done_ = true;
        return false;
    }
    const size_t delivered = rc == SQL_INVALID_HANDLE ? 0 : delivered_rows(statuses_, fetched_);
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || delivered < fetched_) {
        // The driver's words about the row it could not deliver are read now, before the next
        // call on the statement replaces them; the rows before it come first.
        odb_exception failure = odb_exception::from_handle(SQL_HANDLE_STMT, stmt_, odb_phase::statement);
        trace(2, "Error code: %08X after %zu rows of the block", static_cast<unsigned>(failure.code), delivered);
        if (delivered == 0) {
            done_ = true;
            throw failure;
        }
        pending_ = std::make_exception_ptr(failure);
        fetched_ = delivered;
    }
    current_ = 0;
    started_ = true;
    return true;
}

void odb_bound_block::read_cell(size_t column, odb_cell& cell) const {
    const bound_column& bound = columns_[column];
    TK_MAIL_ASSERT(bound.c_type != 0 && started_ && current_ < fetched_);
    cell.data.clear();
    cell.number = 0;
    cell.has_integer = false;
    cell.has_timestamp = false;
    const SQLLEN indicator = bound.indicators[current_];
    if (indicator == SQL_NULL_DATA) {
        cell.is_null = true;
        return;
    }
    cell.is_null = false;
    const char* at = bound.buffer.data() + current_ * bound.width;
    auto length = [&]() {
        // A cut value was reported by the fetch (SQL_ROW_ERROR): what is here is whole.
        TK_MAIL_ASSERT(indicator >= 0 && static_cast<size_t>(indicator) <= bound.width);
        return static_cast<size_t>(indicator);
    };
    switch (bound.c_type) {
        case SQL_C_CHAR:
        case SQL_C_BINARY: cell.data.assign(at, length()); break;
        case SQL_C_WCHAR: tk_append_utf8(cell.data, at, length() / sizeof(SQLWCHAR)); break;
        case SQL_C_FLOAT: {
            float value = 0;
            std::memcpy(&value, at, sizeof value);
            cell.number = value;
            break;
        }
        case SQL_C_DOUBLE: std::memcpy(&cell.number, at, sizeof cell.number); break;
        case SQL_C_SBIGINT:
            std::memcpy(&cell.integer, at, sizeof cell.integer);
            cell.has_integer = true;
            break;
        case SQL_C_TYPE_TIMESTAMP:
            std::memcpy(&cell.timestamp, at, sizeof cell.timestamp);
            cell.has_timestamp = true;
            break;
        default: TK_MAIL_ASSERT(false);
    }
}
