// t_names_map and udb_names_map: source names to the names objects were created under.
#pragma once

#include <map>
#include <string>
#include <string_view>

//! Source name -> destination name, ordered by the source name compared byte-wise. The order
//! decides which of several source names equal without case wins a case-insensitive lookup.
class t_names_map : public std::map<std::string, std::string> {
public:
    //! Inserts the pair; a source name already present (exact) keeps its first destination.
    void add(const std::string& source, const std::string& destination);
    //! The destination of the first pair (in map order) whose source equals `name`, exactly
    //! when `b_case_sensitive`, otherwise with ASCII case ignored; `name` itself when none.
    std::string get_mapped_name(std::string_view name, bool b_case_sensitive) const;
};

//! The names maps of one database: one map of table names, and for every created table the
//! map of its column names.
class udb_names_map {
public:
    t_names_map table_map;                          //!< table names (stays empty in this system)
    std::map<std::string, t_names_map> field_maps;  //!< table name (byte-wise) -> column names

    //! Stores a copy of `field_map` for the table; a table that already has one keeps it.
    void add_fn_map(const std::string& table, const t_names_map& field_map);
    //! The destination name of a table (table_map.get_mapped_name).
    std::string get_tn_mapped_name(std::string_view table, bool b_case_sensitive) const;
    //! The destination name of a column: the table's field map is found by exact table name;
    //! without one the field comes back unchanged.
    std::string get_fn_mapped_name(std::string_view table, std::string_view field, bool b_case_sensitive) const;
};
