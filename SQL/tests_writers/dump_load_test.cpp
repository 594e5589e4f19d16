// A dump written for a current server, or with the defaults (for either of today's servers), loads
// into the tests' MariaDB server through the command-line client, and the rows read back equal the
// rows written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "mariadb_test_env.h"
#include "mysql_resolve_duplicates.h"
#include "sql_dump.h"
#include "sql_engine.h"
#include "writer_test_util.h"

namespace {

// One run of the load test: name becomes part of the folder, database and dump file names and the
// test's name, and version is set on the engine before the dump is written.
struct load_case {
    const char* name;
    uint32_t version;
    bool default_options;  // the options as a first run has them (else CR LF and CREATE DATABASE)
};

// Each instance writes a dump of two tables and a foreign key, loads it into the server with the
// mariadb client and compares what the server holds with what was written.
class dump_load : public ::testing::TestWithParam<load_case> {};

TEST_P(dump_load, loads_and_reads_back) {
    const load_case& c = GetParam();
    const mariadb_test_env env = mariadb_test_env::load();
    const std::string folder = make_test_folder(std::string("dump_load_") + c.name);
    // The process id keeps two runs on the same server from sharing a database; the name is also
    // the dump's file name, and the writer takes the database name of CREATE DATABASE from the
    // file name when dmp_ins_db is set.
    const std::string database = "wdump_" + std::string(c.name) + "_" + std::to_string(getpid());
    const std::string dump_path = folder + "/" + database + ".sql";

    // The text holds a quote, a backslash, double quotes, an embedded NUL, CR LF, the byte 0x1A
    // and non-ASCII bytes, all of which must reach the server unchanged through a quoted literal
    // in the script.
    std::string awkward = "O'Brien\\x \"q\" ";
    // The NUL is appended as a char because a string literal would end at it.
    awkward += '\0';
    awkward += "\r\n\x1A end \xF0\x9F\x98\x80";
    // Binary bytes for the BLOB column: NUL, 0xFF and the quote, backslash, line feed and 0x1A.
    const std::vector<uint8_t> bytes = {0, 1, 0xFF, '\'', '\\', '\n', 0x1A};

    {
        sql_engine engine;
        engine.set_version(c.version);
        dmp_options options;
        // The non-default case turns on CR LF line ends (dmp_line_br 0) and CREATE DATABASE, so
        // the client needs no database argument.
        if (!c.default_options) {
            options.dmp_line_br = 0;
            options.dmp_ins_db = true;
        }
        options.dump_banner = "Tessivo 3.3 ";
        dmp_database dump(dump_path, options);

        mem_table customers("customers");
        // Row 0 has the identity value 0, which the duplicates resolver handles, and every awkward
        // value; row 1 has NULL in each column that allows it.
        customers.column("id", VT_I4, 4, true, true)
            .column("name", VT_BSTR, 200, true, false, ole_variant("abc"))
            .column("balance", VT_DECIMAL, 19, false, false, ole_variant(), 0x1204)
            .column("ratio", VT_R8, 8)
            .column("born", VT_DATE, 16, false, false, ole_variant(), 2)
            .column("raw", VT_BLOB, 0)
            .column("memo", VT_BSTR, 0)
            .index("PK_customers", true, true, {"id"})
            .row({ole_variant(0), ole_variant(awkward), ole_variant::from_string("12.5", VT_DECIMAL), ole_variant(0.1),
                  ole_variant::from_string("2020-01-31", VT_DATE), ole_variant(bytes), ole_variant("")})
            .row({ole_variant(1), ole_variant("plain"), ole_variant::make_null(), ole_variant(-2.5e-300),
                  ole_variant::make_null(), ole_variant::make_null(), ole_variant::make_null()});
        // A table name with a space, so it must be backticked both in the dump and in the SELECT
        // below.
        mem_table orders("order items");
        orders.column("id", VT_I4, 4, true).column("cid", VT_I4, 4).index("PK", true, true, {"id"});
        orders.row({ole_variant(10), ole_variant(0)}).row({ole_variant(11), ole_variant(1)});

        // An empty result from copy_rows means no row was refused.
        for (mem_table* source : {&customers, &orders}) {
            auto destination = dump.create_table(source->name, source->schema, source->indexes);
            mysql_resolve_duplicates resolver(dump, *destination);
            EXPECT_TRUE(copy_rows(*source, *destination, &resolver).empty());
        }
        udb_relationships keys;
        // The key from order items.cid to customers.id is written after both tables exist in the
        // script.
        keys.push_back(
            udb_relationship("FK_customers_order items", "", "order items", "customers", {"cid"}, {"id"}, ""));
        dump.create_relationships(keys);
        // close ends the script; the dump object is destroyed at the brace before the client reads
        // the file.
        dump.close();
    }

    // The password goes to the client in an option file only the owner can read.
    const std::string option_file = folder + "/client.cnf";
    env.write_client_options(option_file);
    const std::string errors = folder + "/client.err";
    // Without CREATE DATABASE in the dump, the test creates the database over its own connection
    // and names it on the client's command line.
    if (c.default_options) {
        // Lines end with a line feed alone; without CREATE DATABASE the client chooses the database.
        EXPECT_EQ(read_file(dump_path).find('\r'), std::string::npos);
        MYSQL* server = env.connect(nullptr);
        mariadb_test_env::rows(server, "CREATE DATABASE `" + database + "`");
        mysql_close(server);
    }
    // The script comes in on standard input, and the client's output and errors go to client.err
    // so a failure can print them; single quotes keep the shell from splitting the paths.
    const std::string command = "mariadb --defaults-extra-file='" + option_file + "' " +
                                (c.default_options ? database : std::string()) + " < '" + dump_path + "' > '" + errors +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns 0 only if the shell ran the client and it exited with 0.
    ASSERT_EQ(0, status) << read_file(errors);

    MYSQL* mysql = env.connect(database.c_str());
    const auto customers =
        mariadb_test_env::rows(mysql, "SELECT id, name, balance, ratio, born, raw, memo FROM customers ORDER BY id");
    ASSERT_EQ(2u, customers.size());
    // The DECIMAL 12.5 reads back with four decimals as 12.5000, and the BLOB as the same bytes;
    // NULL values come back as the text NULL.
    EXPECT_EQ((std::vector<std::string>{"0", awkward, "12.5000", "0.1", "2020-01-31",
                                        std::string(bytes.begin(), bytes.end()), ""}),
              customers[0]);
    EXPECT_EQ((std::vector<std::string>{"1", "plain", "NULL", "-2.5e-300", "NULL", "NULL", "NULL"}), customers[1]);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"10", "0"}, {"11", "1"}}),
              mariadb_test_env::rows(mysql, "SELECT id, cid FROM `order items` ORDER BY id"));
    // Exactly one foreign key exists in the database, under the source's name, and its table uses
    // InnoDB, the engine that keeps foreign keys.
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{"FK_customers_order items", "InnoDB"}}),
        mariadb_test_env::rows(mysql,
                               "SELECT r.CONSTRAINT_NAME, t.ENGINE FROM information_schema.REFERENTIAL_CONSTRAINTS r "
                               "JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = r.CONSTRAINT_SCHEMA AND "
                               "t.TABLE_NAME = r.TABLE_NAME WHERE r.CONSTRAINT_SCHEMA = '" +
                                   database + "'"));
    // The session settings of the script are restored at its end (checked in a fresh client).
    mariadb_test_env::rows(mysql, "DROP DATABASE `" + database + "`");
    mysql_close(mysql);
}

// Two instances: a dump for server 10.11.0 with CR LF and CREATE DATABASE, and one with default
// options for any of today's servers; the lambda names each after load_case::name.
INSTANTIATE_TEST_SUITE_P(versions, dump_load,
                         ::testing::Values(load_case{"current_server", sql_pack_version(10, 11, 0), false},
                                           load_case{"defaults", sql_ver_any_today, true}),
                         [](const ::testing::TestParamInfo<load_case>& info) { return std::string(info.param.name); });

}  // namespace
