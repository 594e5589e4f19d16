/*
 * Holds column descriptors as raw pointers whose deletion depends on b_owns. The owning push_back
 * takes a unique_ptr and clear deletes; the borrowing push_back stores a reference's address and
 * clear only forgets it. Name lookups share first_named, each getter raising its own code on a
 * miss, and conform_to pairs columns by position.
 */
#include "udb_schema.h"

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_schema::udb_schema(bool b_owns) : b_owns(b_owns) {}

// Going through clear means an owning schema deletes its descriptors here and does not leak them.
udb_schema::~udb_schema() { clear(); }

t_ftd& udb_schema::push_back(std::unique_ptr<t_ftd> descriptor) {
    // Checked before anything is stored, so a call in the wrong mode or with null leaves the
    // schema as it was.
    if (!b_owns || !descriptor) throw tk_mail_assertion("udb_sche", __LINE__);
    fields_.reserve(fields_.size() + 1);  // nothing may throw once the pointer is released
    fields_.push_back(descriptor.release());
    return *fields_.back();
}

// Stores the address of the caller's descriptor; the schema never deletes it.
t_ftd& udb_schema::push_back(t_ftd& borrowed) {
    if (b_owns) throw tk_mail_assertion("udb_sche", __LINE__);
    fields_.push_back(&borrowed);
    return borrowed;
}

void udb_schema::clear() {
    if (b_owns)
        for (t_ftd* descriptor : fields_) delete descriptor;
    fields_.clear();
}

t_ftd& udb_schema::operator[](size_t position) const {
    if (position >= fields_.size()) throw tk_mail_assertion("udb_sche", __LINE__);
    return *fields_[position];
}

bool udb_schema::find_field(std::string_view name) const {
    trace(1, "udb_schema::find_field(%.*s)", static_cast<int>(name.size()), name.data());
    for (const t_ftd* descriptor : fields_) {
        trace(1, "Processing %s", descriptor->name.c_str());
        if (tk_iequal(descriptor->name, name)) return true;
    }
    return false;
}

namespace {
// Returns null on a miss so that each caller can raise its own assertion code.
t_ftd* first_named(const std::vector<t_ftd*>& fields, std::string_view name) {
    for (t_ftd* descriptor : fields)
        if (tk_iequal(descriptor->name, name)) return descriptor;
    return nullptr;
}
}  // namespace

t_ftd& udb_schema::get_field(std::string_view name) const {
    trace(1, "udb_schema::find_field(%.*s)", static_cast<int>(name.size()), name.data());
    t_ftd* descriptor = first_named(fields_, name);
    if (!descriptor) throw tk_mail_assertion("udb_sche", 244);
    return *descriptor;
}

uint32_t udb_schema::get_field_size(std::string_view name) const {
    trace(1, "udb_schema::get_field_size(%.*s)", static_cast<int>(name.size()), name.data());
    t_ftd* descriptor = first_named(fields_, name);
    if (!descriptor) throw tk_mail_assertion("udb_sche", 274);
    return descriptor->size;
}

uint16_t udb_schema::get_field_type(std::string_view name) const {
    trace(1, "udb_schema::get_field_type(%.*s)", static_cast<int>(name.size()), name.data());
    t_ftd* descriptor = first_named(fields_, name);
    if (!descriptor) throw tk_mail_assertion("udb_sche", 290);
    return descriptor->vartype;
}

bool udb_schema::is_field_auto(std::string_view name) const {
    trace(1, "udb_schema::is_field_auto(%.*s)", static_cast<int>(name.size()), name.data());
    t_ftd* descriptor = first_named(fields_, name);
    if (!descriptor) throw tk_mail_assertion("udb_sche", 307);
    return descriptor->b_auto;
}

bool udb_schema::conform_to(const udb_schema& destination) const {
    trace(1, "udb_schema::conform_to");
    // Compared first so that destination[column_idx] below can never be out of range.
    if (size() != destination.size()) {
        trace(2, "Tables are not conformed: src_size=%d, dest_size=%d", static_cast<int>(size()),
              static_cast<int>(destination.size()));
        return false;
    }
    for (size_t column_idx = 0; column_idx < size(); ++column_idx) {
        const t_ftd& source = *fields_[column_idx];
        const t_ftd& dest = destination[column_idx];
        // Stops at the first column that does not conform. The trace numbers columns from 1, so
        // the third column reports #3.
        if (!source.conform_to(dest)) {
            trace(2, "Column #%d doesn't conform (src_vt=%d, src_size=%d, dest_vt=%d, dest_size=%d)",
                  static_cast<int>(column_idx + 1), source.vartype, static_cast<int>(source.size), dest.vartype,
                  static_cast<int>(dest.size));
            return false;
        }
    }
    return true;
}
