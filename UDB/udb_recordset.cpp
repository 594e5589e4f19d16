#include "udb_recordset.h"

#include "tk_trace.h"

udb_recordset::udb_recordset(std::string name, bool b_owns)
    : name(std::move(name)), schema(b_owns) {}

udb_recordset::~udb_recordset() = default;

udb_record* udb_recordset::get_item() {
    return nullptr;
}
bool udb_recordset::is_eof() {
    return true;
}
void udb_recordset::next() {}
void udb_recordset::prev() {}
void udb_recordset::reset() {}

void udb_recordset::clean_indexes() {
    trace(1, "udb_recordset::clean_indexes");
    indexes.clear();
}

void udb_recordset::add_index(const udb_index& index) {
    trace(1, "udb_recordset::add_index (%s)", index.name.c_str());
    if (indexes.is_acceptable_name(index.name))
        indexes.push_back(index);
}
