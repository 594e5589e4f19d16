// The source side's logic that needs no server: connection strings, failure mapping, column
// descriptions, the cursor, value rules, defaults and names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "mss_engine.h"
#include "mss_table.h"
#include "mss_table_names.h"
#include "odb_connection.h"
#include "odb_exception.h"
#include "odb_record.h"
#include "odb_recordset.h"
#include "ole_types.h"

namespace {

// Reads a connection string back the way a driver does: NAME=VALUE pairs separated by ';'. A
// braced value ends, under the ODBC rule, at a '}' that is not doubled ("}}" is one '}'); under
// the FreeTDS driver's rule, at the first "};" (or the end), taken as it is.
std::map<std::string, std::string> parse_attributes(const std::string& text, bool freetds_rule) {
    // Keys map to their last value; a key seen twice is also reported as a test failure below, so
    // a value that leaked a second "Server=" or "PWD=" shows up.
    std::map<std::string, std::string> attributes;
    size_t pos = 0;
    // Each pass reads one NAME=VALUE pair; text after the last '=' that holds no further '=' is
    // dropped when the search at the top fails.
    while (pos < text.size()) {
        size_t eq = text.find('=', pos);
        if (eq == std::string::npos) break;
        std::string key = text.substr(pos, eq - pos);
        std::string value;
        pos = eq + 1;
        // Under the FreeTDS rule the value ends at the first "};" after the brace. Trace for
        // UID={x}y;Server={evil};: the "}y" does not match, so the value is "x}y;Server={evil",
        // the whole user name.
        if (pos < text.size() && text[pos] == '{' && freetds_rule) {
            size_t close = text.find("};", pos + 1);
            // No "};" means the value is taken to run to the final character, which is assumed to
            // be its closing brace: "a={bc}" gives close 5 and the value "bc".
            if (close == std::string::npos) close = text.size() - 1;
            value = text.substr(pos + 1, close - pos - 1);
            // This leaves pos on the ';' that follows the brace (or past the end), which the
            // separator step at the bottom of the loop skips.
            pos = close + 1;
        } else if (pos < text.size() && text[pos] == '{') {
            // Under the ODBC rule a doubled "}}" is one literal '}'. Trace for
            // PWD={p}}}};PWD={q};: p, then two '}' from the two pairs, then ";PWD={q" copied, and
            // the lone '}' before ';' closes the value "p}};PWD={q".
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] == '}') {
                    // A '}' that is the very last character cannot be doubled, so it closes the
                    // value.
                    if (pos + 1 < text.size() && text[pos + 1] == '}') {
                        value += '}';
                        ++pos;
                        continue;
                    }
                    // The closing brace is consumed, so pos lands on the ';' separator or on the
                    // end of the text.
                    ++pos;
                    break;
                }
                value += text[pos];
            }
        } else {
            // An unbraced value runs to the next ';' or to the end of the text, with no escaping.
            size_t end = text.find(';', pos);
            if (end == std::string::npos) end = text.size();
            value = text.substr(pos, end - pos);
            pos = end;
        }
        EXPECT_FALSE(attributes.count(key)) << "attribute given twice: " << key;
        attributes[key] = value;
        // Only one separator is skipped, so an empty pair such as ";;" would yield a key that
        // starts with ';'.
        if (pos < text.size() && text[pos] == ';') ++pos;
    }
    return attributes;
}

// Each case pairs the parameters with the exact text expected from odb_connection_string, so both
// the keyword order and the quoting are fixed.
struct connection_case {
    odb_connect_params params;
    std::string expected;
};

// The cases show the rules: FreeTDS gets "host,port" split into Server and Port, while the other
// drivers keep it whole. An empty database is left out. An integrated login sends
// Trusted_Connection instead of UID and PWD. FreeTDS passes the encryption word through as it is,
// while the others map off to Encrypt={no}, request to Encrypt={yes} with
// TrustServerCertificate={yes}, require to Encrypt={yes} with TrustServerCertificate={no}, and
// strict to Encrypt={strict}.
const connection_case connection_cases[] = {
    {{"FreeTDS", "127.0.0.1,1433", "", "sa", "pw", false, "", "", ""},
     "Driver={FreeTDS};Server={127.0.0.1};Port={1433};UID={sa};PWD={pw};ClientCharset={UTF-8};TDS_Version={7.4};"},
    {{"FreeTDS", "db.example\\SQLEXPRESS", "Northwind", "bob", "", false, "7.4", "", ""},
     "Driver={FreeTDS};Server={db.example\\SQLEXPRESS};Database={Northwind};UID={bob};PWD={};"
     "ClientCharset={UTF-8};TDS_Version={7.4};"},
    {{"FreeTDS", "host", "x", "", "", true, "", "", ""},
     "Driver={FreeTDS};Server={host};Database={x};Trusted_Connection={Yes};ClientCharset={UTF-8};"
     "TDS_Version={7.4};"},
    // A port and an instance name the same listener: the port alone goes, as the driver wants.
    // Encryption and the certificate authority go to the FreeTDS driver.
    {{"FreeTDS", " db.example\\SQLEXPRESS , 1500 ", "", "u", "p", false, "", "require", ""},
     "Driver={FreeTDS};Server={db.example};Port={1500};UID={u};PWD={p};ClientCharset={UTF-8};TDS_Version={7.4};"
     "Encryption={require};"},
    // The FreeTDS driver takes braces inside a value as they are; nothing can end it early. It is
    // always given a protocol version: its automatic choice ignores the login time-out.
    {{"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "h", "a}b", "x}y;Server={evil", "p}w;d={x}", false, "", "", ""},
     "Driver={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server={h};Database={a}b};UID={x}y;Server={evil};"
     "PWD={p}w;d={x}};ClientCharset={UTF-8};TDS_Version={7.4};"},
    // Drivers that follow the ODBC rule get "}" doubled. Microsoft's driver reads text as UTF-16
    // (no character set to ask for) and takes encryption in its own keywords.
    {{"ODBC Driver 18 for SQL Server", "host,1500", "", "u", "p", false, "7.4", "", ""},
     "Driver={ODBC Driver 18 for SQL Server};Server={host,1500};UID={u};PWD={p};"},
    {{"ODBC Driver 18 for SQL Server", "h", "a}b", "x};Server={evil", "p}};PWD={q", false, "", "", ""},
     "Driver={ODBC Driver 18 for SQL Server};Server={h};Database={a}}b};UID={x}};Server={evil};"
     "PWD={p}}}};PWD={q};"},
    {{"ODBC Driver 18 for SQL Server", "h", "", "u", "p", false, "", "off", ""},
     "Driver={ODBC Driver 18 for SQL Server};Server={h};UID={u};PWD={p};Encrypt={no};"},
    {{"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1", "h", "", "u", "p", false, "", "request", ""},
     "Driver={/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1};Server={h};UID={u};PWD={p};"
     "Encrypt={yes};TrustServerCertificate={yes};"},
    {{"ODBC Driver 17 for SQL Server", "h\\SALES", "", "u", "p", false, "", "require", ""},
     "Driver={ODBC Driver 17 for SQL Server};Server={h\\SALES};UID={u};PWD={p};Encrypt={yes};"
     "TrustServerCertificate={no};"},
    {{"ODBC Driver 18 for SQL Server", "h,1433", "", "", "", true, "", "strict", ""},
     "Driver={ODBC Driver 18 for SQL Server};Server={h,1433};Trusted_Connection={Yes};Encrypt={strict};"},
};

// This picks the reading rule for parse_attributes from the driver text alone, matching on either
// the driver name or its library file name.
bool freetds_rule(const odb_connect_params& params) {
    return params.driver.find("FreeTDS") != std::string::npos || params.driver.find("libtdsodbc") != std::string::npos;
}

// Two checks are made: the text must match byte for byte, and reading it back with the driver's
// own rule must return every value unchanged, braces and semicolons included.
TEST(ConnectionString, EveryValueQuotedAndReadBackUnchanged) {
    for (const connection_case& c : connection_cases) {
        SCOPED_TRACE(c.expected);
        std::string text = odb_connection_string(c.params);
        EXPECT_EQ(text, c.expected);
        // The reading rule must match the driver: the FreeTDS case "x}y;Server={evil" reads back
        // whole only under the FreeTDS rule.
        auto attributes = parse_attributes(text, freetds_rule(c.params));
        EXPECT_EQ(attributes["Driver"], c.params.driver);
        if (freetds_rule(c.params)) {
            EXPECT_EQ(attributes["ClientCharset"], "UTF-8");
        }
        if (!c.params.database.empty()) {
            EXPECT_EQ(attributes["Database"], c.params.database);
        }
        // Integrated logins carry no UID or PWD, so there is nothing to compare.
        if (!c.params.integrated) {
            EXPECT_EQ(attributes["UID"], c.params.user);
            EXPECT_EQ(attributes["PWD"], c.params.password);
        }
    }
}

// Under the FreeTDS rule a value cannot contain "};", because that pair always ends it. Such
// values must be refused whether they sit in the password or in the database name.
TEST(ConnectionString, AValueTheDriverCannotReadIsRefused) {
    for (std::string value : {"a};b", "};", "x};Server={evil"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(odb_connection_string({"FreeTDS", "h", "", "u", value, false, "", "", ""}), tk_exception);
        EXPECT_THROW(odb_connection_string({"FreeTDS", "h", value, "u", "p", false, "", "", ""}), tk_exception);
    }
}

// For each case the expected traced text is built from the plain text by masking the password's
// quoted form, then compared with the traced output.
TEST(ConnectionString, TracedFormHidesThePassword) {
    for (const connection_case& c : connection_cases) {
        SCOPED_TRACE(c.expected);
        std::string traced = odb_traced_connection_string(odb_connection_string(c.params));
        // An integrated login has no PWD, so the traced form equals the plain text.
        if (c.params.integrated) {
            EXPECT_EQ(traced, odb_connection_string(c.params));
            continue;
        }
        std::string expected = c.expected;
        // The quoted form includes its braces, so the mask replaces them too: "PWD={pw};" becomes
        // "PWD=***;".
        const std::string quoted =
            freetds_rule(c.params) ? odb_quote_value_freetds(c.params.password) : odb_quote_value(c.params.password);
        // The +4 skips "PWD=" so that the replacement starts at the opening brace.
        size_t start = expected.find("PWD=" + quoted) + 4;
        expected.replace(start, quoted.size(), "***");
        EXPECT_EQ(traced, expected);
    }
}

// An empty driver falls back to odb_default_driver, which must name something and must lead the
// text as its Driver value.
TEST(ConnectionString, DefaultDriverIsTheInstalledFreeTds) {
    std::string driver = odb_default_driver();
    EXPECT_FALSE(driver.empty());
    std::string text = odb_connection_string({"", "h", "", "u", "p", false, "", "", ""});
    EXPECT_EQ(text.find("Driver={" + driver + "};"), 0u) << text;
}

// Each case gives the diagnostic records a driver returned, the phase they came from, the result
// code expected, and the message the exception must carry.
TEST(Failure, DiagnosticsMapOntoTheMessageMapCodes) {
    struct test_case {
        const char* what;
        std::vector<odb_diag_record> records;
        odb_phase phase;
        uint32_t result;
        const char* message;
    };
    // The message is the first record's text with its leading bracketed tags removed. With no
    // records the message is "Unknown exception" and the result is odb_e_fail. A login refusal at
    // connect maps to odb_e_auth_failed, and a missing object or procedure, denied permission or
    // other statement error each maps to its own code.
    const test_case cases[] = {
        {"login refused",
         {{"42000", 18456, "[FreeTDS][SQL Server]Login failed for user 'bob'."},
          {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
         odb_phase::connect,
         odb_e_auth_failed,
         "Login failed for user 'bob'."},
        {"server not found",
         {{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"},
          {"08S01", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"}},
         odb_phase::connect,
         odb_e_fail,
         "Unable to connect to data source"},
        {"database cannot be opened",
         {{"42000", 4060, "[FreeTDS][SQL Server]Cannot open database \"nope\" requested by the login."}},
         odb_phase::connect,
         odb_e_fail,
         "Cannot open database \"nope\" requested by the login."},
        {"missing object",
         {{"42S02", 208, "[FreeTDS][SQL Server]Invalid object name 'x'."}},
         odb_phase::statement,
         odb_e_no_table,
         "Invalid object name 'x'."},
        {"missing procedure",
         {{"42000", 2812, "Could not find stored procedure 'p'."}},
         odb_phase::statement,
         odb_e_no_table,
         "Could not find stored procedure 'p'."},
        {"permission denied",
         {{"42000", 229, "The SELECT permission was denied on the object 't'."}},
         odb_phase::statement,
         odb_e_permission_denied,
         "The SELECT permission was denied on the object 't'."},
        {"other statement error",
         {{"42000", 102, "Incorrect syntax near 'x'."}},
         odb_phase::statement,
         odb_e_errors_in_command,
         "Incorrect syntax near 'x'."},
        {"no records at all", {}, odb_phase::connect, odb_e_fail, "Unknown exception"},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mapping depends on the phase: the same records could map differently at connect than
        // in a statement.
        uint32_t result = odb_map_result(c.records, c.phase);
        EXPECT_EQ(result, c.result);
        odb_exception failure(result, c.records);
        // The exception code keeps only the low 16 bits of the result, with 0x80000 set above
        // them: low bits 0x1234 give 0x81234.
        EXPECT_EQ(failure.code, static_cast<int32_t>(0x80000 | (c.result & 0xFFFF)));
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.level, 0);
    }
}

// A failure of the link is told from a failure the server reported, whatever the result code.
TEST(Failure, LinkFailuresAreClassedAsLostConnections) {
    using k = tk_error_class;
    // Each case lists the records a driver returned and the class the failure must be given.
    struct test_case {
        const char* what;
        std::vector<odb_diag_record> records;
        tk_error_class error_class;
    };
    // In these cases a record with sqlstate 08S01, HYT00 or HYT01, or an 01000 with native code
    // 20017 or 20004, makes the failure connection_lost even when it is not the first record. An
    // 08001 on its own, a plain 01000 message, HY000 and an empty list all stay other.
    const test_case cases[] = {
        {"link broken", {{"08S01", 0, "[FreeTDS][SQL Server]Communication link failure"}}, k::connection_lost},
        {"server not found",
         {{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"},
          {"08S01", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"}},
         k::connection_lost},
        {"no answer in time", {{"HYT00", 0, "[FreeTDS][SQL Server]Timeout expired"}}, k::connection_lost},
        {"login timed out",
         {{"HYT00", 0, "[FreeTDS][SQL Server]Timeout expired"},
          {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
         k::connection_lost},
        {"connection time-out", {{"HYT01", 0, "Connection timeout expired"}}, k::connection_lost},
        {"server closed the connection",
         {{"01000", 20017, "[FreeTDS][SQL Server]Unexpected EOF from the server"}},
         k::connection_lost},
        {"read failed", {{"01000", 20004, "[FreeTDS][SQL Server]Read from the server failed"}}, k::connection_lost},
        {"a message, then the link broke",
         {{"01000", 5701, "[FreeTDS][SQL Server]Changed database context to 'x'."},
          {"08S01", 0, "[FreeTDS][SQL Server]Communication link failure"}},
         k::connection_lost},
        {"login refused",
         {{"42000", 18456, "[FreeTDS][SQL Server]Login failed for user 'bob'."},
          {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
         k::other},
        {"database cannot be opened",
         {{"42000", 4060, "[FreeTDS][SQL Server]Cannot open database \"nope\" requested by the login."},
          {"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"}},
         k::other},
        {"missing object", {{"42S02", 208, "[FreeTDS][SQL Server]Invalid object name 'x'."}}, k::other},
        {"a message alone", {{"01000", 5701, "Changed database context to 'x'."}}, k::other},
        {"general error", {{"HY000", 0, "[FreeTDS][SQL Server]Could not change database"}}, k::other},
        {"no records at all", {}, k::other},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(odb_error_class_of(c.records), c.error_class);
        // The statement phase is used for every case, to show that the class comes from the
        // records and not from the mapped result.
        const uint32_t result = odb_map_result(c.records, odb_phase::statement);
        odb_exception failure(result, c.records);
        EXPECT_EQ(failure.error_class, c.error_class);
        // The exception's sqlstate is the first record's, or empty when there are no records.
        EXPECT_EQ(failure.sqlstate, c.records.empty() ? "" : c.records.front().sqlstate);
        EXPECT_EQ(failure.result, result);  // the class changes no result code
    }
}

// Each case gives what the driver reports for a column (SQL type, size, decimal digits, type name)
// and the provider type, byte size and variant type expected.
TEST(ColumnInfo, DriverDescriptionsBecomeProviderTypesAndSizes) {
    struct test_case {
        SQLSMALLINT sql_type;
        SQLULEN size;
        SQLSMALLINT digits;
        const char* type_name;
        uint16_t dbtype;
        uint32_t dbsize;
        uint16_t vartype;
    };
    // The cases show how sizes and names pick types. SQL_FLOAT of precision 24 becomes a 4-byte
    // real and 53 an 8-byte float. SQL_DECIMAL named money or smallmoney becomes currency. NUMERIC
    // is always 19 bytes. Long or max-length text and binary, xml, sql_variant and user-defined
    // types get size 0. datetimeoffset is read as 34 wide characters. A GUID is 16 bytes.
    const test_case cases[] = {
        {SQL_BIT, 1, 0, "bit", DBTYPE_BOOL, 2, VT_BOOL},
        {SQL_TINYINT, 3, 0, "tinyint", DBTYPE_UI1, 1, VT_UI1},
        {SQL_SMALLINT, 5, 0, "smallint", DBTYPE_I2, 2, VT_I2},
        {SQL_INTEGER, 10, 0, "int", DBTYPE_I4, 4, VT_I4},
        {SQL_BIGINT, 19, 0, "bigint", DBTYPE_I8, 8, VT_I8},
        {SQL_REAL, 24, 0, "real", DBTYPE_R4, 4, VT_R4},
        {SQL_DOUBLE, 53, 0, "float", DBTYPE_R8, 8, VT_R8},
        {SQL_FLOAT, 24, 0, "real", DBTYPE_R4, 4, VT_R4},
        {SQL_FLOAT, 53, 0, "float", DBTYPE_R8, 8, VT_R8},
        {SQL_DECIMAL, 19, 4, "money", DBTYPE_CY, 8, VT_CY},
        {SQL_DECIMAL, 10, 4, "smallmoney", DBTYPE_CY, 8, VT_CY},
        {SQL_NUMERIC, 10, 2, "decimal", DBTYPE_NUMERIC, 19, VT_DECIMAL},
        {SQL_NUMERIC, 38, 10, "numeric", DBTYPE_NUMERIC, 19, VT_DECIMAL},
        {SQL_TYPE_TIMESTAMP, 23, 3, "datetime", DBTYPE_DBTIMESTAMP, 16, VT_DATE},
        {SQL_TYPE_TIMESTAMP, 16, 0, "datetime", DBTYPE_DBTIMESTAMP, 16, VT_DATE},
        {SQL_TYPE_DATE, 10, 0, "date", DBTYPE_DBTIMESTAMP, 16, VT_DATE},
        {odb_sql_ss_time2, 16, 7, "time", DBTYPE_DBTIMESTAMP, 16, VT_DATE},
        {odb_sql_ss_timestampoffset, 34, 7, "datetimeoffset", DBTYPE_WSTR, 34, VT_BSTR},
        {SQL_CHAR, 10, 0, "char", DBTYPE_STR, 10, VT_BSTR},
        {SQL_VARCHAR, 50, 0, "varchar", DBTYPE_STR, 50, VT_BSTR},
        {SQL_VARCHAR, 0, 0, "varchar", DBTYPE_STR, 0, VT_BSTR},
        {SQL_LONGVARCHAR, 2147483647, 0, "text", DBTYPE_STR, 0, VT_BSTR},
        {SQL_WCHAR, 5, 0, "nchar", DBTYPE_WSTR, 5, VT_BSTR},
        {SQL_WVARCHAR, 50, 0, "nvarchar", DBTYPE_WSTR, 50, VT_BSTR},
        {SQL_WVARCHAR, 0, 0, "nvarchar", DBTYPE_WSTR, 0, VT_BSTR},
        {SQL_WLONGVARCHAR, 1073741823, 0, "ntext", DBTYPE_WSTR, 0, VT_BSTR},
        {odb_sql_ss_xml, 0, 0, "xml", DBTYPE_WSTR, 0, VT_BSTR},
        {SQL_WLONGVARCHAR, 1073741823, 0, "xml", DBTYPE_WSTR, 0, VT_BSTR},
        {SQL_BINARY, 4, 0, "binary", DBTYPE_BYTES, 4, VT_BLOB},
        {SQL_VARBINARY, 16, 0, "varbinary", DBTYPE_BYTES, 16, VT_BLOB},
        {SQL_VARBINARY, 0, 0, "varbinary", DBTYPE_BYTES, 0, VT_BLOB},
        {SQL_LONGVARBINARY, 2147483647, 0, "image", DBTYPE_BYTES, 0, VT_BLOB},
        {SQL_BINARY, 8, 0, "timestamp", DBTYPE_BYTES, 8, VT_BLOB},
        {SQL_GUID, 36, 0, "uniqueidentifier", DBTYPE_GUID, 16, VT_BLOB},
        {odb_sql_ss_variant, 8000, 0, "sql_variant", DBTYPE_WSTR, 0, VT_BSTR},  // read as the value's text
        {odb_sql_ss_udt, 0, 0, "hierarchyid", DBTYPE_BYTES, 0, VT_BLOB},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(std::string(c.type_name) + " " + std::to_string(c.sql_type));
        odb_column_info column;
        odb_describe_column(column, c.sql_type, c.size, c.digits, c.type_name);
        EXPECT_EQ(column.dbtype, c.dbtype);
        EXPECT_EQ(column.size, c.dbsize);
        // get_vartype is called on the class itself, so it depends only on the provider type.
        EXPECT_EQ(odb_record::get_vartype(column.dbtype), c.vartype);
        // Precision and scale are checked only for NUMERIC: they must equal the driver's size and
        // digits, as with 38 and 10.
        if (c.dbtype == DBTYPE_NUMERIC) {
            EXPECT_EQ(column.precision, c.size);
            EXPECT_EQ(column.scale, c.digits);
        }
    }
}

// This builds a column description by hand. The native type matters only where a test needs the
// server's own type name, as the date cases do.
odb_column_info column_of(const char* name, uint16_t dbtype, uint32_t size = 0, bool nullable = true,
                          const char* native_type = "") {
    odb_column_info column;
    column.name = name;
    column.native_type = native_type;
    column.dbtype = dbtype;
    column.size = size;
    // Nullable is the default, so fields built here have b_not_null false unless a test asks
    // otherwise.
    column.flags = nullable ? odb_column_nullable : 0;
    return column;
}

// A text cell carries the value as the driver's characters; odb_record converts it according to
// the column type.
odb_cell text(std::string value) {
    odb_cell cell;
    cell.is_null = false;
    cell.data = std::move(value);
    return cell;
}

// A number cell fills only the double member, which is how R4 and R8 columns are fed in these
// tests.
odb_cell number(double value) {
    odb_cell cell;
    cell.is_null = false;
    cell.number = value;
    return cell;
}

// A recordset over `count` rows of one int column holding 0, 1, 2, ...
std::unique_ptr<odb_recordset> numbered_rows(int count) {
    // Each row holds its index as text in an I4 column, so that current() can compare positions by
    // value.
    auto rows = std::make_unique<odb_memory_rowset>();
    rows->columns.push_back(column_of("n", DBTYPE_I4, 4));
    for (int row_idx = 0; row_idx < count; ++row_idx) rows->rows.push_back({text(std::to_string(row_idx))});
    return std::make_unique<odb_recordset>(std::move(rows));
}

// This reads field 0 of the record at the cursor as an integer, so a test can tell which row the
// cursor is on.
int current(odb_recordset& rows) { return static_cast<int>((*rows.get_item())[0].get_int()); }

// Rows are fetched in batches of at most five: 12 rows give 5, 5, 2; 7 rows give 5, 2; no rows
// give no batch and the cursor is at the end straight after reset.
TEST(Cursor, ReadsBatchesOfFiveToTheEndOfTheRows) {
    for (int count : {0, 1, 5, 7, 12}) {
        SCOPED_TRACE(count);
        auto rows = numbered_rows(count);
        std::vector<uint32_t> batches;
        int seen = 0;
        rows->reset();
        // The first batch is loaded by reset, so its size is recorded before any move.
        if (!rows->is_eof()) batches.push_back(rows->cached);
        while (!rows->is_eof()) {
            // position counts rows across batches, while local_pos is the index within the current
            // batch.
            EXPECT_EQ(rows->position, seen);
            EXPECT_EQ(current(*rows), seen);
            ++seen;
            // This must be computed before next(): when the cursor sits on a batch's last row, the
            // move loads the following batch, and that batch's size is then recorded.
            bool last_of_batch = static_cast<uint32_t>(rows->local_pos) + 1 == rows->cached;
            rows->next();
            if (last_of_batch && !rows->is_eof()) batches.push_back(rows->cached);
        }
        EXPECT_EQ(seen, count);
        if (count == 12) {
            EXPECT_EQ(batches, (std::vector<uint32_t>{5, 5, 2}));
        }
        if (count == 7) {
            EXPECT_EQ(batches, (std::vector<uint32_t>{5, 2}));
        }
        // A second reset reads the same rows again, also when the first was not followed by a move.
        rows->reset();
        // Two resets in a row must not skip or repeat any row of the following walk.
        rows->reset();
        int again = 0;
        for (; !rows->is_eof(); rows->next()) EXPECT_EQ(current(*rows), again++);
        EXPECT_EQ(again, count);
    }
}

// This test checks that prev() followed by next() returns to the same row, and that the rest of
// the walk is unaffected.
TEST(Cursor, PrevLetsNextDeliverTheSameRecordAgain) {
    // After reading `before` rows, prev then next must give the same row again, including across
    // a batch boundary and at the very first row; the walk then goes on unchanged.
    for (int before : {0, 1, 3, 4, 5, 6, 10, 11}) {
        SCOPED_TRACE(before);
        auto rows = numbered_rows(12);
        rows->reset();
        // Values 4 and 5 put the cursor on either side of the first batch boundary, and 10 and 11
        // on rows of the last, partial batch.
        for (int step = 0; step < before; ++step) rows->next();
        ASSERT_EQ(current(*rows), before);
        rows->prev();
        rows->next();
        EXPECT_FALSE(rows->is_eof());
        EXPECT_EQ(current(*rows), before);
        int expected = before;
        for (; !rows->is_eof(); rows->next()) EXPECT_EQ(current(*rows), expected++);
        EXPECT_EQ(expected, 12);
    }
}

TEST(Cursor, TheEndIsWhereTheRowsEndWhateverTheCount) {
    // The count read at the start serves progress only: fewer rows than counted end the table
    // without an error, and rows beyond the count are still read.
    for (int counted : {0, 3, 12}) {
        SCOPED_TRACE(counted);
        auto rows = numbered_rows(7);
        // rec_count is overwritten with a count smaller than, equal to, or larger than the seven
        // real rows; the walk must still see exactly seven.
        rows->rec_count = counted;
        int seen = 0;
        for (rows->reset(); !rows->is_eof(); rows->next()) EXPECT_EQ(current(*rows), seen++);
        EXPECT_EQ(seen, 7);
    }
}

// A result set is read-only: appending a record raises tk_mail_assertion.
TEST(Cursor, ResultSetsCannotBeWritten) {
    auto rows = numbered_rows(1);
    udb_record record;
    EXPECT_THROW(rows->append_record(record), tk_mail_assertion);
}

// The field descriptors in schema are built from the column descriptions when the recordset is
// constructed.
TEST(Schema, ColumnDescriptionsBecomeFieldDescriptors) {
    auto rowset = std::make_unique<odb_memory_rowset>();
    odb_column_info amount = column_of("amount", DBTYPE_NUMERIC, 19, false);
    amount.precision = 10;
    amount.scale = 2;
    rowset->columns = {column_of("id", DBTYPE_I4, 4, false), amount,
                       column_of("name", DBTYPE_WSTR, 40),   column_of("guid", DBTYPE_GUID, 16),
                       column_of("data", DBTYPE_BYTES, 16),  column_of("when", DBTYPE_DBTIMESTAMP, 16)};
    odb_recordset rows(std::move(rowset));
    ASSERT_EQ(rows.schema.size(), 6u);
    struct expected {
        uint16_t vartype;
        uint32_t size;
        bool not_null;
        uint32_t reserved;
    };
    // The cases show how descriptors are filled. reserved holds precision*256+scale for decimals,
    // so 10 and 2 give 2562, and it is 1 for the GUID and date columns. GUID and byte columns get
    // size 0. A column without the nullable flag is not_null.
    const expected fields[] = {{VT_I4, 4, true, 0},     {VT_DECIMAL, 19, true, 10 * 256 + 2},
                               {VT_BSTR, 40, false, 0}, {VT_BLOB, 0, false, 1},
                               {VT_BLOB, 0, false, 0},  {VT_DATE, 16, false, 1}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows.schema[i].name);
        EXPECT_EQ(rows.schema[i].vartype, fields[i].vartype);
        EXPECT_EQ(rows.schema[i].size, fields[i].size);
        EXPECT_EQ(rows.schema[i].b_not_null, fields[i].not_null);
        EXPECT_EQ(rows.schema[i].reserved, fields[i].reserved);
        // No column built from a description is ever marked automatic.
        EXPECT_FALSE(rows.schema[i].b_auto);
    }
}

TEST(Values, EachColumnTypeGivesItsValue) {
    struct test_case {
        const char* what;
        odb_column_info column;
        odb_cell cell;
        uint16_t vartype;
        std::string printed;
    };
    // A default-constructed cell is used as the NULL cell; every NULL case expects VT_EMPTY.
    odb_cell null_cell;
    // The cases show the value rules. Empty text is an empty string in a text column but VT_EMPTY
    // in an int column. Money accepts a comma as the decimal point, drops trailing zeros, rounds a
    // fifth decimal (0.00005 to 0.0001) and becomes empty one past its largest value. Decimals
    // keep their trailing zeros. Real prints nine significant digits and float seventeen. A time
    // alone prints with a zero date. A date at midnight prints without its time. Binary values and
    // GUIDs print as upper-case hex with dashes and braces removed.
    const test_case cases[] = {
        {"NULL int", column_of("c", DBTYPE_I4, 4), null_cell, VT_EMPTY, ""},
        {"NULL text", column_of("c", DBTYPE_WSTR, 10), null_cell, VT_EMPTY, ""},
        {"NULL date", column_of("c", DBTYPE_DBTIMESTAMP, 16), null_cell, VT_EMPTY, ""},
        {"empty text", column_of("c", DBTYPE_STR, 10), text(""), VT_BSTR, ""},
        {"empty int text", column_of("c", DBTYPE_I4, 4), text(""), VT_EMPTY, ""},
        {"text with NUL", column_of("c", DBTYPE_WSTR, 10), text(std::string("a\0b", 3)), VT_BSTR,
         std::string("a\0b", 3)},
        {"unicode text", column_of("c", DBTYPE_WSTR, 10), text("h\xC3\xA9llo \xCE\xA9"), VT_BSTR,
         "h\xC3\xA9llo \xCE\xA9"},
        {"int", column_of("c", DBTYPE_I4, 4), text("-2147483648"), VT_I4, "-2147483648"},
        {"tinyint", column_of("c", DBTYPE_UI1, 1), text("255"), VT_UI1, "255"},
        {"bigint", column_of("c", DBTYPE_I8, 8), text("9007199254740993"), VT_I8, "9007199254740993"},
        {"bit", column_of("c", DBTYPE_BOOL, 2), text("1"), VT_BOOL, "1"},
        {"money", column_of("c", DBTYPE_CY, 8), text("12.3400"), VT_CY, "12.34"},
        {"money with comma", column_of("c", DBTYPE_CY, 8), text("12,3400"), VT_CY, "12.34"},
        {"negative money", column_of("c", DBTYPE_CY, 8), text("-92233720368.5477"), VT_CY, "-92233720368.5477"},
        {"largest money", column_of("c", DBTYPE_CY, 8), text("922337203685477.5807"), VT_CY, "922337203685477.5807"},
        {"smallest money", column_of("c", DBTYPE_CY, 8), text("-922337203685477.5808"), VT_CY, "-922337203685477.5808"},
        {"money past the largest", column_of("c", DBTYPE_CY, 8), text("922337203685477.5808"), VT_EMPTY, ""},
        {"money of five decimals", column_of("c", DBTYPE_CY, 8), text("0.00005"), VT_CY, "0.0001"},
        {"money without decimals", column_of("c", DBTYPE_CY, 8), text("7"), VT_CY, "7"},
        {"decimal", column_of("c", DBTYPE_NUMERIC, 19), text("12345678.90"), VT_DECIMAL, "12345678.90"},
        {"small decimal", column_of("c", DBTYPE_NUMERIC, 19), text("-0.05"), VT_DECIMAL, "-0.05"},
        {"real", column_of("c", DBTYPE_R4, 4), number(3.1400001049041748), VT_R4, "3.14000010e+00"},
        {"float", column_of("c", DBTYPE_R8, 8), number(0.1), VT_R8, "1.0000000000000001e-01"},
        {"datetime", column_of("c", DBTYPE_DBTIMESTAMP, 16), text("2020-02-29 13:45:30.123"), VT_DATE,
         "2020-02-29 13:45:30"},
        {"date", column_of("c", DBTYPE_DBTIMESTAMP, 16), text("2020-02-29"), VT_DATE, "2020-02-29"},
        {"time", column_of("c", DBTYPE_DBTIMESTAMP, 16), text("13:45:30.1234560"), VT_DATE, "0000-00-00 13:45:30"},
        // 1899-12-30, day 0 of automation dates, is a date in SQL Server like any other: every type
        // keeps it.
        {"datetime 1899-12-30", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "datetime"),
         text("1899-12-30 10:20:30.000"), VT_DATE, "1899-12-30 10:20:30"},
        {"datetime 1899-12-30 at midnight", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "datetime"),
         text("1899-12-30 00:00:00.000"), VT_DATE, "1899-12-30"},
        {"date 1899-12-30", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "date"), text("1899-12-30"), VT_DATE,
         "1899-12-30"},
        {"datetime2 1899-12-30", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "datetime2"),
         text("1899-12-30 10:20:30.0000000"), VT_DATE, "1899-12-30 10:20:30"},
        // Printed rounded, never past the end of the day.
        {"end of time", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "datetime2"), text("9999-12-31 23:59:59.9999999"),
         VT_DATE, "9999-12-31 23:59:59"},
        {"end of day", column_of("c", DBTYPE_DBTIMESTAMP, 16, true, "time"), text("23:59:59.5000000"), VT_DATE,
         "0000-00-00 23:59:59"},
        {"datetimeoffset", column_of("c", DBTYPE_WSTR, 34), text("2020-02-29 13:45:30.5000000 +05:30"), VT_BSTR,
         "2020-02-29 13:45:30.5000000 +05:30"},
        {"binary", column_of("c", DBTYPE_BYTES, 16), text(std::string("\x01\x00\xFF", 3)), VT_BYTE_ARRAY, "0x0100FF"},
        {"empty binary", column_of("c", DBTYPE_BYTES, 16), text(""), VT_BYTE_ARRAY, ""},
        {"guid", column_of("c", DBTYPE_GUID, 16), text("6F9619FF-8B86-D011-B42D-00C04FC964FF"), VT_BYTE_ARRAY,
         "0x6F9619FF8B86D011B42D00C04FC964FF"},
        {"guid lower case", column_of("c", DBTYPE_GUID, 16), text("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"),
         VT_BYTE_ARRAY, "0x6F9619FF8B86D011B42D00C04FC964FF"},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is built from one column and one cell; it must carry the column's name and a
        // value of the expected type.
        odb_record record({c.column}, {c.cell});
        ASSERT_EQ(record.size(), 1u);
        EXPECT_EQ(record[0].name, "c");
        EXPECT_EQ(record[0].get_vartype(), c.vartype);
        EXPECT_EQ(record[0].to_string(), c.printed);
        // A record used again for a later row holds that row's value, whatever it held before.
        std::vector<odb_cell> cells{c.cell};
        // Each earlier value (NULL, a 300-character text, a short number, or the same value) is
        // loaded first, so leftovers from it would show up after the refill.
        for (const odb_cell& before : {null_cell, text(std::string(300, 'x')), text("1"), c.cell}) {
            std::vector<odb_cell> earlier{before};
            odb_record reused({c.column}, earlier);
            // The cells are set again before each refill, because refill trades text buffers with
            // the cells and leaves them holding other data.
            cells = {c.cell};
            reused.refill({c.column}, cells);
            EXPECT_EQ(reused[0].name, "c");
            EXPECT_EQ(reused[0].get_vartype(), c.vartype);
            EXPECT_EQ(reused[0].to_string(), c.printed);
            // The refilled field must report the same size as a freshly built one, so a size left
            // over from the earlier value would fail here.
            EXPECT_EQ(reused[0].size, record[0].size);
        }
    }
    // Texts trade buffers with their cells row after row: each row's value whole, none of an
    // earlier one's bytes left over, and a long buffer not kept for the rows after.
    {
        const odb_column_info column = column_of("c", DBTYPE_WSTR, 0);
        std::vector<odb_cell> cells{text("first")};
        odb_record record({column}, cells);
        // The sequence moves from a 5000-byte text to shorter, empty, NUL-holding and mid-length
        // values, so any stale tail or kept buffer would show.
        for (const std::string& value : {std::string(5000, 'L'), std::string("short"), std::string(),
                                         std::string("a\0b", 3), std::string(300, 'M'), std::string("z")}) {
            // The cell is rebuilt every row, because after a refill it holds whatever buffer the
            // record handed back.
            cells = {text(value)};
            record.refill({column}, cells);
            ASSERT_EQ(record[0].get_vartype(), VT_BSTR);
            EXPECT_EQ(record[0].get_text(), value);
            // Whatever buffer the refill hands back to the cell holds at most 256 bytes of
            // capacity, even right after the 5000-byte row.
            EXPECT_LE(cells[0].data.capacity(), 256u);
        }
        // A NULL row must clear the text to VT_EMPTY, and the text row after it must read back
        // whole.
        cells = {null_cell};
        record.refill({column}, cells);
        EXPECT_EQ(record[0].get_vartype(), VT_EMPTY);
        cells = {text("back")};
        record.refill({column}, cells);
        EXPECT_EQ(record[0].get_text(), "back");
    }
    // Every bit of a float and a double survives.
    float f = 0.1f;
    // A double near 1e300 that needs all 17 digits must come back bit for bit through the number
    // cell.
    double d = 1.0000000000000001e+300;
    odb_record exact({column_of("f", DBTYPE_R4, 4), column_of("d", DBTYPE_R8, 8)}, {number(f), number(d)});
    // The float is compared after narrowing the stored double back, so no precision is lost on the
    // way in.
    EXPECT_EQ(static_cast<float>(exact[0].get_double()), f);
    EXPECT_EQ(exact[1].get_double(), d);
    // Date and time values keep every digit of their fraction for a target that stores them.
    odb_record fine({column_of("t", DBTYPE_DBTIMESTAMP, 16, true, "datetime2")}, {text("2020-02-29 13:45:30.1234567")});
    EXPECT_EQ(fine[0].st.wSecond, 30);
    EXPECT_EQ(fine[0].st.fraction_100ns, 1234567u);
    EXPECT_EQ(fine[0].st.wMilliseconds, 123);
    // Year 1 is accepted without padding, and a single 100-nanosecond tick survives.
    EXPECT_EQ(odb_read_timestamp("1-01-01 00:00:00.0000001")->wYear, 1);
    EXPECT_EQ(odb_read_timestamp("1-01-01 00:00:00.0000001")->fraction_100ns, 1u);
    // These are rejected: a day past the end of February, hour 24, more than seven fraction
    // digits, a 'T' between date and time, and a date without dashes.
    for (const char* bad :
         {"2020-02-30", "2020-02-29 24:00:00", "13:45:30.1234567890", "2020-02-29T13:45:30", "20200229"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(odb_read_timestamp(bad).has_value());
    }
    // A binary field's size is the delivered length, whatever the declared size.
    odb_record binary({column_of("b", DBTYPE_BYTES, 100)}, {text("abc")});
    // Three delivered bytes give size 3 even though the column declares 100.
    EXPECT_EQ(binary[0].size, 3);
}

// Each case gives a field's variant type, the server's default text, and the default kind, value
// type and printed value expected.
TEST(Defaults, ServerDefaultTextsGiveTheirValues) {
    struct test_case {
        uint16_t type;
        const char* text;
        t_def_kind kind;
        uint16_t vartype;
        std::string printed;
    };
    using k = t_def_kind;
    // The cases show the default rules. Wrapping parentheses are removed. Doubled quotes become
    // one quote and an N prefix is dropped. NULL is its own kind. getdate and sysdatetime give
    // current_time, getutcdate gives utc_time and newid gives new_guid. Any other call, any
    // arithmetic and an unbalanced "(" give an expression with no value. A date written without
    // dashes is still read as a date here.
    const test_case cases[] = {
        {VT_I4, "((0))", k::value, VT_I4, "0"},
        {VT_I4, "((-1))", k::value, VT_I4, "-1"},
        {VT_BOOL, "(1)", k::value, VT_BOOL, "1"},
        {VT_BSTR, "('abc')", k::value, VT_BSTR, "abc"},
        {VT_BSTR, "('it''s')", k::value, VT_BSTR, "it's"},
        {VT_BSTR, "(N'abc')", k::value, VT_BSTR, "abc"},
        {VT_BSTR, "('')", k::value, VT_BSTR, ""},
        {VT_BSTR, "('(a)')", k::value, VT_BSTR, "(a)"},
        {VT_BSTR, "(NULL)", k::null, VT_EMPTY, ""},
        {VT_I4, "(NULL)", k::null, VT_EMPTY, ""},
        {VT_BSTR, "(user_name())", k::expression, VT_EMPTY, ""},
        {VT_I4, "((1)+(2))", k::expression, VT_EMPTY, ""},
        {VT_BSTR, "('a'+'b')", k::expression, VT_EMPTY, ""},
        {VT_DATE, "(getdate())", k::current_time, VT_EMPTY, ""},
        {VT_DATE, "(sysdatetime())", k::current_time, VT_EMPTY, ""},
        {VT_DATE, "(getutcdate())", k::utc_time, VT_EMPTY, ""},
        {VT_DATE, "('20051231')", k::value, VT_DATE, "2005-12-31"},
        {VT_DATE, "('2005-12-31 10:20:30')", k::value, VT_DATE, "2005-12-31 10:20:30"},
        {VT_DECIMAL, "((1.50))", k::value, VT_DECIMAL, "1.50"},
        {VT_CY, "((0))", k::value, VT_CY, "0"},
        {VT_BLOB, "(newid())", k::new_guid, VT_EMPTY, ""},
        {VT_BLOB, "(0x0A1B)", k::value, VT_BYTE_ARRAY, "0x0A1B"},
        {VT_I4, "(", k::expression, VT_EMPTY, ""},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        mss_table::default_value def = mss_table::read_default(c.type, c.text);
        EXPECT_EQ(def.kind, c.kind);
        EXPECT_EQ(def.value.get_vartype(), c.vartype);
        EXPECT_EQ(def.value.to_string(), c.printed);
    }
    // An expression keeps its text without the wrapping parentheses, so it can be given back to
    // the server as written.
    EXPECT_EQ(mss_table::read_default(VT_BSTR, "(user_name())").text, "user_name()");
}

// This test checks that bracketed names are built and split back without loss, and that malformed
// full names are refused.
TEST(Names, BracketsQuoteEveryNameAndSplitBack) {
    struct test_case {
        std::string owner;
        std::string table;
        std::string full;
    };
    // A ']' inside a name is doubled, so "x].[y" becomes "[x]].[y]" and does not split at its dot.
    const test_case cases[] = {
        {"dbo", "Order Details", "[dbo].[Order Details]"},
        {"", "Order Details", "[Order Details]"},
        {"dbo", "a]b", "[dbo].[a]]b]"},
        {"we]ird", "x].[y", "[we]]ird].[x]].[y]"},
        {"", "]", "[]]]"},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.full);
        std::string full = mss_engine::bracket_name(c.table);
        if (!c.owner.empty()) full = mss_engine::bracket_name(c.owner) + "." + full;
        EXPECT_EQ(full, c.full);
        // split_full_name returns the table first and the owner second; a name without an owner
        // gives an empty owner.
        auto [table, owner] = mss_table::split_full_name(full);
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(owner, c.owner);
    }
    // Refused names are: an empty text, an empty bracketed name, unbracketed parts, an unclosed
    // bracket, and text after a closing bracket.
    for (const char* bad : {"", "[]", "dbo.t", "[t", "[a]x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(mss_table::split_full_name(bad), tk_mail_assertion);
    }
}

// Names reach the catalogue as N'' literals; where it takes LIKE patterns every pattern
// character of the name stands in brackets, so the pattern matches the name alone.
TEST(Names, LiteralsAndPatternsOfNames) {
    struct test_case {
        std::string name;
        std::string literal;
        std::string pattern;
    };
    // A literal only doubles quotes. A pattern also puts '[', '%' and '_' in brackets and leaves
    // ']' and '^' alone, so "[^]]" becomes "[[]^]]".
    const test_case cases[] = {
        {"plain", "N'plain'", "N'plain'"},
        {"a[1]", "N'a[1]'", "N'a[[]1]'"},
        {"x%y", "N'x%y'", "N'x[%]y'"},
        {"p_q", "N'p_q'", "N'p[_]q'"},
        {"it's", "N'it''s'", "N'it''s'"},
        {"[^]]", "N'[^]]'", "N'[[]^]]'"},
        {"'", "N''''", "N''''"},
        {"", "N''", "N''"},
        {"t\xF0\x9F\x98\x80_", "N't\xF0\x9F\x98\x80_'", "N't\xF0\x9F\x98\x80[_]'"},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mss_engine::string_literal(c.name), c.literal);
        EXPECT_EQ(mss_engine::like_literal(c.name), c.pattern);
    }
}

// The first table of a name keeps it; a later one of an equal name (ASCII case ignored) goes by
// "owner.table"; keys find their tables' listed names.
TEST(Names, TablesOfOneNameGetNamesOfTheirOwn) {
    // Each entry is added in order, and the name the listing gives back depends on the entries
    // before it.
    struct test_case {
        std::string owner;
        std::string table;
        std::string listed;
    };
    // "REGIONS" under hr clashes with the first "Regions" once ASCII case is ignored, so it is
    // listed with its owner. An empty owner leaves "Reps" as it is, even though that name is
    // already taken.
    const test_case listing[] = {
        {"dbo", "Regions", "Regions"},
        {"dbo", "Warehouses", "Warehouses"},
        {"hr", "REGIONS", "hr.REGIONS"},
        {"sales", "Regions", "sales.Regions"},
        {"sales", "Reps", "Reps"},
        {"sales", "Régions", "Régions"},  // only ASCII letters are folded
        {"", "Reps", "Reps"},             // no owner to tell it apart by
    };
    mss_table_names names;
    for (const test_case& c : listing) {
        SCOPED_TRACE(c.owner + "." + c.table);
        EXPECT_EQ(names.add(c.owner, c.table), c.listed);
    }
    // Every table is kept, clashing or not, in the order added, and an index one past the end
    // raises tk_mail_assertion.
    ASSERT_EQ(names.size(), std::size(listing));
    EXPECT_EQ(names[3].owner, "sales");
    EXPECT_EQ(names[3].table, "Regions");
    EXPECT_THROW(names[std::size(listing)], tk_mail_assertion);

    // The lookup ignores ASCII case in the owner and the table too, so "SALES", "regions" finds
    // "sales.Regions". A pair that was never added gets its bare table name, even when that name
    // belongs to another owner.
    const test_case keys[] = {
        {"dbo", "Regions", "Regions"},         {"sales", "Regions", "sales.Regions"},
        {"SALES", "regions", "sales.Regions"},                                   // another spelling of a listed table
        {"hr", "REGIONS", "hr.REGIONS"},       {"other", "Regions", "Regions"},  // not listed: the bare name
        {"dbo", "Missing", "Missing"},
    };
    for (const test_case& c : keys) {
        SCOPED_TRACE(c.owner + "." + c.table);
        EXPECT_EQ(names.listed_name(c.owner, c.table), c.listed);
    }
}

TEST(Version, TextNamesTheServerGeneration) {
    struct test_case {
        const char* text;
        int32_t version;
    };
    // The cases show the returned values: 3 for the 2000, 2005, 2019 and 2022 texts, 2 for the
    // 7.00 text, and 1 for the 6.50, Azure and other vendor texts, a bare product name and an
    // empty text.
    const test_case cases[] = {
        {"Microsoft SQL Server  2000 - 8.00.760 (Intel X86) Dec 17 2002 14:22:05", 3},
        {"Microsoft SQL Server  7.00 - 7.00.623 (Intel X86) Nov 27 1998 22:20:07", 2},
        {"Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86)", 3},
        {"Microsoft SQL Server 2019 (RTM-CU18) (KB5017593) - 15.0.4261.1 (X64)", 3},
        {"Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64)", 3},
        {"Microsoft SQL Server  6.50 - 6.50.201 (Intel X86)", 1},
        {"Microsoft SQL Azure (RTM) - 12.0.2000.8", 1},
        {"Adaptive Server Enterprise/16.0", 1},
        {"Microsoft SQL Server", 1},
        {"", 1},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mss_engine::version_from_text(c.text), c.version);
    }
}

// Only one engine may exist at a time: a second construction while the first is alive raises
// tk_mail_assertion. Before a connection, version is 0, and each call that needs the server raises
// tk_mail_assertion.
TEST(Engine, IsASingleInstanceThatNeedsAConnection) {
    mss_engine engine;
    EXPECT_THROW(mss_engine second, tk_mail_assertion);
    EXPECT_EQ(engine.version, 0);
    EXPECT_FALSE(engine.connected);
    EXPECT_THROW(engine.get_connection_string("x"), tk_mail_assertion);
    EXPECT_THROW(engine.get_contents(), tk_mail_assertion);
    EXPECT_THROW(engine.open_db("x", 1), tk_mail_assertion);
    EXPECT_THROW(engine.is_db_exist("x"), tk_mail_assertion);
}

}  // namespace

// The driver checks a certificate only for a server its configuration file describes: a
// certificate authority puts the server into a section of the process's own file.
TEST(ConnectionString, CertificateAuthorityGoesThroughAConfigurationSection) {
    // The last field is a certificate-authority file, which switches the text from Server and Port
    // to a named configuration section.
    odb_connect_params params{"FreeTDS", "db.example\\SQLEXPRESS", "shop", "u", "p", false, "", "", "/etc/ca.pem"};
    std::string text = odb_connection_string(params);
    size_t start = text.find("Servername={");
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_EQ(text.find("Server={"), std::string::npos) << text;
    EXPECT_EQ(text.find("Port="), std::string::npos) << text;
    // The section name is what lies between "Servername={", which is 12 characters long, and the
    // next '}'.
    std::string section = text.substr(start + 12, text.find('}', start) - start - 12);
    // The driver sends the section's name as the login's server name (a gateway routes by it):
    // the section is named as the host the user gave.
    EXPECT_EQ(section, "db.example");
    // Asking again with the same parameters gives the same section name, not a new one.
    EXPECT_EQ(odb_connection_string(params), text);  // the same section again

    // FREETDSCONF names the file the sections are written to; the test needs it set.
    const char* path = std::getenv("FREETDSCONF");
    ASSERT_NE(path, nullptr);
    std::ifstream in(path);
    std::stringstream file;
    file << in.rdbuf();
    // The section lists host, instance, protocol version, encryption, authority file and hostname
    // check, each on its own tab-indented line.
    EXPECT_NE(file.str().find("[" + section +
                              "]\n\thost = db.example\n\tinstance = SQLEXPRESS\n\ttds version = 7.4\n"
                              "\tencryption = require\n\tca file = /etc/ca.pem\n\tcheck certificate hostname = yes\n"),
              std::string::npos)
        << file.str();
    struct stat info {};
    ASSERT_EQ(::stat(path, &info), 0);
    // The file may be read and written by its owner only, mode 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The host's section follows the settings given last.
    params.encryption = "request";
    // Changing the encryption keeps the same connection text, but the section is written again
    // with the new setting.
    EXPECT_EQ(odb_connection_string(params), text);
    std::ifstream again(path);
    std::stringstream changed;
    changed << again.rdbuf();
    EXPECT_NE(changed.str().find("[db.example]\n\thost = db.example\n\tinstance = SQLEXPRESS\n\ttds version = 7.4\n"
                                 "\tencryption = request\n"),
              std::string::npos)
        << changed.str();
    // The earlier encryption line must be gone, not kept next to the new one.
    EXPECT_EQ(changed.str().find("encryption = require"), std::string::npos) << changed.str();
    // A host a section header cannot hold gets a section of its own.
    params.server = "[::1]";
    // "[::1]" cannot be a section header, so the text names a generated section instead of the
    // host.
    const std::string odd = odb_connection_string(params);
    EXPECT_NE(odd.find("Servername={vexo_source_"), std::string::npos) << odd;
    params.server = "db.example";
    // A newline in the authority path would add a setting line of its own to the section, so such
    // a value is refused.
    params.ca_file = "/etc/ca.pem\n\tencryption = off";
    EXPECT_THROW(odb_connection_string(params), tk_exception);
}

// Each driver is asked in its own words; what a driver cannot be asked is refused before any
// connection, saying what to do instead.
TEST(ConnectionString, KeywordsFollowTheDriver) {
    // The kind comes from the driver text, whether it is a registered name or a library path; an
    // unknown name is other.
    EXPECT_EQ(odb_driver_kind_of("FreeTDS"), odb_driver_kind::freetds);
    EXPECT_EQ(odb_driver_kind_of("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"), odb_driver_kind::freetds);
    EXPECT_EQ(odb_driver_kind_of("ODBC Driver 18 for SQL Server"), odb_driver_kind::microsoft);
    EXPECT_EQ(odb_driver_kind_of("/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1"),
              odb_driver_kind::microsoft);
    EXPECT_EQ(odb_driver_kind_of("SQL Server"), odb_driver_kind::other);
    // An authority file is refused for the microsoft kind, and the message must point to the
    // system's update-ca-certificates.
    try {
        odb_connection_string({"ODBC Driver 18 for SQL Server", "h", "", "u", "p", false, "", "require", "/ca.pem"});
        ADD_FAILURE() << "an authority file was given to Microsoft's driver";
    } catch (const tk_exception& refused) {
        EXPECT_NE(refused.message.find("update-ca-certificates"), std::string::npos) << refused.message;
    }
    // A driver of the other kind is refused any encryption setting but accepts a connection
    // without one.
    EXPECT_THROW(odb_connection_string({"SomeDriver", "h", "", "u", "p", false, "", "require", ""}), tk_exception);
    EXPECT_NO_THROW(odb_connection_string({"SomeDriver", "h", "", "u", "p", false, "", "", ""}));
    // For FreeTDS, strict is passed through as Encryption={strict} without translation.
    EXPECT_EQ(odb_connection_string({"FreeTDS", "h", "", "u", "p", false, "", "strict", ""}),
              "Driver={FreeTDS};Server={h};UID={u};PWD={p};ClientCharset={UTF-8};TDS_Version={7.4};"
              "Encryption={strict};");
}

// A readable secondary is asked for with the keyword both known drivers take; another driver is
// refused with the reason before any connection.
TEST(ConnectionString, TheReadOnlyIntentIsAskedOrRefused) {
    // The read-only flag is set after construction, so the other fields keep their default
    // positions.
    odb_connect_params params{"FreeTDS", "h,1433", "db", "u", "p", false, "", "", ""};
    params.read_only_intent = true;
    EXPECT_EQ(odb_connection_string(params),
              "Driver={FreeTDS};Server={h};Port={1433};Database={db};UID={u};PWD={p};ClientCharset={UTF-8};"
              "TDS_Version={7.4};ApplicationIntent={ReadOnly};");
    params.driver = "ODBC Driver 18 for SQL Server";
    EXPECT_EQ(odb_connection_string(params),
              "Driver={ODBC Driver 18 for SQL Server};Server={h,1433};Database={db};UID={u};PWD={p};"
              "ApplicationIntent={ReadOnly};");
    params.driver = "SomeDriver";
    // The other driver kind cannot be asked for ApplicationIntent, and the refusal must name the
    // --mssql-read-only-intent option.
    try {
        odb_connection_string(params);
        ADD_FAILURE() << "another driver was asked for a readable secondary";
    } catch (const tk_exception& refused) {
        EXPECT_NE(refused.message.find("--mssql-read-only-intent"), std::string::npos) << refused.message;
    }
    params.read_only_intent = false;
    // Without the flag the keyword is left out entirely.
    EXPECT_EQ(odb_connection_string(params).find("ApplicationIntent"), std::string::npos);
}

namespace {

// Boundaries of key ranges from a statistics histogram: about as many rows in each range, also
// where the keys crowd or the statistics are older than the rows; nothing from a histogram that
// tells nothing.
TEST(Histogram, BoundariesPartTheRowsEvenly) {
    using steps_t = std::vector<mss_histogram_step>;
    // Each case gives histogram steps, the key bounds and row count seen now, the number of ranges
    // asked for, and the boundaries expected.
    struct test_case {
        const char* what;
        steps_t steps;
        std::pair<int64_t, int64_t> bounds;
        double rows;
        size_t count;
        std::vector<int64_t> expected;
    } cases[] = {
        // 1..1000 in four steps of 250 rows (one at each step's high key).
        {"even",
         {{1, 0, 1}, {250, 248, 1}, {500, 249, 1}, {750, 249, 1}, {1000, 249, 1}},
         {1, 1000},
         1000,
         4,
         {251, 501, 751}},
        // 1000 rows on keys 1..1000 and two far above: the ranges part the crowded keys.
        {"crowded", {{1, 0, 1}, {1000, 998, 1}, {1000000000, 1, 1}}, {1, 1000000000}, 1002, 4, {251, 501, 752}},
        // Statistics made at 1000 rows of a table that now has 2000 up to key 2000.
        {"older than the rows", {{1, 0, 1}, {1000, 998, 1}}, {1, 2000}, 2000, 4, {501, 1001, 1500}},
        // Many rows of one key: a boundary after it, none twice.
        {"one key holds most", {{1, 0, 1}, {5, 0, 996}, {9, 2, 1}}, {1, 9}, 1000, 4, {6}},
        {"no steps", {}, {1, 100}, 100, 4, {}},
        {"steps out of order", {{50, 0, 1}, {10, 5, 1}}, {1, 100}, 100, 4, {}},
        {"one range asked", {{1, 0, 1}, {100, 98, 1}}, {1, 100}, 100, 1, {}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mss_histogram_boundaries(c.steps, c.bounds, c.rows, c.count), c.expected);
    }
}

}  // namespace
