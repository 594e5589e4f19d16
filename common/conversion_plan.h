// The plan of a conversion run: every listed table's source and destination decided before any
// row moves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk_exception.h"
#include "udb_recordset.h"
#include "udb_table_plan.h"

//! One entry of the table list, planned.
struct conv_table {
    std::string entry;                      //!< the source table as listed
    bool missing = false;                   //!< the source has no table of that name
    bool skip = false;                      //!< the destination table exists and is kept (skip mode)
    bool replace = false;                   //!< the destination table exists and is dropped first
    bool found_unfinished = false;          //!< the existing table kept was left unfinished before
    int64_t records = 0;                    //!< the source's row count at planning (progress only)
    std::unique_ptr<udb_recordset> source;  //!< opened while planning; null after an error
    //! The destination table; null when planning failed. A skipped table is planned too (its
    //! names serve the foreign keys and views that read it), but nothing of it is created.
    std::unique_ptr<udb_table_plan> dest;
    bool created = false;   //!< the destination table was made (or reused) in this run
    bool reused = false;    //!< an existing table the run merged rows into
    std::string dest_name;  //!< the destination table's name (also when skipped)
    //! What failed while planning this entry; reported when the entry's turn comes, as it would
    //! have been when it happened.
    std::optional<tk_exception> error;
    //! The 1-based record the copy stopped at when it failed (0: none), for the report of a lost
    //! connection.
    int64_t stopped_at = 0;
};

using conv_plan = std::vector<conv_table>;
