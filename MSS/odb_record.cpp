#include "odb_record.h"


#include "ole_date.h"
#include "ole_variant.h"
#include "tk_trace.h"

namespace {

constexpr int traced_text = 256;  // longest part of a value written to the trace

}  // namespace

odb_field::odb_field(std::string name, int32_t size, ole_variant&& value)
    : udb_field(std::move(name), size, std::move(value)) {}

std::string odb_field::to_string() const {
    trace(1, "odb_field::to_string");
    std::string text = udb_field::to_string();
    if (get_vartype() != VT_DATE) return text;
    static const std::string fake_date = "1899-12-30";
    size_t found = text.find(fake_date);
    if (found == std::string::npos) return text;
    trace(2, "Fake date has been found");
    if (text.size() > fake_date.size()) {
        text.replace(found, fake_date.size(), "0000-00-00");
    } else {
        trace(1, "Transform pure fake date to pure time");
        text = "00:00:00";
    }
    return text;
}

uint16_t odb_record::get_vartype(uint16_t dbtype) {
    trace(1, "odb_record::get_vartype(%d)", dbtype);
    switch (dbtype) {
        case DBTYPE_I2: return VT_I2;
        case DBTYPE_I4: return VT_I4;
        case DBTYPE_R4: return VT_R4;
        case DBTYPE_R8: return VT_R8;
        case DBTYPE_CY: return VT_CY;
        case DBTYPE_DATE:
        case DBTYPE_DBTIMESTAMP: return VT_DATE;
        case DBTYPE_BSTR:
        case DBTYPE_STR:
        case DBTYPE_WSTR: return VT_BSTR;
        case DBTYPE_BOOL: return VT_BOOL;
        case DBTYPE_DECIMAL:
        case DBTYPE_NUMERIC: return VT_DECIMAL;
        case DBTYPE_I1:
        case DBTYPE_UI1:
        case DBTYPE_UI2:
        case DBTYPE_UI4:
        case DBTYPE_I8:
        case DBTYPE_UI8: return dbtype;  // the variant codes are the same numbers
        default: return VT_BLOB;
    }
}

std::vector<uint8_t> odb_guid_bytes(const std::string& text) {
    // The bare GUID of the escape form, as the rest of the engine reads GUID texts.
    std::string braced = text;
    if (braced.empty() || braced.front() != '{') braced = "{" + braced + "}";
    ole_guid_extractor extractor("{guid '" + braced + "'}");
    std::string digits = extractor.get_bare_guid();
    std::vector<uint8_t> bytes;
    if (digits.size() != 32) return bytes;
    ole_variant value = ole_variant::from_string(digits, VT_BLOB);
    if (value.get_vartype() != VT_BYTE_ARRAY || value.get_binary().size() != 16) return bytes;
    return value.get_binary();
}

std::unique_ptr<odb_field> odb_record::get_field(const odb_column_info& column, const std::string& text) {
    trace(1, "odb_record::get_field(%.*s)", traced_text, text.c_str());
    uint16_t vt = get_vartype(column.dbtype);
    int32_t size = static_cast<int32_t>(column.size);
    ole_variant value;
    if (text.empty()) {
        if (vt == VT_BSTR) value = ole_variant(std::string());
    } else if (column.dbtype == DBTYPE_DATE || column.dbtype == DBTYPE_DBTIMESTAMP) {
        value = ole_date(text).to_variant();
    } else if (column.dbtype == DBTYPE_GUID) {
        std::vector<uint8_t> bytes = odb_guid_bytes(text);
        if (!bytes.empty()) value = ole_variant(bytes);
    } else if (vt == VT_BLOB) {
        value = ole_variant::from_string(text, VT_BLOB);
    } else {
        value = ole_variant::from_string(text, vt);
    }
    return std::make_unique<odb_field>(column.name, size, std::move(value));
}

odb_record::odb_record(const std::vector<odb_column_info>& columns, const std::vector<odb_cell>& cells) {
    trace(1, "odb_record::ctor");
    TK_MAIL_ASSERT(cells.size() >= columns.size());
    for (size_t column_idx = 0; column_idx < columns.size(); ++column_idx) {
        const odb_column_info& column = columns[column_idx];
        const odb_cell& cell = cells[column_idx];
        std::unique_ptr<odb_field> field;
        if (cell.is_null) {
            trace(1, "Field #%d - NULL", static_cast<int>(column_idx));
            field = std::make_unique<odb_field>(column.name, static_cast<int32_t>(column.size), ole_variant());
        } else if (column.dbtype == DBTYPE_BYTES) {
            trace(1, "Field #%d - OK, length=%zu", static_cast<int>(column_idx), cell.data.size());
            field = std::make_unique<odb_field>(column.name, static_cast<int32_t>(cell.data.size()),
                                                ole_variant(cell.data.size(), cell.data.data()));
        } else if (column.dbtype == DBTYPE_R4) {
            trace(1, "\t%.9g", cell.number);
            field = std::make_unique<odb_field>(column.name, static_cast<int32_t>(column.size),
                                                ole_variant(static_cast<float>(cell.number)));
        } else if (column.dbtype == DBTYPE_R8) {
            trace(1, "\t%.17g", cell.number);
            field = std::make_unique<odb_field>(column.name, static_cast<int32_t>(column.size), ole_variant(cell.number));
        } else {
            trace(1, "\t%.*s", traced_text, cell.data.c_str());
            field = get_field(column, cell.data);
        }
        add_field(std::move(field));
    }
}
