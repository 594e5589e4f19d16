// ole_variant: the value type of the whole engine.
//
// Every field value read from the source, every column default and every value written to the
// target travels as an ole_variant: a type tag (an automation variant type code, ole_types.h)
// and the value. Values are deep: copies duplicate texts and byte arrays. Text values are byte
// strings (UTF-8 where they are text) of any length; they may hold NUL bytes and are never cut
// at the first zero byte.
//
// Where each type keeps its value:
//   VT_EMPTY, VT_NULL                no value
//   VT_I1, VT_UI1, VT_I2, VT_UI2,
//   VT_I4, VT_UI4, VT_BOOL           an integer (VT_BOOL: -1 true, 0 false)      get_int()
//   VT_I8                            the public member `hyper`                   get_int()
//   VT_UI8                           the public member `uhyper`                  get_uint64()
//   VT_R4, VT_R8                     a float / a double                          get_double()
//   VT_CY                            ole_cy                                      get_cy()
//   VT_DECIMAL                       ole_decimal                                 get_decimal()
//   VT_DATE                          the public member `st` (authoritative); also the
//                                    automation date number when it exists     get_date_number()
//   VT_BSTR                          a byte string                               get_text()
//   VT_BYTE_ARRAY (0x2011)           a byte vector                               get_binary()
// An accessor called for another type raises tk_mail_assertion.
//
// Threads: a value is not shared between threads while it is changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ole_types.h"
#include "tk_exception.h"

//! Raised by `ole_variant::from_string` for a requested type it cannot produce from text.
//! Message "The operating type is not supported yet", level 0.
class ole_type_exception : public tk_exception {
public:
    ole_type_exception();
};

class ole_variant {
public:
    int64_t hyper = 0;    //!< the value when the type is VT_I8
    uint64_t uhyper = 0;  //!< the value when the type is VT_UI8
    ole_systemtime st;    //!< the calendar fields when the type is VT_DATE

    //! VT_EMPTY.
    ole_variant() = default;
    //! VT_BOOL (true -> -1, false -> 0).
    ole_variant(bool value);
    //! VT_I1.
    ole_variant(char value);
    ole_variant(signed char value);
    //! VT_UI1.
    ole_variant(unsigned char value);
    //! VT_I2 / VT_UI2.
    ole_variant(short value);
    ole_variant(unsigned short value);
    //! VT_I4 / VT_UI4.
    ole_variant(int value);
    ole_variant(unsigned int value);
    //! VT_I8 (value in `hyper`) / VT_UI8 (value in `uhyper`).
    ole_variant(long value);
    ole_variant(long long value);
    ole_variant(unsigned long value);
    ole_variant(unsigned long long value);
    //! VT_R4 / VT_R8.
    ole_variant(float value);
    ole_variant(double value);
    //! VT_BSTR holding the bytes of the text (through attach_string). A null pointer gives an
    //! empty text.
    ole_variant(const std::string& text);
    //! The same, taking the text over (no copy of a long value).
    ole_variant(std::string&& text);
    ole_variant(std::string_view text);
    ole_variant(const char* text);
    //! VT_DATE: `st` receives the fields; the date number is kept when it exists (a pure time,
    //! year 0, has none; then only `st` carries the value).
    explicit ole_variant(const ole_systemtime& fields);
    //! VT_CY.
    explicit ole_variant(const ole_cy& value);
    //! VT_DECIMAL.
    explicit ole_variant(const ole_decimal& value);
    //! VT_BYTE_ARRAY with a copy of the bytes (attach_binary, vector form).
    explicit ole_variant(const std::vector<uint8_t>& bytes);
    //! VT_BYTE_ARRAY with a copy of `length` bytes at `bytes` (attach_binary, pointer form).
    //! A null pointer raises tk_mail_assertion.
    ole_variant(size_t length, const void* bytes);

    //! Deep copies: same type, same value, texts and arrays duplicated.
    ole_variant(const ole_variant& other);
    ole_variant& operator=(const ole_variant& other);
    ole_variant(ole_variant&& other) noexcept = default;
    ole_variant& operator=(ole_variant&& other) noexcept = default;
    virtual ~ole_variant();

    //! A SQL NULL value (VT_NULL).
    static ole_variant make_null();

    //! The type tag.
    uint16_t get_vartype() const { return vt_; }
    bool is_empty() const { return vt_ == VT_EMPTY; }
    bool is_null() const { return vt_ == VT_NULL; }
    //! Back to VT_EMPTY, releasing a text or array; the 64-bit members and `st` become 0.
    void clear();

    //! The value as text:
    //!   VT_BYTE_ARRAY  "0x" and two upper-case hexadecimal digits per byte, the whole array;
    //!                  "" for an empty array
    //!   VT_DECIMAL     ole_decimal_to_string ("." as decimal point)
    //!   VT_DATE        ole_date(st).to_string()
    //!   VT_CY          ole_cy_to_string
    //!   VT_BSTR        the stored bytes, whole (NUL bytes included)
    //!   VT_BOOL        "1" for true, "0" for false
    //!   integers       decimal
    //!   VT_R4          "%.8e" (9 significant digits: reads back to the same float)
    //!   VT_R8          "%.16e" (17 significant digits: reads back to the same double)
    //!   VT_EMPTY, VT_NULL, anything else: ""
    virtual std::string to_string() const;

    //! The value as a 32-bit signed integer: 0 for VT_EMPTY/VT_NULL; integers sign- or
    //! zero-extended, VT_UI4 and 64-bit values by their low 32 bits; reals truncated toward zero
    //! (out of range: the low 32 bits of the truncated value, 0 for NaN); VT_DECIMAL rounded,
    //! 0 when it does not fit. Any other type (VT_CY, VT_DATE, VT_BSTR, arrays) raises
    //! tk_mail_assertion.
    int32_t to_long() const;
    //! False for VT_EMPTY/VT_NULL; integers and 64-bit values: != 0; reals: != 0.0 (NaN is
    //! true); VT_BOOL: value == -1; VT_DECIMAL: to_long() != 0. Any other type raises
    //! tk_mail_assertion.
    bool to_bool() const;

    //! A new value of the requested type read from text. An empty text gives VT_EMPTY for every
    //! type but VT_BSTR. Otherwise, by type:
    //!   VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4  leading decimal number (atoi), narrowed to the width
    //!   VT_UI4        scanned as "%u" (so "-1" is 4294967295); 0 when nothing is read
    //!   VT_I8         leading signed 64-bit decimal, 0 if none
    //!   VT_UI8        scanned as unsigned 64-bit decimal; 0 when nothing is read
    //!   VT_R4, VT_R8  every ',' replaced by '.', then atof
    //!   VT_CY         ',' -> '.', ole_cy_from_string; VT_EMPTY when it fails
    //!   VT_DECIMAL    ',' -> '.', ole_decimal_from_string; VT_EMPTY when it fails
    //!   VT_DATE       ole_date of the text; VT_EMPTY when its kind is 0
    //!   VT_BOOL       "yes"/"true" true, "no"/"false" false (ASCII case ignored); else atoi != 0
    //!   VT_BLOB, VT_BYTE_ARRAY  odd length: VT_EMPTY; else an optional "0x"/"0X", then every
    //!                 pair of hexadecimal digits is one byte (a pair that is not hexadecimal
    //!                 ends the array there)
    //!   VT_BSTR       the text itself (also when empty)
    //!   anything else raises ole_type_exception.
    static ole_variant from_string(std::string_view text, uint16_t vartype);

    //! Makes the value VT_BSTR holding exactly the bytes of `text`.
    void attach_string(std::string_view text);
    //! Makes the value VT_BSTR holding the bytes of `text`, and leaves in `text` the string the
    //! value held before (emptied, its memory kept) or an empty one: a value refilled row after
    //! row passes two buffers back and forth instead of allocating one for each row.
    void swap_text(std::string& text);
    //! Makes the value VT_BYTE_ARRAY holding a copy of the bytes.
    void attach_binary(const std::vector<uint8_t>& bytes);
    //! Pointer form: `length` bytes at `bytes`; a null pointer raises tk_mail_assertion (also
    //! for length 0).
    void attach_binary(size_t length, const void* bytes);
    //! Makes the value a zero-filled VT_BYTE_ARRAY of `count` bytes; returns its data for
    //! filling (valid until the value changes).
    uint8_t* allocate_safe_array(size_t count);

    //! True for VT_BSTR and VT_DATE, whose literals are written between apostrophes.
    static bool is_quoted_type(uint16_t vartype);

    //! Accessors of the held value (see the table at the top of this file). Each raises
    //! tk_mail_assertion when the value has another type.
    //! VT_BSTR: the bytes. (An empty text for a VT_BSTR without text.)
    const std::string& get_text() const;
    //! VT_BYTE_ARRAY: the bytes.
    const std::vector<uint8_t>& get_binary() const;
    //! VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_BOOL (-1/0) and VT_I8: the value.
    int64_t get_int() const;
    //! VT_UI8: the value. Every type get_int accepts gives its value converted to unsigned
    //! 64 bits (two's complement for negative values).
    uint64_t get_uint64() const;
    //! VT_R4 (widened exactly) and VT_R8.
    double get_double() const;
    //! VT_CY.
    ole_cy get_cy() const;
    //! VT_DECIMAL.
    ole_decimal get_decimal() const;
    //! VT_DATE: the automation date number when the calendar fields have one.
    std::optional<double> get_date_number() const;

private:
    using storage =
        std::variant<std::monostate, int64_t, float, double, ole_cy, ole_decimal, std::string, std::vector<uint8_t>>;
    uint16_t vt_ = VT_EMPTY;
    storage value_;
};

//! Exact text of a floating-point value: "%.8e" of the float widened to double (9 significant
//! digits) and "%.16e" of a double (17 significant digits); both read back to the same value.
std::string ole_float_to_string(float value);
std::string ole_double_to_string(double value);

//! Finds a GUID written in the escape form "{guid '{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}'}"
//! in a text. Only a text longer than 44 bytes is examined: the first "guid" (else the first
//! "GUID") is located, and the first '{' at or after 4 characters beyond it is taken as the start
//! of the braced GUID.
class ole_guid_extractor {
public:
    explicit ole_guid_extractor(std::string_view text);

    bool is_found() const { return found_; }
    //! The 38 characters from the '{' on (fewer when the text ends earlier); "" when not found.
    std::string get_braced_guid() const;
    //! The 32 hexadecimal digits at offsets 1, 10, 15, 20 and 25 from the '{' (8, 4, 4, 4, 12
    //! digits) joined; "" when not found or when the text is too short to hold them.
    std::string get_bare_guid() const;

private:
    std::string text_;  //!< the braced GUID: up to 38 characters from its '{'
    bool found_ = false;
};
