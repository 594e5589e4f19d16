// Views created by a run in the tests' MariaDB server, and written into a dump that the
// command-line client loads: each view returns the rows of the tables it reads, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "error_handler.h"
#include "fake_db.h"
#include "fake_view_translator.h"
#include "mariadb_test_env.h"
#include "recording_presenter.h"
#include "tk_error_converter.h"
#include "vexo_convertor.h"

namespace {

// Convertor whose source is a copy of the fixture's fake source. Its destination is whatever the
// run is set up for, a server or a dump file.
class views_convertor : public vexo_convertor {
public:
    explicit views_convertor(fake_source_db& source) : vexo_convertor(vxo_front_end::agent), source_(source) {}

protected:
    // A fresh copy on each open; the objects are copied separately as the constructor takes only
    // data and tables.
    std::unique_ptr<udb_database> open_source_db(const std::string&) override {
        auto copy = std::make_unique<fake_source_db>(source_.data, source_.tables);
        copy->objects = source_.objects;
        return copy;
    }

private:
    fake_source_db& source_;
};

// Records what the run tells of its objects.
class object_events : public run_observer {
public:
    std::vector<std::string> lines;
    // Names only, no schema, since all the views here share the schema rpt.
    void view_created(const udb_object& view, const std::string& dest_name) override {
        lines.push_back("created " + view.name + " as " + dest_name);
    }
    void object_not_converted(const udb_object& object, const std::string& reason) override {
        lines.push_back("not " + object.name + ": " + reason);
    }
};

// Each byte becomes two uppercase digits, high half first, as MariaDB's HEX() prints them. For
// example "A" (0x41) gives "41", and an empty string gives an empty string, as HEX('') does.
std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Unsigned, so bytes from 0x80 up shift to 8 through 15 rather than to a negative index.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Quote, backslash, double quotes, a four-byte UTF-8 sequence and a NUL: each needs escaping or a
// wide character set to come back byte for byte. The NUL is appended on its own because a string
// built from a C string stops at its first NUL.
const std::string awkward = std::string("O'Brien \\ \"q\" \xF0\x9F\x98\x80 ") + std::string(1, '\0') + "end";

class views_mysql : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (testing::TempDir() + "views_mysql_cfg").c_str(), 1);
        handler.load_err_map(tk_mysql_messages());
        fake_table_data customers;
        customers.columns = {{"id", VT_I4, false, true}, {"name", VT_BSTR}};
        // Rows 2 and 3 pass big's id > 1. Row 3's empty name checks that an empty value comes back
        // empty.
        customers.rows = {{ole_variant(1), ole_variant("first")},
                          {ole_variant(2), ole_variant(awkward)},
                          {ole_variant(3), ole_variant("")}};
        customers.indexes.push_back(udb_index("PK_customers", true, true, {"id"}));
        source.data = {{"customers", customers}};
        source.tables = {"customers"};
        // names reads big, listed after it, so the run must order them. The view customers meets
        // the table of that name and becomes customers00000. names renames its column to label.
        source.objects = {
            {udb_object_kind::view, "rpt", "names", "", "CREATE VIEW names (label) AS SELECT name FROM {big}"},
            {udb_object_kind::view, "rpt", "big", "",
             "CREATE VIEW big AS SELECT id, name FROM {dbo.customers} WHERE id > 1"},
            {udb_object_kind::view, "rpt", "customers", "", "CREATE VIEW customers AS SELECT id FROM {dbo.customers}"},
            {udb_object_kind::procedure, "dbo", "uspGetBill", "", "CREATE PROCEDURE uspGetBill AS SELECT 1"},
        };
        // The process id keeps the folders of concurrent test processes apart.
        folder = testing::TempDir() + "views_mysql_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
    }
    // Settings all three tests share; each sets the destination itself.
    std::unique_ptr<views_convertor> make() {
        auto converter = std::make_unique<views_convertor>(source);
        converter->events.add(events);
        converter->src = "shop";
        converter->mode = 0;
        converter->tables = {"customers"};
        converter->tab_def = false;
        converter->skip_idx = false;
        converter->view_translator = fake_translate_view;
        return converter;
    }
    // What the views of `database` return, read back as hex.
    void expect_views(const std::string& database) {
        // big keeps ids 2 and 3, names ordered by its hex puts the empty label first,
        // customers00000 returns every row, and exactly these three views exist. The database is
        // dropped afterwards so the next run starts with none.
        MYSQL* mysql = env.connect(database.c_str());
        EXPECT_EQ((std::vector<std::vector<std::string>>{{"2", hex_of(awkward)}, {"3", ""}}),
                  mariadb_test_env::rows(mysql, "SELECT id, HEX(name) FROM big ORDER BY id"));
        EXPECT_EQ((std::vector<std::vector<std::string>>{{""}, {hex_of(awkward)}}),
                  mariadb_test_env::rows(mysql, "SELECT HEX(label) FROM names ORDER BY 1"));
        EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}),
                  mariadb_test_env::rows(mysql, "SELECT id FROM customers00000 ORDER BY id"));
        EXPECT_EQ((std::vector<std::vector<std::string>>{{"big"}, {"customers00000"}, {"names"}}),
                  mariadb_test_env::rows(mysql,
                                         "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE "
                                         "TABLE_SCHEMA = '" +
                                             database + "' ORDER BY 1"));
        // rows() serves here only to run the statement; its result is ignored.
        mariadb_test_env::rows(mysql, "DROP DATABASE `" + database + "`");
        mysql_close(mysql);
    }

    const mariadb_test_env env = mariadb_test_env::load();
    recording_presenter presenter;
    error_handler handler{tk_oledb_messages(), presenter};
    fake_source_db source{{}, {}};
    object_events events;
    std::string folder;
};

// big comes before names because names reads it; the procedure is noted after the views.
const std::vector<std::string> expected_events = {
    "created big as big",
    "created names as names",
    "created customers as customers00000",
    "not uspGetBill: its T-SQL code is not translated",
};

TEST_F(views_mysql, a_run_creates_views_that_return_the_rows) {
    // Database named by process id, dropped first in case an earlier process left it.
    const std::string database = "wviews_" + std::to_string(getpid());
    MYSQL* admin = env.connect();
    mariadb_test_env::rows(admin, "DROP DATABASE IF EXISTS `" + database + "`");
    mysql_close(admin);

    auto converter = make();
    converter->dest = database;
    converter->mysql.store_mysql_settings(env.host, env.user, env.password, std::to_string(env.port));
    // Connects to the test server before the run, which writes straight into it.
    converter->mysql.connect_mysql_server();
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front();
    EXPECT_EQ(events.lines, expected_events);
    expect_views(database);
}

// The same views as SQL Server stores them, through the translator itself.
TEST_F(views_mysql, definitions_as_the_source_stores_them) {
    source.objects = {
        {udb_object_kind::view, "rpt", "names", "", "CREATE VIEW [rpt].[names] ([label]) AS SELECT [name] FROM [big]"},
        {udb_object_kind::view, "rpt", "big", "",
         "CREATE VIEW rpt.big\r\nAS\r\nSELECT id, name FROM dbo.customers WHERE id > 1"},
        {udb_object_kind::view, "rpt", "customers", "",
         "create view rpt.customers as select c.id from dbo.customers as c"},
        {udb_object_kind::procedure, "dbo", "uspGetBill", "", "CREATE PROCEDURE uspGetBill AS SELECT 1"},
    };
    const std::string database = "wviewsq_" + std::to_string(getpid());
    MYSQL* admin = env.connect();
    mariadb_test_env::rows(admin, "DROP DATABASE IF EXISTS `" + database + "`");
    mysql_close(admin);

    auto converter = make();
    // The fake would find no braces in these definitions. With none set, the bracketed,
    // CRLF-separated and lower-case forms go through the translator itself, and the same events
    // and rows are expected.
    converter->view_translator = nullptr;
    converter->dest = database;
    converter->mysql.store_mysql_settings(env.host, env.user, env.password, std::to_string(env.port));
    converter->mysql.connect_mysql_server();
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    EXPECT_EQ(events.lines, expected_events);
    expect_views(database);
}

TEST_F(views_mysql, a_dump_creates_them_when_loaded) {
    const std::string database = "wvdump_" + std::to_string(getpid());
    const std::string dump_path = folder + "/" + database + ".sql";
    auto converter = make();
    // direct false makes `dest` the path of the dump file rather than a database name.
    converter->direct = false;
    converter->dest = dump_path;
    converter->mysql.dump.dmp_ins_db = false;
    converter->mysql.dump.dmp_ins_tab = true;
    // No server is connected here, so the version the dump is written for is set by hand, one that
    // gets views.
    converter->mysql.set_server_version(sql_pack_version(10, 11, 6));
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    EXPECT_EQ(events.lines, expected_events);

    // Loaded twice into the same database: a dump replaces what it defines, its views too.
    MYSQL* admin = env.connect();
    mariadb_test_env::rows(admin, "DROP DATABASE IF EXISTS `" + database + "`");
    // The dump is loaded into a database the client names, so that database must exist first.
    mariadb_test_env::rows(admin, "CREATE DATABASE `" + database + "`");
    mysql_close(admin);
    const std::string option_file = folder + "/client.cnf";
    // The option file holds the test server's connection settings for the command-line client.
    env.write_client_options(option_file);
    const std::string errors = folder + "/client.err";
    // Standard output and errors go to a file, read back after each load to explain a failing
    // status.
    const std::string command = "mariadb --defaults-extra-file='" + option_file + "' " + database + " < '" + dump_path +
                                "' > '" + errors + "' 2>&1";
    // A second load must succeed over the first load's tables and views.
    for (int load = 0; load < 2; ++load) {
        // system returns the shell's status; 0 means the client exited without error.
        const int status = std::system(command.c_str());
        std::ifstream err(errors);
        std::stringstream text;
        text << err.rdbuf();
        ASSERT_EQ(0, status) << text.str();
    }
    expect_views(database);
}

}  // namespace
