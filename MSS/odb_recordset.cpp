/*
 * Runs a forward cursor over a provider rowset. initialize turns the rowset's columns into the
 * schema and binds the accessor. fill_cache reads up to batch_size records into cache, and
 * get_item, next and prev move local_pos through them. When next leaves a batch, its last record
 * goes to previous_, so one prev can return to it at local_pos -1. read_batch moves records out to
 * the caller, and recycle takes finished ones back into spare_ so the accessor can refill them.
 * The constructor reads no rows, so is_eof holds until reset fetches the first batch.
 */
#include "odb_recordset.h"

#include "ole_types.h"
#include "t_ftd.h"
#include "tk_exception.h"
#include "tk_trace.h"

odb_recordset::odb_recordset(std::unique_ptr<odb_rowset> result) : udb_recordset(std::string(), true) {
    trace(2, "odb_recordset::ctor");
    rowset = std::move(result);
    initialize();
}

odb_recordset::odb_recordset(std::string name) : udb_recordset(std::move(name), true) {
    trace(2, "odb_recordset::ctor");
}

odb_recordset::~odb_recordset() {
    trace(2, "odb_recordset::dtor");
    clear_cache();
    previous_.reset();
}

void odb_recordset::initialize() {
    trace(2, "odb_recordset::initialize");
    if (!rowset) {
        trace(2, "Rowset isn't defined");
        return;
    }
    column_info = rowset->columns;
    // The spare records were built for the former column layout, and refilling needs the same
    // columns.
    spare_.clear();  // made for the columns before
    columns_count = static_cast<uint32_t>(column_info.size());
    trace(1, "*** Got %u columns ***", columns_count);
    schema.clear();
    for (const odb_column_info& column : column_info) {
        uint16_t vt = odb_record::get_vartype(column.dbtype);
        trace(2, "Field '%s' has type %d", column.name.c_str(), column.dbtype);
        uint32_t reserved = 0;
        if (vt == VT_DATE) reserved = odb_date_kind_of(column.native_type);
        if (vt == VT_BLOB && column.dbtype == DBTYPE_GUID) reserved = 1;
        if (vt == VT_DECIMAL) {
            // Packs precision above scale: precision 18, scale 2 gives 18*256+2 = 4610.
            reserved = static_cast<uint32_t>(column.precision) * 256 + column.scale;
            trace(1, "Scale/precision for decimal column '%s': (%d, %d)", column.name.c_str(), column.scale,
                  column.precision);
        }
        trace(2, ">>> reserved=%u", reserved);
        auto field = std::make_unique<t_ftd>(vt == VT_BLOB ? 0 : column.size, column.name, vt, !column.is_nullable(),
                                             false, ole_variant(), reserved);
        field->native_type = column.native_type;
        field->native_length = column.size;
        field->time_digits = column.time_digits;
        schema.push_back(std::move(field));
    }
    clear_cache();
    accessor.bind(columns_count, &column_info);
}

void odb_recordset::clear_cache() {
    for (auto& record : cache) record.reset();
    cached = 0;
}

void odb_recordset::fill_cache() {
    trace(1, "odb_recordset::fill_cache");
    TK_MAIL_ASSERT(rowset != nullptr);
    clear_cache();
    // Marks the rowset as read, so the next reset executes the statement again instead of reusing
    // its fresh result.
    read_since_restart_ = true;
    while (cached < batch_size && rowset->next_row()) cache[cached++] = accessor.get_record(*rowset, spare_);
    trace(1, "GetNextRows extracts %u records", cached);
}

void odb_recordset::append_record(const udb_record&) { TK_MAIL_ASSERT(false); }

size_t odb_recordset::read_batch(udb_batch& batch, size_t max_rows, size_t max_bytes) {
    trace(1, "odb_recordset::read_batch");
    size_t taken = 0;
    // After prev crossed back over a batch boundary, the kept record is handed out before the
    // cache's rows.
    if (local_pos < 0) {  // stepped back onto the kept previous record: it comes first
        if (previous_) batch.add(std::move(previous_));
        local_pos = 0;
        ++position;
        ++taken;
    }
    // taken == 0 lets one row through even when it alone exceeds max_bytes, so each call makes
    // progress until the end.
    while (taken < max_rows && (taken == 0 || batch.bytes < max_bytes) && !is_eof()) {
        batch.add(std::move(cache[static_cast<size_t>(local_pos)]));
        ++taken;
        ++position;
        if (static_cast<uint32_t>(++local_pos) >= cached) {
            fill_cache();
            local_pos = 0;
        }
    }
    // The kept record was either handed out or is stale once cache rows have moved out, so no step
    // back survives a batch read.
    previous_.reset();
    return taken;
}

void odb_recordset::recycle(std::vector<std::unique_ptr<udb_record>>& rows) {
    // As many as a pipe full of small rows holds; a record of other columns is not taken, nor
    // one holding long values, which would wait here for nothing (a long text is not kept when
    // the record is filled again).
    constexpr size_t most_kept = 1 << 17;
    constexpr size_t largest_kept = 16 * 1024;
    for (std::unique_ptr<udb_record>& row : rows) {
        // Records are skipped when the pool is full, when their column count differs, or when they
        // are larger than largest_kept; skipped rows are freed by rows.clear().
        if (spare_.size() >= most_kept || row->size() != column_info.size() || udb_record_bytes(*row) > largest_kept)
            continue;
        if (auto* record = dynamic_cast<odb_record*>(row.get())) {
            row.release();
            spare_.emplace_back(record);
        }
    }
    rows.clear();
}

udb_record* odb_recordset::get_item() {
    trace(1, "odb_recordset::get_item(local_pos=%d)", local_pos);
    if (local_pos < 0) {
        TK_MAIL_ASSERT(previous_ != nullptr);
        return previous_.get();
    }
    TK_MAIL_ASSERT(static_cast<uint32_t>(local_pos) < cached);
    return cache[static_cast<size_t>(local_pos)].get();
}

bool odb_recordset::is_eof() {
    trace(1, "odb_recordset::is_eof(%u)", cached);
    if (!rowset) return true;
    if (local_pos < 0) return false;  // stepped back onto the kept previous record
    return cached == 0;
}

void odb_recordset::next() {
    trace(1, "odb_table::next(%d)", local_pos);
    if (local_pos < 0) {
        local_pos = 0;
        ++position;
        return;
    }
    TK_MAIL_ASSERT(cached > 0 && cache[0] != nullptr);
    // With cached 5, positions 0 to 3 just advance, and position 4 fetches the next batch.
    if (static_cast<uint32_t>(local_pos) + 1 < cached) {
        ++local_pos;
        ++position;
        return;
    }
    // Leaving the batch: keep its last record for one step back, then fetch the next batch.
    previous_ = std::move(cache[static_cast<size_t>(local_pos)]);
    fill_cache();
    local_pos = 0;
    ++position;
}

void odb_recordset::prev() {
    trace(1, "odb_recordset::prev(%d)", local_pos);
    if (local_pos < 0) return;  // only one step back is kept
    --local_pos;
    --position;
}

void odb_recordset::reset() {
    trace(1, "odb_table::reset");
    if (!rowset) return;
    // A rowset that is still unread and open already stands before its first row, so it is not
    // executed a second time.
    if (read_since_restart_ || !rowset->is_open()) rowset->restart();
    clear_cache();
    previous_.reset();
    position = 0;
    local_pos = 0;
    fill_cache();
}
