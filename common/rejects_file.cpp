#include "rejects_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// A text on one comment line: line breaks and other control characters become blanks, so that
// nothing a server or a source said can end the comment and become a statement.
std::string comment_text(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    return line;
}

[[noreturn]] void fail(const std::string& what, int error_number) {
    tk_exception_ex error(error_number);
    error.message = what + ": " + error.message;
    error.level = 1;
    trace(3, "%s", error.message.c_str());
    throw error;
}

}  // namespace

rejects_file::rejects_file(const std::string& path, const std::string& database, const std::string& charset,
                           const std::string& sql_mode)
    : path_(path) {
    trace(2, "rejects_file::rejects_file(%s)", path.c_str());
    // A new file of the user's alone: an existing one (another user's, or a link) is replaced.
    const int fd = tk_create_private_file(path);
    if (fd < 0) fail("Cannot create the rejects file '" + path + "'", errno);
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        const int error_number = errno;
        ::close(fd);
        fail("Cannot create the rejects file '" + path + "'", error_number);
    }
    write("-- Rows the destination refused while the database " + comment_text(database) +
          " was converted, each after\n-- the reason given. Mend them, then load this file into the destination "
          "database\n-- with the mysql client.\n");
    if (!charset.empty()) write("/*!40101 SET NAMES " + charset + " */;\n");
    if (!sql_mode.empty()) write("/*!40101 SET SQL_MODE='" + sql_mode + "' */;\n");
    std::fflush(file_);
}

rejects_file::~rejects_file() {
    if (file_) std::fclose(file_);
}

void rejects_file::write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && write_error_ == 0)
        write_error_ = errno != 0 ? errno : EIO;
}

void rejects_file::add(const std::string& table, int64_t record_number, const std::string& reason,
                       const std::string& statement) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    ++rows_;
    write("\n-- " + comment_text(table) + ", record #" + std::to_string(record_number) + ": " + comment_text(reason) +
          "\n");
    write(statement.empty() ? std::string("-- (this row has no statement of its own)\n") : statement + ";\n");
    // Each row is on disk before the run goes on: a run that ends early keeps every row.
    if (std::fflush(file_) != 0 && write_error_ == 0) write_error_ = errno;
}

void rejects_file::close() {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    if (rows_ == 0) write("\n-- No row was refused.\n");
    if (std::fflush(file_) != 0 && write_error_ == 0) write_error_ = errno;
    if (::fsync(::fileno(file_)) != 0 && write_error_ == 0 && errno != EINVAL) write_error_ = errno;
    if (std::fclose(file_) != 0 && write_error_ == 0) write_error_ = errno;
    file_ = nullptr;
    if (write_error_ != 0) fail("Cannot write the rejects file '" + path_ + "'", write_error_);
}

int64_t rejects_file::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}
