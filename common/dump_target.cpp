#include "dump_target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

[[noreturn]] void fail(const std::string& what, int error_number) {
    tk_exception_ex error(error_number);
    error.message = what + ": " + error.message;
    trace(3, "%s", error.message.c_str());
    throw error;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file `fd` is open on is the one `path` names now.
bool names_file(const std::string& path, int fd) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named);
}

}  // namespace

void dump_target::check(const std::string& destination) {
    // A device or a pipe (/dev/null, /dev/stdout) is written to as it is.
    if (tk_is_device_path(destination)) return;
    struct stat link {};
    if (::lstat(destination.c_str(), &link) == 0) {
        // The dump takes the place of the file named; a link there would make it replace
        // whatever the link names (a link planted in a shared folder: any file of the user).
        if (S_ISLNK(link.st_mode))
            throw tk_exception("The dump file '" + destination +
                                   "' is a symbolic link: a dump replaces the file it is given and never follows a "
                                   "link there. Give the path of the file itself.",
                               1);
        if (!S_ISREG(link.st_mode)) throw tk_exception("The dump file '" + destination + "' is not a plain file.", 1);
    }
    struct stat partial {};
    if (::lstat((destination + ".partial").c_str(), &partial) == 0) {
        dump_target named;
        named.destination_ = destination;
        named.path_ = destination + ".partial";
        named.done_ = true;
        named.refuse_existing_partial();
    }
}

dump_target::dump_target(const std::string& destination) : destination_(destination), path_(destination) {
    trace(2, "dump_target::dump_target(%s)", destination.c_str());
    check(destination);
    if (tk_is_device_path(destination)) return;
    struct stat link {};
    ::lstat(destination.c_str(), &link);
    path_ = destination_ + ".partial";
    // A file of our own, new (never one somebody made first, nor a link), locked while written.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error_number = errno;
        if (error_number == EEXIST) refuse_existing_partial();
        fail("Cannot create the dump file '" + path_ + "'", error_number);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error_number = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        fail("Cannot lock the dump file '" + path_ + "'", error_number);
    }
    lock_fd_ = fd;
    // The new dump keeps the permissions of the file it replaces.
    if (S_ISREG(link.st_mode) && link.st_nlink > 0) ::fchmod(lock_fd_, link.st_mode & 0777);
}

void dump_target::refuse_existing_partial() const {
    struct stat info {};
    const bool ours = ::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (ours) {
        // A run writing it holds its lock.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            if (busy)
                throw tk_exception("Another run is writing the dump file '" + destination_ +
                                       "' now. Wait until it has ended, or choose another file.",
                                   1);
        }
        throw tk_exception("The file '" + path_ +
                               "' was left by a run that did not end (it is yours, and no run writes it now). "
                               "Remove it (rm -- '" +
                               path_ + "') and run again.",
                           1);
    }
    throw tk_exception(
        "The file '" + path_ +
            "' is in the way of the dump: it is not a plain file of this user, so it is neither used nor "
            "removed. Remove it, or write the dump elsewhere.",
        1);
}

dump_target::~dump_target() {
    if (!done_) discard();
}

void dump_target::discard() {
    done_ = true;
    if (lock_fd_ < 0) return;
    trace(2, "dump_target: removing the unfinished dump '%s'", path_.c_str());
    if (names_file(path_, lock_fd_)) ::unlink(path_.c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
}

void dump_target::commit() {
    trace(2, "dump_target::commit(%s)", destination_.c_str());
    if (done_ || lock_fd_ < 0) {
        done_ = true;
        return;
    }
    const std::string what = "Cannot put the finished dump in place of '" + destination_ + "'";
    if (::fsync(lock_fd_) != 0) {
        const int error_number = errno;
        discard();
        fail(what, error_number);
    }
    // The folder was removed or the file renamed while the run wrote it: nothing may take the
    // destination's place.
    if (!names_file(path_, lock_fd_)) {
        discard();
        fail(what, ENOENT);
    }
    if (::rename(path_.c_str(), destination_.c_str()) != 0) {
        const int error_number = errno;
        discard();
        fail(what, error_number);
    }
    done_ = true;
    // The new name is made durable with the folder (best effort: not every file system can).
    const std::string folder = tk_fname(destination_).folder();
    const int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
}
