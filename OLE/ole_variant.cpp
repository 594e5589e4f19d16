/*
 * Implements ole_variant: each constructor sets the type tag and stores the value either in the
 * private variant storage or, for VT_I8, VT_UI8 and VT_DATE, in the public members `hyper`,
 * `uhyper` and `st`. Every accessor and conversion switches on the tag, so the tag and the storage
 * alternative must always be changed together. `from_string` turns text into a new value of a
 * requested type using the local parsing helpers. The attach and swap methods refill an existing
 * value in place, and `allocate_safe_array` is the single path for every byte array. The file ends
 * with the exact text form of floating-point values and the GUID finder.
 */
#include "ole_variant.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ole_automation.h"
#include "ole_date.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Trace lines show at most this many bytes of a value text.
constexpr int traced_text = 512;

// Formats into a 64-byte buffer, which is enough for any 64-bit decimal (up to 20 digits and a
// sign); the attribute lets the compiler check the arguments against the format.
std::string format_number(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_number(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// C atoi semantics without its undefined behaviour on overflow: blanks, sign, leading digits.
int64_t leading_integer(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    uint64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        // The magnitude saturates at 2^63 rather than INT64_MAX so that "-9223372036854775808"
        // still negates to INT64_MIN, while "99999999999999999999" ends at 2^63 and is clamped to
        // INT64_MAX below.
        if (value > (uint64_t{1} << 63)) value = uint64_t{1} << 63;  // saturate
    }
    if (negative) return value == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(value);
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

// The leading decimal number as an unsigned 64-bit value ("%llu" semantics: "-1" wraps).
// Returns false when no digits are read.
bool leading_unsigned(std::string_view text, uint64_t& result) {
    // sscanf needs a NUL-terminated string, so the copy stops at the first NUL byte and anything
    // after it is ignored; "%llu" also skips leading blanks and accepts a minus sign, which wraps
    // ("-1" gives 18446744073709551615).
    std::string copy(text.substr(0, text.find('\0')));
    unsigned long long value = 0;
    if (std::sscanf(copy.c_str(), "%llu", &value) != 1) return false;
    result = value;
    return true;
}

// Returns -1 for a character that is not a hexadecimal digit; from_string uses this to end a byte
// array.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ole_type_exception::ole_type_exception() : tk_exception("The operating type is not supported yet", 0) {}

// Truth is stored as -1 in the integer storage; to_string and to_bool treat only -1 as true.
ole_variant::ole_variant(bool value) : vt_(VT_BOOL), value_(int64_t{value ? -1 : 0}) {
    trace(1, "ole_variant::ctor from bool (%d)", value ? 1 : 0);
}
// Plain char is first cast to signed char, so a byte above 127 is stored as a negative number
// whether or not char is signed on the platform.
ole_variant::ole_variant(char value) : vt_(VT_I1), value_(int64_t{static_cast<signed char>(value)}) {
    trace(1, "ole_variant::ctor from char(%d)", static_cast<signed char>(value));
}
ole_variant::ole_variant(signed char value) : vt_(VT_I1), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from char(%d)", value);
}
ole_variant::ole_variant(unsigned char value) : vt_(VT_UI1), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from byte(%d)", value);
}
ole_variant::ole_variant(short value) : vt_(VT_I2), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from short(%d)", value);
}
ole_variant::ole_variant(unsigned short value) : vt_(VT_UI2), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from ushort(%d)", value);
}
ole_variant::ole_variant(int value) : vt_(VT_I4), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from int(%d)", value);
}
ole_variant::ole_variant(unsigned int value) : vt_(VT_UI4), value_(int64_t{value}) {
    trace(1, "ole_variant::ctor from uint(%u)", value);
}
// The 64-bit value goes only into `hyper` and the storage stays empty; get_int reads `hyper` for
// VT_I8, and `uhyper` plays the same role for VT_UI8.
ole_variant::ole_variant(long value) : hyper(value), vt_(VT_I8) {
    trace(1, "ole_variant::ctor(hyper, %" PRId64 ")", hyper);
}
ole_variant::ole_variant(long long value) : hyper(value), vt_(VT_I8) {
    trace(1, "ole_variant::ctor(hyper, %" PRId64 ")", hyper);
}
ole_variant::ole_variant(unsigned long value) : uhyper(value), vt_(VT_UI8) {
    trace(1, "ole_variant::ctor(uhyper, %" PRIu64 ")", uhyper);
}
ole_variant::ole_variant(unsigned long long value) : uhyper(value), vt_(VT_UI8) {
    trace(1, "ole_variant::ctor(uhyper, %" PRIu64 ")", uhyper);
}
ole_variant::ole_variant(float value) : vt_(VT_R4), value_(value) {
    trace(1, "ole_variant::ctor from float(%f)", static_cast<double>(value));
}
ole_variant::ole_variant(double value) : vt_(VT_R8), value_(value) {
    trace(1, "ole_variant::ctor from double(%e)", value);
}
ole_variant::ole_variant(const std::string& text) : ole_variant(std::string_view(text)) {}
// The moved-in string becomes the storage directly, with no copy and no trace; a fresh object
// needs no clear first.
ole_variant::ole_variant(std::string&& text) : vt_(VT_BSTR), value_(std::move(text)) {}
ole_variant::ole_variant(const char* text) : ole_variant(text ? std::string_view(text) : std::string_view()) {}
// The trace uses an explicit length because a string_view need not end in NUL; only the first 512
// bytes are shown.
ole_variant::ole_variant(std::string_view text) {
    trace(1, "ole_variant::ctor from string(%.*s)", static_cast<int>(std::min<size_t>(text.size(), traced_text)),
          text.data());
    attach_string(text);
}

ole_variant::ole_variant(const ole_systemtime& fields) : st(fields), vt_(VT_DATE) {
    trace(1, "Construct ole_variant from SYSTEMTIME");
    // `st` always keeps the fields, but the date number is stored only when the conversion yields
    // one; otherwise the storage stays empty and get_date_number returns nullopt.
    if (auto date_number = ole_systemtime_to_date(fields))
        value_ = *date_number;
    else
        trace(2, "Failed to convert SYSTEMTIME->VARIANT");
}
ole_variant::ole_variant(const ole_cy& value) : vt_(VT_CY), value_(value) { trace(1, "Construct ole_variant from CY"); }
ole_variant::ole_variant(const ole_decimal& value) : vt_(VT_DECIMAL), value_(value) {
    trace(1, "Construct ole_variant from DECIMAL");
}
ole_variant::ole_variant(const std::vector<uint8_t>& bytes) { attach_binary(bytes); }
ole_variant::ole_variant(size_t length, const void* bytes) { attach_binary(length, bytes); }

// Copying the variant storage duplicates any string or byte vector it holds.
ole_variant::ole_variant(const ole_variant& other)
    : hyper(other.hyper), uhyper(other.uhyper), st(other.st), vt_(other.vt_), value_(other.value_) {
    trace(1, "ole_variant::copy ctor");
}

ole_variant& ole_variant::operator=(const ole_variant& other) {
    // The self-assignment check returns at once; the date trace that follows only logs the fields
    // of the value being copied.
    if (this == &other) return *this;
    if (other.vt_ == VT_DATE)
        trace(1, "%04d-%02d-%02d %02d:%02d:%02d", other.st.wYear, other.st.wMonth, other.st.wDay, other.st.wHour,
              other.st.wMinute, other.st.wSecond);
    hyper = other.hyper;
    uhyper = other.uhyper;
    st = other.st;
    vt_ = other.vt_;
    value_ = other.value_;
    return *this;
}

ole_variant::~ole_variant() = default;

ole_variant ole_variant::make_null() {
    ole_variant value;
    value.vt_ = VT_NULL;
    return value;
}

void ole_variant::clear() {
    vt_ = VT_EMPTY;
    value_ = std::monostate{};
    hyper = 0;
    uhyper = 0;
    st = ole_systemtime{};
}

std::string ole_variant::to_string() const {
    trace(1, "ole_variant::to_string (vt=%08X)", vt_);
    switch (vt_) {
        case VT_BYTE_ARRAY: {
            trace(1, "Converting VT_ARRAY");
            const auto& bytes = get_binary();
            // An empty array prints as "" rather than a bare "0x".
            if (bytes.empty()) return std::string();
            return "0x" + tk_hex(bytes.data(), bytes.size());
        }
        case VT_DECIMAL: trace(1, "Converting VT_DECIMAL"); return ole_decimal_to_string(get_decimal());
        // The fields pass through the ole_date constructor, which classifies the kind again: a
        // midnight value prints as "yyyy-mm-dd" and a year-0 value as "0000-00-00 hh:mm:ss".
        case VT_DATE: trace(1, "Converting VT_DATE"); return ole_date(st).to_string();
        case VT_CY: trace(1, "Converting VT_CY"); return ole_cy_to_string(get_cy());
        case VT_BSTR: return get_text();
        case VT_BOOL: {
            const int64_t value = get_int();
            trace(1, "to_string - bool: %d", static_cast<int>(value));
            // Any stored value other than -1 prints "0", including a stored 1.
            return value == -1 ? "1" : "0";
        }
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8: return format_number("%" PRId64, get_int());
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        // For VT_UI1, VT_UI2 and VT_UI4 the stored int64 is never negative, so the unsigned view
        // prints the same number; VT_UI8 reads `uhyper`.
        case VT_UI8: return format_number("%" PRIu64, get_uint64());
        case VT_R4: return ole_float_to_string(std::get<float>(value_));
        case VT_R8: return ole_double_to_string(get_double());
        default: return std::string();
    }
}

int32_t ole_variant::to_long() const {
    trace(1, "ole_variant::to_long(vt=%08X)", vt_);
    switch (vt_) {
        case VT_EMPTY:
        case VT_NULL: return 0;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_BOOL:
        case VT_I8:
        // Every integer keeps only its low 32 bits: VT_UI4 4294967295 gives -1, VT_I8 4294967301
        // gives 5 and VT_BOOL true gives -1.
        case VT_UI8: return static_cast<int32_t>(static_cast<uint32_t>(get_uint64()));
        case VT_R4:
        case VT_R8: {
            const double value = std::trunc(get_double());
            if (std::isnan(value)) return 0;
            // Out-of-range values keep their low 32 bits, as the integer conversion of the
            // processor would; converting a huge double to an integer directly is undefined.
            const double wrapped = std::fmod(value, 4294967296.0);
            const int64_t low = static_cast<int64_t>(wrapped);
            return static_cast<int32_t>(static_cast<uint32_t>(low));
        }
        case VT_DECIMAL: {
            auto result = ole_decimal_to_i4(get_decimal());
            trace(1, "from DECIMAL, hr=%08X", result ? 0u : 0x8002000Au);
            return result ? *result : 0;
        }
        default: throw tk_mail_assertion("ole_var", __LINE__);
    }
}

bool ole_variant::to_bool() const {
    trace(1, "ole_variant::to_bool(vt=%08X)", vt_);
    switch (vt_) {
        case VT_EMPTY:
        case VT_NULL: return false;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8: return get_uint64() != 0;
        case VT_R4:
        // The comparison is written as a negated equality so that NaN, which never equals 0.0,
        // counts as true.
        case VT_R8: return !(get_double() == 0.0);
        // Only -1 is true; a VT_BOOL whose stored integer is 1 gives false.
        case VT_BOOL: return get_int() == -1;
        // The decimal first goes through to_long, so 0.4 rounds to 0 and gives false; a value too
        // large for 32 bits also gives 0 and so false.
        case VT_DECIMAL: return to_long() != 0;
        default: throw tk_mail_assertion("ole_var", __LINE__);
    }
}

ole_variant ole_variant::from_string(std::string_view text, uint16_t vartype) {
    trace(1, "ole_variant::from_string('%.*s', 0x%08X)", static_cast<int>(std::min<size_t>(text.size(), traced_text)),
          text.data(), vartype);
    // This check comes before the type dispatch, so an empty text gives VT_EMPTY even for a type
    // that would otherwise raise ole_type_exception.
    if (text.empty() && vartype != VT_BSTR) return ole_variant();
    switch (vartype) {
        // Narrowing passes through int and then the smaller type, for example "70000" as VT_I2
        // gives 70000 - 65536 = 4464.
        case VT_I2: return ole_variant(static_cast<short>(static_cast<int>(leading_integer(text))));
        case VT_I4: return ole_variant(static_cast<int>(leading_integer(text)));
        case VT_I1: return ole_variant(static_cast<signed char>(static_cast<int>(leading_integer(text))));
        case VT_UI1: return ole_variant(static_cast<unsigned char>(static_cast<int>(leading_integer(text))));
        case VT_UI2: return ole_variant(static_cast<unsigned short>(static_cast<int>(leading_integer(text))));
        case VT_UI4: {
            uint64_t value = 0;
            if (!leading_unsigned(text, value)) value = 0;
            return ole_variant(static_cast<unsigned int>(value));
        }
        case VT_I8: return ole_variant(static_cast<long long>(leading_integer(text)));
        case VT_UI8: {
            uint64_t value = 0;
            if (!leading_unsigned(text, value)) value = 0;
            return ole_variant(static_cast<unsigned long long>(value));
        }
        case VT_R4:
        case VT_R8: {
            // strtod needs a terminated copy and stops at the first NUL byte. Replacing every
            // comma turns "1,5" into 1.5, but "1,000.5" becomes "1.000.5" and reads as 1.0; a text
            // without a number gives 0.0.
            std::string copy(text.substr(0, text.find('\0')));
            for (char& c : copy)
                if (c == ',') c = '.';
            const double value = std::strtod(copy.c_str(), nullptr);
            return vartype == VT_R4 ? ole_variant(static_cast<float>(value)) : ole_variant(value);
        }
        case VT_CY:
        case VT_DECIMAL: {
            trace(1, vartype == VT_CY ? "GOT VT_CY" : "GOT VT_DECIMAL");
            // The whole text is copied here, NUL bytes included, unlike the floating-point path
            // above.
            std::string copy(text);
            for (char& c : copy)
                if (c == ',') c = '.';
            if (vartype == VT_CY) {
                if (auto value = ole_cy_from_string(copy)) return ole_variant(*value);
                trace(3, "VarCyFromStr failed: %08X", 0x80020005u);
            } else {
                if (auto value = ole_decimal_from_string(copy)) return ole_variant(*value);
                trace(3, "VarDecFromStr failed: %08X", 0x80020005u);
            }
            // A text that does not parse gives VT_EMPTY instead of raising.
            return ole_variant();
        }
        case VT_DATE: {
            trace(1, "GOT VT_DATE");
            ole_date date(text);
            // Kind 0 means no shape matched. A pure time (kind 3) still becomes VT_DATE, with year
            // 0 and no date number.
            if (date.kind != 0) return ole_variant(date.st);
            return ole_variant();
        }
        case VT_BOOL: {
            if (tk_iequal(text, "yes") || tk_iequal(text, "true")) return ole_variant(true);
            if (tk_iequal(text, "no") || tk_iequal(text, "false")) return ole_variant(false);
            // Any other text is read as a leading integer and then narrowed to int, so "2" is
            // true, "abc" is false, and "4294967296" narrows to 0 and is false.
            return ole_variant(static_cast<int>(leading_integer(text)) != 0);
        }
        case VT_BLOB:
        case VT_BYTE_ARRAY: {
            // Parity is checked on the whole text, prefix included; the two-character "0x" does
            // not change it, so "0xABC" (5 bytes) is rejected.
            if (text.size() % 2 != 0) {
                trace(2, "Incorrect BLOB (size is odd)");
                return ole_variant();
            }
            std::string_view digits = text;
            if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
                digits.remove_prefix(2);
            std::vector<uint8_t> bytes;
            bytes.reserve(digits.size() / 2);
            // Pairs are read until the first pair that is not hexadecimal, so "0x12G4" gives the
            // single byte 0x12.
            for (size_t pos = 0; pos + 1 < digits.size(); pos += 2) {
                const int high = hex_value(digits[pos]);
                const int low = hex_value(digits[pos + 1]);
                if (high < 0 || low < 0) break;  // the array ends at the first pair that is not hexadecimal
                bytes.push_back(static_cast<uint8_t>(high * 16 + low));
            }
            return ole_variant(bytes);
        }
        case VT_BSTR: return ole_variant(text);
        default: throw ole_type_exception();
    }
}

void ole_variant::attach_string(std::string_view text) {
    trace(1, "ole_variant::attach_string('%.*s')", static_cast<int>(std::min<size_t>(text.size(), traced_text)),
          text.data());
    // Any other type is cleared first, so `hyper`, `uhyper` and `st` are zeroed before the text
    // replaces the storage.
    if (vt_ != VT_BSTR) clear();
    vt_ = VT_BSTR;
    value_ = std::string(text);
}

void ole_variant::swap_text(std::string& text) {
    if (vt_ == VT_BSTR) {
        // When the value already holds text the two buffers trade places, and the caller gets the
        // previous string back to empty and reuse.
        std::get<std::string>(value_).swap(text);
    } else {
        clear();
        vt_ = VT_BSTR;
        value_ = std::move(text);
    }
    // The previous string, or the moved-from text, is emptied here; its capacity is kept.
    text.clear();
}

void ole_variant::attach_binary(const std::vector<uint8_t>& bytes) {
    trace(1, "ole_variant::attach_binary(1)");
    uint8_t* data = allocate_safe_array(bytes.size());
    // allocate_safe_array has already cleared the value and zero-filled the bytes; memcpy is
    // skipped for an empty vector, whose data pointer may be null.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
}

void ole_variant::attach_binary(size_t length, const void* bytes) {
    trace(1, "ole_variant::attach_binary(2)");
    // The pointer is checked before the length, so a null pointer raises even when length is 0.
    if (!bytes) throw tk_mail_assertion("ole_var", __LINE__);
    uint8_t* data = allocate_safe_array(length);
    if (length) std::memcpy(data, bytes, length);
}

uint8_t* ole_variant::allocate_safe_array(size_t count) {
    trace(1, "ole_variant::allocate_safe_array (size=%zu)", count);
    clear();
    vt_ = VT_BYTE_ARRAY;
    // emplace replaces any previous storage; the returned pointer dangles after any later change
    // to the value.
    auto& bytes = value_.emplace<std::vector<uint8_t>>(count, uint8_t{0});
    return bytes.data();
}

bool ole_variant::is_quoted_type(uint16_t vartype) { return vartype == VT_BSTR || vartype == VT_DATE; }

const std::string& ole_variant::get_text() const {
    // A VT_BSTR whose storage holds no string yields this shared static empty string, which lives
    // for the whole program.
    static const std::string empty;
    if (vt_ != VT_BSTR) throw tk_mail_assertion("ole_var", __LINE__);
    const auto* text = std::get_if<std::string>(&value_);
    return text ? *text : empty;
}

const std::vector<uint8_t>& ole_variant::get_binary() const {
    static const std::vector<uint8_t> empty;
    if (vt_ != VT_BYTE_ARRAY) throw tk_mail_assertion("ole_var", __LINE__);
    const auto* bytes = std::get_if<std::vector<uint8_t>>(&value_);
    return bytes ? *bytes : empty;
}

int64_t ole_variant::get_int() const {
    switch (vt_) {
        case VT_I8: return hyper;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_BOOL:
            // The small integers and VT_BOOL live in the int64 storage; when the storage holds
            // nothing the result is 0.
            if (const auto* value = std::get_if<int64_t>(&value_)) return *value;
            return 0;
        default: throw tk_mail_assertion("ole_var", __LINE__);
    }
}

uint64_t ole_variant::get_uint64() const {
    if (vt_ == VT_UI8) return uhyper;
    // Negative values wrap in two's complement: VT_I4 -1 gives 18446744073709551615.
    return static_cast<uint64_t>(get_int());
}

double ole_variant::get_double() const {
    if (vt_ == VT_R4) return static_cast<double>(std::get<float>(value_));
    if (vt_ == VT_R8) return std::get<double>(value_);
    throw tk_mail_assertion("ole_var", __LINE__);
}

ole_cy ole_variant::get_cy() const {
    if (vt_ != VT_CY) throw tk_mail_assertion("ole_var", __LINE__);
    return std::get<ole_cy>(value_);
}

ole_decimal ole_variant::get_decimal() const {
    if (vt_ != VT_DECIMAL) throw tk_mail_assertion("ole_var", __LINE__);
    return std::get<ole_decimal>(value_);
}

std::optional<double> ole_variant::get_date_number() const {
    if (vt_ != VT_DATE) throw tk_mail_assertion("ole_var", __LINE__);
    if (const auto* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

namespace {
// "%.*e" of the value (std::to_chars prints exactly what printf prints, without its cost).
std::string scientific_text(double value, int precision) {
    char buffer[64];
    // Scientific form with `precision` digits after the point; 64 bytes easily hold the longest
    // result, such as "-1.2345678901234567e-308".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    return std::string(buffer, result.ptr);
}
}  // namespace

// Eight digits after the point give 9 significant digits, enough for a float to read back
// unchanged; sixteen give 17 for a double.
std::string ole_float_to_string(float value) { return scientific_text(static_cast<double>(value), 8); }

std::string ole_double_to_string(double value) { return scientific_text(value, 16); }

ole_guid_extractor::ole_guid_extractor(std::string_view text) {
    trace(1, "ole_guid_extractor::ctor(%.*s)", static_cast<int>(std::min<size_t>(text.size(), traced_text)),
          text.data());
    // A text of 44 bytes or fewer is never examined, and found_ stays false.
    if (text.size() <= 44) return;
    const size_t lower = text.find("guid");
    const size_t upper = text.find("GUID");
    trace(1, "Locating 'guid' (%d : %d)", lower == std::string::npos ? -1 : static_cast<int>(lower),
          upper == std::string::npos ? -1 : static_cast<int>(upper));
    // Lower case wins even when an upper-case "GUID" appears earlier in the text.
    const size_t word = lower != std::string::npos ? lower : upper;
    if (word == std::string::npos) return;
    // The search starts just past the four letters of the word, so a '{' before or inside it is
    // ignored; in "guid '{" the brace is found two characters after the word.
    const size_t brace = text.find('{', word + 4);
    if (brace == std::string::npos) return;
    // Only the 38 characters of the braced GUID are kept: the text may be a whole binary value
    // of megabytes.
    text_ = std::string(text.substr(brace, 38));
    found_ = true;
}

std::string ole_guid_extractor::get_braced_guid() const {
    if (!found_) return std::string();
    return text_;
}

std::string ole_guid_extractor::get_bare_guid() const {
    if (!found_) return std::string();
    // The last group spans offsets 25 to 36, so at least 37 characters are needed. The hyphens at
    // offsets 9, 14, 19 and 24 are skipped but never checked.
    if (text_.size() < 37) return std::string();
    return text_.substr(1, 8) + text_.substr(10, 4) + text_.substr(15, 4) + text_.substr(20, 4) + text_.substr(25, 12);
}
