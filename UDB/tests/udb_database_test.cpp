// Databases (table list, base operations) and the names maps.
#include "udb_database.h"

#include <gtest/gtest.h>

#include "udb_test_util.h"

namespace {

// Supplies only the two abstract table operations, each answering nullptr, so the test exercises
// only the base class's own behaviour.
class plain_database : public udb_database {
public:
    plain_database() : udb_database("shop", udb_mode_keep) {}
    std::unique_ptr<udb_recordset> create_table(const std::string&, const udb_schema&, const udb_indexes&) override {
        return nullptr;
    }
    std::unique_ptr<udb_recordset> get_table(const std::string&, int32_t) override { return nullptr; }
};

TEST(UdbDatabase, TableListAndBaseOperations) {
    plain_database database;
    // The mode given to the constructor is stored as it is; udb_mode_keep compares equal to 8.
    EXPECT_EQ(database.mode, 8);
    EXPECT_FALSE(database.is_table_exist("orders"));
    // The list may hold a name twice. Lookups ignore case, so "ORDERS" and "items" match, while
    // "order" is only a prefix and does not.
    database.tables = {"orders", "Items", "orders"};
    EXPECT_TRUE(database.is_table_exist("ORDERS"));
    EXPECT_TRUE(database.is_table_exist("items"));
    EXPECT_FALSE(database.is_table_exist("order"));

    EXPECT_TRUE(database.delete_tab("ORDERS"));  // the first equal name goes, the rest move up
    EXPECT_EQ(database.tables, (std::vector<std::string>{"Items", "orders"}));
    // Deleting a name that is not in the list, and running a query on the base class, are internal
    // errors, not false results.
    expect_internal_error([&] { database.delete_tab("missing"); }, "udb_db", 44);
    expect_internal_error([&] { database.query("SELECT 1"); }, "udb_db", 70);
    database.create_relationships(udb_relationships{});  // does nothing
    EXPECT_TRUE(database.relationships.empty());
}

// When a name is added twice, the first pair stays. A case-sensitive lookup needs an exact match;
// a lookup without case picks the byte-wise first of the names that are equal without case.
// Unknown names come back unchanged.
TEST(TNamesMap, MappedNames) {
    t_names_map empty;
    EXPECT_EQ(empty.get_mapped_name("order", false), "order");

    t_names_map map;
    map.add("Order", "Order_");
    map.add("Order", "Other");  // the first pair stays
    map.add("order", "order_2");
    map.add("Alpha", "Alpha_");
    struct {
        const char* name;
        bool case_sensitive;
        const char* mapped;
    } cases[] = {
        {"Order", true, "Order_"},  {"order", true, "order_2"}, {"ORDER", true, "ORDER"},
        {"ORDER", false, "Order_"},  // "Order" sorts before "order" byte-wise and wins
        {"alpha", false, "Alpha_"}, {"alpha", true, "alpha"},   {"beta", false, "beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.get_mapped_name(c.name, c.case_sensitive), c.mapped);
    }
}

// Field maps are kept per table, and a second map for the same table is ignored.
TEST(UdbNamesMap, TableAndFieldMaps) {
    udb_names_map names;
    EXPECT_EQ(names.get_tn_mapped_name("orders", false), "orders");
    t_names_map columns;
    columns.add("select", "select_");
    names.add_fn_map("orders", columns);
    t_names_map other;
    other.add("select", "ignored");
    names.add_fn_map("orders", other);  // the first map stays

    EXPECT_EQ(names.get_fn_mapped_name("orders", "SELECT", false), "select_");
    EXPECT_EQ(names.get_fn_mapped_name("orders", "SELECT", true), "SELECT");
    // The table name is matched exactly, so "ORDERS" finds no map, while the field name follows
    // the case flag.
    EXPECT_EQ(names.get_fn_mapped_name("ORDERS", "select", false),
              "select");  // table found exactly
    EXPECT_EQ(names.get_fn_mapped_name("items", "select", false), "select");

    // The table map is an ordinary t_names_map and is filled directly.
    names.table_map.add("Order Details", "Order_Details");
    EXPECT_EQ(names.get_tn_mapped_name("order details", false), "Order_Details");
}

}  // namespace
