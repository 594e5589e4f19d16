/*
 * Picks a narrower column type for the date columns of a source table by watching their values.
 * The constructor keeps an entry for each qualifying date column. add_rec_stat is then called once
 * per record and folds each value's kind (date, time of day, date and time, or text) into that
 * column's entry. After the last record, narrowed_kind gives the kind to use and date_kind_type
 * gives its SQL type name.
 */
#include "dates_map.h"

#include "ole_date.h"
#include "tk_trace.h"

types_map::types_map(std::string name) : table_name(std::move(name)) {
    trace(2, "types_map::ctor(%s)", table_name.c_str());
}

// A column gets an entry only if it is VT_DATE, its reserved value is at most date_kind_datetime,
// and its native type is empty, datetime or smalldatetime.
bool dates_map::is_narrowed(const t_ftd& field) {
    return field.vartype == VT_DATE && field.reserved <= date_kind_datetime &&
           (field.native_type.empty() || field.native_type == "datetime" || field.native_type == "smalldatetime");
}

dates_map::dates_map(const std::string& name, const udb_schema& source_schema, int32_t created_kind,
                     bool exact_fractions)
    : types_map(name), exact_fractions_(exact_fractions) {
    trace(2, "dates_map::ctor(size=%d)", static_cast<int>(source_schema.size()));
    for (size_t position = 0; position < source_schema.size(); ++position) {
        const t_ftd& field = source_schema[position];
        trace(1, "Field #%d has type %d", static_cast<int>(position), field.vartype);
        if (!is_narrowed(field)) continue;
        trace(1, "Add map entry for field #%d", static_cast<int>(position));
        t_date_entry entry;
        entry.field_index = static_cast<int32_t>(position);
        entry.field_name = field.name;
        entry.created_kind = created_kind;
        entries.push_back(std::move(entry));
    }
}

void dates_map::add_rec_stat(const udb_record& record) {
    trace(1, "dates_map::add_rec_stat(map size=%d)", static_cast<int>(entries.size()));
    for (size_t item = 0; item < entries.size(); ++item) {
        t_date_entry& entry = entries[item];
        trace(1, "Process %d item, n_field=%d", static_cast<int>(item), entry.field_index);
        // A record shorter than the schema leaves the entry unchanged.
        if (static_cast<size_t>(entry.field_index) >= record.size()) continue;
        const udb_field& value = record[static_cast<size_t>(entry.field_index)];
        ole_date date;
        if (value.get_vartype() == VT_DATE) {
            // The value's own fields decide, as it is written: no text is made and read again.
            date = ole_date(value.st);
            // With exact fractions, a date whose fraction of a second is nonzero counts as date
            // and time.
            if (exact_fractions_ && date.kind == date_kind_date && value.st.fraction_100ns != 0)
                date.kind = date_kind_datetime;
        } else {
            std::string text = value.to_string();
            trace(1, "Got string representation: '%s'", text.c_str());
            // Empty text is skipped and changes neither seen nor day0_seen.
            if (text.empty()) continue;
            date = ole_date(text);
        }
        const int32_t kind = date.kind;
        // Values on 1899-12-30, unless their kind is char19, never set the entry's kind; they only
        // mark day0_seen, and any of them that is not a plain date makes day0_kind datetime.
        if (kind != date_kind_char19 && date.st.wYear == 1899 && date.st.wMonth == 12 && date.st.wDay == 30) {
            trace(1, "got a value on day 0");
            entry.day0_seen = true;
            if (kind != date_kind_date) entry.day0_kind = date_kind_datetime;
            continue;
        }
        // The first value on another day sets the kind. After that, a time of day beside dates, or
        // any other kind beside times, makes it CHAR(19) for good, while a date and time raises a
        // date kind to datetime. For example, date then datetime gives datetime, and time then
        // date gives CHAR(19).
        if (!entry.seen) {
            entry.kind = kind;
            if (kind == date_kind_datetime) trace(1, "got datetime");
            if (kind == date_kind_date) trace(1, "got date");
            if (kind == date_kind_time) trace(1, "got time");
            entry.seen = true;
        } else if (entry.kind == date_kind_char19) {
            trace(1, "skip mapping CHAR(19)");
        } else {
            if ((entry.kind == date_kind_datetime && kind == date_kind_time) ||
                (entry.kind == date_kind_date && kind == date_kind_time) ||
                (entry.kind == date_kind_time && kind != date_kind_time)) {
                trace(1, "switch to char(19)");
                entry.kind = date_kind_char19;
            }
            if (entry.kind == date_kind_date && kind == date_kind_datetime) {
                trace(1, "switch to datetime");
                entry.kind = date_kind_datetime;
            }
        }
    }
    trace(1, "End of dates_map::add_rec_stat");
}

// Without day-0 values, an entry never seen whose kind is char19 gives datetime. Day-0 values
// alone give time, and dates beside them take day0_kind.
int32_t t_date_entry::narrowed_kind() const {
    if (!day0_seen) return !seen && kind == date_kind_char19 ? date_kind_datetime : kind;
    if (!seen) return date_kind_time;
    if (kind == date_kind_date) return day0_kind;
    if (kind == date_kind_datetime) return date_kind_datetime;
    return kind;  // beside times of day alone they are times too; text stays text
}

// Any kind other than these three gives CHAR(19).
const char* date_kind_type(int32_t kind) {
    switch (kind) {
        case date_kind_datetime: return "DATETIME";
        case date_kind_date: return "DATE";
        case date_kind_time: return "TIME";
        default: return "CHAR(19)";
    }
}
