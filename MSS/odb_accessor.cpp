/*
 * Reads rows of a rowset into records in two steps: bind chooses once, from each column's DBTYPE,
 * how the rowset should read it, and keeps a pointer to the column descriptions; get_record then
 * has the rowset fill one reusable buffer cell per column and builds a record from that buffer.
 * bind must come before any get_record, and the descriptions must stay alive while records are
 * read.
 */
#include "odb_accessor.h"

#include "tk_exception.h"
#include "tk_trace.h"

odb_accessor::odb_accessor() { trace(2, "odb_accessor::ctor"); }

odb_accessor::~odb_accessor() { trace(2, "odb_accessor::dtor"); }

void odb_accessor::bind(uint32_t count, const std::vector<odb_column_info>* columns) {
    trace(2, "odb_accessor::bind");
    // The list may describe more columns than `count`; only the first `count` get a read kind and
    // a cell.
    TK_MAIL_ASSERT(columns != nullptr && columns->size() >= count);
    columns_count = count;
    column_info = columns;
    bindings.clear();
    for (uint32_t column_idx = 0; column_idx < count; ++column_idx) {
        const odb_column_info& column = (*columns)[column_idx];
        // STR, WSTR and any other code not listed below fall through to text.
        odb_read_kind kind = odb_read_kind::text;
        switch (column.dbtype) {
            case DBTYPE_BYTES: kind = odb_read_kind::bytes; break;
            case DBTYPE_R4: kind = odb_read_kind::real; break;
            case DBTYPE_R8: kind = odb_read_kind::double_; break;
            // Numbers, dates and GUIDs are ASCII: read narrow, without a wide-character step.
            // clang-format off
            case DBTYPE_BOOL: case DBTYPE_I1: case DBTYPE_UI1: case DBTYPE_I2: case DBTYPE_UI2: case DBTYPE_I4:
            case DBTYPE_UI4: case DBTYPE_I8: case DBTYPE_UI8: case DBTYPE_CY: case DBTYPE_NUMERIC: case DBTYPE_DECIMAL:
            case DBTYPE_DATE: case DBTYPE_DBTIMESTAMP: case DBTYPE_GUID:
                // clang-format on
                kind = odb_read_kind::ascii;
                break;
            default: break;
        }
        bindings.push_back(kind);
        trace(2, "Bind column #%u, type=%d, read=%d", column_idx, column.dbtype, static_cast<int>(kind));
    }
    // One cell per column, reset here and overwritten by every row that is read.
    row_buffer.assign(count, odb_cell{});
}

std::unique_ptr<odb_record> odb_accessor::get_record(odb_rowset& rowset) {
    // With no spare records, a new record is always made.
    std::vector<std::unique_ptr<odb_record>> none;
    return get_record(rowset, none);
}

std::unique_ptr<odb_record> odb_accessor::get_record(odb_rowset& rowset,
                                                     std::vector<std::unique_ptr<odb_record>>& spare) {
    trace(1, "odb_accessor::get_record");
    TK_MAIL_ASSERT(column_info != nullptr);
    for (uint32_t column_idx = 0; column_idx < columns_count; ++column_idx)
        rowset.read_cell(column_idx, bindings[column_idx], row_buffer[column_idx]);
    if (spare.empty()) return std::make_unique<odb_record>(*column_info, row_buffer);
    // Ownership moves out of the list, which shrinks by one, so a record is never handed out
    // twice.
    std::unique_ptr<odb_record> record = std::move(spare.back());
    spare.pop_back();
    record->refill(*column_info, row_buffer);
    return record;
}
