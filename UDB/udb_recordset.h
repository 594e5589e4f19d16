// udb_recordset: the engine-neutral face of one table.
#pragma once

#include <cstdint>
#include <string>

#include "udb_index.h"
#include "udb_record.h"
#include "udb_schema.h"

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
    std::string name;       //!< table name
    int32_t rec_count = 0;  //!< number of rows, when the implementation knows it (progress only)
    udb_schema schema;      //!< columns; owning or borrowing as given at construction
    udb_indexes indexes;    //!< indexes of the table, empty at construction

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

    //! Removes every index.
    void clean_indexes();
    //! Appends a copy of the index unless an index of the same name (ASCII case ignored)
    //! exists; then nothing happens.
    void add_index(const udb_index& index);
};
