/*
 * Checks whether a name may be used and builds a usable replacement when it may not. get_safe_name
 * cleans and shortens the name. It then tries candidates through the virtual is_acceptable and
 * is_duplicated, so a subclass's overrides judge every candidate.
 */
#include "udb_validator.h"

#include <algorithm>
#include <cstdio>

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_validator::udb_validator(uint32_t max_len) : max_len(max_len) { trace(2, "udb_validator::ctor"); }

udb_validator::~udb_validator() = default;

bool udb_validator::is_acceptable(const std::string& name) {
    trace(1, "udb_validator::is_acceptable(%s)", name.c_str());
    // A max_len of 0 turns the length check off; the length counts code points, so a two-byte
    // character counts once.
    if (max_len != 0 && tk_utf8_length(name) > max_len) {
        trace(1, "The name is too long");
        return false;
    }
    for (const std::string& taken : taken_names)
        if (tk_iequal(taken, name)) return false;
    for (char invalid : invalid_chars)
        if (name.find(invalid) != std::string::npos) return false;
    return true;
}

bool udb_validator::is_duplicated(const std::string& name) {
    trace(1, "udb_validator::is_duplicated(%s)", name.c_str());
    for (const std::string& generated : generated_names) {
        trace(1, "Processing %s", generated.c_str());
        if (tk_iequal(generated, name)) return true;
    }
    return false;
}

std::string udb_validator::get_safe_name(const std::string& name) {
    trace(1, "udb_validator::get_safe_name(%s)", name.c_str());
    std::string copy = name;
    // The cut leaves one character to spare: with max_len 10, a 12-character name keeps 9.
    if (max_len != 0 && tk_utf8_length(copy) > max_len) copy = tk_utf8_prefix(copy, max_len - 1);
    // Invalid characters are ASCII, so replacing single bytes never touches a multi-byte character.
    for (char invalid : invalid_chars) std::replace(copy.begin(), copy.end(), invalid, '_');
    if (is_acceptable(copy) && !is_duplicated(copy)) return copy;

    // The stem leaves room for five digits. With max_len 10, a 9-character name is cut to 4 and
    // gives 9-character candidates. A max_len below 6 leaves an empty stem.
    const int64_t limit = max_len;
    if (max_len != 0 && static_cast<int64_t>(tk_utf8_length(copy)) > limit - 5)
        copy = tk_utf8_prefix(copy, static_cast<size_t>(std::max<int64_t>(limit - 6, 0)));
    // Candidates run "00000" to "99999" in order, and the first one accepted is returned.
    for (int counter = 0; counter < 100000; ++counter) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", counter);
        std::string candidate = copy + digits;
        if (is_acceptable(candidate) && !is_duplicated(candidate)) return candidate;
    }
    throw tk_mail_assertion("udb_vali", 54);
}
