// dump_target: where a dump is written until its run has ended.
#pragma once

#include <string>

//! A dump is written into a file of its own beside the destination ("<name>.partial"), which
//! takes the destination's place only when the run has ended without a fatal error (commit);
//! otherwise it is removed (the destructor), and an existing destination file is never touched.
//! A lock on that file keeps a second run from writing the same dump at the same time.
//!
//! A destination that is a device or a pipe (/dev/null, or a link to one made by the user or the
//! system, as /dev/stdout) is written directly: there is nothing to replace. Any other symbolic
//! link is refused: the dump replaces the file named, never what a link names. The file written
//! is made new (O_EXCL, O_NOFOLLOW): one that exists already is refused, named (another run's,
//! another user's, or one a run that did not end left, with how to remove it).
//!
//! Not shared between threads.
class dump_target {
public:
    //! Creates and locks the file the dump is written to. A symbolic link as the destination,
    //! another run writing the same dump, a "<destination>.partial" that exists, or a file that
    //! cannot be created, raises a level-1 tk_exception.
    explicit dump_target(const std::string& destination);
    //! The checks of the constructor, made before anything is connected: raises the same
    //! level-1 tk_exception for a link as the destination or a "<destination>.partial" there.
    static void check(const std::string& destination);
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
    dump_target() = default;
    void discard();
    //! Raises the error for a "<destination>.partial" that exists already.
    [[noreturn]] void refuse_existing_partial() const;

    std::string destination_;
    std::string path_;
    int lock_fd_ = -1;  //!< the written file, locked; -1 when written directly
    bool done_ = false;
};
