// A small JSON writer for the run report: values written in order into one text, strings always
// valid UTF-8 and escaped so that any parser reads them back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

//! The text with every invalid UTF-8 sequence (a stray or missing continuation byte, an overlong
//! form, a surrogate, a code point past U+10FFFF) replaced by U+FFFD, one per maximal bad prefix.
std::string json_valid_utf8(std::string_view text);

//! Writes one JSON document, two blanks of indentation per level. The caller keeps the nesting
//! right (a key before each value inside an object, ends matching begins); the writer only adds
//! commas, line breaks and indentation. Not thread-safe: one writer per document.
class json_writer {
public:
    json_writer& begin_object();
    json_writer& end_object();
    json_writer& begin_array();
    json_writer& end_array();
    //! The key of the next value inside an object.
    json_writer& key(std::string_view name);
    json_writer& value(std::string_view text);
    json_writer& value(const char* text) { return value(std::string_view(text)); }
    json_writer& value(const std::string& text) { return value(std::string_view(text)); }
    json_writer& value(int64_t number);
    json_writer& value(int32_t number) { return value(static_cast<int64_t>(number)); }
    json_writer& value(uint32_t number) { return value(static_cast<int64_t>(number)); }
    //! A number with up to three decimals; a value that is not finite is written as null.
    json_writer& value(double number);
    json_writer& value(bool flag);
    json_writer& null();

    //! The document written so far.
    const std::string& text() const { return out_; }

    //! The JSON string literal of a text, quotes included: `"` and `\` escaped, control
    //! characters as \n, \r, \t, \b, \f or \u00XX, U+2028 and U+2029 as \u2028 and \u2029 (so the
    //! text can sit inside a script too), invalid UTF-8 replaced as json_valid_utf8 does.
    static std::string quote(std::string_view text);

private:
    void before_value();
    void close(char bracket);
    void new_line();

    std::string out_;
    //! One entry per open object or array: true once it holds a member.
    std::vector<bool> filled_;
    bool after_key_ = false;
};
