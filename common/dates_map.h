// Date column narrowing: every source datetime column is first created as DATETIME; in a run that
// narrows dates (vexo_convertor::narrows_dates: a source without date and time types, the old forms
// of the destination, or when told), dates_map watches what each such column holds while the rows
// of a table are copied, and afterwards mysql_converter_impl::date_post_process narrows it to DATE
// or TIME (or CHAR(19) when the values mix times of day alone with dates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "udb_record.h"
#include "udb_schema.h"

//! Kinds of a date column, numbered like the kinds of ole_date.
enum : int32_t { date_kind_char19 = 0, date_kind_datetime = 1, date_kind_date = 2, date_kind_time = 3 };

//! A per-table map of column types: the destination table name.
class types_map {
public:
    explicit types_map(std::string table_name);
    virtual ~types_map() = default;
    std::string table_name;  //!< destination table name
};

//! What one date column has held so far.
struct t_date_entry {
    int32_t field_index = 0;                    //!< position of the column in the schema
    std::string field_name;                     //!< source column name
    int32_t kind = date_kind_char19;            //!< the kind of the values other than those on day 0
    int32_t created_kind = date_kind_datetime;  //!< the kind the column was created with
    bool seen = false;                          //!< a non-empty value not on day 0 has been seen
    //! Values on 1899-12-30, day 0 of automation dates, where clients that had no time type kept
    //! a time of day alone: a column holding nothing else holds times of day; beside other dates
    //! they are dates like any other (SQL Server knows no day 0).
    bool day0_seen = false;
    int32_t day0_kind = date_kind_date;  //!< date while every value on day 0 is at midnight, else datetime

    //! The kind the column is narrowed to: as the values other than those on day 0 decide
    //! (datetime when it held no value at all); time when it held only values on day 0; date or
    //! datetime when those stand beside dates.
    int32_t narrowed_kind() const;
};

//! One entry per source column created as DATETIME, in schema order: VT_DATE columns of date
//! kind 1 (or 0, unknown) that are datetime or smalldatetime columns (or of an unknown source
//! type). Columns of
//! the types date, time and datetime2 are created as what they are and never narrowed. Lives for
//! one table; used by the conversion thread only.
class dates_map : public types_map {
public:
    //! `exact_fractions`: the destination keeps fractions of seconds, so a value is a date alone
    //! only when its time of day is exactly midnight (otherwise: when it prints as midnight).
    dates_map(const std::string& table_name, const udb_schema& source_schema, int32_t created_kind,
              bool exact_fractions = false);

    //! True for a column the map watches (see above).
    static bool is_narrowed(const t_ftd& field);

    //! Updates the entries from one record's values (the record is in schema order).
    void add_rec_stat(const udb_record& record);

    std::vector<t_date_entry> entries;

private:
    bool exact_fractions_ = false;
};

//! The column type a date kind is narrowed to: "CHAR(19)", "DATETIME", "DATE" or "TIME".
const char* date_kind_type(int32_t kind);
