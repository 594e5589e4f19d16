// The plan of a conversion run: every listed table's source and destination decided before any
// row moves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run_events.h"
#include "tk_exception.h"
#include "udb_recordset.h"
#include "udb_table_plan.h"

//! A refused row of a part of a table, held until the parts before it are done (its record
//! number counts from the start of its part until then).
struct conv_held_row {
    int64_t number = 0;
    tk_exception error;
    std::string statement;  //!< the row's statement for the rejects file
};

//! A table copied in key ranges by several workers at once: the ranges in key order, handed out
//! in that order, and what the workers share while they copy them.
struct conv_split {
    struct range {
        std::optional<int64_t> from;   //!< none: from the table's first key
        std::optional<int64_t> below;  //!< none: up to its last
        bool done = false;             //!< copied and its refused rows said (or ended by a failure)
        bool failed = false;
        int64_t rows = 0;  //!< rows read, once done
    };
    std::vector<range> ranges;

    std::mutex mutex;
    std::condition_variable changed;
    bool prepared = false;  //!< the destination table is there (created or reused)
    //! The table ended with an error: the ranges left stop, and the error is said once.
    std::atomic<bool> failed{false};
    size_t finished = 0;  //!< ranges done
    //! The unfinished mark and the description of the table's first writer, which pass to the
    //! writer of the last range done: it finishes the table.
    bool mark_unfinished = false;
    std::string description;
    double waited_before = 0;    //!< the user's time answering questions when the copy began
    run_table_figures figures;   //!< summed over the ranges done
    int64_t already_there = 0;   //!< merged rows whose key was there, summed
    int64_t rows_done = 0;       //!< progress, summed
    int64_t rows_written = 0;    //!< progress, summed
    int64_t bytes_read = 0;      //!< progress, summed
    std::set<std::string> said;  //!< notices said for the table (each once, whichever range met it)
    double started = 0;          //!< steady-clock seconds when the table's copy began

    std::mutex repair_mutex;  //!< one duplicate repair at a time
    bool auto_removed = false;
    bool keys_plain = false;
};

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
    //! The single-column integer key the rows are read in the order of (a table large enough to
    //! be split); empty: the source's own order.
    std::string order_key;
    //! Copied in key ranges by several workers; null: by one.
    std::unique_ptr<conv_split> split;
    //! Why a table large enough to be split is copied by one worker (said once as a note).
    std::string one_worker_reason;
};

using conv_plan = std::vector<conv_table>;
