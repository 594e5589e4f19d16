// odb_record and odb_field: one fetched row of a source result as a universal record.
//
// Every column becomes one odb_field, in column order, whose value follows the column's DBTYPE:
//   NULL                      VT_EMPTY
//   BYTES                     a byte array of exactly the delivered bytes (size = their count)
//   STR, WSTR, BSTR           VT_BSTR; an empty text gives an empty string value
//   R4, R8                    the number as read (every bit kept)
//   DATE, DBTIMESTAMP         the exact date value of the text (the fraction of a second to 100 ns),
//                             1899-12-30 included (a date in SQL Server like any other); only a
//                             time column's value has no date
//   GUID                      the 16 bytes of its 32 hexadecimal digits, in text order
//   other types               ole_variant::from_string(text, the column's variant type)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "odb_column_info.h"
#include "odb_rowset.h"
#include "udb_field.h"
#include "udb_record.h"

class odb_field : public udb_field {
public:
    odb_field(std::string name, int32_t size, ole_variant&& value);

    //! Fields are made and freed by the million, a batch of thousands at a time, more than the
    //! allocator's per-thread caches hold: each thread keeps the memory of the fields it freed
    //! (up to a bound) for the next ones it makes.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
};

class odb_record : public udb_record {
public:
    //! Builds the fields from the values of one row, taking their texts and bytes over (the
    //! cells are left empty). REQUIRES: one cell per column.
    odb_record(const std::vector<odb_column_info>& columns, std::vector<odb_cell>& cells);
    odb_record(const std::vector<odb_column_info>& columns, std::vector<odb_cell>&& cells)
        : odb_record(columns, cells) {}
    //! The values of another row of the same columns, in this record's fields (made by the
    //! constructor for these columns): a text trades buffers with its cell, so that rows read
    //! into records that are used again allocate next to nothing.
    void refill(const std::vector<odb_column_info>& columns, std::vector<odb_cell>& cells);

    //! As odb_field: each thread keeps the memory of the records it freed.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    //! The variant type of a DBTYPE.
    static uint16_t get_vartype(uint16_t dbtype);
    //! The field of a column from its text rendering (taken over: a long text is not copied).
    static std::unique_ptr<odb_field> get_field(const odb_column_info& column, std::string text);
    //! The value of a column from its text rendering.
    static ole_variant value_of(const odb_column_info& column, std::string text);

private:
    //! One cell's value into the field of its column.
    static void take_cell(udb_field& field, const odb_column_info& column, odb_cell& cell);
};

//! The date kind (numbered as ole_date's) a column of a server date and time type holds: date 2,
//! time 3, every other (datetime, smalldatetime, datetime2, unknown) 1.
uint32_t odb_date_kind_of(const std::string& native_type);

//! A date and time text as the driver delivers it, read exactly: "yyyy-mm-dd", "yyyy-mm-dd
//! hh:mm:ss[.f]" or "hh:mm:ss[.f]" with up to 9 digits of fraction (kept to 100 ns, further
//! digits cut); a year below 1000 may come without leading zeros ("1-01-01"). Nothing for any
//! other text or for fields out of range.
std::optional<ole_systemtime> odb_read_timestamp(std::string_view text);

//! The 16 bytes of a GUID's text form ("6F9619FF-8B86-D011-B42D-00C04FC964FF", braces
//! optional): its 32 hexadecimal digits read in text order. Empty when the text is no GUID.
std::vector<uint8_t> odb_guid_bytes(const std::string& text);
