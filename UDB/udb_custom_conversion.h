// The custom conversion hook: rules that convert a column type or a value by themselves
// instead of the built-in type mapping and literal formatting of the target writers.
//
// Writers ask is_acceptable1 (a column) or is_acceptable2 (a value) and only when it answers
// true call handle1 or handle2 for the text; otherwise they use their built-in behaviour.
// The rules live in one process-wide registry; this system registers none, so with no registry
// (or an empty one) nothing is accepted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "t_ftd.h"
#include "tk_singl.h"

class ole_variant;

//! One conversion rule.
class custom_rule {
public:
    virtual ~custom_rule() = default;
    //! The rule converts this field value.
    virtual bool accepts_value(const ole_variant& value) const = 0;
    //! The rule converts columns described by this descriptor.
    virtual bool accepts_field(const t_ftd& field) const = 0;
    //! The literal to write for the value.
    virtual std::string value_literal(const ole_variant& value) const = 0;
    //! Fills an engine-specific column description; returns the engine's result (opaque).
    virtual void* fill_column_desc(const t_ftd& field, void* column_desc) const = 0;
    //! The column type text to write for the column.
    virtual std::string field_type(const t_ftd& field) const = 0;
};

//! The process-wide registry of rules (a single instance: at most one exists at a time).
//! Rules are asked in the order they were added. Rules are added and the registry is created
//! and destroyed on the main thread before/after conversions run.
class udb_custom_registry : public tk_singl<udb_custom_registry> {
public:
    std::vector<std::unique_ptr<custom_rule>> rules;
};

//! Static entry points; each walks the registry's rules from the first and stops at the first
//! that accepts. When the registry disappears while the rules are asked, tk_mail_assertion
//! ("tk_singl" 66) is raised.
class udb_custom_conversion {
public:
    //! Some rule accepts_field.
    static bool is_acceptable1(const t_ftd& field);
    //! Some rule accepts_value.
    static bool is_acceptable2(const ole_variant& value);
    //! field_type of the first rule that accepts the column; "" when none does.
    static std::string handle1(const t_ftd& field);
    //! fill_column_desc of the first rule that accepts the column; null when none does.
    static void* handle1_1(const t_ftd& field, void* column_desc);
    //! value_literal of the first rule that accepts the value; "" when none does.
    static std::string handle2(const ole_variant& value);
};
