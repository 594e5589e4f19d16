/*
 * Resolves source names to destination names: t_names_map scans its own pairs one by one, and
 * udb_names_map sends table names to table_map and column names to the field map stored under the
 * exact table name. Each lookup returns the input unchanged when nothing matches.
 */
#include "udb_names_map.h"

#include "tk_trace.h"
#include "tk_util.h"

void t_names_map::add(const std::string& source, const std::string& destination) {
    trace(1, "t_names_map::add(%s,%s)", source.c_str(), destination.c_str());
    emplace(source, destination);  // an existing source name keeps its pair
}

std::string t_names_map::get_mapped_name(std::string_view name, bool b_case_sensitive) const {
    // Copied because a string_view need not end in a null byte, and the trace needs c_str().
    std::string text(name);
    trace(1, "t_names_map::get_mapped_name(%s)", text.c_str());
    // A linear scan rather than find(), since a case-insensitive match can be any key. With keys
    // "ID" and "id" and name "Id", "ID" wins because it sorts first byte-wise.
    for (const auto& [source, destination] : *this) {
        if (b_case_sensitive ? source == name : tk_iequal(source, name)) {
            trace(1, "Got mapped name: %s", destination.c_str());
            return destination;
        }
    }
    return text;
}

void udb_names_map::add_fn_map(const std::string& table, const t_names_map& field_map) {
    trace(2, "udb_names_map::add_fn_map(%s)", table.c_str());
    field_maps.emplace(table, field_map);
}

std::string udb_names_map::get_tn_mapped_name(std::string_view table, bool b_case_sensitive) const {
    std::string text(table);
    trace(1, "udb_names_map::get_tn_mapped_name(%s)", text.c_str());
    return table_map.get_mapped_name(table, b_case_sensitive);
}

std::string udb_names_map::get_fn_mapped_name(std::string_view table, std::string_view field,
                                              bool b_case_sensitive) const {
    std::string table_text(table);
    std::string field_text(field);
    trace(1, "udb_names_map::get_fn_mapped_name(%s,%s)", table_text.c_str(), field_text.c_str());
    auto found = field_maps.find(table_text);
    if (found == field_maps.end()) return field_text;
    return found->second.get_mapped_name(field, b_case_sensitive);
}
