/*
 * Opens one SQL Server database as a read-only conversion source. The first constructor reads the
 * joined catalogue once when the major version allows, copies its non-table objects and database
 * notices, then walks the driver's table list, dropping tables the catalogue does not describe and
 * registering the rest in table_names. The second constructor copies that state from an opened
 * database, so a parallel connection reads nothing again. get_table maps a listed name back to its
 * index and hands the table's catalogue description to mss_table.
 */
#include "mss_database.h"

#include <utility>

#include "mss_engine.h"
#include "mss_table.h"
#include "odb_meta_data.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

odb_database::odb_database(std::string name, const odb_session_ptr& data_source_ptr, const odb_session_ptr& session_ptr,
                           int32_t mode)
    : udb_database(std::move(name), mode), session(session_ptr), data_source(data_source_ptr) {
    trace(2, "odb_database::ctor");
}

std::unique_ptr<udb_recordset> odb_database::create_table(const std::string&, const udb_schema&, const udb_indexes&) {
    TK_MAIL_ASSERT(false);
    return nullptr;
}

mss_database::mss_database(std::string name, const odb_session_ptr& data_source_ptr, const odb_session_ptr& session_ptr,
                           int32_t mode, int32_t major_version)
    : odb_database(std::move(name), data_source_ptr, session_ptr, mode) {
    trace(2, "mss_database::ctor(%s, major=%d)", this->name.c_str(), major_version);
    this->major_version = major_version;
    // Below major 9 `catalog` stays null: the filter below then keeps every listed table and
    // get_table passes a null description.
    if (major_version >= mss_catalog_min_major) {
        catalog = std::make_shared<const mss_catalog>(mss_read_catalog(mss_session_runner(session), major_version));
        objects = catalog->objects;
        notices_ = catalog->notices;
    }
    // Empty owner and table patterns ask for the tables of every owner; column 1 holds the owner
    // and column 2 the table name.
    odb_tl_meta_data list(session, "", "");
    for (list.reset(); !list.is_eof(); list.next()) {
        udb_record& row = *list.get_item();
        std::string owner = row[1].to_string();
        std::string table = row[2].to_string();
        trace(2, "Got table: (%s, %s)", table.c_str(), owner.c_str());
        // A table shipped by the system (is_ms_shipped) is no user table.
        if (catalog && catalog->find_table(owner, table) == nullptr) {
            trace(2, "Table (%s, %s) is not a user table of the catalogue; left out", table.c_str(), owner.c_str());
            continue;
        }
        // add answers the listed name: the bare name for the first table of that name, owner.table
        // for a later one equal with ASCII case ignored, so dbo.Orders then sales.orders lists the
        // second as sales.orders.
        const std::string& listed = table_names.add(owner, table);
        if (listed != table) trace(2, "Table (%s, %s) listed as %s", table.c_str(), owner.c_str(), listed.c_str());
        // tables, owners and table_names grow together, so one index names the same table in all
        // three.
        tables.push_back(listed);
        owners.push_back(std::move(owner));
    }
    trace(2, "Tables count: %d", static_cast<int>(tables.size()));
}

// tables and objects are base-class members, so they are assigned in the body rather than in the
// initialiser list.
mss_database::mss_database(const mss_database& opened, const odb_session_ptr& session_ptr)
    : odb_database(opened.name, session_ptr, session_ptr, opened.mode),
      owners(opened.owners),
      table_names(opened.table_names),
      catalog(opened.catalog),
      major_version(opened.major_version) {
    trace(2, "mss_database::ctor(%s, again)", name.c_str());
    tables = opened.tables;
    objects = opened.objects;
}

// Uses the catalogue spelling kept in table_names, not the listed name, so a table listed as
// owner.table still becomes [owner].[table].
std::string mss_database::full_name(size_t table_idx) const {
    const mss_table_names::entry& names = table_names[table_idx];
    std::string table = mss_engine::bracket_name(names.table);
    if (names.owner.empty()) return table;
    return mss_engine::bracket_name(names.owner) + "." + table;
}

std::vector<udb_notice> mss_database::take_notices() { return std::exchange(notices_, {}); }

std::unique_ptr<udb_recordset> mss_database::get_table(const std::string& table_name, int32_t open_mode) {
    trace(1, "mss_database::get_table(%s)", table_name.c_str());
    // The first match wins, which is why a later table of a duplicate name is reached only through
    // its owner.table listing.
    for (size_t table_idx = 0; table_idx < tables.size(); ++table_idx) {
        if (!tk_iequal(tables[table_idx], table_name)) continue;
        const mss_catalog_table* described = nullptr;
        if (catalog) {
            const mss_table_names::entry& names = table_names[table_idx];
            described = catalog->find_table(names.owner, names.table);
            if (described == nullptr)
                throw tk_exception("The catalogue does not describe table " + full_name(table_idx) + ".", 0);
        }
        // SQL Server 7.0 has no COUNT_BIG.
        const bool count_big = major_version == 0 || major_version >= 8;
        return std::make_unique<mss_table>(full_name(table_idx), session, open_mode, &relationships, &table_names,
                                           described, count_big);
    }
    TK_MAIL_ASSERT(false);
    return nullptr;
}
