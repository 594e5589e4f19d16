// mss_table_names: the names under which a source database lists its tables.
//
// A server may hold tables of the same name under different owners (dbo.Regions and
// sales.Regions). Each must be listed under a name of its own, or the conversion would read the
// first one twice and the other never. The first listed table of a name keeps its bare name;
// every later table whose name equals an earlier table's name (ASCII case ignored) is listed as
// "owner.table". The foreign keys read from the catalogue name their tables by the same rule,
// so that a key points at the table the conversion knows under that name.
//
// Filled once when the database is opened, then only read; owned by the database and borrowed
// by its tables. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class mss_table_names {
public:
    struct entry {
        std::string owner;   //!< owner (schema) as the catalogue gives it
        std::string table;   //!< table name as the catalogue gives it
        std::string listed;  //!< the name the database lists it under
    };

    //! Appends a table in listing order; returns the name it is listed under.
    const std::string& add(const std::string& owner, const std::string& table);
    //! The listed name of (owner, table): the entry equal in both names (exactly, else with
    //! ASCII case ignored); the bare table name for a table that is not listed.
    std::string listed_name(const std::string& owner, const std::string& table) const;

    size_t size() const { return entries.size(); }
    //! REQUIRES: `table_idx` < size() (otherwise tk_mail_assertion).
    const entry& operator[](size_t table_idx) const;

private:
    std::vector<entry> entries;
};
