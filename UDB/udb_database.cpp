/*
 * Gives the base behaviour that engine implementations inherit: bookkeeping of table names in
 * `tables`, a plan that keeps the source table as given, and collection of foreign-key rename
 * notices. plan_table builds a udb_table_plan whose schema holds copies of the descriptors.
 * create_table(plan) and adopt_table both take such a plan: the first goes through the engine's
 * create_table, while the second only records the table name and its column map. Table names are
 * compared with ASCII case ignored.
 */
#include "udb_database.h"

#include <utility>

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_database::udb_database(std::string name, int32_t mode) : mode(mode), name(std::move(name)) {
    trace(1, "udb_database::ctor(%s)", this->name.c_str());
}

udb_database::~udb_database() { trace(1, "udb_database::dtor"); }

bool udb_database::delete_tab(const std::string& name) {
    trace(1, "udb_database::delete_tab (%s)", name.c_str());
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        if (tk_iequal(*table, name)) {
            // Returns right after the erase, because the erased iterator is no longer valid; only
            // the first matching name is removed.
            tables.erase(table);
            return true;
        }
    }
    throw tk_mail_assertion("udb_db", 44);
}

std::unique_ptr<udb_recordset> udb_database::query(const std::string& /*statement*/) {
    throw tk_mail_assertion("udb_db", 70);
}

std::unique_ptr<udb_table_plan> udb_database::plan_table(const std::string& table_name, const udb_schema& schema,
                                                         const udb_indexes& indexes) {
    auto plan = std::make_unique<udb_table_plan>();
    plan->name = table_name;
    // Each descriptor is copied into a new one held by the plan's schema, so the plan does not
    // point into the caller's schema.
    for (const t_ftd* field : schema) plan->schema.push_back(std::make_unique<t_ftd>(*field));
    plan->indexes = indexes;
    return plan;
}

std::unique_ptr<udb_table_plan> udb_database::plan_table(const std::string& table_name, const udb_schema& schema,
                                                         const udb_indexes& indexes,
                                                         const udb_table_details& /*details*/) {
    // The base ignores the details and plans from the name, schema and indexes alone.
    return plan_table(table_name, schema, indexes);
}

std::unique_ptr<udb_recordset> udb_database::create_table(const udb_table_plan& plan) {
    return create_table(plan.name, plan.schema, plan.indexes);
}

void udb_database::adopt_table(const udb_table_plan& plan) {
    // Adopting the same plan twice lists the table once, but add_fn_map still runs on each call.
    if (!is_table_exist(plan.name)) tables.push_back(plan.name);
    names_map.add_fn_map(plan.name, plan.column_map);
}

void udb_database::create_relationships(const udb_relationships& /*relationships*/) {}

std::vector<std::pair<std::string, udb_notice>> udb_database::take_relationship_notices() {
    // Hands back the notices collected so far and leaves the member empty, so a second call
    // returns nothing until new renames are noted.
    return std::exchange(relationship_notices_, {});
}

void udb_database::note_relationship_name(const udb_relationship& relationship, const std::string& dest_name) {
    // The comparison is exact: a key "fk_a" created as "fk_a" gives no notice, but created as
    // "FK_A" it is noted.
    if (dest_name == relationship.name) return;
    relationship_notices_.emplace_back(
        relationship.fk_table,
        udb_notice{"foreign key '" + relationship.name + "'", "is named '" + dest_name + "'", udb_notice_kind::name});
}

bool udb_database::is_table_exist(std::string_view name) const {
    // Copied into a std::string so trace receives a null-terminated string; a string_view need not
    // end in one.
    std::string text(name);
    trace(1, "udb_database::is_table_exist(%s)", text.c_str());
    for (const std::string& table : tables) {
        trace(1, "Compare with %s", table.c_str());
        if (tk_iequal(table, name)) {
            trace(1, "table exists");
            return true;
        }
    }
    trace(1, "table not found");
    return false;
}

bool udb_database::is_table_unfinished(const std::string& /*name*/) { return false; }
