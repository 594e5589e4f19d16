// The converter's base classes: the settings record and the progress counters of a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tk_threa.h"

//! Source and destination names and the end-of-run flag. A converter is the task a worker thread runs.
class tk_converter : public tk_task {
public:
    std::string src;   //!< name of the MS SQL source database
    std::string dest;  //!< MySQL database name when direct, dump file path otherwise
    //! True once a conversion run has ended; read by the wizard's progress page on its own thread.
    std::atomic<bool> finished{false};
};

//! Conversion mode, table list, flags and the progress counters.
//! The counters are written only by the conversion loop and read without a lock by the wizard's
//! progress page; each is one atomic 64-bit value. The current table's name is guarded by a mutex.
class udb_converter : public tk_converter {
public:
    int32_t mode = 0;                 //!< 0 overwrite database, 1 overwrite tables, 2 skip tables, 3 merge
    std::vector<std::string> tables;  //!< source tables to convert, in conversion order
    bool tab_def = false;             //!< convert table definitions only
    bool skip_idx = false;            //!< convert no indexes and no foreign keys

    int32_t jobs = 1;  //!< tables converted at once (each with its own connections)

    std::atomic<int64_t> table_records{0};  //!< records of the current table
    std::atomic<int64_t> record_no{0};      //!< records of the current table handled so far
    std::atomic<int64_t> table_count{0};    //!< entries of `tables` in this run
    std::atomic<int64_t> table_index{0};    //!< index of the current entry of `tables`

    //! Stores the mode. REQUIRES: the caller validated it (0..3).
    void set_mode(int32_t new_mode);

    void set_cur_table(const std::string& name);
    std::string cur_table() const;

private:
    mutable std::mutex cur_table_mutex_;
    std::string cur_table_;
};
