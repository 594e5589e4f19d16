// odb_accessor: how every column of a rowset is read, and the reading of one row into a record.
//
// Binary columns are read as bytes, R4 and R8 columns as numbers (so no digit is lost to a
// text form), numbers, dates and GUIDs as narrow (ASCII) text, every other column as text (wide
// characters delivered as UTF-8). Values of any length are read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "odb_column_info.h"
#include "odb_record.h"
#include "odb_rowset.h"

class odb_accessor {
public:
    uint32_t columns_count = 0;
    std::vector<odb_read_kind> bindings;                        //!< per column
    const std::vector<odb_column_info>* column_info = nullptr;  //!< borrowed from the recordset
    std::vector<odb_cell> row_buffer;                           //!< the values of one row

    odb_accessor();
    ~odb_accessor();
    odb_accessor(const odb_accessor&) = delete;
    odb_accessor& operator=(const odb_accessor&) = delete;

    //! Decides the read of every column. REQUIRES: the descriptions outlive the accessor's use.
    void bind(uint32_t count, const std::vector<odb_column_info>* columns);
    //! Reads the rowset's current row into a new record. REQUIRES: bind.
    std::unique_ptr<odb_record> get_record(odb_rowset& rowset);
    //! The same into the last of the `spare` records (made by this accessor for the same
    //! columns), taken from the list; into a new record when there is none.
    std::unique_ptr<odb_record> get_record(odb_rowset& rowset, std::vector<std::unique_ptr<odb_record>>& spare);
};
