/*
 * Gives udb_recordset its base behaviour: an empty cursor, no batch or key-order support, and a
 * generic read_batch built on the cursor calls, which engines override where they can. All
 * recordsets share the index bookkeeping.
 */
#include "udb_recordset.h"

#include "tk_exception.h"
#include "tk_trace.h"

// The flag goes straight to the schema and fixes whether it deletes its descriptors.
udb_recordset::udb_recordset(std::string name, bool b_owns) : name(std::move(name)), schema(b_owns) {}

udb_recordset::~udb_recordset() = default;

udb_record* udb_recordset::get_item() { return nullptr; }
bool udb_recordset::is_eof() { return true; }
void udb_recordset::next() {}
void udb_recordset::prev() {}
void udb_recordset::reset() {}

size_t udb_recordset::read_batch(udb_batch& batch, size_t max_rows, size_t max_bytes) {
    size_t taken = 0;
    // taken == 0 lets the first row in whatever max_bytes is, so a row larger than the limit still
    // moves. The byte test runs only before each later row, so a batch can pass max_bytes by one
    // row.
    while (taken < max_rows && (taken == 0 || batch.bytes < max_bytes) && !is_eof()) {
        const udb_record* record = get_item();
        TK_MAIL_ASSERT(record != nullptr);
        // A copy, since the cursor's record belongs to the recordset and changes once next()
        // moves.
        batch.add(record->clone());
        next();
        ++taken;
    }
    return taken;
}

void udb_recordset::recycle(std::vector<std::unique_ptr<udb_record>>& rows) { rows.clear(); }

bool udb_recordset::append_batch(const udb_batch& /*batch*/) { return false; }

void udb_recordset::prepare_batch(udb_batch& /*batch*/) {}

void udb_recordset::begin_single_rows() {}

void udb_recordset::end_single_rows() {}

void udb_recordset::finish() {}

std::vector<udb_notice> udb_recordset::take_notices() { return {}; }

std::string udb_recordset::row_statement(const udb_record&) { return ""; }

void udb_recordset::clean_indexes() {
    trace(1, "udb_recordset::clean_indexes");
    indexes.clear();
}

void udb_recordset::add_index(const udb_index& index) {
    trace(1, "udb_recordset::add_index (%s)", index.name.c_str());
    // The index is stored only when indexes.is_acceptable_name accepts its name; otherwise the
    // call does nothing.
    if (indexes.is_acceptable_name(index.name)) indexes.push_back(index);
}

bool udb_recordset::read_in_key_order(const std::string&, std::optional<int64_t>, std::optional<int64_t>) {
    return false;
}

std::optional<std::pair<int64_t, int64_t>> udb_recordset::key_bounds(const std::string&) { return std::nullopt; }

std::vector<int64_t> udb_recordset::key_boundaries(const std::string&, const std::string&, std::pair<int64_t, int64_t>,
                                                   size_t) {
    return {};
}
