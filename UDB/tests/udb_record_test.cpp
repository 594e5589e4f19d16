// Records own their fields; recordsets of the base class have no rows and keep unique indexes.
#include <gtest/gtest.h>

#include "udb_recordset.h"
#include "udb_test_util.h"

namespace {

// Counts its own destruction through a shared counter, so the test can see that the record deletes
// every field it was given.
class counted_field : public udb_field {
public:
    counted_field(const char* name, int* destroyed) : udb_field(name, 1, ole_variant(1)), destroyed_(destroyed) {}
    ~counted_field() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(UdbRecord, OwnsItsFields) {
    int destroyed = 0;
    {
        udb_record record;
        record.add_field(std::make_unique<counted_field>("a", &destroyed));
        record.add_field(std::make_unique<counted_field>("b", &destroyed));
        EXPECT_EQ(record.size(), 2u);
    }
    EXPECT_EQ(destroyed, 2);
}

// Field names are found without case, and of two names that are equal without case the first
// answers.
TEST(UdbRecord, FindFieldReturnsTheFirstMatch) {
    udb_record record;
    record.add_field(std::make_unique<udb_field>("Price", 8, ole_variant(1.5)));
    record.add_field(std::make_unique<udb_field>("PRICE", 8, ole_variant(2.5)));
    EXPECT_TRUE(record.find_field("price"));
    EXPECT_FALSE(record.find_field("cost"));
    EXPECT_EQ(record.get_field("price").to_string(), ole_variant(1.5).to_string());
    EXPECT_EQ(record[1].get_vartype(), VT_R8);
    // An unknown name is an internal error, while an index past the end throws tk_mail_assertion.
    expect_internal_error([&] { record.get_field("cost"); }, "udb_rec", 49);
    EXPECT_THROW(record[2], tk_mail_assertion);
}

// The variant keeps embedded zero bytes: a 3-byte string with a zero in the middle stays 3 long. A
// copy keeps the field's name and size.
TEST(UdbField, IsAVariantWithAName) {
    udb_field field("note", 3, ole_variant(std::string("a\0b", 3)));
    EXPECT_EQ(field.get_vartype(), VT_BSTR);
    EXPECT_EQ(field.to_string().size(), 3u);
    udb_field copy(field);
    EXPECT_EQ(copy.name, "note");
    EXPECT_EQ(copy.size, 3);
}

// Implements only append_record, so the cursor and the index handling come from the base class.
class plain_recordset : public udb_recordset {
public:
    plain_recordset() : udb_recordset("t", true) {}
    void append_record(const udb_record&) override {}
};

// On the base recordset, reset, next and prev leave the cursor at the end, get_item answers
// nullptr and the row count stays 0.
TEST(UdbRecordset, BaseCursorIsAtEnd) {
    plain_recordset table;
    EXPECT_TRUE(table.is_eof());
    table.reset();
    table.next();
    table.prev();
    EXPECT_TRUE(table.is_eof());
    EXPECT_EQ(table.get_item(), nullptr);
    EXPECT_EQ(table.rec_count, 0);
    EXPECT_TRUE(table.schema.b_owns);
}

// add_index drops an index whose name equals an existing one without case, even when its fields
// differ; the first index stays.
TEST(UdbRecordset, AddIndexKeepsNamesUnique) {
    plain_recordset table;
    table.clean_indexes();  // harmless when empty
    table.add_index(udb_index("PK_t", true, true, {"id"}));
    table.add_index(udb_index("pk_T", false, false, {"other"}));
    table.add_index(udb_index("IX_name", false, false, {"name"}));
    ASSERT_EQ(table.indexes.size(), 2u);
    EXPECT_EQ(table.indexes[0].fields, std::vector<std::string>{"id"});
    table.clean_indexes();
    EXPECT_TRUE(table.indexes.empty());
}

}  // namespace
