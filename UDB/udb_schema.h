// udb_schema: the columns of one table, in column order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "t_ftd.h"

//! An ordered list of column descriptors. A descriptor's position is the column's ordinal.
//! Names need not be unique; lookups return the first match. Lookups by name compare ASCII
//! letters without case and every other byte exactly (tk_iequal).
//!
//! Ownership follows `b_owns`, fixed at construction: an owning schema deletes its descriptors
//! when destroyed (descriptors are added as std::unique_ptr); a borrowing schema only refers to
//! descriptors that belong to someone else and must outlive it (added by reference).
//! Not copyable. Not shared between threads while it changes.
class udb_schema {
public:
    explicit udb_schema(bool b_owns);
    virtual ~udb_schema();
    udb_schema(const udb_schema&) = delete;
    udb_schema& operator=(const udb_schema&) = delete;

    //! True: the schema deletes its descriptors; false: they belong to someone else.
    const bool b_owns;

    //! Appends a descriptor the schema takes over. REQUIRES: an owning schema (otherwise
    //! tk_mail_assertion) and a non-null descriptor. Returns the stored descriptor.
    t_ftd& push_back(std::unique_ptr<t_ftd> descriptor);
    //! Appends a descriptor owned elsewhere. REQUIRES: a borrowing schema (otherwise
    //! tk_mail_assertion); the descriptor outlives the schema.
    t_ftd& push_back(t_ftd& borrowed);
    //! Removes every descriptor (deleting them when owning).
    void clear();

    size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    //! Positional access; an out-of-range position raises tk_mail_assertion.
    t_ftd& operator[](size_t position) const;
    t_ftd& at(size_t position) const { return (*this)[position]; }
    //! Iteration over the descriptor pointers, in column order.
    std::vector<t_ftd*>::const_iterator begin() const { return fields_.begin(); }
    std::vector<t_ftd*>::const_iterator end() const { return fields_.end(); }

    //! True when a descriptor has this name.
    bool find_field(std::string_view name) const;
    //! The first descriptor with this name. A missing name is an internal error
    //! (tk_mail_assertion "udb_sche" 244): ask the boolean find_field first.
    t_ftd& get_field(std::string_view name) const;
    //! `size`, `vartype`, `b_auto` of the named column; a missing name raises tk_mail_assertion
    //! ("udb_sche" 274, 290, 307).
    uint32_t get_field_size(std::string_view name) const;
    uint16_t get_field_type(std::string_view name) const;
    bool is_field_auto(std::string_view name) const;

    //! Column-by-column conformity of this (source) schema to `destination`: same column
    //! count and every source column conforms to the destination column at the same position
    //! (t_ftd::conform_to). Never raises.
    bool conform_to(const udb_schema& destination) const;

private:
    std::vector<t_ftd*> fields_;
};
