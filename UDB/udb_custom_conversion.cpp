/*
 * Answers the writers' custom-conversion questions by walking the process-wide registry's rules in
 * registration order. Each entry point hands a lambda with its check to first_accepting, which
 * returns the first rule that accepts. The is_acceptable functions only test whether such a rule
 * exists. The handle functions call that rule's conversion method, or return an empty string or
 * null when no rule accepts.
 */
#include "udb_custom_conversion.h"

#include "ole_variant.h"
#include "tk_exception.h"
#include "tk_trace.h"

namespace {

// The first rule (in registration order) for which `accepts` answers true, or null. The
// registry is looked up again after each rule is asked, since a rule could remove it.
template <class Accepts>
const custom_rule* first_accepting(Accepts accepts) {
    udb_custom_registry* registry = udb_custom_registry::instance_or_null();
    if (!registry) return nullptr;
    for (size_t rule_idx = 0; rule_idx < registry->rules.size(); ++rule_idx) {
        const custom_rule* rule = registry->rules[rule_idx].get();
        // A null entry in `rules` counts as not accepting and is passed over.
        const bool accepted = rule && accepts(*rule);
        // Re-read after each check: if the registry is gone, the internal error is raised even
        // when this rule accepted, so a rule is never returned after the registry that held it has
        // disappeared.
        registry = udb_custom_registry::instance_or_null();
        if (!registry) throw tk_mail_assertion("tk_singl", 66);
        if (accepted) return rule;
    }
    return nullptr;
}

}  // namespace

bool udb_custom_conversion::is_acceptable1(const t_ftd& field) {
    trace(1, "udb_custom_conversion::is_acceptable1");
    return first_accepting([&](const custom_rule& rule) { return rule.accepts_field(field); }) != nullptr;
}

bool udb_custom_conversion::is_acceptable2(const ole_variant& value) {
    trace(1, "udb_custom_conversion::is_acceptable2");
    return first_accepting([&](const custom_rule& rule) { return rule.accepts_value(value); }) != nullptr;
}

std::string udb_custom_conversion::handle1(const t_ftd& field) {
    trace(1, "udb_custom_conversion::handle1");
    // Chooses with the same accepts_field check as is_acceptable1, so a writer that was told true
    // gets the text of the rule that answered it, provided the rules did not change in between.
    const custom_rule* rule = first_accepting([&](const custom_rule& r) { return r.accepts_field(field); });
    return rule ? rule->field_type(field) : std::string();
}

void* udb_custom_conversion::handle1_1(const t_ftd& field, void* column_desc) {
    trace(1, "udb_custom_conversion::handle1_1");
    const custom_rule* rule = first_accepting([&](const custom_rule& r) { return r.accepts_field(field); });
    return rule ? rule->fill_column_desc(field, column_desc) : nullptr;
}

std::string udb_custom_conversion::handle2(const ole_variant& value) {
    trace(1, "udb_custom_conversion::handle2");
    const custom_rule* rule = first_accepting([&](const custom_rule& r) { return r.accepts_value(value); });
    return rule ? rule->value_literal(value) : std::string();
}
