// udb_record: one row, an owned ordered list of named values.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "udb_field.h"

//! The fields are in the order the reader delivered the columns (the schema order for every
//! reader of this system); consumers that need a particular column look it up by name. The
//! record owns its fields. Engine-specific records derive from it and are destroyed through
//! the base. Not copyable; not shared between threads.
class udb_record {
public:
    std::vector<std::unique_ptr<udb_field>> fields;

    udb_record() = default;
    virtual ~udb_record();
    udb_record(const udb_record&) = delete;
    udb_record& operator=(const udb_record&) = delete;

    //! A copy of the record: plain udb_field copies of its fields (names, sizes, values).
    std::unique_ptr<udb_record> clone() const;
    //! Appends a field the record takes over; returns it. REQUIRES: not null.
    udb_field& add_field(std::unique_ptr<udb_field> field);
    size_t size() const { return fields.size(); }
    //! Positional access; out of range raises tk_mail_assertion.
    udb_field& operator[](size_t position) const;

    //! True when some field has this name (ASCII case ignored, tk_iequal).
    bool find_field(std::string_view name) const;
    //! The first field with this name; a missing name raises tk_mail_assertion ("udb_rec" 49).
    udb_field& get_field(std::string_view name) const;
};
