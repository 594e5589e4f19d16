// The result of comparing one table with its copy (copy_verifier), as the run reports it.
#pragma once

#include <cstdint>
#include <string>

//! What the comparison of one table found.
struct verify_result {
    std::string table;       //!< the source table as listed
    std::string dest_table;  //!< the destination table compared with it
    int64_t source_rows = 0;
    int64_t dest_rows = 0;
    //! False when only the row counts were compared: the server's mapping changes values by
    //! design (servers before 5.6.4), so equal values cannot be expected.
    bool values_compared = true;
    bool equal = false;
    //! The key of the first rows found to differ ("id=2", "order_id=10, line_no=1"), empty when
    //! the tables are equal or the table has no key to name rows by.
    std::string first_difference;
    //! Empty when equal; otherwise what differs, for the user ("the copy differs: source 3 rows,
    //! destination 2 rows; first difference at key id=2 (missing in the destination)", "...; first
    //! difference at key id=7 (values differ in column 'price')").
    std::string message;
    //! The first column whose values differ at that key; empty when the row is missing on one
    //! side (or no key names it).
    std::string first_column = {};
};
