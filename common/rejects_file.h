// The file of refused rows (the agent's --rejects=FILE): every row the destination refused, as a
// statement the user can mend and load again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

//! Each refused row is written as it is refused: a comment naming the table, the record number
//! and the server's reason, then the row's INSERT in the destination's language. The file starts
//! with the settings its statements assume (character set, SQL mode), so that the mysql client
//! loads it into the destination database as it is. Shared by the workers of a run.
class rejects_file {
public:
    //! Creates the file, readable by its owner only: it holds rows of the source. An existing
    //! file of that name is replaced, never reused (tk_create_private_file).
    //! `charset` and `sql_mode` are the destination's (empty: not set). Raises a level-1
    //! tk_exception naming the file when it cannot be created.
    rejects_file(const std::string& path, const std::string& database, const std::string& charset,
                 const std::string& sql_mode);
    ~rejects_file();
    rejects_file(const rejects_file&) = delete;
    rejects_file& operator=(const rejects_file&) = delete;

    //! One refused row; `statement` "" when the destination has no statement for it.
    void add(const std::string& table, int64_t record_number, const std::string& reason, const std::string& statement);
    //! Ends the file (a last comment when no row was refused) and closes it; raises a level-1
    //! tk_exception when a write failed, so that no run reports a file it could not complete.
    void close();
    int64_t rows() const;

private:
    void write(const std::string& text);

    std::string path_;
    std::FILE* file_ = nullptr;
    int64_t rows_ = 0;
    int write_error_ = 0;
    mutable std::mutex mutex_;
};
