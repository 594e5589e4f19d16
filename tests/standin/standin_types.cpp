#include "standin_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

// CP1252 bytes 0x80-0x9F; the five bytes the code page leaves undefined map to the C1 controls.
const char16_t cp1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 character at `pos`; malformed bytes decode as U+FFFD, one byte each.
char32_t next_code_point(std::string_view text, size_t& pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  // The lead byte gives the number of continuation bytes: 0xF0 and up three, 0xE0 two, 0xC0 one; a
  // lone continuation byte (0x80-0xBF) gets -1 and is rejected.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  // The whole sequence must fit in the text: for example, a 0xE2 lead with only one byte after it
  // yields U+FFFD and moves on by one byte.
  if (extra < 0 || pos + extra >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // 0x3F >> extra keeps the payload bits of the lead byte: 5 bits for two-byte forms, 4 for
  // three-byte forms and 3 for four-byte forms.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[pos + k]);
    // On a bad continuation only the lead byte is skipped, so the byte that broke the sequence is
    // decoded on its own next time.
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

}  // namespace

// Writes one code point as 1 to 4 bytes chosen by its range, e.g. U+20AC is below 0x10000 and
// becomes E2 82 AC; surrogate values are written as three-byte forms without any check.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Strips leading and trailing std::isspace characters; a text made only of spaces gives an empty
// string.
std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// Computes 10^n by repeated multiplication; 10^38 still fits in a signed __int128.
__int128 pow10_i128(int n) {
  __int128 r = 1;
  for (int k = 0; k < n; ++k) r *= 10;
  return r;
}

// Reads a plain decimal text ("-12.345", "7", ".5") scaled to `scale` digits, rounding half away
// from zero. Returns false for text that is not a number or has more than 38 digits.
bool parse_scaled(std::string_view text, int scale, __int128& out) {
  std::string t = trim(text);
  size_t pos = 0;
  bool negative = false;
  // The sign is optional; a lone sign with no digits after it fails later on seen_digit.
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) negative = t[pos++] == '-';
  __int128 value = 0;
  int digits = 0, frac = 0;
  bool seen_digit = false, in_frac = false, round_up = false, rounded = false;
  for (; pos < t.size(); ++pos) {
    char c = t[pos];
    // Only the first dot starts the fraction; a second dot reaches the digit test and fails.
    if (c == '.' && !in_frac) {
      in_frac = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    seen_digit = true;
    // Digits beyond `scale` are not stored, and only the first of them decides rounding: 1.235 at
    // scale 2 keeps 123, takes round_up from the 5 and ends as 124.
    if (in_frac && frac >= scale) {
      if (!rounded) round_up = c >= '5';
      rounded = true;
      continue;
    }
    // Leading zeros do not count toward the 38-digit limit, so 0000.5 passes.
    if (value != 0 || c != '0') ++digits;
    if (digits > 38) return false;
    value = value * 10 + (c - '0');
    if (in_frac) ++frac;
  }
  if (!seen_digit) return false;
  // Pads to `scale` decimals, e.g. "7" at scale 4 becomes 70000; once the value is nonzero, each
  // added zero counts as a digit.
  for (; frac < scale; ++frac) {
    value *= 10;
    if (value != 0 && ++digits > 38) return false;
  }
  if (round_up) ++value;
  out = negative ? -value : value;
  return true;
}

// %.17f writes the double in fixed notation, so 1E3 becomes 1000.00000000000000000 and
// parse_scaled can read it and round it to the target scale; values with more than 38 digits then
// fail there.
std::string floating_to_plain(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17f", value);
  return buf;
}

// Result of parsing a date/time string; the date stays 1900-01-01 when only a time is given, and
// offset holds signed minutes as written.
struct parsed_datetime {
  bool has_date = false;
  int64_t year = 1900;
  unsigned month = 1, day = 1;
  int64_t ticks = 0;  // 100 ns units since midnight
  bool has_offset = false;
  int offset = 0;
};

// An empty string counts as not all digits, so an empty field never passes as a number.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Accepts either an unseparated yyyymmdd form or three fields split by '-', '/' or '.', each of 1
// to 4 digits, then checks the result against the calendar.
bool parse_date_part(std::string_view text, date_order order, parsed_datetime& out) {
  if (text.size() == 8 && all_digits(text)) {
    out.year = std::atoi(std::string(text.substr(0, 4)).c_str());
    out.month = std::atoi(std::string(text.substr(4, 2)).c_str());
    out.day = std::atoi(std::string(text.substr(6, 2)).c_str());
  } else {
    std::string fields[3];
    int count = 0;
    for (char c : text) {
      if (c == '-' || c == '/' || c == '.') {
        // A third separator rejects the text before any fourth field could be written.
        if (++count > 2) return false;
      } else if (c >= '0' && c <= '9') {
        fields[count] += c;
      } else {
        return false;
      }
    }
    if (count != 2) return false;
    for (auto& f : fields)
      if (f.empty() || f.size() > 4) return false;
    int a = std::atoi(fields[0].c_str()), b = std::atoi(fields[1].c_str()), c = std::atoi(fields[2].c_str());
    if (fields[0].size() == 4) {
      // A four-digit year in front is read year first, whatever the date format says.
      out.year = a;
      if (order == date_order::ydm) {
        out.day = b;
        out.month = c;
      } else {
        out.month = b;
        out.day = c;
      }
    } else {
      // With no leading four-digit year the date order decides the fields: dmy and dym read day,
      // month, year; myd reads month, year, day; every other order reads month, day, year.
      switch (order) {
        case date_order::dmy:
        case date_order::dym:
          out.day = a;
          out.month = b;
          out.year = c;
          break;
        case date_order::myd:
          out.month = a;
          out.year = b;
          out.day = c;
          break;
        default:
          out.month = a;
          out.day = b;
          out.year = c;
          break;
      }
      std::string& year_text = order == date_order::myd ? fields[1] : fields[2];
      // A year of one or two digits uses a cutoff of 50: 49 becomes 2049 and 50 becomes 1950.
      if (year_text.size() <= 2) out.year += out.year < 50 ? 2000 : 1900;
    }
  }
  // Only the 1..9999 year range is checked here; convert_literal applies the narrower ranges of
  // datetime and smalldatetime.
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.year < 1 || out.year > 9999) return false;
  static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 1900-02-29 is rejected and 2000-02-29 is accepted.
  bool leap = (out.year % 4 == 0 && out.year % 100 != 0) || out.year % 400 == 0;
  unsigned max_day = mdays[out.month - 1] + (out.month == 2 && leap ? 1 : 0);
  if (out.day > max_day) return false;
  out.has_date = true;
  return true;
}

// Reads h:mm[:ss[.fraction]] with an optional AM or PM suffix into 100 ns ticks since midnight.
bool parse_time_part(std::string_view text, parsed_datetime& out) {
  std::string t = trim(text);
  int pm = -1;
  if (t.size() >= 2) {
    std::string tail = lower_ascii(t.substr(t.size() - 2));
    if (tail == "am" || tail == "pm") {
      pm = tail == "pm";
      t = trim(t.substr(0, t.size() - 2));
    }
  }
  int64_t h = 0, mi = 0, s = 0, frac = 0;
  size_t pos = 0;
  // The lambda consumes every digit and then fails on none or on more than two, so each of hours,
  // minutes and seconds has one or two digits.
  auto number = [&](int64_t& v) {
    size_t start = pos;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') v = v * 10 + (t[pos++] - '0');
    return pos > start && pos - start <= 2;
  };
  if (!number(h) || pos >= t.size() || t[pos++] != ':' || !number(mi)) return false;
  if (pos < t.size() && t[pos] == ':') {
    ++pos;
    if (!number(s)) return false;
    if (pos < t.size() && t[pos] == '.') {
      ++pos;
      int digits = 0;
      bool round_up = false;
      // Seven fraction digits are kept and the eighth sets rounding, e.g. .12345678 gives 1234568;
      // a carry into the next second or day stays in ticks for convert_literal to handle.
      while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
        if (digits < 7) {
          frac = frac * 10 + (t[pos] - '0');
          ++digits;
        } else if (digits == 7) {
          round_up = t[pos] >= '5';
          ++digits;
        }
        ++pos;
      }
      for (; digits < 7; ++digits) frac *= 10;
      if (round_up) ++frac;
    }
  }
  if (pos != t.size()) return false;
  if (pm >= 0) {
    if (h < 1 || h > 12) return false;
    // h % 12 maps 12 to 0 before PM adds 12, so 12 AM is hour 0 and 12 PM is hour 12.
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  // Example: 01:02:03.5 gives ((1*60+2)*60+3)*10^7 + 5000000 = 37235000000 ticks.
  out.ticks = ((h * 60 + mi) * 60 + s) * 10000000 + frac;
  return true;
}

bool parse_datetime(std::string_view input, date_order order, parsed_datetime& out) {
  std::string text = trim(input);
  // Offset at the end: "+05:30", "-08:00" or "Z".
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    out.has_offset = true;
    text = trim(text.substr(0, text.size() - 1));
  } else if (text.size() > 6) {
    std::string tail = text.substr(text.size() - 6);
    if ((tail[0] == '+' || tail[0] == '-') && std::isdigit(static_cast<unsigned char>(tail[1])) &&
        std::isdigit(static_cast<unsigned char>(tail[2])) && tail[3] == ':' &&
        std::isdigit(static_cast<unsigned char>(tail[4])) && std::isdigit(static_cast<unsigned char>(tail[5]))) {
      int hh = std::atoi(tail.substr(1, 2).c_str()), mm = std::atoi(tail.substr(4, 2).c_str());
      // Offsets are limited to ±14:00, which is 840 minutes.
      if (hh > 14 || mm > 59 || hh * 60 + mm > 840) return false;
      out.has_offset = true;
      out.offset = (tail[0] == '-' ? -1 : 1) * (hh * 60 + mm);
      text = trim(text.substr(0, text.size() - 6));
    }
  }
  size_t split = text.find_first_of(" T");
  std::string date_text = split == std::string::npos ? text : text.substr(0, split);
  std::string time_text = split == std::string::npos ? "" : trim(text.substr(split + 1));
  // When the first part holds ':' it is a time alone, so "10:30 PM" is read as a time with no
  // date.
  if (date_text.find(':') != std::string::npos) {
    time_text = text;
    date_text.clear();
  }
  if (!date_text.empty() && !parse_date_part(date_text, order, out)) return false;
  if (!time_text.empty() && !parse_time_part(time_text, out)) return false;
  // Fails when both parts are empty, so a bare "Z" is rejected.
  return !date_text.empty() || !time_text.empty();
}

// 24*60*60 seconds times 10^7 ticks per second.
const int64_t ticks_per_day = 864000000000LL;

}  // namespace

// Returns the SQL Server spelling used in convert_literal's error messages; "?" is returned only
// for a value outside the enumeration.
const char* type_name(sql_type type) {
  switch (type) {
    case sql_type::bit: return "bit";
    case sql_type::tinyint: return "tinyint";
    case sql_type::smallint: return "smallint";
    case sql_type::int_: return "int";
    case sql_type::bigint: return "bigint";
    case sql_type::real: return "real";
    case sql_type::float_: return "float";
    case sql_type::money: return "money";
    case sql_type::smallmoney: return "smallmoney";
    case sql_type::decimal: return "decimal";
    case sql_type::numeric: return "numeric";
    case sql_type::datetime: return "datetime";
    case sql_type::smalldatetime: return "smalldatetime";
    case sql_type::date: return "date";
    case sql_type::time: return "time";
    case sql_type::datetime2: return "datetime2";
    case sql_type::datetimeoffset: return "datetimeoffset";
    case sql_type::char_: return "char";
    case sql_type::varchar: return "varchar";
    case sql_type::nchar: return "nchar";
    case sql_type::nvarchar: return "nvarchar";
    case sql_type::text: return "text";
    case sql_type::ntext: return "ntext";
    case sql_type::image: return "image";
    case sql_type::binary: return "binary";
    case sql_type::varbinary: return "varbinary";
    case sql_type::uniqueidentifier: return "uniqueidentifier";
    case sql_type::timestamp: return "timestamp";
    case sql_type::xml: return "xml";
    case sql_type::sql_variant: return "sql_variant";
  }
  return "?";
}

// Byte-per-character text types; convert_variant uses these groups to set a variant's byte length.
bool is_char_type(sql_type type) {
  return type == sql_type::char_ || type == sql_type::varchar || type == sql_type::text;
}
// xml counts as national text and is stored as UTF-16LE like nvarchar.
bool is_nchar_type(sql_type type) {
  return type == sql_type::nchar || type == sql_type::nvarchar || type == sql_type::ntext || type == sql_type::xml;
}
// timestamp counts as binary and holds raw bytes.
bool is_binary_type(sql_type type) {
  return type == sql_type::binary || type == sql_type::varbinary || type == sql_type::image ||
         type == sql_type::timestamp;
}
// Only the newer date types; datetime and smalldatetime are not in this group.
bool is_date_type(sql_type type) {
  return type == sql_type::date || type == sql_type::time || type == sql_type::datetime2 ||
         type == sql_type::datetimeoffset;
}

// Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives
// D83D DE00, each unit written low byte first. A surrogate encoded in UTF-8 is written back as
// that one unit.
std::string utf8_to_utf16le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  size_t pos = 0;
  while (pos < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {  // fast path for ASCII
      out += static_cast<char>(c);
      out += '\0';
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(utf8, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      char16_t hi = static_cast<char16_t>(0xD800 + (cp >> 10)), lo = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      out += static_cast<char>(hi & 0xFF);
      out += static_cast<char>(hi >> 8);
      out += static_cast<char>(lo & 0xFF);
      out += static_cast<char>(lo >> 8);
    } else {
      out += static_cast<char>(cp & 0xFF);
      out += static_cast<char>(cp >> 8);
    }
  }
  return out;
}

// Joins a high surrogate with a following low one; an unpaired surrogate becomes U+FFFD, and an
// odd trailing byte is ignored.
std::string utf16le_to_utf8(std::string_view utf16) {
  std::string out;
  out.reserve(utf16.size() / 2);
  for (size_t pos = 0; pos + 1 < utf16.size(); pos += 2) {
    char32_t unit = static_cast<unsigned char>(utf16[pos]) | (static_cast<unsigned char>(utf16[pos + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && pos + 3 < utf16.size()) {
      char32_t lo = static_cast<unsigned char>(utf16[pos + 2]) | (static_cast<unsigned char>(utf16[pos + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (lo - 0xDC00));
        pos += 2;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  return out;
}

// U+00A0 to U+00FF map to the byte of the same value, other code points are searched in
// cp1252_high and get 0x80 plus their index, and anything left becomes '?'.
std::string utf8_to_cp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(utf8, pos);
    char mapped = '?';
    if (cp >= 0xA0 && cp <= 0xFF) {
      mapped = static_cast<char>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (cp1252_high[k] == cp) mapped = static_cast<char>(0x80 + k);
    }
    out += mapped;
  }
  return out;
}

// Bytes below 0x80 are copied, 0x80-0x9F go through cp1252_high, and 0xA0-0xFF equal their code
// point, so every byte yields a character.
std::string cp1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      append_utf8(out, c < 0xA0 ? cp1252_high[c - 0x80] : c);
  }
  return out;
}

// Folds case for ASCII letters only; any other bytes, including UTF-8 ones, must match exactly.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c += 32;
  return out;
}

// Shifts the year to start in March so that February falls at the end and the leap day needs no
// special case; yoe is the year within a 400-year era and doy the day of that March-based year.
// For example, 0001-01-01 gives 0 and 1900-01-01 gives 693595.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719162 = days from 0001-01-01 to 1970-01-01; 719468 shifts the era origin to 1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 719162;
}

// Inverse of days_from_civil: it shifts the count back to a March-based era, finds the year of the
// era, the day of that year and the month, then moves January and February into the next calendar
// year.
void civil_from_days(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  int64_t z = days - 719162 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the era's leap days (one per 1460 days, less one per 36524, plus one per 146096)
  // before dividing by 365.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// value.i is the day count and value.t counts units whose size depends on the type: 1/300 s for
// datetime, minutes for smalldatetime and 10^-scale s for the others.
std::string format_date_time(sql_type type, uint8_t scale, const cell& value) {
  int64_t days = value.i, units = value.t;
  int64_t per_second = 1;
  for (int k = 0; k < scale; ++k) per_second *= 10;
  if (type == sql_type::datetime) {
    // Example: 150 ticks (0.5 s) give (150*1000+150)/300 = 500 ms, printed as .500.
    scale = 3;
    per_second = 1000;
    // 1/300 s ticks to milliseconds, as clients show them.
    units = value.t / 300 * 1000 + ((value.t % 300) * 1000 + 150) / 300;
  } else if (type == sql_type::smalldatetime) {
    // smalldatetime stores minutes, so they become seconds and no fraction is printed.
    scale = 0;
    per_second = 1;
    units = value.t * 60;
  }
  if (type == sql_type::datetimeoffset) {
    // datetimeoffset is stored in UTC; adding the offset gives the local day and time that are
    // shown, followed by the offset.
    int64_t local = days * 86400 * per_second + units + static_cast<int64_t>(value.offset) * 60 * per_second;
    days = local / (86400 * per_second);
    units = local % (86400 * per_second);
  }
  char buf[96];
  std::string out;
  // time has no date part, and date returns before any time is added.
  if (type != sql_type::time) {
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    out = buf;
    if (type == sql_type::date) return out;
    out += ' ';
  }
  int64_t secs = units / per_second, frac = units % per_second;
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  out += buf;
  if (scale > 0) {
    // The fraction is left-padded to `scale` digits, e.g. frac 5 at scale 3 prints .005.
    std::string digits = std::to_string(frac);
    out += '.';
    out.append(scale > digits.size() ? scale - digits.size() : 0, '0');
    out += digits;
  }
  if (type == sql_type::datetimeoffset) {
    int off = value.offset < 0 ? -value.offset : value.offset;
    std::snprintf(buf, sizeof buf, " %c%02d:%02d", value.offset < 0 ? '-' : '+', off / 60, off % 60);
    out += buf;
  }
  return out;
}

// Returns nullopt on success with the value in `out`, otherwise the error text; a NULL literal
// returns before out.null is cleared.
std::optional<std::string> convert_literal(const column_def& col, const literal& lit, date_order order, cell& out) {
  out = cell{};
  if (lit.kind == literal::null_value) return std::nullopt;
  if (lit.kind == literal::function) return "a function is not a value here";
  out.null = false;
  const std::string type = type_name(col.type);
  auto overflow = [&]() { return "Arithmetic overflow error converting expression to data type " + type + "."; };
  auto conversion = [&]() { return "Conversion failed when converting the value to data type " + type + "."; };
  auto truncated = []() { return std::string("String or binary data would be truncated."); };
  bool numeric_literal = lit.kind == literal::integer || lit.kind == literal::decimal || lit.kind == literal::floating;
  // A float literal is rewritten in fixed notation first, so integer, money and decimal targets
  // can parse it as digits.
  std::string number_text =
      lit.kind == literal::floating ? floating_to_plain(std::strtod(lit.text.c_str(), nullptr)) : trim(lit.text);

  switch (col.type) {
    case sql_type::bit:
    case sql_type::tinyint:
    case sql_type::smallint:
    case sql_type::int_:
    case sql_type::bigint: {
      if (lit.kind == literal::binary) return conversion();
      if (col.type == sql_type::bit && lit.kind == literal::string) {
        std::string t = lower_ascii(trim(lit.text));
        if (t == "true" || t == "false") {
          out.i = t == "true";
          return std::nullopt;
        }
      }
      __int128 v;
      if (!parse_scaled(number_text, 0, v)) return conversion();
      // Conversion to an integer truncates the fraction; parse_scaled rounded it, so redo it.
      size_t dot = number_text.find('.');
      // Example: for "7.9" the first parse rounds to 8 and the second reads "7"; ".5" has an empty
      // whole part, fails the parse and gives 0.
      if (dot != std::string::npos && !parse_scaled(number_text.substr(0, dot), 0, v)) v = 0;
      // Any nonzero number becomes 1 for bit, e.g. 5 or -1.
      if (col.type == sql_type::bit) {
        out.i = v != 0;
        return std::nullopt;
      }
      // Bounds of each integer type; bigint uses those of int64_t.
      __int128 lo = col.type == sql_type::tinyint    ? 0
                    : col.type == sql_type::smallint ? -32768
                    : col.type == sql_type::int_     ? -2147483648LL
                                                     : INT64_MIN;
      __int128 hi = col.type == sql_type::tinyint    ? 255
                    : col.type == sql_type::smallint ? 32767
                    : col.type == sql_type::int_     ? 2147483647LL
                                                     : INT64_MAX;
      if (v < lo || v > hi) return overflow();
      out.i = static_cast<int64_t>(v);
      return std::nullopt;
    }
    case sql_type::real:
    case sql_type::float_: {
      // The literal's own text goes to strtod, so the string '1e5' converts but text with trailing
      // characters does not.
      if (!numeric_literal && lit.kind != literal::string) return conversion();
      std::string t = trim(lit.text);
      char* end = nullptr;
      double v = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0') return conversion();
      if (std::isinf(v)) return overflow();
      // Integer and decimal constants have no negative zero; -0E0 is a float and keeps its sign.
      if (v == 0 && (lit.kind == literal::integer || lit.kind == literal::decimal)) v = 0;
      if (col.type == sql_type::real) {
        // The constant is a float first; only what rounds beyond the largest real overflows,
        // so 3.4028235E38 is taken as 3.40282347E38.
        float f = static_cast<float>(v);
        if (std::isinf(f)) return overflow();
        v = f;
      }
      out.f = v;
      return std::nullopt;
    }
    case sql_type::money:
    case sql_type::smallmoney: {
      __int128 v;
      if (lit.kind == literal::binary || !parse_scaled(number_text, 4, v)) return conversion();
      // Money is scaled by 10^4, so money is limited to INT64_MAX units (about 922 trillion) and
      // smallmoney to 214748.3647.
      __int128 limit = col.type == sql_type::money ? static_cast<__int128>(INT64_MAX) : 2147483647;
      if (v > limit || v < -limit - 1) return overflow();
      out.i = static_cast<int64_t>(v);
      return std::nullopt;
    }
    case sql_type::decimal:
    case sql_type::numeric: {
      __int128 v;
      if (lit.kind == literal::binary || !parse_scaled(number_text, col.scale, v)) return conversion();
      // decimal(p,s) holds values below 10^p in units of 10^-s: decimal(5,2) accepts up to 999.99,
      // stored as 99999.
      __int128 limit = pow10_i128(col.precision);
      if (v >= limit || v <= -limit) return "Arithmetic overflow error converting numeric to data type numeric.";
      out.n = v;
      return std::nullopt;
    }
    case sql_type::datetime:
    case sql_type::smalldatetime:
    case sql_type::date:
    case sql_type::time:
    case sql_type::datetime2:
    case sql_type::datetimeoffset: {
      parsed_datetime p;
      if (lit.kind != literal::string || !parse_datetime(lit.text, order, p))
        return "Conversion failed when converting date and/or time from character string.";
      if (p.has_offset && col.type != sql_type::datetimeoffset)
        return "Conversion failed when converting date and/or time from character string.";
      int64_t days = days_from_civil(p.year, p.month, p.day);
      // Being static, it is computed once, on first use.
      static const int64_t last_day = days_from_civil(9999, 12, 31);
      auto out_of_range = [&]() {
        return "The conversion of a varchar data type to a " + type + " data type resulted in an out-of-range value.";
      };
      // Rounded to 1/300 s as datetime keeps it: .001 -> .000, .002 -> .003, .005 -> .007.
      const int64_t ticks300 = (p.ticks * 3 + 50000) / 100000;
      if (col.type == sql_type::datetime) {
        int64_t t300 = ticks300;
        // A time that rounds up to a whole day moves to midnight of the next day: 23:59:59.999
        // becomes the next day's 00:00:00.000.
        if (t300 >= 300LL * 86400) {
          t300 -= 300LL * 86400;
          ++days;
        }
        // datetime starts at 1753, and the upper bound is checked after the carry, so 9999-12-31
        // 23:59:59.999 is out of range.
        if (p.year < 1753 || days > last_day) return out_of_range();
        out.i = days;
        out.t = t300;
      } else if (col.type == sql_type::smalldatetime) {
        // Through datetime, then to the nearest minute, half a minute up: 29.998 s becomes 29.997
        // and rounds down, 29.999 becomes 30.000 and rounds up.
        int64_t minutes = (ticks300 + 300 * 30) / (300 * 60);
        if (minutes >= 1440) {
          minutes -= 1440;
          ++days;
        }
        // smalldatetime runs from 1900-01-01 to 2079-06-06, checked after the minute carry.
        if (p.year < 1900 || days > days_from_civil(2079, 6, 6)) return out_of_range();
        out.i = days;
        out.t = minutes;
      } else {
        // divisor is 10^(7 - scale): a scale-3 column keeps milliseconds, so ticks are divided by
        // 10^4, rounding half up.
        int64_t divisor = 1;
        for (int k = col.scale; k < 7; ++k) divisor *= 10;
        int64_t units = (p.ticks + divisor / 2) / divisor;
        int64_t per_day = ticks_per_day / divisor;
        if (units >= per_day) {
          units -= per_day;
          // time wraps to 00:00 on a full-day carry, while the other types move to the next day.
          if (col.type != sql_type::time) ++days;
        }
        if (days > last_day) return out_of_range();
        if (col.type == sql_type::datetimeoffset) {
          // Stored in UTC, as the wire carries it; the UTC moment must be a date of the range too.
          int64_t total = days * per_day + units - static_cast<int64_t>(p.offset) * 60 * (10000000 / divisor);
          // A negative total means the UTC moment falls before 0001-01-01.
          if (total < 0 || total / per_day > last_day)
            return "Conversion failed when converting date and/or time from character string.";
          days = total / per_day;
          units = total % per_day;
          out.offset = static_cast<int16_t>(p.offset);
        }
        out.i = days;
        out.t = units;
      }
      return std::nullopt;
    }
    case sql_type::char_:
    case sql_type::varchar:
    case sql_type::text: {
      // Numbers are stored as their text, and a binary literal's bytes are kept as they are, with
      // no code-page change.
      std::string source = lit.kind == literal::binary ? lit.text : numeric_literal ? number_text : lit.text;
      out.s = lit.kind == literal::binary ? source : utf8_to_cp1252(source);
      // Length is counted in CP1252 bytes; a negative length skips the check, text has no limit,
      // and char is then space-padded to its fixed length.
      if (col.length >= 0 && col.type != sql_type::text && out.s.size() > static_cast<size_t>(col.length))
        return truncated();
      if (col.type == sql_type::char_) out.s.resize(col.length, ' ');
      return std::nullopt;
    }
    case sql_type::nchar:
    case sql_type::nvarchar:
    case sql_type::ntext:
    case sql_type::xml: {
      if (lit.kind == literal::binary) return conversion();
      std::string source = numeric_literal ? number_text : lit.text;
      // A literal without N is in the database's code page before it reaches the column.
      if (lit.kind == literal::string && !lit.national) source = cp1252_to_utf8(utf8_to_cp1252(source));
      out.s = utf8_to_utf16le(source);
      // Length counts UTF-16 units of two bytes each, so a character above U+FFFF takes two of
      // them.
      if (col.length >= 0 && (col.type == sql_type::nchar || col.type == sql_type::nvarchar) &&
          out.s.size() > 2 * static_cast<size_t>(col.length))
        return truncated();
      if (col.type == sql_type::nchar)
        while (out.s.size() < 2 * static_cast<size_t>(col.length)) out.s.append(" \0", 2);
      return std::nullopt;
    }
    case sql_type::binary:
    case sql_type::varbinary:
    case sql_type::image: {
      if (lit.kind == literal::binary)
        out.s = lit.text;
      else if (lit.kind == literal::string)
        out.s = lit.national ? utf8_to_utf16le(lit.text) : utf8_to_cp1252(lit.text);  // the string's own bytes
      else
        return "Implicit conversion from data type " + std::string(numeric_literal ? "int" : "?") + " to " + type +
               " is not allowed.";
      // Length is in bytes; image has no limit, and binary is padded with zero bytes to its fixed
      // length.
      if (col.length >= 0 && col.type != sql_type::image && out.s.size() > static_cast<size_t>(col.length))
        return truncated();
      if (col.type == sql_type::binary) out.s.resize(col.length, '\0');
      return std::nullopt;
    }
    case sql_type::uniqueidentifier: {
      std::string t = trim(lit.text);
      // Braces around the 36-character form are dropped; the hyphens must sit at positions 8, 13,
      // 18 and 23.
      if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
      if (lit.kind != literal::string || t.size() != 36)
        return "Conversion failed when converting from a character string to uniqueidentifier.";
      std::string bytes;
      for (size_t pos = 0; pos < t.size();) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
          if (t[pos] != '-') return "Conversion failed when converting from a character string to uniqueidentifier.";
          ++pos;
          continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(t[pos])) ||
            !std::isxdigit(static_cast<unsigned char>(t[pos + 1])))
          return "Conversion failed when converting from a character string to uniqueidentifier.";
        // Each pair of hex digits becomes one byte in text order, 16 in all; literal_of prints
        // them back in the same order.
        bytes += static_cast<char>(std::stoi(t.substr(pos, 2), nullptr, 16));
        pos += 2;
      }
      out.s = bytes;
      return std::nullopt;
    }
    case sql_type::timestamp: return "Cannot insert an explicit value into a timestamp column.";
    // The base type follows how SQL Server types the constant; convert_variant then stores the
    // value with that type's metadata.
    case sql_type::sql_variant: {
      column_def base;
      switch (lit.kind) {
        case literal::integer: {
          __int128 v;
          if (!parse_scaled(lit.text, 0, v)) return conversion();
          if (v >= -2147483648LL && v <= 2147483647LL) {
            base.type = sql_type::int_;
          } else {
            // An integer constant beyond int is numeric(p,0), not bigint.
            base.type = sql_type::numeric;
            __int128 mag = v < 0 ? -v : v;
            base.precision = 0;
            // Example: 3000000000 has 10 digits, so it becomes numeric(10,0).
            for (; mag > 0; mag /= 10) ++base.precision;
          }
          break;
        }
        case literal::decimal: {
          // 123.45 is numeric(5,2), 0.5 numeric(1,1): leading zeros do not count.
          std::string t = trim(lit.text);
          size_t dot = t.find('.');
          // Scale counts every character after the dot, trailing zeros included, so 1.50 is
          // numeric(3,2).
          size_t scale = dot == std::string::npos ? 0 : t.size() - dot - 1;
          size_t whole = 0;
          bool leading = true;
          for (size_t k = 0; k < (dot == std::string::npos ? t.size() : dot); ++k) {
            if (t[k] < '0' || t[k] > '9') continue;
            if (leading && t[k] == '0') continue;
            leading = false;
            ++whole;
          }
          if (whole + scale > 38) return overflow();
          base.type = sql_type::numeric;
          base.scale = static_cast<uint8_t>(scale);
          base.precision = static_cast<uint8_t>(std::max<size_t>(1, whole + scale));
          break;
        }
        case literal::floating: base.type = sql_type::float_; break;
        case literal::string: {
          base.type = lit.national ? sql_type::nvarchar : sql_type::varchar;
          // Length is counted in stored units, UTF-16 units for N strings and CP1252 bytes
          // otherwise, and is at least 1.
          size_t len = lit.national ? utf8_to_utf16le(lit.text).size() / 2 : utf8_to_cp1252(lit.text).size();
          base.length = static_cast<int32_t>(std::max<size_t>(1, len));
          if (len > (lit.national ? 4000u : 8000u)) base.length = -1;  // a long constant is a (max) type
          break;
        }
        case literal::binary:
          base.type = sql_type::varbinary;
          base.length = static_cast<int32_t>(std::max<size_t>(1, lit.text.size()));
          if (lit.text.size() > 8000) base.length = -1;
          break;
        // Any other literal kind fails as a conversion.
        default: return conversion();
      }
      return convert_variant(base, lit, order, out);
    }
  }
  return conversion();
}

}  // namespace standin

namespace standin {

// Types sql_variant cannot hold (text, ntext, image, xml, timestamp, sql_variant itself and any
// (max) length) are refused with the operand type clash message.
std::optional<std::string> convert_variant(const column_def& base, const literal& lit, date_order order, cell& out) {
  bool long_type = base.type == sql_type::text || base.type == sql_type::ntext || base.type == sql_type::image ||
                   base.type == sql_type::xml || base.type == sql_type::timestamp ||
                   base.type == sql_type::sql_variant || base.length < 0;
  if (long_type) {
    std::string name = type_name(base.type);
    if (base.length < 0) name += "(max)";
    return "Operand type clash: " + name + " is incompatible with sql_variant";
  }
  column_def col = base;
  col.nullable = true;
  auto error = convert_literal(col, lit, order, out);
  // A NULL stays a plain NULL with no variant metadata.
  if (error || out.null) return error;
  out.vtype = base.type;
  out.vprec = base.precision;
  out.vscale = base.scale;
  // vlength is in bytes: the declared length for char and binary types, and twice it for national
  // types.
  if (is_char_type(base.type) || is_binary_type(base.type)) out.vlength = static_cast<uint16_t>(base.length);
  if (is_nchar_type(base.type)) out.vlength = static_cast<uint16_t>(2 * base.length);
  return std::nullopt;
}

namespace {

// Prints a scaled integer with `scale` decimals, padding zeros on the left so a digit comes before
// the dot: 5 at scale 4 becomes 0.0005.
std::string scaled_text(__int128 v, int scale) {
  bool negative = v < 0;
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag > 0);
  if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, ".");
  }
  return (negative ? "-" : "") + digits;
}

// UTF-16LE to UTF-8 keeping unpaired surrogates (as their three-byte forms), so nothing is lost.
std::string utf16le_to_text(std::string_view utf16) {
  std::string out;
  for (size_t pos = 0; pos + 1 < utf16.size(); pos += 2) {
    char32_t unit = static_cast<unsigned char>(utf16[pos]) | (static_cast<unsigned char>(utf16[pos + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && pos + 3 < utf16.size()) {
      char32_t lo = static_cast<unsigned char>(utf16[pos + 2]) | (static_cast<unsigned char>(utf16[pos + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (lo - 0xDC00));
        pos += 2;
        continue;
      }
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace

// Turns a stored cell back into a literal that convert_literal reads as the same value: integers
// as digits, money and decimals with their scale, real with 9 and float with 17 significant digits
// so they parse back exactly, dates as formatted text, and strings as UTF-8.
literal literal_of(const column_def& col, const cell& value) {
  literal lit;
  char buf[64];
  switch (col.type) {
    case sql_type::bit:
    case sql_type::tinyint:
    case sql_type::smallint:
    case sql_type::int_:
    case sql_type::bigint: return literal{literal::integer, std::to_string(value.i), false};
    case sql_type::money:
    case sql_type::smallmoney: return literal{literal::decimal, scaled_text(value.i, 4), false};
    case sql_type::decimal:
    case sql_type::numeric:
      return literal{col.scale ? literal::decimal : literal::integer, scaled_text(value.n, col.scale), false};
    case sql_type::real: std::snprintf(buf, sizeof buf, "%.9g", value.f); return literal{literal::floating, buf, false};
    case sql_type::float_:
      std::snprintf(buf, sizeof buf, "%.17g", value.f);
      return literal{literal::floating, buf, false};
    case sql_type::datetime:
    case sql_type::smalldatetime:
    case sql_type::date:
    case sql_type::time:
    case sql_type::datetime2:
    case sql_type::datetimeoffset: return literal{literal::string, format_date_time(col.type, col.scale, value), false};
    case sql_type::char_:
    case sql_type::varchar:
    case sql_type::text: return literal{literal::string, cp1252_to_utf8(value.s), false};
    case sql_type::nchar:
    case sql_type::nvarchar:
    case sql_type::ntext:
    // utf16le_to_text keeps unpaired surrogates, so national text survives a round trip, and the
    // literal is marked national.
    case sql_type::xml: return literal{literal::string, utf16le_to_text(value.s), true};
    case sql_type::binary:
    case sql_type::varbinary:
    case sql_type::image:
    case sql_type::timestamp: return literal{literal::binary, value.s, false};
    case sql_type::uniqueidentifier: {
      // The 16 bytes print in stored order as uppercase hex in 8-4-4-4-12 groups.
      const auto* g = reinterpret_cast<const unsigned char*>(value.s.data());
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[0], g[1],
                    g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
      return literal{literal::string, buf, false};
    }
    // sql_variant has no literal form here; the switch breaks out and the default-built literal is
    // returned.
    case sql_type::sql_variant: break;
  }
  return lit;
}

// Sets only the type, length, precision and scale; every other field keeps its default.
column_def make_type(sql_type type, int32_t length, uint8_t precision, uint8_t scale) {
  column_def c;
  c.type = type;
  c.length = length;
  c.precision = precision;
  c.scale = scale;
  return c;
}

}  // namespace standin
