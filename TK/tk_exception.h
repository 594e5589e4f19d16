// The exception family. Every failure of the engine travels as a tk_exception carrying a message,
// a numeric code and a level that tells the error handler whether the conversion may go on:
//   0  the current table or record failed; the conversion may go on
//   1  the conversion cannot go on
//   2  internal error (a program fault); the program ends after reporting it
// Codes: 0 for errors without a code; 0x80000 | (HRESULT & 0xFFFF) for source-side errors;
// 0x400000 | (MySQL error & 0xFFFF) for MySQL errors; errno values for tk_exception_ex.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

inline constexpr int32_t tk_odb_code_base = 0x80000;
inline constexpr int32_t tk_sql_code_base = 0x400000;

//! What kind of failure an error is, decided where it arises (the connection knows a lost link
//! from a refused row); callers decide by it, never by parsing messages.
enum class tk_error_class : uint8_t {
    other,            //!< anything else
    duplicate_key,    //!< a row refused because a unique key already holds its value
    bad_data,         //!< a value the target refuses or would change (strict mode, a warning)
    too_large,        //!< a statement or row larger than the target accepts
    connection_lost,  //!< the link to a server is gone or timed out
    table_unusable,   //!< the table itself cannot take rows any more (dropped, read only, full, no right)
};

class tk_exception : public std::exception {
public:
    std::string message;
    int32_t code = 0;
    int32_t level = 0;
    tk_error_class error_class = tk_error_class::other;
    std::string sqlstate;  //!< the server's SQLSTATE when it gave one

    //! Message "Unknown exception", code 0.
    explicit tk_exception(int32_t error_level = 0);
    //! An empty text becomes "Unknown exception"; code 0.
    tk_exception(std::string text, int32_t error_level);
    tk_exception(std::string text, int32_t error_level, int32_t error_code);

    const char* what() const noexcept override { return message.c_str(); }
};

//! A broken internal assumption. The message is "Internal error: \ncode=" followed by the
//! location "<file>\<line>" written as lower-case hexadecimal character codes. Level 2.
class tk_mail_assertion : public tk_exception {
public:
    tk_mail_assertion(const char* file_name, int line);
    //! The encoded location text for a file name and line ("%s\%d" in hexadecimal codes).
    static std::string encode_location(const char* file_name, int line);
};

//! A failed system call: code is errno, message the system's text for it. Level 1.
class tk_exception_ex : public tk_exception {
public:
    tk_exception_ex();  //!< reads errno
    explicit tk_exception_ex(int error_number);
};

//! Raised by the error handler when the conversion is to stop without a further message.
class tk_final_exception : public std::exception {
public:
    tk_final_exception();
    const char* what() const noexcept override { return "conversion stopped"; }
};

//! Internal assertion naming the current source file (without folders) and line.
#define TK_MAIL_ASSERT(condition)                                                      \
    do {                                                                               \
        if (!(condition)) throw tk_mail_assertion(tk_source_name(__FILE__), __LINE__); \
    } while (0)

//! The file name of a source path without its folders and extension ("TK/tk_regk.cpp" -> "tk_regk").
const char* tk_source_name(const char* path);
