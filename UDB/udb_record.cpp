/*
 * Keeps a row as owned fields. add_field appends a field and hands back the stored one, clone
 * copies each field into a new record, and lookups scan by position or by case-insensitive name.
 */
#include "udb_record.h"

#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

udb_record::~udb_record() = default;

std::unique_ptr<udb_record> udb_record::clone() const {
    auto copy = std::make_unique<udb_record>();
    // Reserved once so the copies fill the vector without it growing repeatedly.
    copy->fields.reserve(fields.size());
    for (const auto& field : fields) copy->fields.push_back(std::make_unique<udb_field>(*field));
    return copy;
}

udb_field& udb_record::add_field(std::unique_ptr<udb_field> field) {
    if (!field) throw tk_mail_assertion("udb_rec", __LINE__);
    fields.push_back(std::move(field));
    return *fields.back();
}

udb_field& udb_record::operator[](size_t position) const {
    // Checked before indexing, so a bad position raises instead of reading past the vector.
    if (position >= fields.size()) throw tk_mail_assertion("udb_rec", __LINE__);
    return *fields[position];
}

bool udb_record::find_field(std::string_view name) const {
    trace(1, "udb_record::find_field(%.*s)", static_cast<int>(name.size()), name.data());
    for (const auto& field : fields) {
        trace(1, "Processing %s", field->name.c_str());
        if (tk_iequal(field->name, name)) return true;
    }
    return false;
}

udb_field& udb_record::get_field(std::string_view name) const {
    trace(1, "udb_record::find_field(%.*s)", static_cast<int>(name.size()), name.data());
    // Scans in field order, so when names repeat the earliest field is returned.
    for (const auto& field : fields)
        if (tk_iequal(field->name, name)) return *field;
    throw tk_mail_assertion("udb_rec", 49);
}
