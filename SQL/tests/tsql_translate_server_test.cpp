// Translated expressions and views run on a real MariaDB server (the CTest fixture
// mysql_server): each value is read back with HEX() and compared with what SQL Server gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "mariadb_test_env.h"
#include "sql_util.h"
#include "tsql_translate.h"

namespace {

// sql_append_hex writes two characters before the hex digits. Dropping them gives the bare form
// that HEX() returns, so both sides of each comparison are written alike. An output of at most two
// characters, as for empty input, yields an empty string.
std::string hex_of(std::string_view bytes) {
    std::string out;
    sql_append_hex(out, bytes);
    return out.size() > 2 ? out.substr(2) : std::string();
}

// Each test gets its own database, made in SetUp and dropped in TearDown, and a dialect read from
// the connected server. Every translation in the tests uses that dialect.
class tsql_translate_server_test : public testing::Test {
protected:
    mariadb_test_env env = mariadb_test_env::load();
    MYSQL* mysql = nullptr;
    // The process id in the name keeps concurrent runs of the test program on one server from
    // sharing a database.
    std::string database = "vxo_tsql_test_" + std::to_string(getpid());
    sql_dialect dialect;

    // The order matters: the database must exist and be in use before the table is made, and the
    // dialect must be known before its sql_mode is set. Row 1's code has two trailing blanks and
    // flags -8. Row 2's code holds one backslash, doubled once for C++ and once for SQL. Rows 3
    // and 4 hold a newline, and row 4's date is NULL.
    void SetUp() override {
        mysql = env.connect();
        run("DROP DATABASE IF EXISTS `" + database + "`");
        run("CREATE DATABASE `" + database + "`");
        run("USE `" + database + "`");
        const unsigned long version = mysql_get_server_version(mysql);  // major * 10000 + minor * 100 + patch
        // With the formula above, a server value of 101106 becomes 10, 11 and 6.
        dialect = sql_dialect::of_version(sql_pack_version(version / 10000, version / 100 % 100, version % 100), true,
                                          mysql_get_server_info(mysql));
        // The session runs in the mode the dialect names, the same mode the translated SQL is
        // written for.
        run("SET SESSION sql_mode = '" + dialect.session_sql_mode() + "'");
        run("CREATE TABLE t (id INT PRIMARY KEY, qty INT, price DECIMAL(10,2), code VARCHAR(50), born DATETIME(3), "
            "flags INT, data VARBINARY(10))");
        run("INSERT INTO t VALUES (1, 7, -1.70, 'ab  ', '2020-01-31 10:00:00', -8, 0x00FF), "
            "(2, -7, 2.50, 'a\\\\b', '2020-12-31 23:59:59', 5, NULL), "
            "(3, 0, 0, '12-\\nx', '2021-01-01 00:00:00', 0, NULL), (4, 0, 0, '123\\n', NULL, 0, NULL)");
    }
    // mysql stays nullptr when SetUp fails before connecting, so there is then nothing to drop or
    // close.
    void TearDown() override {
        if (mysql) {
            run("DROP DATABASE IF EXISTS `" + database + "`");
            mysql_close(mysql);
        }
    }
    void run(const std::string& statement) { mariadb_test_env::rows(mysql, statement); }
    // value takes the first column of the first row; .at throws if the statement gives no row.
    std::string value(const std::string& statement) { return mariadb_test_env::rows(mysql, statement).at(0).at(0); }

    // The map is static, built once for all tests. The callback gives SQL Server's type of each
    // column of t and nullopt for any other name.
    static tsql_names names() {
        static const std::map<std::string, tsql_column> columns = {
            {"qty", {"qty", *tsql_parse_type("int")}},
            {"price", {"price", *tsql_parse_type("decimal(10,2)")}},
            {"code", {"code", *tsql_parse_type("varchar(50)", "SQL_Latin1_General_CP1_CI_AS")}},
            {"born", {"born", *tsql_parse_type("datetime")}},
            {"flags", {"flags", *tsql_parse_type("int")}},
            {"data", {"data", *tsql_parse_type("varbinary(10)")}},
        };
        tsql_names out;
        out.column = [](const std::string& column) -> std::optional<tsql_column> {
            auto found = columns.find(column);
            if (found == columns.end()) return std::nullopt;
            return found->second;
        };
        return out;
    }
};

TEST_F(tsql_translate_server_test, values_are_those_sql_server_gives) {
    // Worked values on the rows. On row 1, len of 'ab  ' is 2 because trailing blanks do not
    // count. 7/2 is 3, and on row 2 -7/2 and -7%4 are both -3, truncated toward zero. ~5 is -6.
    // With flags -8: -8|4 is -4, -8^1 is -7, -8&12 is 8, and -8&1+2 runs left to right as 0+2 = 2.
    // CONVERT of -1.70 to int gives -1. DATEADD of a month to 2020-01-31 stops at 2020-02-29.
    struct {
        int row;
        const char* expression;
        std::string expected;  //!< SQL Server's value as text ("NULL" for NULL)
    } cases[] = {
        {1, "(len([code]))", "2"},
        {1, "([qty]/(2))", "3"},
        {2, "([qty]/(2))", "-3"},
        {2, "([qty]%(4))", "-3"},
        {2, "(~[flags])", "-6"},
        {1, "([flags]|(4))", "-4"},
        {1, "([flags]^(1))", "-7"},
        {1, "([flags]&(12))", "8"},
        {1, "([flags]&(1)+(2))", "2"},
        {1, "(CONVERT([int],[price]))", "-1"},
        // ROUND keeps its argument's type ("ROUND (Transact-SQL)"): decimal(10,2) stays so.
        {2, "(round([price],(0)))", "3.00"},
        {1, "(round([price],(0),(1)))", "-1.00"},
        {2, "([code] like 'a\\b%')", "1"},
        {2, "([code] like 'a[\\]b')", "1"},
        {1, "([code] like 'ab[_]%')", "0"},
        {3, "([code] like '[0-9][0-9]-%')", "1"},
        {3, "([code] like '[0-9][0-9]-_x')", "1"},
        {1, "([code] like '[0-9]%')", "0"},
        {4, "([code] like '[0-9][0-9][0-9]')", "0"},
        {4, "([code] not like '%[^0-9]%')", "0"},
        {1, "([code]+NULL)", "NULL"},
        {1, "(concat([code],NULL,(1)))", "ab  1"},
        {1, "(substring([code],(2),(5)))", "b  "},
        {2, "(charindex('\\',[code]))", "2"},
        {2, "(replace([code],'\\','/'))", "a/b"},
        {1, "([code]+N'it''s \\ \"q\" ü')", "ab  it's \\ \"q\" ü"},
        {1, "(datediff(month,[born],'2020-02-01'))", "1"},
        {2, "(datediff(year,[born],'2021-01-01'))", "1"},
        {2, "(datediff(quarter,[born],'2021-01-01'))", "1"},
        {2, "(datediff(day,[born],'2021-01-01 00:00:01'))", "1"},
        {1, "(dateadd(month,(1),[born]))", "2020-02-29 10:00:00.000"},
        {1, "(datepart(dayofyear,[born]))", "31"},
        {1, "(CONVERT([varchar](8),[born],(112)))", "20200131"},
        {1, "(CONVERT([char](12),[born],(23)))", "2020-01-31  "},
        {1, "(CAST([qty] AS varchar(30)))", "7"},
        {1, "(CAST([code] AS char(6)))", "ab    "},
        {1, "(CAST([qty] AS bit))", "1"},
        {1, "([data]+0x01)", std::string("\x00\xFF\x01", 3)},
        {1, "(datalength([data]))", "2"},
        {1, "(CASE WHEN [qty]>(5) THEN 'big' ELSE 'small' END)", "big"},
        {1, "([qty] BETWEEN (1) AND (10) AND NOT [qty] IN ((1),(2)))", "1"},
    };
    const tsql_names column_names = names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each expression must translate; its SQL is then run on its one row. CONCAT and HEX turn
        // the value into bytes, so trailing blanks, newlines and binary values are compared
        // exactly. The expected "NULL" is compared unhexed, so a NULL result must come back from
        // rows as that text.
        const tsql_translation result = tsql_translate_expression(c.expression, dialect, column_names);
        ASSERT_TRUE(result.ok) << result.reason;
        // CONCAT gives the value's text (a number's digits, a date's text), a binary value's bytes.
        const std::string got =
            value("SELECT HEX(CONCAT(" + result.sql + ")) FROM t WHERE id = " + std::to_string(c.row));
        EXPECT_EQ(got, c.expected == "NULL" ? "NULL" : hex_of(c.expected)) << result.sql;
    }
}

// Customer 1 (Ann) joins orders with qty 7 and finds row 1. Customer 2 (Bob) needs qty 14 and
// finds none, so his COUNT(o.id) is 0. ORDER BY name DESC with TOP 1 keeps Bob, whose name gets
// '!'.
TEST_F(tsql_translate_server_test, a_translated_view_reads_what_the_source_view_reads) {
    run("CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(20))");
    run("INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob')");
    tsql_names view_names;
    // Only table names are mapped here and the schema is ignored, so "dbo.Customers" and
    // "Customers" both reach customers.
    view_names.table = [](const std::string&, const std::string& name) -> std::optional<std::string> {
        if (name == "Orders") return "t";
        if (name == "Customers") return "customers";
        return std::nullopt;
    };
    const tsql_translation view = tsql_translate_view(
        "CREATE VIEW dbo.v (who, n) AS SELECT TOP (1) c.name + N'!', COUNT(o.id) FROM dbo.Customers c "
        "LEFT JOIN Orders o ON o.qty = c.id * 7 GROUP BY c.name ORDER BY c.name DESC",
        dialect, view_names);
    // Without column types arithmetic cannot be decided (the join's condition is read first).
    EXPECT_FALSE(view.ok);
    EXPECT_EQ(view.reason, "'*' with a value of unknown type");

    // With types for name, id and qty, the '*' in the join's condition can be typed, and the same
    // view now translates.
    view_names.table_column = [](const std::string&, const std::string& table,
                                 const std::string& column) -> std::optional<tsql_column> {
        if (table == "Customers" && column == "name") return tsql_column{"name", *tsql_parse_type("nvarchar(20)")};
        if (column == "id" || column == "qty") return tsql_column{column, *tsql_parse_type("int")};
        return std::nullopt;
    };
    const tsql_translation typed = tsql_translate_view(
        "CREATE VIEW dbo.v (who, n) AS SELECT TOP (1) c.name + N'!', COUNT(o.id) FROM dbo.Customers c "
        "LEFT JOIN Orders o ON o.qty = c.id * 7 GROUP BY c.name ORDER BY c.name DESC",
        dialect, view_names);
    ASSERT_TRUE(typed.ok) << typed.reason;
    // The view is made with the column names the translation returns, each in backquotes.
    run("CREATE VIEW v (`" + typed.columns.at(0) + "`, `" + typed.columns.at(1) + "`) AS " + typed.sql);
    const auto rows = mariadb_test_env::rows(mysql, "SELECT HEX(who), n FROM v");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], hex_of("Bob!"));
    EXPECT_EQ(rows[0][1], "0");
}

// Checked on row 1: 7 * -1.70 + 1 = -11.90 + 1 = -10.90, stored in DECIMAL(20,2).
TEST_F(tsql_translate_server_test, deterministic_expressions_make_generated_columns_and_checks) {
    const tsql_names column_names = names();
    const tsql_translation generated = tsql_translate_expression("([qty]*[price]+(1))", dialect, column_names);
    ASSERT_TRUE(generated.ok && generated.deterministic) << generated.reason;
    run("ALTER TABLE t ADD g DECIMAL(20,2) AS (" + generated.sql + ") PERSISTENT");
    EXPECT_EQ(value("SELECT HEX(CONCAT(g)) FROM t WHERE id = 1"), hex_of("-10.90"));

    const tsql_translation check =
        tsql_translate_expression("([code] like '[0-9]%' OR [code] like 'a%')", dialect, column_names);
    ASSERT_TRUE(check.ok) << check.reason;
    // All four existing rows start with a digit or 'a', so adding the constraint succeeds.
    // Afterwards 'x' is refused and run throws, while '9x' is taken.
    run("ALTER TABLE t ADD CONSTRAINT ck CHECK (" + check.sql + ")");
    EXPECT_THROW(run("INSERT INTO t (id, code) VALUES (9, 'x')"), std::runtime_error);
    run("INSERT INTO t (id, code) VALUES (9, '9x')");
}

}  // namespace
