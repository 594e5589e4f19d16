// SQL Server expressions and views translated for the destination, as tables of cases: each
// case either the exact text it becomes or the exact reason it is refused.
#include "tsql_translate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The dialect every check_expressions and check_views call uses unless given another one.
const sql_dialect mariadb = sql_dialect::of_version(sql_pack_version(10, 11, 6), true, "10.11.6-MariaDB");

// A type as SQL Server declares it ("decimal(10,2)"), with a collation for a text.
tsql_data_type type(const char* declared, const char* collation = "SQL_Latin1_General_CP1_CI_AS") {
    // The parsed type is dereferenced at once, so every declaration passed here must parse. The
    // collation matters only for text types.
    return *tsql_parse_type(declared, collation);
}

// The table of the expressions: its columns with their destination names and SQL Server's types.
const std::map<std::string, tsql_column> table_columns = {
    {"qty", {"qty", type("int")}},
    {"small", {"small", type("smallint")}},
    {"ti", {"ti", type("tinyint")}},
    {"b", {"b", type("bit")}},
    {"price", {"price", type("decimal(10,2)")}},
    {"m", {"m", type("money")}},
    {"r", {"r", type("real")}},
    {"f", {"f", type("float")}},
    {"code", {"code", type("varchar(50)")}},
    {"c5", {"c5", type("char(5)")}},
    {"n5", {"n5", type("nchar(5)")}},
    {"s3", {"s3", type("varchar(3)")}},
    {"cs", {"cs", type("varchar(10)", "Latin1_General_CS_AS")}},
    {"bin", {"bin", type("varchar(10)", "Latin1_General_BIN2")}},
    {"ai", {"ai", type("varchar(10)", "Latin1_General_CI_AI")}},
    {"jp", {"jp", type("varchar(10)", "Japanese_CI_AS")}},
    {"first", {"first", type("nvarchar(20)")}},
    {"last", {"last", type("nvarchar(20)")}},
    {"data", {"data", type("varbinary(10)")}},
    {"born", {"born", type("datetime")}},
    {"d", {"d", type("date")}},
    {"dto", {"dto", type("datetimeoffset(7)")}},
    {"g", {"g", type("uniqueidentifier")}},
    {"flags", {"flags", type("int")}},
    {"any", {"any", {}}},
    {"other", {"other", {}}},
    {"odd`name", {"odd`name", type("nvarchar(10)")}},
    {"renamed", {"renamed_1", type("smallint")}},
};

// Column names match without case: lengths first, then each character lowered. So "[Renamed]"
// finds the "renamed" entry and yields its destination name renamed_1. The entries "any" and
// "other" carry a default type, which the cases show is treated as unknown.
tsql_names expression_names() {
    tsql_names names;
    names.column = [](const std::string& column) -> std::optional<tsql_column> {
        for (const auto& [source, destination] : table_columns)
            if (source.size() == column.size() &&
                std::equal(source.begin(), source.end(), column.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return destination;
        return std::nullopt;
    };
    return names;
}

// Rows default to ok, so a refused case must add false after its reason.
struct expression_case {
    const char* expression;
    const char* expected;  //!< the translation, or the reason when `ok` is false
    bool ok = true;
};

// Expressions are translated for a CHECK constraint unless another use is given. A row passes only
// when the verdict and the exact text both match: the SQL on success, the reason on failure.
void check_expressions(const std::vector<expression_case>& cases, const sql_dialect& dialect = mariadb,
                       tsql_use use = tsql_use::check) {
    const tsql_names names = expression_names();
    for (const expression_case& c : cases) {
        SCOPED_TRACE(c.expression);
        const tsql_translation result = tsql_translate_expression(c.expression, dialect, names, use);
        EXPECT_EQ(result.ok, c.ok) << result.reason;
        EXPECT_EQ(c.ok ? result.sql : result.reason, c.expected);
    }
}

// "Precision, scale, and length (Transact-SQL)", "Data type precedence (Transact-SQL)".
TEST(tsql_types, result_types_follow_the_documentation) {
    // Worked numbers for the rows. Past 38 digits the integral digits are kept and the scale
    // shrinks, but not below 6. decimal(30,20)*decimal(30,20) would be (61,40) with 21 integral
    // digits, leaving scale 38-21 = 17. With (30,10) the 41 integral digits leave no room, so the
    // scale stays 6.
    struct {
        char op;
        const char* left;
        const char* right;
        const char* expected;  //!< the result's type, or "refused"
    } cases[] = {
        {'+', "decimal(10,2)", "decimal(5,3)", "decimal(12,3)"},
        {'-', "decimal(10,2)", "int", "decimal(13,2)"},
        {'*', "decimal(10,2)", "decimal(5,3)", "decimal(16,5)"},
        {'/', "decimal(10,2)", "decimal(5,3)", "decimal(19,8)"},
        {'/', "decimal(13,1)", "int", "decimal(24,12)"},  // a * 1.0 / b
        {'%', "decimal(10,2)", "decimal(5,3)", "decimal(5,3)"},
        // Beyond 38 digits: the page's own examples.
        {'*', "decimal(30,20)", "decimal(30,20)", "decimal(38,17)"},
        {'*', "decimal(30,10)", "decimal(30,10)", "decimal(38,6)"},
        {'/', "decimal(38,10)", "decimal(38,10)", "decimal(38,6)"},
        {'+', "decimal(38,10)", "decimal(38,0)", "decimal(38,0)"},
        {'*', "money", "money", "money"},
        {'/', "money", "int", "money"},
        {'+', "money", "decimal(10,2)", "decimal(20,4)"},
        {'+', "smallmoney", "money", "money"},
        {'+', "int", "bigint", "bigint"},
        {'+', "tinyint", "tinyint", "tinyint"},
        {'-', "tinyint", "int", "int"},
        {'+', "bit", "int", "int"},
        {'*', "real", "int", "real"},
        {'*', "float", "money", "float"},
        {'*', "money", "real", "real"},
        {'+', "bit", "bit", "refused"},
        {'%', "float", "int", "refused"},
    };
    // A refused pair shows as "refused", its reason printed on failure. decimal(10,2)+decimal(5,3)
    // takes scale 3 and 8 integral digits plus one for a carry: (12,3). The product adds
    // precisions plus one and adds scales: (16,5). The quotient has scale max(6, 2+5+1) = 8 and
    // precision 10-2+3+8 = 19. An int counts as decimal(10,0), so decimal(13,1)/int gives scale
    // max(6, 1+10+1) = 12 and precision 13-1+0+12 = 24.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.op + " " + c.right);
        std::string reason;
        const std::optional<tsql_data_type> result = tsql_arithmetic_type(c.op, type(c.left), type(c.right), reason);
        EXPECT_EQ(result ? result->describe() : "refused", c.expected) << reason;
    }
    // + between texts; the types CASE and COALESCE gather; constants as written.
    EXPECT_EQ(tsql_concatenation_type(type("varchar(5)"), type("nvarchar(3)")).describe(), "nvarchar(8)");
    EXPECT_EQ(tsql_concatenation_type(type("varchar(6000)"), type("varchar(6000)")).describe(), "varchar(8000)");
    EXPECT_EQ(tsql_concatenation_type(type("nvarchar(max)"), type("varchar(10)")).describe(), "nvarchar(max)");
    // int with decimal(5,2) widens to hold int's 10 integral digits plus 2 of scale:
    // decimal(12,2). A varchar with an nvarchar gives the nvarchar, and a null-typed side takes
    // the other type.
    EXPECT_EQ(tsql_result_type(type("int"), type("decimal(5,2)")).describe(), "decimal(12,2)");
    EXPECT_EQ(tsql_result_type(type("varchar(3)"), type("nvarchar(10)")).describe(), "nvarchar(10)");
    EXPECT_EQ(tsql_result_type(type("date"), type("datetime")).describe(), "datetime");
    EXPECT_EQ(tsql_result_type(tsql_data_type::of(tsql_base::null), type("money")).describe(), "money");
    // Literals take the narrowest type that holds them as written. 2147483647 still fits int; one
    // more needs decimal(10,0). "1.50" keeps its trailing zero as scale 2. A zero before the point
    // is not counted, so ".5" and "0.05" have precision equal to their scale. An exponent makes a
    // float.
    for (const auto& [literal, expected] :
         std::vector<std::pair<const char*, const char*>>{{"42", "int"},
                                                          {"2147483647", "int"},
                                                          {"2147483648", "decimal(10,0)"},
                                                          {"1.50", "decimal(3,2)"},
                                                          {".5", "decimal(1,1)"},
                                                          {"0.05", "decimal(2,2)"},
                                                          {"1e3", "float"}}) {
        EXPECT_EQ(tsql_number_literal_type(literal).describe(), expected) << literal;
    }
    // Types as declarations and CAST write them.
    EXPECT_EQ(type("numeric").describe(), "decimal(18,0)");
    EXPECT_EQ(type("text").describe(), "varchar(max)");
    EXPECT_EQ(type("rowversion").describe(), "binary(8)");
    EXPECT_EQ(type("float(24)").describe(), "real");
    EXPECT_EQ(type("char").describe(), "char(1)");
    std::string reason;
    // CAST to varchar without a length gives varchar(30). A decimal precision of 39 is refused,
    // and char(max) does not parse.
    EXPECT_EQ(tsql_cast_type("varchar", {}, reason)->describe(), "varchar(30)");
    EXPECT_FALSE(tsql_cast_type("decimal", {"39"}, reason));
    EXPECT_FALSE(tsql_parse_type("char(max)"));
    // Collation names are read by their flags: CS sets case sensitivity, AI clears accent
    // sensitivity, and BIN2 marks a binary collation.
    EXPECT_TRUE(tsql_collation::of("Latin1_General_CS_AI").case_sensitive);
    EXPECT_FALSE(tsql_collation::of("Latin1_General_CS_AI").accent_sensitive);
    EXPECT_TRUE(tsql_collation::of("Latin1_General_BIN2").binary);
}

// "CAST and CONVERT (Transact-SQL)" (styles, two-digit years, datetime's 1/300 second), "SET
// DATEFORMAT (Transact-SQL)" (the order of numeric dates; yyyy-mm-dd ISO for date, datetime2 and
// datetimeoffset), "datetime (Transact-SQL)" and "smalldatetime (Transact-SQL)" (rounding).
TEST(tsql_types, dates_written_as_text_read_as_sql_server_reads_them) {
    // date_format is the login's order of day, month and year for numeric dates. expected is the
    // text tsql_datetime_literal writes for the target type.
    struct {
        const char* text;
        const char* target;
        const char* date_format;
        const char* expected;  //!< the destination's literal text, or "refused"
    } cases[] = {
        {"01/02/2020", "datetime", "mdy", "2020-01-02 00:00:00.000"},
        {"01/02/2020", "datetime", "dmy", "2020-02-01 00:00:00.000"},
        {"1.2.2020", "date", "mdy", "2020-01-02"},
        {"2020-01-02", "datetime", "dmy", "2020-02-01 00:00:00.000"},
        {"2020-01-02", "date", "dmy", "2020-01-02"},
        {"20200102", "datetime", "dmy", "2020-01-02 00:00:00.000"},
        {"19971231", "datetime", "mdy", "1997-12-31 00:00:00.000"},
        {"2020-01-02T10:20:30.123", "datetime", "dmy", "2020-01-02 10:20:30.123"},
        {"Jan 2 2020 10:00PM", "datetime", "mdy", "2020-01-02 22:00:00.000"},
        {"2 January 2020 12:05 AM", "datetime", "mdy", "2020-01-02 00:05:00.000"},
        {"12/31/49", "date", "mdy", "2049-12-31"},
        {"1/1/50", "date", "mdy", "1950-01-01"},
        {"10:30", "datetime", "mdy", "1900-01-01 10:30:00.000"},
        {"2020-01-01 23:59:59.999", "datetime", "mdy", "2020-01-02 00:00:00.000"},
        {"2020-01-01 10:00:00.002", "datetime", "mdy", "2020-01-01 10:00:00.003"},
        {"2020-01-01 10:00:00.005", "datetime", "mdy", "2020-01-01 10:00:00.007"},
        {"2020-01-01 10:00:29.998", "smalldatetime", "mdy", "2020-01-01 10:00:00"},
        {"2020-01-01 10:00:29.999", "smalldatetime", "mdy", "2020-01-01 10:01:00"},
        {"2020-01-01 10:00:00.1234564", "datetime2(6)", "mdy", "2020-01-01 10:00:00.123456"},
        {"10:00:00.123456", "time(7)", "mdy", "10:00:00.123456"},
        {"10:00:00.1234567", "time(7)", "mdy", "refused"},
        {"02/30/2020", "datetime", "mdy", "refused"},
        {"1752-12-31", "datetime", "mdy", "refused"},
        {"13:00 PM", "datetime", "mdy", "refused"},
        {"not a date", "datetime", "mdy", "refused"},
    };
    // "01/02/2020" is January 2 under mdy and February 1 under dmy. "2020-01-02" is read
    // year-day-month for datetime under dmy, but as ISO for date. Eight digits are always year,
    // month, day. Two-digit years up to 49 fall in the 2000s, from 50 in the 1900s. A time alone
    // takes the date 1900-01-01. datetime moves in steps of 1/300 second: .002 becomes .003, .005
    // becomes .007, .999 the next day. smalldatetime rounds up from 29.999 seconds.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.target);
        const tsql_data_type target = type(c.target);
        const std::optional<tsql_datetime> value = tsql_read_datetime(c.text, target.base, c.date_format);
        // Either step may refuse, giving "refused". Examples are an unreadable text, February 30,
        // a 1752 date for datetime, "13:00 PM", and seven fractional digits for time(7).
        const std::optional<std::string> shown = value ? tsql_datetime_literal(*value, target) : std::nullopt;
        EXPECT_EQ(shown.value_or("refused"), c.expected);
    }
}

// LEN ignores trailing blanks, so RTRIM comes first. DATALENGTH of an nvarchar counts UTF-16
// bytes; of this varchar it counts characters. ISNULL keeps the first argument's type, so a
// replacement longer than varchar(3) is cut with LEFT. COALESCE of int and decimal(10,2) casts the
// int to the common decimal(12,2). SUBSTRING from 0 for 2 starts at 1 with length 0+2-1 = 1.
TEST(tsql_translate_expression, functions_map_to_their_equivalents) {
    // ROUND to the column's own scale needs no CAST. To a smaller scale the result is cast back to
    // decimal(10,2), and a nonzero third argument uses TRUNCATE. DATEDIFF counts boundaries
    // crossed: by month it is the year difference times 12 plus the month difference, so
    // 2020-01-31 to 2020-02-01 is 1. CONCAT becomes CONCAT_WS('') because the destination's CONCAT
    // gives NULL on any NULL argument. REPLICATE of a varchar(50) 300 times could reach 15000
    // bytes and is cut at 8000; 3 times reaches only 150.
    check_expressions({
        {"(len([code]))", "CHAR_LENGTH(RTRIM(`code`))"},
        {"(datalength([data]))", "OCTET_LENGTH(`data`)"},
        {"(datalength([first]))", "OCTET_LENGTH(CONVERT(`first` USING utf16))"},
        {"(datalength([code]))", "CHAR_LENGTH(`code`)"},
        {"(isnull([code],N''))", "IFNULL(`code`, '')"},
        {"(isnull([s3],'abcdef'))", "IFNULL(`s3`, LEFT('abcdef', 3))"},
        {"(coalesce([code],[first],'x'))", "COALESCE(`code`, `first`, 'x')"},
        {"(coalesce([qty],[price]))", "COALESCE(CAST(`qty` AS DECIMAL(12,2)), `price`)"},
        {"(nullif([small],(0)))", "NULLIF(`small`, 0)"},
        {"(upper([code]))", "UPPER(`code`)"},
        {"(lower(ltrim(rtrim([code]))))", "LOWER(LTRIM(RTRIM(`code`)))"},
        {"(substring([code],(2),(3)))", "SUBSTRING(`code`, 2, 3)"},
        // A start below 1 counts towards the length.
        {"(substring([code],(0),(2)))", "SUBSTRING(`code`, GREATEST(0, 1), GREATEST(0 + 2 - GREATEST(0, 1), 0))"},
        {"(replace([code],'-','/'))", "REPLACE(`code`, '-', '/')"},
        {"(replace([cs],'a','b'))", "REPLACE(`cs`, 'a', 'b')"},
        {"(left([code],(2))+right([code],(2)))", "CONCAT(LEFT(`code`, 2), RIGHT(`code`, 2))"},
        {"(abs([price]))", "ABS(`price`)"},
        {"(round([price],(2)))", "ROUND(`price`, 2)"},
        {"(round([price],(1)))", "CAST(ROUND(`price`, 1) AS DECIMAL(10,2))"},
        {"(round([price],(1),(1)))", "CAST(TRUNCATE(`price`, 1) AS DECIMAL(10,2))"},
        {"(round([price],(2),(0)))", "ROUND(`price`, 2)"},
        {"(floor([price])+ceiling([price]))", "FLOOR(`price`) + CEILING(`price`)"},
        {"(floor([m]))", "CAST(FLOOR(`m`) AS DECIMAL(19,4))"},
        {"(sign([m]))", "CAST(SIGN(`m`) AS DECIMAL(19,4))"},
        {"(square([small]))", "POWER(CAST(`small` AS DOUBLE), 2)"},
        {"(charindex('-',[code]))", "LOCATE('-', `code`)"},
        {"(charindex('-',[code],(3)))", "LOCATE('-', `code`, 3)"},
        // CHARINDEX from 0 searches from the start; of '' it is 0.
        {"(charindex('-',[code],(0)))", "LOCATE('-', `code`)"},
        {"(charindex('',[code]))", "IF(`code` IS NULL, NULL, 0)"},
        {"(year([born]))", "YEAR(`born`)"},
        {"(month([born])*(100)+day([born]))", "MONTH(`born`) * 100 + DAYOFMONTH(`born`)"},
        {"(datepart(quarter,[born]))", "QUARTER(`born`)"},
        {"(datepart(dy,[born]))", "DAYOFYEAR(`born`)"},
        {"(dateadd(day,(1),[born]))", "TIMESTAMPADD(DAY, 1, `born`)"},
        {"(dateadd(mm,[small],[born]))", "TIMESTAMPADD(MONTH, `small`, `born`)"},
        // DATEADD drops a count's fraction.
        {"(dateadd(day,(1.5),[born]))", "TIMESTAMPADD(DAY, 1, `born`)"},
        {"(dateadd(day,[price],[born]))", "TIMESTAMPADD(DAY, TRUNCATE(`price`, 0), `born`)"},
        {"([born]+(1))", "TIMESTAMPADD(DAY, 1, `born`)"},
        {"(datediff(year,[born],[d]))", "YEAR(`d`) - YEAR(`born`)"},
        {"(datediff(month,[born],[born])>(1))",
         "(YEAR(`born`) - YEAR(`born`)) * 12 + MONTH(`born`) - MONTH(`born`) > 1"},
        {"(datediff(day,[born],[d]))", "DATEDIFF(`d`, `born`)"},
        // Hours and weeks count the boundaries crossed (weeks from Sunday, whatever DATEFIRST says).
        {"(datediff(hour,[born],[d]))", "(TO_DAYS(`d`) - TO_DAYS(`born`)) * 24 + HOUR(`d`) - HOUR(`born`)"},
        {"(datediff(week,[born],[d]))",
         "((TO_DAYS(`d`) - DAYOFWEEK(`d`)) - (TO_DAYS(`born`) - DAYOFWEEK(`born`))) DIV 7"},
        {"(eomonth([born]))", "LAST_DAY(`born`)"},
        {"(eomonth([born],(1)))", "LAST_DAY(TIMESTAMPADD(MONTH, 1, `born`))"},
        {"(concat([code],(1),NULL))", "CONCAT_WS('', `code`, 1, NULL)"},
        {"(concat([code],[b]))", "CONCAT_WS('', `code`, CAST(`b` AS SIGNED))"},
        {"(iif([qty]>(0),'yes','no'))", "IF(`qty` > 0, 'yes', 'no')"},
        {"(replicate([code],(3)))", "REPEAT(`code`, 3)"},
        {"(replicate([code],(300)))", "LEFT(REPEAT(`code`, 300), 8000)"},
        {"(space((3)))", "IF(3 < 0, NULL, SPACE(3))"},
        {"(ascii([code]))", "ASCII(CONVERT(LEFT(`code`, 1) USING latin1))"},
        {"(stuff([code],(2),(3),'x'))",
         "IF(2 < 1 OR 2 > CHAR_LENGTH(`code`) OR 3 < 0, NULL, INSERT(`code`, 2, 3, IFNULL('x', '')))"},
        {"([code] COLLATE Latin1_General_CS_AS)", "`code` COLLATE utf8mb4_uca1400_as_cs"},
        {"([code] COLLATE Latin1_General_BIN2='x')", "`code` COLLATE utf8mb4_bin = 'x'"},
    });
}

// CONVERT from decimal to int drops the fraction with TRUNCATE, while money is left to the
// destination's rounding CAST. int to bigint needs nothing. An int longer than varchar(5) gives
// '*', as 123456 with six characters would. Money as text keeps two decimals by default and four
// with style 2. A uniqueidentifier's text is its hex in groups of 8-4-4-4-12, and char(5) pads
// with RPAD.
TEST(tsql_translate_expression, conversions_give_sql_server_s_values) {
    // Constant texts are read at translation time. CAST('12' AS int) becomes 12, and a blank text
    // becomes 0. 'true' as bit becomes 1, a uniqueidentifier text its 16 bytes, and a date text a
    // typed literal. A real operand pulls the other side to FLOAT, a float to DOUBLE. A CASE with
    // decimal(10,2) and money branches casts the decimal branch to DECIMAL(19,4), the money form.
    check_expressions({
        // DATE_FORMAT is refused in CHECK constraints and STORED columns: the digits are put together.
        {"(CONVERT([varchar](8),[born],(112)))",
         "CONCAT(LPAD(YEAR(`born`), 4, '0'), LPAD(MONTH(`born`), 2, '0'), LPAD(DAYOFMONTH(`born`), 2, '0'))"},
        {"(CONVERT(char(10),[born],(23)))",
         "CONCAT(LPAD(YEAR(`born`), 4, '0'), '-', LPAD(MONTH(`born`), 2, '0'), '-', LPAD(DAYOFMONTH(`born`), 2, "
         "'0'))"},
        {"(CONVERT([varchar](4),[born],(112)))",
         "LEFT(CONCAT(LPAD(YEAR(`born`), 4, '0'), LPAD(MONTH(`born`), 2, '0'), LPAD(DAYOFMONTH(`born`), 2, '0')), "
         "4)"},
        // A datetime's text in style 0: "Jan  2 2020 10:00AM".
        {"(CONVERT([varchar](20),[born]))",
         "CONCAT(ELT(MONTH(`born`), 'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', "
         "'Dec'), ' ', LPAD(DAYOFMONTH(`born`), 2, ' '), ' ', YEAR(`born`), ' ', LPAD(IF(HOUR(`born`) % 12 = 0, 12, "
         "HOUR(`born`) % 12), 2, ' '), ':', LPAD(MINUTE(`born`), 2, '0'), IF(HOUR(`born`) < 12, 'AM', 'PM'))"},
        {"(CONVERT([varchar](10),[d]))",
         "CONCAT(LPAD(YEAR(`d`), 4, '0'), '-', LPAD(MONTH(`d`), 2, '0'), '-', LPAD(DAYOFMONTH(`d`), 2, '0'))"},
        {"(CONVERT([decimal](10,2),[qty]))", "CAST(`qty` AS DECIMAL(10,2))"},
        {"(CAST([price] AS numeric))", "CAST(`price` AS DECIMAL(18,0))"},
        {"(CONVERT([money],[small]))", "CAST(`small` AS DECIMAL(19,4))"},
        // numeric to int drops the fraction; money to int rounds, as the destination's CAST does.
        {"(CONVERT([int],[price]))", "CAST(TRUNCATE(`price`, 0) AS SIGNED)"},
        {"(CONVERT([bigint],[m]))", "CAST(`m` AS SIGNED)"},
        {"(CAST([qty] AS bigint))", "`qty`"},
        {"(CAST([qty] AS varchar(20)))", "CAST(`qty` AS CHAR)"},
        // An integer too long for varchar(n) is "*".
        {"(CAST([qty] AS varchar(5)))", "IF(CHAR_LENGTH(CAST(`qty` AS CHAR)) > 5, '*', CAST(`qty` AS CHAR))"},
        {"(CAST([m] AS varchar(30)))", "CAST(ROUND(`m`, 2) AS CHAR)"},
        {"(CONVERT(varchar(30),[m],(2)))", "CAST(`m` AS CHAR)"},
        {"(CAST([g] AS char(36)))",
         "CONCAT(LEFT(HEX(`g`), 8), '-', SUBSTRING(HEX(`g`), 9, 4), '-', SUBSTRING(HEX(`g`), 13, 4), '-', "
         "SUBSTRING(HEX(`g`), 17, 4), '-', RIGHT(HEX(`g`), 12))"},
        {"(CAST([code] AS nvarchar(5)))", "LEFT(`code`, 5)"},
        {"(CAST([code] AS nvarchar(max)))", "`code`"},
        {"(CAST([code] AS char(5)))", "RPAD(`code`, 5, ' ')"},
        {"(CAST([qty] AS bit))", "`qty` <> 0"},
        {"(CAST([b] AS int))", "CAST(`b` AS SIGNED)"},
        {"(CAST([b] AS varchar(1)))", "CAST(CAST(`b` AS SIGNED) AS CHAR)"},
        {"(CONVERT([bit],(0)))", "0"},
        {"(CONVERT([bit],'true'))", "1"},
        {"(CAST([born] AS date))", "CAST(`born` AS DATE)"},
        {"(CAST([d] AS datetime))", "CAST(`d` AS DATETIME(3))"},
        {"(CAST([price] AS float))", "CAST(`price` AS DOUBLE)"},
        {"(CAST([price] AS real))", "CAST(`price` AS FLOAT)"},
        {"(CAST('12' AS int)+(1))", "12 + 1"},
        {"(CAST(' ' AS int))", "0"},
        {"([b]='true')", "`b` = 1"},
        {"([g]='6F9619FF-8B86-D011-B42D-00C04FC964FF')", "`g` = X'6F9619FF8B86D011B42D00C04FC964FF'"},
        // A date written as text is read in the login's DATEFORMAT (mdy: us_english).
        {"([born]>='01/02/2020')", "`born` >= TIMESTAMP'2020-01-02 00:00:00.000'"},
        {"([d] BETWEEN 'Jan 1 2020' AND '20201231')", "`d` BETWEEN DATE'2020-01-01' AND DATE'2020-12-31'"},
        // A real compared with a decimal compares as reals.
        {"([r]>(0.1))", "`r` > CAST(0.1 AS FLOAT)"},
        {"([r]*(2))", "CAST(`r` * CAST(2 AS FLOAT) AS FLOAT)"},
        {"([f]*(2))", "`f` * CAST(2 AS DOUBLE)"},
        {"(CASE WHEN [qty]>(0) THEN [price] ELSE [m] END)",
         "CASE WHEN `qty` > 0 THEN CAST(`price` AS DECIMAL(19,4)) ELSE `m` END"},
        {"(CASE [code] WHEN 'a' THEN (1) WHEN 'b' THEN (2) END)", "CASE `code` WHEN 'a' THEN 1 WHEN 'b' THEN 2 END"},
        {"(CASE [small] WHEN (1) THEN 'one' ELSE [code] END)", "CASE `small` WHEN 1 THEN 'one' ELSE `code` END"},
    });
}

// '+' is chosen by the operand types: numbers add, texts and binaries concatenate, and nested
// concatenations flatten into one CONCAT. NULL+code keeps NULL as an argument, so the
// destination's CONCAT also gives NULL. REPLICATE of varchar(50) 200 times may reach 10000 bytes:
// it is cut at 8000, and the whole concatenation again. '+' needs known types on both sides, and
// it refuses a text with a number or a number added to a date.
TEST(tsql_translate_expression, plus_adds_numbers_and_joins_texts) {
    check_expressions({
        {"([small]+(1))", "`small` + 1"},
        {"([small]+[price])", "`small` + `price`"},
        {"([first]+' '+[last])", "CONCAT(`first`, ' ', `last`)"},
        {"(([first]+' ')+([last]+'!'))", "CONCAT(`first`, ' ', `last`, '!')"},
        {"([data]+0x00FF)", "CONCAT(`data`, 0x00FF)"},
        {"(upper([code])+'x')", "CONCAT(UPPER(`code`), 'x')"},
        {"(isnull([code],'')+'x')", "CONCAT(IFNULL(`code`, ''), 'x')"},
        {"(CASE WHEN [qty]>(0) THEN [code] ELSE 'none' END+'x')",
         "CONCAT(CASE WHEN `qty` > 0 THEN `code` ELSE 'none' END, 'x')"},
        {"(NULL+[code])", "CONCAT(NULL, `code`)"},
        // SQL Server cuts a text that is not (max) at 8,000 bytes.
        {"(replicate([code],(200))+[code])", "LEFT(CONCAT(LEFT(REPEAT(`code`, 200), 8000), `code`), 8000)"},
        {"([any]+[other])", "'+' between values of unknown types", false},
        {"([any]+'x')", "'+' with a value of unknown type", false},
        {"([code]+(1))", "'+' between a text and a number", false},
        {"([d]+(1))", "'+' on a date and time value", false},
        {"([any]-(1))", "'-' with a value of unknown type", false},
        {"(NULL+NULL)", "'+' between values of unknown types", false},
    });
}

// price/small is decimal(10,2)/decimal(5,0): scale max(6, 2+5+1) = 8, precision 10-2+0+8 = 16. The
// quotient is computed at a wider scale, truncated to 8 digits and cast to DECIMAL(16,8).
// small*1.0 is decimal(8,1); divided by small it gives scale max(6, 1+5+1) = 7 and precision 8-1+7
// = 14. Money results pass through a 64-bit integer of ten-thousandths, which keeps four decimals.
TEST(tsql_translate_expression, arithmetic_keeps_sql_server_s_types) {
    // price*price is decimal(21,4), and the destination's product already has that scale. Four
    // factors would need 43 digits, capped at (38,6) by the rule of the types test, hence the
    // CAST. ~ on tinyint (0 to 255) is 255 minus the value, on bit 1 minus it, and on signed types
    // -x-1 (~5 = -6). Integer '/' becomes DIV, which truncates toward zero like SQL Server (-7/2 =
    // -3).
    check_expressions({
        // "Precision, scale, and length": a quotient's digits beyond its scale are dropped.
        {"([price]/[small])", "CAST(TRUNCATE(CAST(`price` AS DECIMAL(65,13)) / `small`, 8) AS DECIMAL(16,8))"},
        {"([small]*(1.0)/[small])",
         "CAST(TRUNCATE(CAST(`small` * 1.0 AS DECIMAL(65,12)) / `small`, 7) AS DECIMAL(14,7))"},
        {"([m]/(3))", "CAST(TRUNCATE(CAST(`m` AS DECIMAL(65,5)) / 3, 4) AS DECIMAL(19,4))"},
        {"([m]*[m])", "CAST(CAST((CAST(`m` * `m` AS DECIMAL(19,4))) * 10000 AS SIGNED) / 10000 AS DECIMAL(19,4))"},
        {"([m]+[m])", "CAST(CAST((`m` + `m`) * 10000 AS SIGNED) / 10000 AS DECIMAL(19,4))"},
        {"([price]*[price])", "`price` * `price`"},
        {"([price]*[m])", "`price` * `m`"},
        {"([price]*[price]*[price]*[price])", "CAST(`price` * `price` * `price` * `price` AS DECIMAL(38,6))"},
        // tinyint and bit are unsigned in the destination: arithmetic on them is made signed.
        {"([ti]-(10))", "CAST(`ti` AS SIGNED) - 10"},
        {"(-[ti])",
         "SQL Server stops with an arithmetic overflow error where an integer passes the range of its type, where "
         "the server computes the larger number",
         false},
        {"(~[ti])", "255 - CAST(`ti` AS SIGNED)"},
        {"(~[b])", "1 - CAST(`b` AS SIGNED)"},
        {"(~[small])", "-`small` - 1"},
        {"([small]/(2))", "`small` DIV 2"},
        {"([small]%(7))", "`small` % 7"},
        // smallint - smallint is a smallint: -32768 - 1 passes it.
        {"([small]-[small])",
         "SQL Server stops with an arithmetic overflow error where an integer passes the range of its type, where "
         "the server computes the larger number",
         false},
    });
}
// The parentheses SQL Server stores around each constant and operation are dropped where the
// destination's precedence gives the same tree. (small+1)*2 keeps them. So does small-(small-1),
// since subtraction groups to the left; (small-1)-1 loses them. A negative constant after '-' is
// written after a space, "- -1".
TEST(tsql_translate_expression, operators_keep_their_precedence_without_redundant_parentheses) {
    // '|' and '^' are wrapped in CAST AS SIGNED because the destination gives bitwise results as
    // unsigned 64-bit numbers; -8|4 then reads -4, as the server test expects. '&' with a
    // nonnegative constant, and '|' on an unsigned tinyint, cannot go negative and need no CAST.
    // Since SQL Server's '&' binds as '+' does, flags&1+2 needs explicit parentheses. !< and !>
    // become >= and <=, $12.50 gets four decimals, and 0xabc is padded to 0ABC.
    check_expressions({
        {"((0))", "0"},
        {"(([small]+(1))*(2))", "(`small` + 1) * 2"},
        {"([small]+(1)*(2))", "`small` + 1 * 2"},
        {"([small]-([small]-(1)))", "`small` - (`small` - 1)"},
        {"(([small]-(1))-(1))", "`small` - 1 - 1"},
        {"(-(-(1)))", "-(-1)"},
        {"([small]-(-1))", "`small` - -1"},
        {"(-([small]+(1)))", "-(`small` + 1)"},
        {"([qty]>(-1))", "`qty` > -1"},
        {"(~[flags])", "-`flags` - 1"},
        {"([flags]&(4))", "`flags` & 4"},
        {"(([flags]&(4))=(4))", "`flags` & 4 = 4"},
        {"([flags]|(4))", "CAST(`flags` | 4 AS SIGNED)"},
        {"([flags]^[qty])", "CAST(`flags` ^ `qty` AS SIGNED)"},
        {"([ti]|(4))", "`ti` | 4"},
        // SQL Server's & | ^ are as tight as + and -; the destination's are not.
        {"([flags]&(1)+(2))", "(`flags` & 1) + 2"},
        {"([small]+(1)&(2))", "`small` + 1 & 2"},
        {"([flags]|(1)&(2))", "CAST(`flags` | 1 AS SIGNED) & 2"},
        {"([small]*(2)^(3))", "CAST((`small` * 2) ^ 3 AS SIGNED)"},
        {"([small]*((2)^(3)))", "`small` * 2 ^ 3"},
        {"([qty]>=(0) AND [qty]<=(10) OR [code] IS NULL)", "`qty` >= 0 AND `qty` <= 10 OR `code` IS NULL"},
        {"([qty]>=(0) AND ([qty]<=(10) OR [code] IS NULL))", "`qty` >= 0 AND (`qty` <= 10 OR `code` IS NULL)"},
        {"(NOT ([qty]=(1) OR [qty]=(2)))", "NOT (`qty` = 1 OR `qty` = 2)"},
        {"(NOT [qty]=(1))", "NOT `qty` = 1"},
        {"([qty]!=(1) AND [qty]!<(2) AND [qty]!>(9))", "`qty` <> 1 AND `qty` >= 2 AND `qty` <= 9"},
        {"([code] IS NOT NULL)", "`code` IS NOT NULL"},
        {"([b] IS NULL)", "`b` IS NULL"},
        {"([qty] IN ((1),(2),(3)))", "`qty` IN (1, 2, 3)"},
        {"([code] NOT IN ('a','b'))", "`code` NOT IN ('a', 'b')"},
        {"([qty] BETWEEN (1) AND (10))", "`qty` BETWEEN 1 AND 10"},
        {"([qty] NOT BETWEEN (1) AND (10) AND [qty]<>(5))", "`qty` NOT BETWEEN 1 AND 10 AND `qty` <> 5"},
        {"([small] BETWEEN (1)+(1) AND [small]*(2))", "`small` BETWEEN 1 + 1 AND `small` * 2"},
        {"(CASE [qty] WHEN (1) THEN 'one' WHEN (2) THEN 'two' END)",
         "CASE `qty` WHEN 1 THEN 'one' WHEN 2 THEN 'two' END"},
        {"(case when [qty]>(1) then (1) else (0) end)", "CASE WHEN `qty` > 1 THEN 1 ELSE 0 END"},
        {"($12.50)", "12.5000"},
        {"(1.5e3)", "1.5e3"},
        {"(0x)", "X''"},
        {"(0xabc)", "0x0ABC"},
        {"/* note */ [qty] -- the quantity\n > 0", "`qty` > 0"},
    });
}

// Identifiers go in backquotes with any backquote doubled, whether written in brackets or double
// quotes, and the callback may rename them. Text constants use backslash escapes: a doubled quote
// becomes \', a backslash is doubled, and a double quote or newline is escaped. A money constant's
// sign may follow the currency symbol; a negative one is put in parentheses.
TEST(tsql_translate_expression, names_and_literals_are_quoted_for_the_destination) {
    check_expressions({
        {"([odd`name]='x')", "`odd``name` = 'x'"},
        {"(\"odd`name\"='x')", "`odd``name` = 'x'"},
        {"([Renamed]>(0))", "`renamed_1` > 0"},
        // Money constants have four decimals, their sign after the currency symbol too.
        {"([price]>=($-1))", "`price` >= (-1.0000)"},
        {"([price]-$-1.50)", "`price` - (-1.5000)"},
        {"([price]<=$+20.00)", "`price` <= 20.0000"},
        {"([code]='it''s')", "`code` = 'it\\'s'"},
        {"([code]=N'C:\\path\\')", "`code` = 'C:\\\\path\\\\'"},
        {"([code]=N'\"quoted\"')", "`code` = '\\\"quoted\\\"'"},
        {"([first]=N'Grüße')", "`first` = 'Grüße'"},
        {"([code]=N'')", "`code` = ''"},
        {"([code]='a\nb')", "`code` = 'a\\nb'"},
        {"([missing]>(0))", "the column 'missing' is not known", false},
    });
    // Without a callback names are kept and their types are unknown.
    const tsql_translation kept = tsql_translate_expression("([a b]>(0))", mariadb, {});
    // Without a callback every name is kept and typed as unknown. A comparison with a number needs
    // no type, so this still translates.
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.sql, "`a b` > 0");
}

// "LIKE (Transact-SQL)": trailing blanks of the value do not count for non-Unicode data and do
// for Unicode data; classes are matched by the collation.
TEST(tsql_translate_expression, like_patterns_keep_their_meaning) {
    // A varchar whose pattern does not end in '%' gets RTRIM; nvarchar and nchar values do not.
    // Bracketed '%', '_' and '[' become literals. A pattern backslash is doubled twice, for LIKE
    // and for the string. Class patterns become anchored REGEXP: (?s) lets '.' match the newline
    // of row 3 in the server test. A pattern '.' and a class '-' are escaped, and a non-Unicode
    // value may keep trailing blanks (" *"). A one-character class like [é] stays plain LIKE.
    check_expressions({
        {"([code] like 'AB%')", "`code` LIKE 'AB%'"},
        {"([code] like 'AB')", "RTRIM(`code`) LIKE 'AB'"},
        {"([first] like 'AB')", "`first` LIKE 'AB'"},
        {"([n5] like 'ab')", "`n5` LIKE 'ab'"},
        {"([code] like 'A_[%]')", "RTRIM(`code`) LIKE 'A_\\\\%'"},
        {"([code] like '[_]x[[]')", "RTRIM(`code`) LIKE '\\\\_x['"},
        {"([code] like 'a\\b%')", "`code` LIKE 'a\\\\\\\\b%'"},
        {"([code] not like '%!%%' escape '!')", "`code` NOT LIKE '%\\\\%%'"},
        // A pattern ending in '_' may take one of the value's trailing blanks, or leave them.
        {"([code] like 'ab_')", "`code` REGEXP '(?s)^ab. *\\\\z'"},
        {"([c5] like '[0-9][0-9][0-9]')", "`c5` REGEXP '(?s)^[0-9][0-9][0-9] *\\\\z'"},
        {"([first] like '[0-9]%')", "`first` REGEXP '(?s)^[0-9].*\\\\z'"},
        {"([code] not like '%[^0-9]%')", "`code` NOT REGEXP '(?s)^.*[^0-9].*\\\\z'"},
        {"([code] like 'a.b[0-9]')", "`code` REGEXP '(?s)^a\\\\.b[0-9] *\\\\z'"},
        {"([code] like '[+-]%')", "`code` REGEXP '(?s)^[+\\\\-].*\\\\z'"},
        // Letters in a class: the case-insensitive collation ignores case in both servers; a
        // binary one orders by code; a case-sensitive one orders a < A < b, which no class is.
        {"([code] like '[a-z]%')", "`code` REGEXP '(?s)^[a-z].*\\\\z'"},
        {"([code] like '[A-Z][A-Z][1-9]')", "`code` REGEXP '(?s)^[A-Z][A-Z][1-9] *\\\\z'"},
        {"([code] like '[abc]%')", "`code` REGEXP '(?s)^[abc].*\\\\z'"},
        {"([bin] like '[A-Z]%')", "`bin` REGEXP '(?s)^[A-Z].*\\\\z'"},
        {"([cs] like '[A-Z]%')", "the LIKE class '[A-Z]' on a case-sensitive collation has no exact equivalent", false},
        {"([ai] like '[a-e]%')", "the LIKE class '[a-e]' on an accent-insensitive collation has no exact equivalent",
         false},
        {"([code] like '[é]%')", "`code` LIKE 'é%'"},
        {"([code] like '[éa]%')", "the LIKE class '[éa]' has no exact equivalent", false},
        // Values that are not texts are matched as SQL Server's text of them.
        {"([small] like '1%')", "CAST(`small` AS CHAR) LIKE '1%'"},
        {"([code] like [first])", "LIKE with a pattern that is not a constant", false},
        {"([code] like '[0-9')", "the LIKE pattern has an open '['", false},
    });
    // Regular expressions need ICU or PCRE: old servers refuse the classes.
    check_expressions({{"([code] like '[0-9]')", "LIKE classes need MariaDB 10.0.5 or MySQL 8.0.4", false}},
                      sql_dialect::of_version(sql_pack_version(5, 7, 40), true, "5.7.40"));
    // The same class pattern refused on 5.7.40 translates on MySQL 8.0.36 just as on the default
    // dialect.
    check_expressions({{"([code] like '[0-9]')", "`code` REGEXP '(?s)^[0-9] *\\\\z'"}},
                      sql_dialect::of_version(sql_pack_version(8, 0, 36), true, "8.0.36"));
}

// MySQL 8's collations see trailing blanks in comparisons; SQL Server does not.
TEST(tsql_translate_expression, texts_compare_without_trailing_blanks_on_every_server) {
    // On MySQL 8 both sides of a text comparison get RTRIM, each IN item included. A simple CASE
    // on a text becomes a searched CASE so each WHEN can be trimmed. Numbers are left as they are,
    // and on the default dialect the text comparison stays plain.
    const sql_dialect mysql8 = sql_dialect::of_version(sql_pack_version(8, 0, 36), true, "8.0.36");
    check_expressions(
        {
            {"([code]='a')", "RTRIM(`code`) = RTRIM('a')"},
            {"([code] IN ('a','b'))", "RTRIM(`code`) IN (RTRIM('a'), RTRIM('b'))"},
            {"(CASE [code] WHEN 'a' THEN (1) END)", "CASE WHEN RTRIM(`code`) = RTRIM('a') THEN 1 END"},
            {"([small]=(1))", "`small` = 1"},
        },
        mysql8);
    check_expressions({{"([code]='a')", "`code` = 'a'"}});
}

// Where SQL Server stops with an error, a CHECK or a STORED column is taken only when the
// destination's strict write stops on the same rows; a VIRTUAL column never.
TEST(tsql_translate_expression, errors_of_sql_server_decide_what_is_taken) {
    // The fixed reasons the rows below expect; the overflow text is the same one the arithmetic
    // test expects.
    const std::string division = "SQL Server stops with an error on a division by zero, where the server gives NULL";
    const std::string overflow =
        "SQL Server stops with an arithmetic overflow error where an integer passes the range of its type, where "
        "the server computes the larger number";
    // An empty expected means taken. Division by zero stops the strict write of a CHECK or STORED
    // column as SQL Server stops, so those are taken. A VIRTUAL column would give NULL and is
    // refused, while division by the constant 2 cannot fail. smallint plus 1 cannot pass int's
    // range but int plus 1 can, so qty+1 is refused even in a CHECK. A negative length for LEFT is
    // refused in every use.
    struct {
        const char* expression;
        tsql_use use;
        std::string expected;  //!< "" taken, else the reason
    } cases[] = {
        {"([small]/[qty]>(0))", tsql_use::check, ""},
        {"([small]/[qty])", tsql_use::stored_column, ""},
        {"([small]/[qty])", tsql_use::virtual_column, division},
        {"([small]/(2))", tsql_use::virtual_column, ""},
        {"([qty]+(1)>(0))", tsql_use::check, overflow},
        {"([small]+(1)>(0))", tsql_use::check, ""},
        {"(CAST([code] AS int)>(0))", tsql_use::check, overflow},
        {"(CAST([code] AS bigint)>(0))", tsql_use::check, ""},
        {"(CAST([code] AS bigint))", tsql_use::virtual_column,
         "SQL Server stops with an error on a text that is no number, where the server reads it as 0"},
        {"([price]*[price]>(0))", tsql_use::check, ""},
        {"(dateadd(day,(1),[born])>[born])", tsql_use::check, ""},
        {"(dateadd(day,(1),[born]))", tsql_use::virtual_column,
         "SQL Server stops with an error on a date beyond its range, where the server gives NULL"},
        // money passes its range where its 10,000ths pass a 64-bit integer: guarded, the write stops.
        {"([m]*[small])", tsql_use::stored_column, ""},
        {"([m]*[small])", tsql_use::virtual_column,
         "SQL Server stops with an arithmetic overflow error where money passes its range, where the server "
         "computes the larger number"},
        {"(left([code],[small]))", tsql_use::check,
         "SQL Server stops with an error on a negative length or count, where the server gives a value"},
    };
    const tsql_names names = expression_names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const tsql_translation result = tsql_translate_expression(c.expression, mariadb, names, c.use);
        EXPECT_EQ(result.ok ? std::string() : result.reason, c.expected);
    }
    // The root of a STORED column of the expression's type refuses an overflow itself.
    const tsql_translation stored =
        tsql_translate_expression("([qty]+[qty])", mariadb, names, tsql_use::stored_column, type("int"));
    EXPECT_TRUE(stored.ok) << stored.reason;
    // A default takes its column's type.
    const tsql_translation flag =
        tsql_translate_expression("(CONVERT([bit],(0)))", mariadb, {}, tsql_use::default_value, type("bit"));
    // A bit default written as CONVERT of 0 becomes the constant 0, while 1+1 for an int default
    // stays an expression.
    EXPECT_EQ(flag.sql, "0");
    const tsql_translation two =
        tsql_translate_expression("((1)+(1))", mariadb, {}, tsql_use::default_value, type("int"));
    EXPECT_EQ(two.sql, "1 + 1");
}

// REPLACE on the case-insensitive varchar code is refused when its search text has letters;
// replace(code,'-','/') has none, and replace on the case-sensitive cs is taken. DATALENGTH of a
// Japanese varchar would count another code page's bytes. Comparing a text column with a date is
// refused, while a constant date text is read ahead. Read errors name where reading stopped, and a
// two-part column name is refused here.
TEST(tsql_translate_expression, what_has_no_exact_equivalent_is_refused_with_the_reason) {
    check_expressions({
        {"(soundex([code]))", "the function 'soundex' has no equivalent", false},
        {"([dbo].[fn]([qty]))", "the user function 'fn' has no equivalent", false},
        {"([x].[value]('(/a)[1]','int'))", "the xml method 'value()' (XQuery) has no equivalent", false},
        {"(left([code]))", "the function 'left' with 1 arguments has no equivalent", false},
        {"(datalength([jp]))", "'datalength' of a text counts the bytes of another encoding", false},
        {"(replace([code],'a','b'))", "'replace' of a text that may have letters (it ignores their case)", false},
        {"(datepart(weekday,[born]))", "the date part 'weekday' has no exact equivalent", false},
        {"(datediff(millisecond,[born],getdate()))", "'datediff' by 'millisecond' has no exact equivalent", false},
        {"(CONVERT([varchar](20),[born],(109)))", "CONVERT with the style 109 has no equivalent", false},
        {"(CAST([f] AS varchar(30)))", "SQL Server's text of a float has no exact equivalent", false},
        {"(CAST([first] AS varchar(30)))",
         "a conversion of a Unicode text to varchar(30) (SQL Server writes characters its code page lacks as '?' or a "
         "look-alike)",
         false},
        {"(CAST([code] AS datetime))", "a conversion to 'datetime' from varchar(50) has no exact equivalent", false},
        {"([born]>[code])",
         "a comparison of a text with a date and time (SQL Server reads the text by the login's "
         "language)",
         false},
        {"([d]>'2020-02-30')", "the text '2020-02-30' is no date SQL Server reads", false},
        {"([qty]='x')", "the text 'x' is no int: SQL Server stops with an error", false},
        {"(CASE WHEN 'a'='A' THEN [qty] END)",
         "a comparison of two constant texts (SQL Server compares them by the database's collation)", false},
        {"(round([f],(1)))", "'round' of a float (the destination rounds halves to even)", false},
        {"([any]/(2))", "'/' with a value of unknown type", false},
        {"([flags]&[any])", "'&' on values not known to be integers", false},
        {"([b]+[b])", "arithmetic between two bit values, which SQL Server refuses", false},
        {"(@x+(1))", "the variable '@x' has no equivalent", false},
        {"([qty] IN (SELECT [qty] FROM [t]))", "subqueries are not supported", false},
        {"(EXISTS (SELECT 1))", "subqueries are not supported", false},
        {"(count(*))", "the aggregate 'count' is not allowed here", false},
        {"(user_name())", "the function 'user_name' has no equivalent", false},
        {"([qty]>", "the text ends early", false},
        {"([qty]>(1)))", "the text cannot be read at ')'", false},
        {"('abc", "a string is not closed", false},
        {"([t].[qty]>(0))", "the name 't.qty' is not a column of the table", false},
        {"", "the expression is empty", false},
    });
}

// result.type is SQL Server's type of the whole expression. qty*price is
// decimal(10,0)*decimal(10,2): precision 10+10+1 = 21, scale 2. smallint*2 is int, and first+last
// joins two nvarchar(20) into nvarchar(40). A clock or random call anywhere, even in one CASE
// branch, makes the expression not deterministic.
TEST(tsql_translate_expression, clock_and_random_values_are_not_deterministic) {
    const tsql_names names = expression_names();
    struct {
        const char* expression;
        bool deterministic;
        const char* type;  //!< SQL Server's type of the value ("Precision, scale, and length (Transact-SQL)")
    } cases[] = {
        {"([qty]*[price])", true, "decimal(21,2)"},
        {"([small]*(2))", true, "int"},
        {"([first]+[last])", true, "nvarchar(40)"},
        {"(isnull([s3],'abcdef'))", true, "varchar(3)"},
        {"(dateadd(day,(1),getdate()))", false, "datetime"},
        {"(rand())", false, "float"},
        {"(newid())", false, "uniqueidentifier"},
        {"(CASE WHEN [qty]>(0) THEN sysdatetime() END)", false, "datetime2(7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const tsql_translation result = tsql_translate_expression(c.expression, mariadb, names);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.deterministic, c.deterministic);
        EXPECT_EQ(result.type.describe(), c.type);
    }
    // Servers without fractional seconds: the functions without a precision.
    const sql_dialect old_server = sql_dialect::of_version(sql_pack_version(5, 1, 73), true, "5.1.73");
    // The view tests show getdate as CURRENT_TIMESTAMP(3) on the default dialect; on 5.1.73 the
    // precision is dropped.
    check_expressions({{"(getdate())", "CURRENT_TIMESTAMP"}, {"(getutcdate())", "UTC_TIMESTAMP()"}}, old_server);
}

// The tables views read: (schema, name) -> destination name, and their columns.
struct view_table {
    // schema and name as the view text gives them, destination the translated table name, and
    // columns keyed by source name.
    const char* schema;
    const char* name;
    const char* destination;
    std::map<std::string, tsql_column> columns;
};

// Three tables in two schemas. "Order Lines" has a blank, so the views write it in brackets.
const std::vector<view_table> view_tables = {
    {"dbo",
     "Orders",
     "orders",
     {{"id", {"id", type("int")}},
      {"customer_id", {"customer_id", type("int")}},
      {"total", {"total", type("decimal(12,2)")}},
      {"placed", {"placed", type("datetime")}},
      {"note", {"note", type("nvarchar(100)")}}}},
    {"dbo",
     "Customers",
     "customers",
     {{"id", {"id", type("int")}}, {"name", {"name", type("nvarchar(40)")}}, {"city", {"city", type("nvarchar(30)")}}}},
    {"sales",
     "Order Lines",
     "order_lines",
     {{"order_id", {"order_id", type("int")}}, {"qty", {"qty", type("smallint")}}}},
};

// An empty schema stands for dbo, so "Orders" and "dbo.Orders" find the same table. The name
// comparison is exact, unlike the column lookup of the expressions.
const view_table* find_table(const std::string& schema, const std::string& name) {
    for (const view_table& table : view_tables)
        if ((schema.empty() ? "dbo" : schema) == table.schema && name == table.name) return &table;
    return nullptr;
}

// All three callbacks go through find_table. table_columns lists a table's columns in std::map
// order, by name, which is why c.* yields city, id, name below.
tsql_names view_names() {
    tsql_names names;
    names.table = [](const std::string& schema, const std::string& name) -> std::optional<std::string> {
        const view_table* table = find_table(schema, name);
        if (!table) return std::nullopt;
        return table->destination;
    };
    names.table_column = [](const std::string& schema, const std::string& name,
                            const std::string& column) -> std::optional<tsql_column> {
        const view_table* table = find_table(schema, name);
        if (!table || !table->columns.count(column)) return std::nullopt;
        return table->columns.at(column);
    };
    names.table_columns = [](const std::string& schema, const std::string& name) -> std::optional<tsql_column_list> {
        const view_table* table = find_table(schema, name);
        if (!table) return std::nullopt;
        return tsql_column_list(table->columns.begin(), table->columns.end());
    };
    return names;
}

struct view_case {
    const char* definition;
    const char* expected;  //!< the SELECT, or the reason when `ok` is false
    bool ok = true;
};

// Like check_expressions, for whole view definitions, with the reason expected on refusal.
void check_views(const std::vector<view_case>& cases, const sql_dialect& dialect = mariadb) {
    const tsql_names names = view_names();
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.definition);
        const tsql_translation result = tsql_translate_view(c.definition, dialect, names);
        EXPECT_EQ(result.ok, c.ok) << result.reason;
        EXPECT_EQ(c.ok ? result.sql : result.reason, c.expected);
    }
}

// TOP (n) becomes a trailing LIMIT, and TOP 100 PERCENT is simply dropped. Aliases are written
// with AS, and LEFT OUTER JOIN and INNER JOIN take their short forms. AVG of int becomes SUM DIV
// COUNT, an integer average; AVG of decimal(12,2) gets decimal(38,6). "label = expr" and a quoted
// alias become AS aliases. Comments, the final semicolon and WITH SCHEMABINDING are dropped; WITH
// CHECK OPTION stays. In a view, style 120 may use DATE_FORMAT.
TEST(tsql_translate_view, selects_joins_and_clauses) {
    check_views({
        {"CREATE VIEW dbo.v AS SELECT id, total FROM dbo.Orders", "SELECT `id`, `total` FROM `orders`"},
        {"create view [dbo].[v] as select * from [Orders]", "SELECT * FROM `orders`"},
        {"CREATE VIEW v AS SELECT o.*, c.name AS customer FROM Orders o JOIN Customers AS c ON c.id = o.customer_id",
         "SELECT `o`.*, `c`.`name` AS `customer` FROM `orders` AS `o` JOIN `customers` AS `c` ON `c`.`id` = "
         "`o`.`customer_id`"},
        {"CREATE VIEW v AS SELECT Orders.id, name FROM dbo.Orders LEFT OUTER JOIN dbo.Customers ON "
         "Customers.id = Orders.customer_id",
         "SELECT `orders`.`id`, `customers`.`name` FROM `orders` LEFT JOIN `customers` ON `customers`.`id` = "
         "`orders`.`customer_id`"},
        {"CREATE VIEW v AS SELECT o.id, l.qty FROM Orders o RIGHT JOIN [sales].[Order Lines] l ON l.order_id = o.id "
         "INNER JOIN Customers c ON c.id = o.customer_id",
         "SELECT `o`.`id`, `l`.`qty` FROM `orders` AS `o` RIGHT JOIN `order_lines` AS `l` ON `l`.`order_id` = "
         "`o`.`id` JOIN `customers` AS `c` ON `c`.`id` = `o`.`customer_id`"},
        {"CREATE VIEW v AS SELECT o.id, c.id AS cid FROM Orders o CROSS JOIN Customers c",
         "SELECT `o`.`id`, `c`.`id` AS `cid` FROM `orders` AS `o` CROSS JOIN `customers` AS `c`"},
        {"CREATE VIEW v AS SELECT o.id FROM Orders o, Customers c WHERE c.id = o.customer_id",
         "SELECT `o`.`id` FROM `orders` AS `o`, `customers` AS `c` WHERE `c`.`id` = `o`.`customer_id`"},
        {"CREATE VIEW v AS SELECT DISTINCT city FROM Customers WHERE name LIKE N'A%'",
         "SELECT DISTINCT `city` FROM `customers` WHERE `name` LIKE 'A%'"},
        {"CREATE VIEW v AS SELECT TOP (10) id, total FROM Orders ORDER BY total DESC, id",
         "SELECT `id`, `total` FROM `orders` ORDER BY `total` DESC, `id` LIMIT 10"},
        {"CREATE VIEW v AS SELECT TOP 100 PERCENT id AS n FROM Orders ORDER BY n",
         "SELECT `id` AS `n` FROM `orders` ORDER BY `n`"},
        {"CREATE VIEW v AS SELECT customer_id, COUNT(*) AS orders, SUM(total) total, AVG(id) AS mid FROM Orders "
         "GROUP BY customer_id HAVING COUNT(*) > 1",
         "SELECT `customer_id`, COUNT(*) AS `orders`, SUM(`total`) AS `total`, SUM(`id`) DIV COUNT(`id`) AS `mid` "
         "FROM `orders` GROUP BY `customer_id` HAVING COUNT(*) > 1"},
        {"CREATE VIEW v AS SELECT AVG(total) AS a FROM Orders",
         "SELECT CAST(TRUNCATE(CAST(SUM(`total`) AS DECIMAL(65,16)) / COUNT(`total`), 6) AS DECIMAL(38,6)) AS `a` "
         "FROM `orders`"},
        {"CREATE VIEW v AS SELECT label = name + N' (' + city + ')', n = id * 2 FROM Customers",
         "SELECT CONCAT(`name`, ' (', `city`, ')') AS `label`, `id` * 2 AS `n` FROM `customers`"},
        {"CREATE VIEW v AS SELECT id 'the id' FROM Orders", "SELECT `id` AS `the id` FROM `orders`"},
        {"CREATE VIEW v AS SELECT CONVERT(varchar(10), placed, 120) AS d FROM Orders",
         "SELECT LEFT(DATE_FORMAT(`placed`, '%Y-%m-%d %H:%i:%s'), 10) AS `d` FROM `orders`"},
        {"CREATE VIEW v AS SELECT id FROM Orders UNION ALL SELECT id FROM Customers UNION SELECT 0",
         "SELECT `id` FROM `orders` UNION ALL SELECT `id` FROM `customers` UNION SELECT 0"},
        {"-- the recent orders\nCREATE /* of this year */ VIEW v\nAS\nSELECT id FROM Orders -- all\n"
         "WHERE placed > dateadd(day, -30, getdate());",
         "SELECT `id` FROM `orders` WHERE `placed` > TIMESTAMPADD(DAY, -30, CURRENT_TIMESTAMP(3))"},
        {"CREATE VIEW v WITH SCHEMABINDING AS SELECT id FROM dbo.Orders WHERE total > 0 WITH CHECK OPTION",
         "SELECT `id` FROM `orders` WHERE `total` > 0 WITH CHECK OPTION"},
    });
}

// references lists each table reference in order of appearance, with its schema as written.
// Unqualified Orders gets "" and dbo.Orders gets "dbo", so one table spelled two ways appears
// twice. columns is the view's declared list with brackets removed.
TEST(tsql_translate_view, references_columns_and_determinism) {
    const tsql_names names = view_names();
    const tsql_translation joined = tsql_translate_view(
        "CREATE VIEW dbo.v (a, [b c]) AS SELECT o.id, c.name FROM Orders o JOIN Customers c ON c.id = o.customer_id "
        "JOIN dbo.Orders o2 ON o2.id = o.id",
        mariadb, names);
    ASSERT_TRUE(joined.ok) << joined.reason;
    using reference = std::pair<std::string, std::string>;
    EXPECT_EQ(joined.references, (std::vector<reference>{{"", "Orders"}, {"", "Customers"}, {"dbo", "Orders"}}));
    EXPECT_EQ(joined.columns, (std::vector<std::string>{"a", "b c"}));
    EXPECT_TRUE(joined.deterministic);
    const tsql_translation clock =
        tsql_translate_view("CREATE VIEW v AS SELECT id, getdate() AS now FROM Orders", mariadb, names);
    ASSERT_TRUE(clock.ok) << clock.reason;
    EXPECT_FALSE(clock.deterministic);
    // Without callbacks names are kept as written.
    const tsql_translation kept =
        tsql_translate_view("CREATE VIEW v AS SELECT t.a, b FROM s.T AS t JOIN U ON U.x = t.a", mariadb, {});
    ASSERT_TRUE(kept.ok) << kept.reason;
    // The schema s is dropped, and T keeps the case it was written in; U, without an alias, is
    // qualified by its own name.
    EXPECT_EQ(kept.sql, "SELECT `t`.`a`, `b` FROM `T` AS `t` JOIN `U` ON `U`.`x` = `t`.`a`");
}

// Derived tables, subqueries, common table expressions and APPLY, with each name found in the
// one relation of its FROM that has it.
TEST(tsql_translate_view, queries_as_users_write_them) {
    // An unqualified column is qualified with the one relation that has it: name becomes
    // `c`.`name` because only Customers has it. Columns of a subquery get their table's name. A
    // derived table's column list moves into its inner SELECT as aliases. A CTE that reads itself
    // gets WITH RECURSIVE.
    check_views({
        // name belongs to Customers alone, total to Orders alone.
        {"CREATE VIEW v AS SELECT name, total FROM Orders o JOIN Customers c ON c.id = o.customer_id",
         "SELECT `c`.`name`, `o`.`total` FROM `orders` AS `o` JOIN `customers` AS `c` ON `c`.`id` = "
         "`o`.`customer_id`"},
        {"CREATE VIEW v AS SELECT d.n FROM (SELECT customer_id, COUNT(*) AS n FROM Orders GROUP BY customer_id) d",
         "SELECT `d`.`n` FROM (SELECT `customer_id`, COUNT(*) AS `n` FROM `orders` GROUP BY `customer_id`) AS `d`"},
        {"CREATE VIEW v AS SELECT who FROM (SELECT name FROM Customers) AS d (who)",
         "SELECT `who` FROM (SELECT `name` AS `who` FROM `customers`) AS `d`"},
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE customer_id IN (SELECT id FROM Customers WHERE city = 'Oslo')",
         "SELECT `id` FROM `orders` WHERE `customer_id` IN (SELECT `customers`.`id` FROM `customers` WHERE "
         "`customers`.`city` = 'Oslo')"},
        {"CREATE VIEW v AS SELECT c.id FROM Customers c WHERE EXISTS (SELECT 1 FROM Orders o WHERE o.customer_id = "
         "c.id)",
         "SELECT `c`.`id` FROM `customers` AS `c` WHERE EXISTS (SELECT 1 FROM `orders` AS `o` WHERE "
         "`o`.`customer_id` = `c`.`id`)"},
        {"CREATE VIEW v AS SELECT id, (SELECT MAX(total) FROM Orders o WHERE o.customer_id = c.id) AS highest FROM "
         "Customers c",
         "SELECT `id`, (SELECT MAX(`o`.`total`) FROM `orders` AS `o` WHERE `o`.`customer_id` = `c`.`id`) AS "
         "`highest` FROM `customers` AS `c`"},
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE total > ALL (SELECT total FROM Orders WHERE id < 3)",
         "SELECT `id` FROM `orders` WHERE `total` > ALL (SELECT `orders`.`total` FROM `orders` WHERE `orders`.`id` < "
         "3)"},
        // The destination takes no LIMIT in IN: a derived table holds it.
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE id IN (SELECT TOP 2 id FROM Orders ORDER BY total DESC)",
         "SELECT `id` FROM `orders` WHERE `id` IN (SELECT * FROM (SELECT `orders`.`id` FROM `orders` ORDER BY "
         "`orders`.`total` DESC LIMIT 2) AS `limited`)"},
        {"CREATE VIEW v AS WITH big (cid, n) AS (SELECT customer_id, COUNT(*) FROM Orders GROUP BY customer_id) "
         "SELECT c.name, big.n FROM big JOIN Customers c ON c.id = big.cid",
         "WITH `big` (`cid`, `n`) AS (SELECT `customer_id`, COUNT(*) FROM `orders` GROUP BY `customer_id`) SELECT "
         "`c`.`name`, `big`.`n` FROM `big` JOIN `customers` AS `c` ON `c`.`id` = `big`.`cid`"},
        {"CREATE VIEW v AS WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT i FROM n",
         "WITH RECURSIVE `n` AS (SELECT 1 AS `i` UNION ALL SELECT `i` + 1 FROM `n` WHERE `i` < 5) SELECT `i` FROM `n`"},
        {"CREATE VIEW v AS SELECT id FROM Orders EXCEPT SELECT id FROM Customers",
         "SELECT `id` FROM `orders` EXCEPT SELECT `id` FROM `customers`"},
        {"CREATE VIEW v AS SELECT o.id FROM (Orders o JOIN Customers c ON c.id = o.customer_id) LEFT JOIN "
         "[sales].[Order Lines] l ON l.order_id = o.id",
         "SELECT `o`.`id` FROM (`orders` AS `o` JOIN `customers` AS `c` ON `c`.`id` = `o`.`customer_id`) LEFT JOIN "
         "`order_lines` AS `l` ON `l`.`order_id` = `o`.`id`"},
        {"CREATE VIEW v AS SELECT id FROM Orders o CROSS APPLY (SELECT TOP 1 qty FROM sales.[Order Lines] l WHERE "
         "l.order_id = o.id ORDER BY qty DESC) x",
         "APPLY needs LATERAL, which MariaDB does not have", false},
    });
    // MySQL 8.0.14 has LATERAL.
    check_views({{"CREATE VIEW v AS SELECT o.id, x.qty FROM Orders o OUTER APPLY (SELECT TOP 1 qty FROM "
                  "sales.[Order Lines] l WHERE l.order_id = o.id ORDER BY qty DESC) x",
                  "SELECT `o`.`id`, `x`.`qty` FROM `orders` AS `o` LEFT JOIN LATERAL (SELECT `l`.`qty` FROM "
                  "`order_lines` AS `l` WHERE `l`.`order_id` = `o`.`id` ORDER BY `qty` DESC LIMIT 1) AS `x` ON "
                  "TRUE"}},
                sql_dialect::of_version(sql_pack_version(8, 0, 36), true, "8.0.36"));
    // What the view reads, its columns' types, and where it answers otherwise than SQL Server.
    const tsql_names names = view_names();
    // share is decimal(12,2)/int: scale max(6, 2+10+1) = 13 and precision 12-2+0+13 = 23, so
    // decimal(23,13). A possible division by zero is not refused in a view but reported in
    // notices. The CTE t is not in references, though the Orders it reads is.
    const tsql_translation view = tsql_translate_view(
        "CREATE VIEW v AS WITH t AS (SELECT id, total FROM Orders) SELECT t.id, t.total / t.id AS share, c.* FROM t "
        "JOIN Customers c ON c.id = t.id WHERE EXISTS (SELECT 1 FROM sales.[Order Lines] WHERE order_id = t.id)",
        mariadb, names);
    ASSERT_TRUE(view.ok) << view.reason;
    using reference = std::pair<std::string, std::string>;
    EXPECT_EQ(view.references, (std::vector<reference>{{"", "Orders"}, {"", "Customers"}, {"sales", "Order Lines"}}));
    std::vector<std::string> output;
    for (const auto& [name, column] : view.output) output.push_back(name + " " + column.type.describe());
    EXPECT_EQ(output, (std::vector<std::string>{"id int", "share decimal(23,13)", "city nvarchar(30)", "id int",
                                                "name nvarchar(40)"}));
    EXPECT_EQ(view.notices,
              (std::vector<std::string>{"SQL Server stops with an error on a division by zero, where the server gives "
                                        "NULL"}));
    // Only what it reads, for the order of the views.
    tsql_names references_only;
    // With references_only set, no callback is given, yet dbo.Other is still listed; the CTE t
    // again is not.
    references_only.references_only = true;
    const tsql_translation read = tsql_translate_view(
        "CREATE VIEW v AS WITH t AS (SELECT id FROM Orders) SELECT id FROM t WHERE id IN (SELECT x FROM dbo.Other)",
        mariadb, references_only);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.references, (std::vector<reference>{{"", "Orders"}, {"dbo", "Other"}}));
}

TEST(tsql_translate_view, what_is_outside_the_subset_is_refused_with_the_reason) {
    // id is in both joined tables and so is ambiguous. A three-part name reaches another database.
    // Each construct outside the subset gives its own reason. The 5.7.6 dialect then refuses
    // common table expressions and derived tables in views.
    check_views({
        {"CREATE VIEW v AS SELECT id FROM Missing", "the table 'Missing' is not converted", false},
        {"CREATE VIEW v AS SELECT nothing FROM Orders", "the column 'nothing' is not known", false},
        {"CREATE VIEW v AS SELECT id FROM Orders o JOIN Customers c ON c.id = o.customer_id",
         "the column 'id' is ambiguous", false},
        {"CREATE VIEW v AS SELECT x.id FROM Orders o", "the name 'x.id' names no table of the view", false},
        {"CREATE VIEW v AS SELECT id FROM otherdb.dbo.Orders", "the name 'otherdb.dbo.Orders' reaches another database",
         false},
        {"CREATE VIEW v AS SELECT id FROM Orders WITH (NOLOCK)", "table hints are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders (NOLOCK)", "table functions and table hints are not supported", false},
        {"CREATE VIEW v AS SELECT o.id FROM Orders o CROSS APPLY dbo.f(o.id) x",
         "table functions and table hints are not supported", false},
        {"CREATE VIEW v AS SELECT o.id FROM Orders o FULL JOIN Customers c ON c.id = o.id",
         "FULL joins are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM (SELECT id FROM Orders)", "a derived table without an alias", false},
        {"CREATE VIEW v AS SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS n FROM Orders",
         "window functions are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders ORDER BY id", "ORDER BY without TOP", false},
        {"CREATE VIEW v AS SELECT TOP 10 PERCENT id FROM Orders ORDER BY id", "TOP ... PERCENT is not supported",
         false},
        {"CREATE VIEW v AS SELECT TOP 5 WITH TIES id FROM Orders ORDER BY id", "TOP WITH TIES is not supported", false},
        {"CREATE VIEW v AS SELECT TOP 5 id FROM Orders ORDER BY id UNION SELECT id FROM Customers",
         "TOP in a UNION is not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders FOR XML AUTO", "FOR XML and FOR JSON are not supported", false},
        {"CREATE VIEW v AS SELECT customer_id, COUNT(*) FROM Orders GROUP BY ROLLUP(customer_id)",
         "GROUP BY ALL, ROLLUP, CUBE and GROUPING SETS are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE COUNT(*) > 1", "the aggregate 'count' is not allowed here",
         false},
        {"CREATE VIEW v AS SELECT soundex(name) AS s FROM Customers", "the function 'soundex' has no equivalent",
         false},
        {"CREATE VIEW v AS SELECT note.value('(/a)[1]', 'int') AS a FROM Orders",
         "the xml method 'value()' (XQuery) has no equivalent", false},
        {"CREATE PROCEDURE p AS SELECT 1", "the text cannot be read at 'PROCEDURE'", false},
        {"CREATE VIEW v AS SELECT id FROM Orders /* open", "a comment is not closed", false},
    });
    // Servers without common table expressions or derived tables in views.
    check_views({{"CREATE VIEW v AS WITH x AS (SELECT 1 AS a) SELECT a FROM x",
                  "common table expressions need MariaDB 10.2.1 or MySQL 8.0", false},
                 {"CREATE VIEW v AS SELECT a FROM (SELECT 1 AS a) d",
                  "derived tables in a view need MariaDB 10.2 or MySQL 5.7.7", false}},
                sql_dialect::of_version(sql_pack_version(5, 7, 6), true, "5.7.6"));
}

}  // namespace
