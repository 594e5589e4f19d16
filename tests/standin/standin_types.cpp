#include "standin_types.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

// CP1252 bytes 0x80-0x9F; the five bytes the code page leaves undefined map to the C1 controls.
const char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 character at `pos`; malformed bytes decode as U+FFFD, one byte each.
char32_t next_code_point(std::string_view text, size_t& pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || pos + extra >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[pos + k]);
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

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

std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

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
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) negative = t[pos++] == '-';
  __int128 value = 0;
  int digits = 0, frac = 0;
  bool seen_digit = false, in_frac = false, round_up = false, rounded = false;
  for (; pos < t.size(); ++pos) {
    char c = t[pos];
    if (c == '.' && !in_frac) {
      in_frac = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    seen_digit = true;
    if (in_frac && frac >= scale) {
      if (!rounded) round_up = c >= '5';
      rounded = true;
      continue;
    }
    if (value != 0 || c != '0') ++digits;
    if (digits > 38) return false;
    value = value * 10 + (c - '0');
    if (in_frac) ++frac;
  }
  if (!seen_digit) return false;
  for (; frac < scale; ++frac) {
    value *= 10;
    if (value != 0 && ++digits > 38) return false;
  }
  if (round_up) ++value;
  out = negative ? -value : value;
  return true;
}

std::string floating_to_plain(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17f", value);
  return buf;
}

struct parsed_datetime {
  bool has_date = false;
  int64_t year = 1900;
  unsigned month = 1, day = 1;
  int64_t ticks = 0;  // 100 ns units since midnight
  bool has_offset = false;
  int offset = 0;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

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
      switch (order) {
        case date_order::dmy: case date_order::dym:
          out.day = a; out.month = b; out.year = c;
          break;
        case date_order::myd:
          out.month = a; out.year = b; out.day = c;
          break;
        default:
          out.month = a; out.day = b; out.year = c;
          break;
      }
      std::string& year_text = order == date_order::myd ? fields[1] : fields[2];
      if (year_text.size() <= 2) out.year += out.year < 50 ? 2000 : 1900;
    }
  }
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.year < 1 || out.year > 9999) return false;
  static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (out.year % 4 == 0 && out.year % 100 != 0) || out.year % 400 == 0;
  unsigned max_day = mdays[out.month - 1] + (out.month == 2 && leap ? 1 : 0);
  if (out.day > max_day) return false;
  out.has_date = true;
  return true;
}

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
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || mi > 59 || s > 59) return false;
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
      if (hh > 14 || mm > 59 || hh * 60 + mm > 840) return false;
      out.has_offset = true;
      out.offset = (tail[0] == '-' ? -1 : 1) * (hh * 60 + mm);
      text = trim(text.substr(0, text.size() - 6));
    }
  }
  size_t split = text.find_first_of(" T");
  std::string date_text = split == std::string::npos ? text : text.substr(0, split);
  std::string time_text = split == std::string::npos ? "" : trim(text.substr(split + 1));
  if (date_text.find(':') != std::string::npos) {
    time_text = text;
    date_text.clear();
  }
  if (!date_text.empty() && !parse_date_part(date_text, order, out)) return false;
  if (!time_text.empty() && !parse_time_part(time_text, out)) return false;
  return !date_text.empty() || !time_text.empty();
}

const int64_t ticks_per_day = 864000000000LL;

}  // namespace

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

bool is_char_type(sql_type type) {
  return type == sql_type::char_ || type == sql_type::varchar || type == sql_type::text;
}
bool is_nchar_type(sql_type type) {
  return type == sql_type::nchar || type == sql_type::nvarchar || type == sql_type::ntext || type == sql_type::xml;
}
bool is_binary_type(sql_type type) {
  return type == sql_type::binary || type == sql_type::varbinary || type == sql_type::image ||
         type == sql_type::timestamp;
}
bool is_date_type(sql_type type) {
  return type == sql_type::date || type == sql_type::time || type == sql_type::datetime2 ||
         type == sql_type::datetimeoffset;
}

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

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719162 = days from 0001-01-01 to 1970-01-01; 719468 shifts the era origin to 1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 719162;
}

void civil_from_days(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  int64_t z = days - 719162 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

std::string format_date_time(sql_type type, uint8_t scale, const cell& value) {
  int64_t days = value.i, units = value.t;
  int64_t per_second = 1;
  for (int k = 0; k < scale; ++k) per_second *= 10;
  if (type == sql_type::datetime) {
    scale = 3;
    per_second = 1000;
    // 1/300 s ticks to milliseconds, as clients show them.
    units = value.t / 300 * 1000 + ((value.t % 300) * 1000 + 150) / 300;
  } else if (type == sql_type::smalldatetime) {
    scale = 0;
    per_second = 1;
    units = value.t * 60;
  }
  if (type == sql_type::datetimeoffset) {
    int64_t local = days * 86400 * per_second + units + static_cast<int64_t>(value.offset) * 60 * per_second;
    days = local / (86400 * per_second);
    units = local % (86400 * per_second);
  }
  char buf[96];
  std::string out;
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

std::optional<std::string> convert_literal(const column_def& col, const literal& lit, date_order order,
                                           cell& out) {
  out = cell{};
  if (lit.kind == literal::null_value) return std::nullopt;
  if (lit.kind == literal::function) return "a function is not a value here";
  out.null = false;
  const std::string type = type_name(col.type);
  auto overflow = [&]() { return "Arithmetic overflow error converting expression to data type " + type + "."; };
  auto conversion = [&]() { return "Conversion failed when converting the value to data type " + type + "."; };
  auto truncated = []() { return std::string("String or binary data would be truncated."); };
  bool numeric_literal = lit.kind == literal::integer || lit.kind == literal::decimal || lit.kind == literal::floating;
  std::string number_text = lit.kind == literal::floating ? floating_to_plain(std::strtod(lit.text.c_str(), nullptr))
                                                           : trim(lit.text);

  switch (col.type) {
    case sql_type::bit: case sql_type::tinyint: case sql_type::smallint: case sql_type::int_: case sql_type::bigint: {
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
      if (dot != std::string::npos && !parse_scaled(number_text.substr(0, dot), 0, v)) v = 0;
      if (col.type == sql_type::bit) {
        out.i = v != 0;
        return std::nullopt;
      }
      __int128 lo = col.type == sql_type::tinyint ? 0 : col.type == sql_type::smallint ? -32768
                  : col.type == sql_type::int_ ? -2147483648LL : INT64_MIN;
      __int128 hi = col.type == sql_type::tinyint ? 255 : col.type == sql_type::smallint ? 32767
                  : col.type == sql_type::int_ ? 2147483647LL : INT64_MAX;
      if (v < lo || v > hi) return overflow();
      out.i = static_cast<int64_t>(v);
      return std::nullopt;
    }
    case sql_type::real: case sql_type::float_: {
      if (!numeric_literal && lit.kind != literal::string) return conversion();
      std::string t = trim(lit.text);
      char* end = nullptr;
      double v = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0') return conversion();
      if (col.type == sql_type::real) {
        if (std::fabs(v) > 3.40282346638528859812e+38) return overflow();
        v = static_cast<float>(v);
      }
      out.f = v;
      return std::nullopt;
    }
    case sql_type::money: case sql_type::smallmoney: {
      __int128 v;
      if (lit.kind == literal::binary || !parse_scaled(number_text, 4, v)) return conversion();
      __int128 limit = col.type == sql_type::money ? static_cast<__int128>(INT64_MAX) : 2147483647;
      if (v > limit || v < -limit - 1) return overflow();
      out.i = static_cast<int64_t>(v);
      return std::nullopt;
    }
    case sql_type::decimal: case sql_type::numeric: {
      __int128 v;
      if (lit.kind == literal::binary || !parse_scaled(number_text, col.scale, v)) return conversion();
      __int128 limit = pow10_i128(col.precision);
      if (v >= limit || v <= -limit) return "Arithmetic overflow error converting numeric to data type numeric.";
      out.n = v;
      return std::nullopt;
    }
    case sql_type::datetime: case sql_type::smalldatetime: case sql_type::date: case sql_type::time:
    case sql_type::datetime2: case sql_type::datetimeoffset: {
      parsed_datetime p;
      if (lit.kind != literal::string || !parse_datetime(lit.text, order, p))
        return "Conversion failed when converting date and/or time from character string.";
      if (p.has_offset && col.type != sql_type::datetimeoffset) return "Conversion failed when converting date and/or time from character string.";
      int64_t days = days_from_civil(p.year, p.month, p.day);
      if (col.type == sql_type::datetime) {
        if (p.year < 1753) return "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";
        int64_t ticks300 = (p.ticks * 3 + 50000) / 100000;  // round 100 ns units to 1/300 s
        if (ticks300 >= 300LL * 86400) {
          ticks300 -= 300LL * 86400;
          ++days;
        }
        out.i = days;
        out.t = ticks300;
      } else if (col.type == sql_type::smalldatetime) {
        int64_t minutes = (p.ticks + 299999999) / 600000000;  // 29.999 s and more round up
        if (minutes >= 1440) {
          minutes -= 1440;
          ++days;
        }
        if (p.year < 1900 || days > days_from_civil(2079, 6, 6))
          return "The conversion of a varchar data type to a smalldatetime data type resulted in an out-of-range value.";
        out.i = days;
        out.t = minutes;
      } else {
        int64_t divisor = 1;
        for (int k = col.scale; k < 7; ++k) divisor *= 10;
        int64_t units = (p.ticks + divisor / 2) / divisor;
        int64_t per_day = ticks_per_day / divisor;
        if (units >= per_day) {
          units -= per_day;
          if (col.type != sql_type::time) ++days;
        }
        if (col.type == sql_type::datetimeoffset) {
          // Stored in UTC, as the wire carries it.
          int64_t total = days * per_day + units - static_cast<int64_t>(p.offset) * 60 * (10000000 / divisor);
          days = total / per_day;
          units = total % per_day;
          out.offset = static_cast<int16_t>(p.offset);
        }
        out.i = days;
        out.t = units;
      }
      return std::nullopt;
    }
    case sql_type::char_: case sql_type::varchar: case sql_type::text: {
      std::string source = lit.kind == literal::binary ? lit.text : numeric_literal ? number_text : lit.text;
      out.s = lit.kind == literal::binary ? source : utf8_to_cp1252(source);
      if (col.length >= 0 && col.type != sql_type::text && out.s.size() > static_cast<size_t>(col.length)) return truncated();
      if (col.type == sql_type::char_) out.s.resize(col.length, ' ');
      return std::nullopt;
    }
    case sql_type::nchar: case sql_type::nvarchar: case sql_type::ntext: case sql_type::xml: {
      if (lit.kind == literal::binary) return conversion();
      std::string source = numeric_literal ? number_text : lit.text;
      // A literal without N is in the database's code page before it reaches the column.
      if (lit.kind == literal::string && !lit.national) source = cp1252_to_utf8(utf8_to_cp1252(source));
      out.s = utf8_to_utf16le(source);
      if (col.length >= 0 && (col.type == sql_type::nchar || col.type == sql_type::nvarchar) &&
          out.s.size() > 2 * static_cast<size_t>(col.length))
        return truncated();
      if (col.type == sql_type::nchar)
        while (out.s.size() < 2 * static_cast<size_t>(col.length)) out.s.append(" \0", 2);
      return std::nullopt;
    }
    case sql_type::binary: case sql_type::varbinary: case sql_type::image: {
      if (lit.kind == literal::binary)
        out.s = lit.text;
      else if (lit.kind == literal::string)
        out.s = utf8_to_cp1252(lit.text);
      else
        return "Implicit conversion from data type " + std::string(numeric_literal ? "int" : "?") + " to " + type +
               " is not allowed.";
      if (col.length >= 0 && col.type != sql_type::image && out.s.size() > static_cast<size_t>(col.length)) return truncated();
      if (col.type == sql_type::binary) out.s.resize(col.length, '\0');
      return std::nullopt;
    }
    case sql_type::uniqueidentifier: {
      std::string t = trim(lit.text);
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
        if (!std::isxdigit(static_cast<unsigned char>(t[pos])) || !std::isxdigit(static_cast<unsigned char>(t[pos + 1])))
          return "Conversion failed when converting from a character string to uniqueidentifier.";
        bytes += static_cast<char>(std::stoi(t.substr(pos, 2), nullptr, 16));
        pos += 2;
      }
      out.s = bytes;
      return std::nullopt;
    }
    case sql_type::timestamp:
      return "Cannot insert an explicit value into a timestamp column.";
    case sql_type::sql_variant: {
      column_def base;
      switch (lit.kind) {
        case literal::integer: {
          __int128 v;
          if (!parse_scaled(lit.text, 0, v)) return conversion();
          base.type = v >= -2147483648LL && v <= 2147483647LL ? sql_type::int_ : sql_type::bigint;
          if (v < INT64_MIN || v > INT64_MAX) {
            base.type = sql_type::numeric;
            base.precision = 38;
          }
          break;
        }
        case literal::decimal: {
          std::string t = trim(lit.text);
          size_t dot = t.find('.');
          base.type = sql_type::numeric;
          base.scale = static_cast<uint8_t>(dot == std::string::npos ? 0 : t.size() - dot - 1);
          size_t digits = 0;
          for (char c : t) digits += c >= '0' && c <= '9';
          base.precision = static_cast<uint8_t>(std::min<size_t>(38, std::max<size_t>(digits, base.scale + 1)));
          break;
        }
        case literal::floating: base.type = sql_type::float_; break;
        case literal::string:
          base.type = lit.national ? sql_type::nvarchar : sql_type::varchar;
          base.length = 8000;
          break;
        case literal::binary: base.type = sql_type::varbinary; base.length = 8000; break;
        default: return conversion();
      }
      auto error = convert_literal(base, lit, order, out);
      if (error) return error;
      out.vtype = base.type;
      out.vprec = base.precision;
      out.vscale = base.scale;
      return std::nullopt;
    }
  }
  return conversion();
}

}  // namespace standin
