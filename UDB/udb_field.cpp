/*
 * Builds fields by copying or moving the value into the ole_variant base, then storing the size
 * and column name.
 */
#include "udb_field.h"

udb_field::udb_field(std::string name, int32_t size, const ole_variant& value)
    : ole_variant(value), size(size), name(std::move(name)) {}

udb_field::udb_field(std::string name, int32_t size, ole_variant&& value)
    : ole_variant(std::move(value)), size(size), name(std::move(name)) {}

udb_field::~udb_field() = default;
