// dump_target: where a dump is written until its run has ended.
#pragma once

#include <string>

//! A dump is written into a file of its own beside the destination ("<name>.partial"), which
//! takes the destination's place only when the run has ended without a fatal error (commit);
//! otherwise it is removed (the destructor), and an existing destination file is never touched.
//! A lock on that file keeps a second run from writing the same dump at the same time.
//!
//! A destination that exists and is no regular file (a device such as /dev/null, a pipe) is
//! written directly: there is nothing to replace. A symbolic link is followed: the file it names
//! is replaced.
//!
//! Not shared between threads.
class dump_target {
public:
    //! Creates and locks the file the dump is written to. Another run writing the same dump, or
    //! a file that cannot be created, raises a level-1 tk_exception.
    explicit dump_target(const std::string& destination);
    //! Removes the written file unless it was committed.
    ~dump_target();
    dump_target(const dump_target&) = delete;
    dump_target& operator=(const dump_target&) = delete;

    //! The file to write the dump into.
    const std::string& path() const { return path_; }
    //! The finished dump (written and closed) takes the destination's place: synced to disk,
    //! then renamed. A failure raises a level-1 tk_exception naming the file; the destination
    //! is then unchanged.
    void commit();

private:
    void discard();

    std::string destination_;
    std::string path_;
    int lock_fd_ = -1;  //!< the written file, locked; -1 when written directly
    bool done_ = false;
};
