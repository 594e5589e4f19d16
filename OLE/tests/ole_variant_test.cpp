// ole_variant: construction, text conversions both ways, copies, integer and truth values,
// attached strings and arrays, and the GUID extractor.
#include "ole_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "ole_automation.h"
#include "ole_date.h"
#include "tk_trace.h"

namespace {

// One row for from_string: the text, the vartype asked for, the vartype that actually comes out,
// and the printed result. The result type can differ from the request: it is VT_EMPTY after a
// failed parse, and a VT_BLOB request yields VT_BYTE_ARRAY. A null printed pointer skips the text
// check; this is used for the text holding a NUL, which a C string cannot carry and which is
// checked at the end of the test.
struct from_string_case {
    std::string text;
    uint16_t requested;
    uint16_t vartype;     // type of the result
    const char* printed;  // to_string of the result
};

// Small integer types wrap the leading number to their width instead of failing. "70000" as VT_I2
// gives 70000 - 65536 = 4464, "-129" as VT_I1 gives -129 + 256 = 127, and "300" as VT_UI1 gives
// 300 - 256 = 44. Reals print with 17 significant digits for VT_R8 and 9 for VT_R4, which is why
// 0.1 shows its binary error. Currency, decimal, date and hex texts become VT_EMPTY when they do
// not parse.
TEST(OleVariant, FromStringRules) {
    const from_string_case cases[] = {
        // empty texts
        {"", VT_I4, VT_EMPTY, ""},
        {"", VT_DATE, VT_EMPTY, ""},
        {"", VT_BSTR, VT_BSTR, ""},
        // small integers: leading number, narrowed to the width
        {"42abc", VT_I4, VT_I4, "42"},
        {"  -17", VT_I4, VT_I4, "-17"},
        {"abc", VT_I4, VT_I4, "0"},
        {"70000", VT_I2, VT_I2, "4464"},
        {"-129", VT_I1, VT_I1, "127"},
        {"300", VT_UI1, VT_UI1, "44"},
        {"-1", VT_UI2, VT_UI2, "65535"},
        // VT_UI4 scanned as unsigned
        {"-1", VT_UI4, VT_UI4, "4294967295"},
        {"4000000000", VT_UI4, VT_UI4, "4000000000"},
        {"x1", VT_UI4, VT_UI4, "0"},
        // 64-bit
        {"-9223372036854775808", VT_I8, VT_I8, "-9223372036854775808"},
        {"9223372036854775807", VT_I8, VT_I8, "9223372036854775807"},
        {"12x", VT_I8, VT_I8, "12"},
        {"18446744073709551615", VT_UI8, VT_UI8, "18446744073709551615"},
        {"none", VT_UI8, VT_UI8, "0"},
        // reals: ',' is a decimal point
        {"1,5", VT_R8, VT_R8, "1.5000000000000000e+00"},
        {"0.1", VT_R8, VT_R8, "1.0000000000000001e-01"},
        {"0.1", VT_R4, VT_R4, "1.00000001e-01"},
        {"abc", VT_R8, VT_R8, "0.0000000000000000e+00"},
        // currency and decimal
        {"12.3456", VT_CY, VT_CY, "12.3456"},
        {"12,5", VT_CY, VT_CY, "12.5"},
        {"-922337203685477.5808", VT_CY, VT_CY, "-922337203685477.5808"},
        {"922337203685477.5808", VT_CY, VT_EMPTY, ""},
        {"12 dollars", VT_CY, VT_EMPTY, ""},
        {"1,25", VT_DECIMAL, VT_DECIMAL, "1.25"},
        {"-99999999999999999999999999999999999999", VT_DECIMAL, VT_DECIMAL, "-99999999999999999999999999999999999999"},
        {"100000000000000000000000000000000000000", VT_DECIMAL, VT_EMPTY, ""},
        {"ten", VT_DECIMAL, VT_EMPTY, ""},
        // dates
        {"10:20:30", VT_DATE, VT_DATE, "0000-00-00 10:20:30"},
        {"2005-12-31 23:59:59", VT_DATE, VT_DATE, "2005-12-31 23:59:59"},
        {"not a date", VT_DATE, VT_EMPTY, ""},
        // booleans
        {"TRUE", VT_BOOL, VT_BOOL, "1"},
        {"Yes", VT_BOOL, VT_BOOL, "1"},
        {"2", VT_BOOL, VT_BOOL, "1"},
        {"off", VT_BOOL, VT_BOOL, "0"},
        {"FALSE", VT_BOOL, VT_BOOL, "0"},
        {"No", VT_BOOL, VT_BOOL, "0"},
        // hexadecimal byte arrays
        {"0x0A0b", VT_BLOB, VT_BYTE_ARRAY, "0x0A0B"},
        {"0A0B", VT_BYTE_ARRAY, VT_BYTE_ARRAY, "0x0A0B"},
        {"0Xff", VT_BLOB, VT_BYTE_ARRAY, "0xFF"},
        {"ABC", VT_BLOB, VT_EMPTY, ""},
        {"0x0A1", VT_BLOB, VT_EMPTY, ""},
        {"0x", VT_BLOB, VT_BYTE_ARRAY, ""},
        {"0A ZZ0B", VT_BLOB, VT_EMPTY, ""},          // odd length
        {"0AZZ0B", VT_BLOB, VT_BYTE_ARRAY, "0x0A"},  // the array ends at the first pair that is not hex
        // strings, NUL bytes included
        {std::string("a\0b", 3), VT_BSTR, VT_BSTR, nullptr},
    };
    for (const auto& c : cases) {
        // The requested vartype goes into the trace as a decimal number.
        SCOPED_TRACE(c.text + " as " + std::to_string(c.requested));
        ole_variant value = ole_variant::from_string(c.text, c.requested);
        EXPECT_EQ(value.get_vartype(), c.vartype);
        if (c.printed) {
            EXPECT_EQ(value.to_string(), c.printed);
        }
    }
    // The currency scale of 10000 turns 12.3456 into 123456.
    EXPECT_EQ(ole_variant::from_string("12.3456", VT_CY).get_cy().int64, 123456);
    // All three bytes, including the NUL in the middle, must survive the round trip through a
    // VT_BSTR.
    EXPECT_EQ(ole_variant::from_string(std::string("a\0b", 3), VT_BSTR).to_string(), std::string("a\0b", 3));
}

// For each of these types, from_string throws ole_type_exception with a fixed message.
TEST(OleVariant, FromStringOfOtherTypesIsUnsupported) {
    for (uint16_t vartype : {VT_NULL, VT_ERROR, VT_VARIANT, VT_INT, VT_BLOB_OBJECT}) {
        SCOPED_TRACE(vartype);
        try {
            ole_variant::from_string("1", vartype);
            // This line is reached only if the call returned normally. An exception of any other
            // type is not caught here and fails the test through gtest.
            ADD_FAILURE() << "no exception";
        } catch (const ole_type_exception& error) {
            EXPECT_STREQ(error.what(), "The operating type is not supported yet");
        }
    }
}

TEST(OleVariant, ToStringOfEveryType) {
    // Parsing "-0.050" keeps scale 3, so the value prints as "-0.050" in the table below.
    ole_decimal decimal = *ole_decimal_from_string("-0.050");
    // Each row's constructor overload is chosen by the argument's C++ type, and that type decides
    // the vartype. The static_casts are needed because a bare literal such as -5 is an int and
    // would select VT_I4. Dates print as their fields classify: a midnight time prints the date
    // only, and year 0 prints 0000-00-00 with the time.
    struct {
        ole_variant value;
        uint16_t vartype;
        std::string printed;
    } cases[] = {
        {ole_variant(), VT_EMPTY, ""},
        {ole_variant::make_null(), VT_NULL, ""},
        {ole_variant(true), VT_BOOL, "1"},
        {ole_variant(false), VT_BOOL, "0"},
        {ole_variant(static_cast<char>(-5)), VT_I1, "-5"},
        {ole_variant(static_cast<unsigned char>(200)), VT_UI1, "200"},
        {ole_variant(static_cast<short>(-300)), VT_I2, "-300"},
        {ole_variant(static_cast<unsigned short>(65535)), VT_UI2, "65535"},
        {ole_variant(-7), VT_I4, "-7"},
        {ole_variant(4000000000u), VT_UI4, "4000000000"},
        {ole_variant(std::numeric_limits<long long>::min()), VT_I8, "-9223372036854775808"},
        {ole_variant(std::numeric_limits<unsigned long long>::max()), VT_UI8, "18446744073709551615"},
        {ole_variant(1.5f), VT_R4, "1.50000000e+00"},
        {ole_variant(-2.5e-300), VT_R8, "-2.5000000000000000e-300"},
        {ole_variant(ole_cy{-15000}), VT_CY, "-1.5"},
        {ole_variant(decimal), VT_DECIMAL, "-0.050"},
        {ole_variant(ole_systemtime{2005, 12, 0, 31, 23, 59, 59, 0}), VT_DATE, "2005-12-31 23:59:59"},
        {ole_variant(ole_systemtime{2005, 12, 0, 31, 0, 0, 0, 0}), VT_DATE, "2005-12-31"},
        {ole_variant(ole_systemtime{0, 0, 0, 0, 8, 5, 1, 0}), VT_DATE, "0000-00-00 08:05:01"},
        {ole_variant("O'Brien"), VT_BSTR, "O'Brien"},
        {ole_variant(std::string("x\0y", 3)), VT_BSTR, std::string("x\0y", 3)},
        {ole_variant(std::vector<uint8_t>{0x00, 0xAB, 0x0F}), VT_BYTE_ARRAY, "0x00AB0F"},
        {ole_variant(std::vector<uint8_t>{}), VT_BYTE_ARRAY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(c.value.get_vartype(), c.vartype);
        EXPECT_EQ(c.value.to_string(), c.printed);
    }
}

// The printed text of a real must read back to the identical value with strtod, and also through
// from_string as VT_R8. The cases include the largest double and the smallest subnormal.
TEST(OleVariant, RealTextsReadBackToTheSameValue) {
    for (double value :
         {0.1, 1.0 / 3.0, 123456789.123456789, -2.2250738585072014e-308, 1.7976931348623157e308, 5e-324}) {
        SCOPED_TRACE(value);
        const std::string text = ole_variant(value).to_string();
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value);
        EXPECT_EQ(ole_variant::from_string(text, VT_R8).get_double(), value);
    }
    // Floats are checked with strtof only; 16777217.0f is compared as whatever float the literal
    // yields.
    for (float value : {0.1f, 1.0f / 3.0f, 16777217.0f, 3.4028235e38f, 1e-45f}) {
        SCOPED_TRACE(value);
        const std::string text = ole_variant(value).to_string();
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value);
    }
}

// The 400000 bytes print as "0x" plus two hex digits each, which is 2 + 800000 characters. The
// last byte differs from the rest, so a shortened text would show at its tail.
TEST(OleVariant, WholeByteArrayIsPrinted) {
    std::vector<uint8_t> bytes(400000, 0x5A);
    bytes.back() = 0x01;
    const std::string text = ole_variant(bytes).to_string();
    ASSERT_EQ(text.size(), 2u + 800000u);
    EXPECT_EQ(text.substr(0, 4), "0x5A");
    EXPECT_EQ(text.substr(text.size() - 2), "01");
}

// 0x123456789ABCDEF0 prints in decimal as 1311768467463790320. to_long keeps the low 32 bits,
// 0x9ABCDEF0, which read as int32 is negative. Both copy construction and copy assignment are
// checked.
TEST(OleVariant, CopiesKeep64BitAndDateValues) {
    const int64_t big = 0x123456789ABCDEF0;
    ole_variant hyper_value(static_cast<long long>(big));
    ole_variant copied(hyper_value);
    ole_variant assigned;
    assigned = hyper_value;
    for (const ole_variant* value : {&copied, &assigned}) {
        EXPECT_EQ(value->get_vartype(), VT_I8);
        EXPECT_EQ(value->hyper, big);
        EXPECT_EQ(value->to_long(), static_cast<int32_t>(0x9ABCDEF0u));
        EXPECT_EQ(value->to_string(), "1311768467463790320");
    }

    // The low 32 bits of 0xFFFFFFFF00000001 are 1, so to_long gives 1 and the high word is
    // ignored.
    ole_variant uhyper_value(0xFFFFFFFF00000001ull);
    ole_variant uhyper_copy = uhyper_value;
    EXPECT_EQ(uhyper_copy.uhyper, 0xFFFFFFFF00000001ull);
    EXPECT_EQ(uhyper_copy.to_long(), 1);

    ole_variant pure_time(ole_systemtime{0, 0, 0, 0, 10, 20, 30, 0});
    ole_variant time_copy(pure_time);
    // The target starts as an int, so the assignment must replace its type as well as its value.
    ole_variant time_assigned(5);
    time_assigned = pure_time;
    for (const ole_variant* value : {&time_copy, &time_assigned}) {
        EXPECT_EQ(value->get_vartype(), VT_DATE);
        EXPECT_EQ(value->st, pure_time.st);
        // Year 0 has no date number, so the copies must still report none.
        EXPECT_FALSE(value->get_date_number().has_value());
        EXPECT_EQ(value->to_string(), "0000-00-00 10:20:30");
    }
    ole_variant full_date(ole_systemtime{2000, 1, 0, 1, 12, 0, 0, 0});
    // 36526.5 is the same number the automation test gives for noon on 2000-01-01.
    EXPECT_DOUBLE_EQ(*ole_variant(full_date).get_date_number(), 36526.5);

    // Assignment from itself changes nothing; texts and arrays are deep copies.
    ole_variant& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.hyper, big);
    ole_variant bytes(std::vector<uint8_t>{1, 2});
    ole_variant bytes_copy(bytes);
    // Resizing the original's array to one byte and setting it to 9 must leave the copy's two
    // bytes unchanged.
    bytes.allocate_safe_array(1)[0] = 9;
    EXPECT_EQ(bytes_copy.to_string(), "0x0102");
    EXPECT_EQ(bytes.to_string(), "0x09");
}

// to_long maps true to -1 and truncates reals toward zero, so -2.7 gives -2. NaN gives 0, yet its
// truth is true because NaN != 0.0. A decimal rounds half away from zero, so 2.5 gives 3. Unlike a
// real, decimal 0.4 is false. A decimal too large for int32 gives 0 and false, and 4294967295u
// reads as -1.
TEST(OleVariant, ToLongAndToBool) {
    struct {
        ole_variant value;
        int32_t as_long;
        bool as_bool;
    } cases[] = {
        {ole_variant(), 0, false},
        {ole_variant::make_null(), 0, false},
        {ole_variant(static_cast<short>(-5)), -5, true},
        {ole_variant(static_cast<char>(0)), 0, false},
        {ole_variant(true), -1, true},
        {ole_variant(false), 0, false},
        {ole_variant(4294967295u), -1, true},
        {ole_variant(-2.7), -2, true},
        {ole_variant(2.9f), 2, true},
        {ole_variant(0.0), 0, false},
        {ole_variant(0.4), 0, true},  // truth of a real is value != 0.0
        {ole_variant(std::nan("")), 0, true},
        {ole_variant(*ole_decimal_from_string("2.5")), 3, true},
        {ole_variant(*ole_decimal_from_string("0.4")), 0, false},
        {ole_variant(*ole_decimal_from_string("100000000000000000000")), 0, false},  // does not fit
        {ole_variant(0x100000000ll), 0, true},  // to_long: low 32 bits; to_bool: all 64
    };
    // The index is traced instead of a text because the rows carry no label.
    for (size_t case_idx = 0; case_idx < std::size(cases); ++case_idx) {
        SCOPED_TRACE(case_idx);
        EXPECT_EQ(cases[case_idx].value.to_long(), cases[case_idx].as_long);
        EXPECT_EQ(cases[case_idx].value.to_bool(), cases[case_idx].as_bool);
    }
    // Currency, date, string and byte-array variants have no integer or truth value, and both
    // calls throw for them.
    const ole_variant unsupported[] = {ole_variant(ole_cy{10000}), ole_variant(ole_systemtime{2000, 1, 0, 1}),
                                       ole_variant("1"), ole_variant(std::vector<uint8_t>{1})};
    for (const auto& value : unsupported) {
        SCOPED_TRACE(value.get_vartype());
        EXPECT_THROW(value.to_long(), tk_mail_assertion);
        EXPECT_THROW(value.to_bool(), tk_mail_assertion);
    }
}

// attach_string turns the int variant into a VT_BSTR. The two NUL bytes count in the text size, so
// the length is not taken from a terminator.
TEST(OleVariant, AttachAndAccessors) {
    ole_variant value(12);
    value.attach_string(std::string("\0\0", 2));
    EXPECT_EQ(value.get_vartype(), VT_BSTR);
    EXPECT_EQ(value.get_text().size(), 2u);
    value.attach_string("next");
    EXPECT_EQ(value.get_text(), "next");

    const uint8_t raw[] = {0xDE, 0xAD};
    value.attach_binary(sizeof raw, raw);
    EXPECT_EQ(value.to_string(), "0xDEAD");
    // A null data pointer is refused even when the size is zero, as the constructor call on the
    // next line shows.
    EXPECT_THROW(value.attach_binary(2, nullptr), tk_mail_assertion);
    EXPECT_THROW(ole_variant(size_t{0}, nullptr), tk_mail_assertion);
    // allocate_safe_array gives zeroed bytes and returns a pointer into the variant's own storage.
    // The write to data[2] therefore shows up in to_string.
    uint8_t* data = value.allocate_safe_array(3);
    EXPECT_EQ(value.get_binary(), (std::vector<uint8_t>{0, 0, 0}));
    data[2] = 7;
    EXPECT_EQ(value.to_string(), "0x000007");

    // An accessor for another type is a programming error.
    EXPECT_THROW(value.get_text(), tk_mail_assertion);
    EXPECT_THROW(ole_variant(1.0).get_int(), tk_mail_assertion);
    EXPECT_THROW(ole_variant(1).get_double(), tk_mail_assertion);
    EXPECT_EQ(ole_variant(static_cast<unsigned short>(9)).get_int(), 9);
    EXPECT_EQ(ole_variant(-1).get_uint64(), UINT64_MAX);

    // Among the vartypes checked here, only VT_BSTR and VT_DATE are quoted types.
    EXPECT_TRUE(ole_variant::is_quoted_type(VT_BSTR));
    EXPECT_TRUE(ole_variant::is_quoted_type(VT_DATE));
    for (uint16_t vartype : {VT_EMPTY, VT_I4, VT_CY, VT_DECIMAL, VT_BOOL, VT_BYTE_ARRAY, VT_BLOB})
        EXPECT_FALSE(ole_variant::is_quoted_type(vartype)) << vartype;

    value.clear();
    EXPECT_TRUE(value.is_empty());
}

// The escape form is matched with the keyword in either case and with leading spaces allowed. The
// full form is 7 + 38 + 2 = 47 characters. The braced result keeps the braces and dashes, while
// the bare result drops both. A text of sufficient length that holds no GUID is not found, and
// both getters then return empty strings.
TEST(OleGuidExtractor, EscapeForm) {
    const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    struct {
        std::string text;
        bool found;
    } cases[] = {
        {"{guid '" + guid + "'}", true},
        {"{GUID '" + guid + "'}", true},
        {"  {guid '" + guid + "'}", true},
        {"{guid '" + guid.substr(0, 35) + "'}", false},  // 44 characters: never examined
        {"{uuid '" + guid + "'}", false},
        {"{guid no brace here at all, only text and more text}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ole_guid_extractor extractor(c.text);
        EXPECT_EQ(extractor.is_found(), c.found);
        EXPECT_EQ(extractor.get_braced_guid(), c.found ? guid : "");
        EXPECT_EQ(extractor.get_bare_guid(), c.found ? "6F9619FF8B86D011B42D00C04FC964FF" : "");
    }
}

}  // namespace

namespace {

// With the trace log on, conversions write their lines (formats checked under the sanitizers).
TEST(OleVariant, TraceLines) {
    // The logger exists only inside the block, and the file is read after the block ends.
    const std::string path = testing::TempDir() + "ole_variant_trace.log";
    {
        tk_trace_logger logger(path, 1);
        // The trace line shows the requested vartype in hex, 0x00000003 for VT_I4.
        ole_variant::from_string("12", VT_I4);
        // A 2000-character text is passed to from_string, and none of the checks below look at its
        // line.
        ole_variant::from_string(std::string(2000, 'a'), VT_BSTR);
        // "x" fails as currency, so the failed-conversion line must appear in the log.
        ole_variant::from_string("x", VT_CY);
        ole_variant(static_cast<long long>(-5)).to_string();
        ole_date(std::string_view("garbage text")).to_string();
    }
    std::ifstream file(path);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("ole_variant::from_string('12', 0x00000003)"), std::string::npos);
    EXPECT_NE(contents.find("VarCyFromStr failed"), std::string::npos);
    EXPECT_NE(contents.find("ole_variant::ctor(hyper, -5)"), std::string::npos);
    EXPECT_NE(contents.find("Invalid date/time format: 'garbage text'"), std::string::npos);
    // The log file is deleted so that later runs start without it.
    std::remove(path.c_str());
}

}  // namespace
