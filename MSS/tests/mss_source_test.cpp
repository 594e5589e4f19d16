// The source side against the SQL Server stand-in, through unixODBC and the FreeTDS driver:
// logins, server generation, the database list, tables, schemas, defaults, keys and rows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "mss_database.h"
#include "mss_engine.h"
#include "mss_table.h"
#include "odb_exception.h"
#include "ole_types.h"
#include "standin_process.h"
#include "tk_error_converter.h"
#include "tk_util.h"

namespace {

// The fixture scripts are joined at compile time with the MSS_FIXTURE_DIR macro. The shared server
// loads the first four. The wide and catalog scripts are loaded only by the tests that start their
// own server process.
const char* const fixture_script = MSS_FIXTURE_DIR "/source.sql";
const char* const owners_script = MSS_FIXTURE_DIR "/owners.sql";
const char* const names_script = MSS_FIXTURE_DIR "/names.sql";
const char* const collations_script = MSS_FIXTURE_DIR "/collations.sql";
const char* const wide_script = MSS_FIXTURE_DIR "/wide.sql";
const char* const catalog_script = MSS_FIXTURE_DIR "/catalog.sql";
// This is the version text handed to server processes that must report the older generation. Per
// the tests below, the engine reads generation 3 and major_version 8 from it, and then takes the
// procedure-based catalogue path.
const char* const version_2000 = "Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05";
// A login whose password needs the connection string's quoting.
const char* const odd_user = "odd";
// This password holds a closing brace, a semicolon, an equals sign and an opening brace. Those are
// the characters that a connection string's value quoting must survive.
const char* const odd_password = "p}w;d={x";

// Set by the global environment before any test runs and cleared after the last one. server_name()
// and the hang_guard watcher both read it, so it must stay valid for the whole run.
standin::standin_process* server = nullptr;

class standin_environment : public ::testing::Environment {
public:
    // The ODBC environment is prepared before the process starts, so every connect in every test
    // finds the driver set up. The one shared process carries both logins used by the fixture
    // tests.
    void SetUp() override {
        standin::prepare_odbc_environment();
        server = new standin::standin_process(
            {std::string("--script=") + fixture_script, std::string("--script=") + owners_script,
             std::string("--script=") + names_script, std::string("--script=") + collations_script, "--user=sa:Secret1",
             std::string("--user=") + odd_user + ":" + odd_password});
    }
    // Deleting the process object ends the shared server. The pointer is nulled so a late
    // hang_guard sees no server to signal.
    void TearDown() override {
        delete server;
        server = nullptr;
    }
};

// Google Test takes ownership of the environment. It runs SetUp before the first test and TearDown
// after the last. The static pointer only exists to make the registration happen at load time.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new standin_environment);

std::string server_name(int port) { return "127.0.0.1," + std::to_string(port); }
std::string server_name() { return server_name(server->port()); }

// Turns an error code into the user-facing text through the tk_oledb_messages table. This lets a
// test check the message a user would see, not only the code.
std::string user_message(int32_t code) {
    tk_error_converter converter(tk_oledb_messages());
    return converter.convert(code);
}

// Each test gets a fresh mss_engine, so connection state such as connected, version and the
// timeouts never carries over between tests.
class Source : public ::testing::Test {
protected:
    mss_engine engine;

    // Always logs in as sa on the shared server before opening the database. The pointer is
    // released from the udb_database holder only after the downcast, so the returned holder
    // becomes the single owner of the object.
    std::unique_ptr<mss_database> open_fixture(const char* name = "fixture") {
        engine.connect(server_name(), "sa", "Secret1");
        std::unique_ptr<udb_database> database = engine.open_db(name, 1);
        auto* source = dynamic_cast<mss_database*>(database.get());
        EXPECT_NE(source, nullptr);
        database.release();
        return std::unique_ptr<mss_database>(source);
    }
};

TEST_F(Source, LoginsSucceedOrFailWithTheirMessageCodes) {
    struct test_case {
        const char* what;
        std::string server;
        const char* user;
        const char* password;
        int32_t code;  // 0: the login succeeds
        const char* user_text;
    };
    // The two logins that succeed include the password needing quoting. Both refused logins must
    // report the same code and text whether the user or the password is wrong. Port 1 on the
    // loopback address has no listener, so that case fails before any login and its text is not
    // checked.
    const test_case cases[] = {
        {"server login", server_name(), "sa", "Secret1", 0, ""},
        {"password with braces and separators", server_name(), odd_user, odd_password, 0, ""},
        {"wrong password", server_name(), "sa", "wrong", 0x80E4D, "Invalid user name or password."},
        {"unknown user", server_name(), "nobody", "Secret1", 0x80E4D, "Invalid user name or password."},
        {"nothing listens there", "127.0.0.1,1", "sa", "Secret1", 0x84005, ""},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed connect keeps whatever connection the engine already had. Without this reset, a
        // failure case would inherit the previous case's connected flag and version, and the
        // checks after the catch would fail.
        engine.connected = false;
        engine.version = 0;
        if (c.code == 0) {
            engine.connect(c.server, c.user, c.password);
            EXPECT_TRUE(engine.connected);
            EXPECT_FALSE(engine.integrated);
            EXPECT_EQ(engine.user, c.user);
            EXPECT_EQ(engine.password, c.password);
            // All successful logins here reach the shared server, which reports its own version
            // text, so the generation is always 3.
            EXPECT_EQ(engine.version, 3);
            continue;
        }
        try {
            engine.connect(c.server, c.user, c.password);
            ADD_FAILURE() << "connected";
        } catch (const odb_exception& failure) {
            EXPECT_EQ(failure.code, c.code) << failure.message;
            EXPECT_FALSE(failure.message.empty());
            // An empty user_text skips the message-table check; only the refused-login cases name
            // a text.
            if (*c.user_text) {
                EXPECT_EQ(user_message(failure.code), c.user_text);
            }
        }
        EXPECT_FALSE(engine.connected);
        EXPECT_EQ(engine.version, 0);
    }
}

// The installed FreeTDS driver takes ApplicationIntent=ReadOnly and puts the read-only intent into
// the login; a connection without the option does not ask for it.
TEST_F(Source, TheReadOnlyIntentReachesTheLogin) {
    // This is a separate process started with --verbose so its error output records login details.
    // The shared server runs without that flag.
    standin::standin_process verbose({std::string("--script=") + fixture_script, "--user=sa:Secret1", "--verbose"});
    const std::string address = "127.0.0.1," + std::to_string(verbose.port());
    engine.connect(address, "sa", "Secret1");
    // The first connect leaves read_only_intent at its default, so the log must not yet contain
    // the intent. The second connect, after the flag is set, must add it.
    EXPECT_EQ(verbose.error_output().find("intent=read-only"), std::string::npos);
    engine.read_only_intent = true;
    engine.connect(address, "sa", "Secret1");
    EXPECT_TRUE(engine.connected);
    EXPECT_NE(verbose.error_output().find("intent=read-only"), std::string::npos) << verbose.error_output();
}

TEST_F(Source, AFailedConnectKeepsThePreviousOne) {
    engine.connect(server_name(), "sa", "Secret1");
    // This connection string is taken before the two refused attempts. It must come back unchanged
    // afterwards, which proves neither attempt replaced the stored server, user or password.
    std::string before = engine.get_connection_string("fixture");
    EXPECT_THROW(engine.connect(server_name(), "sa", "wrong"), odb_exception);
    // The trusted connection has no ticket to offer here: it fails like any refused login.
    EXPECT_THROW(engine.connect(server_name()), odb_exception);
    EXPECT_TRUE(engine.connected);
    EXPECT_FALSE(engine.integrated);
    EXPECT_EQ(engine.user, "sa");
    EXPECT_EQ(engine.get_connection_string("fixture"), before);
    EXPECT_NE(before.find("Database={fixture}"), std::string::npos) << before;
    // An empty database name leaves the Database key out of the connection string altogether, not
    // as an empty value.
    EXPECT_EQ(engine.get_connection_string("").find("Database="), std::string::npos);
}

TEST_F(Source, VersionTextGivesTheServerGeneration) {
    struct test_case {
        const char* text;
        int32_t version;
    };
    const test_case cases[] = {
        {"Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05", 3},
        {"Microsoft SQL Server  7.00 - 7.00.623 (Intel X86) \n\tNov 27 1998 22:20:07", 2},
        {"", 3},  // the stand-in's own text: a current server
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> args = {std::string("--script=") + fixture_script, "--user=sa:Secret1"};
        // An empty text passes no --version-text option, so the process reports its own version.
        // That case must still map to generation 3.
        if (*c.text) args.push_back(std::string("--version-text=") + c.text);
        // Each case starts and ends its own process inside the loop body, so the engine connects
        // to a new port every time.
        standin::standin_process versioned(args);
        engine.connect(server_name(versioned.port()), "sa", "Secret1");
        EXPECT_EQ(engine.version, c.version);
    }
}

TEST_F(Source, DatabasesAreListedAndTested) {
    engine.connect(server_name(), "sa", "Secret1");
    // The listed names go into a set so the check does not depend on listing order, or on
    // databases the server may list besides these two.
    std::vector<std::string> names = engine.get_contents();
    std::set<std::string> listed(names.begin(), names.end());
    EXPECT_TRUE(listed.count("fixture"));
    EXPECT_TRUE(listed.count("other"));
    EXPECT_TRUE(engine.is_db_exist("fixture"));
    EXPECT_TRUE(engine.is_db_exist("other"));
    // An unknown database gives false rather than throwing. This differs from the silent-server
    // case at the end of the file, where the check must throw.
    EXPECT_FALSE(engine.is_db_exist("no_such_database"));
}

TEST_F(Source, TablesAreListedWithOwnersAndOpenedByFullName) {
    auto database = open_fixture();
    // tables and owners are parallel vectors; entry i of one belongs to entry i of the other, so
    // their sizes must match.
    ASSERT_EQ(database->tables.size(), database->owners.size());
    std::set<std::pair<std::string, std::string>> listed;
    for (size_t i = 0; i < database->tables.size(); ++i) listed.insert({database->owners[i], database->tables[i]});
    const std::pair<std::string, std::string> expected[] = {
        {"dbo", "types"}, {"dbo", "Customers"},        {"dbo", "Orders"}, {"dbo", "Order Details"},
        {"dbo", "Notes"}, {"dbo", "defaults"},         {"dbo", "twelve"}, {"dbo", "empty_table"},
        {"sales", "a]b"}, {"sales", "sales.Customers"}};
    for (const auto& table : expected) EXPECT_TRUE(listed.count(table)) << table.first << "." << table.second;
    EXPECT_EQ(listed.size(), std::size(expected));  // the view is not listed

    struct test_case {
        const char* asked;
        const char* full_name;
        int32_t rows;
    };
    // The lookups ignore case. "customers" exists under dbo and under sales, and the bare name
    // resolves to dbo, the owner listed first. In the full name a closing bracket inside a name is
    // doubled, so a]b under sales becomes [sales].[a]]b].
    const test_case cases[] = {
        {"ORDER DETAILS", "[dbo].[Order Details]", 0},
        {"customers", "[dbo].[Customers]", 2},  // the first listed of two owners
        {"sales.customers", "[sales].[Customers]", 0},
        {"a]b", "[sales].[a]]b]", 2},
        {"twelve", "[dbo].[twelve]", 12},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto table = database->get_table(c.asked, 1);
        EXPECT_EQ(table->name, c.full_name);
        EXPECT_EQ(table->rec_count, c.rows);
    }
    // An unknown name is not reported as an empty table; get_table throws tk_mail_assertion.
    EXPECT_THROW(database->get_table("missing", 1), tk_mail_assertion);
}

// dbo.Regions, hr.REGIONS and sales.Regions: each is listed under a name of its own and read
// as itself, with its own columns, rows and keys.
TEST_F(Source, TablesOfOneNameUnderSeveralOwnersAreEachListedAndRead) {
    auto database = open_fixture("owners");
    // The first table of a given name keeps its bare name in the list. Each later one is listed as
    // "owner.name", with the owner and name keeping their own case, as in hr.REGIONS.
    EXPECT_EQ(database->tables,
              (std::vector<std::string>{"Regions", "Warehouses", "hr.REGIONS", "sales.Regions", "sales.Warehouses"}));
    EXPECT_EQ(database->owners, (std::vector<std::string>{"dbo", "dbo", "hr", "sales", "sales"}));

    struct test_case {
        const char* asked;
        const char* full_name;
        std::vector<std::string> columns;
        std::vector<std::string> first_values;  // sorted
        udb_indexes indexes;
    };
    const test_case cases[] = {
        {"Regions",
         "[dbo].[Regions]",
         {"RegionID", "Name"},
         {"1", "2"},
         {udb_index("PK_Regions", true, true, {"RegionID"})}},
        {"SALES.regions",
         "[sales].[Regions]",
         {"RegionCode", "Area", "Manager"},
         {"AS ", "EU ", "US "},
         {udb_index("PK_sales_Regions", true, true, {"RegionCode", "Area"})}},
        {"hr.regions", "[hr].[REGIONS]", {"n"}, {"7"}, {}},
        {"sales.Warehouses",
         "[sales].[Warehouses]",
         {"WarehouseID", "RegionCode", "Area"},
         {},
         {udb_index("PK_sales_Warehouses", true, true, {"WarehouseID"})}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto table = database->get_table(c.asked, 1);
        EXPECT_EQ(table->name, c.full_name);
        std::vector<std::string> columns;
        for (size_t column_idx = 0; column_idx < table->schema.size(); ++column_idx)
            columns.push_back(table->schema[column_idx].name);
        EXPECT_EQ(columns, c.columns);
        // rec_count must equal the number of rows actually read below. For example,
        // sales.Warehouses has no rows, so its count must be 0.
        EXPECT_EQ(table->rec_count, static_cast<int32_t>(c.first_values.size()));
        std::vector<std::string> values;
        // Takes the first column of each row. The values are sorted afterwards because the test
        // does not rely on the order in which rows come back.
        for (table->reset(); !table->is_eof(); table->next()) values.push_back((*table->get_item())[0].to_string());
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, c.first_values);
        // Indexes are compared position by position, so both the count and the order of each
        // table's indexes must match the cases.
        ASSERT_EQ(table->indexes.size(), c.indexes.size());
        for (size_t index_idx = 0; index_idx < c.indexes.size(); ++index_idx)
            EXPECT_EQ(table->indexes[index_idx], c.indexes[index_idx]);
    }
    EXPECT_THROW(database->get_table("dbo.Regions", 1), tk_mail_assertion);  // the first goes by its bare name
}

// The keys name their tables as the database lists them, and reading a referenced table again
// (in either spelling) adds no columns to the keys already read.
TEST_F(Source, ForeignKeysNameTheListedTablesAndHoldEachColumnOnce) {
    auto database = open_fixture("owners");
    // The referenced tables are read again here in other spellings. Each get_table call adds keys
    // to database->relationships, so this loop is what would duplicate keys or their columns if
    // reading were not idempotent.
    for (const char* asked : {"Regions", "sales.Regions", "regions", "SALES.REGIONS", "hr.REGIONS"}) {
        SCOPED_TRACE(asked);
        database->get_table(asked, 1);
    }
    struct expected_key {
        const char* name;
        const char* pk_name;
        const char* fk_table;
        const char* pk_table;
        std::vector<std::string> columns;  // the same names on both sides
    };
    const expected_key expected[] = {
        {"FK_Warehouses_Regions", "PK_Regions", "Warehouses", "Regions", {"RegionID"}},
        {"FK_sales_Warehouses_Regions",
         "PK_sales_Regions",
         "sales.Warehouses",
         "sales.Regions",
         {"RegionCode", "Area"}},
    };
    // Exactly two keys are expected. The key between dbo tables comes first, and its tables keep
    // their bare listed names, while the sales key uses the owner-prefixed names.
    ASSERT_EQ(database->relationships.size(), std::size(expected));
    for (size_t key_idx = 0; key_idx < std::size(expected); ++key_idx) {
        const expected_key& e = expected[key_idx];
        const udb_relationship& key = database->relationships[key_idx];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(key.name, e.name);
        EXPECT_EQ(key.pk_name, e.pk_name);
        EXPECT_EQ(key.fk_table, e.fk_table);
        EXPECT_EQ(key.pk_table, e.pk_table);
        EXPECT_EQ(key.fk_flds, e.columns);
        EXPECT_EQ(key.pk_flds, e.columns);
    }
}

TEST_F(Source, ANameWithABracketIsDescribedAndRead) {
    auto database = open_fixture();
    auto table = database->get_table("a]b", 1);
    // The table has two columns. The second keeps the bracket in its name, and its size is 10.
    ASSERT_EQ(table->schema.size(), 2u);
    EXPECT_EQ(table->schema[1].name, "x]y");
    EXPECT_EQ(table->schema[1].size, 10u);
    ASSERT_EQ(table->indexes.size(), 1u);
    // The bracket also survives in the index name, and the rows below are fetched by the bracketed
    // column name.
    EXPECT_EQ(table->indexes[0].name, "PK_a]b");
    std::vector<std::string> values;
    for (table->reset(); !table->is_eof(); table->next())
        values.push_back(table->get_item()->get_field("x]y").to_string());
    EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));
}

// Names that are LIKE patterns to sp_columns, each next to a table the pattern would match too
// ("a[1]" matches "a1", "x%y" "xzzy", "p_q" "pxq"; "own[er" matches nothing), characters outside
// the Basic Multilingual Plane and quotes: every table is described, keyed and read as itself.
TEST_F(Source, AwkwardNamesAreDescribedKeyedAndReadAsThemselves) {
    auto database = open_fixture("names");
    struct test_case {
        const char* listed;
        const char* full_name;
        std::vector<std::string> columns;
        std::vector<std::string> collations;  // of each column
        udb_indexes indexes;
        std::vector<std::string> rows;  // each row's values joined by "|"
    };
    // This collation is the one the test expects for text columns declared without a collation of
    // their own.
    const std::string ci = "SQL_Latin1_General_CP1_CI_AS";
    // Each awkward name sits next to a table its pattern would also match, so columns, keys or
    // rows taken from the wrong table would show up as extra entries. In the full names only a
    // closing bracket is doubled. An opening bracket and a quote stay as they are, as in
    // [own[er].[t_1] and [o'k].[it's].
    const test_case cases[] = {
        {"a[1]",
         "[dbo].[a[1]]]",
         {"id", "v[1]"},
         {"", ci},
         {udb_index("PK_a[1]", true, true, {"id"}), udb_index("IX_a[1]", false, false, {"v[1]"})},
         {"1|one", "2|two"}},
        {"a1", "[dbo].[a1]", {"other"}, {""}, {udb_index("PK_a1", true, true, {"other"})}, {"99"}},
        {"x%y",
         "[dbo].[x%y]",
         {"id", "c%"},
         {"", "Latin1_General_CS_AS"},
         {udb_index("PK_x%y", true, true, {"id"})},
         {"1|per%cent"}},
        {"p_q", "[dbo].[p_q]", {"id", "q_1"}, {"", ci}, {udb_index("PK_p_q", true, true, {"id"})}, {"1|under"}},
        {"pxq", "[dbo].[pxq]", {"code", "n"}, {ci, ""}, {udb_index("PK_pxq", true, true, {"code"})}, {"pxq|7"}},
        {"t_1",
         "[own[er].[t_1]",
         {"id", "a_id"},
         {"", ""},
         {udb_index("PK_own[er", true, true, {"id"})},
         {"10|1", "11|2"}},
        {"t\xF0\x9F\x98\x80",
         "[\xF0\x9F\x98\x80].[t\xF0\x9F\x98\x80]",
         {"id", "c\xF0\x9F\x98\x80", "a_id"},
         {"", ci, ""},
         {udb_index("PK_t\xF0\x9F\x98\x80", true, true, {"id"}),
          udb_index("UX_c\xF0\x9F\x98\x80", true, false, {"c\xF0\x9F\x98\x80"})},
         {"1|smile \xF0\x9F\x98\x80|1", "2|\xF0\x9F\x8E\x89|2"}},
        {"it's", "[o'k].[it's]", {"id", "don't"}, {"", ci}, {udb_index("PK_it's", true, true, {"id"})}, {"5|quote"}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.listed);
        auto table = database->get_table(c.listed, 1);
        EXPECT_EQ(table->name, c.full_name);
        std::vector<std::string> columns, collations;
        for (size_t column_idx = 0; column_idx < table->schema.size(); ++column_idx) {
            columns.push_back(table->schema[column_idx].name);
            collations.push_back(table->schema[column_idx].collation);
        }
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(collations, c.collations);
        ASSERT_EQ(table->indexes.size(), c.indexes.size());
        // Indexes are found by name here, so only their count has to match; their order does not.
        for (const udb_index& index : c.indexes) EXPECT_EQ(table->indexes.get_index(index.name), index);
        EXPECT_EQ(table->rec_count, static_cast<int64_t>(c.rows.size()));
        std::vector<std::string> rows;
        for (table->reset(); !table->is_eof(); table->next()) {
            std::string joined;
            // Joins the field values with "|" and no leading separator. For example, id 1 and
            // "one" give "1|one", and a NULL would add an empty value between separators.
            for (const auto& field : table->get_item()->fields)
                joined += (joined.empty() ? "" : "|") + field->to_string();
            rows.push_back(joined);
        }
        EXPECT_EQ(rows, c.rows);
    }
    // Both keys reference a[1], from tables whose owners are awkward too.
    std::set<std::tuple<std::string, std::string, std::string>> keys;
    // The keys are collected as a set of (name, foreign table, referenced table) tuples, so their
    // order in relationships does not matter.
    for (const udb_relationship& key : database->relationships) keys.insert({key.name, key.fk_table, key.pk_table});
    EXPECT_EQ(keys, (std::set<std::tuple<std::string, std::string, std::string>>{
                        {"FK_own[er_a[1]", "t_1", "a[1]"}, {"FK_\xF0\x9F\x98\x80", "t\xF0\x9F\x98\x80", "a[1]"}}));
}

// Text columns carry the collation they were declared with, or the database's; other columns
// none. Where the login may not read INFORMATION_SCHEMA.COLUMNS the collations stay unknown and
// the table is read all the same.
TEST_F(Source, TextColumnsCarryTheirCollations) {
    const std::map<std::string, std::string> expected = {
        {"id", ""},
        {"c_cs", "Latin1_General_CS_AS"},
        {"c_default", "SQL_Latin1_General_CP1_CI_AS"},
        {"c_bin", "Latin1_General_BIN2"},
        {"c_nvarchar", "Latin1_General_100_CI_AS"},
        {"c_char", "SQL_Latin1_General_CP1_CI_AS"},
        {"c_text", "SQL_Latin1_General_CP1_CI_AS"},
        {"c_ntext", "SQL_Latin1_General_CP1_CI_AS"},
        {"c_xml", ""},
        {"c_binary", ""},
    };
    // A current server gives collations from its catalogue views, whatever the login may read
    // of INFORMATION_SCHEMA; SQL Server 2000 from INFORMATION_SCHEMA, or none where denied.
    struct test_case {
        const char* database;
        const char* version_text;  // empty: the stand-in's own, a current server
        bool collations;
    };
    // The first two cases use the shared server, which loaded this script at start-up. Only the
    // SQL Server 2000 cases start their own process, because the version text is fixed per
    // process.
    const test_case cases[] = {
        {"collations", "", true},
        {"nocollations", "", true},
        {"collations", "Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05", true},
        {"nocollations", "Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05", false},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " " + c.version_text);
        std::unique_ptr<standin::standin_process> versioned;
        if (*c.version_text)
            versioned = std::make_unique<standin::standin_process>(
                std::vector<std::string>{std::string("--script=") + collations_script, "--user=sa:Secret1",
                                         std::string("--version-text=") + c.version_text});
        // The engine reconnects in every case, either to the case's own process or to the shared
        // one. The earlier connection is simply replaced.
        engine.connect(server_name(versioned ? versioned->port() : server->port()), "sa", "Secret1");
        std::unique_ptr<udb_database> database = engine.open_db(c.database, 1);
        auto table = database->get_table("texts", 1);
        // Per the assertion below, the nocollations database has a texts table with only three
        // columns, not the ten listed in expected.
        const bool narrow = std::string(c.database) == "nocollations";
        ASSERT_EQ(table->schema.size(), narrow ? 3u : expected.size());
        for (size_t column_idx = 0; column_idx < table->schema.size(); ++column_idx) {
            const t_ftd& field = table->schema[column_idx];
            SCOPED_TRACE(field.name);
            // expected.at throws for a column name missing from the map. So every column,
            // including the three of the narrow table, must be one of the ten names. Without
            // collations every column is expected to have an empty collation.
            EXPECT_EQ(field.collation, c.collations ? expected.at(field.name) : "");
        }
        ASSERT_EQ(table->indexes.size(), 1u);
        table->reset();
        ASSERT_FALSE(table->is_eof());
        // The first row is still read, which shows that missing collations do not stop reading the
        // table.
        EXPECT_EQ(table->get_item()->get_field("c_cs").to_string(), "Abc");
    }
}

TEST_F(Source, EveryColumnTypeIsDescribed) {
    auto database = open_fixture();
    auto table = database->get_table("types", 1);
    struct test_case {
        const char* column;
        uint16_t vartype;
        uint32_t size;
        bool not_null;
        uint32_t reserved;
    };
    // Schema position i must match case i, so the order of the cases is the column order. The
    // reserved value packs the first number times 256 plus the second. For example, 12 and 2 give
    // 3074, and 30 and 10 give 7690.
    const test_case cases[] = {
        {"id", VT_I4, 4, true, 0},
        {"c_bit", VT_BOOL, 2, false, 0},
        {"c_tinyint", VT_UI1, 1, false, 0},
        {"c_smallint", VT_I2, 2, false, 0},
        {"c_bigint", VT_I8, 8, false, 0},
        {"c_real", VT_R4, 4, false, 0},
        {"c_float", VT_R8, 8, false, 0},
        {"c_money", VT_CY, 8, false, 0},
        {"c_smallmoney", VT_CY, 8, false, 0},
        {"c_decimal", VT_DECIMAL, 19, false, 12 * 256 + 2},  // sp_columns LENGTH, SCALE
        {"c_numeric", VT_DECIMAL, 19, false, 30 * 256 + 10},
        {"c_datetime", VT_DATE, 16, false, 1},
        {"c_smalldatetime", VT_DATE, 16, false, 1},
        {"c_date", VT_DATE, 16, false, 2},  // a date column holds dates, a time column times
        {"c_time", VT_DATE, 16, false, 3},
        {"c_datetime2", VT_DATE, 16, false, 1},
        {"c_dto", VT_BSTR, 34, false, 0},
        {"c_char", VT_BSTR, 10, false, 0},
        {"c_varchar", VT_BSTR, 50, false, 0},
        {"c_nchar", VT_BSTR, 5, false, 0},
        {"c_nvarchar", VT_BSTR, 50, false, 0},
        {"c_text", VT_BSTR, 0, false, 0},
        {"c_ntext", VT_BSTR, 0, false, 0},
        {"c_vcmax", VT_BSTR, 0, false, 0},
        {"c_nvcmax", VT_BSTR, 0, false, 0},
        {"c_binary", VT_BLOB, 0, false, 0},
        {"c_varbinary", VT_BLOB, 0, false, 0},
        {"c_image", VT_BLOB, 0, false, 0},
        {"c_vbmax", VT_BLOB, 0, false, 0},
        {"c_guid", VT_BLOB, 0, false, 1},
        {"c_xml", VT_BSTR, 0, false, 0},
        {"c_ts", VT_BLOB, 0, true, 0},
    };
    ASSERT_EQ(table->schema.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const test_case& c = cases[i];
        SCOPED_TRACE(c.column);
        const t_ftd& field = table->schema[i];
        EXPECT_EQ(field.name, c.column);
        EXPECT_EQ(field.vartype, c.vartype);
        EXPECT_EQ(field.size, c.size);
        EXPECT_EQ(field.b_not_null, c.not_null);
        EXPECT_EQ(field.reserved, c.reserved);
        EXPECT_FALSE(field.b_auto);
        // None of the types columns has an identity or a default, so b_auto is false and def_value
        // is empty for every column.
        EXPECT_TRUE(field.def_value.is_empty());
    }
}

TEST_F(Source, DefaultsAndIdentityComeFromTheCatalogue) {
    auto database = open_fixture();
    auto table = database->get_table("defaults", 1);
    struct test_case {
        const char* column;
        t_def_kind kind;
        uint16_t vartype;
        std::string printed;
        bool b_auto;
    };
    using k = t_def_kind;
    // Literal defaults become typed values. For example, d_dec gives the decimal 1.5 and d_date
    // gives a date. getdate() becomes current_time with an empty value. user_name() becomes an
    // expression whose text is kept in def_text. The identity column has no default value but has
    // b_auto set.
    const test_case cases[] = {
        {"id", k::value, VT_EMPTY, "", true},
        {"d_int", k::value, VT_I4, "0", false},
        {"d_bit", k::value, VT_BOOL, "1", false},
        {"d_vc10", k::value, VT_BSTR, "abc", false},
        {"d_char3", k::value, VT_BSTR, "abc", false},  // "('abc')" is 3 characters of char(3)
        {"d_quote", k::value, VT_BSTR, "it's", false},
        {"d_getdate", k::current_time, VT_EMPTY, "", false},
        {"d_date", k::value, VT_DATE, "2005-12-31", false},
        {"d_nabc", k::value, VT_BSTR, "abc", false},
        {"d_user", k::expression, VT_EMPTY, "", false},
        {"d_dec", k::value, VT_DECIMAL, "1.5", false},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.column);
        const t_ftd& field = table->schema.get_field(c.column);
        EXPECT_EQ(field.def_kind, c.kind);
        EXPECT_EQ(field.def_value.get_vartype(), c.vartype);
        EXPECT_EQ(field.def_value.to_string(), c.printed);
        EXPECT_EQ(field.b_auto, c.b_auto);
    }
    EXPECT_EQ(table->schema.get_field("d_user").def_text, "user_name()");
    // The decimal default column packs 20 and 2 as 20 * 256 + 2 = 5122, the same packing as the
    // types table.
    EXPECT_EQ(table->schema.get_field("d_dec").reserved, 20u * 256 + 2);
}

TEST_F(Source, KeysAndIndexesOfEachTable) {
    auto database = open_fixture();
    {
        auto customers = database->get_table("Customers", 1);
        const udb_indexes expected = {
            udb_index("PK_Customers", true, true, {"CustomerID"}),
            udb_index("IX_Customers_Company", false, false, {"CompanyName"}),
            udb_index("UQ_Customers_Email", true, false, {"Email"}),
        };
        ASSERT_EQ(customers->indexes.size(), expected.size());
        EXPECT_EQ(customers->indexes[0], expected[0]);  // the primary key comes first
        for (const udb_index& index : expected) {
            SCOPED_TRACE(index.name);
            EXPECT_EQ(customers->indexes.get_index(index.name), index);
        }
        // Reading Customers already adds FK_Orders_Customers, so a key is picked up when the table
        // it references is read, not when the referencing Orders is read.
        ASSERT_EQ(database->relationships.size(), 1u);
        const udb_relationship& key = database->relationships[0];
        EXPECT_EQ(key.name, "FK_Orders_Customers");
        EXPECT_EQ(key.pk_name, "PK_Customers");
        EXPECT_EQ(key.fk_table, "Orders");
        EXPECT_EQ(key.pk_table, "Customers");
        EXPECT_EQ(key.fk_flds, (std::vector<std::string>{"CustomerID"}));
        EXPECT_EQ(key.pk_flds, (std::vector<std::string>{"CustomerID"}));
        // Without a referential action the options string stays empty; the catalogue test below
        // shows non-empty ones.
        EXPECT_TRUE(key.fk_options.empty());
    }
    {
        auto orders = database->get_table("Orders", 1);
        ASSERT_EQ(orders->indexes.size(), 1u);  // the key is not read twice from the index rows
        EXPECT_EQ(orders->indexes[0], udb_index("PK_Orders", true, true, {"OrderID", "Region"}));
        EXPECT_TRUE(orders->schema.get_field("OrderID").b_auto);
        // Reading Orders appends the key from Order Details that references it. relationships
        // grows in reading order, so index 1 is the newer key.
        ASSERT_EQ(database->relationships.size(), 2u);
        const udb_relationship& key = database->relationships[1];
        EXPECT_EQ(key.name, "FK_Order_Details_Orders");
        EXPECT_EQ(key.fk_table, "Order Details");
        EXPECT_EQ(key.pk_table, "Orders");
        EXPECT_EQ(key.fk_flds, (std::vector<std::string>{"OrderID", "Region"}));
        EXPECT_EQ(key.pk_flds, (std::vector<std::string>{"OrderID", "Region"}));
    }
    {
        // Nothing references these: no keys are added; a table without a primary key keeps its
        // unique index.
        auto details = database->get_table("Order Details", 1);
        EXPECT_EQ(details->indexes.size(), 1u);
        auto notes = database->get_table("Notes", 1);
        ASSERT_EQ(notes->indexes.size(), 1u);
        EXPECT_EQ(notes->indexes[0], udb_index("UX_Notes_ID", true, false, {"NoteID"}));
        // Reading tables that nothing references leaves the count at 2.
        EXPECT_EQ(database->relationships.size(), 2u);
    }
}

TEST_F(Source, ACurrentServersCatalogueGivesActionsIndexDetailsAndChecks) {
    standin::standin_process current({std::string("--script=") + catalog_script, "--user=sa:Secret1"});
    engine.connect(server_name(current.port()), "sa", "Secret1");
    std::unique_ptr<udb_database> database = engine.open_db("cat", 1);
    auto parent = database->get_table("parent", 1);
    // The descending flags follow the index columns one for one: qty is descending and code is
    // ascending.
    udb_index descending("IX_parent_qty", false, false, {"qty", "code"});
    descending.descending = {true, false};
    // The whole index list is compared at once, so its order matters: the primary key, then the
    // unique constraint, then the descending index.
    EXPECT_EQ(parent->indexes, (udb_indexes{udb_index("PK_parent", true, true, {"id"}),
                                            udb_index("UQ_parent_code", true, false, {"code"}), descending}));
    ASSERT_EQ(parent->checks.size(), 1u);
    EXPECT_EQ(parent->checks[0].name, "CK_parent_qty");
    EXPECT_NE(parent->checks[0].definition.find("qty"), std::string::npos);
    // The procedures cannot tell SET NULL and SET DEFAULT from NO ACTION; the catalogue can.
    std::map<std::string, std::string> actions;
    for (const udb_relationship& key : database->relationships) actions[key.name] = key.fk_options;
    EXPECT_EQ(actions,
              (std::map<std::string, std::string>{{"FK_child_code", "ON DELETE SET DEFAULT"},
                                                  {"FK_child_parent", "ON DELETE SET NULL ON UPDATE CASCADE"}}));
    parent->reset();
    ASSERT_FALSE(parent->is_eof());
    // The phone value is read back, so reading rows still works on a database read from the
    // catalogue.
    EXPECT_EQ(parent->get_item()->get_field("phone").to_string(), "555");

    // SQL Server 2000 is read through the procedures as before: the same keys, no details.
    standin::standin_process old({std::string("--script=") + catalog_script, "--user=sa:Secret1",
                                  std::string("--version-text=") + version_2000});
    engine.connect(server_name(old.port()), "sa", "Secret1");
    // The major version is taken from the version text: "8.00.760" gives 8.
    EXPECT_EQ(engine.major_version, 8);
    std::unique_ptr<udb_database> old_database = engine.open_db("cat", 1);
    // Schema objects such as views and procedures are only read on the catalogue path, so the
    // older server leaves objects empty.
    EXPECT_TRUE(old_database->objects.empty());
    auto old_parent = old_database->get_table("parent", 1);
    ASSERT_EQ(old_parent->indexes.size(), 3u);
    EXPECT_EQ(old_parent->indexes[0], udb_index("PK_parent", true, true, {"id"}));
    // The descending flags stay empty and no checks are read on this path. The index count and the
    // primary key at position 0 still match those of the current server.
    EXPECT_TRUE(old_parent->indexes[2].descending.empty());
    EXPECT_TRUE(old_parent->checks.empty());
    EXPECT_EQ(old_database->relationships.size(), 2u);
}

// A database with one object of each kind (tests/e2e/schema.sql), read whole from the catalogue.
TEST_F(Source, EverySchemaObjectIsReadFromTheCatalogue) {
    // VXO_SCHEMA_SCRIPT is a build-time macro naming the shared schema script. The test starts a
    // server process of its own that loads only that script.
    standin::standin_process current({std::string("--script=") + VXO_SCHEMA_SCRIPT, "--user=sa:Secret1"});
    engine.connect(server_name(current.port()), "sa", "Secret1");
    std::unique_ptr<udb_database> database = engine.open_db("schemaobjs", 1);
    auto orders = database->get_table("orders", 1);
    // Alias types are their base types; computed columns carry their expressions.
    struct column_case {
        const char* name;
        const char* native_type;
        bool not_null;
        bool computed;
        bool persisted;
    };
    const column_case columns[] = {
        {"contact", "varchar", true, false, false},  // Phone: varchar(20) NOT NULL
        {"label", "nvarchar", false, false, false},  // ShortName: nvarchar(30) NULL
        {"total", "money", false, true, true},
        {"tag", "", false, true, false},
    };
    for (const column_case& c : columns) {
        SCOPED_TRACE(c.name);
        const t_ftd& field = orders->schema.get_field(c.name);
        // An empty native_type in a case skips the type check; the tag column is only checked for
        // being computed.
        if (*c.native_type) {
            EXPECT_EQ(field.native_type, c.native_type);
        }
        // Nullability is only checked for stored columns; for computed ones the cases give no
        // expectation.
        if (!c.computed) {
            EXPECT_EQ(field.b_not_null, c.not_null);
        }
        // A plain column has an empty computed text and a computed one holds its expression.
        // Printing the text on failure shows what was read.
        EXPECT_EQ(!field.computed.empty(), c.computed) << field.computed;
        EXPECT_EQ(field.computed_persisted, c.persisted);
    }
    // The alias-typed column reports its base type's length, 20.
    EXPECT_EQ(orders->schema.get_field("contact").native_length, 20u);
    EXPECT_EQ(orders->comment, "Orders placed by customers");
    EXPECT_EQ(orders->schema.get_field("qty").comment, "Number of items");
    // The test expects five checks on orders.
    EXPECT_EQ(orders->checks.size(), 5u);
    const udb_index& open = orders->indexes.get_index("IX_orders_open");
    EXPECT_NE(open.filter.find("discount"), std::string::npos) << open.filter;
    EXPECT_EQ(orders->indexes.get_index("IX_orders_customer").included, (std::vector<std::string>{"qty", "price"}));
    EXPECT_EQ(orders->indexes.get_index("IX_orders_placed_desc").descending, (std::vector<bool>{true, false}));
    // Computed values are read with the rest.
    orders->reset();
    ASSERT_FALSE(orders->is_eof());
    EXPECT_FALSE(orders->get_item()->get_field("total").to_string().empty());

    // HIDDEN columns are read on purpose.
    auto prices = database->get_table("prices", 1);
    // Two columns hidden from SELECT * are still in the schema, at positions 2 and 3, and the rows
    // read below carry their values.
    ASSERT_EQ(prices->schema.size(), 4u);
    EXPECT_EQ(prices->schema[2].name, "ValidFrom");
    EXPECT_EQ(prices->schema[3].name, "ValidTo");
    prices->reset();
    ASSERT_FALSE(prices->is_eof());
    EXPECT_FALSE(prices->get_item()->get_field("ValidTo").to_string().empty());

    std::map<std::string, udb_object> objects;
    // Objects are mapped by name for lookup; a later object with the same name would replace an
    // earlier one in the map.
    for (const udb_object& object : database->objects) objects[object.name] = object;
    using k = udb_object_kind;
    const std::pair<const char*, k> kinds[] = {
        {"v_orders", k::view},   {"v_totals", k::view},           {"usp_orders_of", k::procedure},
        {"fn_net", k::function}, {"tr_orders_touch", k::trigger}, {"seq_order_no", k::sequence},
    };
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(objects.count(name));
        EXPECT_EQ(objects[name].kind, kind);
        EXPECT_EQ(objects[name].schema, "dbo");
    }
    EXPECT_EQ(objects["tr_orders_touch"].parent, "dbo.orders");
    EXPECT_NE(objects["v_orders"].definition.find("SELECT id, customer_id"), std::string::npos);
    // Objects must come ordered by tk_icompare, a comparison that ignores case.
    EXPECT_TRUE(
        std::is_sorted(database->objects.begin(), database->objects.end(),
                       [](const udb_object& a, const udb_object& b) { return tk_icompare(a.name, b.name) < 0; }));
}

TEST_F(Source, RowsComeInBatchesToTheEndOfTheTable) {
    auto database = open_fixture();
    // One table at a time: a table's rows use its database's connection until it is closed.
    auto table = database->get_table("twelve", 1);
    // The downcast exposes the batch position fields, local_pos and cached; the test stops if the
    // table is not an odb_recordset.
    auto* rows = dynamic_cast<odb_recordset*>(table.get());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(table->rec_count, 12);
    for (int pass = 0; pass < 2; ++pass) {  // reset runs the query again
        std::vector<uint32_t> batches;
        std::vector<int64_t> values;
        for (table->reset(); !table->is_eof(); table->next()) {
            // local_pos 0 marks the first row of a fresh batch, and cached counts the rows that
            // batch holds. Twelve rows in batches of five give 5, 5 and 2.
            if (rows->local_pos == 0) batches.push_back(rows->cached);
            values.push_back((*table->get_item())[0].get_int());
        }
        EXPECT_EQ(batches, (std::vector<uint32_t>{5, 5, 2}));
        EXPECT_EQ(values, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
    // The duplicate-key retry: prev then next delivers the same record, also across batches.
    table->reset();
    // Starting from row 1, five calls to next reach row 6, the first row of the second batch. prev
    // goes back across the batch boundary to row 5, and next must return 6 again.
    for (int i = 0; i < 5; ++i) table->next();
    table->prev();
    table->next();
    EXPECT_EQ((*table->get_item())[0].get_int(), 6);
    // This resets the unique_ptr, not the recordset: it closes the table so that its connection is
    // free before the next table opens.
    table.reset();

    auto empty = database->get_table("empty_table", 1);
    EXPECT_EQ(empty->rec_count, 0);
    empty->reset();
    // An empty table reports a count of 0 and is at its end right after reset, with no row to
    // fetch.
    EXPECT_TRUE(empty->is_eof());
}

TEST_F(Source, EveryTypeGivesItsValue) {
    auto database = open_fixture();
    auto table = database->get_table("types", 1);
    std::vector<std::unique_ptr<udb_record>> rows;
    std::vector<std::map<std::string, std::pair<uint16_t, std::string>>> values;
    for (table->reset(); !table->is_eof(); table->next()) {
        std::map<std::string, std::pair<uint16_t, std::string>> row;
        for (const auto& field : table->get_item()->fields)
            row[field->name] = {field->get_vartype(), field->to_string()};
        values.push_back(std::move(row));
    }
    // The fixture rows are: row 0 with values, row 1 all NULL, row 2 with empty and edge values,
    // and row 3 with a date at day 0.
    ASSERT_EQ(values.size(), 4u);
    struct test_case {
        size_t row;
        const char* column;
        uint16_t vartype;
        std::string printed;
    };
    // Reals print with 9 significant digits and floats with 17. Binaries print as "0x" and two hex
    // digits per byte. A time alone prints with a zero date part. A datetime with no time of day
    // prints as the date only. Binary columns described as VT_BLOB arrive as VT_BYTE_ARRAY values.
    const test_case cases[] = {
        {0, "c_bit", VT_BOOL, "1"},
        {0, "c_tinyint", VT_UI1, "255"},
        {0, "c_smallint", VT_I2, "-7"},
        {0, "c_bigint", VT_I8, "9007199254740993"},
        {0, "c_real", VT_R4, "3.14000010e+00"},
        {0, "c_float", VT_R8, "1.0000000000000001e-01"},
        {0, "c_money", VT_CY, "12.34"},
        {0, "c_smallmoney", VT_CY, "-5.5"},
        {0, "c_decimal", VT_DECIMAL, "12345678.90"},
        {0, "c_numeric", VT_DECIMAL, "-123456789012345678.0123456789"},
        {0, "c_datetime", VT_DATE, "2020-02-29 13:45:30"},
        {0, "c_smalldatetime", VT_DATE, "2020-02-29 13:45:00"},
        {0, "c_date", VT_DATE, "2020-02-29"},
        {0, "c_time", VT_DATE, "0000-00-00 13:45:30"},
        {0, "c_datetime2", VT_DATE, "2020-02-29 13:45:30"},
        {0, "c_dto", VT_BSTR, "2020-02-29 13:45:30.5000000 +05:30"},
        {0, "c_char", VT_BSTR, "abc       "},
        {0, "c_varchar", VT_BSTR, "it's"},
        {0, "c_nchar", VT_BSTR, "xy   "},
        {0, "c_nvarchar", VT_BSTR, "h\xC3\xA9llo \xCE\xA9mega \xE2\x9C\x93"},
        {0, "c_text", VT_BSTR, "long text"},
        {0, "c_ntext", VT_BSTR, "ntext \xCE\xA9"},
        {0, "c_vcmax", VT_BSTR, "max text"},
        {0, "c_nvcmax", VT_BSTR, "max \xCE\xA9"},
        {0, "c_binary", VT_BYTE_ARRAY, "0x01020000"},
        {0, "c_varbinary", VT_BYTE_ARRAY, "0xDEADBEEF"},
        {0, "c_image", VT_BYTE_ARRAY, "0x0001FEFF"},
        {0, "c_vbmax", VT_BYTE_ARRAY, "0x00"},
        {0, "c_guid", VT_BYTE_ARRAY, "0x6F9619FF8B86D011B42D00C04FC964FF"},
        {0, "c_xml", VT_BSTR, "<a>b</a>"},
        // NULL of every kind
        {1, "c_bit", VT_EMPTY, ""},
        {1, "c_real", VT_EMPTY, ""},
        {1, "c_decimal", VT_EMPTY, ""},
        {1, "c_datetime", VT_EMPTY, ""},
        {1, "c_varchar", VT_EMPTY, ""},
        {1, "c_nvcmax", VT_EMPTY, ""},
        {1, "c_vbmax", VT_EMPTY, ""},
        {1, "c_guid", VT_EMPTY, ""},
        // empty texts, empty binaries, edge numbers and day 0 of automation dates (1899-12-30)
        {2, "c_bit", VT_BOOL, "0"},
        {2, "c_real", VT_R4, "-1.49999999e-10"},
        {2, "c_float", VT_R8, "1.0000000000000001e+300"},
        {2, "c_money", VT_CY, "0"},
        {2, "c_decimal", VT_DECIMAL, "-0.05"},
        {2, "c_datetime", VT_DATE, "1899-12-30 10:00:00"},
        {2, "c_char", VT_BSTR, "          "},
        {2, "c_varchar", VT_BSTR, ""},
        {2, "c_nvarchar", VT_BSTR, ""},
        {2, "c_text", VT_BSTR, ""},
        {2, "c_nvcmax", VT_BSTR, ""},
        {2, "c_varbinary", VT_BYTE_ARRAY, ""},
        {2, "c_vbmax", VT_BYTE_ARRAY, ""},
        {3, "c_datetime", VT_DATE, "1899-12-30"},  // day 0 of automation dates is a date like any other
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " row " + std::to_string(c.row));
        // A column missing from the row stops this case instead of comparing against a value that
        // does not exist.
        auto found = values[c.row].find(c.column);
        ASSERT_NE(found, values[c.row].end());
        EXPECT_EQ(found->second.first, c.vartype);
        EXPECT_EQ(found->second.second, c.printed);
    }
    // A timestamp column carries its 8 bytes.
    EXPECT_EQ(values[0]["c_ts"].first, VT_BYTE_ARRAY);
    // The printed form is "0x" plus two hex digits for each of the 8 bytes: 2 + 16 = 18
    // characters.
    EXPECT_EQ(values[0]["c_ts"].second.size(), 2u + 16u);
}

TEST_F(Source, LongValuesArriveWhole) {
    // One million characters (some outside ASCII) and 20 MB of bytes, from a generated script.
    std::string text;
    // The counter lives outside the loop so its final value can be checked against one million
    // later.
    size_t characters = 0;
    for (; characters < 1000000; ++characters)
        text += (characters % 100 == 99) ? "\xCE\xA9" : std::string(1, 'a' + characters % 26);
    std::string bytes(20 * 1024 * 1024, '\0');
    // Each byte is (i * 7 + i / 251) mod 256, so the pattern does not repeat with a short period.
    // For example, i = 1 gives 7, and i = 251 gives (1757 + 1) & 255 = 222.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    static const char digits[] = "0123456789ABCDEF";
    // The script is written to the working directory and truncated on each run, so an earlier
    // run's file is overwritten.
    std::string script_path = standin::standin_work_dir() + "/mss_long_values.sql";
    {
        std::ofstream script(script_path, std::ios::trunc);
        script << "CREATE DATABASE longs\nGO\nUSE longs\nGO\n"
                  "CREATE TABLE dbo.big (id int NOT NULL, t nvarchar(max) NULL, b varbinary(max) NULL)\nGO\n"
                  "INSERT INTO dbo.big VALUES (1, N'"
               << text << "', 0x";
        // Each byte is written as two hex digits, high nibble first: 222 becomes "DE". So 20971520
        // bytes give a literal of 41943040 digits.
        for (unsigned char c : bytes) script << digits[c >> 4] << digits[c & 15];
        // The stream is closed at the end of this block, before the process reads the script, so
        // the whole file has been flushed.
        script << ")\nGO\n";
    }
    standin::standin_process longs({"--script=" + script_path, "--user=sa:Secret1"});
    engine.connect(server_name(longs.port()), "sa", "Secret1");
    std::unique_ptr<udb_database> database = engine.open_db("longs", 1);
    auto table = database->get_table("big", 1);
    table->reset();
    ASSERT_FALSE(table->is_eof());
    const udb_record& row = *table->get_item();
    ASSERT_EQ(row.get_field("t").get_vartype(), VT_BSTR);
    EXPECT_EQ(characters, 1000000u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both million-character strings.
    EXPECT_TRUE(row.get_field("t").get_text() == text);
    ASSERT_EQ(row.get_field("b").get_vartype(), VT_BYTE_ARRAY);
    const std::vector<uint8_t>& read = row.get_field("b").get_binary();
    ASSERT_EQ(read.size(), bytes.size());
    // The size is asserted first, so std::equal never reads past the end of either buffer.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), reinterpret_cast<const uint8_t*>(bytes.data())));
}

// Ends the test program (after `on_hang`, and with the program's stand-in) when the calls it
// watches still wait after the bound: a call that should time out must fail the test, not hang it.
class hang_guard {
public:
    // The watcher thread starts in the constructor and waits up to the bound for done_. If done_
    // is still false when the bound runs out, it reports on stderr, runs on_hang, kills the shared
    // server and ends the program with status 1.
    hang_guard(std::chrono::seconds bound, std::string what, std::function<void()> on_hang = {})
        : watcher_([this, bound, what = std::move(what), on_hang = std::move(on_hang)] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate form of wait_for returns true as soon as done_ is set, even if the
              // notify came before the wait began.
              if (ended_.wait_for(lock, bound, [this] { return done_; })) return;
              std::fprintf(stderr, "%s: still waiting after %lld s\n", what.c_str(),
                           static_cast<long long>(bound.count()));
              if (on_hang) on_hang();
              if (server) server->send_signal(SIGKILL);  // no destructor runs after _Exit
              std::_Exit(1);
          }) {}
    // The destructor sets done_ under the lock, wakes the watcher and joins it. A guard that goes
    // out of scope before the bound therefore ends quietly, and the thread never outlives the
    // object it captures.
    ~hang_guard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    // done_ is read and written only with mutex_ held.
    bool done_ = false;
    // Members are built in declaration order, so mutex_, ended_ and done_ already exist when this
    // thread starts and its lambda first uses them.
    std::thread watcher_;
};

// A server that accepts the connection and never answers: the login fails within its time-out
// (plus the driver's own margin), as a lost connection, instead of waiting for ever; asked
// whether a database exists, the engine does not answer no.
TEST_F(Source, ALoginThatGetsNoAnswerTimesOut) {
    // A bare listening socket stands in for a silent server: it accepts connections but never
    // sends a byte.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0 by the zeroed address, so bind picks a free port, and getsockname
    // reads that port back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);  // the system completes the handshake; nothing reads
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The login timeout is 2 seconds. The guard's 120-second bound only trips if the timeout is
    // not honoured, and the 30-second check below allows for the driver's margin.
    engine.login_timeout = 2;
    hang_guard guard(std::chrono::seconds(120), "a login to a silent server");
    const auto start = std::chrono::steady_clock::now();
    try {
        engine.connect(server_name(ntohs(address.sin_port)), "sa", "Secret1");
        ADD_FAILURE() << "connected";
    } catch (const odb_exception& failure) {
        // The silence is classed as a lost connection with SQLSTATE HYT00, not as a refused login.
        EXPECT_EQ(failure.error_class, tk_error_class::connection_lost) << failure.message;
        EXPECT_EQ(failure.sqlstate, "HYT00");
        EXPECT_EQ(failure.message, "Timeout expired");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(engine.connected);
    // Nor is a database said to be missing when its server does not answer.
    engine.connect(server_name(), "sa", "Secret1");
    // After a real connect, only the stored server address is pointed at the silent socket.
    // is_db_exist then talks to that address and must throw instead of answering false.
    engine.server = server_name(ntohs(address.sin_port));
    try {
        engine.is_db_exist("fixture");
        ADD_FAILURE() << "answered";
    } catch (const odb_exception& failure) {
        EXPECT_EQ(failure.error_class, tk_error_class::connection_lost) << failure.message;
    }
    // The listener is closed only at the end, so it keeps accepting for both calls above.
    close(listener);
}

// A server frozen or killed while a table is opened or read: the waiting call fails within a
// bound as a lost connection, and the table and database then close without waiting either.
TEST_F(Source, AServerThatStopsAnsweringFailsTheReadAsALostConnection) {
    struct test_case {
        const char* what;
        int signal;
        bool before_open;  // otherwise after the first 100 rows
    };
    const test_case cases[] = {
        {"frozen while rows are read", SIGSTOP, false},
        {"frozen before the table is opened", SIGSTOP, true},
        {"killed while rows are read", SIGKILL, false},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::standin_process wide(
            {std::string("--script=") + wide_script, "--user=sa:Secret1", "--generate=wide.dbo.rows:20000"});
        // Each case has its own process and guard. If the guard trips, it kills this case's
        // process before ending the program. Both are destroyed at the end of each loop pass.
        hang_guard guard(std::chrono::seconds(120), c.what, [&wide] { wide.send_signal(SIGKILL); });
        // The query timeout is 2 seconds. It bounds how long a read waits on a frozen server,
        // which sends no data but whose socket stays open.
        engine.query_timeout = 2;
        engine.connect(server_name(wide.port()), "sa", "Secret1");
        auto start = std::chrono::steady_clock::now();
        int64_t rows_read = 0;
        try {
            std::unique_ptr<udb_database> database = engine.open_db("wide", 1);
            // In the before_open case the server is frozen after open_db and before get_table, so
            // the failure has to come from opening the table.
            if (c.before_open) wide.send_signal(c.signal);
            auto table = database->get_table("rows", 1);
            for (table->reset(); !table->is_eof(); table->next()) {
                // The signal goes out at the hundredth row, and the clock restarts there, so the
                // 60-second check measures only the wait after the server stopped.
                if (++rows_read == 100) {
                    wide.send_signal(c.signal);
                    start = std::chrono::steady_clock::now();
                }
            }
            ADD_FAILURE() << "all " << rows_read << " rows were read";
        } catch (const odb_exception& failure) {
            EXPECT_EQ(failure.error_class, tk_error_class::connection_lost)
                << failure.sqlstate << " " << failure.message;
            EXPECT_FALSE(failure.sqlstate.empty());
        }
        // The start time is the loop start, or the moment of the signal in the mid-read cases. The
        // whole failure, including closing the table and database on the way out of the try block,
        // must finish within 60 seconds of it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        // Fewer than 20000 rows shows the read ended early instead of completing.
        EXPECT_LT(rows_read, 20000);
        wide.stop();
    }
}

}  // namespace
