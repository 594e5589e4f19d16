// udb_batch: rows that travel together from a source table to a destination table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "udb_record.h"

//! A run of consecutive rows of one table. The batch owns its rows, so they stay valid after the
//! source cursor has moved on (a writer may apply a batch whole, or step through its rows one by
//! one after a refusal). `first_record` is the 0-based number of the first row in its table.
struct udb_batch {
    std::vector<std::unique_ptr<udb_record>> rows;
    int64_t first_record = 0;
    size_t bytes = 0;  //!< about how much memory the values hold

    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    //! Appends a row and counts its bytes.
    void add(std::unique_ptr<udb_record> row);
};

//! About how many bytes a record's values take (texts and binary values by their length).
size_t udb_record_bytes(const udb_record& record);
