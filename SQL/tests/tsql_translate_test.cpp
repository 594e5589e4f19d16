// SQL Server expressions and views translated for the destination, as tables of cases: each
// case either the exact text it becomes or the exact reason it is refused.
#include "tsql_translate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const sql_dialect mariadb = sql_dialect::of_version(sql_pack_version(10, 11, 6), true, "10.11.6-MariaDB");

// The table of the expressions: its columns with their destination names and types.
const std::map<std::string, tsql_column> table_columns = {
    {"qty", {"qty", tsql_type::integer}},        {"price", {"price", tsql_type::decimal}},
    {"code", {"code", tsql_type::text}},         {"first", {"first", tsql_type::text}},
    {"last", {"last", tsql_type::text}},         {"data", {"data", tsql_type::binary}},
    {"born", {"born", tsql_type::datetime}},     {"flags", {"flags", tsql_type::integer}},
    {"any", {"any", tsql_type::unknown}},        {"other", {"other", tsql_type::unknown}},
    {"odd`name", {"odd`name", tsql_type::text}}, {"renamed", {"renamed_1", tsql_type::integer}},
};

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

struct expression_case {
    const char* expression;
    const char* expected;  //!< the translation, or the reason when `ok` is false
    bool ok = true;
};

void check_expressions(const std::vector<expression_case>& cases, const sql_dialect& dialect = mariadb) {
    const tsql_names names = expression_names();
    for (const expression_case& c : cases) {
        SCOPED_TRACE(c.expression);
        const tsql_translation result = tsql_translate_expression(c.expression, dialect, names);
        EXPECT_EQ(result.ok, c.ok) << result.reason;
        EXPECT_EQ(c.ok ? result.sql : result.reason, c.expected);
    }
}

TEST(tsql_translate_expression, functions_map_to_their_equivalents) {
    check_expressions({
        {"(len([code]))", "CHAR_LENGTH(RTRIM(`code`))"},
        {"(datalength([data]))", "OCTET_LENGTH(`data`)"},
        {"(isnull([code],N''))", "IFNULL(`code`, '')"},
        {"(coalesce([code],[first],'x'))", "COALESCE(`code`, `first`, 'x')"},
        {"(nullif([qty],(0)))", "NULLIF(`qty`, 0)"},
        {"(upper([code]))", "UPPER(`code`)"},
        {"(lower(ltrim(rtrim([code]))))", "LOWER(LTRIM(RTRIM(`code`)))"},
        {"(substring([code],(2),(3)))", "SUBSTRING(`code`, 2, 3)"},
        {"(replace([code],'-','/'))", "REPLACE(`code`, '-', '/')"},
        {"(left([code],(2))+right([code],(2)))", "CONCAT(LEFT(`code`, 2), RIGHT(`code`, 2))"},
        {"(abs([price]))", "ABS(`price`)"},
        {"(round([price],(2)))", "ROUND(`price`, 2)"},
        {"(round([price],(2),(1)))", "TRUNCATE(`price`, 2)"},
        {"(round([price],(2),(0)))", "ROUND(`price`, 2)"},
        {"(floor([price])+ceiling([price]))", "FLOOR(`price`) + CEILING(`price`)"},
        {"(charindex('-',[code]))", "LOCATE('-', `code`)"},
        {"(charindex('-',[code],(3)))", "LOCATE('-', `code`, 3)"},
        {"(year([born]))", "YEAR(`born`)"},
        {"(month([born])*(100)+day([born]))", "MONTH(`born`) * 100 + DAYOFMONTH(`born`)"},
        {"(datepart(quarter,[born]))", "QUARTER(`born`)"},
        {"(datepart(dy,[born]))", "DAYOFYEAR(`born`)"},
        {"(dateadd(day,(1),[born]))", "TIMESTAMPADD(DAY, 1, `born`)"},
        {"(dateadd(mm,[qty],[born]))", "TIMESTAMPADD(MONTH, `qty`, `born`)"},
        {"(datediff(day,[born],getdate()))", "DATEDIFF(CURRENT_TIMESTAMP(3), `born`)"},
        {"(datediff(year,[born],getdate()))", "YEAR(CURRENT_TIMESTAMP(3)) - YEAR(`born`)"},
        {"(datediff(month,[born],[born])>(1))",
         "(YEAR(`born`) - YEAR(`born`)) * 12 + MONTH(`born`) - MONTH(`born`) > 1"},
        {"(getdate())", "CURRENT_TIMESTAMP(3)"},
        {"(CURRENT_TIMESTAMP)", "CURRENT_TIMESTAMP(3)"},
        {"(sysdatetime())", "CURRENT_TIMESTAMP(6)"},
        {"(getutcdate())", "UTC_TIMESTAMP(3)"},
        {"(concat([code],(1),NULL))", "CONCAT_WS('', `code`, 1, NULL)"},
        {"(iif([qty]>(0),'yes','no'))", "IF(`qty` > 0, 'yes', 'no')"},
        {"(CONVERT([varchar](8),[born],(112)))", "DATE_FORMAT(`born`, '%Y%m%d')"},
        {"(CONVERT(char(10),[born],(23)))", "DATE_FORMAT(`born`, '%Y-%m-%d')"},
        {"(CONVERT([varchar](4),[born],(112)))", "LEFT(DATE_FORMAT(`born`, '%Y%m%d'), 4)"},
        {"(CONVERT([decimal](10,2),[qty]))", "CAST(`qty` AS DECIMAL(10,2))"},
        {"(CAST([code] AS numeric))", "CAST(`code` AS DECIMAL(18,0))"},
        {"(CONVERT([money],[qty]))", "CAST(`qty` AS DECIMAL(19,4))"},
        {"(CONVERT([int],[price]))", "CAST(TRUNCATE(`price`, 0) AS SIGNED)"},
        {"(CONVERT([int],[code]))", "CAST(`code` AS SIGNED)"},
        {"(CAST([qty] AS bigint))", "`qty`"},
        {"(CAST([qty] AS varchar(20)))", "CAST(`qty` AS CHAR)"},
        {"(CAST([code] AS nvarchar(5)))", "LEFT(`code`, 5)"},
        {"(CAST([code] AS nvarchar(max)))", "`code`"},
        {"(CAST([code] AS char(5)))", "RPAD(`code`, 5, ' ')"},
        {"(CAST([qty] AS bit))", "`qty` <> 0"},
        {"(CAST([born] AS date))", "CAST(`born` AS DATE)"},
    });
}

TEST(tsql_translate_expression, plus_adds_numbers_and_joins_texts) {
    check_expressions({
        {"([qty]+(1))", "`qty` + 1"},
        {"([qty]+[price])", "`qty` + `price`"},
        {"([first]+' '+[last])", "CONCAT(`first`, ' ', `last`)"},
        {"(([first]+' ')+([last]+'!'))", "CONCAT(`first`, ' ', `last`, '!')"},
        {"([data]+0x00FF)", "CONCAT(`data`, 0x00FF)"},
        {"(upper([code])+'x')", "CONCAT(UPPER(`code`), 'x')"},
        {"(isnull([code],'')+'x')", "CONCAT(IFNULL(`code`, ''), 'x')"},
        {"(CASE WHEN [qty]>(0) THEN [code] ELSE 'none' END+'x')",
         "CONCAT(CASE WHEN `qty` > 0 THEN `code` ELSE 'none' END, 'x')"},
        {"(NULL+[code])", "CONCAT(NULL, `code`)"},
        {"([any]+[other])", "'+' between values of unknown types", false},
        {"([any]+'x')", "'+' with a value of unknown type", false},
        {"([code]+(1))", "'+' between a text and a number", false},
        {"([born]+(1))", "'+' on a date and time value", false},
        {"([any]-(1))", "'-' with a value of unknown type", false},
        {"(NULL+NULL)", "'+' between values of unknown types", false},
    });
}

TEST(tsql_translate_expression, operators_keep_their_precedence_without_redundant_parentheses) {
    check_expressions({
        {"((0))", "0"},
        {"(([qty]+(1))*(2))", "(`qty` + 1) * 2"},
        {"([qty]+(1)*(2))", "`qty` + 1 * 2"},
        {"([qty]-([qty]-(1)))", "`qty` - (`qty` - 1)"},
        {"(([qty]-[qty])-(1))", "`qty` - `qty` - 1"},
        {"([qty]/(2))", "`qty` DIV 2"},
        {"([price]/(2))", "`price` / 2"},
        {"([qty]/(2.0))", "`qty` / 2.0"},
        {"([qty]/(3000000000.))", "`qty` / 3000000000."},
        {"([qty]/(3000000000))", "`qty` / 3000000000"},
        {"([qty]%(7))", "`qty` % 7"},
        {"(-[qty])", "-`qty`"},
        {"(-(-(1)))", "-(-1)"},
        {"([qty]-(-1))", "`qty` - -1"},
        {"(-([qty]+(1)))", "-(`qty` + 1)"},
        {"([qty]>(-1))", "`qty` > -1"},
        {"(~[flags])", "-`flags` - 1"},
        {"([flags]&(4))", "`flags` & 4"},
        {"(([flags]&(4))=(4))", "`flags` & 4 = 4"},
        {"([flags]|(4))", "CAST(`flags` | 4 AS SIGNED)"},
        {"([flags]^[qty])", "CAST(`flags` ^ `qty` AS SIGNED)"},
        // SQL Server's & | ^ are as tight as + and -; the destination's are not.
        {"([flags]&(1)+(2))", "(`flags` & 1) + 2"},
        {"([flags]+(1)&(2))", "`flags` + 1 & 2"},
        {"([flags]|(1)&(2))", "CAST(`flags` | 1 AS SIGNED) & 2"},
        {"([qty]*(2)^(3))", "CAST((`qty` * 2) ^ 3 AS SIGNED)"},
        {"([qty]*((2)^(3)))", "`qty` * CAST(2 ^ 3 AS SIGNED)"},
        {"([qty]>=(0) AND [qty]<=(10) OR [code] IS NULL)", "`qty` >= 0 AND `qty` <= 10 OR `code` IS NULL"},
        {"([qty]>=(0) AND ([qty]<=(10) OR [code] IS NULL))", "`qty` >= 0 AND (`qty` <= 10 OR `code` IS NULL)"},
        {"(NOT ([qty]=(1) OR [qty]=(2)))", "NOT (`qty` = 1 OR `qty` = 2)"},
        {"(NOT [qty]=(1))", "NOT `qty` = 1"},
        {"([qty]!=(1) AND [qty]!<(2) AND [qty]!>(9))", "`qty` <> 1 AND `qty` >= 2 AND `qty` <= 9"},
        {"([code] IS NOT NULL)", "`code` IS NOT NULL"},
        {"([qty] IN ((1),(2),(3)))", "`qty` IN (1, 2, 3)"},
        {"([code] NOT IN ('a','b'))", "`code` NOT IN ('a', 'b')"},
        {"([qty] BETWEEN (1) AND (10))", "`qty` BETWEEN 1 AND 10"},
        {"([qty] NOT BETWEEN (1) AND (10) AND [qty]<>(5))", "`qty` NOT BETWEEN 1 AND 10 AND `qty` <> 5"},
        {"([qty] BETWEEN (1)+(1) AND [qty]*(2))", "`qty` BETWEEN 1 + 1 AND `qty` * 2"},
        {"(CASE [qty] WHEN (1) THEN 'one' WHEN (2) THEN 'two' END)",
         "CASE `qty` WHEN 1 THEN 'one' WHEN 2 THEN 'two' END"},
        {"(case when [qty]>(1) then (1) else (0) end)", "CASE WHEN `qty` > 1 THEN 1 ELSE 0 END"},
        {"($12.50)", "12.50"},
        {"(1.5e3)", "1.5e3"},
        {"(0x)", "X''"},
        {"(0xabc)", "0x0ABC"},
        {"/* note */ [qty] -- the quantity\n > 0", "`qty` > 0"},
    });
}

TEST(tsql_translate_expression, names_and_literals_are_quoted_for_the_destination) {
    check_expressions({
        {"([odd`name]='x')", "`odd``name` = 'x'"},
        {"(\"odd`name\"='x')", "`odd``name` = 'x'"},
        {"([Renamed]>(0))", "`renamed_1` > 0"},
        // Money constants, their sign after the currency symbol too.
        {"([price]>=($-1))", "`price` >= (-1)"},
        {"([price]-$-1.50)", "`price` - (-1.50)"},
        {"([price]<=$+20.00)", "`price` <= 20.00"},
        {"([code]='it''s')", "`code` = 'it\\'s'"},
        {"([code]=N'C:\\path\\')", "`code` = 'C:\\\\path\\\\'"},
        {"([code]=N'\"quoted\"')", "`code` = '\\\"quoted\\\"'"},
        {"([code]=N'Grüße')", "`code` = 'Grüße'"},
        {"([code]=N'')", "`code` = ''"},
        {"([code]='a\nb')", "`code` = 'a\\nb'"},
        {"([missing]>(0))", "the column 'missing' is not known", false},
    });
    // Without a callback names are kept and their types are unknown.
    const tsql_translation kept = tsql_translate_expression("([a b]>(0))", mariadb, {});
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.sql, "`a b` > 0");
}

TEST(tsql_translate_expression, like_patterns_keep_their_meaning) {
    check_expressions({
        {"([code] like 'AB%')", "`code` LIKE 'AB%'"},
        {"([code] like 'A_[%]')", "`code` LIKE 'A_\\\\%'"},
        {"([code] like '[_]x[[]')", "`code` LIKE '\\\\_x['"},
        {"([code] like 'a\\b%')", "`code` LIKE 'a\\\\\\\\b%'"},
        {"([code] not like '%!%%' escape '!')", "`code` NOT LIKE '%\\\\%%'"},
        {"([code] like '[0-9][0-9]-%')", "`code` REGEXP '(?s)^[0-9][0-9]-.*\\\\z'"},
        {"([code] not like '%[^0-9]%')", "`code` NOT REGEXP '(?s)^.*[^0-9].*\\\\z'"},
        {"([code] like 'a.b[0-9]')", "`code` REGEXP '(?s)^a\\\\.b[0-9]\\\\z'"},
        {"([code] like '[+-]%')", "`code` REGEXP '(?s)^[+\\\\-].*\\\\z'"},
        {"([code] like '[a-z]%')", "the LIKE class '[a-z]' has no exact equivalent", false},
        {"([code] like '[abc]%')", "the LIKE class '[abc]' has no exact equivalent", false},
        {"([code] like [first])", "LIKE with a pattern that is not a constant", false},
        {"([code] like '[0-9')", "the LIKE pattern has an open '['", false},
    });
    // Regular expressions need ICU or PCRE: old servers refuse the classes.
    check_expressions({{"([code] like '[0-9]')", "LIKE classes need MariaDB 10.0.5 or MySQL 8.0.4", false}},
                      sql_dialect::of_version(sql_pack_version(5, 7, 40), true, "5.7.40"));
    check_expressions({{"([code] like '[0-9]')", "`code` REGEXP '(?s)^[0-9]\\\\z'"}},
                      sql_dialect::of_version(sql_pack_version(8, 0, 36), true, "8.0.36"));
}

TEST(tsql_translate_expression, what_has_no_exact_equivalent_is_refused_with_the_reason) {
    check_expressions({
        {"(soundex([code]))", "the function 'soundex' has no equivalent", false},
        {"([dbo].[fn]([qty]))", "the user function 'fn' has no equivalent", false},
        {"(left([code]))", "the function 'left' with 1 arguments has no equivalent", false},
        {"(datalength([code]))", "'datalength' of a text counts the bytes of another encoding", false},
        {"(substring([code],(0),(2)))", "'substring' from a position that may be below 1", false},
        {"(substring([code],[qty],(2)))", "'substring' from a position that may be below 1", false},
        {"(replace([code],'a','b'))", "'replace' of a text that may have letters (it ignores their case)", false},
        {"(charindex('',[code]))", "'charindex' of an empty text", false},
        {"(datepart(weekday,[born]))", "the date part 'weekday' has no exact equivalent", false},
        {"(datediff(hour,[born],getdate()))", "'datediff' by 'hour' has no exact equivalent", false},
        {"(dateadd(day,(1.5),[born]))", "'dateadd' with a count not known to be an integer", false},
        {"(CONVERT([varchar](20),[born]))", "a conversion to 'varchar' from a date and time has no exact equivalent",
         false},
        {"(CONVERT([varchar](20),[born],(109)))", "CONVERT with the style 109 has no equivalent", false},
        {"(CAST([qty] AS varchar(5)))", "a conversion to 'varchar' from an integer has no exact equivalent", false},
        {"(CAST([price] AS float))", "a conversion to 'float' has no exact equivalent", false},
        {"([any]/(2))", "'/' with a value of unknown type", false},
        {"([flags]&[any])", "'&' on values not known to be integers", false},
        {"(@x+(1))", "the variable '@x' has no equivalent", false},
        {"([qty] IN (SELECT [qty] FROM [t]))", "subqueries are not supported", false},
        {"(EXISTS (SELECT 1))", "subqueries are not supported", false},
        {"([code] COLLATE Latin1_General_BIN)", "COLLATE has no equivalent", false},
        {"(count(*))", "the aggregate 'count' is not allowed here", false},
        {"(user_name())", "the function 'user_name' has no equivalent", false},
        {"(newid())", "the function 'newid' has no equivalent", false},
        {"([qty]>", "the text ends early", false},
        {"([qty]>(1)))", "the text cannot be read at ')'", false},
        {"('abc", "a string is not closed", false},
        {"([t].[qty]>(0))", "the name 't.qty' is not a column of the table", false},
        {"", "the expression is empty", false},
    });
}

TEST(tsql_translate_expression, clock_and_random_values_are_not_deterministic) {
    const tsql_names names = expression_names();
    struct {
        const char* expression;
        bool deterministic;
        tsql_type type;
    } cases[] = {
        {"([qty]*[price])", true, tsql_type::decimal},
        {"([qty]*(2))", true, tsql_type::integer},
        {"([first]+[last])", true, tsql_type::text},
        {"(dateadd(day,(1),getdate()))", false, tsql_type::datetime},
        {"(rand())", false, tsql_type::decimal},
        {"(CASE WHEN [qty]>(0) THEN sysdatetime() END)", false, tsql_type::datetime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const tsql_translation result = tsql_translate_expression(c.expression, mariadb, names);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.deterministic, c.deterministic);
        EXPECT_EQ(result.type, c.type);
    }
    // Servers without fractional seconds: the functions without a precision.
    const sql_dialect old_server = sql_dialect::of_version(sql_pack_version(5, 1, 73), true, "5.1.73");
    check_expressions({{"(getdate())", "CURRENT_TIMESTAMP"}, {"(getutcdate())", "UTC_TIMESTAMP()"}}, old_server);
}

// The tables views read: (schema, name) -> destination name, and their columns.
struct view_table {
    const char* schema;
    const char* name;
    const char* destination;
    std::map<std::string, tsql_column> columns;
};

const std::vector<view_table> view_tables = {
    {"dbo",
     "Orders",
     "orders",
     {{"id", {"id", tsql_type::integer}},
      {"customer_id", {"customer_id", tsql_type::integer}},
      {"total", {"total", tsql_type::decimal}},
      {"placed", {"placed", tsql_type::datetime}},
      {"note", {"note", tsql_type::text}}}},
    {"dbo",
     "Customers",
     "customers",
     {{"id", {"id", tsql_type::integer}}, {"name", {"name", tsql_type::text}}, {"city", {"city", tsql_type::text}}}},
    {"sales",
     "Order Lines",
     "order_lines",
     {{"order_id", {"order_id", tsql_type::integer}}, {"qty", {"qty", tsql_type::integer}}}},
};

const view_table* find_table(const std::string& schema, const std::string& name) {
    for (const view_table& table : view_tables)
        if ((schema.empty() ? "dbo" : schema) == table.schema && name == table.name) return &table;
    return nullptr;
}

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
    return names;
}

struct view_case {
    const char* definition;
    const char* expected;  //!< the SELECT, or the reason when `ok` is false
    bool ok = true;
};

void check_views(const std::vector<view_case>& cases) {
    const tsql_names names = view_names();
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.definition);
        const tsql_translation result = tsql_translate_view(c.definition, mariadb, names);
        EXPECT_EQ(result.ok, c.ok) << result.reason;
        EXPECT_EQ(c.ok ? result.sql : result.reason, c.expected);
    }
}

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
        {"CREATE VIEW v AS SELECT label = name + N' (' + city + ')', n = id * 2 FROM Customers",
         "SELECT CONCAT(`name`, ' (', `city`, ')') AS `label`, `id` * 2 AS `n` FROM `customers`"},
        {"CREATE VIEW v AS SELECT id 'the id' FROM Orders", "SELECT `id` AS `the id` FROM `orders`"},
        {"CREATE VIEW v AS SELECT id FROM Orders UNION ALL SELECT id FROM Customers UNION SELECT 0",
         "SELECT `id` FROM `orders` UNION ALL SELECT `id` FROM `customers` UNION SELECT 0"},
        {"-- the recent orders\nCREATE /* of this year */ VIEW v\nAS\nSELECT id FROM Orders -- all\n"
         "WHERE placed > dateadd(day, -30, getdate());",
         "SELECT `id` FROM `orders` WHERE `placed` > TIMESTAMPADD(DAY, -30, CURRENT_TIMESTAMP(3))"},
        {"CREATE VIEW v WITH SCHEMABINDING AS SELECT id FROM dbo.Orders WHERE total > 0 WITH CHECK OPTION",
         "SELECT `id` FROM `orders` WHERE `total` > 0 WITH CHECK OPTION"},
    });
}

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
    EXPECT_EQ(kept.sql, "SELECT `t`.`a`, `b` FROM `T` AS `t` JOIN `U` ON `U`.`x` = `t`.`a`");
}

TEST(tsql_translate_view, what_is_outside_the_subset_is_refused_with_the_reason) {
    check_views({
        {"CREATE VIEW v AS WITH x AS (SELECT 1 AS a) SELECT a FROM x", "common table expressions are not supported",
         false},
        {"CREATE VIEW v AS SELECT id FROM Missing", "the table 'Missing' is not converted", false},
        {"CREATE VIEW v AS SELECT nothing FROM Orders", "the column 'nothing' is not known", false},
        {"CREATE VIEW v AS SELECT id FROM Orders o JOIN Customers c ON c.id = o.customer_id",
         "the column 'id' is ambiguous", false},
        {"CREATE VIEW v AS SELECT x.id FROM Orders o", "the name 'x.id' names no table of the view", false},
        {"CREATE VIEW v AS SELECT id FROM otherdb.dbo.Orders", "the name 'otherdb.dbo.Orders' reaches another database",
         false},
        {"CREATE VIEW v AS SELECT id FROM Orders WITH (NOLOCK)", "table hints are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders (NOLOCK)", "table functions and table hints are not supported", false},
        {"CREATE VIEW v AS SELECT o.id FROM Orders o CROSS APPLY dbo.f(o.id) x", "APPLY is not supported", false},
        {"CREATE VIEW v AS SELECT o.id FROM Orders o FULL JOIN Customers c ON c.id = o.id",
         "FULL joins are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM (SELECT id FROM Orders) d",
         "derived tables and nested joins are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE id IN (SELECT id FROM Customers)",
         "subqueries are not supported", false},
        {"CREATE VIEW v AS SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS n FROM Orders",
         "window functions are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders ORDER BY id", "ORDER BY without TOP", false},
        {"CREATE VIEW v AS SELECT TOP 10 PERCENT id FROM Orders ORDER BY id", "TOP ... PERCENT is not supported",
         false},
        {"CREATE VIEW v AS SELECT TOP 5 WITH TIES id FROM Orders ORDER BY id", "TOP WITH TIES is not supported", false},
        {"CREATE VIEW v AS SELECT TOP 5 id FROM Orders ORDER BY id UNION SELECT id FROM Customers",
         "TOP in a UNION is not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders EXCEPT SELECT id FROM Customers",
         "EXCEPT and INTERSECT are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders FOR XML AUTO", "FOR XML and FOR JSON are not supported", false},
        {"CREATE VIEW v AS SELECT customer_id, COUNT(*) FROM Orders GROUP BY ROLLUP(customer_id)",
         "GROUP BY ALL, ROLLUP, CUBE and GROUPING SETS are not supported", false},
        {"CREATE VIEW v AS SELECT id FROM Orders WHERE COUNT(*) > 1", "the aggregate 'count' is not allowed here",
         false},
        {"CREATE VIEW v AS SELECT soundex(name) AS s FROM Customers", "the function 'soundex' has no equivalent",
         false},
        {"CREATE PROCEDURE p AS SELECT 1", "the text cannot be read at 'PROCEDURE'", false},
        {"CREATE VIEW v AS SELECT id FROM Orders /* open", "a comment is not closed", false},
    });
}

}  // namespace
