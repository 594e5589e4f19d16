/*
 * Keeps a batch's running size estimate: add counts each record as it arrives, and
 * udb_record_bytes adds struct sizes, column names and text or binary lengths.
 */
#include "udb_batch.h"

void udb_batch::add(std::unique_ptr<udb_record> row) {
    // Counted before the move, while `row` still holds the record.
    bytes += udb_record_bytes(*row);
    rows.push_back(std::move(row));
}

size_t udb_record_bytes(const udb_record& record) {
    size_t bytes = sizeof(udb_record);
    for (const auto& field : record.fields) {
        bytes += sizeof(udb_field) + field->name.size();
        if (field->get_vartype() == VT_BSTR)
            bytes += field->get_text().size();
        else if (field->get_vartype() == VT_BYTE_ARRAY)
            bytes += field->get_binary().size();
    }
    return bytes;
}
