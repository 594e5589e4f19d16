// udb_batch: rows that travel together from a source table to a destination table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "udb_record.h"
#include "udb_table_plan.h"

//! A run of consecutive rows of one table. The batch owns its rows, so they stay valid after the
//! source cursor has moved on (a writer may apply a batch whole, or step through its rows one by
//! one after a refusal). `first_record` is the 0-based number of the first row in its table.
struct udb_batch {
    std::vector<std::unique_ptr<udb_record>> rows;
    int64_t first_record = 0;
    size_t bytes = 0;  //!< about how much memory the values hold
    //! The rows as the destination writes them, made by the thread that reads while earlier
    //! batches were written (udb_recordset::prepare_batch), and what the destination does not
    //! keep of these rows' values; both empty when nothing was prepared.
    std::string text;
    std::vector<udb_notice> text_notices;

    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    //! About how much memory the batch holds: its values and its prepared text.
    size_t memory() const { return bytes + text.size(); }
    //! Appends a row and counts its bytes.
    void add(std::unique_ptr<udb_record> row);
};

//! About how many bytes a record's values take (texts and binary values by their length).
size_t udb_record_bytes(const udb_record& record);
