/*
 * Implements the exception constructors: a default or empty message becomes "Unknown exception",
 * an assertion's location is written as hex codes, and a system error takes its errno text.
 * tk_source_name trims a source path for TK_MAIL_ASSERT.
 */
#include "tk_exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tk_trace.h"

tk_exception::tk_exception(int32_t error_level) : message("Unknown exception"), level(error_level) {}

tk_exception::tk_exception(std::string text, int32_t error_level)
    : message(text.empty() ? std::string("Unknown exception") : std::move(text)), level(error_level) {}

tk_exception::tk_exception(std::string text, int32_t error_level, int32_t error_code)
    : tk_exception(std::move(text), error_level) {
    code = error_code;
}

std::string tk_mail_assertion::encode_location(const char* file_name, int line) {
    char location[512];
    // The location text is cut to 511 bytes, then each byte becomes unpadded lower-case hex, so
    // "a\7" gives "615c37".
    std::snprintf(location, sizeof location, "%s\\%d", file_name ? file_name : "", line);
    std::string encoded;
    for (const char* p = location; *p; ++p) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned char>(*p));
        encoded += hex;
    }
    return encoded;
}

tk_mail_assertion::tk_mail_assertion(const char* file_name, int line)
    : tk_exception("Internal error: \ncode=" + encode_location(file_name, line), 2) {
    trace(2, "tk_mail_assertion::ctor(%s)", file_name ? file_name : "");
}

tk_exception_ex::tk_exception_ex() : tk_exception_ex(errno) {}

tk_exception_ex::tk_exception_ex(int error_number) : tk_exception(1) {
    code = error_number;
    trace(2, "tk_exception_ex::ctor");
    char buffer[256];
    // The GNU strerror_r returns the text to use, which may be its own string rather than buffer;
    // an empty or missing text keeps "Unknown exception".
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    if (text && *text) {
        message = text;
        trace(2, "GetLastError: %s", text);
    }
}

tk_final_exception::tk_final_exception() { trace(2, "tk_final_exception::ctor"); }

const char* tk_source_name(const char* path) {
    // Per thread: the returned text stays valid until the same thread calls again. The name ends
    // at the first dot and is cut to 127 bytes, so "x/a.b.cpp" gives "a".
    static thread_local char name[128];
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    size_t length = std::strcspn(base, ".");
    if (length >= sizeof name) length = sizeof name - 1;
    std::memcpy(name, base, length);
    name[length] = '\0';
    return name;
}
