// odb_rowset: the provider's rowset, the rows of one result read forward.
//
// Two kinds: odb_stmt_rowset over an ODBC statement (a query, a table, a catalogue function),
// restarted by executing it again; odb_memory_rowset over rows held in memory (the catalogue
// results reshaped into the provider's schema-rowset layouts). Used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "odb_column_info.h"
#include "ole_ptr.h"

class odb_bound_block;

//! How a column's value is read.
enum class odb_read_kind {
    text,    //!< as wide characters, delivered as UTF-8
    ascii,   //!< as narrow characters: numbers, dates and GUIDs, whose texts are ASCII
    bytes,   //!< as raw bytes
    real,    //!< as a 4-byte float
    double_  //!< as an 8-byte double
};

//! One value as read: NULL, or the text (UTF-8) or bytes, or the number. A rowset that reads
//! integers and dates natively (bound columns) sets `has_integer` or `has_timestamp` instead of
//! giving their text.
struct odb_cell {
    bool is_null = true;
    std::string data;   //!< text or bytes, whole (may hold NUL bytes)
    double number = 0;  //!< real and double_ reads
    bool has_integer = false;
    int64_t integer = 0;  //!< when has_integer: an integer or bit column's value
    bool has_timestamp = false;
    SQL_TIMESTAMP_STRUCT timestamp{};  //!< when has_timestamp: a date or date and time (fraction in ns)
};

class odb_rowset {
public:
    std::vector<odb_column_info> columns;  //!< filled at construction

    virtual ~odb_rowset();
    //! Moves to the next row; false at the end (which is not a failure).
    virtual bool next_row() = 0;
    //! Reads one column of the current row. Columns are read in increasing order, each once.
    virtual void read_cell(size_t column, odb_read_kind kind, odb_cell& cell) = 0;
    //! Starts again before the first row (the statement is executed again).
    virtual void restart() = 0;
    //! False when the rows are not available until restart.
    virtual bool is_open() const = 0;
};

//! The rows of an ODBC statement. `run` executes the statement on the handle it is given
//! (SQLExecDirectW or a catalogue function) and raises odb_exception on failure.
class odb_stmt_rowset : public odb_rowset {
public:
    using runner = std::function<void(SQLHSTMT)>;

    //! Allocates a statement on the session, runs it and describes its first result with columns.
    odb_stmt_rowset(const odb_session_ptr& session, runner run);
    ~odb_stmt_rowset() override;

    bool next_row() override;
    void read_cell(size_t column, odb_read_kind kind, odb_cell& cell) override;
    void restart() override;
    bool is_open() const override { return open_; }
    //! Closes the cursor (the server stops sending rows) and frees the statement, so the
    //! session can run other statements; restart runs it again on a new statement.
    void close();
    //! From now on (and after every restart) the rows are fetched in blocks into bound buffers
    //! (odb_bound_block), each column read as `kinds` says; read_cell gives the same values.
    //! REQUIRES: one kind per column, before the first next_row of a run.
    void bind_columns(std::vector<odb_read_kind> kinds);

private:
    void make_block();
    void describe();
    //! read_cell without the connection's watch (odb_watchdog), which read_cell puts around it.
    void read_cell_unwatched(size_t column, odb_read_kind kind, odb_cell& cell);
    void read_chunks(size_t column, SQLSMALLINT c_type, odb_cell& cell);
    odb_session_ptr session_;
    odb_stmt_ptr stmt_;  //!< empty while closed
    runner run_;
    bool open_ = false;
    bool at_end_ = false;
    std::vector<char> buffer_;
    std::vector<odb_read_kind> bound_kinds_;  //!< empty: values read with SQLGetData
    std::unique_ptr<odb_bound_block> block_;
};

//! Rows held in memory.
class odb_memory_rowset : public odb_rowset {
public:
    std::vector<std::vector<odb_cell>> rows;

    bool next_row() override;
    void read_cell(size_t column, odb_read_kind kind, odb_cell& cell) override;
    void restart() override { current_ = -1; }
    bool is_open() const override { return true; }

private:
    long current_ = -1;
};

//! Runs SQL text on a statement handle (SQLExecDirectW), checked. SQL_NO_DATA is success.
void odb_exec_direct(SQLHSTMT stmt, const std::string& sql);
//! A statement handle's text as wide characters for ODBC.
std::u16string odb_widen(const std::string& text);
