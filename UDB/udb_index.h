// udb_index and udb_indexes: the indexes of one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

//! One index; a plain value, copied whole into collections.
struct udb_index {
    std::string name;                 //!< index name (for a primary key, the name the source gives)
    bool b_unique = false;            //!< unique index
    bool b_primary = false;           //!< the table's primary key
    std::vector<std::string> fields;  //!< column names in key order
    //! Per field of `fields`: a descending key part. Empty: every part ascending.
    std::vector<bool> descending;
    //! A filtered index's condition as the source stores it ("([deleted]=(0))"); empty: none.
    std::string filter;
    //! Columns the source's index carries beside its key (INCLUDE); no destination has them.
    std::vector<std::string> included;

    udb_index() = default;
    udb_index(std::string name, bool b_unique, bool b_primary, std::vector<std::string> fields);

    //! True when the index's leading columns are exactly `names`, in order (ASCII case ignored).
    //! An empty list is consisted of by every index.
    bool consists_of_fields(const std::vector<std::string>& names) const;

    friend bool operator==(const udb_index&, const udb_index&) = default;
};

//! The indexes of one table, in the order they were added; a vector of values (push_back,
//! positional access, iteration).
class udb_indexes : public std::vector<udb_index> {
public:
    using std::vector<udb_index>::vector;

    //! The first index with this name (ASCII case ignored); a missing name raises
    //! tk_mail_assertion ("udb_idx" 126).
    const udb_index& get_index(std::string_view name) const;
    udb_index& get_index(std::string_view name);
    //! True when no index has this name yet (ASCII case ignored).
    bool is_acceptable_name(std::string_view name) const;
    //! True when some index consists_of_fields(names).
    bool has_index_on_fields(const std::vector<std::string>& names) const;
    //! True when the column (compared exactly) takes part in some index; only primary keys
    //! count when `b_primary_only` is set.
    bool is_idx_field(std::string_view column, bool b_primary_only) const;
};
