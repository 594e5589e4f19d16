// odb_bound_block: the rows of a statement fetched many at a time into bound buffers.
//
// Reading a value with SQLGetData costs a call through the driver manager and a conversion to
// text inside the driver for every cell; a table of a million rows pays it millions of times.
// Here every column whose values have a bounded size is bound once to a buffer of many rows
// (column-wise), and one SQLFetch fills a block of rows: integers arrive as 64-bit integers and
// dates as timestamp structures (no text made and parsed again), texts as UTF-16. A column
// of unbounded size (max types, text, image, xml, sql_variant) stays unbound and is read with
// SQLGetData; the driver can read such a column only for the last row it fetched, so a result
// that has one is fetched a row at a time, its other columns still bound.
//
// A value is delivered whole or not at all: the buffers are sized for the longest value each
// column's declared size allows, and a value the driver reports cut raises odb_exception.
// A row the driver could not deliver raises, after the rows of its block before it.
// Used by one thread at a time; the statement must outlive the block and must not be fetched
// through anything else.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "odb_column_info.h"
#include "odb_rowset.h"

class odb_bound_block {
public:
    //! Rows per block at most, and bytes of buffers per block at most (a wide row gets fewer rows,
    //! at least one).
    static constexpr size_t max_rows = 256;
    static constexpr size_t max_bytes = 1 << 20;

    //! Binds the columns of `stmt` (described by `columns`, to be read as `kinds` say) that can
    //! be bound. Raises odb_exception when the driver refuses a binding.
    odb_bound_block(SQLHSTMT stmt, const std::vector<odb_column_info>& columns,
                    const std::vector<odb_read_kind>& kinds);
    odb_bound_block(const odb_bound_block&) = delete;
    odb_bound_block& operator=(const odb_bound_block&) = delete;

    //! True when the column is bound (read it with read_cell); false: read it with SQLGetData.
    bool binds(size_t column) const { return columns_[column].c_type != 0; }
    //! Rows one SQLFetch brings.
    size_t rows_per_block() const { return rows_per_block_; }

    //! Moves to the next row, fetching the next block when the current one is used up; false at
    //! the end of the rows. A failure of the driver raises odb_exception once the rows fetched
    //! before it have been moved past.
    bool next_row();
    //! The value of a bound column in the current row. Integers set `cell.has_integer` and dates
    //! `cell.has_timestamp`; texts and bytes go
    //! into `data`, reals into `number`.
    void read_cell(size_t column, odb_cell& cell) const;

private:
    struct bound_column {
        SQLSMALLINT c_type = 0;  //!< 0: not bound
        size_t width = 0;        //!< bytes per row in `buffer`
        std::vector<char> buffer;
        std::vector<SQLLEN> indicators;
    };

    //! The C type and width a column is bound with; c_type 0 when it is not bound.
    static bound_column plan_column(const odb_column_info& column, odb_read_kind kind);

    SQLHSTMT stmt_;
    std::vector<bound_column> columns_;
    size_t rows_per_block_ = 1;
    std::vector<SQLUSMALLINT> statuses_;
    SQLULEN fetched_ = 0;
    size_t current_ = 0;          //!< the current row in the block
    bool started_ = false;        //!< a row has been moved to since the block was made
    bool done_ = false;           //!< the end of the rows was met
    std::exception_ptr pending_;  //!< the failure that follows the rows of the last block
};
