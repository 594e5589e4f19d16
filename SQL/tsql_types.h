// tsql_types: SQL Server's data types as its expressions carry them, and the rules that give an
// expression its type: data type precedence, the precision, scale and length of a result, and the
// collation of a text. The rules are those of SQL Server's documentation ("Data type precedence",
// "Precision, scale, and length", "Collation precedence"); tsql_translate annotates every node of
// an expression with one of these types before it prints the destination's text.
// All functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

//! The base types of SQL Server that expressions compute with. text, ntext and image are their
//! (max) successors; timestamp/rowversion is binary(8).
enum class tsql_base : uint8_t {
    unknown,  //!< not known (no type given, or a type expressions here do not compute with)
    null,     //!< the literal NULL, which takes the type of what it meets
    bit,
    tinyint,
    smallint,
    int_,
    bigint,
    decimal,  //!< decimal and numeric
    smallmoney,
    money,
    real,
    float_,
    char_,
    varchar,
    nchar,
    nvarchar,
    binary,
    varbinary,
    date,
    time,
    smalldatetime,
    datetime,
    datetime2,
    datetimeoffset,
    uniqueidentifier,
    xml,
    sql_variant,
};

//! The length of a (max) type.
inline constexpr int32_t tsql_max_length = -1;

//! What a collation decides for comparisons, from its name.
struct tsql_collation {
    std::string name;  //!< as the source names it ("SQL_Latin1_General_CP1_CI_AS"); empty: not known
    bool case_sensitive = false;
    bool accent_sensitive = true;
    bool binary = false;  //!< _BIN and _BIN2: compared by code points

    //! The collation of a name; an empty name is "not known".
    static tsql_collation of(std::string_view name);
    bool known() const { return !name.empty(); }
};

//! One SQL Server data type with its length, precision and scale, and for texts its collation.
struct tsql_data_type {
    tsql_base base = tsql_base::unknown;
    int32_t length = 0;     //!< characters (char, nchar, ...) or bytes (binary); tsql_max_length for (max)
    uint8_t precision = 0;  //!< decimal: 1-38; the other numbers: their own (int 10, money 19)
    uint8_t scale = 0;      //!< decimal; digits of a second's fraction of time, datetime2, datetimeoffset
    tsql_collation collation;

    //! A type of a base with the base's own precision and scale (int: 10, 0; money: 19, 4).
    static tsql_data_type of(tsql_base base, int32_t length = 0);
    static tsql_data_type decimal(int precision, int scale);
    static tsql_data_type text(tsql_base base, int32_t length, const tsql_collation& collation = {});

    bool known() const { return base != tsql_base::unknown && base != tsql_base::null; }
    bool is_null() const { return base == tsql_base::null; }
    //! bit, tinyint, smallint, int, bigint.
    bool is_integer() const;
    //! The integers, decimal, money and smallmoney.
    bool is_exact_numeric() const;
    //! real and float.
    bool is_approximate() const { return base == tsql_base::real || base == tsql_base::float_; }
    bool is_numeric() const { return is_exact_numeric() || is_approximate(); }
    bool is_money() const { return base == tsql_base::money || base == tsql_base::smallmoney; }
    //! char, varchar, nchar, nvarchar (text and ntext included).
    bool is_text() const;
    bool is_unicode() const { return base == tsql_base::nchar || base == tsql_base::nvarchar; }
    //! char(n), nchar(n), binary(n): values are padded to their length.
    bool is_fixed() const { return base == tsql_base::char_ || base == tsql_base::nchar || base == tsql_base::binary; }
    bool is_binary() const { return base == tsql_base::binary || base == tsql_base::varbinary; }
    //! date, time, smalldatetime, datetime, datetime2, datetimeoffset.
    bool is_temporal() const;
    //! The types of a date with a time of day: smalldatetime, datetime, datetime2, datetimeoffset.
    bool has_date_and_time() const;
    bool is_max() const { return length == tsql_max_length; }

    //! The type as SQL Server writes it: "int", "decimal(10,2)", "nvarchar(max)", "datetime2(3)".
    std::string describe() const;
    //! Equal base, length, precision and scale (the collation is not compared).
    bool same_as(const tsql_data_type& other) const;
};

//! A type as a declaration or the catalogue writes it ("int", "decimal(10,2)", "nvarchar(max)",
//! "numeric", "char", "text", "rowversion"), with `collation` for a text. A length not given is
//! that of a declaration (char: 1). nullopt: not a type SQL Server has.
std::optional<tsql_data_type> tsql_parse_type(std::string_view declared, std::string_view collation = {});

//! The type of CAST(x AS name(sizes)) or CONVERT(name(sizes), x): a char type without a length
//! has 30 characters, decimal without a precision is decimal(18,0), datetime2 and time without
//! digits have 7. nullopt, with `reason`: not a type, or sizes SQL Server does not take.
std::optional<tsql_data_type> tsql_cast_type(std::string_view name, const std::vector<std::string>& sizes,
                                             std::string& reason);

//! Data type precedence: the higher one wins when two types meet (sql_variant 24 ... binary 1).
int tsql_precedence(tsql_base base);

//! The type of `left op right` for + - * / % between numbers ("Precision, scale, and length"):
//! the type of the higher precedence, a decimal's precision and scale by the table of that page,
//! capped at 38. nullopt, with `reason`: SQL Server refuses the operation (bit + bit, % of float).
std::optional<tsql_data_type> tsql_arithmetic_type(char op, const tsql_data_type& left, const tsql_data_type& right,
                                                   std::string& reason);

//! The type of + between two texts or two binary values: the Unicode or binary side decides,
//! the lengths add up to 8,000 bytes (4,000 characters of a Unicode text) unless one is (max).
tsql_data_type tsql_concatenation_type(const tsql_data_type& left, const tsql_data_type& right);

//! The type of values gathered into one result (CASE, COALESCE, UNION, IIF): the type of the
//! highest precedence; decimals with max(s1, s2) + max(p1 - s1, p2 - s2) digits; texts and
//! binary values of the longest length. A NULL takes the other's type.
tsql_data_type tsql_result_type(const tsql_data_type& left, const tsql_data_type& right);

//! The type SQL Server gives a numeric literal as written: "42" int, "3000000000"
//! numeric(10,0), "1.50" numeric(3,2), ".5" numeric(1,1), "1e3" float.
tsql_data_type tsql_number_literal_type(std::string_view text);

//! The integers a type holds (bit 0-1, tinyint 0-255, ...); false for other types.
bool tsql_integer_range(tsql_base base, long double& low, long double& high);

//! A date and time as SQL Server reads it from a text.
struct tsql_datetime {
    int year = 1900, month = 1, day = 1;  //!< a text without a date is 1900-01-01
    int hour = 0, minute = 0, second = 0;
    int64_t nanoseconds = 0;
    bool has_date = false, has_time = false;
};

//! A text converted to a date or time type (`target`: date, time, smalldatetime, datetime,
//! datetime2, datetimeoffset) as SQL Server converts it for a login whose DATEFORMAT is
//! `date_format` ("mdy", "dmy", "ymd", ...): numeric dates with / - or . ("01/02/2020", read in
//! the DATEFORMAT's order; a four-digit year first is year, then month and day in that order),
//! unseparated "20200102", ISO 8601 "2020-01-02T10:00:00", month names ("Jan 2 2020", "2 January
//! 2020"), a time of day with AM or PM, two-digit years by the cutoff 2049. "yyyy-mm-dd" is ISO
//! for date, datetime2 and datetimeoffset whatever the DATEFORMAT. nullopt: a text SQL Server
//! would not convert (or an offset, which is not read here).
std::optional<tsql_datetime> tsql_read_datetime(std::string_view text, tsql_base target, std::string_view date_format);

//! The value as the destination writes a literal of `type` ("2020-01-02 10:00:00.003",
//! "2020-01-02", "10:00:00.5"), rounded as SQL Server stores it: datetime to 1/300 of a second,
//! smalldatetime to the minute, the others to their digits. nullopt: out of the type's range, or
//! digits of a second the destination does not keep (beyond six).
std::optional<std::string> tsql_datetime_literal(const tsql_datetime& value, const tsql_data_type& type);
