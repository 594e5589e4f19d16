// Index and foreign-key lookups, equality of foreign keys and generated foreign-key names.
#include "udb_index.h"

#include <gtest/gtest.h>

#include "udb_relationship.h"
#include "udb_test_util.h"

namespace {

using names = std::vector<std::string>;

// True when the given names, compared without case, are the index's leading fields in order. An
// empty list is a prefix of any index, even a default one. The false cases: {"b"} skips the first
// field, {"a","c"} skips the middle one, and four names are more than the index has.
TEST(UdbIndex, ConsistsOfLeadingFields) {
    const udb_index index("IX", false, false, {"a", "b", "c"});
    struct {
        names given;
        bool consists;
    } cases[] = {
        {{}, true},
        {{"A"}, true},
        {{"a", "B"}, true},
        {{"a", "b", "c"}, true},
        {{"b"}, false},
        {{"a", "c"}, false},
        {{"a", "b", "c", "d"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(index.consists_of_fields(c.given), c.consists);
    }
    EXPECT_TRUE(udb_index().consists_of_fields({}));
}

// Index names are matched without case, both by get_index and by is_acceptable_name, which is true
// only when no index already has the name.
TEST(UdbIndexes, Lookups) {
    udb_indexes indexes;
    // An empty list of indexes has no index on any fields, not even on the empty list.
    EXPECT_FALSE(indexes.has_index_on_fields({}));
    EXPECT_TRUE(indexes.is_acceptable_name(""));
    indexes.push_back(udb_index("PK_orders", true, true, {"id"}));
    indexes.push_back(udb_index("IX_name", false, false, {"name", "city"}));

    EXPECT_EQ(indexes.get_index("pk_ORDERS").fields, names{"id"});
    EXPECT_FALSE(indexes.is_acceptable_name("ix_NAME"));
    EXPECT_TRUE(indexes.is_acceptable_name("IX_city"));
    EXPECT_TRUE(indexes.has_index_on_fields({"NAME"}));
    // has_index_on_fields applies the leading-field rule, so "city", the second field of IX_name,
    // finds no index.
    EXPECT_FALSE(indexes.has_index_on_fields({"city"}));

    // Index fields are compared exactly.
    EXPECT_TRUE(indexes.is_idx_field("name", false));
    EXPECT_FALSE(indexes.is_idx_field("Name", false));
    // With the flag set, only "id" is found, the field of the index built with both flags true;
    // "name" belongs to an index built with both false.
    EXPECT_FALSE(indexes.is_idx_field("name", true));
    EXPECT_TRUE(indexes.is_idx_field("id", true));
    // An unknown index name is an internal error, not an empty index.
    expect_internal_error([&] { indexes.get_index("IX_missing"); }, "udb_idx", 126);
}

// A foreign key from fk_table to pk_table with the given field lists, built without a name.
udb_relationship key(const char* fk_table, const char* pk_table, names fk_flds, names pk_flds) {
    return udb_relationship(fk_table, pk_table, std::move(fk_flds), std::move(pk_flds), "");
}

// Equality ignores the key's name, the primary key name and the trailing text, as the second case
// shows, and it ignores the order of the field pairs as long as they stay paired. Table and field
// names are compared exactly. Changing the length of either list, or the pairing ({"id","id"}),
// breaks equality.
TEST(UdbRelationship, Equality) {
    const udb_relationship base("FK_1", "PK_orders", "items", "orders", {"order_id", "line"}, {"id", "line"}, "");
    struct {
        udb_relationship other;
        bool equal;
    } cases[] = {
        {key("items", "orders", {"line", "order_id"}, {"line", "id"}), true},  // order ignored
        {udb_relationship("other", "", "items", "orders", {"order_id", "line"}, {"id", "line"}, "ON DELETE CASCADE"),
         true},
        {key("Items", "orders", {"order_id", "line"}, {"id", "line"}), false},
        {key("items", "ORDERS", {"order_id", "line"}, {"id", "line"}), false},
        {key("items", "orders", {"order_id"}, {"id", "line"}), false},
        {key("items", "orders", {"order_id", "line"}, {"id"}), false},
        {key("items", "orders", {"Order_id", "line"}, {"id", "line"}), false},
        {key("items", "orders", {"order_id", "line"}, {"id", "id"}), false},
    };
    for (size_t case_idx = 0; case_idx < std::size(cases); ++case_idx) {
        SCOPED_TRACE(case_idx);
        EXPECT_EQ(base == cases[case_idx].other, cases[case_idx].equal);
    }
}

TEST(UdbRelationships, LookupsAndFind) {
    udb_relationships keys;
    // With no keys stored, every name is acceptable, the empty one included.
    EXPECT_TRUE(keys.is_acceptable_name(""));
    EXPECT_TRUE(keys.is_acceptable_name("anything"));
    udb_relationship first = key("items", "orders", {"order_id"}, {"id"});
    first.name = "FK_orders_items";
    keys.push_back(first);
    EXPECT_EQ(keys.get_index("fk_ORDERS_items").fk_table, "items");
    EXPECT_FALSE(keys.is_acceptable_name("FK_ORDERS_ITEMS"));
    // find uses equality, so a copy built without a name still finds the stored key, and a
    // different primary table does not.
    EXPECT_TRUE(keys.find(key("items", "orders", {"order_id"}, {"id"})));
    EXPECT_FALSE(keys.find(key("items", "customers", {"order_id"}, {"id"})));
    expect_internal_error([&] { keys.get_index("FK_missing"); }, "udb_rel", 122);
}

// The base name is "FK_" followed by the primary table and the foreign table. While a stored key
// has the name, the generator alternately appends "_" and a digit, and the digits go 1, 2, 3 and
// then start over at 1.
TEST(UdbRelationships, GeneratedNamesCycleTheirSuffixes) {
    const udb_relationship wanted = key("b", "a", {"x"}, {"y"});
    const char* const expected[] = {"FK_a_b",      "FK_a_b_",      "FK_a_b_1",      "FK_a_b_1_",     "FK_a_b_1_2",
                                    "FK_a_b_1_2_", "FK_a_b_1_2_3", "FK_a_b_1_2_3_", "FK_a_b_1_2_3_1"};
    udb_relationships keys;
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        const std::string generated = keys.gen_relship_name(wanted);
        EXPECT_EQ(generated, name);
        udb_relationship stored = wanted;
        stored.name = generated;
        // Only names already stored count as taken, so each generated name is pushed back before
        // the next call.
        keys.push_back(stored);  // the caller stores the name; the generator never does
    }
    EXPECT_EQ(keys.size(), std::size(expected));

    udb_relationships existing;
    udb_relationship upper = key("items", "orders", {"x"}, {"y"});
    upper.name = "fk_ORDERS_items";
    existing.push_back(upper);
    // The stored name differs from "FK_orders_items" only in case and still counts as taken, so
    // the next form with "_" is generated.
    EXPECT_EQ(existing.gen_relship_name(key("items", "orders", {"x"}, {"y"})), "FK_orders_items_");
}

}  // namespace
