// File, path and text utilities shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

//! True when the existing file opens for reading and writing (mode 1) or for reading (any other mode).
bool tk_is_file_exist(const std::string& path, int mode);
//! True when the path is a folder that can be entered; an empty path tests the program's folder.
bool tk_is_path_exist(const std::string& path);
//! Opens a file the program writes for its user alone (a trace, rejected rows): a new file,
//! created readable and writable by its owner only (0600) with O_EXCL. Whatever is at the path
//! is replaced, never written through or reused: a file (of any mode or owner the folder lets
//! the user remove) or a symbolic link is removed first, so nobody else's file or link can
//! receive the text. A character device or a pipe (/dev/null, or a link to one made by the user
//! or the system, as /dev/stderr) is written as it is. Returns the descriptor (O_WRONLY,
//! O_CLOEXEC), or -1 with errno set (EISDIR for a folder).
int tk_create_private_file(const std::string& path);
//! True when `path` names a character device or a pipe, directly or through a link made by the
//! user or the system: something written to as it is, never replaced.
bool tk_is_device_path(const std::string& path);

//! The full path of the running program file (from /proc/self/exe).
std::string tk_program_path();
//! The folder of the running program, ending with "/".
std::string tk_program_folder();

//! A path taken apart into folder, name and extension (`drive` is always empty here).
struct tk_fname {
    std::string ext;    //!< extension with its leading dot, or empty
    std::string drive;  //!< always empty on this platform
    std::string name;   //!< file name without extension
    std::string dir;    //!< folder part, ending with "/"

    //! An empty path stands for the program path with an empty name; any other path is made
    //! absolute, then split.
    explicit tk_fname(const std::string& path);
    std::string full_path() const { return drive + dir + name + ext; }
    std::string folder() const { return drive + dir; }
    //! An extension that is not empty and does not start with "." gets a "." in front.
    void set_ext(const std::string& extension);
};

//! Enters a folder (the program folder for an empty path) for its lifetime and restores the
//! previous current folder at its end. A folder that cannot be entered changes nothing.
class tk_folder_scope {
public:
    explicit tk_folder_scope(const std::string& path);
    ~tk_folder_scope();
    tk_folder_scope(const tk_folder_scope&) = delete;
    tk_folder_scope& operator=(const tk_folder_scope&) = delete;

private:
    std::string previous_;
    bool changed_ = false;
};

//! With `use_as_is` the name unchanged; otherwise the reference path's folder (when the reference
//! path is absolute) or the program folder, followed by the name and extension.
std::string tk_path_beside(bool use_as_is, const std::string& reference_path, const std::string& name,
                           const std::string& extension);

//! Removes blanks (spaces only) at both ends.
std::string tk_trim(std::string_view text);
//! The parts between separators, empty parts included; an empty text gives no parts.
std::vector<std::string> tk_split(std::string_view text, char separator);
//! Two upper-case hexadecimal digits per byte, high half first.
std::string tk_hex(const void* bytes, size_t count);

//! ASCII letters compared without case, every other byte exactly.
bool tk_iequal(std::string_view a, std::string_view b);
//! Three-way comparison with the same rule (for sorting names).
int tk_icompare(std::string_view a, std::string_view b);
//! True when `text` starts with `prefix` under the same rule.
bool tk_istarts_with(std::string_view text, std::string_view prefix);
//! The text with ASCII letters in lower case, every other byte unchanged.
std::string tk_lower(std::string_view text);

//! UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::u16string tk_to_utf16(std::string_view utf8);
std::string tk_to_utf8(std::u16string_view utf16);
//! Appends `count` UTF-16 units read from `utf16` (any alignment) to `out` as UTF-8.
void tk_append_utf8(std::string& out, const void* utf16, size_t count);
//! Number of characters (code points) of a UTF-8 text.
size_t tk_utf8_length(std::string_view utf8);
//! The first `count` characters of a UTF-8 text (never cut inside a character).
std::string tk_utf8_prefix(std::string_view utf8, size_t count);

//! The text as it may be written to a terminal: control characters (C0, DEL and the C1 range,
//! raw or UTF-8 encoded) are written as escapes (`\r`, `\n`, `\t`, `\x1b`, `\u009b`), so
//! that a name from a source database cannot move the cursor, recolour or retitle the terminal.
//! With `keep_line_breaks` line feeds and tabs stay as they are (a message of several lines).
//! Every other byte, UTF-8 included, is kept exactly.
std::string tk_terminal_text(std::string_view text, bool keep_line_breaks = false);

//! Tunes the memory allocator for a conversion, which frees and allocates batches of rows all
//! the time: freed memory is kept for the next batch instead of being handed back to the system
//! and faulted in again (each costs a system call and a page fault per page).
void tk_tune_memory();
//! Keeps the process's memory, which holds passwords, out of core dumps and away from other
//! processes of the user (prctl PR_SET_DUMPABLE 0: no core file, no ptrace, /proc/PID files
//! owned by root). Call at start, before a password is read.
void tk_protect_secrets();

//! Local date and time, broken down.
struct tk_local_time {
    int year, month, day, hour, minute, second;
};
tk_local_time tk_now();
