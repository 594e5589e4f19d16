// udb_field: one value of a record, with the name of its column.
#pragma once

#include <cstdint>
#include <string>

#include "ole_variant.h"

//! A field is a variant value (its type tag is `get_vartype()`) plus the column name and the
//! length the reader delivered. Engine-specific fields derive from it and add only their
//! construction; they may override to_string.
class udb_field : public ole_variant {
public:
    int32_t size = 0;  //!< length of the value as delivered (bytes or characters; informational)
    std::string name;  //!< column the value belongs to

    udb_field(std::string name, int32_t size, const ole_variant& value);
    udb_field(std::string name, int32_t size, ole_variant&& value);
    udb_field(const udb_field&) = default;
    udb_field& operator=(const udb_field&) = default;
    ~udb_field() override;
};
