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

dump_target::dump_target(const std::string& destination) : destination_(destination), path_(destination) {
    trace(2, "dump_target::dump_target(%s)", destination.c_str());
    struct stat info {};
    // A device or a pipe is written to as it is.
    if (::stat(destination.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return;
    struct stat link {};
    if (::lstat(destination.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(destination.c_str(), nullptr)) {
            destination_ = resolved;
            std::free(resolved);
        }
    }
    path_ = destination_ + ".partial";
    // The file is created once and locked; a run that finds it locked is refused. A run that
    // ended between our open and our lock has renamed or removed the file: open the new one.
    for (int attempt = 0; attempt < 10 && lock_fd_ < 0; ++attempt) {
        // Never through a symbolic link planted under that name.
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) fail("Cannot create the dump file '" + path_ + "'", errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error_number = errno;
            ::close(fd);
            if (error_number == EWOULDBLOCK)
                throw tk_exception("Another run is writing the dump file '" + destination +
                                       "' now. Wait until it has ended, or choose another file.",
                                   1);
            fail("Cannot lock the dump file '" + path_ + "'", error_number);
        }
        if (names_file(path_, fd))
            lock_fd_ = fd;
        else
            ::close(fd);
    }
    if (lock_fd_ < 0) fail("Cannot lock the dump file '" + path_ + "'", EAGAIN);
    if (::ftruncate(lock_fd_, 0) != 0) {
        const int error_number = errno;
        discard();
        fail("Cannot write the dump file '" + path_ + "'", error_number);
    }
    // The new dump keeps the permissions of the file it replaces.
    if (::stat(destination_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(lock_fd_, info.st_mode & 07777);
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
