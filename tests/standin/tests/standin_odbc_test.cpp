// The stand-in seen through the real client path: unixODBC and the FreeTDS ODBC driver.
// Expected texts and metadata are what the driver yields for SQL Server's own wire values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "odbc_client.h"
#include "standin_process.h"
#include "standin_session.h"

namespace standin {
namespace {

// Script paths are built from VXO_STANDIN_TESTS_DIR, which must be defined at compile time;
// fixture_script is also loaded by the separate process of VersionTextCanBeGiven.
const std::string fixture_script = std::string(VXO_STANDIN_TESTS_DIR) + "/fixture.sql";
// The patterns script supplies the "patterns" database that the LIKE-based catalogue cases, the
// collation cases and the DENY case connect to.
const std::string patterns_script = std::string(VXO_STANDIN_TESTS_DIR) + "/patterns.sql";

// One server for the whole program: the fixture, the sample database and a generated table.
class standin_env : public ::testing::Environment {
 public:
  // SetUp runs once before any test: it starts one process with three scripts in this order, two
  // logins and the generated 200000-row table fixture.dbo.big. Every test that calls open()
  // connects to this process's port, so it must be running before the first test.
  void SetUp() override {
    server = std::make_unique<standin_process>(std::vector<std::string>{
        "--script=" + fixture_script, "--script=" + standin_sample_script(), "--script=" + patterns_script,
        "--user=sa:Secret1", "--user=reader:p@ss;word", "--generate=fixture.dbo.big:200000"});
  }
  // TearDown runs after the last test; a nonzero status from stop() is reported together with the
  // process's error output.
  void TearDown() override {
    int status = server->stop();
    EXPECT_EQ(status, 0) << "the stand-in did not stop cleanly on SIGTERM:\n" << server->error_output();
    // Released here so the process object is gone before the program exits, not at static
    // destruction.
    server.reset();
  }
  // Shared by all tests through standin_env::server; it is null before SetUp and after TearDown.
  static inline std::unique_ptr<standin_process> server;
};

// Registered during static initialization, so the environment exists before the tests run; gtest
// takes ownership of the object passed to it.
const auto* const env = ::testing::AddGlobalTestEnvironment(new standin_env);

// Connects to the shared server with a chosen database, TDS version and login; the defaults are sa
// over TDS 7.4.
std::unique_ptr<odbc_session> open(const std::string& db, const std::string& tds = "7.4",
                                   const std::string& user = "sa", const std::string& password = "Secret1") {
  auto s = std::make_unique<odbc_session>();
  std::string cs = standin_connection_string(standin_env::server->port(), db, user, password, tds);
  // ADD_FAILURE does not stop the test, and the session is returned anyway, so later calls on it
  // fail with their own diagnostics.
  if (!s->connect(cs)) ADD_FAILURE() << "connect failed: " << describe(s->diagnostics);
  return s;
}

// True when some diagnostic has exactly this native error number and contains text anywhere in its
// message; an empty list gives false.
bool has_diag(const std::vector<odbc_diag>& diags, long native, const std::string& text) {
  for (const auto& d : diags)
    if (d.native == native && d.message.find(text) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------

struct login_case {
  const char* user;
  const char* password;
  const char* database;
  long native;  // 0: the login succeeds
  const char* message;
};

// Each case builds its own odbc_session instead of calling open(), because the refused logins are
// expected to fail and open() would record them as test failures.
TEST(StandinLogin, AcceptsAndRefusesLoginsAsSqlServerDoes) {
  const login_case cases[] = {
      {"sa", "Secret1", "fixture", 0, ""},
      {"SA", "Secret1", "shop", 0, ""},    // login names ignore case
      {"reader", "p@ss;word", "", 0, ""},  // no database: master; a separator inside braces
      {"sa", "secret1", "fixture", 18456, "Login failed for user 'sa'."},  // passwords keep case
      {"nobody", "Secret1", "fixture", 18456, "Login failed for user 'nobody'."},
      {"sa", "Secret1", "nope", 4060, "Cannot open database \"nope\" requested by the login. The login failed."},
  };
  for (const auto& c : cases) {
    // The trace names user, password and database, so a failing case can be told apart from the
    // others in the output.
    SCOPED_TRACE(std::string(c.user) + "/" + c.password + "/" + c.database);
    odbc_session s;
    // The TDS version is left to the default of standin_connection_string.
    bool ok = s.connect(standin_connection_string(standin_env::server->port(), c.database, c.user, c.password));
    if (c.native == 0) {
      ASSERT_TRUE(ok) << describe(s.diagnostics);
      std::vector<odbc_result> r;
      ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT DB_NAME()", r)));
      // An empty database in the case means the login lands in master, so the expected DB_NAME()
      // falls back to that text.
      EXPECT_EQ(r.at(0).rows.at(0).at(0).value_or(""), *c.database ? c.database : "master");
    } else {
      ASSERT_FALSE(ok);
      EXPECT_TRUE(has_diag(s.diagnostics, c.native, c.message)) << describe(s.diagnostics);
      // A refused database (4060) must also carry the generic login failure 18456, so that case
      // checks both messages.
      if (c.native == 4060) {
        EXPECT_TRUE(has_diag(s.diagnostics, 18456, "Login failed for user"));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------

struct type_case {
  // Name of a column of dbo.all_types; the test looks each column up by this name.
  const char* column;
  const char* row1;  // text of row 1; row 2 is all NULL
  const char* row3;  // text of row 3: limits and empty values
  int sql_type;      // SQLDescribeCol under TDS 7.3/7.4 (0: not checked)
  // Column size from SQLDescribeCol; for the (max) types it is 0.
  SQLULEN size;
  // Decimal digits from SQLDescribeCol, e.g. 4 for money and 7 for time and datetimeoffset.
  int digits;
};

// One entry per column of dbo.all_types, in any order. The values -154 and -155 are given as
// literals without named constants, and an entry with sql_type 0 is checked only for its texts.
const type_case type_cases[] = {
    {"c_bit", "1", "0", SQL_BIT, 1, 0},
    {"c_tinyint", "255", "0", SQL_TINYINT, 3, 0},
    {"c_smallint", "-7", "32767", SQL_SMALLINT, 5, 0},
    {"c_int", "-2147483648", "2147483647", SQL_INTEGER, 10, 0},
    {"c_bigint", "9007199254740993", "-9223372036854775808", SQL_BIGINT, 19, 0},
    {"c_real", "3.1400001", "-1.49999999e-10", SQL_REAL, 24, 0},
    {"c_float", "0.10000000000000001", "1.0000000000000001e+300", SQL_DOUBLE, 53, 0},
    {"c_money", "12.3400", "-922337203685477.5808", SQL_DECIMAL, 19, 4},
    {"c_smallmoney", "-5.5000", "214748.3647", SQL_DECIMAL, 10, 4},
    {"c_decimal", "12345678.90", "-0.50", SQL_NUMERIC, 10, 2},
    {"c_numeric", "-1234567890123456789012345678.0123456789", "0.0000000001", SQL_NUMERIC, 38, 10},
    {"c_datetime", "2020-02-29 13:45:30.123", "1753-01-01 00:00:00.000", SQL_TYPE_TIMESTAMP, 23, 3},
    {"c_smalldatetime", "2020-02-29 13:45:00", "1900-01-01 00:00:00", SQL_TYPE_TIMESTAMP, 16, 0},
    {"c_date", "2020-02-29", "1000-01-01", SQL_TYPE_DATE, 10, 0},
    {"c_time", "13:45:30.1234560", "00:00:00.0000000", -154, 16, 7},
    {"c_datetime2", "2020-02-29 13:45:30.120", "9999-12-31 23:59:59.999", SQL_TYPE_TIMESTAMP, 23, 3},
    {"c_dto", "2020-02-29 13:45:30.5000000 +05:30", "2020-01-01 00:30:00.0000000 -08:00", -155, 34, 7},
    {"c_char", "abc       ", "          ", SQL_CHAR, 10, 0},
    {"c_varchar", "h\xC3\xA9llo ?mega", "", SQL_VARCHAR, 50, 0},  // no Omega in code page 1252
    {"c_nchar", "xy   ", "     ", SQL_WCHAR, 5, 0},
    {"c_nvarchar", "\xCE\xA9mega \xE2\x9C\x93 \xF0\x9F\x98\x80", "", SQL_WVARCHAR, 50, 0},
    {"c_text", "long text", "", SQL_LONGVARCHAR, 2147483647, 0},
    {"c_ntext",
     "\xC3\xB1"
     "and\xC3\xBA",
     "", SQL_WLONGVARCHAR, 1073741823, 0},
    {"c_image", "0001feff", "", SQL_LONGVARBINARY, 2147483647, 0},
    {"c_varchar_max", "max text", "", SQL_VARCHAR, 0, 0},
    {"c_nvarchar_max",
     "max \xC3\xBCn\xC3\xAF"
     "code",
     "", SQL_WVARCHAR, 0, 0},
    {"c_varbinary_max", "deadbeef", "", SQL_VARBINARY, 0, 0},
    {"c_binary", "01020000", "00000000", SQL_BINARY, 4, 0},
    {"c_varbinary", "deadbeef", "", SQL_VARBINARY, 16, 0},
    {"c_guid", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "00000000-0000-0000-0000-000000000000", SQL_GUID, 36, 0},
    {"c_xml", "<a b=\"1\">\xC3\xBC</a>", "<e/>", 0, 0, 0},
    {"c_variant", "42", "2020-02-29 13:45:30.5", 0, 0, 0},  // datetime2 base: nvarchar text before 7.3
};

// The parameter is the TDS version text that goes into the connection string.
class StandinTypes : public ::testing::TestWithParam<const char*> {};

// Before TDS 7.3 the date and time types of 2008 travel as nvarchar; before 7.2 the (max) types
// and xml travel as text, ntext and image.
int expected_type(const type_case& c, const std::string& tds) {
  std::string col = c.column;
  // Versions are compared as strings, which orders "7.1" < "7.2" < "7.3" < "7.4" correctly because
  // each has one digit after the point; e.g. under "7.2" c_date reads as SQL_WVARCHAR.
  if (tds < "7.3" && (col == "c_date" || col == "c_time" || col == "c_datetime2" || col == "c_dto"))
    return SQL_WVARCHAR;
  if (tds < "7.2" && col == "c_varchar_max") return SQL_LONGVARCHAR;
  if (tds < "7.2" && col == "c_nvarchar_max") return SQL_WLONGVARCHAR;
  if (tds < "7.2" && col == "c_varbinary_max") return SQL_LONGVARBINARY;
  // Otherwise the type from the table applies, including 0 for a column whose type is not checked.
  return c.sql_type;
}

// Reads the whole table once per TDS version and checks each listed column's three rows, its
// nullability and, where it applies, its type, size and digits.
TEST_P(StandinTypes, EveryTypeReadsBackAsSqlServerSendsIt) {
  const std::string tds = GetParam();
  auto s = open("fixture", tds);
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT * FROM dbo.all_types", results))) << describe(s->diagnostics);
  const odbc_result& r = results.at(0);
  // Row 1 holds typical values, row 2 is all NULL, and row 3 holds limits and empty values.
  ASSERT_EQ(r.rows.size(), 3u);
  for (const auto& c : type_cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(r.get(0, c.column), std::optional<std::string>(c.row1));
    // A NULL must come back as no value and not as an empty text, so the empty row-3 values and
    // the NULLs of row 2 stay distinct.
    EXPECT_EQ(r.get(1, c.column), std::nullopt);
    EXPECT_EQ(r.get(2, c.column), std::optional<std::string>(c.row3));
    const odbc_column* col = nullptr;
    // A linear search by name; when no column matches, the ASSERT below ends this test instance.
    for (const auto& rc : r.columns)
      if (rc.name == c.column) col = &rc;
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->nullable, SQL_NULLABLE);
    int want = expected_type(c, tds);
    if (want != 0) {
      EXPECT_EQ(col->type, want);
    }
    // Size and digits are checked only when the column arrives as its declared type. For c_date
    // under 7.2, for example, want is SQL_WVARCHAR, so its 10 and 0 are skipped.
    if (want == c.sql_type && c.sql_type != 0) {
      EXPECT_EQ(col->size, c.size);
      EXPECT_EQ(col->digits, c.digits);
    }
  }
  // A timestamp is made by the server for every row.
  EXPECT_EQ(r.get(0, "c_stamp"), std::optional<std::string>("00000000000007d1"));
  // The counter values of rows 1 and 3 are two steps apart, one step per row.
  EXPECT_EQ(r.get(2, "c_stamp"), std::optional<std::string>("00000000000007d3"));
}

// Each version runs as its own test instance against the one shared server.
INSTANTIATE_TEST_SUITE_P(Versions, StandinTypes, ::testing::Values("7.4", "7.3", "7.2", "7.1"));

// Runs under TDS 7.4 and 7.1 against fixed_types, a single row of NOT NULL columns.
TEST(StandinTypesFixed, NotNullColumnsTravelAsFixedTypesWithTheIdentityFlag) {
  for (const char* tds : {"7.4", "7.1"}) {
    SCOPED_TRACE(tds);
    auto s = open("fixture", tds);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT * FROM fixed_types", results))) << describe(s->diagnostics);
    const odbc_result& r = results.at(0);
    // The expected texts are listed in the table's column order, because the loop below checks
    // them by position.
    const std::vector<std::string> expected{"10",
                                            "1",
                                            "7",
                                            "-300",
                                            "1234567890123",
                                            "0.5",
                                            "-2.25",
                                            "-92233720368.5477",
                                            "0.0001",
                                            "1999-12-31 23:59:59.997",
                                            "2079-06-06 23:59:00"};
    ASSERT_EQ(r.rows.size(), 1u);
    for (size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(r.columns[k].name);
      EXPECT_EQ(r.rows[0][k], std::optional<std::string>(expected[k]));
      // Every column here is declared NOT NULL, so each must report SQL_NO_NULLS.
      EXPECT_EQ(r.columns[k].nullable, SQL_NO_NULLS);
    }
    // Only the first column is expected to carry the identity flag; the second, also NOT NULL,
    // must not.
    EXPECT_EQ(r.columns[0].auto_unique, SQL_TRUE);
    EXPECT_EQ(r.columns[1].auto_unique, SQL_FALSE);
  }
}

// A value of 10 MB and more in every long type, through PLP (7.4) and text pointers (7.1).
TEST(StandinTypesLarge, TenMegabyteValuesArriveWhole) {
  // 10485767 bytes: 10 MB plus 7.
  const size_t size = 10 * 1024 * 1024 + 7;
  std::string text(size, 'x'), hex;
  // The letters cycle from a to z, so a lost or shifted chunk changes the text; e.g. byte 27 is
  // 'b'.
  for (size_t k = 0; k < size; ++k) text[k] = static_cast<char>('a' + k % 26);
  hex.reserve(2 * size);
  static const char digits[] = "0123456789ABCDEF";
  // Byte k of the binary values is k mod 251, written as two uppercase hex digits; e.g. k = 300
  // gives 49, written "31".
  for (size_t k = 0; k < size; ++k) {
    hex += digits[(k % 251) >> 4];
    hex += digits[(k % 251) & 15];
  }
  // The script goes to the work directory and is loaded by a process started just for this test,
  // so the shared server keeps its own data.
  const std::string script = standin_work_dir() + "/large.sql";
  {
    std::ofstream out(script, std::ios::trunc);
    // One row with id 1: the same text in varchar(max), nvarchar(max) and text, and the same bytes
    // in varbinary(max) and image.
    out << "CREATE DATABASE large\nGO\nUSE large\nGO\n"
        << "CREATE TABLE big_values (id int NOT NULL, v varchar(max) NULL, n nvarchar(max) NULL, b varbinary(max) NULL,"
        << " t text NULL, i image NULL)\nGO\nINSERT INTO big_values VALUES (1, '" << text << "', N'" << text << "', 0x"
        << hex << ", '" << text << "', 0x" << hex << ")\nGO\n";
  }
  // This process is started without --user options; the connect below logs in as any/any.
  standin_process server({"--script=" + script});
  std::string lower_hex = hex;
  // The expectations of this file write binary as lowercase hex, so the expected text is lowered
  // once and reused for both binary columns.
  for (char& c : lower_hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* tds : {"7.4", "7.1"}) {
    SCOPED_TRACE(tds);
    odbc_session s;
    ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "large", "any", "any", tds)))
        << describe(s.diagnostics);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT * FROM big_values", results))) << describe(s.diagnostics);
    const odbc_result& r = results.at(0);
    ASSERT_EQ(r.rows.size(), 1u);
    // Compared with == inside EXPECT_TRUE, so a failure prints only the column name and not two 10
    // MB texts.
    for (const char* col : {"v", "n", "t"}) EXPECT_TRUE(r.get(0, col) == text) << col;
    for (const char* col : {"b", "i"}) EXPECT_TRUE(r.get(0, col) == lower_hex) << col;
  }
  // This process is stopped explicitly and must exit with status 0, like the shared one.
  EXPECT_EQ(server.stop(), 0);
}

// Lowercase hex of the byte values from up to to - 1; e.g. hex_range(0, 3) is "000102", and
// hex_range(5, 5) is empty.
std::string hex_range(int from, int to) {
  std::string out;
  // Eight bytes hold the two hex digits and the terminator for any value from 0 to 255.
  char buf[8];
  for (int b = from; b < to; ++b) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// The limits of every type, rows 1-4 of dbo.extremes. The texts are the driver's: it writes
// years below 1000 without leading zeros.
TEST(StandinTypesLimits, ExtremeValuesReadBackAsSqlServerSendsThem) {
  struct limit_case {
    const char* column;
    // One expected text per row of dbo.extremes; nullopt stands for NULL.
    std::optional<std::string> rows[4];
  };
  const auto none = std::nullopt;
  // The binary and varbinary rows together cover the bytes 0 to 255 once, in order: 0-15 binary,
  // 16-79 varbinary, 80-95 binary, and so on up to 240-255. Row 4 of c_varbinary is an empty
  // value, not NULL.
  const limit_case cases[] = {
      {"c_dec38_0", {"99999999999999999999999999999999999999", "-99999999999999999999999999999999999999", "0", "-1"}},
      {"c_dec38_38",
       {"0.99999999999999999999999999999999999999", "-0.99999999999999999999999999999999999999",
        "0.00000000000000000000000000000000000001", "-0.00000000000000000000000000000000000001"}},
      {"c_num38_10",
       {"9999999999999999999999999999.9999999999", "-9999999999999999999999999999.9999999999", "0.0000000001",
        "-0.0000000001"}},
      {"c_datetime", {"9999-12-31 23:59:59.997", "1753-01-01 00:00:00.000", "1899-12-30 00:00:00.000", none}},
      {"c_datetime2", {"9999-12-31 23:59:59.9999999", "1-01-01 00:00:00.0000000", "1899-12-30 00:00:00.0000001", none}},
      {"c_time", {"23:59:59.9999999", "00:00:00.0000000", "00:00:00.0000001", none}},
      {"c_date", {"9999-12-31", "1-01-01", "1899-12-30", none}},
      {"c_dto",
       {"9999-12-31 23:59:59.9999999 +14:00", "1-01-01 00:00:00.0000000 -14:00", "2020-06-15 12:00:00.0000000 -14:00",
        "2020-06-15 12:00:00.0000000 +14:00"}},
      {"c_money", {"922337203685477.5807", "-922337203685477.5808", "0.0001", none}},
      {"c_smallmoney", {"214748.3647", "-214748.3648", "-0.0001", none}},
      {"c_float",
       {"1.7976931348623157e+308", "-1.7976931348623157e+308", "2.2250738585072014e-308", "4.9406564584124654e-324"}},
      // 3.4028235E38 rounds to the largest real; 1.401298E-45 to the smallest; -0E0 keeps its sign.
      {"c_real", {"3.40282347e+38", "-3.40282347e+38", "1.40129846e-45", "-0"}},
      {"c_bigint", {"9223372036854775807", "-9223372036854775808", "0", none}},
      {"c_binary", {hex_range(0, 16), hex_range(80, 96), hex_range(160, 176), hex_range(240, 256)}},
      {"c_varbinary", {hex_range(16, 80), hex_range(96, 160), hex_range(176, 240), ""}},
      {"c_guid",
       {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "00000000-0000-0000-0000-000000000000",
        "01234567-89AB-CDEF-0123-456789ABCDEF", none}},
      // The database's rowversion counter went up three times for dbo.all_types before.
      {"c_version", {"00000000000007d4", "00000000000007d5", "00000000000007d6", "00000000000007d7"}},
  };
  auto s = open("fixture");
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT * FROM dbo.extremes", results))) << describe(s->diagnostics);
  const odbc_result& r = results.at(0);
  // The cases index rows 0 to 3, so the table must have exactly four rows.
  ASSERT_EQ(r.rows.size(), 4u);
  for (const auto& c : cases)
    for (size_t row = 0; row < 4; ++row) {
      SCOPED_TRACE(std::string(c.column) + " row " + std::to_string(row + 1));
      // NULL must match nullopt, and a text must match exactly.
      EXPECT_EQ(r.get(row, c.column), c.rows[row]);
    }
}

// Rows are matched by their input text, not by position, so dbo.rounding may return them in any
// order. Every input must be one of the listed cases.
TEST(StandinTypesLimits, SmalldatetimeRoundsHalfAMinuteUpFrom29999Milliseconds) {
  // Pairs of input and expected smalldatetime text. The first pairs set the threshold: 29.998
  // seconds rounds down and 29.999 rounds up. The later ones carry into the hour, the day and the
  // year, and the last two hold the type's first and last day.
  const std::pair<const char*, const char*> cases[] = {
      {"2020-06-15 10:20:29.998", "2020-06-15 10:20:00"}, {"2020-06-15 10:20:29.999", "2020-06-15 10:21:00"},
      {"2020-06-15 10:20:30", "2020-06-15 10:21:00"},     {"2020-06-15 10:20:59.998", "2020-06-15 10:21:00"},
      {"2020-06-15 10:59:30", "2020-06-15 11:00:00"},     {"2020-06-15 23:59:29.999", "2020-06-16 00:00:00"},
      {"2020-02-28 23:59:30", "2020-02-29 00:00:00"},     {"2020-12-31 23:59:59.999", "2021-01-01 00:00:00"},
      {"1900-01-01 00:00:29.998", "1900-01-01 00:00:00"}, {"2079-06-06 23:59:29.998", "2079-06-06 23:59:00"},
  };
  auto s = open("fixture");
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT input, minute FROM dbo.rounding", results))) << describe(s->diagnostics);
  const odbc_result& r = results.at(0);
  ASSERT_EQ(r.rows.size(), std::size(cases));
  for (size_t k = 0; k < r.rows.size(); ++k) {
    // A NULL input becomes "NULL", which matches no case, so the ASSERT below fails for it.
    std::string input = r.rows[k][0].value_or("NULL");
    SCOPED_TRACE(input);
    const char* want = nullptr;
    for (const auto& [in, out] : cases)
      if (input == in) want = out;
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(r.rows[k][1], std::optional<std::string>(want));
  }
}

// Constant expressions of the script: concatenation with NUL characters, CHAR and NCHAR (a pair
// of surrogates makes one character; a code above 0xFFFF is NULL), CONVERT of hexadecimal text,
// unary minus, and REPLICATE, whole for a (max) argument and cut at 8000 bytes otherwise.
TEST(StandinScriptValues, ExpressionsOfInsertValuesAreEvaluatedAsSqlServerDoes) {
  auto s = open("fixture");
  std::vector<odbc_result> results;
  // Eight columns are read. expected covers the first seven of each row, and long_n is checked
  // separately because of its size.
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT id, n, v, b, b16, i, d, long_n FROM dbo.built", results)))
      << describe(s->diagnostics);
  const odbc_result& r = results.at(0);
  ASSERT_EQ(r.rows.size(), 3u);
  const auto none = std::nullopt;
  // std::string("a\0b", 3) keeps the embedded NUL, which a plain literal would cut off. The b16
  // values are padded with zero bytes to 16 bytes: 8 hex digits plus 24 zeros.
  const std::vector<std::vector<std::optional<std::string>>> expected = {
      {"1", std::string("a\0b", 3), std::string("a\0b", 3), "deadbeef", "deadbeef" + std::string(24, '0'), "5", "-1.5"},
      {"2", "\xF0\x9F\x98\x80!", "\xE2\x82\xAC\xC3\xBF\xC3\xA9", "dead", "0102" + std::string(28, '0'), "-2147483648",
       "-0.5"},
      {"3", none, none, "4142", none, none, none},
  };
  for (size_t row = 0; row < expected.size(); ++row)
    for (size_t col = 0; col < expected[row].size(); ++col) {
      SCOPED_TRACE(r.columns[col].name + " row " + std::to_string(row + 1));
      EXPECT_EQ(r.rows[row][col], expected[row][col]);
    }
  // Row 1's long_n must be 3000000 characters, all 'x'. It is checked by size and by
  // find_first_not_of rather than against a built text.
  const std::optional<std::string> whole = r.get(0, "long_n");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->size(), 3000000u);
  EXPECT_EQ(whole->find_first_not_of('x'), std::string::npos);
  std::string cut;
  for (int k = 0; k < 2000; ++k) cut += "ab";
  // == inside EXPECT_TRUE keeps the 4000-character text out of a failure message.
  EXPECT_TRUE(r.get(1, "long_n") == cut) << "REPLICATE of nvarchar(4) stops at 4000 characters";
  EXPECT_EQ(r.get(2, "long_n"), std::nullopt) << "'x' + NULL";
}

// ---------------------------------------------------------------------------------------------

struct statement_case {
  // The statement as sent, possibly several separated by semicolons.
  const char* sql;
  const char* first_cell;  // first cell of the last result; nullptr when an error is expected
  // The native error number expected when first_cell is nullptr.
  long native;
  // A text that the expected diagnostic's message must contain.
  const char* message;
};

// Every case runs in order on one connection, so a case that changes session state affects the
// cases after it.
TEST(StandinStatements, EachStatementAnswersLikeSqlServer) {
  const std::string long_comment(10000, 'x');
  // The 10000-character comment makes the request span several packets, as the case's note says.
  const std::string long_query = "SELECT COUNT(*) FROM all_types /* " + long_comment + " */";
  // A successful case only requires the first cell to start with first_cell, so the @@VERSION case
  // pins just the prefix of the text.
  const statement_case cases[] = {
      {"SELECT @@VERSION", "Microsoft SQL Server 2022 (RTM) - 16.0", 0, ""},
      {"SELECT COUNT(*) FROM all_types", "3", 0, ""},
      {"SELECT COUNT(*) FROM [dbo].[all_types]", "3", 0, ""},
      {"select count(*) from \"dbo\".\"ALL_TYPES\"", "3", 0, ""},
      {"SELECT COUNT(*) FROM fixture.dbo.all_types", "3", 0, ""},
      {long_query.c_str(), "3", 0, ""},  // three request packets
      {"SELECT COUNT(*) FROM [dbo].[odd ]]name]", "1", 0, ""},
      {"SELECT * FROM [odd ]]name]", "1", 0, ""},
      {"SELECT COUNT(*) FROM twin", "1", 0, ""},
      {"SELECT COUNT(*) FROM [other].[twin]", "2", 0, ""},
      {"SELECT who FROM other.twin", "other", 0, ""},
      {"SELECT COUNT(*) FROM big", "200000", 0, ""},
      {"SELECT COUNT(*) FROM shop.sales.[Order Details]", "2535", 0, ""},
      {"exec sp_databases", "fixture", 0, ""},
      {"EXEC sp_columns @table_name=[odd ]]name], @table_owner=[dbo]", "fixture", 0, ""},
      {"SELECT * FROM nope", nullptr, 208, "Invalid object name 'nope'."},
      {"SELECT * FROM [dbo].[nope]", nullptr, 208, "Invalid object name 'dbo.nope'."},
      {"SELECT * FROM twin_other.twin", nullptr, 208, "Invalid object name 'twin_other.twin'."},
      {"EXEC sp_nothing @x=1", nullptr, 2812, "Could not find stored procedure 'sp_nothing'."},
      {"SELEC 1", nullptr, 2812, "Could not find stored procedure 'SELEC'."},
      {"SELECT , FROM all_types", nullptr, 102, "Incorrect syntax near ','."},
      {"USE nope", nullptr, 911, "Database 'nope' does not exist. Make sure that the name is entered correctly."},
      {"SELECT missing FROM all_types", nullptr, 207, "Invalid column name 'missing'."},
      {"EXEC sp_columns @tablename='x'", nullptr, 8145, "@tablename is not a parameter for procedure sp_columns."},
      {"USE shop; SELECT DB_NAME()", "shop", 0, ""},  // last: it changes the database
  };
  auto s = open("fixture");
  for (const auto& c : cases) {
    // The trace is cut to 80 characters so the long query does not flood the output.
    SCOPED_TRACE(std::string(c.sql).substr(0, 80));
    std::vector<odbc_result> results;
    SQLRETURN rc = s->exec(c.sql, results);
    if (c.first_cell) {
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << describe(s->diagnostics);
      // The last result with rows (a procedure call ends with a result of its return status).
      const odbc_result* last = nullptr;
      // Results without rows are skipped, and the last one with rows is kept.
      for (const auto& r : results)
        if (!r.rows.empty()) last = &r;
      ASSERT_NE(last, nullptr);
      // rfind(prefix, 0) == 0 tests whether the cell starts with the prefix; a NULL cell is
      // compared as "NULL".
      EXPECT_EQ(last->rows[0].at(0).value_or("NULL").rfind(c.first_cell, 0), 0u)
          << last->rows[0].at(0).value_or("NULL");
    } else {
      // A failing statement must return SQL_ERROR from exec, with the native number and message
      // among the diagnostics.
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_TRUE(has_diag(s->diagnostics, c.native, c.message)) << describe(s->diagnostics);
    }
  }
}

// LIKE as SQL Server applies it to names: wildcards, sets, negated sets and ranges, the
// bracketed escapes, ASCII case ignored, characters as UTF-16 units.
TEST(StandinLike, PatternsMatchAsSqlServerMatchesThem) {
  struct like_case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // Each case gives a pattern, a text and whether like_match must accept it; the non-ASCII cases
  // are passed as UTF-8.
  const like_case cases[] = {
      {"p_q", "pxq", true},
      {"p_q", "p_q", true},
      {"p[_]q", "pxq", false},
      {"p[_]q", "p_q", true},
      {"x%y", "xzzy", true},
      {"x[%]y", "xzzy", false},
      {"x[%]y", "x%y", true},
      {"a[1]", "a1", true},
      {"a[1]", "a[1]", false},
      {"a[[]1]", "a[1]", true},
      {"a[[]1]", "a1", false},
      {"[a-c]x", "Bx", true},
      {"[a-c]x", "dx", false},
      {"[^a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[-a]", "-", true},
      {"own[er", "own[er", false},  // a [ without its ] matches nothing
      {"own[er", "owner", false},
      {"a]b", "a]b", true},  // ] outside a set is itself
      {"ORDERS", "orders", true},
      {"%", "", true},
      {"_", "", false},
      {"t\xF0\x9F\x98\x80", "t\xF0\x9F\x98\x80", true},
      {"t__", "t\xF0\x9F\x98\x80", true},  // a supplementary character is two units
      {"t_", "t\xF0\x9F\x98\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    // like_match is called directly, with no round trip to a server.
    EXPECT_EQ(like_match(c.pattern, c.text), c.match);
  }
}

// sp_columns and sp_tables take patterns (sp_columns none with @fUsePattern = 0); sp_pkeys and
// sp_statistics take names as they are.
TEST(StandinCatalogue, PatternArgumentsAndPlainNames) {
  struct catalogue_case {
    const char* sql;
    std::set<std::string> tables;  // TABLE_NAME of the rows
  };
  // Each expected set holds the distinct TABLE_NAME values. sp_columns returns one row per column,
  // and the set folds those rows together.
  const catalogue_case cases[] = {
      {"EXEC sp_columns @table_name = N'a[1]'", {"a1"}},
      {"EXEC sp_columns @table_name = N'a[[]1]'", {"a[1]"}},
      {"EXEC sp_columns @table_name = N'p_q'", {"p_q", "pxq"}},
      {"EXEC sp_columns @table_name = N'p[_]q'", {"p_q"}},
      {"EXEC sp_columns @table_name = N'p[^_]q'", {"pxq"}},
      {"EXEC sp_columns @table_name = N'x%y'", {"x%y", "xzzy"}},
      {"EXEC sp_columns @table_name = N'x[%]y'", {"x%y"}},
      {"EXEC sp_columns @table_name = N't', @table_owner = N'own[er'", {}},
      {"EXEC sp_columns @table_name = N't', @table_owner = N'own[[]er'", {"t"}},
      {"EXEC sp_columns @table_name = N'p_q', @fUsePattern = 0", {"p_q"}},
      {"EXEC sp_tables @table_name = N'p_q'", {"p_q", "pxq"}},
      {"EXEC sp_tables @table_name = N'[ax]%'", {"a1", "a[1]", "x%y", "xzzy"}},
      {"EXEC sp_pkeys @table_name = N'p_q'", {"p_q"}},
      {"EXEC sp_pkeys @table_name = N'a[1]'", {"a[1]"}},
      {"EXEC sp_pkeys @table_name = N'p%'", {}},
      {"EXEC sp_statistics @table_name = N'p_q'", {"p_q"}},
      {"EXEC sp_statistics @table_name = N't', @table_owner = N'own[er'", {"t"}},
  };
  // All cases run on one connection to the patterns database.
  auto s = open("patterns");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec(c.sql, results))) << describe(s->diagnostics);
    // Guards results[0] below against an empty result list.
    ASSERT_FALSE(results.empty());
    std::set<std::string> tables;
    // A missing or NULL TABLE_NAME is collected as "NULL", which makes the set comparison fail.
    for (size_t k = 0; k < results[0].rows.size(); ++k) tables.insert(results[0].get(k, "TABLE_NAME").value_or("NULL"));
    EXPECT_EQ(tables, c.tables);
  }
}

// The collations of character columns: declared with COLLATE, else the database's (SQL Server's
// default for a database created without one); NULL for other types.
TEST(StandinCatalogue, InformationSchemaColumnsGivesCollations) {
  struct collation_case {
    const char* database;
    const char* sql;
    std::vector<std::string> rows;  // "COLUMN_NAME=COLLATION_NAME"
  };
  // Each case opens its own connection to the named database. One case reaches patterns from
  // fixture through a three-part name, and another matches TABLE_NAME = 'A1' with no case
  // distinction.
  const collation_case cases[] = {
      {"patterns",
       "SELECT COLUMN_NAME, COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = N'dbo' AND "
       "TABLE_NAME = N'a[1]'",
       {"id=NULL", "v=Latin1_General_BIN2"}},
      {"patterns",
       "SELECT COLUMN_NAME, COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'A1'",
       {"x=NULL", "s=Latin1_General_CS_AS"}},
      {"fixture",
       "SELECT COLUMN_NAME, COLLATION_NAME FROM patterns.INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'own[er'",
       {"id=NULL"}},
      {"fixture",
       "SELECT column_name AS c, collation_name FROM information_schema.columns WHERE table_name = N'all_types' "
       "AND ordinal_position = 2",
       {"c_bit=NULL"}},
      {"fixture",
       "SELECT COLUMN_NAME, COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'all_types' AND "
       "DATA_TYPE = N'varchar'",
       {"c_varchar=SQL_Latin1_General_CP1_CI_AS", "c_varchar_max=SQL_Latin1_General_CP1_CI_AS"}},
      {"fixture",
       "SELECT COLUMN_NAME, COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'all_types' AND "
       "COLUMN_NAME = N'c_nvarchar'",
       {"c_nvarchar=Latin1_General_CI_AS"}},
      {"patterns", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = N'nope'", {"0=NULL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto s = open(c.database);
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec(c.sql, results))) << describe(s->diagnostics);
    // Exactly one result set is expected for each SELECT.
    ASSERT_EQ(results.size(), 1u);
    std::vector<std::string> rows;
    for (const auto& row : results[0].rows)
      rows.push_back(row.at(0).value_or("NULL") + "=" + (row.size() > 1 ? row[1].value_or("NULL") : "NULL"));
    EXPECT_EQ(rows, c.rows);
  }
  // An unknown column must fail with error 207 both in the select list and in WHERE, rather than
  // giving an empty result.
  auto s = open("fixture");
  std::vector<odbc_result> results;
  EXPECT_EQ(s->exec("SELECT nope FROM INFORMATION_SCHEMA.COLUMNS", results), SQL_ERROR);
  EXPECT_TRUE(has_diag(s->diagnostics, 207, "Invalid column name 'nope'.")) << describe(s->diagnostics);
  EXPECT_EQ(s->exec("SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE nope = 1", results), SQL_ERROR);
  EXPECT_TRUE(has_diag(s->diagnostics, 207, "Invalid column name 'nope'.")) << describe(s->diagnostics);
}

// DENY SELECT in a script refuses the object to the login it names (and to every login for
// public), with SQL Server's error 229.
TEST(StandinCatalogue, DeniedSelectFailsForTheLoginItNames) {
  std::vector<odbc_result> results;
  // The same object is read first as sa and then as reader; reader can still read dbo.p_q, so the
  // refusal applies per object.
  auto sa = open("patterns");
  EXPECT_TRUE(SQL_SUCCEEDED(sa->exec("SELECT * FROM dbo.pxq", results))) << describe(sa->diagnostics);
  auto reader = open("patterns", "7.4", "reader", "p@ss;word");
  EXPECT_EQ(reader->exec("SELECT * FROM dbo.pxq", results), SQL_ERROR);
  EXPECT_TRUE(has_diag(reader->diagnostics, 229,
                       "The SELECT permission was denied on the object 'pxq', database 'patterns', schema 'dbo'."))
      << describe(reader->diagnostics);
  EXPECT_TRUE(SQL_SUCCEEDED(reader->exec("SELECT * FROM dbo.p_q", results))) << describe(reader->diagnostics);
}

TEST(StandinStatements, SetUseAndSpDatabasesKeepTheConnectionUsable) {
  auto s = open("fixture");
  std::vector<odbc_result> results;
  SQLRETURN rc = s->exec("SET NOCOUNT ON", results);
  // SET NOCOUNT ON gives no result set, so SQL_NO_DATA is accepted as well as success.
  EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << describe(s->diagnostics);
  // Cleared so that the result read below can only come from sp_databases.
  results.clear();
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("exec sp_databases", results)));
  std::vector<std::string> names;
  for (const auto& row : results.at(0).rows) names.push_back(row.at(0).value_or(""));
  // All seven databases of the process appear, the system names included, in name order.
  EXPECT_EQ(names, (std::vector<std::string>{"fixture", "master", "model", "msdb", "patterns", "shop", "tempdb"}))
      << "sorted by name";
  EXPECT_EQ(results.at(0).columns.at(0).name, "DATABASE_NAME");
  results.clear();
  // The return code is not checked; the catalog attribute below shows whether the switch took
  // effect.
  s->exec("USE shop", results);
  SQLCHAR catalog[128] = {0};
  SQLINTEGER len = 0;
  // The current catalog is read from the driver's connection handle and must follow the USE; the
  // 128-byte buffer includes room for the terminator.
  SQLGetConnectAttr(s->dbc(), SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &len);
  EXPECT_STREQ(reinterpret_cast<char*>(catalog), "shop");
  results.clear();
  // The two-part name now resolves in shop, and its count of 1000 matches sales.Orders in
  // EveryTableStreamsTheRowsItCounts.
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT COUNT(*) FROM sales.Orders", results)));
  EXPECT_EQ(results.at(0).rows.at(0).at(0), std::optional<std::string>("1000"));
}

// Starts a separate process with the fixture and a given version text. @@VERSION must return that
// text exactly, including the double space, the newline, the tab and the trailing space.
TEST(StandinStatements, VersionTextCanBeGiven) {
  const std::string text = "Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05 ";
  standin_process server({"--script=" + fixture_script, "--version-text=" + text});
  odbc_session s;
  // Logs in as u/p to a process started without --user options.
  ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "fixture", "u", "p")));
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT @@VERSION", results)));
  EXPECT_EQ(results.at(0).rows.at(0).at(0), std::optional<std::string>(text));
}

// Closing a statement with rows unread sends an attention; the connection must stay usable.
TEST(StandinStatements, CancelledResultLeavesTheConnectionUsable) {
  auto s = open("fixture");
  // Three rounds show that the connection recovers every time, not only once.
  for (int round = 0; round < 3; ++round) {
    SQLHSTMT stmt;
    // A raw statement handle is used instead of exec, so that the result can be left partly read.
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc(), &stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM big", SQL_NTS)));
    // Three fetches out of 200000 rows leave almost every row unread when the cursor is closed.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    // Reads column 1 of the current row as a 32-bit integer.
    SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &ind);
    EXPECT_EQ(id, 3);  // generated identity-like key: the third row
    // Closing the cursor here, with rows still unread, is the step that sends the attention.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_CLOSE)));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    std::vector<odbc_result> results;
    // A new query on the same connection must succeed and return all_types' count of 3, so nothing
    // from the abandoned result may be read in its place.
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT COUNT(*) FROM all_types", results))) << describe(s->diagnostics);
    EXPECT_EQ(results.at(0).rows.at(0).at(0), std::optional<std::string>("3"));
  }
}

// Reads big twice and compares sample rows, showing that the generated values are the same on each
// read.
TEST(StandinStatements, GeneratedTableStreamsEveryRowDeterministically) {
  auto s = open("fixture");
  std::vector<odbc_result> first, second;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT * FROM big", first))) << describe(s->diagnostics);
  ASSERT_EQ(first.at(0).rows.size(), 200000u);
  // The first column of the last row is 200000, so the ids run from 1 in row order.
  EXPECT_EQ(first.at(0).rows[199999][0], std::optional<std::string>("200000"));
  // The second query names its columns, so its columns 1 and 2 (code and label) are compared with
  // columns 1 and 5 of SELECT *.
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT id, code, label FROM dbo.big", second)));
  for (size_t r : {0, 12, 199999}) {
    EXPECT_EQ(second.at(0).rows[r][1], first.at(0).rows[r][1]);
    EXPECT_EQ(second.at(0).rows[r][2], first.at(0).rows[r][5]);
  }
  size_t nulls = 0;
  // Counts the NULLs in the third column of SELECT *; at least one is required.
  for (const auto& row : first.at(0).rows) nulls += !row[2].has_value();
  EXPECT_GT(nulls, 0u) << "nullable columns hold some NULLs";
}

// ---------------------------------------------------------------------------------------------
// The sample database through the ODBC catalogue functions (the driver calls sp_tables, sp_columns,
// sp_pkeys, sp_fkeys and sp_statistics as RPCs).

std::vector<std::string> column_of(const odbc_result& r, const std::string& name) {
  std::vector<std::string> out;
  // One text per row from the named column, with NULL as "NULL", so expected vectors can list
  // NULLs.
  for (size_t k = 0; k < r.rows.size(); ++k) out.push_back(r.get(k, name).value_or("NULL"));
  return out;
}

TEST(StandinSample, TablesAreListedPerOwner) {
  auto s = open("shop");
  odbc_result sales, all;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        // The catalog is passed as null with length 0; owner "sales" and table "%" list every
        // sales table of type TABLE.
        return SQLTables(h, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS);
      },
      sales)))
      << describe(s->diagnostics);
  // The names come back sorted, and the one with a space is included.
  EXPECT_EQ(column_of(sales, "TABLE_NAME"),
            (std::vector<std::string>{"Customers", "Order Details", "Orders", "Regions", "Shipments"}));
  EXPECT_EQ(column_of(sales, "TABLE_TYPE"), std::vector<std::string>(5, "TABLE"));
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLTables(h, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS);
      },
      all)));
  // 11 tables over both owners: five in sales and six in dbo, with dbo.Regions counted separately
  // from sales.Regions.
  ASSERT_EQ(all.rows.size(), 11u);
  int regions = 0;
  // Adding a bool to an int counts 1 for each match.
  for (size_t k = 0; k < all.rows.size(); ++k) regions += all.get(k, "TABLE_NAME") == "Regions";
  EXPECT_EQ(regions, 2) << "dbo.Regions and sales.Regions";
  EXPECT_EQ(all.get(0, "TABLE_CAT"), std::optional<std::string>("shop"));
  odbc_result views;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"VIEW", SQL_NTS); }, views)));
  EXPECT_TRUE(views.rows.empty()) << "only user tables are served";
}

TEST(StandinSample, ColumnsCarryDefaultsAndIdentity) {
  auto s = open("shop");
  struct expect {
    const char* owner;
    const char* table;
    const char* column;
    const char* type_name;
    const char* column_def;
  };
  // column_def "NULL" stands for no default and matches value_or("NULL") below; identity shows in
  // TYPE_NAME, e.g. "int identity".
  const expect cases[] = {
      {"sales", "Orders", "OrderID", "int identity", "NULL"},
      {"sales", "Orders", "Status", "varchar", "('new')"},
      {"sales", "Orders", "Freight", "money", "((0))"},
      {"sales", "Orders", "Comment", "nvarchar", "(N'none')"},
      {"sales", "Customers", "CreatedAt", "datetime", "(getdate())"},
      {"sales", "Customers", "CreditLimit", "decimal", "((1000))"},
      {"dbo", "Products", "Discontinued", "bit", "((0))"},
      {"dbo", "Products", "UnitPrice", "money", "((0))"},
      {"dbo", "Products", "RowGuid", "uniqueidentifier", "(newid())"},
      {"dbo", "Suppliers", "SupplierID", "int identity", "NULL"},
      {"dbo", "Suppliers", "Country", "char", "('DE')"},
      {"sales", "Shipments", "ShipmentID", "bigint identity", "NULL"},
      {"sales", "Order Details", "Discount", "float", "((0))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.owner) + "." + c.table + "." + c.column);
    odbc_result r;
    ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
        [&](SQLHSTMT h) {
          return SQLColumns(h, nullptr, 0, (SQLCHAR*)c.owner, SQL_NTS, (SQLCHAR*)c.table, SQL_NTS, (SQLCHAR*)c.column,
                            SQL_NTS);
        },
        r)))
        << describe(s->diagnostics);
    // Owner, table and column together must select exactly one row.
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.get(0, "TYPE_NAME"), std::optional<std::string>(c.type_name));
    EXPECT_EQ(r.get(0, "COLUMN_DEF").value_or("NULL"), c.column_def);
  }
  // The statement form the source side sends, with the sp_columns column names and positions.
  std::vector<odbc_result> results;
  // The EXEC form with bracketed names, including the space in Order Details.
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("EXEC sp_columns @table_name=[Order Details], @table_owner=[sales]", results)));
  const odbc_result& r = results.at(0);
  // 19 columns, with COLUMN_NAME at index 3 and COLUMN_DEF at index 12 (zero-based), as a reader
  // that goes by position expects.
  ASSERT_EQ(r.columns.size(), 19u);
  EXPECT_EQ(r.columns[3].name, "COLUMN_NAME");
  EXPECT_EQ(r.columns[12].name, "COLUMN_DEF");
  EXPECT_EQ(column_of(r, "COLUMN_NAME"),
            (std::vector<std::string>{"OrderID", "LineNo", "ProductID", "Quantity", "UnitPrice", "Discount"}));
  EXPECT_EQ(column_of(r, "ORDINAL_POSITION"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // Row 4 is Quantity, whose default is ((1)).
  EXPECT_EQ(r.get(3, "COLUMN_DEF"), std::optional<std::string>("((1))"));
  EXPECT_EQ(r.get(0, "IS_NULLABLE"), std::optional<std::string>("NO"));
  results.clear();
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("EXEC sp_columns @table_name=[Stock], @table_owner=[dbo]", results)));
  // Row 4 of Stock is numeric with PRECISION 9 and SCALE 3, and it reports LENGTH 11.
  EXPECT_EQ(results.at(0).get(3, "TYPE_NAME"), std::optional<std::string>("numeric"));
  EXPECT_EQ(results.at(0).get(3, "PRECISION"), std::optional<std::string>("9"));
  EXPECT_EQ(results.at(0).get(3, "LENGTH"), std::optional<std::string>("11"));
  EXPECT_EQ(results.at(0).get(3, "SCALE"), std::optional<std::string>("3"));
}

TEST(StandinSample, KeysAndIndexesComeBack) {
  auto s = open("shop");
  odbc_result pk;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLPrimaryKeys(h, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"Order Details", SQL_NTS);
      },
      pk)))
      << describe(s->diagnostics);
  // The key columns come in key order, with KEY_SEQ 1 and 2.
  EXPECT_EQ(column_of(pk, "COLUMN_NAME"), (std::vector<std::string>{"OrderID", "LineNo"}));
  EXPECT_EQ(column_of(pk, "KEY_SEQ"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(column_of(pk, "PK_NAME"), std::vector<std::string>(2, "PK_Order Details"));

  // Keys pointing at a table: the composite key of Shipments.
  odbc_result referenced;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        // The primary-key side is given and the foreign-key side left null, which lists the keys
        // that reference Order Details.
        return SQLForeignKeys(h, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"Order Details", SQL_NTS, nullptr, 0,
                              nullptr, 0, nullptr, 0);
      },
      referenced)))
      << describe(s->diagnostics);
  // One row per key column: the two-column key gives two rows with the same name.
  EXPECT_EQ(column_of(referenced, "FK_NAME"), std::vector<std::string>(2, "FK_Shipments_Order_Details"));
  EXPECT_EQ(column_of(referenced, "PKCOLUMN_NAME"), (std::vector<std::string>{"OrderID", "LineNo"}));
  EXPECT_EQ(column_of(referenced, "FKTABLE_NAME"), std::vector<std::string>(2, "Shipments"));
  EXPECT_EQ(column_of(referenced, "PK_NAME"), std::vector<std::string>(2, "PK_Order Details"));

  // Keys a table holds.
  odbc_result holds;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        // The foreign-key side is given, which lists the keys dbo.Products holds, here ordered by
        // referenced table.
        return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS,
                              (SQLCHAR*)"Products", SQL_NTS);
      },
      holds)))
      << describe(s->diagnostics);
  EXPECT_EQ(column_of(holds, "FK_NAME"), (std::vector<std::string>{"FK_Products_Categories", "FK_Products_Suppliers"}));
  EXPECT_EQ(column_of(holds, "PKTABLE_NAME"), (std::vector<std::string>{"Categories", "Suppliers"}));
  // NO ACTION and SET NULL: sp_fkeys tells only CASCADE (0) from the rest (1).
  EXPECT_EQ(column_of(holds, "DELETE_RULE"), (std::vector<std::string>{"1", "1"}));

  odbc_result stats;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLStatistics(h, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS, (SQLCHAR*)"Products", SQL_NTS, SQL_INDEX_ALL,
                             SQL_QUICK);
      },
      stats)))
      << describe(s->diagnostics);
  // TYPE follows ODBC: 0 for the table-statistics row, 1 for a clustered index, 3 for another
  // index. The statistics row has NULL name, column and NON_UNIQUE.
  EXPECT_EQ(column_of(stats, "TYPE"), (std::vector<std::string>{"0", "1", "3", "3"}));
  EXPECT_EQ(column_of(stats, "INDEX_NAME"),
            (std::vector<std::string>{"NULL", "PK_Products", "UQ_Products_SKU", "IX_Products_Name"}));
  EXPECT_EQ(column_of(stats, "NON_UNIQUE"), (std::vector<std::string>{"NULL", "0", "0", "1"}));
  EXPECT_EQ(column_of(stats, "COLUMN_NAME"), (std::vector<std::string>{"NULL", "ProductID", "SKU", "Name"}));
  // CARDINALITY of the statistics row is the table's row count, 200 as in
  // EveryTableStreamsTheRowsItCounts.
  EXPECT_EQ(stats.get(0, "CARDINALITY"), std::optional<std::string>("200"));

  odbc_result unique;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLStatistics(h, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"Orders", SQL_NTS, SQL_INDEX_UNIQUE,
                             SQL_QUICK);
      },
      unique)));
  // SQL_INDEX_UNIQUE leaves out the non-unique indexes.
  ASSERT_EQ(unique.rows.size(), 2u) << "table statistics and the primary key; the plain index is left out";
  // The key's name is made by the server, so only its fixed prefix is checked.
  EXPECT_EQ(unique.get(1, "INDEX_NAME").value_or("").rfind("PK__Orders__", 0), 0u) << "system-named primary key";
  odbc_result all_orders;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLStatistics(h, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"Orders", SQL_NTS, SQL_INDEX_ALL,
                             SQL_QUICK);
      },
      all_orders)));
  // A two-column index lists its columns at positions 1 and 2, and its second column is descending
  // ("D").
  EXPECT_EQ(column_of(all_orders, "ORDINAL_POSITION"), (std::vector<std::string>{"NULL", "1", "1", "2"}));
  EXPECT_EQ(column_of(all_orders, "ASC_OR_DESC"), (std::vector<std::string>{"NULL", "A", "A", "D"}));
}

TEST(StandinSample, EveryTableStreamsTheRowsItCounts) {
  auto s = open("shop");
  // -1 marks a table whose count is not fixed here; its streamed rows are still compared with its
  // own COUNT(*).
  const std::pair<const char*, int> tables[] = {{"[dbo].[Categories]", 8},    {"[dbo].[Suppliers]", 20},
                                                {"[dbo].[Products]", 200},    {"[dbo].[Regions]", 5},
                                                {"[sales].[Regions]", 3},     {"[sales].[Customers]", 300},
                                                {"[sales].[Orders]", 1000},   {"[sales].[Order Details]", 2535},
                                                {"[sales].[Shipments]", 300}, {"[dbo].[Warehouses]", 4},
                                                {"[dbo].[Stock]", -1}};
  for (const auto& [name, expected] : tables) {
    SCOPED_TRACE(name);
    std::vector<odbc_result> count, rows;
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec(std::string("SELECT COUNT(*) FROM ") + name, count))) << describe(s->diagnostics);
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec(std::string("SELECT * FROM ") + name, rows))) << describe(s->diagnostics);
    // value() requires a non-NULL count, and std::stol parses its text.
    long counted = std::stol(count.at(0).rows.at(0).at(0).value());
    if (expected >= 0) {
      EXPECT_EQ(counted, expected);
    }
    // The streamed rows must equal the server's own count for every table, Stock included.
    EXPECT_EQ(static_cast<long>(rows.at(0).rows.size()), counted);
  }
}

// ---------------------------------------------------------------------------------------------
// Defaults, sql_variant and keys of the fixture's later tables.

// Seconds between a "YYYY-MM-DD HH:MM:SS..." text (local time or UTC) and now.
double seconds_from_now(const std::string& text, bool utc) {
  // Fields that strptime does not set stay zero from the value-initialization.
  std::tm parts{};
  // The format stops at whole seconds, and any fraction after them is ignored. Unparseable text
  // gives 1e9, far outside the caller's 900-second tolerance.
  if (!strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts)) return 1e9;
  // -1 lets mktime decide whether daylight saving applies.
  parts.tm_isdst = -1;
  // timegm reads the fields as UTC, and mktime reads them as local time.
  std::time_t when = utc ? timegm(&parts) : std::mktime(&parts);
  // Positive when the text lies in the future.
  return std::difftime(when, std::time(nullptr));
}

bool is_guid_text(const std::string& text) {
  // Exactly 36 characters: hex digits in groups of 8-4-4-4-12, with dashes at positions 8, 13, 18
  // and 23.
  if (text.size() != 36) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    // isxdigit accepts both upper- and lowercase digits.
    if (dash ? text[k] != '-' : !std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  return true;
}

TEST(StandinScriptValues, DefaultsAreReportedAndFilledAsSqlServerDoes) {
  // "<now>" / "<utc>": the time of loading, local or UTC; "<guid>": a GUID, different per row.
  struct default_case {
    const char* column;
    const char* column_def;  // nullptr: no default
    // The expected text per row; the placeholder texts are matched specially below.
    std::optional<std::string> rows[3];
  };
  const auto none = std::nullopt;
  // In d_null and d_later, rows 1 and 2 are NULL while row 3 holds a value; every other column has
  // a value in all three rows.
  const default_case cases[] = {
      {"d_null", "(NULL)", {none, none, "given"}},
      {"d_national", "(N'x')", {"x", "x", "x"}},
      {"d_empty", "('')", {"", "", ""}},
      {"d_word", "('UNDECIDED')", {"UNDECIDED", "UNDECIDED", "UNDECIDED"}},
      {"d_zero", "((0))", {"0", "0", "0"}},
      {"d_minus", "((-1))", {"-1", "-1", "-1"}},
      {"d_decimal", "((1.5))", {"1.5", "1.5", "1.5"}},
      {"d_getdate", "(getdate())", {"<now>", "<now>", "<now>"}},
      {"d_current", "(getdate())", {"<now>", "<now>", "<now>"}},
      {"d_sysdatetime", "(sysdatetime())", {"<now>", "<now>", "<now>"}},
      {"d_utc", "(sysutcdatetime())", {"<utc>", "<utc>", "<utc>"}},
      {"d_newid", "(newid())", {"<guid>", "<guid>", "<guid>"}},
      {"d_sequential", "(newsequentialid())", {"<guid>", "<guid>", "<guid>"}},
      {"d_quote", "(N'it''s')", {"it's", "it's", "it's"}},
      {"d_wrapped", "((7))", {"7", "7", "7"}},
      {"d_built", nullptr, {"0a0b", "0a0b", "0a0b"}},  // stored text not checked: see the README
      {"d_later", "((5))", {none, none, "5"}},         // added later without WITH VALUES
      {"d_later_filled", "((6))", {"6", "6", "6"}},    // added later WITH VALUES
  };
  auto s = open("fixture");
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT * FROM dbo.defaults", results))) << describe(s->diagnostics);
  const odbc_result& r = results.at(0);
  ASSERT_EQ(r.rows.size(), 3u);
  odbc_result columns;
  // Metadata for every column of dbo.defaults comes from one SQLColumns call and is searched by
  // name for each case.
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLColumns(h, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS, (SQLCHAR*)"defaults", SQL_NTS, nullptr, 0);
      },
      columns)))
      << describe(s->diagnostics);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // Cases with column_def nullptr skip the metadata check, but their values are still checked.
    if (c.column_def) {
      bool found = false;
      for (size_t k = 0; k < columns.rows.size(); ++k)
        if (columns.get(k, "COLUMN_NAME") == c.column) {
          found = true;
          EXPECT_EQ(columns.get(k, "COLUMN_DEF"), std::optional<std::string>(c.column_def));
        }
      EXPECT_TRUE(found);
    }
    for (size_t row = 0; row < 3; ++row) {
      std::optional<std::string> got = r.get(row, c.column);
      const std::optional<std::string>& want = c.rows[row];
      // Comparing an optional with a text is false for nullopt, so the NULL cases fall through to
      // the plain comparison.
      if (want == "<now>" || want == "<utc>") {
        ASSERT_TRUE(got.has_value());
        // Within 900 seconds of this machine's clock either way, read as local time for <now> and
        // as UTC for <utc>.
        EXPECT_LT(std::abs(seconds_from_now(*got, want == "<utc>")), 900) << *got;
      } else if (want == "<guid>") {
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(is_guid_text(*got)) << *got;
        // Each row's GUID must differ from the previous row's.
        if (row > 0) {
          EXPECT_NE(got, r.get(row - 1, c.column)) << "a GUID is made for every row";
        }
      } else {
        EXPECT_EQ(got, want) << "row " << row + 1;
      }
    }
  }
  // Index 14 is the first digit of the third group; the value was checked for presence in the loop
  // above.
  EXPECT_EQ(r.get(0, "d_newid")->at(14), '4') << "newid() makes version 4 GUIDs";
  // The optional texts compare character by character, so GUIDs of the same form order by their
  // digits.
  EXPECT_LT(r.get(0, "d_sequential"), r.get(1, "d_sequential")) << "newsequentialid() increases";
  EXPECT_LT(r.get(1, "d_sequential"), r.get(2, "d_sequential"));
}

// The texts a sql_variant of each base type reads as, rows of dbo.variants in order.
// `repeats`: the driver answers 01004 on every call with the whole text again (see the README).
struct variant_case {
  // The base type's name, used only in the trace.
  const char* base;
  // nullopt for the row whose variant is NULL.
  std::optional<std::string> text;
  bool repeats;
};

// The order must follow the row order of dbo.variants: the test fetches one row per entry, then
// one more row for the long text.
const variant_case variant_cases[] = {
    {"int", "42", true},
    {"bigint", "9007199254740993", true},
    {"decimal(5,2)", "123.45", true},
    {"float", "0.10000000000000001", true},
    {"money", "12.3400", true},
    {"nvarchar", "text \xC3\xA9", false},
    {"varchar", "text \xC3\xA9", false},
    {"datetime", "2020-01-02 03:04:05.000", true},
    {"date", "2020-01-02", true},
    {"varbinary", "deadbeef", false},
    {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
    {"bit", "1", false},
    {"NULL", std::nullopt, false},
    {"numeric", "123.45", true},
    {"numeric(38,38)", "-0.99999999999999999999999999999999999999", true},
    {"datetimeoffset(7)", "2020-01-02 03:04:05.5000000 +05:30", true},
    {"tinyint", "255", false},
    {"smallint", "-7", true},
    {"real", "3.1400001", true},
    {"smallmoney", "-5.5000", true},
    {"smalldatetime", "2020-01-02 03:05:00", true},
    {"time(7)", "13:45:30.1234567", true},
    {"datetime2(3)", "2020-01-02 03:04:05.123", true},
    {"char(5)", "ab   ", false},
    {"nchar(3)", "\xCE\xA9  ", false},
    {"binary(4)", "01020000", false},
    {"float extreme", "-1.7976931348623157e+308", true},
};

// Bytes of `utf8` in UTF-16 (the texts here hold no characters beyond U+FFFF).
size_t utf16_bytes(const std::string& utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), that is the characters, and
  // doubles the count; e.g. a 7-byte text with one two-byte sequence has 6 characters, so 12
  // bytes.
  return 2 * static_cast<size_t>(std::count_if(
                 utf8.begin(), utf8.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::string utf16_to_utf8(const SQLWCHAR* text, size_t units) {
  std::string out;
  for (size_t k = 0; k < units; ++k) {
    // Widened to char32_t so that a surrogate pair can be combined.
    char32_t cp = text[k];
    // A high surrogate followed by another unit is combined with it: 0xD83D then 0xDE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last position is kept as
    // it is.
    if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++k] - 0xDC00);
    // The code point is encoded by range: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, and 4
    // beyond.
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
      // e.g. 0x1F600 gives the bytes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// One SQLGetData call on column `col` as SQL_C_WCHAR or SQL_C_CHAR into a buffer of `size`
// bytes: its return code, indicator, SQLSTATE and the text it delivered (as UTF-8).
struct get_data_call {
  // The return code of SQLGetData.
  SQLRETURN rc;
  // The length or NULL indicator, as SQLGetData wrote it.
  SQLLEN ind;
  // SQLSTATE of the first diagnostic record; it stays empty unless the call returned
  // SQL_SUCCESS_WITH_INFO or SQL_ERROR.
  std::string state;
  // The delivered piece as UTF-8; empty when nothing was delivered.
  std::string text;
};

get_data_call get_data(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, size_t size) {
  // Two spare bytes beyond size, all set to one fill byte; the driver is told the length is size.
  std::vector<char> buf(size + 2, '\x55');
  get_data_call call{};
  // Preset, so that an indicator the driver does not write keeps a recognisable value.
  call.ind = 12345;
  call.rc = SQLGetData(stmt, col, ctype, buf.data(), static_cast<SQLLEN>(size), &call.ind);
  if (call.rc == SQL_SUCCESS_WITH_INFO || call.rc == SQL_ERROR) {
    SQLCHAR state[6] = {0}, text[256];
    SQLINTEGER native;
    SQLSMALLINT len;
    // Only the state of the first record is kept; the native number and message are read but not
    // returned.
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len);
    call.state = reinterpret_cast<char*>(state);
  }
  // Nothing is copied on failure, SQL_NO_DATA or NULL, so text stays empty.
  if (!SQL_SUCCEEDED(call.rc) || call.ind == SQL_NULL_DATA) return call;
  const size_t unit = ctype == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
  // e.g. a buffer of 4 units as SQL_C_CHAR leaves 3 bytes of text.
  size_t room = size >= unit ? size - unit : 0;  // the driver keeps room for a terminator
  // If the indicator fits within room, the piece is whole and ind bytes are taken. Otherwise, when
  // it is longer or negative, the buffer is full and room bytes are taken; e.g. ind 16 with room 3
  // takes 3.
  size_t got = call.ind >= 0 && static_cast<size_t>(call.ind) <= room ? static_cast<size_t>(call.ind) : room;
  // Wide text is converted unit by unit to UTF-8, so that it compares with the expected texts.
  if (ctype == SQL_C_WCHAR)
    call.text = utf16_to_utf8(reinterpret_cast<const SQLWCHAR*>(buf.data()), got / unit);
  else
    call.text.assign(buf.data(), got);
  return call;
}

// The reading rule of the README: call until the indicator says the piece fitted the buffer
// (whatever the return code), or SQL_NULL_DATA, or SQL_NO_DATA.
std::optional<std::string> read_variant(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, size_t size) {
  // The pieces are joined in the order they arrive.
  std::string value;
  const size_t unit = ctype == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
  // At most 1000 calls; a column that never signals its end yields "<no end>".
  for (int calls = 0; calls < 1000; ++calls) {
    get_data_call call = get_data(stmt, col, ctype, size);
    // SQL_NO_DATA ends the value with what has been gathered, possibly nothing.
    if (call.rc == SQL_NO_DATA) return value;
    // A failing call gives "<error STATE>", which no expected text equals.
    if (!SQL_SUCCEEDED(call.rc)) return "<error " + call.state + ">";
    if (call.ind == SQL_NULL_DATA) return std::nullopt;
    value += call.text;
    // A piece fitted when ind plus one terminator unit is at most size; e.g. with 256 bytes as
    // SQL_C_CHAR, ind 255 fits and ind 256 does not. For a repeating base the first call already
    // fits, so its text is returned despite SQL_SUCCESS_WITH_INFO.
    if (call.ind >= 0 && static_cast<size_t>(call.ind) + unit <= size) return value;
  }
  return "<no end>";
}

// Reads every variant row once as SQL_C_WCHAR and once as SQL_C_CHAR, each pass on a fresh
// statement handle.
TEST(StandinVariant, EveryBaseTypeReadsAsItsTextThroughTheDriverQuirk) {
  auto s = open("fixture");
  for (SQLSMALLINT ctype : {SQL_C_WCHAR, SQL_C_CHAR}) {
    SCOPED_TRACE(ctype == SQL_C_WCHAR ? "SQL_C_WCHAR" : "SQL_C_CHAR");
    const size_t unit = ctype == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc(), &stmt);
    // The same column three times, so each way of reading starts on an untouched column of the
    // same row.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT v, v, v FROM dbo.variants", SQL_NTS)));
    SQLSMALLINT type = 0, digits = 0, nullable = 0, name_len = 0;
    SQLULEN size = 0;
    SQLCHAR name[32];
    SQLDescribeCol(stmt, 1, name, sizeof name, &name_len, &type, &size, &digits, &nullable);
    EXPECT_EQ(type, -150);  // SQL_SS_VARIANT
    // The size reported for the variant column must be 8000.
    EXPECT_EQ(size, 8000u);
    // Each case consumes one fetched row, so the table's row order must match variant_cases.
    for (const auto& c : variant_cases) {
      SCOPED_TRACE(c.base);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
      // Column 1: the first two calls, with room for every text.
      get_data_call first = get_data(stmt, 1, ctype, 256), second = get_data(stmt, 1, ctype, 256);
      // The NULL base: both calls report SQL_NULL_DATA.
      if (!c.text) {
        EXPECT_EQ(first.rc, SQL_SUCCESS);
        EXPECT_EQ(first.ind, SQL_NULL_DATA);
        EXPECT_EQ(second.ind, SQL_NULL_DATA) << "NULL again, not SQL_NO_DATA";
      } else {
        EXPECT_EQ(first.text, *c.text);
        // The indicator is the full length in bytes of the target type: UTF-16 bytes for
        // SQL_C_WCHAR and UTF-8 bytes for SQL_C_CHAR.
        EXPECT_EQ(first.ind, static_cast<SQLLEN>(ctype == SQL_C_WCHAR ? utf16_bytes(*c.text) : c.text->size()));
        // Repeating bases answer 01004 with the whole text on both calls; the others answer once
        // with SQL_SUCCESS and then with SQL_NO_DATA.
        if (c.repeats) {
          EXPECT_EQ(first.rc, SQL_SUCCESS_WITH_INFO);
          EXPECT_EQ(first.state, "01004");
          EXPECT_EQ(second.rc, SQL_SUCCESS_WITH_INFO);
          EXPECT_EQ(second.ind, first.ind);
          EXPECT_EQ(second.text, first.text) << "the same text again";
        } else {
          EXPECT_EQ(first.rc, SQL_SUCCESS);
          EXPECT_EQ(second.rc, SQL_NO_DATA);
        }
      }
      // Column 2: a buffer too small for the text. A repeating base gives the same first piece
      // on every call, so the rest can never be read in pieces.
      if (c.text && c.repeats && c.text->size() > 3) {
        // 4 units leave room for 3 units of text, hence substr(0, 3); both calls must give the
        // same piece and the same indicator.
        get_data_call a = get_data(stmt, 2, ctype, 4 * unit), b = get_data(stmt, 2, ctype, 4 * unit);
        EXPECT_EQ(a.text, c.text->substr(0, 3));
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.ind, a.ind);
      }
      // Column 3: the reading rule of the README.
      EXPECT_EQ(read_variant(stmt, 3, ctype, 256), c.text);
    }
    // The last row: 2000 characters, read in pieces like any nvarchar.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    std::string long_text;
    // 1000 repetitions of "ab": 2000 characters.
    for (int k = 0; k < 1000; ++k) long_text += "ab";
    // With 256 bytes per call the value arrives in several pieces; e.g. as SQL_C_CHAR, 255 bytes
    // per call give 7 full pieces and a last piece of 215.
    EXPECT_EQ(read_variant(stmt, 3, ctype, 256), std::optional<std::string>(long_text));
    // That was the last row, so one more fetch gives SQL_NO_DATA.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    // Freed at the end of each pass, so the second pass starts on a new handle.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

// Keys on varchar(300), nvarchar(450), binary(16) and varbinary(64); a unique constraint over
// two varchar(255) columns; foreign keys with names of 65, 100 and 128 characters.
TEST(StandinKeys, KeysOnLongTypesAndLongConstraintNamesAreReported) {
  // Prefixes of 18, 18 and 17 characters, padded to exactly 65, 100 and 128 characters; fk100 has
  // spaces in its name.
  const std::string fk65 = "FK_key_child_code_" + std::string(65 - 18, 'x');
  const std::string fk100 = "FK key child hash " + std::string(100 - 18, 'z');
  const std::string fk128 = "FK_key_child_a_b_" + std::string(128 - 17, 'y');
  auto s = open("fixture");

  struct pk_case {
    const char* table;
    const char* column;
    const char* name;  // a prefix for a name SQL Server makes
  };
  // key_nvarchar's key is named by the server, so only a prefix is given for it.
  const pk_case pks[] = {{"key_varchar", "code", "PK_key_varchar"},
                         {"key_nvarchar", "name", "PK__key_nvar__"},
                         {"key_binary", "hash", "PK_key_binary"},
                         {"key_varbinary", "token", "PK_key_varbinary"}};
  for (const auto& c : pks) {
    SCOPED_TRACE(c.table);
    odbc_result pk;
    ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
        [&](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS, (SQLCHAR*)c.table, SQL_NTS); },
        pk)))
        << describe(s->diagnostics);
    ASSERT_EQ(pk.rows.size(), 1u);
    EXPECT_EQ(pk.get(0, "COLUMN_NAME"), std::optional<std::string>(c.column));
    // Tests that PK_NAME starts with the expected name or prefix; a NULL name becomes empty and
    // fails.
    EXPECT_EQ(pk.get(0, "PK_NAME").value_or("").rfind(c.name, 0), 0u) << pk.get(0, "PK_NAME").value_or("NULL");
  }

  // The keys key_child holds, by name: referenced table, its columns, the key's columns, the
  // referenced index, UPDATE_RULE and DELETE_RULE (0 CASCADE, 1 NO ACTION).
  odbc_result fks;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS,
                              (SQLCHAR*)"key_child", SQL_NTS);
      },
      fks)))
      << describe(s->diagnostics);
  std::map<std::string, std::vector<std::string>> by_name;
  for (size_t k = 0; k < fks.rows.size(); ++k) {
    // Rows are grouped by FK_NAME, and a multi-column key appends seven fields per column row
    // after row; fk128, for example, has 14 entries.
    auto& row = by_name[fks.get(k, "FK_NAME").value_or("NULL")];
    for (const char* col :
         {"PKTABLE_NAME", "PKCOLUMN_NAME", "FKCOLUMN_NAME", "PK_NAME", "UPDATE_RULE", "DELETE_RULE", "KEY_SEQ"})
      row.push_back(fks.get(k, col).value_or("NULL"));
  }
  std::map<std::string, std::vector<std::string>> expected = {
      {fk65, {"key_varchar", "code", "code", "PK_key_varchar", "1", "1", "1"}},
      {fk128,
       {"key_varchar", "a", "a", "UQ_key_varchar_a_b", "1", "0", "1", "key_varchar", "b", "b", "UQ_key_varchar_a_b",
        "1", "0", "2"}},
      {fk100, {"key_binary", "hash", "hash", "PK_key_binary", "1", "1", "1"}},
      {"FK_key_child_token", {"key_varbinary", "token", "token", "PK_key_varbinary", "0", "1", "1"}},
  };
  // This key references the server-named key of key_nvarchar, so its PK_NAME is checked by prefix
  // and the entry removed before the rest is compared exactly.
  ASSERT_EQ(by_name.count("FK_key_child_name"), 1u);
  EXPECT_EQ(by_name["FK_key_child_name"][3].rfind("PK__key_nvar__", 0), 0u);
  by_name.erase("FK_key_child_name");
  EXPECT_EQ(by_name, expected);

  // The referenced side: both keys pointing at key_varchar, the 65- and the 128-character name.
  odbc_result referenced;
  ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
      [](SQLHSTMT h) {
        return SQLForeignKeys(h, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS, (SQLCHAR*)"key_varchar", SQL_NTS, nullptr, 0,
                              nullptr, 0, nullptr, 0);
      },
      referenced)))
      << describe(s->diagnostics);
  std::vector<std::string> names = column_of(referenced, "FK_NAME");
  // Sorted so the check does not depend on row order; fk128 appears twice, once per column, and
  // sorts before fk65.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{fk128, fk128, fk65}));

  // Indexes: unique first, clustered before the others, then by name; a key's columns in order.
  struct stats_case {
    const char* table;
    std::vector<std::string> index_names, types, columns, seqs;
  };
  // Index names are prefixes. In key_nvarchar the unique constraint is the clustered index (type
  // 1) and the primary key is not, and both names are made by the server.
  const stats_case stats[] = {
      {"key_varchar",
       {"NULL", "PK_key_varchar", "UQ_key_varchar_a_b", "UQ_key_varchar_a_b"},
       {"0", "1", "3", "3"},
       {"NULL", "code", "a", "b"},
       {"NULL", "1", "1", "2"}},
      {"key_nvarchar",
       {"NULL", "UQ__key_nvar__", "PK__key_nvar__"},
       {"0", "1", "3"},
       {"NULL", "hash", "name"},
       {"NULL", "1", "1"}},
      {"key_binary",
       {"NULL", "PK_key_binary", "UQ_key_binary_name", "UQ_key_binary_token"},
       {"0", "1", "3", "3"},
       {"NULL", "hash", "name", "token"},
       {"NULL", "1", "1", "1"}},
      {"key_varbinary",
       {"NULL", "PK_key_varbinary", "UQ_key_varbinary_code"},
       {"0", "1", "3"},
       {"NULL", "token", "code"},
       {"NULL", "1", "1"}},
  };
  for (const auto& c : stats) {
    SCOPED_TRACE(c.table);
    odbc_result r;
    ASSERT_TRUE(SQL_SUCCEEDED(s->catalogue(
        [&](SQLHSTMT h) {
          return SQLStatistics(h, nullptr, 0, (SQLCHAR*)"dbo", SQL_NTS, (SQLCHAR*)c.table, SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK);
        },
        r)))
        << describe(s->diagnostics);
    std::vector<std::string> names = column_of(r, "INDEX_NAME");
    ASSERT_EQ(names.size(), c.index_names.size());
    // Each index name must start with its expected prefix.
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k].rfind(c.index_names[k], 0), 0u) << names[k];
    EXPECT_EQ(column_of(r, "TYPE"), c.types);
    EXPECT_EQ(column_of(r, "COLUMN_NAME"), c.columns);
    EXPECT_EQ(column_of(r, "ORDINAL_POSITION"), c.seqs);
    std::vector<std::string> non_unique = column_of(r, "NON_UNIQUE");
    // Every index here is unique: all rows but the statistics row, whose NON_UNIQUE is NULL, hold
    // "0".
    EXPECT_EQ(std::count(non_unique.begin(), non_unique.end(), "0"), static_cast<long>(names.size() - 1));
  }
}

}  // namespace
}  // namespace standin
