/*
 * Implements name and column lookups over a table's indexes. Index names are compared with
 * tk_iequal, so ASCII case is ignored, and get_index raises an internal error when no index has
 * the name. consists_of_fields tests whether a list of names is a prefix of one index's columns;
 * has_index_on_fields applies that test to each index in turn. is_idx_field, in contrast, compares
 * column names exactly.
 */
#include "udb_index.h"

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_index::udb_index(std::string name, bool b_unique, bool b_primary, std::vector<std::string> fields)
    : name(std::move(name)), b_unique(b_unique), b_primary(b_primary), fields(std::move(fields)) {}

bool udb_index::consists_of_fields(const std::vector<std::string>& names) const {
    trace(1, "udb_index(%s)::consists_of_fields", name.c_str());
    // A list longer than the index cannot be its prefix, e.g. {a, b} against fields {a}; this
    // check also keeps fields[field_idx] in range in the loop below.
    if (names.size() > fields.size()) return false;
    for (size_t field_idx = 0; field_idx < names.size(); ++field_idx)
        if (!tk_iequal(names[field_idx], fields[field_idx])) return false;
    return true;
}

const udb_index& udb_indexes::get_index(std::string_view name) const {
    std::string text(name);
    trace(1, "udb_indexes::get_index(%s)", text.c_str());
    for (const udb_index& index : *this)
        if (tk_iequal(index.name, name)) return index;
    throw tk_mail_assertion("udb_idx", 126);
}

udb_index& udb_indexes::get_index(std::string_view name) {
    // The non-const overload reuses the const lookup; casting the constness away is sound here
    // because *this is not const.
    return const_cast<udb_index&>(static_cast<const udb_indexes&>(*this).get_index(name));
}

// True only when no existing index matches, so a name that differs from an existing one only in
// letter case is refused.
bool udb_indexes::is_acceptable_name(std::string_view name) const {
    std::string text(name);
    trace(1, "udb_indexes::is_acceptable_name(%s)", text.c_str());
    for (const udb_index& index : *this)
        if (tk_iequal(index.name, name)) return false;
    return true;
}

bool udb_indexes::has_index_on_fields(const std::vector<std::string>& names) const {
    trace(1, "udb_indexes::has_index_on_fields");
    for (const udb_index& index : *this)
        if (index.consists_of_fields(names)) return true;
    return false;
}

bool udb_indexes::is_idx_field(std::string_view column, bool b_primary_only) const {
    std::string text(column);
    trace(1, "udb_indexes::is_idx_field(%s)", text.c_str());
    for (const udb_index& index : *this) {
        // With b_primary_only set, only the columns of primary keys are searched.
        if (b_primary_only && !index.b_primary) continue;
        for (const std::string& field : index.fields) {
            if (field == column) {
                trace(1, "index field");
                return true;
            }
        }
    }
    trace(1, "non-index field");
    return false;
}
