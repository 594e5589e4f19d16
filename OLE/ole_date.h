// ole_date: the engine's calendar value.
//
// Parses the date and time texts that reach the converter (column defaults, text read from the
// source, values typed by a user), classifies the result as a full timestamp, a pure date or a
// pure time, and prints it in the one text form the target side writes.
//
// Text parsing (construction from text), in this order:
//  1. The text is trimmed of blanks. The first of the markers "AM", "PM", "am", "pm" found in it
//     cuts the text before the marker (trimmed again). A remaining text of 4 bytes or fewer is
//     no date.
//  2. `import_from_string` tries the shapes below; the first that succeeds decides.
//       a. exactly 14 digits  yyyymmddhhmmss                     kind 1
//       b. exactly 8 digits   yyyymmdd                           kind 2
//       c. h:m:s[.fraction]   (a pure time, "%hd:%hd:%s")        kind 3
//       d. the common date texts of a database client (`parse_common_text` below)
//       e. y-m-d, y/m/d or y.m.d, optionally followed by " h:m:s[.fraction]", read year first:
//          three numbers give kind 2, six give kind 1 (then `update_kind`)
//  3. For kind 1 or 2: a day above 100 with a year below 100 means the text was day first
//     (31.12.2005): year and day are swapped.
//  4. A "PM"/"pm" text with an hour below 12 gets 12 added to the hour; an "AM"/"am" text with
//     hour 12 gets hour 0 (12:05 AM is five past midnight), and the kind is classified again.
//
// The kind: 0 empty (no usable date), 1 date and time, 2 date only, 3 time only.
// Printed form: kind 1 "yyyy-mm-dd hh:mm:ss" (just "yyyy-mm-dd" when the time is 00:00:00),
// kind 2 "yyyy-mm-dd", kind 3 "0000-00-00 hh:mm:ss", kind 0 "".
//
// Seconds with a fraction are rounded: .500 and above counts as the next second, carried into
// the minute and the hour, but never past 23:59:59: a rounding never moves a value into another
// day (so no text ever holds hour 24 or year 10000). Milliseconds are kept but never printed.
// Fields read exactly from a server (`fraction_100ns`, ole_types.h) are rounded the same way
// when printed. Unparseable text never raises: it gives kind 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ole_types.h"

class ole_variant;

class ole_date {
public:
    int32_t kind = 0;   //!< 0 empty, 1 date and time, 2 date only, 3 time only
    ole_systemtime st;  //!< calendar fields; a pure time has year, month and day 0

    //! Empty date (kind 0, all fields 0).
    ole_date() = default;
    //! From calendar fields: kind 1, then `update_kind` (so midnight of a date is kind 2 and
    //! fields with year, month and day 0 are kind 3).
    explicit ole_date(const ole_systemtime& fields);
    //! From text, as described at the top of this file.
    explicit ole_date(std::string_view text);

    //! The shapes a to e of the top of this file, on a prepared (trimmed, marker-free) text.
    //! Sets kind and fields; kind stays 0 when no shape matches.
    void import_from_string(const std::string& text);
    //! Reads a seconds text "s[.fraction]" into second and milliseconds, rounding the second up
    //! at 500 milliseconds or more (with carry, but never past 23:59:59). A null text raises
    //! tk_mail_assertion.
    void parse_seconds(const char* seconds_text);
    //! Kind 3 when day, month and year are 0; else kind 2 when hour, minute and second are 0
    //! and day, month and year are all non-zero; else unchanged.
    void update_kind();

    //! The printed form (see the top of this file).
    std::string to_string() const;
    //! The fields with an exact fraction (`fraction_100ns`) rounded into the second as printed:
    //! at half a second or more the next second, never past 23:59:59; the fraction is then 0.
    static ole_systemtime rounded_to_second(const ole_systemtime& fields);
    //! A VT_DATE value built from `st`, whatever the kind.
    ole_variant to_variant() const;

    //! The client-text parser (shape d). Accepts, with the whole text consumed and fields
    //! checked (month 1-12, day within the month, hour < 24, minute and second < 60):
    //!   ISO         yyyy-mm-dd, optionally followed by ' ' or 'T' and hh:mm[:ss[.fraction]]
    //!   US          m/d/yyyy, optionally followed by ' ' and hh:mm[:ss[.fraction]]
    //!   month name  Mon d[,] yyyy [hh:mm[:ss[(.|:)fraction]]]  ("Jul  4 1996 12:00",
    //!               "Jan 1 2000 10:20:30:123") and d Mon yyyy [time]; the month is its
    //!               English name or three-letter abbreviation, any letter case
    //!   time        hh:mm (a pure time without seconds)
    //! Years have four digits; one or two digits for the other fields; blanks between parts may
    //! repeat. On success the fields are set, kind is 1 then `update_kind` runs, and true is
    //! returned; otherwise nothing changes and false is returned.
    bool parse_common_text(const std::string& text);
};
