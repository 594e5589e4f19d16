/*
 * Builds and compares foreign keys and manages a database's list of them. Names are matched
 * without ASCII case, keys are compared by tables and column sets, and gen_relship_name derives a
 * free name by growing a base name until is_acceptable_name accepts it.
 */
#include "udb_relationship.h"

#include <algorithm>

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_relationship::udb_relationship(std::string fk_table, std::string pk_table, std::vector<std::string> fk_flds,
                                   std::vector<std::string> pk_flds, std::string fk_options)
    : fk_table(std::move(fk_table)),
      pk_table(std::move(pk_table)),
      fk_options(std::move(fk_options)),
      fk_flds(std::move(fk_flds)),
      pk_flds(std::move(pk_flds)) {}

udb_relationship::udb_relationship(std::string name, std::string pk_name, std::string fk_table, std::string pk_table,
                                   std::vector<std::string> fk_flds, std::vector<std::string> pk_flds,
                                   std::string fk_options)
    : name(std::move(name)),
      pk_name(std::move(pk_name)),
      fk_table(std::move(fk_table)),
      pk_table(std::move(pk_table)),
      fk_options(std::move(fk_options)),
      fk_flds(std::move(fk_flds)),
      pk_flds(std::move(pk_flds)) {}

namespace {
// Exact, case-sensitive membership test that operator== uses on column lists.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

std::string udb_fk_actions(const std::string& on_delete, const std::string& on_update) {
    std::string options;
    for (const auto& [clause, action] : {std::pair{"ON DELETE ", &on_delete}, std::pair{"ON UPDATE ", &on_update}}) {
        // Only these three actions are written, and the match is exact, so "cascade" or "NO
        // ACTION" is skipped. on_delete "CASCADE" with on_update "SET NULL" gives "ON DELETE
        // CASCADE ON UPDATE SET NULL".
        if (*action != "CASCADE" && *action != "SET NULL" && *action != "SET DEFAULT") continue;
        if (!options.empty()) options += ' ';
        options += clause + *action;
    }
    return options;
}

bool udb_relationship::operator==(const udb_relationship& other) const {
    trace(1, "udb_relationship::operator==");
    if (fk_table != other.fk_table || pk_table != other.pk_table) return false;
    // Differing column counts settle the result before any column is looked up.
    if (fk_flds.size() != other.fk_flds.size() || pk_flds.size() != other.pk_flds.size()) return false;
    for (const std::string& field : fk_flds) {
        if (!contains(other.fk_flds, field)) {
            trace(1, "fk_flds are not equal");
            return false;
        }
    }
    for (const std::string& field : pk_flds) {
        if (!contains(other.pk_flds, field)) {
            trace(1, "pk_flds are not equal");
            return false;
        }
    }
    return true;
}

// The result is a reference into the vector, valid until the vector reallocates or the element is
// removed.
const udb_relationship& udb_relationships::get_index(std::string_view name) const {
    std::string text(name);
    trace(1, "udb_relationships::get_index(%s)", text.c_str());
    for (const udb_relationship& relationship : *this)
        if (tk_iequal(relationship.name, name)) return relationship;
    throw tk_mail_assertion("udb_rel", 122);
}

bool udb_relationships::is_acceptable_name(std::string_view name) const {
    std::string text(name);
    trace(1, "udb_relationships::is_acceptable_name(%s)", text.c_str());
    for (const udb_relationship& relationship : *this)
        if (tk_iequal(relationship.name, name)) return false;
    return true;
}

bool udb_relationships::find(const udb_relationship& relationship) const {
    trace(1, "udb_relationships::find");
    for (const udb_relationship& member : *this)
        if (member == relationship) return true;
    return false;
}

std::string udb_relationships::gen_relship_name(const udb_relationship& relationship) const {
    trace(1, "udb_relationships::gen_relship_name");
    static const char* const suffixes[] = {"_", "1", "_", "2", "_", "3"};
    std::string candidate = "FK_" + relationship.pk_table + "_" + relationship.fk_table;
    // Each try appends one suffix, so the candidate strictly grows. With pk_table "orders" and
    // fk_table "lines" the tries are FK_orders_lines, FK_orders_lines_, FK_orders_lines_1,
    // FK_orders_lines_1_, and so on. The list holds finitely many names, so the loop ends.
    for (size_t attempt = 0; !is_acceptable_name(candidate); ++attempt) {
        trace(2, "%s is not acceptable as a FK name", candidate.c_str());
        // attempt % 6 cycles through the six suffixes, starting again with "_" after "3".
        candidate += suffixes[attempt % 6];
    }
    return candidate;
}
