/*
 * Small helpers used across the program: file and folder checks built on stat, lstat and open;
 * creation of a private output file; path splitting relative to the executable, whose location is
 * read from /proc/self/exe; ASCII-only trimming, splitting, case folding and comparison;
 * conversion between UTF-8 and UTF-16, with U+FFFD for broken input; escaping of text for a
 * terminal; local time; and process settings for core dumps and the allocator. tk_is_path_exist
 * and tk_folder_scope take an empty path as the program folder. Path lookup failures raise
 * tk_mail_assertion, while the file helpers report failure through their return value and errno.
 */
#include "tk_util.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "tk_exception.h"
#include "tk_trace.h"

bool tk_is_file_exist(const std::string& path, int mode) {
    trace(1, "tk_is_file_exist(%s)", path.c_str());
    struct stat info {};
    int fd = -1;
    // A directory never counts as a file. Otherwise the file exists only if it can be opened:
    // read-write when mode is 1, read-only for any other mode, so an unreadable file reports
    // false.
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        fd = ::open(path.c_str(), mode == 1 ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        trace(1, "File not exists!");
        return false;
    }
    ::close(fd);
    return true;
}

namespace {

bool is_stream_device(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

bool tk_is_device_path(const std::string& path) {
    struct stat link {};
    // lstat, not stat, so the path itself is judged first and a link is seen as a link.
    if (path.empty() || ::lstat(path.c_str(), &link) != 0) return false;
    // Character devices and FIFOs, such as a terminal, /dev/null or a pipe, count as devices; a
    // regular file does not.
    if (is_stream_device(link.st_mode)) return true;
    if (!S_ISLNK(link.st_mode)) return false;
    // A link another user made is never followed.
    if (link.st_uid != ::geteuid() && link.st_uid != 0) return false;
    // The link's target must itself be a character device or FIFO; a dangling link gives false.
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && is_stream_device(target.st_mode);
}

int tk_create_private_file(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A device is opened write-only and without O_CREAT, so nothing is created or truncated.
    if (tk_is_device_path(path)) return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat info {};
    // Any existing non-directory entry, a link included, is removed before the exclusive create
    // below.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        // Replaced, never reused: the old file keeps its owner and mode, and may have other names.
        if (::unlink(path.c_str()) != 0) return -1;
    }
    // Whoever makes a file of this name in between makes the open fail; it is never ours.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool tk_is_path_exist(const std::string& path) {
    trace(1, "tk_is_path_exist(%s)", path.c_str());
    // An empty path means the program's own folder.
    std::string folder = path.empty() ? tk_program_folder() : path;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // The folder must also allow search (X_OK), so a directory that cannot be entered reports
    // false.
    return ::access(folder.c_str(), X_OK) == 0;
}

std::string tk_program_path() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length; one
    // byte of the buffer is held back.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // A failed or empty readlink raises an internal assertion.
    if (length <= 0) throw tk_mail_assertion("tk_util", __LINE__);
    return std::string(buffer, static_cast<size_t>(length));
}

std::string tk_program_folder() { return tk_fname(tk_program_path()).folder(); }

// Splits an absolute path into dir (ending in '/'), name and ext, where ext starts at the last
// dot. For example, /a/b.tar.gz gives dir /a/, name b.tar and ext .gz. /a/.profile has only a
// leading dot, so name is .profile and ext stays empty. An empty path splits the executable's path
// and drops its file name.
tk_fname::tk_fname(const std::string& path) {
    std::string absolute;
    if (path.empty()) {
        absolute = tk_program_path();
    } else {
        std::error_code error;
        // A relative path is made absolute against the current directory; a failure raises an
        // internal assertion.
        absolute = std::filesystem::absolute(path, error).string();
        if (error) throw tk_mail_assertion("tk_util", __LINE__);
    }
    size_t slash = absolute.rfind('/');
    dir = absolute.substr(0, slash + 1);
    std::string file = absolute.substr(slash + 1);
    if (path.empty()) file.clear();
    size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot != 0) {
        name = file.substr(0, dot);
        ext = file.substr(dot);
    } else {
        name = file;
    }
}

void tk_fname::set_ext(const std::string& extension) {
    // The dot is added when missing, so txt and .txt both give .txt; an empty extension clears
    // ext.
    if (!extension.empty() && extension[0] != '.')
        ext = "." + extension;
    else
        ext = extension;
}

tk_folder_scope::tk_folder_scope(const std::string& path) {
    char current[PATH_MAX];
    // When the current folder cannot be read, nothing is changed and the destructor does nothing.
    if (!::getcwd(current, sizeof current)) return;
    previous_ = current;
    std::string target = path.empty() ? tk_program_folder() : path;
    // The destructor undoes only a chdir that succeeded.
    changed_ = ::chdir(target.c_str()) == 0;
}

tk_folder_scope::~tk_folder_scope() {
    if (changed_) {
        [[maybe_unused]] int result = ::chdir(previous_.c_str());
    }
}

std::string tk_path_beside(bool use_as_is, const std::string& reference_path, const std::string& name,
                           const std::string& extension) {
    // With use_as_is the name comes back unchanged, and the extension is not added.
    if (use_as_is) return name;
    // Only an absolute reference path is usable; a relative one falls back to the program folder.
    std::string folder =
        (!reference_path.empty() && reference_path[0] == '/') ? tk_fname(reference_path).folder() : tk_program_folder();
    std::string ext = extension;
    // A missing dot is added, so name log with extension txt ends in log.txt.
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    return folder + name + ext;
}

// Only space characters are trimmed, not tabs or line breaks: "  a b " gives "a b".
std::string tk_trim(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    size_t start = 0;
    while (start < end && text[start] == ' ') ++start;
    return std::string(text.substr(start, end - start));
}

std::vector<std::string> tk_split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    // An empty text gives no parts; otherwise there is one more part than separators and empty
    // parts are kept, so "a,,b," with ',' gives a, an empty part, b, an empty part.
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + 1;
    }
    return parts;
}

std::string tk_hex(const void* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* data = static_cast<const unsigned char*>(bytes);
    // Each byte becomes two upper-case digits, high nibble first: 0x3C gives "3C"; a count of zero
    // gives an empty string.
    std::string text(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return text;
}

namespace {
// Folds only ASCII A to Z; bytes above 0x7F compare as they are.
inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

std::string tk_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool tk_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Orders by folded unsigned bytes; when one text is a prefix of the other, the shorter sorts
// first, so abc comes before ABCD.
int tk_icompare(std::string_view a, std::string_view b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool tk_istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && tk_iequal(text.substr(0, prefix.size()), prefix);
}

std::u16string tk_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t extra;
        // The lead byte gives the first payload bits and the count of continuation bytes. C3 A9
        // starts with the value 3 and one extra byte, giving (3 << 6) | 0x29 = U+00E9.
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A byte that cannot start a sequence, such as a stray continuation byte, becomes
            // U+FFFD.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        // A truncated or broken sequence yields one U+FFFD and advances a single byte, so the
        // bytes that follow are decoded afresh.
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void tk_append_utf8(std::string& out, const void* utf16, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(utf16);
    // The units may lie anywhere in a byte buffer: each is read from its two bytes.
    auto unit = [bytes](size_t index) -> char32_t {
        char16_t value;
        std::memcpy(&value, bytes + 2 * index, sizeof value);
        return value;
    };
    // Texts are mostly ASCII: one byte per unit, written in place until the first other one.
    const size_t start = out.size();
    // The string grows by count bytes and shrinks back to the ASCII run, so pure ASCII costs two
    // resizes and no push_back.
    out.resize(start + count);
    char* ascii = out.data() + start;
    size_t i = 0;
    for (char32_t cp; i < count && (cp = unit(i)) < 0x80; ++i) ascii[i] = static_cast<char>(cp);
    out.resize(start + i);
    if (i == count) return;
    // Reserves i bytes plus three per remaining unit, the most they can need: a unit takes up to
    // three bytes, and a surrogate pair takes four bytes for two units.
    out.reserve(start + count + (count - i) * 2);
    for (; i < count; ++i) {
        char32_t cp = unit(i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. A surrogate without its partner becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

std::string tk_to_utf8(std::u16string_view utf16) {
    std::string out;
    tk_append_utf8(out, utf16.data(), utf16.size());
    return out;
}

// Counts code points by counting the bytes that are not continuation bytes (10xxxxxx).
size_t tk_utf8_length(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Returns the bytes before the lead byte of character number count+1, so no character is cut. With
// count 0 the result is empty, and a text of at most count characters comes back whole.
std::string tk_utf8_prefix(std::string_view utf8, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (seen == count) return std::string(utf8.substr(0, i));
            ++seen;
        }
    }
    return std::string(utf8);
}

namespace {

void append_escape(std::string& out, const char* form, unsigned int value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, form, value);
    out += escape;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, 0 when there is none.
size_t utf8_sequence(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Lead bytes C0, C1 and F5 to FF start no sequence, and only the continuation bits of the
    // following bytes are checked.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string tk_terminal_text(std::string_view text, bool keep_line_breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (size_t length = utf8_sequence(text, i)) {
                const auto second = static_cast<unsigned char>(text[i + 1]);
                if (c == 0xC2 && second < 0xA0)
                    append_escape(out, "\\u%04x", second);  // U+0080..U+009F
                else
                    out.append(text, i, length);
                i += length;
                continue;
            }
            // A byte outside any character: an 8-bit terminal takes 0x80..0x9F as controls.
            if (c < 0xA0)
                append_escape(out, "\\x%02x", c);
            else
                out += static_cast<char>(c);
        } else if (c == '\n' || c == '\t') {
            if (keep_line_breaks)
                out += static_cast<char>(c);
            else
                out += c == '\n' ? "\\n" : "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            append_escape(out, "\\x%02x", c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

tk_local_time tk_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Marks the process non-dumpable, so no core file holding secrets from its memory is written.
void tk_protect_secrets() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void tk_tune_memory() {
    // Up to 64 MB of free memory stay with the process, and blocks of up to 4 MB (a batch's
    // buffers) come from the heap, so they are reused rather than mapped and unmapped each time;
    // a larger block (a long value) is mapped for itself and goes back to the system when freed.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
}
