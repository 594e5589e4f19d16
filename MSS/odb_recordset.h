// odb_recordset: a forward cursor over a provider rowset that reads rows five at a time.
//
// Calling order: reset(), then while !is_eof(): get_item(), use the record, next(). prev()
// steps back one record so that the following next() delivers the same record again (the
// record before the current batch is kept for that); only one step back is kept. The end is
// the end of the rowset's rows. Records belong to the recordset and stay valid until the cursor
// moves. Used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "odb_accessor.h"
#include "odb_column_info.h"
#include "odb_record.h"
#include "odb_rowset.h"
#include "udb_recordset.h"

class odb_recordset : public udb_recordset {
public:
    static constexpr uint32_t batch_size = 5;

    uint32_t columns_count = 0;
    int32_t position = 0;  //!< rows moved past since the last reset
    odb_accessor accessor;
    std::unique_ptr<odb_rowset> rowset;  //!< may be null
    std::vector<odb_column_info> column_info;
    int32_t local_pos = 0;  //!< index of the current row in the cache; -1: the kept previous record
    uint32_t cached = 0;
    std::array<std::unique_ptr<odb_record>, batch_size> cache;

    //! Over a query result (name empty); describes the columns into the schema.
    explicit odb_recordset(std::unique_ptr<odb_rowset> result);
    ~odb_recordset() override;

    //! Result sets cannot be written: tk_mail_assertion.
    void append_record(const udb_record& record) override;
    udb_record* get_item() override;
    bool is_eof() override;
    void next() override;
    void prev() override;
    //! Executes the statement again when it has been read (or closed), then fetches the first batch.
    void reset() override;
    //! Moves the rows into the batch (no copies); afterwards prev() cannot step back.
    size_t read_batch(udb_batch& batch, size_t max_rows, size_t max_bytes) override;
    //! Keeps the records for the rows read next (up to a bound; the rest are freed).
    void recycle(std::vector<std::unique_ptr<udb_record>>& rows) override;

protected:
    //! Without a rowset yet: tables and schema rowsets open theirs and then call initialize.
    explicit odb_recordset(std::string name);
    //! Describes the rowset's columns into column_info and the schema, and binds them.
    void initialize();
    void fill_cache();

private:
    void clear_cache();
    std::unique_ptr<odb_record> previous_;  //!< the record before cache[0], for prev
    bool read_since_restart_ = false;
    std::vector<std::unique_ptr<odb_record>> spare_;  //!< records given back, for the next rows
};
