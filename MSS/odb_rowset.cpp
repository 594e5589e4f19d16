#include "odb_rowset.h"

#include <cstring>

#include "odb_bound_block.h"
#include "odb_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// First read of a long value: large enough for every ordinary value in one call; longer values
// are read in further calls sized from the length the driver reports.
constexpr size_t first_chunk = 64 * 1024;

std::string from_wide(const SQLWCHAR* text, size_t count) {
    std::u16string wide(count, u'\0');
    if (count) std::memcpy(wide.data(), text, count * sizeof(SQLWCHAR));
    return tk_to_utf8(wide);
}

// A batch may start with results that carry no rows (row counts of SET or DML statements): the
// statement is moved on to the first result with columns. Returns its number of columns (0 when
// no result has any).
SQLSMALLINT first_result_with_columns(SQLHSTMT h) {
    SQLSMALLINT count = 0;
    odb_check(SQLNumResultCols(h, &count), SQL_HANDLE_STMT, h);
    while (count == 0) {
        SQLRETURN rc = SQLMoreResults(h);
        if (rc == SQL_NO_DATA) break;
        odb_check(rc, SQL_HANDLE_STMT, h);
        odb_check(SQLNumResultCols(h, &count), SQL_HANDLE_STMT, h);
    }
    return count;
}

// The bytes read for a cell become its text: UTF-16 is converted to UTF-8, binary kept as it is.
void store_cell(SQLSMALLINT c_type, const char* bytes, size_t count, odb_cell& cell) {
    if (c_type == SQL_C_WCHAR) {
        cell.data.clear();
        tk_append_utf8(cell.data, bytes, count / sizeof(char16_t));
    } else {
        cell.data.assign(bytes, count);
    }
}

}  // namespace

odb_rowset::~odb_rowset() = default;

std::u16string odb_widen(const std::string& text) { return tk_to_utf16(text); }

void odb_exec_direct(SQLHSTMT stmt, const std::string& sql) {
    std::u16string wide = odb_widen(sql);
    SQLRETURN rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
    odb_check(rc, SQL_HANDLE_STMT, stmt);
}

odb_stmt_rowset::odb_stmt_rowset(const odb_session_ptr& session, runner run)
    : session_(session), stmt_(odb_stmt_ptr::allocate(session)), run_(std::move(run)) {
    odb_watched(session_.watch(), [this] {
        run_(stmt_.get());
        open_ = true;
        describe();
    });
}

odb_stmt_rowset::~odb_stmt_rowset() {
    block_.reset();
    if (open_) SQLFreeStmt(stmt_.get(), SQL_CLOSE);
}

void odb_stmt_rowset::bind_columns(std::vector<odb_read_kind> kinds) {
    bound_kinds_ = std::move(kinds);
    if (open_) make_block();
}

void odb_stmt_rowset::make_block() {
    block_.reset();
    if (bound_kinds_.empty()) return;
    block_ = std::make_unique<odb_bound_block>(stmt_.get(), columns, bound_kinds_);
}

void odb_stmt_rowset::describe() {
    SQLHSTMT h = stmt_.get();
    const SQLSMALLINT count = first_result_with_columns(h);
    columns.clear();
    for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(count); ++number) {
        SQLWCHAR name[512];
        SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        odb_check(SQLDescribeColW(h, number, name, 512, &name_length, &sql_type, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, h);
        SQLWCHAR type_name[256];
        SQLSMALLINT type_length = 0;
        odb_check(SQLColAttributeW(h, number, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &type_length, nullptr),
                  SQL_HANDLE_STMT, h);
        SQLLEN auto_unique = 0;
        odb_check(SQLColAttributeW(h, number, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &auto_unique),
                  SQL_HANDLE_STMT, h);
        odb_column_info column;
        column.name = from_wide(name, std::min<size_t>(static_cast<size_t>(name_length), 511));
        column.flags = nullable == SQL_NO_NULLS ? 0 : odb_column_nullable;
        column.identity = auto_unique == SQL_TRUE;
        size_t type_chars = std::min<size_t>(static_cast<size_t>(type_length) / sizeof(SQLWCHAR), 255);
        odb_describe_column(column, sql_type, size, digits, from_wide(type_name, type_chars));
        columns.push_back(std::move(column));
    }
}

bool odb_stmt_rowset::next_row() {
    if (!open_ || at_end_) return false;
    if (block_) {
        return odb_watched(session_.watch(), [this] {
            if (block_->next_row()) return true;
            at_end_ = true;
            return false;
        });
    }
    SQLHSTMT h = stmt_.get();
    return odb_watched(session_.watch(), [this, h] {
        SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) {
            at_end_ = true;
            return false;
        }
        odb_check(rc, SQL_HANDLE_STMT, h);
        return true;
    });
}

void odb_stmt_rowset::read_chunks(size_t column, SQLSMALLINT c_type, odb_cell& cell) {
    SQLHSTMT h = stmt_.get();
    const size_t terminator = c_type == SQL_C_WCHAR ? sizeof(SQLWCHAR) : c_type == SQL_C_CHAR ? 1 : 0;
    if (buffer_.size() < first_chunk) buffer_.resize(first_chunk);
    cell.is_null = false;
    // The first part goes into the buffer; a longer value's further parts straight into the end
    // of `raw`, which holds the whole value once (no second buffer of its size is kept).
    std::string raw;
    char* target = buffer_.data();
    size_t chunk = first_chunk;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(h, static_cast<SQLUSMALLINT>(column + 1), c_type, target, static_cast<SQLLEN>(chunk),
                                  &indicator);
        if (rc == SQL_NO_DATA) break;  // every part has been read
        odb_check(rc, SQL_HANDLE_STMT, h);
        if (indicator == SQL_NULL_DATA) {
            cell.is_null = true;
            cell.data.clear();
            return;
        }
        const size_t room = chunk - terminator;
        const bool whole = rc == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) <= room);
        const size_t got = whole ? static_cast<size_t>(indicator) : room;
        if (target == buffer_.data()) {
            if (whole) {
                // The usual case, a value read in one call: taken straight from the buffer.
                store_cell(c_type, buffer_.data(), got, cell);
                return;
            }
            raw.reserve(indicator != SQL_NO_TOTAL ? static_cast<size_t>(indicator) + terminator : 2 * first_chunk);
            raw.append(buffer_.data(), got);
        } else {
            raw.resize(raw.size() - chunk + got);  // drop the room the part did not use
        }
        if (whole) break;
        // The rest of the value: its length when the driver knows it, otherwise another chunk.
        chunk = indicator != SQL_NO_TOTAL ? static_cast<size_t>(indicator) - room + terminator : first_chunk;
        if (chunk <= terminator) chunk = first_chunk;
        const size_t end = raw.size();
        raw.resize(end + chunk);
        target = raw.data() + end;
    }
    if (c_type == SQL_C_BINARY)
        cell.data = std::move(raw);  // a long value is not copied again
    else
        store_cell(c_type, raw.data(), raw.size(), cell);
}

void odb_stmt_rowset::read_cell(size_t column, odb_read_kind kind, odb_cell& cell) {
    // A bound value is in memory already: the server is not asked.
    if (block_ && block_->binds(column)) {
        block_->read_cell(column, cell);
        return;
    }
    odb_watched(session_.watch(), [&] { read_cell_unwatched(column, kind, cell); });
}

void odb_stmt_rowset::read_cell_unwatched(size_t column, odb_read_kind kind, odb_cell& cell) {
    SQLHSTMT h = stmt_.get();
    cell.data.clear();
    cell.number = 0;
    cell.has_integer = false;
    cell.has_timestamp = false;
    switch (kind) {
        case odb_read_kind::text: read_chunks(column, SQL_C_WCHAR, cell); return;
        case odb_read_kind::ascii: read_chunks(column, SQL_C_CHAR, cell); return;
        case odb_read_kind::bytes: read_chunks(column, SQL_C_BINARY, cell); return;
        case odb_read_kind::real: {
            float value = 0;
            SQLLEN indicator = 0;
            odb_check(
                SQLGetData(h, static_cast<SQLUSMALLINT>(column + 1), SQL_C_FLOAT, &value, sizeof value, &indicator),
                SQL_HANDLE_STMT, h);
            cell.is_null = indicator == SQL_NULL_DATA;
            cell.number = value;
            return;
        }
        case odb_read_kind::double_: {
            double value = 0;
            SQLLEN indicator = 0;
            odb_check(
                SQLGetData(h, static_cast<SQLUSMALLINT>(column + 1), SQL_C_DOUBLE, &value, sizeof value, &indicator),
                SQL_HANDLE_STMT, h);
            cell.is_null = indicator == SQL_NULL_DATA;
            cell.number = value;
            return;
        }
    }
}

void odb_stmt_rowset::close() {
    if (!open_) return;
    block_.reset();
    // Closing a cursor the server is still sending reads the rest of its answer.
    odb_watched(session_.watch(),
                [this] { odb_check(SQLFreeStmt(stmt_.get(), SQL_CLOSE), SQL_HANDLE_STMT, stmt_.get()); });
    open_ = false;
    // The handle goes back too: a run that keeps many tables described keeps no statement of
    // each (the driver manager checks every call against the statements a connection holds).
    stmt_.release();
}

void odb_stmt_rowset::restart() {
    trace(1, "odb_stmt_rowset::restart");
    close();
    at_end_ = false;
    stmt_ = odb_stmt_ptr::allocate(session_);
    odb_watched(session_.watch(), [this] {
        run_(stmt_.get());
        open_ = true;
        first_result_with_columns(stmt_.get());
    });
    make_block();
}

bool odb_memory_rowset::next_row() {
    if (current_ + 1 >= static_cast<long>(rows.size())) {
        current_ = static_cast<long>(rows.size());
        return false;
    }
    ++current_;
    return true;
}

void odb_memory_rowset::read_cell(size_t column, odb_read_kind, odb_cell& cell) {
    TK_MAIL_ASSERT(current_ >= 0 && current_ < static_cast<long>(rows.size()));
    const std::vector<odb_cell>& row = rows[static_cast<size_t>(current_)];
    if (column < row.size())
        cell = row[column];
    else
        cell = odb_cell{};
}
