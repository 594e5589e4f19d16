// The stand-in with FreeTDS's tsql and unixODBC's isql, its script reader's forms and its
// refusal of scripts it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "odbc_client.h"
#include "standin_process.h"

namespace standin {
namespace {

const std::string fixture_script = std::string(VXO_STANDIN_TESTS_DIR) + "/fixture.sql";

// Truncates any earlier file of the same name, so rerunning a test never sees stale text from an
// earlier run.
std::string write_script(const std::string& name, const std::string& text) {
  std::string path = standin_work_dir() + "/" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // any child process opens the path.
  std::ofstream(path, std::ios::trunc) << text;
  return path;
}

// Runs a shell command with `input` on its standard input; returns standard output and error.
std::string run(const std::string& command, const std::string& input) {
  // Named per process: ctest may run several of these tests at once.
  std::string in_path = write_script("client-input-" + std::to_string(getpid()) + ".txt", input);
  std::string out;
  // Standard error is merged into standard output so the server's error messages, such as "Msg
  // 208", show up in the returned text.
  FILE* p = popen((command + " < " + in_path + " 2>&1").c_str(), "r");
  // An empty result makes every later find() fail, and the test prints the empty output.
  if (!p) return out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  // pclose waits for the client to end; its exit status is ignored, so the tests judge only the
  // output.
  pclose(p);
  return out;
}

TEST(StandinClients, TsqlLogsInAndReadsValues) {
  standin_process server({"--script=" + fixture_script, "--user=sa:Secret1"});
  // Each "go" line sends the lines before it as one batch; "exit" ends the session so the pipe
  // reaches end of file.
  const std::string tsql =
      "tsql -H 127.0.0.1 -p " + std::to_string(server.port()) + " -U sa -P Secret1 -D fixture -o q";
  std::string out = run(tsql,
                        "SELECT c_int, c_nvarchar, c_guid, c_varchar_max FROM all_types\ngo\n"
                        "SELECT COUNT(*) FROM [other].[twin]\ngo\nexec sp_pkeys @table_name = all_types\ngo\n"
                        "SELECT * FROM nope\ngo\nexit\n");
  // tsql separates columns with tabs; the escaped bytes are the UTF-8 form of the nvarchar cell,
  // which passes through the wire as UTF-16 and comes back as UTF-8.
  EXPECT_NE(
      out.find(
          "-2147483648\t\xCE\xA9mega \xE2\x9C\x93 \xF0\x9F\x98\x80\t6F9619FF-8B86-D011-B42D-00C04FC964FF\tmax text"),
      std::string::npos)
      << out;
  // The COUNT(*) result stands alone on its own line, which is why the newlines are part of the
  // match.
  EXPECT_NE(out.find("\n2\n"), std::string::npos) << out;
  // The sp_pkeys row gives database, owner, table, column and key sequence 1; only the start of
  // the key name is matched.
  EXPECT_NE(out.find("fixture\tdbo\tall_types\tid\t1\tPK__all_type"), std::string::npos) << out;
  EXPECT_NE(out.find("Msg 208"), std::string::npos) << out;
  EXPECT_NE(out.find("Invalid object name 'nope'."), std::string::npos) << out;

  // A second login with the wrong password against the same server must be refused with the login
  // error, and the server must still stop with status 0.
  std::string refused =
      run("tsql -H 127.0.0.1 -p " + std::to_string(server.port()) + " -U sa -P wrong -D fixture -o q", "exit\n");
  EXPECT_NE(refused.find("Login failed for user 'sa'."), std::string::npos) << refused;
  EXPECT_EQ(server.stop(), 0);
}

TEST(StandinClients, IsqlThroughTheOdbcDriver) {
  prepare_odbc_environment();  // the child inherits the private driver configuration
  standin_process server({"--script=" + fixture_script, "--user=sa:Secret1"});
  std::string cs = standin_connection_string(server.port(), "fixture", "sa", "Secret1");
  // With -k the quoted argument is used as a full connection string; -b reads the statements from
  // standard input and -d'|' separates fields with a bar.
  std::string out = run("isql -v -k -b -d'|' '" + cs + "'",
                        "SELECT id, c_money, c_dto, c_decimal FROM all_types\n"
                        "EXEC sp_columns @table_name=[odd ]]name], @table_owner=[dbo]\n");
  EXPECT_NE(out.find("1|12.3400|2020-02-29 13:45:30.5000000 +05:30|12345678.90"), std::string::npos) << out;
  // The second row of all_types has NULL money, datetimeoffset and decimal values, which isql
  // prints as empty fields.
  EXPECT_NE(out.find("\n2|||\n"), std::string::npos) << out;
  // The bracketed name [odd ]]name] reads as "odd ]name", and -9 is the ODBC code for a wide
  // varchar column; the quotes in the default's text stay doubled as written.
  EXPECT_NE(out.find("fixture|dbo|odd ]name|b]|-9|nvarchar|10|20|||1||(N'it''s')"), std::string::npos) << out;

  std::string bad_db = standin_connection_string(server.port(), "nope", "sa", "Secret1");
  // No input is given; only the login message for the unknown database is expected.
  std::string refused = run("isql -v -k -b '" + bad_db + "'", "");
  EXPECT_NE(refused.find("Cannot open database \"nope\" requested by the login. The login failed."), std::string::npos)
      << refused;
  EXPECT_EQ(server.stop(), 0);
}

// Forms of the scripts that SQL Server's script generator and sample scripts contain.
TEST(StandinScripts, ReadsTheFormsOfGeneratedScripts) {
  // The script mixes generator forms: a block comment, SET options, IF EXISTS with DROP, bracketed
  // and quoted type names, a named DEFAULT, index options and filegroups, PRINT,
  // sp_addextendedproperty, SET DATEFORMAT, multi-row VALUES and IDENTITY_INSERT. The function
  // body inserts into a table that does not exist, so the server starts only if that body is not
  // run.
  std::string script = write_script("forms.sql", R"(/* header comment
   spanning lines */
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
IF EXISTS (SELECT * FROM sys.objects WHERE name = 'x') DROP TABLE x
GO
CREATE DATABASE [forms]
GO
USE [forms]
GO
CREATE FUNCTION dbo.f() RETURNS int AS BEGIN INSERT INTO nowhere VALUES (1) RETURN 1 END
GO
CREATE TABLE [dbo].[people](
	[id] [int] IDENTITY(5,10) NOT NULL,
	[name] [nvarchar](40) NULL,
	[born] [date] NULL,
	[seen] "datetime" NULL,
	[score] [decimal](5, 1) NULL CONSTRAINT [DF_people_score] DEFAULT ((1.5)),
	[blob] [varbinary](max) NULL,
 CONSTRAINT [PK_people] PRIMARY KEY CLUSTERED
(
	[id] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
PRINT 'loading'
EXEC sp_addextendedproperty N'MS_Description', N'people', N'SCHEMA', N'dbo'
GO
SET DATEFORMAT dmy
INSERT [dbo].[people] ([name], [born], [seen], [blob])
  VALUES (N'O''Neil', '31/12/2005', '01/02/2003 04:05:06', 0x0A0B)
SET DATEFORMAT ymd
INSERT INTO dbo.people (name, born, seen, score)
VALUES
  (N'Zoë', '2001-02-03', '2003.02.01', -2.25),
  ('plain', NULL, NULL, DEFAULT)
GO
SET IDENTITY_INSERT [dbo].[people] ON
INSERT INTO [dbo].[people] ([id], [name]) VALUES (100, N'explicit');
SET IDENTITY_INSERT [dbo].[people] OFF
INSERT INTO [dbo].[people] ([name]) VALUES (N'after')
GO
)");
  // No --user option is given, yet the login below with "u" and "p" must succeed.
  standin_process server({"--script=" + script});
  odbc_session s;
  ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "forms", "u", "p"))) << describe(s.diagnostics);
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT * FROM people", results))) << describe(s.diagnostics);
  const odbc_result& r = results.at(0);
  // IDENTITY(5,10) gives 5, 15, 25; after the explicit 100 the next automatic value is 110. The
  // dmy rows read '31/12/2005' as 31 December and '01/02/2003' as 1 February. Rows that omit score
  // or pass DEFAULT get 1.5, and nullptr stands for SQL NULL.
  const std::vector<std::vector<const char*>> expected = {
      {"5", "O'Neil", "2005-12-31", "2003-02-01 04:05:06.000", "1.5", "0a0b"},
      {"15", "Zo\xC3\xAB", "2001-02-03", "2003-02-01 00:00:00.000", "-2.3", nullptr},  // -2.25 rounds away from zero
      {"25", "plain", nullptr, nullptr, "1.5", nullptr},
      {"100", "explicit", nullptr, nullptr, "1.5", nullptr},
      {"110", "after", nullptr, nullptr, "1.5", nullptr},
  };
  ASSERT_EQ(r.rows.size(), expected.size());
  for (size_t row = 0; row < expected.size(); ++row)
    for (size_t col = 0; col < expected[row].size(); ++col) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(col));
      // A null pointer in the table becomes an empty optional, which is how the ODBC client
      // reports a NULL cell.
      auto want = expected[row][col] ? std::optional<std::string>(expected[row][col]) : std::nullopt;
      EXPECT_EQ(r.rows[row][col], want);
    }
  results.clear();
  ASSERT_TRUE(SQL_SUCCEEDED(s.exec("EXEC sp_columns @table_name=[people], @table_owner=[dbo]", results)));
  // The identity column's type is reported as "int identity", the way sp_columns names it.
  EXPECT_EQ(results.at(0).get(0, "TYPE_NAME"), std::optional<std::string>("int identity"));
  // Row 4 is score, the fifth column; its default is reported with the double parentheses the
  // script wrote.
  EXPECT_EQ(results.at(0).get(4, "COLUMN_DEF"), std::optional<std::string>("((1.5))"));
}

// CAST, CONVERT and the other expressions of VALUES, each stored in a column of its own table.
TEST(StandinScripts, CastConvertAndConcatenationFollowSqlServer) {
  struct expression_case {
    const char* column_type;
    const char* expression;
    std::optional<std::string> text;  // as SQL_C_CHAR reads it
  };
  // Examples: REPLICATE('x', 9000) stops at 8000 characters because its input is not a max type,
  // while casting the input to varchar(max) first keeps all 9000. In the same way, the sum of two
  // 5000-character strings keeps 5000 x and only 3000 y. A negative count gives NULL and a count
  // of 0 gives an empty string.
  const expression_case cases[] = {
      {"varchar(10)", "CAST('abcdef' AS varchar(3))", "abc"},  // CAST cuts silently
      {"nchar(5)", "CAST(N'xy' AS nchar(3))", "xy   "},
      {"varchar(30)", "CAST('abc' AS char)", "abc" + std::string(27, ' ')},  // no length: 30
      {"varchar(20)", "CONVERT(varchar(20), 0x4142, 1)", "0x4142"},
      {"varchar(20)", "CONVERT(varchar(20), 0x4142, 2)", "4142"},
      {"varchar(20)", "CONVERT(varchar(20), 0x4142)", "AB"},
      {"nvarchar(20)", "CONVERT(nvarchar(20), 0x41004200)", "AB"},
      {"varbinary(8)", "CAST(1 AS binary(4))", "00000001"},
      {"varbinary(8)", "CAST(N'A' AS varbinary(4))", "4100"},  // the UTF-16 bytes
      {"varbinary(8)", "CONVERT(varbinary(8), '0x0a0B', 1)", "0a0b"},
      {"binary(4)", "CONVERT(binary(4), 0x01)", "01000000"},
      {"varchar(40)", "REPLICATE('ab', 3) + CHAR(65)", "abababA"},
      {"nvarchar(20)", "'\xCE\xA9' + N'x'", "?x"},  // the varchar side passed through the code page
      {"varchar(10)", "CAST(12.5 AS varchar(10))", "12.5"},
      {"int", "-CAST('42' AS int)", "-42"},
      {"decimal(5,2)", "CAST(1.005 AS decimal(5,2))", "1.01"},
      {"datetime", "CAST('2020-01-02 03:04:05.999' AS datetime2(2))", "2020-01-02 03:04:06.000"},
      {"real", "-0", "0"},  // an int has no negative zero
      {"float", "-0E0", "-0"},
      {"sql_variant", "CAST('x' AS char(3))", "x  "},
      {"sql_variant", "CHAR(65) + 'b'", "Ab"},
      {"sql_variant", "3000000000", "3000000000"},
      {"nvarchar(max)", "REPLICATE(N'ab', 0)", ""},
      {"nvarchar(max)", "REPLICATE(N'ab', -1)", std::nullopt},
      {"nvarchar(max)", "REPLICATE(NULL, 2)", std::nullopt},
      {"varchar(max)", "REPLICATE('x', 9000)", std::string(8000, 'x')},
      {"varchar(max)", "REPLICATE(CAST('x' AS varchar(max)), 9000)", std::string(9000, 'x')},
      {"varchar(max)", "REPLICATE('x', 5000) + REPLICATE('y', 5000)", std::string(5000, 'x') + std::string(3000, 'y')},
      {"varbinary(max)", "REPLICATE(0x01, 3) + 0x02", "01010102"},
  };
  // Each case gets its own table c<k>, so the column type of one case cannot affect another. Any
  // failing INSERT makes the server refuse the whole script and not start.
  std::string script = "CREATE DATABASE exprs\nGO\nUSE exprs\nGO\n";
  for (size_t k = 0; k < std::size(cases); ++k)
    script += "CREATE TABLE c" + std::to_string(k) + " (v " + cases[k].column_type + " NULL)\nINSERT INTO c" +
              std::to_string(k) + " VALUES (" + cases[k].expression + ")\n";
  standin_process server({"--script=" + write_script("expressions.sql", script)});
  odbc_session s;
  ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "exprs", "u", "p"))) << describe(s.diagnostics);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(std::string(cases[k].expression) + " as " + cases[k].column_type);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT v FROM c" + std::to_string(k), results))) << describe(s.diagnostics);
    ASSERT_EQ(results.at(0).rows.size(), 1u);
    // The printed value is cut to 80 characters because some expected values are thousands of
    // characters long.
    EXPECT_TRUE(results.at(0).rows[0][0] == cases[k].text) << results.at(0).rows[0][0].value_or("NULL").substr(0, 80);
  }
  EXPECT_EQ(server.stop(), 0);
}

// Every row that gets a rowversion moves its database's counter on, whatever the table; each
// database counts on its own from 0x7D0; ALTER TABLE ADD gives the rows already there theirs.
TEST(StandinScripts, RowversionCountsPerDatabase) {
  // Trace for rv_a: t1's rows 1 and 2 take 0x7D1 and 0x7D2, t2's row takes 0x7D3, t3's rows take
  // nothing yet, t1's row 3 takes 0x7D4, and ALTER TABLE gives t3's two rows 0x7D5 and 0x7D6. rv_b
  // starts again at 0x7D1.
  std::string script = write_script("rowversion.sql", R"(CREATE DATABASE rv_a
GO
CREATE DATABASE rv_b
GO
USE rv_a
CREATE TABLE t1 (id int NOT NULL, v rowversion)
CREATE TABLE t2 (id int NOT NULL, stamp timestamp)
CREATE TABLE t3 (id int NOT NULL)
INSERT INTO t1 (id) VALUES (1), (2)
INSERT INTO t2 (id, stamp) VALUES (1, DEFAULT)
INSERT INTO t3 VALUES (1), (2)
INSERT INTO t1 (id) VALUES (3)
ALTER TABLE t3 ADD v rowversion
GO
USE rv_b
CREATE TABLE t1 (id int NOT NULL, v rowversion)
INSERT INTO t1 (id) VALUES (1)
GO
)");
  standin_process server({"--script=" + script});
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"rv_a.dbo.t1", {"00000000000007d1", "00000000000007d2", "00000000000007d4"}},
      {"rv_a.dbo.t2", {"00000000000007d3"}},
      {"rv_a.dbo.t3", {"00000000000007d5", "00000000000007d6"}},
      {"rv_b.dbo.t1", {"00000000000007d1"}},
  };
  odbc_session s;
  // The session opens in rv_a; the three-part names below also reach rv_b over the same
  // connection.
  ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "rv_a", "u", "p"))) << describe(s.diagnostics);
  for (const auto& [table, stamps] : cases) {
    SCOPED_TRACE(table);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(std::string("SELECT * FROM ") + table, results))) << describe(s.diagnostics);
    std::vector<std::string> got;
    // Column 1 of each table holds the rowversion, printed as 16 lowercase hex digits.
    for (const auto& row : results.at(0).rows) got.push_back(row.at(1).value_or("NULL"));
    EXPECT_EQ(got, stamps);
  }
  EXPECT_EQ(server.stop(), 0);
}

struct bad_script_case {
  const char* text;
  // The line is where the bad token or statement stands, counted from 1 across the whole file, GO
  // lines included.
  const char* where;  // ":LINE: " expected after the file name
  const char* reason;
};

TEST(StandinScripts, RefusesAScriptItCannotReadWithFileLineAndReason) {
  const bad_script_case cases[] = {
      {"CREATE TABLE t (a int,\n  b nosuchtype)", ":2: ", "Cannot find data type nosuchtype."},
      {"\n\nINSERT INTO nope VALUES (1)", ":3: ", "Invalid object name 'nope'."},
      {"CREATE TABLE t (a int NOT NULL)\nGO\nINSERT INTO t VALUES (NULL)",
       ":3: ", "Cannot insert the value NULL into column 'a', table 'master.dbo.t'"},
      {"CREATE TABLE t (a varchar(2))\nINSERT INTO t VALUES ('abc')",
       ":2: ", "String or binary data would be truncated."},
      {"CREATE TABLE t (a int)\nINSERT INTO t VALUES ('it''s\n", ":2: ", "unterminated string"},
      {"CREATE TABLE t (id int PRIMARY KEY)\nCREATE TABLE u (x int REFERENCES t (nope))",
       ":2: ", "invalid column 'nope'"},
      {"CREATE TABLE t (a int IDENTITY, b int)\nINSERT INTO t (a, b) VALUES (1, 2)",
       ":2: ", "Cannot insert explicit value for identity column in table 't' when IDENTITY_INSERT is set to OFF."},
      {"CREATE TABLE t (d datetime)\nINSERT INTO t VALUES ('2001-02-30')",
       ":2: ", "Conversion failed when converting date and/or time from character string."},
      {"CREATE TABLE t (a tinyint)\nINSERT INTO t VALUES (256)", ":2: ", "Arithmetic overflow"},
      {"CREATE TABLE t (a varchar(2) COLLATE Latin1_General_CS_AS,\n  b int COLLATE Latin1_General_CS_AS)",
       ":2: ", "Expression type int is invalid for COLLATE clause."},
      {"CREATE TABLE t (a int)\nCREATE TABLE t (b int)",
       ":2: ", "There is already an object named 't' in the database."},
      {"CREATE TABLE t (a int)\nINSERT INTO t SELECT 1", ":2: ", "expected VALUES"},
      // Limits of values.
      {"CREATE TABLE t (d smalldatetime)\nINSERT INTO t VALUES ('2079-06-06 23:59:30')",
       ":2: ", "smalldatetime data type resulted in an out-of-range value"},
      {"CREATE TABLE t (d datetime)\nINSERT INTO t VALUES ('9999-12-31 23:59:59.999')",
       ":2: ", "datetime data type resulted in an out-of-range value"},
      {"CREATE TABLE t (d datetimeoffset)\nINSERT INTO t VALUES ('9999-12-31 23:59:59 -14:00')",
       ":2: ", "Conversion failed when converting date and/or time from character string."},
      {"CREATE TABLE t (r real)\nINSERT INTO t VALUES (3.4028236E38)",
       ":2: ", "Arithmetic overflow error converting expression to data type real."},
      {"CREATE TABLE t (f float)\nINSERT INTO t VALUES (-1.8E308)",
       ":2: ", "Arithmetic overflow error converting expression to data type float."},
      {"CREATE TABLE t (a int,\n  CONSTRAINT LONG_NAME UNIQUE (a))",
       ":2: ", "The identifier that starts with 'xxxxxxxx"},
      {"CREATE TABLE t (a rowversion,\n  b timestamp)", ":2: ",
       "A table can only have one timestamp column. Because table 't' already has one, the column 'b' cannot be "
       "added."},
      {"CREATE TABLE t (a int, v rowversion)\nINSERT INTO t (a, v) VALUES (1, 0x01)",
       ":2: ", "Cannot insert an explicit value into a timestamp column."},
      // Expressions.
      {"CREATE TABLE t (b varbinary(4))\nINSERT INTO t VALUES (CONVERT(varbinary(4), 'DEAD', 1))",
       ":2: ", "Error converting data type varchar to varbinary."},
      {"CREATE TABLE t (b varbinary(4))\nINSERT INTO t VALUES (CONVERT(varbinary(4), '0xDEA', 1))",
       ":2: ", "Error converting data type varchar to varbinary."},
      {"CREATE TABLE t (v sql_variant)\nINSERT INTO t VALUES (CAST(N'x' AS nvarchar(max)))",
       ":2: ", "Operand type clash: nvarchar(max) is incompatible with sql_variant"},
      {"CREATE TABLE t (a varchar(5))\nINSERT INTO t VALUES ('1' + 1)", ":2: ", "adds strings to strings"},
      {"CREATE TABLE t (a int)\nINSERT INTO t VALUES (-'1')",
       ":2: ", "Operand data type varchar is invalid for minus operator."},
      // A default the stand-in cannot evaluate fails only the row that needs it.
      {"CREATE TABLE t (a int, d datetime DEFAULT dateadd(day, 1, getdate()))\nINSERT INTO t VALUES (1, NULL)\n"
       "INSERT INTO t (a) VALUES (2)",
       ":3: ", "the default of column 'd' cannot be evaluated"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // The 9 characters of "LONG_NAME" are replaced by 129 x's, one more than the identifier limit
    // the expected message reports.
    if (size_t at = text.find("LONG_NAME"); at != std::string::npos) text.replace(at, 9, std::string(129, 'x'));
    // The counter gives each case a file of its own, so the expected path names only that case.
    std::string path = write_script("bad" + std::to_string(k++) + ".sql", text);
    std::string err;
    // The server must exit with status 1; --port=0 supplies a port so that the only error left is
    // in the script.
    EXPECT_EQ(run_standin_to_exit({"--port=0", "--script=" + path}, err), 1);
    // The message must begin its location with the script's full path followed by ":LINE: ".
    EXPECT_NE(err.find(path + c.where), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  std::string err;
  EXPECT_EQ(run_standin_to_exit({"--port=0", "--script=" + standin_work_dir() + "/missing.sql"}, err), 1);
  EXPECT_NE(err.find("missing.sql: cannot open the file"), std::string::npos) << err;
  // A --generate target naming a table that no script declares is refused like a bad script.
  EXPECT_EQ(run_standin_to_exit({"--port=0", "--script=" + fixture_script, "--generate=fixture.dbo.nope:10"}, err), 1);
  EXPECT_NE(err.find("table 'dbo.nope' is not declared by a script"), std::string::npos) << err;
  // Without any port option the program exits with status 2 and prints its usage line.
  EXPECT_EQ(run_standin_to_exit({"--script=" + fixture_script}, err), 2) << "no port";
  EXPECT_NE(err.find("usage: mssql-standin"), std::string::npos) << err;
}

}  // namespace
}  // namespace standin
