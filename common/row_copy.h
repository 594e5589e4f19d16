// row_copy: the copy of one table's rows, the one loop every conversion (and every writer test)
// goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dates_map.h"
#include "mysql_resolve_duplicates.h"
#include "run_events.h"
#include "tk_exception.h"
#include "udb_recordset.h"

//! Copies the rows of a source table into a destination table. A thread of its own reads the
//! source into batches (bounded in rows and bytes, in a pipe bounded in bytes); this thread
//! writes each batch whole (append_batch) or, when the destination refuses it, row by row: a row
//! refused as a duplicate is handed to the resolver, which repairs the table so that the same row
//! goes in again; any other refused row is reported with its 1-based record number and the next
//! follows. A lost connection or an error of level 1 or 2 ends the copy (raised). Set what is
//! needed, then call run once. Not shared between threads.
struct row_copy {
    size_t batch_rows = 1000;              //!< rows per batch
    size_t batch_bytes = 1024 * 1024;      //!< bytes of values per batch (a larger row goes alone)
    size_t pipe_bytes = 16 * 1024 * 1024;  //!< bytes the reader may be ahead of the writer

    mysql_resolve_duplicates* resolver = nullptr;  //!< duplicate repair; null: none (merging)
    dates_map* dates = nullptr;                    //!< watches the date columns of rows written
    //! Called between batches and between rows written one by one; raises to end the copy.
    std::function<void()> check_stop;
    //! A refused row: its 1-based record number, the row and the error. It may raise (the user
    //! aborts).
    std::function<void(int64_t record_number, const udb_record& record, const tk_exception& error)> rejected;
    //! What the destination could not keep, after each batch and at the end.
    std::function<void(const std::vector<udb_notice>& notices)> notices;
    //! Rows of the table handled so far, after each batch and each row written alone.
    std::function<void(int64_t rows_done, int64_t rows_written)> progress;

    //! The first row read is the table's first (the resolver looks at it); false for a copy of
    //! a later part of a table.
    bool first_of_table = true;
    //! The destination's finish() follows the last row; false where another copy writes the
    //! same table and the table is finished once all are done.
    bool finish_table = true;
    //! Where several copies write one table at once, each on a connection of its own: the repair
    //! of a duplicate in place of the resolver's handle_if (which it calls), made after this
    //! copy's unit of rows written one by one was ended, so that a repair waits for no open
    //! transaction of a copy that itself waits for the repair.
    std::function<bool(const tk_exception& error)> repair;

    //! The copy (source reset first; the end of its rows ends the copy). Calls the destination's
    //! finish() after the last row.
    run_table_figures run(udb_recordset& source, udb_recordset& destination);

    //! Bytes of the rows read so far (udb_batch::bytes), for progress.
    int64_t bytes_read = 0;

    //! After run raised: the 1-based number of the record it stopped at (the record being read,
    //! or the first record of the batch or the record being written), 0 when no record was
    //! concerned (the source could not even be reset).
    int64_t stopped_at = 0;
};
