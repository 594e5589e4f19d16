#include "odb_record.h"

#include <new>

#include "ole_automation.h"
#include "ole_date.h"
#include "ole_variant.h"
#include "tk_trace.h"

namespace {

constexpr int traced_text = 256;  // longest part of a value written to the trace

}  // namespace

namespace {

// Blocks of one size freed by this thread, kept for its next allocations of that size (at most
// `limit` of them; the rest go back to the allocator). Memory freed by another thread than the
// one that made it joins that thread's list.
template <size_t block_size>
class block_cache {
public:
    static constexpr size_t limit = 1 << 16;

    ~block_cache() {
        while (head_) {
            node* next = head_->next;
            ::operator delete(head_);
            head_ = next;
        }
    }
    void* take() {
        if (!head_) return ::operator new(block_size);
        node* block = head_;
        head_ = block->next;
        --count_;
        return block;
    }
    void give(void* block) {
        if (count_ >= limit) {
            ::operator delete(block);
            return;
        }
        head_ = new (block) node{head_};
        ++count_;
    }

private:
    struct node {
        node* next;
    };
    static_assert(block_size >= sizeof(node));
    node* head_ = nullptr;
    size_t count_ = 0;
};

thread_local block_cache<sizeof(odb_field)> field_blocks;
thread_local block_cache<sizeof(odb_record)> record_blocks;

}  // namespace

odb_field::odb_field(std::string name, int32_t size, ole_variant&& value)
    : udb_field(std::move(name), size, std::move(value)) {}

void* odb_field::operator new(size_t size) {
    return size == sizeof(odb_field) ? field_blocks.take() : ::operator new(size);
}

void odb_field::operator delete(void* block, size_t size) {
    if (size == sizeof(odb_field))
        field_blocks.give(block);
    else
        ::operator delete(block);
}

void* odb_record::operator new(size_t size) {
    return size == sizeof(odb_record) ? record_blocks.take() : ::operator new(size);
}

void odb_record::operator delete(void* block, size_t size) {
    if (size == sizeof(odb_record))
        record_blocks.give(block);
    else
        ::operator delete(block);
}

uint32_t odb_date_kind_of(const std::string& native_type) {
    if (native_type == "date") return 2;
    if (native_type == "time") return 3;
    return 1;
}

namespace {

// Reads exactly `count` digits at `pos`.
bool read_digits(std::string_view text, size_t& pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t end = pos + count; pos < end; ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

// "hh:mm:ss[.fffffff]" at `pos`, up to the end of the text.
bool read_time_of_day(std::string_view text, size_t pos, ole_systemtime& fields) {
    int hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !read_digits(text, pos, 2, minute) || pos >= text.size() || text[pos++] != ':' ||
        !read_digits(text, pos, 2, second))
        return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    uint32_t fraction = 0;
    if (pos < text.size()) {
        if (text[pos++] != '.' || pos == text.size() || text.size() - pos > 9) return false;
        // Seven digits are kept (100 ns, the finest a server sends); further digits are cut.
        size_t digits = 0;
        for (; pos < text.size(); ++pos, ++digits) {
            if (text[pos] < '0' || text[pos] > '9') return false;
            if (digits < 7) fraction = fraction * 10 + static_cast<uint32_t>(text[pos] - '0');
        }
        for (; digits < 7; ++digits) fraction *= 10;
    }
    fields.wHour = static_cast<uint16_t>(hour);
    fields.wMinute = static_cast<uint16_t>(minute);
    fields.wSecond = static_cast<uint16_t>(second);
    fields.fraction_100ns = fraction;
    fields.wMilliseconds = static_cast<uint16_t>(fraction / 10000);
    return true;
}

// The value of an integer or bit column read as a 64-bit integer: the variant of the column's
// type, as its text would have given it.
ole_variant integer_value(uint16_t dbtype, int64_t value) {
    switch (dbtype) {
        case DBTYPE_BOOL: return ole_variant(value != 0);
        case DBTYPE_I1: return ole_variant(static_cast<signed char>(value));
        case DBTYPE_UI1: return ole_variant(static_cast<unsigned char>(value));
        case DBTYPE_I2: return ole_variant(static_cast<short>(value));
        case DBTYPE_UI2: return ole_variant(static_cast<unsigned short>(value));
        case DBTYPE_I4: return ole_variant(static_cast<int>(value));
        case DBTYPE_UI4: return ole_variant(static_cast<unsigned int>(value));
        default: return ole_variant(static_cast<long long>(value));
    }
}

// A date read as a timestamp structure: the calendar fields its text would have given (the
// fraction kept to 100 ns).
ole_systemtime timestamp_fields(const SQL_TIMESTAMP_STRUCT& timestamp) {
    ole_systemtime fields;
    fields.wYear = static_cast<uint16_t>(timestamp.year);
    fields.wMonth = timestamp.month;
    fields.wDay = timestamp.day;
    fields.wHour = timestamp.hour;
    fields.wMinute = timestamp.minute;
    fields.wSecond = timestamp.second;
    fields.fraction_100ns = timestamp.fraction / 100;
    fields.wMilliseconds = static_cast<uint16_t>(fields.fraction_100ns / 10000);
    return fields;
}

}  // namespace

std::optional<ole_systemtime> odb_read_timestamp(std::string_view text) {
    ole_systemtime fields;
    if (text.size() >= 8 && text[2] == ':') {
        if (!read_time_of_day(text, 0, fields)) return std::nullopt;
        return fields;
    }
    // The driver writes years below 1000 without leading zeros ("1-01-01").
    size_t year_digits = 0;
    while (year_digits < text.size() && year_digits < 5 && text[year_digits] >= '0' && text[year_digits] <= '9')
        ++year_digits;
    if (year_digits == 0 || year_digits > 4) return std::nullopt;
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!read_digits(text, pos, year_digits, year) || pos >= text.size() || text[pos++] != '-' ||
        !read_digits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
        !read_digits(text, pos, 2, day))
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > ole_days_in_month(year, month)) return std::nullopt;
    fields.wYear = static_cast<uint16_t>(year);
    fields.wMonth = static_cast<uint16_t>(month);
    fields.wDay = static_cast<uint16_t>(day);
    if (pos == text.size()) return fields;
    if (text[pos] != ' ' || !read_time_of_day(text, pos + 1, fields)) return std::nullopt;
    return fields;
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

ole_variant odb_record::value_of(const odb_column_info& column, std::string text) {
    trace(1, "odb_record::value_of(%.*s)", traced_text, text.c_str());
    uint16_t vt = get_vartype(column.dbtype);
    ole_variant value;
    if (vt == VT_BSTR && (text.empty() || column.native_type != "datetimeoffset")) {
        value = ole_variant(std::move(text));  // also when empty: an empty text is no NULL
    } else if (text.empty()) {
        // no value: VT_EMPTY
    } else if (column.dbtype == DBTYPE_DATE || column.dbtype == DBTYPE_DBTIMESTAMP) {
        if (std::optional<ole_systemtime> fields = odb_read_timestamp(text)) {
            // 1899-12-30 is a date like any other: the value keeps it whatever the column's type.
            value = ole_variant(*fields);
        } else {
            value = ole_date(text).to_variant();
        }
    } else if (column.native_type == "datetimeoffset") {
        // The driver writes a year below 1000 without leading zeros ("1-01-01 ..."); the value's
        // text has four digits, as the server shows it.
        const size_t dash = text.find('-');
        value = ole_variant(dash > 0 && dash < 4 ? std::string(4 - dash, '0') + text : text);
    } else if (column.dbtype == DBTYPE_GUID) {
        std::vector<uint8_t> bytes = odb_guid_bytes(text);
        if (!bytes.empty()) value = ole_variant(bytes);
    } else if (vt == VT_BLOB) {
        value = ole_variant::from_string(text, VT_BLOB);
    } else {
        value = ole_variant::from_string(text, vt);
    }
    return value;
}

std::unique_ptr<odb_field> odb_record::get_field(const odb_column_info& column, std::string text) {
    return std::make_unique<odb_field>(column.name, static_cast<int32_t>(column.size),
                                       value_of(column, std::move(text)));
}

namespace {

// A text buffer a cell keeps between rows: longer ones are given back, so that a record made
// again in the memory of an older one holds no more than its values and this much besides.
constexpr size_t kept_text_capacity = 256;

// A money value as the driver writes it ("-1234.5600": a sign, the units, up to four decimals),
// in ten-thousandths; nothing for any other text, which goes the general way.
std::optional<int64_t> money_units(std::string_view text) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    uint64_t units = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        if (digits == 15) return std::nullopt;  // money has at most 15 digits before the point
        units = units * 10 + static_cast<uint64_t>(text[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    size_t decimals = 0;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9' && decimals < 4; ++at, ++decimals)
            units = units * 10 + static_cast<uint64_t>(text[at] - '0');
        if (decimals == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    for (; decimals < 4; ++decimals) units *= 10;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (units > limit) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units);
}

}  // namespace

void odb_record::take_cell(udb_field& field, const odb_column_info& column, odb_cell& cell) {
    ole_variant& value = field;
    field.size = static_cast<int32_t>(column.size);
    if (cell.is_null) {
        trace(1, "NULL");
        value.clear();
    } else if (column.dbtype == DBTYPE_BYTES) {
        trace(1, "bytes, length=%zu", cell.data.size());
        field.size = static_cast<int32_t>(cell.data.size());
        value.attach_binary(cell.data.size(), cell.data.data());
        cell.data.clear();
    } else if (column.dbtype == DBTYPE_R4) {
        trace(1, "\t%.9g", cell.number);
        value = ole_variant(static_cast<float>(cell.number));
    } else if (column.dbtype == DBTYPE_R8) {
        trace(1, "\t%.17g", cell.number);
        value = ole_variant(cell.number);
    } else if (cell.has_integer) {
        trace(1, "\t%lld", static_cast<long long>(cell.integer));
        value = integer_value(column.dbtype, cell.integer);
    } else if (cell.has_timestamp) {
        const ole_systemtime fields = timestamp_fields(cell.timestamp);
        trace(1, "\t%04u-%02u-%02u %02u:%02u:%02u.%07u", fields.wYear, fields.wMonth, fields.wDay, fields.wHour,
              fields.wMinute, fields.wSecond, fields.fraction_100ns);
        value = ole_variant(fields);
    } else if (get_vartype(column.dbtype) == VT_BSTR && column.native_type != "datetimeoffset") {
        // A text, also an empty one (which is no NULL): the cell and the field trade buffers.
        trace(1, "\t%.*s", traced_text, cell.data.c_str());
        value.swap_text(cell.data);
        if (cell.data.capacity() > kept_text_capacity) std::string().swap(cell.data);
    } else if (std::optional<int64_t> units = column.dbtype == DBTYPE_CY ? money_units(cell.data) : std::nullopt) {
        trace(1, "\t%s", cell.data.c_str());
        ole_cy money;
        money.int64 = *units;
        value = ole_variant(money);
        cell.data.clear();
    } else {
        trace(1, "\t%.*s", traced_text, cell.data.c_str());
        value = value_of(column, std::move(cell.data));
        cell.data.clear();
    }
}

odb_record::odb_record(const std::vector<odb_column_info>& columns, std::vector<odb_cell>& cells) {
    trace(1, "odb_record::ctor");
    TK_MAIL_ASSERT(cells.size() >= columns.size());
    fields.reserve(columns.size());
    for (size_t column_idx = 0; column_idx < columns.size(); ++column_idx) {
        const odb_column_info& column = columns[column_idx];
        udb_field& field = add_field(std::make_unique<odb_field>(column.name, 0, ole_variant()));
        take_cell(field, column, cells[column_idx]);
    }
}

void odb_record::refill(const std::vector<odb_column_info>& columns, std::vector<odb_cell>& cells) {
    trace(1, "odb_record::refill");
    TK_MAIL_ASSERT(cells.size() >= columns.size() && fields.size() == columns.size());
    for (size_t column_idx = 0; column_idx < columns.size(); ++column_idx)
        take_cell(*fields[column_idx], columns[column_idx], cells[column_idx]);
}
