// Column descriptors and schemas: equality, the conformity rules, lookups and ownership.
#include "udb_schema.h"

#include <gtest/gtest.h>

#include <memory>

#include "udb_test_util.h"

namespace {

// Builds a descriptor that is neither not-null nor auto, with size 0 and name "c" unless given, so
// that the cases below differ only in vartype and size.
t_ftd column(uint16_t vartype, uint32_t size = 0, const char* name = "c") {
    return t_ftd(size, name, vartype, false, false);
}

TEST(TFtd, ConstructionKeepsArgumentOrder) {
    // Arguments run size, name, vartype, not-null, auto, default value, reserved.
    t_ftd descriptor(10, "id", VT_I4, true, false, ole_variant(5), 7);
    EXPECT_TRUE(descriptor.b_not_null);
    EXPECT_FALSE(descriptor.b_auto);
    EXPECT_EQ(descriptor.def_value.to_string(), "5");
    EXPECT_EQ(descriptor.reserved, 7u);
    t_ftd copy(descriptor);
    // Changing the original's default after the copy leaves the copy's "5", so each descriptor
    // holds its own default value.
    descriptor.def_value.attach_string("changed");
    EXPECT_EQ(copy.def_value.to_string(), "5");
}

// The cases show that DECIMAL and CY compare equal in both directions, that sizes count only for
// strings (I4 4 equals I4 99, BSTR 10 differs from BSTR 11), and that name, not-null, auto,
// default and reserved are ignored, as the R8 case with names "x" and "y" and sizes 1 and 8 shows.
TEST(TFtd, Equality) {
    struct {
        t_ftd a, b;
        bool equal;
    } cases[] = {
        {column(VT_DECIMAL, 19), column(VT_CY, 8), true},
        {column(VT_CY, 8), column(VT_DECIMAL, 19), true},
        {column(VT_I4, 4), column(VT_I4, 99), true},  // sizes of non-strings ignored
        {column(VT_I4), column(VT_I2), false},
        {column(VT_BSTR, 10), column(VT_BSTR, 10), true},
        {column(VT_BSTR, 10), column(VT_BSTR, 11), false},
        {t_ftd(1, "x", VT_R8, true, true, ole_variant(1.0), 3), column(VT_R8, 8, "y"), true},
    };
    for (size_t case_idx = 0; case_idx < std::size(cases); ++case_idx) {
        // Puts the index of the failing case into the failure message.
        SCOPED_TRACE(case_idx);
        EXPECT_EQ(cases[case_idx].a == cases[case_idx].b, cases[case_idx].equal);
    }
}

// Each case asks whether a column of the source type and size conforms to one of the destination
// type and size. For strings and binary values, size 0 means unlimited: any source fits a size-0
// destination, but a size-0 source fits only an unlimited one.
TEST(TFtd, ConformityRules) {
    struct {
        uint16_t source_vt;
        uint32_t source_size;
        uint16_t dest_vt;
        uint32_t dest_size;
        bool conforms;
    } cases[] = {
        // 1: equal
        {VT_BSTR, 10, VT_BSTR, 10, true},
        {VT_DECIMAL, 0, VT_CY, 0, true},
        {VT_CY, 0, VT_DECIMAL, 0, true},
        // 2: strings and binary widen
        {VT_BSTR, 10, VT_BSTR, 20, true},
        {VT_BSTR, 10, VT_BSTR, 0, true},
        {VT_BSTR, 20, VT_BSTR, 10, false},
        {VT_BSTR, 0, VT_BSTR, 10, false},  // an unlimited text does not fit 10 characters
        {VT_BLOB, 0, VT_BSTR, 100, false},
        {VT_BSTR, 10, VT_BLOB, 0, true},
        {VT_BSTR, 10, VT_BLOB, 5, false},
        {VT_BSTR, 10, VT_BYTE_ARRAY, 11, true},
        {VT_BSTR, 10, VT_BLOB_OBJECT, 0, true},
        {VT_BLOB, 10, VT_BSTR, 0, true},
        {VT_BLOB, 10, VT_BLOB, 20, true},  // equal vartypes (rule 1)
        {VT_BYTE_ARRAY, 30, VT_BSTR, 20, false},
        // 3 and 4: reals
        {VT_UI8, 0, VT_R8, 0, true},
        {VT_CY, 0, VT_R8, 0, true},
        {VT_I4, 0, VT_R4, 0, true},
        {VT_R8, 0, VT_R4, 0, false},
        {VT_BSTR, 10, VT_R8, 0, false},
        // 5: R4 with currency and decimal, both ways
        {VT_R4, 0, VT_CY, 0, true},
        {VT_CY, 0, VT_R4, 0, true},
        {VT_R4, 0, VT_DECIMAL, 0, true},
        {VT_DECIMAL, 0, VT_R4, 0, true},
        {VT_R8, 0, VT_CY, 0, false},
        // 6 to 10: integers
        {VT_BOOL, 0, VT_I1, 0, true},
        {VT_BOOL, 0, VT_I2, 0, true},
        {VT_BOOL, 0, VT_I4, 0, false},
        {VT_BOOL, 0, VT_I8, 0, true},
        {VT_BOOL, 0, VT_UI8, 0, true},
        {VT_I1, 0, VT_I2, 0, true},
        {VT_UI1, 0, VT_I2, 0, true},
        {VT_UI2, 0, VT_I2, 0, false},
        {VT_I2, 0, VT_I4, 0, true},
        {VT_UI2, 0, VT_I4, 0, true},
        {VT_I4, 0, VT_I2, 0, false},
        {VT_UI4, 0, VT_I4, 0, false},
        {VT_UI4, 0, VT_I8, 0, true},
        {VT_UI8, 0, VT_I8, 0, false},
        {VT_UI8, 0, VT_UI8, 0, true},
        {VT_I8, 0, VT_UI8, 0, true},
        {VT_I4, 0, VT_BOOL, 0, false},
        // 11 and 12: dates and their 19-character text
        {VT_DATE, 0, VT_BSTR, 19, true},
        {VT_DATE, 0, VT_BSTR, 20, false},
        {VT_DATE, 0, VT_BSTR, 0, false},
        {VT_BSTR, 19, VT_DATE, 0, true},
        {VT_BSTR, 18, VT_DATE, 0, false},
    };
    for (const auto& c : cases) {
        // Labels a failure with both sides, e.g. a BSTR 10 to BSTR 20 case shows the two vartype
        // numbers with 10 and 20 in parentheses.
        SCOPED_TRACE(testing::Message() << c.source_vt << "(" << c.source_size << ") -> " << c.dest_vt << "("
                                        << c.dest_size << ")");
        EXPECT_EQ(column(c.source_vt, c.source_size).conform_to(column(c.dest_vt, c.dest_size)), c.conforms);
    }
}

// Builds an owning schema (constructor argument true) that holds a heap copy of each descriptor,
// so the initializer list's temporaries can go away.
std::unique_ptr<udb_schema> make_schema(std::initializer_list<t_ftd> columns) {
    auto schema = std::make_unique<udb_schema>(true);
    for (const t_ftd& descriptor : columns) schema->push_back(std::make_unique<t_ftd>(descriptor));
    return schema;
}

// Columns are matched by position with names ignored, and the counts must be equal in both
// directions. Swapping the columns fails because the I2 column would then meet BSTR, which rule 3
// refuses.
TEST(UdbSchema, ConformityByPosition) {
    EXPECT_TRUE(make_schema({})->conform_to(*make_schema({})));
    EXPECT_FALSE(make_schema({})->conform_to(*make_schema({column(VT_I4)})));
    auto source = make_schema({column(VT_I2, 0, "a"), column(VT_BSTR, 10, "b")});
    EXPECT_TRUE(source->conform_to(*make_schema({column(VT_I4, 0, "x"), column(VT_BSTR, 0, "y")})));
    EXPECT_FALSE(source->conform_to(*make_schema({column(VT_BSTR, 0, "b"), column(VT_I4, 0, "a")})));
    EXPECT_FALSE(make_schema({column(VT_I4), column(VT_I4)})->conform_to(*make_schema({column(VT_I4)})));
}

TEST(UdbSchema, LookupsIgnoreLetterCase) {
    // "name" and "NAME" differ only in case, so each lookup finds the first of them, the BSTR
    // column of size 10.
    auto schema = make_schema({t_ftd(10, "name", VT_BSTR, false, false), t_ftd(4, "NAME", VT_I4, false, true),
                               t_ftd(4, "id", VT_I4, true, true)});
    EXPECT_TRUE(schema->find_field("NAME"));
    EXPECT_FALSE(schema->find_field("nam"));
    EXPECT_EQ(&schema->get_field("Name"), &(*schema)[0]);  // the first match
    EXPECT_EQ(schema->get_field_size("NAME"), 10u);
    EXPECT_EQ(schema->get_field_type("Id"), VT_I4);
    EXPECT_TRUE(schema->is_field_auto("ID"));
    // False although "NAME" is auto, because the lookup stops at the first column, "name", which
    // is not.
    EXPECT_FALSE(schema->is_field_auto("name"));
}

TEST(UdbSchema, InternalErrors) {
    // Each failed lookup raises the internal error with module "udb_sche" and its own line number,
    // which expect_internal_error checks.
    auto schema = make_schema({column(VT_I4, 0, "a")});
    expect_internal_error([&] { schema->get_field("b"); }, "udb_sche", 244);
    expect_internal_error([&] { schema->get_field_size("b"); }, "udb_sche", 274);
    expect_internal_error([&] { schema->get_field_type("b"); }, "udb_sche", 290);
    expect_internal_error([&] { schema->is_field_auto("b"); }, "udb_sche", 307);
    // Index 1 is past the only column.
    EXPECT_THROW((*schema)[1], tk_mail_assertion);
    t_ftd outside = column(VT_I4);
    EXPECT_THROW(schema->push_back(outside),
                 tk_mail_assertion);  // an owning schema takes no borrowed one
    udb_schema borrowing(false);
    // The ownership rules run both ways: a borrowing schema refuses an owned descriptor, just as
    // the owning schema above refuses a borrowed one.
    EXPECT_THROW(borrowing.push_back(std::make_unique<t_ftd>(outside)), tk_mail_assertion);
}

TEST(UdbSchema, BorrowingSchemaLeavesDescriptorsAlive) {
    auto owner = make_schema({column(VT_I4, 0, "a"), column(VT_BSTR, 5, "b")});
    {
        udb_schema borrowing(false);
        // Adds references to the owner's descriptors; the borrowing schema is destroyed at the end
        // of this block.
        for (t_ftd* descriptor : *owner) borrowing.push_back(*descriptor);
        EXPECT_EQ(borrowing.size(), 2u);
        // Same address, so the borrowing schema holds the owner's descriptor rather than a copy.
        EXPECT_EQ(&borrowing[1], &(*owner)[1]);
    }
    EXPECT_EQ((*owner)[1].name, "b");  // still alive (the sanitizer build checks the reads)
}

}  // namespace
