// udb_recordset: the engine-neutral face of one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "udb_batch.h"
#include "udb_index.h"
#include "udb_objects.h"
#include "udb_record.h"
#include "udb_schema.h"
#include "udb_table_plan.h"

//! A table: its name, its schema, its indexes, a count of its rows, a forward cursor over its
//! rows and an operation that appends a row. Source engines implement the cursor, target
//! engines `append_record`.
//!
//! Calling order expected by all users: reset(), then repeatedly is_eof() and, when false,
//! get_item(), use the record, next(). A user that must see the same row again calls prev()
//! before its next(). A recordset is used by one user (one thread) at a time.
//! Recordsets are created by their database and owned by whoever asked for them.
class udb_recordset {
public:
    std::string name;               //!< table name
    int64_t rec_count = 0;          //!< number of rows, when the implementation knows it (progress only)
    udb_schema schema;              //!< columns; owning or borrowing as given at construction
    udb_indexes indexes;            //!< indexes of the table, empty at construction
    std::vector<udb_check> checks;  //!< the table's CHECK constraints (a source reads them)
    std::string comment;            //!< the table's description (the source's MS_Description)

    //! `b_owns` is the schema's ownership flag (true when the implementation allocates the
    //! descriptors itself).
    udb_recordset(std::string name, bool b_owns);
    virtual ~udb_recordset();
    udb_recordset(const udb_recordset&) = delete;
    udb_recordset& operator=(const udb_recordset&) = delete;

    //! Stores one row in the table. Implementations that cannot store rows raise
    //! tk_mail_assertion.
    virtual void append_record(const udb_record& record) = 0;
    //! The record under the cursor, owned by the recordset and valid until the cursor moves;
    //! null in the base class. Call only while is_eof() is false.
    virtual udb_record* get_item();
    //! True when the cursor is past the last row; always true in the base class.
    virtual bool is_eof();
    //! Moves to the following row (base: nothing).
    virtual void next();
    //! Steps back one row so that the following next() delivers the same row again (base:
    //! nothing).
    virtual void prev();
    //! Moves to the first row (base: nothing).
    virtual void reset();

    //! Moves up to `max_rows` rows from the cursor into the batch (stopping early once the batch
    //! holds about `max_bytes`; at least one row is taken when there is one), the batch taking
    //! them over; returns how many. The cursor stands after the last row taken. Base: copies of
    //! get_item() with next().
    virtual size_t read_batch(udb_batch& batch, size_t max_rows, size_t max_bytes);
    //! Rows read_batch gave that the caller is done with (the vector is emptied): the recordset
    //! may read later rows into their memory. Called by the thread that reads. Base: frees them.
    virtual void recycle(std::vector<std::unique_ptr<udb_record>>& rows);
    //! Writes every row of the batch, as one unit where the engine can: true when all of them
    //! are stored; false when none of them was stored (the engine refused the unit, which it
    //! has undone), so that the caller writes them one at a time with append_record and handles
    //! each refusal. A failure that ends the table (a lost connection, a write that failed)
    //! raises. Base: false, every row goes through append_record.
    virtual bool append_batch(const udb_batch& batch);
    //! Called by the thread that reads, for a batch read while this recordset writes earlier
    //! ones: what of writing it needs neither the connection nor anything append_batch changes
    //! (the rows' text, into batch.text and batch.text_notices) may be done here, so that
    //! append_batch only sends it. A batch it cannot prepare is left as it is. Base: nothing.
    virtual void prepare_batch(udb_batch& batch);
    //! Around the rows of a refused batch written one at a time with append_record: one unit of
    //! work where the engine has them (a refused row undoes only itself); a repair of the table
    //! in between ends the unit, and begin_single_rows starts the next. Base: nothing.
    virtual void begin_single_rows();
    virtual void end_single_rows();
    //! After the last row: what the engine does once a table's rows are in (base: nothing).
    virtual void finish();
    //! What the destination could not keep of the values written so far, each once per column;
    //! the list is emptied. Base: nothing.
    virtual std::vector<udb_notice> take_notices();
    //! The statement that would store `record` alone in this table, in the destination's own
    //! language (for a file of refused rows the user can mend and replay). Base: "" (none).
    virtual std::string row_statement(const udb_record& record);

    //! From the next reset() on, the rows come in the order of the integer column `column` (a
    //! key: unique and never NULL), only those whose key is at least `from` and below `below`
    //! where given. False when the engine cannot read so (base); the rows then stay as they were.
    virtual bool read_in_key_order(const std::string& column, std::optional<int64_t> from = std::nullopt,
                                   std::optional<int64_t> below = std::nullopt);
    //! The least and the greatest value of the integer column `column`, as the engine finds them
    //! without reading the rows (an index's ends); none for a table without rows, or when the
    //! engine cannot tell (base).
    virtual std::optional<std::pair<int64_t, int64_t>> key_bounds(const std::string& column);
    //! Up to `count` - 1 increasing values of the integer column `column` that part the rows
    //! into `count` runs of about as many rows, from the engine's statistics of the index
    //! `index` (whose first column it is), without reading the rows; `bounds` are the column's
    //! least and greatest values now (key_bounds). Empty when the engine keeps no such
    //! statistics or cannot tell (base).
    virtual std::vector<int64_t> key_boundaries(const std::string& column, const std::string& index,
                                                std::pair<int64_t, int64_t> bounds, size_t count);
    //! Removes every index.
    void clean_indexes();
    //! Appends a copy of the index unless an index of the same name (ASCII case ignored)
    //! exists; then nothing happens.
    void add_index(const udb_index& index);
};
