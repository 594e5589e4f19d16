/*
 * Holds calendar fields (st) together with a kind that selects how they print: 1 for date and
 * time, 2 for date only, 3 for time only, and any other kind prints empty text. The text
 * constructor removes an AM/PM marker and passes the rest to import_from_string. That method
 * tries, in order, 14- and 8-digit stamps, a pure time with seconds, the layouts of
 * parse_common_text, and three year-first sscanf shapes. Seconds go through parse_seconds, which
 * rounds to whole seconds, and update_kind afterwards narrows kind 1 to 2 or 3. to_string rounds
 * away fraction_100ns before printing; to_variant passes the unrounded fields.
 */
#include "ole_date.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ole_automation.h"
#include "ole_variant.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// An empty text counts as all digits. The check keeps the sscanf reads of the stamp formats from
// accepting signs or blanks that %d would otherwise skip.
bool all_digits(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The second rounded up: 59 carries into the minute and the hour, so that no second 60 is ever
// printed; but a rounding never leaves its day, so 23:59:59 stays as it is (the next second would
// be another date, or hour 24 of a pure time).
void round_up_second(ole_systemtime& fields) {
    if (fields.wSecond < 59) {
        ++fields.wSecond;
        return;
    }
    if (fields.wMinute < 59) {
        fields.wSecond = 0;
        ++fields.wMinute;
        return;
    }
    // At 23:59:59 none of the branches apply, and the fields stay unchanged.
    if (fields.wHour < 23) {
        fields.wSecond = 0;
        fields.wMinute = 0;
        ++fields.wHour;
    }
}

// A small reader over the client date texts of parse_common_text.
class text_reader {
public:
    explicit text_reader(const std::string& text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Skips blanks; returns how many were skipped.
    size_t blanks() {
        size_t start = pos_;
        while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        return pos_ - start;
    }
    // Reads min_digits..max_digits decimal digits.
    bool number(size_t min_digits, size_t max_digits, int& value) {
        size_t start = pos_;
        value = 0;
        // The value is at most max_digits long (4 here), so it cannot overflow int.
        while (!at_end() && pos_ - start < max_digits && std::isdigit(static_cast<unsigned char>(text_[pos_])))
            value = value * 10 + (text_[pos_++] - '0');
        // A digit run longer than the field is rejected instead of being split: reading "12345"
        // with a maximum of 4 fails.
        if (!at_end() && pos_ - start == max_digits && std::isdigit(static_cast<unsigned char>(text_[pos_])))
            return false;  // more digits than the field may have
        return pos_ - start >= min_digits;
    }
    bool digits(std::string& out) {
        size_t start = pos_;
        while (!at_end() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        out = text_.substr(start, pos_ - start);
        return !out.empty();
    }
    // Reads letters only; the result is empty when the next character is not a letter.
    std::string word() {
        size_t start = pos_;
        while (!at_end() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    size_t position() const { return pos_; }
    void seek(size_t position) { pos_ = position; }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

int month_of_name(const std::string& name) {
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    for (int month_idx = 0; month_idx < 12; ++month_idx) {
        std::string_view full = names[month_idx];
        // Matching is case-insensitive on the full name or exactly its first three letters, so
        // "Jul" and "JULY" match but "Sept" does not; unknown names give 0.
        if (tk_iequal(name, full) || (name.size() == 3 && tk_iequal(name, full.substr(0, 3)))) return month_idx + 1;
    }
    return 0;
}

struct parsed_time {
    int hour = 0, minute = 0, second = 0;
    // An empty seconds_text means that no seconds were given; parse_common_text uses this to
    // reject a bare time with seconds.
    std::string seconds_text;  // "s[.fraction]" when seconds were given
};

// hh:mm[:ss[(.|:)fraction]] up to the end of the text.
bool read_time(text_reader& reader, parsed_time& time) {
    if (!reader.number(1, 2, time.hour) || !reader.take(':') || !reader.number(1, 2, time.minute)) return false;
    if (reader.take(':')) {
        std::string whole;
        if (!reader.number(1, 2, time.second)) return false;
        // The seconds are rebuilt from the number, so "05" becomes "5" before any fraction is
        // appended.
        whole = std::to_string(time.second);
        if (reader.peek() == '.' || reader.peek() == ':') {
            const bool milliseconds = reader.peek() == ':';
            reader.take(reader.peek());
            std::string fraction;
            if (!reader.digits(fraction)) return false;
            // "ss:mmm" counts milliseconds; "ss.fff" is a decimal fraction.
            if (milliseconds) {
                if (fraction.size() > 3) return false;
                // Milliseconds are padded on the left: "7:5" becomes "7.005". A decimal fraction
                // after "." may have any number of digits.
                fraction.insert(0, 3 - fraction.size(), '0');
            }
            whole += "." + fraction;
        }
        time.seconds_text = whole;
    }
    reader.blanks();
    // Only trailing blanks may follow the time. The range checks reject values such as 24:00 or
    // 10:60.
    return reader.at_end() && time.hour < 24 && time.minute < 60 && time.second < 60;
}

}  // namespace

ole_date::ole_date(const ole_systemtime& fields) : kind(1), st(fields) {
    trace(1, "ole_date::ole_date(SYSTEMTIME)");
    // The kind is that of the value as printed: 10:00:00.7 of a day is not midnight, while
    // 23:59:59.9 stays on its day.
    const ole_systemtime shown = rounded_to_second(fields);
    // Only the kind uses the rounded fields; st keeps the fields as given, including the fraction.
    if (shown.wDay == 0 && shown.wMonth == 0 && shown.wYear == 0)
        kind = 3;
    else if (shown.wHour == 0 && shown.wMinute == 0 && shown.wSecond == 0 && shown.wDay != 0 && shown.wMonth != 0 &&
             shown.wYear != 0)
        kind = 2;
}

ole_date::ole_date(std::string_view text) {
    trace(1, "ole_date::ole_date('%.*s')", static_cast<int>(text.size()), text.data());
    std::string buffer = tk_trim(text);
    trace(1, "After tk_trim: %s", buffer.c_str());
    std::string marker;
    // The first candidate found anywhere in the text wins, and everything from it onward is
    // discarded before parsing.
    for (const char* candidate : {"AM", "PM", "am", "pm"}) {
        size_t found = buffer.find(candidate);
        if (found != std::string::npos) {
            marker = candidate;
            buffer = tk_trim(std::string_view(buffer).substr(0, found));
            break;
        }
    }
    trace(1, "Again buf1=%s", buffer.c_str());
    // Texts of four characters or fewer are rejected here without parsing, so the fields stay as
    // constructed.
    if (buffer.size() <= 4) {
        trace(2, "Invalid date/time format: '%s'", buffer.c_str());
        return;
    }
    import_from_string(buffer);
    // The year-first sscanf shapes read "4-7-1996" as year 4, month 7, day 1996; this swap turns
    // it into 1996-07-04.
    if ((kind == 1 || kind == 2) && st.wDay > 100 && st.wYear < 100) std::swap(st.wYear, st.wDay);
    // PM is looked up in the original text rather than the marker. 12 PM stays 12 and 1 PM becomes
    // 13.
    const bool pm = text.find("PM") != std::string_view::npos || text.find("pm") != std::string_view::npos;
    if (pm && st.wHour < 12) st.wHour = static_cast<uint16_t>(st.wHour + 12);
    // 12 o'clock AM is midnight: "Jul  4 1996 12:00AM" is the first minute of that day.
    if (!pm && (marker == "AM" || marker == "am") && kind != 0 && st.wHour == 12) {
        st.wHour = 0;
        // update_kind lets a date at 12:00AM become a date-only value of kind 2.
        update_kind();
    }
}

void ole_date::import_from_string(const std::string& text) {
    trace(1, "ole_date::import_from_string");
    const char* data = text.c_str();
    // A 14-digit stamp such as "19960704120000" is read as yyyymmddhhmmss; its third field is left
    // 0 and no milliseconds are set.
    if (text.size() == 14) {
        trace(1, "Trying timestamp format (1)...");
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (all_digits(text) &&
            std::sscanf(data, "%4d%02d%02d%02d%02d%02d", &year, &month, &day, &hour, &minute, &second) == 6) {
            st = ole_systemtime{static_cast<uint16_t>(year),
                                static_cast<uint16_t>(month),
                                0,
                                static_cast<uint16_t>(day),
                                static_cast<uint16_t>(hour),
                                static_cast<uint16_t>(minute),
                                static_cast<uint16_t>(second),
                                0};
            kind = 1;
            return;
        }
        // Each failed attempt resets the fields so the next one starts clean.
        st = ole_systemtime{};
    }
    // An 8-digit stamp such as "19960704" is read as yyyymmdd, a date only.
    if (text.size() == 8) {
        trace(1, "Trying timestamp format (2)...");
        int year = 0, month = 0, day = 0;
        if (all_digits(text) && std::sscanf(data, "%4d%02d%02d", &year, &month, &day) == 3) {
            st = ole_systemtime{};
            st.wYear = static_cast<uint16_t>(year);
            st.wMonth = static_cast<uint16_t>(month);
            st.wDay = static_cast<uint16_t>(day);
            kind = 2;
            return;
        }
        st = ole_systemtime{};
    }
    {
        trace(1, "Trying pure time format...");
        short hour = 0, minute = 0;
        char seconds[256] = {0};
        // This comes before parse_common_text, so any "h:m:s…" text is handled here. The seconds
        // are taken up to the first blank, bounded by the 255-character width.
        if (std::sscanf(data, "%hd:%hd:%255s", &hour, &minute, seconds) == 3) {
            st = ole_systemtime{};
            st.wHour = static_cast<uint16_t>(hour);
            st.wMinute = static_cast<uint16_t>(minute);
            kind = 3;
            parse_seconds(seconds);
            return;
        }
        st = ole_systemtime{};
    }
    if (parse_common_text(text)) return;
    static const char* const shapes[] = {"%hd-%hd-%hd %hd:%hd:%255s", "%hd/%hd/%hd %hd:%hd:%255s",
                                         "%hd.%hd.%hd %hd:%hd:%255s"};
    // Only texts that parse_common_text rejects reach these shapes, for example "1996.07.04" or
    // two-digit years.
    for (int shape_idx = 0; shape_idx < 3; ++shape_idx) {
        trace(1, "Trying datetime format #%d", shape_idx);
        short year = 0, month = 0, day = 0, hour = 0, minute = 0;
        char seconds[256] = {0};
        const int count = std::sscanf(data, shapes[shape_idx], &year, &month, &day, &hour, &minute, seconds);
        // Fields read by an attempt stay, also when the attempt fails.
        if (count >= 1) st.wYear = static_cast<uint16_t>(year);
        if (count >= 2) st.wMonth = static_cast<uint16_t>(month);
        if (count >= 3) st.wDay = static_cast<uint16_t>(day);
        if (count >= 4) st.wHour = static_cast<uint16_t>(hour);
        if (count >= 5) st.wMinute = static_cast<uint16_t>(minute);
        // A count of 3 means the date matched and nothing after it was read as a time; counts of 4
        // or 5 fall through to the next shape with the fields read so far kept.
        if (count == 3) {
            kind = 2;
            return;
        }
        if (count == 6) {
            kind = 1;
            parse_seconds(seconds);
            // update_kind runs after parse_seconds so that a time that is midnight once rounded
            // makes the value date-only.
            update_kind();
            return;
        }
    }
    trace(2, "Invalid date/time format: '%s'", data);
}

void ole_date::parse_seconds(const char* seconds_text) {
    if (!seconds_text) throw tk_mail_assertion("ole_date", __LINE__);
    trace(1, "Got row sec: '%s'", seconds_text);
    // atof reads the leading number: "30.25" gives second 30 and 250 milliseconds.
    double value = std::atof(seconds_text);
    if (!(value >= 0)) value = 0;  // negative or NaN
    // Clamping to 0..65535 keeps the second within uint16_t.
    if (value > 65535) value = 65535;
    int second = static_cast<int>(value);
    long milliseconds = std::lround((value - second) * 1000.0);
    // lround can reach 1000, as with 0.9996 seconds, so the result is held at 999.
    if (milliseconds > 999) milliseconds = 999;
    trace(1, "Got sec: %d", second);
    trace(1, "Got msec: %ld", milliseconds);
    st.wMilliseconds = static_cast<uint16_t>(milliseconds);
    st.wSecond = static_cast<uint16_t>(second);
    // The milliseconds are kept after rounding: "59.6" at 10:20 becomes 10:21:00 with
    // wMilliseconds 600.
    if (milliseconds >= 500) round_up_second(st);
}

void ole_date::update_kind() {
    // Kind is only ever narrowed here, to 3 when no date is set or to 2 at midnight of a full
    // date; otherwise it keeps its value.
    if (st.wDay == 0 && st.wMonth == 0 && st.wYear == 0)
        kind = 3;
    else if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0 && st.wDay != 0 && st.wMonth != 0 && st.wYear != 0)
        kind = 2;
}

ole_systemtime ole_date::rounded_to_second(const ole_systemtime& fields) {
    ole_systemtime rounded = fields;
    // fraction_100ns counts 100 ns units, so 5000000 is half a second; wMilliseconds plays no part
    // in this rounding.
    if (rounded.fraction_100ns >= 5000000) round_up_second(rounded);
    rounded.fraction_100ns = 0;
    return rounded;
}

std::string ole_date::to_string() const {
    trace(1, "ole_date::to_string");
    const ole_systemtime st = rounded_to_second(this->st);
    char buffer[64];
    switch (kind) {
        case 1:
            trace(1, "printing datetime...");
            // A date and time whose time rounds to midnight prints as a date only.
            if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0)
                std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
            else
                std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay,
                              st.wHour, st.wMinute, st.wSecond);
            return buffer;
        case 2:
            trace(1, "printing date...");
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
            return buffer;
        case 3:
            trace(1, "printing time...");
            // A time-only value keeps a zero date in front of the time.
            std::snprintf(buffer, sizeof buffer, "0000-00-00 %02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
            return buffer;
        default: return std::string();
    }
}

ole_variant ole_date::to_variant() const {
    trace(1, "ole_date::to_variant");
    return ole_variant(st);
}

// Tries four date layouts from the start of the text ("1996-07-04", "7/4/1996", "Jul 4, 1996", "4
// July 1996"), then an optional time. Without a date, only "hh:mm" is accepted. The value is built
// in a local result and assigned to *this only on success, so a failure leaves the object as it
// was.
bool ole_date::parse_common_text(const std::string& text) {
    text_reader reader(text);
    int year = 0, month = 0, day = 0;
    bool have_date = false;
    bool time_allowed_without_blank = false;

    // ISO yyyy-mm-dd
    if (reader.number(4, 4, year) && reader.take('-') && reader.number(1, 2, month) && reader.take('-') &&
        reader.number(1, 2, day)) {
        have_date = true;
        time_allowed_without_blank = true;  // 'T' separator
    }
    // US m/d/yyyy
    if (!have_date) {
        reader.seek(0);
        if (reader.number(1, 2, month) && reader.take('/') && reader.number(1, 2, day) && reader.take('/') &&
            reader.number(4, 4, year))
            have_date = true;
    }
    // Mon d[,] yyyy
    if (!have_date) {
        reader.seek(0);
        month = month_of_name(reader.word());
        // Blanks must separate the name and the day, while a comma may directly follow the day;
        // blanks must then come before the year.
        if (month != 0 && reader.blanks() > 0 && reader.number(1, 2, day)) {
            reader.take(',');
            if (reader.blanks() > 0 && reader.number(4, 4, year)) have_date = true;
        }
    }
    // d Mon yyyy
    if (!have_date) {
        reader.seek(0);
        if (reader.number(1, 2, day) && reader.blanks() > 0) {
            month = month_of_name(reader.word());
            reader.take(',');
            if (month != 0 && reader.blanks() > 0 && reader.number(4, 4, year)) have_date = true;
        }
    }

    ole_date result;
    parsed_time time;
    if (have_date) {
        // A year of "0000" is rejected, as is a day that the month does not have, such as
        // 1999-02-29.
        if (month < 1 || month > 12 || day < 1 || day > ole_days_in_month(year, month) || year == 0) return false;
        result.st.wYear = static_cast<uint16_t>(year);
        result.st.wMonth = static_cast<uint16_t>(month);
        result.st.wDay = static_cast<uint16_t>(day);
        if (!reader.at_end()) {
            // The 'T' separator is allowed only after the ISO layout, as in "1996-07-04T10:20".
            const bool separated = reader.blanks() > 0 || (time_allowed_without_blank && reader.take('T'));
            if (!separated) return false;
            // Trailing blanks alone are accepted: they are consumed and the time is then skipped.
            if (!reader.at_end() && !read_time(reader, time)) return false;
        }
    } else {
        reader.seek(0);
        // A pure time without seconds ("10:20"); with seconds it is a fixed shape of its own.
        if (!read_time(reader, time) || !time.seconds_text.empty()) return false;
    }
    result.st.wHour = static_cast<uint16_t>(time.hour);
    result.st.wMinute = static_cast<uint16_t>(time.minute);
    if (!time.seconds_text.empty()) result.parse_seconds(time.seconds_text.c_str());
    result.kind = 1;
    // "Jul 4 1996" ends as kind 2 and "10:20" as kind 3; a date with a non-midnight time stays
    // kind 1.
    result.update_kind();
    *this = result;
    return true;
}
