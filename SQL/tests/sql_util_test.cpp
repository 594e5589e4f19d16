// Column types, literals, defaults and values read back, as tables of cases.
#include "sql_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ole_date.h"
#include "udb_custom_conversion.h"

namespace {

struct type_case {
    uint16_t vartype;
    uint32_t size;
    // For VT_DECIMAL, reserved holds precision in its high byte and scale in its low byte: 0x1204
    // is 18,4, 0x2600 is 38,0, and 0x0004 has precision 0 and falls back to DOUBLE.
    uint32_t reserved;
    const char* expected;
};

TEST(sql_util, get_native_type_every_row_and_bound) {
    // Sizes sit on both sides of each switch point, 255/256, 65535/65536 and 16777215/16777216,
    // and size 0 means no limit and gives the LONG type.
    const type_case cases[] = {
        {VT_I1, 1, 0, "TINYINT"},
        {VT_UI1, 1, 0, "TINYINT UNSIGNED"},
        {VT_I2, 2, 0, "SMALLINT"},
        {VT_UI2, 2, 0, "SMALLINT UNSIGNED"},
        {VT_I4, 4, 0, "INT"},
        {VT_INT, 4, 0, "INT"},
        {VT_UI4, 4, 0, "INT UNSIGNED"},
        {VT_UINT, 4, 0, "INT UNSIGNED"},
        {VT_I8, 8, 0, "BIGINT"},
        {VT_UI8, 8, 0, "BIGINT UNSIGNED"},
        {VT_R4, 4, 0, "FLOAT"},
        {VT_R8, 8, 0, "DOUBLE"},
        {VT_CY, 8, 0, "DECIMAL(19,4)"},
        {VT_DECIMAL, 19, 0x1204, "DECIMAL(18,4)"},
        {VT_DECIMAL, 19, 0x2600, "DECIMAL(38,0)"},
        {VT_DECIMAL, 19, 0x0004, "DOUBLE"},
        {VT_BOOL, 2, 0, "BIT"},
        {VT_DATE, 16, 0, "CHAR(19)"},
        {VT_DATE, 16, 1, "DATETIME"},
        {VT_DATE, 16, 2, "DATE"},
        {VT_DATE, 16, 3, "TIME"},
        {VT_BSTR, 0, 0, "LONGTEXT"},
        {VT_BSTR, 1, 0, "VARCHAR(1)"},
        {VT_BSTR, 255, 0, "VARCHAR(255)"},
        {VT_BSTR, 256, 0, "TEXT"},
        {VT_BSTR, 65535, 0, "TEXT"},
        {VT_BSTR, 65536, 0, "MEDIUMTEXT"},
        {VT_BSTR, 16777215, 0, "MEDIUMTEXT"},
        {VT_BSTR, 16777216, 0, "LONGTEXT"},
        {VT_BSTR, 0xFFFFFFFF, 0, "LONGTEXT"},
        {VT_BLOB, 0, 0, "LONGBLOB"},
        {VT_BLOB, 1, 0, "TINYBLOB"},
        {VT_BLOB, 255, 0, "TINYBLOB"},
        {VT_BLOB, 256, 0, "BLOB"},
        {VT_BLOB, 65535, 0, "BLOB"},
        {VT_BLOB, 65536, 0, "MEDIUMBLOB"},
        {VT_BLOB, 16777215, 0, "MEDIUMBLOB"},
        {VT_BLOB, 16777216, 0, "LONGBLOB"},
        {VT_BLOB, 0, sql_guid_mark, "BINARY(16)"},  // a GUID column
        {VT_BLOB, 16, sql_guid_mark, "BINARY(16)"},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vartype << " size " << c.size << " reserved " << c.reserved);
        EXPECT_EQ(get_native_type(c.vartype, c.size, c.reserved), c.expected);
    }
    // A date kind past 3, the object and byte array types, and VT_EMPTY have no column type and
    // raise tk_mail_assertion.
    EXPECT_THROW(get_native_type(VT_DATE, 16, 4), tk_mail_assertion);
    EXPECT_THROW(get_native_type(VT_BLOB_OBJECT, 0, 0), tk_mail_assertion);
    EXPECT_THROW(get_native_type(VT_BYTE_ARRAY, 0, 0), tk_mail_assertion);
    EXPECT_THROW(get_native_type(VT_EMPTY, 0, 0), tk_mail_assertion);
}

struct literal_case {
    std::string text;
    uint16_t vartype;
    std::string expected;
};

TEST(sql_util, to_mysql_str_cases) {
    using namespace std::string_literals;
    // Empty text becomes "" whatever the type; text goes in apostrophes with backslash escapes;
    // VT_BLOB text passes bare only in the listed forms such as 0x0A1B or a well-formed guid, and
    // anything else is quoted like text, so 0x' OR 1 stays one string.
    const literal_case cases[] = {
        {"", VT_BSTR, "\"\""},
        {"", VT_I4, "\"\""},
        {"", VT_BLOB, "\"\""},
        {"abc", VT_BSTR, "'abc'"},
        {"O'Brien\\x", VT_BSTR, "'O\\'Brien\\\\x'"},
        {"a\0b"s, VT_BSTR, "'a\\0b'"},
        {"l1\nl2\r\x1A", VT_BSTR, "'l1\\nl2\\r\\Z'"},
        {"say \"hi\"", VT_BSTR, "'say \\\"hi\\\"'"},
        {"Grüße 😀", VT_BSTR, "'Grüße 😀'"},
        {"0x0A1B", VT_BLOB, "0x0A1B"},
        {"0X0a1b", VT_BYTE_ARRAY, "0x0a1b"},
        {"0xZZ", VT_BLOB, "'0xZZ'"},
        {"1x00", VT_BLOB, "'1x00'"},
        {"12", VT_BLOB, "12"},
        {"123", VT_BLOB_OBJECT, "123"},
        {"12a", VT_BLOB, "'12a'"},
        {"7", VT_BLOB, "'7'"},
        {"'", VT_BLOB, "'\\''"},  // never breaks out of its apostrophes
        {"0x' OR 1", VT_BLOB, "'0x\\' OR 1'"},
        {"{guid '{12345678-9ABC-DEF0-1234-56789ABCDEF0}'}", VT_BLOB, "0x123456789ABCDEF0123456789ABCDEF0"},
        {"{guid '{1234'),(1-9ABC-DEF0-1234-56789ABCDEF0}'}", VT_BLOB,
         "'{guid \\'{1234\\'),(1-9ABC-DEF0-1234-56789ABCDEF0}\\'}'"},
        {"12:30:00", VT_DATE, "'0000-00-00 12:30:00'"},
        {"2005-01-02", VT_DATE, "'2005-01-02'"},
        {"2005-01-02 10:20:30", VT_DATE, "'2005-01-02 10:20:30'"},
        {"12", VT_I4, "12"},
        {"-1.5e+10", VT_R8, "-1.5e+10"},
        {"1.00000000e-01", VT_R4, "1.00000000e-01"},
        {"12.3400", VT_CY, "12.3400"},
        {"1", VT_BOOL, "1"},
        {"1),(2", VT_I4, "'1),(2'"},  // not a number: a string, never statement text
        {"nan", VT_R8, "'nan'"},
    };
    // Date text with no date part gets 0000-00-00 in front, and numeric types pass text bare only
    // when it reads as a number, so 1),(2 and nan are quoted.
    for (const literal_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_mysql_str(c.text, c.vartype), c.expected);
    }
}

// Builds a column named c from the type, not-null flag, default and size, with the fifth argument
// false and no reserved value.
t_ftd column(uint16_t vartype, bool b_not_null, const ole_variant& def = ole_variant(), uint32_t size = 0) {
    return t_ftd(size, "c", vartype, b_not_null, false, def);
}

struct append_case {
    const char* label;
    ole_variant value;
    t_ftd field;
    std::string expected;
};

TEST(sql_util, get_fld_append_str_cases) {
    ole_systemtime noon{};
    noon.wHour = 12;
    noon.wMinute = 30;
    ole_systemtime day{};
    day.wYear = 2005;
    day.wMonth = 1;
    day.wDay = 2;
    // 1899-12-30, day 0 of automation dates, is a date like any other (never the zero date).
    ole_systemtime day0{};
    day0.wYear = 1899;
    day0.wMonth = 12;
    day0.wDay = 30;
    // A midnight day 0 prints as a date alone, and this 7:00 copy adds its time, as for any other
    // day.
    ole_systemtime day0_morning = day0;
    day0_morning.wHour = 7;
    // dec is lo64 12345 with scale 2 and the negative sign, so it reads as -123.45.
    ole_decimal dec{};
    dec.scale = 2;
    dec.sign = ole_decimal::negative;
    dec.lo64 = 12345;
    // An empty or null variant gives NULL in a nullable column, the default in a NOT NULL column
    // that has one, and "" in a NOT NULL text column without one.
    const append_case cases[] = {
        {"empty text", ole_variant(""), column(VT_BSTR, false), "\"\""},
        {"text", ole_variant("it's"), column(VT_BSTR, false), "'it\\'s'"},
        {"empty numeric", ole_variant(), column(VT_I4, false), "NULL"},
        {"null numeric", ole_variant::make_null(), column(VT_I4, false), "NULL"},
        {"null into NOT NULL int with default", ole_variant(), column(VT_I4, true, ole_variant(0)), "0"},
        {"null into NOT NULL text", ole_variant(), column(VT_BSTR, true), "\"\""},
        {"null into NOT NULL text with default", ole_variant(), column(VT_BSTR, true, ole_variant("x'")), "'x\\''"},
        {"true", ole_variant(true), column(VT_BOOL, false), "1"},
        {"false", ole_variant(false), column(VT_BOOL, false), "0"},
        {"int", ole_variant(-42), column(VT_I4, false), "-42"},
        {"bigint", ole_variant(static_cast<long long>(-9223372036854775807LL - 1)), column(VT_I8, false),
         "-9223372036854775808"},
        {"ubigint", ole_variant(18446744073709551615ULL), column(VT_UI8, false), "18446744073709551615"},
        {"double", ole_variant(0.1), column(VT_R8, false), "0.1"},
        {"negative zero", ole_variant(-0.0), column(VT_R8, false), "-0e0"},
        {"large double", ole_variant(1e300), column(VT_R8, false), "1e+300"},
        // A float as the shortest text of its exact value as a double: its own shortest text
        // would round the largest float above what a FLOAT column takes.
        {"float", ole_variant(0.1f), column(VT_R4, false), "0.10000000149011612"},
        {"largest float", ole_variant(3.4028235e38f), column(VT_R4, false), "3.4028234663852886e+38"},
        {"currency", ole_variant(ole_cy{123456}), column(VT_CY, false), "12.3456"},
        {"decimal", ole_variant(dec), column(VT_DECIMAL, false), "-123.45"},
        {"time", ole_variant(noon), column(VT_DATE, false), "'0000-00-00 12:30:00'"},
        {"date", ole_variant(day), column(VT_DATE, false), "'2005-01-02'"},
        {"day 0", ole_variant(day0), column(VT_DATE, false), "'1899-12-30'"},
        {"day 0 with a time", ole_variant(day0_morning), column(VT_DATE, false), "'1899-12-30 07:00:00'"},
        {"binary", ole_variant(std::vector<uint8_t>{0x00, 0x27, 0x5C, 0xFF}), column(VT_BLOB, false), "0x00275CFF"},
        {"empty binary stays empty", ole_variant(std::vector<uint8_t>{}), column(VT_BLOB, false), "\"\""},
    };
    // Negative zero keeps its sign as -0e0, ole_cy{123456} is 123456 / 10000 = 12.3456, bytes
    // become an uppercase 0x literal, and empty binary is written as "" rather than as hex.
    for (const append_case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(get_fld_append_str(c.value, c.field), c.expected);
    }
}

// A rule that writes every integer value and every VT_I4 column its own way.
class test_rule : public custom_rule {
public:
    // The rule claims a value by its variant type and a column by its field type, so the I4 value
    // in the I4 column below matches both.
    bool accepts_value(const ole_variant& value) const override { return value.get_vartype() == VT_I4; }
    bool accepts_field(const t_ftd& field) const override { return field.vartype == VT_I4; }
    std::string value_literal(const ole_variant&) const override { return "RULE"; }
    // fill_column_desc and field_type are never called in the test below; only value_literal is
    // checked.
    void* fill_column_desc(const t_ftd&, void*) const override { return nullptr; }
    std::string field_type(const t_ftd&) const override { return "MEDIUMINT"; }
};

TEST(sql_util, custom_rule_is_asked_first) {
    // get_fld_append_str is given no registry, yet it returns the rule's text once the rule is
    // pushed into this local registry.
    udb_custom_registry registry;
    registry.rules.push_back(std::make_unique<test_rule>());
    EXPECT_EQ(get_fld_append_str(ole_variant(5), column(VT_I4, false)), "RULE");
    // A text value in a VT_BSTR column matches neither of the rule's tests, so ordinary quoting
    // applies.
    EXPECT_EQ(get_fld_append_str(ole_variant("x"), column(VT_BSTR, false)), "'x'");
}

struct default_case {
    uint16_t vartype;
    ole_variant def;
    uint32_t size;
    std::string expected;
};

TEST(sql_util, make_mysql_def_val_cases) {
    ole_systemtime day{};
    day.wYear = 2005;
    day.wMonth = 1;
    day.wDay = 2;
    // An empty result means no DEFAULT is written: for integers only plain signed digits that fit
    // 32 bits pass, so (0), 12.5, 12.0, a leading space and 99999999999 are dropped.
    const default_case cases[] = {
        {VT_I4, ole_variant(), 4, ""},
        {VT_I4, ole_variant("12"), 4, "12"},
        {VT_I4, ole_variant("-7"), 4, "-7"},
        {VT_I4, ole_variant(12), 4, "12"},
        {VT_I4, ole_variant("(0)"), 4, ""},
        {VT_I4, ole_variant("12.5"), 4, ""},
        {VT_I4, ole_variant("12.0"), 4, ""},
        {VT_I4, ole_variant(" 12"), 4, ""},
        {VT_I4, ole_variant("99999999999"), 4, ""},  // not a 32-bit value
        {VT_BOOL, ole_variant("1"), 2, "1"},
        {VT_UI1, ole_variant("255"), 1, "255"},
        {VT_R8, ole_variant("0.0"), 8, "0.0"},
        {VT_R8, ole_variant("0"), 8, "0"},
        {VT_R8, ole_variant("-0.0e+0"), 8, "-0.0e+0"},
        {VT_R8, ole_variant("1.5"), 8, "1.5"},
        {VT_R8, ole_variant(2.5), 8, "2.5000000000000000e+00"},
        {VT_R8, ole_variant("abc"), 8, ""},
        {VT_R8, ole_variant("1,5"), 8, ""},  // not a number MySQL reads
        {VT_R8, ole_variant("1) NOT NULL"), 8, ""},
        {VT_CY, ole_variant("12.5000"), 8, "12.5000"},
        {VT_DECIMAL, ole_variant("3.14"), 19, "3.14"},
        {VT_BSTR, ole_variant("abc"), 50, "'abc'"},
        {VT_BSTR, ole_variant("it's \\"), 50, "'it\\'s \\\\'"},
        {VT_DATE, ole_variant("2005-01-02 00:00:00"), 16, "\"2005-01-02\""},
        {VT_DATE, ole_variant(day), 16, "\"2005-01-02\""},
        {VT_DATE, ole_variant("10:20:30"), 16, "\"0000-00-00 10:20:30\""},
        {VT_DATE, ole_variant("getdate()"), 16, ""},
        {VT_I8, ole_variant("5"), 8, ""},
        {VT_UI8, ole_variant("5"), 8, ""},
        {VT_BLOB, ole_variant("0x00"), 8, ""},
        {VT_BYTE_ARRAY, ole_variant("0x00"), 8, ""},
    };
    // VT_R8 text passes as written when it is a number MySQL reads, a double value gets 16 digits
    // after the point, VT_I8, VT_UI8 and binary types get no default, and date defaults are
    // double-quoted, with a midnight time dropped and a time alone prefixed by the zero date.
    for (const default_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vartype << " " << c.def.to_string());
        EXPECT_EQ(make_mysql_def_val(t_ftd(c.size, "c", c.vartype, false, false, c.def)), c.expected);
    }
}

TEST(sql_util, get_variant_type_table) {
    struct row {
        int type;
        unsigned flags;
        uint16_t expected;
    };
    // Each row pairs a server field type number and flags with a variant type; flag 32 gives the
    // unsigned type for 1, 2, 3 and 8 but leaves 9 at VT_I4.
    const row rows[] = {
        {0, 0, VT_DECIMAL}, {1, 0, VT_I1},     {1, 32, VT_UI1},     {2, 0, VT_I2},     {2, 32, VT_UI2},
        {3, 0, VT_I4},      {3, 32, VT_UI4},   {4, 0, VT_R4},       {5, 0, VT_R8},     {6, 0, VT_BSTR},
        {7, 0, VT_DATE},    {8, 0, VT_I8},     {8, 32, VT_UI8},     {9, 0, VT_I4},     {9, 32, VT_I4},
        {10, 0, VT_DATE},   {11, 0, VT_DATE},  {12, 0, VT_DATE},    {13, 0, VT_UI2},   {14, 0, VT_BSTR},
        {15, 0, VT_BSTR},   {246, 0, VT_BSTR}, {248, 0, VT_BSTR},   {249, 0, VT_BLOB}, {250, 128, VT_BLOB},
        {251, 0, VT_BLOB},  {252, 0, VT_BLOB}, {253, 128, VT_BSTR}, {254, 0, VT_BSTR}, {255, 0, VT_BSTR},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << "/" << r.flags);
        EXPECT_EQ(get_variant_type(r.type, r.flags), r.expected);
    }
}

TEST(sql_util, get_variant_from_cells) {
    using namespace std::string_literals;
    // A null data pointer gives an empty variant from both overloads, whatever the type.
    EXPECT_TRUE(get_variant(252, 0, nullptr, 0).is_empty());
    EXPECT_TRUE(get_variant(VT_I4, nullptr).is_empty());

    const std::string text = "a\0b"s;
    // Length is passed separately from data, so the NUL inside a\0b is kept.
    ole_variant from_text = get_variant(252, text.size(), text.data(), 0);  // TEXT
    ASSERT_EQ(from_text.get_vartype(), VT_BSTR);
    EXPECT_EQ(from_text.get_text(), text);  // whole, NUL included

    // The same type 252 gives VT_BSTR without flags and VT_BYTE_ARRAY with sql_flag_binary, so the
    // flag decides between text and bytes.
    ole_variant from_blob = get_variant(252, text.size(), text.data(), sql_flag_binary);  // BLOB
    ASSERT_EQ(from_blob.get_vartype(), VT_BYTE_ARRAY);
    EXPECT_EQ(from_blob.get_binary(), (std::vector<uint8_t>{'a', 0, 'b'}));

    ole_variant from_varchar = get_variant(253, text.size(), text.data(), 0);
    ASSERT_EQ(from_varchar.get_vartype(), VT_BSTR);
    EXPECT_EQ(from_varchar.get_text(), text);

    // With sql_flag_unsigned only the variant type VT_UI4 is checked, not the value read from
    // "-42".
    ole_variant number = get_variant(3, 3, "-42", sql_flag_unsigned);
    EXPECT_EQ(number.get_vartype(), VT_UI4);
    EXPECT_EQ(get_variant(3, 3, "-42", 0).get_int(), -42);
    // "0.1e-1" parses to the same double as the literal 0.01, so == holds exactly.
    EXPECT_EQ(get_variant(5, 6, "0.1e-1", 0).get_double(), 0.01);
    ole_variant date = get_variant(12, 19, "2005-01-02 10:20:30", 0);
    ASSERT_EQ(date.get_vartype(), VT_DATE);
    EXPECT_EQ(date.to_string(), "2005-01-02 10:20:30");
    // This overload takes a variant type and text: VT_I2 with "17" gives 17.
    EXPECT_EQ(get_variant(VT_I2, "17").get_int(), 17);
}

TEST(sql_util, get_safe_name_for_dump_cases) {
    // Quotes and backslashes get a backslash, and each line break or tab becomes one space, while
    // backtick, % and _ pass unchanged.
    EXPECT_EQ(get_safe_name_for_dump("a\"b"), "a\\\"b");
    EXPECT_EQ(get_safe_name_for_dump("it's\\"), "it\\'s\\\\");
    EXPECT_EQ(get_safe_name_for_dump("line1\nline2\r\t"), "line1 line2  ");
    EXPECT_EQ(get_safe_name_for_dump("Grüße`%_"), "Grüße`%_");
}

TEST(sql_util, numeric_literal_grammar) {
    // Accepted: an optional sign, digits with an optional point that may lead or trail, and an
    // optional exponent with digits, at any length.
    for (const char* good : {"0", "-1", "+1.5", ".5", "5.", "1e5", "1.0E-07", "12345678901234567890"})
        EXPECT_TRUE(sql_is_numeric_literal(good)) << good;
    // Rejected: empty text, a bare sign or point, an exponent with no mantissa or digits, a second
    // point, a comma, surrounding spaces, hex, nan, inf and trailing text.
    for (const char* bad : {"", "-", ".", "e5", "1e", "1.2.3", "1,5", " 1", "1 ", "0x10", "nan", "inf", "1;"})
        EXPECT_FALSE(sql_is_numeric_literal(bad)) << bad;
}

}  // namespace
