// Column types, column definitions and stored values of the SQL Server stand-in.
//
// A value (`cell`) is kept in the form the wire needs, so serving a row is mostly copying:
// char types hold code-page bytes (CP1252), N-types and xml hold UTF-16LE, binary holds its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// clang-format off
enum class sql_type : uint8_t {
  bit, tinyint, smallint, int_, bigint, real, float_, money, smallmoney, decimal, numeric,
  datetime, smalldatetime, date, time, datetime2, datetimeoffset,
  char_, varchar, nchar, nvarchar, text, ntext, image, binary, varbinary,
  uniqueidentifier, timestamp, xml, sql_variant
};
// clang-format on

//! The name SQL Server gives the type ("int", "datetimeoffset", ...).
const char* type_name(sql_type type);

//! One stored value. Which members are meaningful depends on the column's type:
//! - integers and bit: `i`; money and smallmoney: `i` in units of 1/10000;
//! - decimal, numeric: `n`, the value times 10^scale;
//! - real, float: `f`;
//! - date: `i` = days since 0001-01-01; datetime: `i` days, `t` 1/300-second ticks; smalldatetime:
//!   `i` days, `t` minutes; time, datetime2: `i` days, `t` units of 10^-scale s since midnight;
//!   datetimeoffset: the same in UTC plus `offset` minutes;
//! - char, varchar, text: `s` in CP1252; nchar, nvarchar, ntext, xml: `s` in UTF-16LE;
//!   binary types and timestamp: `s` bytes; uniqueidentifier: `s` 16 bytes in display order;
//! - sql_variant: the base value in the members above, its type in `vtype`, `vprec`, `vscale`
//!   (fractional digits for time, datetime2, datetimeoffset) and `vlength` (the declared length in
//!   bytes of a char or binary base type).
struct cell {
  bool null = true;
  int64_t i = 0;
  int64_t t = 0;
  __int128 n = 0;
  double f = 0;
  int16_t offset = 0;
  std::string s;
  sql_type vtype = sql_type::int_;
  uint8_t vprec = 0;
  uint8_t vscale = 0;
  uint16_t vlength = 0;
};

//! A literal of a script or statement, before it is converted to a column's type.
//! String text is UTF-8; a national string may also hold unpaired surrogates (U+D800-U+DFFF
//! written as three-byte sequences), so that NCHAR(0xD83D) + NCHAR(0xDE00) can build a pair.
struct literal {
  enum kind_t { null_value, integer, decimal, floating, string, binary, function } kind = null_value;
  std::string text;       //!< digits with sign, UTF-8 string, raw bytes, or function name (lower case)
  bool national = false;  //!< N'...' string
};

//! A column as CREATE TABLE declares it.
struct column_def {
  std::string name;
  sql_type type = sql_type::int_;
  int32_t length = 0;  //!< characters (char types) or bytes (binary); -1 for (max)
  uint8_t precision = 0;
  uint8_t scale = 0;  //!< decimal scale, or fractional digits of time/datetime2/datetimeoffset
  bool nullable = true;
  std::string collation;  //!< character types: the COLLATE clause's name; empty: the database's
  bool identity = false;
  int64_t seed = 1;
  int64_t increment = 1;
  bool has_default = false;
  std::string default_text;  //!< as SQL Server stores it: ((0)), ('abc'), (getdate())
  std::string default_name;
  literal default_value;      //!< the value inserted when a row leaves the column out
  std::string default_error;  //!< why the stand-in cannot evaluate the default; a row needing it fails
  int32_t default_object_id = 0;
  bool default_system_named = false;
  std::string alias_owner, alias_name;  //!< declared with an alias type: its schema and name
  int32_t user_type_id = 0;             //!< the alias type's id; 0: the system type's
  //! A computed column: its expression as written (re-read for every row) and as SQL Server
  //! re-prints it in sys.computed_columns.
  std::string computed_source;
  std::string computed_definition;
  bool persisted = false;
  bool hidden = false;           //!< HIDDEN: left out of SELECT *
  uint8_t generated_always = 0;  //!< 1 AS ROW START, 2 AS ROW END (temporal period columns)
  //! A column a node table makes itself (sys.columns.graph_type): 1 its internal graph id (bigint,
  //! hidden, refused to a SELECT that names it), 2 the $node_id pseudo column (its JSON text).
  uint8_t graph_type = 0;
  bool sparse = false;      //!< SPARSE
  bool column_set = false;  //!< xml COLUMN_SET FOR ALL_SPARSE_COLUMNS: the sparse values of the row
  //! MASKED WITH (FUNCTION = '...'): the masking function as written ("default()", "email()",
  //! "partial(1,\"XX\",0)"); empty: not masked.
  std::string masking_function;
  bool is_computed() const { return !computed_source.empty(); }
  //! Made by the server for every row (never given by an INSERT): graph columns and column sets.
  bool is_server_made() const { return graph_type != 0 || column_set; }
};

//! A column type made on the fly (the type of CHAR(), a function, a constant or an expression).
column_def make_type(sql_type type, int32_t length = 0, uint8_t precision = 0, uint8_t scale = 0);

//! Date and time text formats accepted in literals (SET DATEFORMAT).
enum class date_order { mdy, dmy, ymd, ydm, myd, dym };

//! Converts `lit` to a value of `col`'s type. Returns an error text on failure (overflow,
//! truncation, unreadable date, ...), in which case `out` is unspecified. A literal stored in a
//! sql_variant column keeps the type SQL Server gives the constant: int (numeric beyond the int
//! range), numeric(p,s), float, varchar(n), nvarchar(n) or varbinary(n).
std::optional<std::string> convert_literal(const column_def& col, const literal& lit, date_order order, cell& out);

//! Converts `lit` to `base` and stores it as a sql_variant of that base type (what inserting
//! CAST(... AS base) into a sql_variant column does). Fails for types a sql_variant cannot hold:
//! (max) types, text, ntext, image, xml, timestamp and sql_variant itself.
std::optional<std::string> convert_variant(const column_def& base, const literal& lit, date_order order, cell& out);

//! The text of a stored value as a literal that converts back to the same value: digits for
//! numbers, full-precision date and time text, display text of a GUID, UTF-8 for strings.
//! REQUIRES: `value` holds a value of `col`'s type and is not NULL; `col` is not sql_variant.
literal literal_of(const column_def& col, const cell& value);

//! Days since 0001-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t days, int64_t& y, unsigned& m, unsigned& d);

//! Text of a date or time value as SQL Server shows it ("2020-02-29 13:45:30.1234560 +05:30").
//! REQUIRES: the column is of a date or time type and the value is not NULL.
std::string format_date_time(sql_type type, uint8_t scale, const cell& value);

bool is_char_type(sql_type type);    //!< char, varchar, text
bool is_nchar_type(sql_type type);   //!< nchar, nvarchar, ntext, xml
bool is_binary_type(sql_type type);  //!< binary, varbinary, image, timestamp
bool is_date_type(sql_type type);    //!< date, time, datetime2, datetimeoffset (TDS 7.3 types)

// Text conversions.
//! Appends `cp` in UTF-8; a surrogate code point becomes its three-byte form (see `literal`).
void append_utf8(std::string& out, char32_t cp);
std::string utf8_to_utf16le(std::string_view utf8);
std::string utf16le_to_utf8(std::string_view utf16);
//! UTF-8 to CP1252; a character the code page lacks becomes '?', as SQL Server stores it.
std::string utf8_to_cp1252(std::string_view utf8);
std::string cp1252_to_utf8(std::string_view bytes);
//! ASCII-only case-insensitive comparison, the rule of a case-insensitive collation on names.
bool iequal(std::string_view a, std::string_view b);
std::string lower_ascii(std::string_view text);

}  // namespace standin
