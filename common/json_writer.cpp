#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at the start of `text` and its code point; 0
// when the bytes there form none (RFC 3629: no overlong form, no surrogate, at most U+10FFFF).
size_t utf8_character(std::string_view text, uint32_t& code_point) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(at) & 0x3F);
    }
    if (code_point < lowest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    return length;
}

// How many bytes of a bad sequence one U+FFFD stands for: the lead byte and the continuation
// bytes that could still have belonged to it.
size_t bad_sequence_length(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 ? 2 : 1;
    size_t length = 1;
    while (length < expected && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::string json_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code_point = 0;
        size_t length = utf8_character(text, code_point);
        if (length == 0) {
            out += replacement;
            length = bad_sequence_length(text);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string json_writer::quote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        uint32_t code_point = 0;
        size_t length = utf8_character(text, code_point);
        if (length == 0) {
            out += replacement;
            text.remove_prefix(bad_sequence_length(text));
            continue;
        }
        switch (code_point) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (code_point < 0x20 || code_point == 0x7F || code_point == 0x2028 || code_point == 0x2029) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code_point));
                    out += escaped;
                } else {
                    out.append(text.substr(0, length));
                }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

void json_writer::new_line() {
    out_ += '\n';
    out_.append(2 * filled_.size(), ' ');
}

void json_writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) return;
    if (filled_.back()) out_ += ',';
    filled_.back() = true;
    new_line();
}

void json_writer::close(char bracket) {
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled) new_line();
    out_ += bracket;
    if (filled_.empty()) out_ += '\n';
}

json_writer& json_writer::begin_object() {
    before_value();
    out_ += '{';
    filled_.push_back(false);
    return *this;
}

json_writer& json_writer::end_object() {
    close('}');
    return *this;
}

json_writer& json_writer::begin_array() {
    before_value();
    out_ += '[';
    filled_.push_back(false);
    return *this;
}

json_writer& json_writer::end_array() {
    close(']');
    return *this;
}

json_writer& json_writer::key(std::string_view name) {
    before_value();
    out_ += quote(name);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

json_writer& json_writer::value(std::string_view text) {
    before_value();
    out_ += quote(text);
    return *this;
}

json_writer& json_writer::value(int64_t number) {
    before_value();
    out_ += std::to_string(number);
    return *this;
}

json_writer& json_writer::value(double number) {
    if (!std::isfinite(number)) return null();
    before_value();
    // to_chars ignores the locale: a decimal comma never reaches the document.
    char text[400];
    const auto written_end = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 3).ptr;
    // Trailing zeros say nothing: 12.500 is written 12.5, 3.000 is written 3.
    std::string_view written(text, static_cast<size_t>(written_end - text));
    while (!written.empty() && written.back() == '0') written.remove_suffix(1);
    if (!written.empty() && written.back() == '.') written.remove_suffix(1);
    if (written == "-0") written.remove_prefix(1);
    out_ += written;
    return *this;
}

json_writer& json_writer::value(bool flag) {
    before_value();
    out_ += flag ? "true" : "false";
    return *this;
}

json_writer& json_writer::null() {
    before_value();
    out_ += "null";
    return *this;
}
