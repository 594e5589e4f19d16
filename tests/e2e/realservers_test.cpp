// The agent against servers and logins as they are today: Azure SQL Database and Managed
// Instance, a SELECT-only login (no VIEW DEFINITION, no UNMASK), memory-optimized, columnstore,
// graph and sparse tables, a driver configuration that cuts long values, databases that cannot
// be opened, a server that takes strict encryption only, and the ODBC driver as a setting. Each
// stand-in plays one such server (tests/standin/README.md names the documentation of each
// behaviour); what arrives is read back from MariaDB, values with HEX().
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "e2e_fixture.h"
#include "mss_engine.h"

namespace e2e {
namespace {

const std::string realservers_script = std::string(VXO_E2E_DIR) + "/realservers.sql";
const std::string schema_script = std::string(VXO_E2E_DIR) + "/schema.sql";

class realservers : public fixture {
protected:
    static std::unique_ptr<standin::standin_process> start_source(std::vector<std::string> options,
                                                                  const std::string& script = realservers_script) {
        options.push_back("--script=" + script);
        return std::make_unique<standin::standin_process>(options);
    }
    static std::string local(const standin::standin_process& server) {
        return "127.0.0.1," + std::to_string(server.port());
    }
    static std::vector<std::string> args_for(const std::string& server, const std::string& user,
                                             const std::string& password, const std::string& source_db,
                                             const std::string& dest_db, std::vector<std::string> more = {}) {
        const mariadb_test_env& m = servers::mysql;
        std::vector<std::string> args = {"--src=" + source_db,
                                         "--mssqlh=" + server,
                                         "--mssqlu=" + user,
                                         "--mssqlp=" + password,
                                         "--dest=" + dest_db,
                                         "--mysqlh=" + m.host,
                                         "--port=" + std::to_string(m.port),
                                         "--mysqlu=" + m.user,
                                         "--mysqlp=" + m.password};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The destination's tables, each as SHOW CREATE TABLE gives it, with its rows (values as
    // hexadecimal), and the views with their rows: all that a conversion made.
    static std::vector<std::string> everything_in(const std::string& database) {
        std::vector<std::string> lines;
        for (const row& table : mysql_query("SELECT table_name, table_type FROM information_schema.tables WHERE "
                                            "table_schema = '" +
                                            database + "' ORDER BY table_name")
                                    .rows) {
            const std::string name = *table[0];
            const std::string quoted = "`" + database + "`.`" + name + "`";
            if (*table[1] != "VIEW") lines.push_back(*mysql_query("SHOW CREATE TABLE " + quoted).rows.at(0).at(1));
            result_set rows = mysql_query("SELECT * FROM " + quoted);
            std::vector<std::string> texts;
            for (const row& r : rows.rows) {
                std::string text = name + ":";
                // A period's start is the moment the stand-in loaded the row: not compared.
                for (size_t k = 0; k < r.size(); ++k)
                    text += " " + (!r[k] ? std::string("NULL") : rows.names[k] == "ValidFrom" ? "(start)" : *r[k]);
                texts.push_back(text);
            }
            std::sort(texts.begin(), texts.end());
            lines.insert(lines.end(), texts.begin(), texts.end());
        }
        return lines;
    }
    static size_t count_of(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
};

// A certificate authority and a certificate it signed for localhost and 127.0.0.1, made once.
struct certificates {
    std::string ca, cert, key;
};

const certificates& test_certificates() {
    static const certificates made = [] {
        const std::string dir = testing::TempDir() + "vxo_e2e_realservers_tls_" + std::to_string(getpid());
        const std::string script =
            "set -e; mkdir -p " + shell_quote(dir) + "; cd " + shell_quote(dir) +
            "\nopenssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
            "\nprintf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > server.ext"
            "\nopenssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost"
            "\nopenssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile server.ext\n";
        run_result made_them = vxo_test::run_captured("sh -c " + shell_quote(script), dir + "-openssl");
        EXPECT_EQ(made_them.status, 0) << made_them.out << made_them.err;
        return certificates{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    }();
    return made;
}

// Azure SQL Database and Managed Instance answer @@VERSION with "Microsoft SQL Azure ... 12.0";
// SERVERPROPERTY says what they are, and they are read through today's catalogue: the schema
// arrives as from SQL Server 2019, views, CHECKs, filters, hidden columns and comments included.
TEST_F(realservers, azure_sql_is_read_as_todays_server) {
    auto reference = start_source(
        {"--user=sa:Secret1",
         "--version-text=Microsoft SQL Server 2019 (RTM-CU18) (KB5017593) - 15.0.4261.1 (X64) \n\tSep 12 2022"},
        schema_script);
    drop("e2e_real_2019");
    run_result from_2019 =
        agent(args_for(local(*reference), "sa", "Secret1", "schemaobjs", "e2e_real_2019", {"--mode=0"}));
    ASSERT_LE(from_2019.status, 1) << from_2019.out << from_2019.err;
    const std::vector<std::string> expected = everything_in("e2e_real_2019");
    ASSERT_FALSE(expected.empty());
    drop("e2e_real_2019");

    for (const char* edition : {"azure-sql-database", "managed-instance"}) {
        SCOPED_TRACE(edition);
        auto azure = start_source({"--user=sa:Secret1", std::string("--edition=") + edition}, schema_script);
        drop("e2e_real_azure");
        run_result run = agent(args_for(local(*azure), "sa", "Secret1", "schemaobjs", "e2e_real_azure", {"--mode=0"}));
        EXPECT_EQ(run.status, from_2019.status) << run.out << run.err;
        EXPECT_EQ(everything_in("e2e_real_azure"), expected);
        EXPECT_NE(run.out.find("Created view dbo.v_orders"), std::string::npos) << run.out;
        drop("e2e_real_azure");

        mss_engine engine;
        engine.connect(local(*azure), "sa", "Secret1");
        EXPECT_TRUE(engine.is_azure());
        EXPECT_EQ(engine.major_version, 12);
        EXPECT_EQ(engine.catalog_major(), mss_catalog_newest_major);
    }
    // The database list comes from sys.databases (Azure SQL Database has no sp_databases): in
    // master every database, in a user database that database and master.
    auto database_only = start_source(
        {"--user=sa:Secret1", "--contained-user=schemaobjs:app:App1", "--edition=azure-sql-database"}, schema_script);
    mss_engine engine;
    engine.connect(local(*database_only), "sa", "Secret1");
    EXPECT_EQ(engine.get_contents(), (std::vector<std::string>{"master", "model", "msdb", "schemaobjs", "tempdb"}));
    engine.login_database = "schemaobjs";
    engine.connect(local(*database_only), "app", "App1");
    EXPECT_EQ(engine.get_contents(), (std::vector<std::string>{"master", "schemaobjs"}));
}

// A SELECT-only login sees NULL for every definition. Each hidden kind is said once for the
// table, naming VIEW DEFINITION; the run ends with status 1; the filtered unique index is a
// plain index (its rows collide outside the filter), the computed column holds the computed
// values, and no default is invented.
TEST_F(realservers, a_select_only_login_says_what_is_hidden) {
    auto source = start_source({"--user=sa:Secret1", "--user=reader:Reader1", "--no-view-definition=reader"});
    drop("e2e_real_least");
    run_result run = agent(args_for(local(*source), "reader", "Reader1", "least", "e2e_real_least"));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string& out = run.out;
    for (const char* said :
         {"accounts: columns 'closed', 'balance' keep no default: their definitions are hidden from this login, which "
          "lacks VIEW DEFINITION on the table (GRANT VIEW DEFINITION ON [dbo].[accounts] TO the login's user)",
          "accounts: computed column 'doubled' is a plain column holding the values SQL Server computed: its "
          "expression is hidden",
          "accounts: CHECK constraint 'CK_accounts_code' is not created: its condition is hidden",
          "accounts: index 'UX_accounts_open_code' covers every row (a unique one as a plain index): its filter is "
          "hidden",
          "view 'dbo.v_open' is not converted: its definition is hidden from this login, which lacks VIEW "
          "DEFINITION"}) {
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
        EXPECT_EQ(count_of(out, said), 1u) << said;
    }
    // Every row arrived: the index that was unique within its filter is a plain one here.
    EXPECT_EQ(schema_lines("SELECT id, code, closed + 0, balance, doubled FROM e2e_real_least.accounts ORDER BY id"),
              (std::vector<std::string>{"1|AA|0|10.0000|20.0000", "2|AA|1|20.0000|40.0000", "3|BB|1|30.0000|60.0000",
                                        "4|BB|1|40.0000|80.0000"}));
    EXPECT_EQ(schema_lines("SELECT index_name, non_unique FROM information_schema.statistics WHERE table_schema = "
                           "'e2e_real_least' AND table_name = 'accounts' ORDER BY index_name"),
              (std::vector<std::string>{"PRIMARY|0", "UX_accounts_open_code|1"}));
    EXPECT_EQ(schema_lines("SELECT column_name, IFNULL(column_default, 'none'), extra FROM information_schema.columns "
                           "WHERE table_schema = 'e2e_real_least' AND table_name = 'accounts' ORDER BY "
                           "ordinal_position"),
              (std::vector<std::string>{"id|none|", "code|none|", "closed|none|", "balance|none|", "doubled|NULL|"}));
    drop("e2e_real_least");

    // The owner sees every definition: nothing is said, and the run ends with status 0.
    run_result owner = agent(args_for(local(*source), "sa", "Secret1", "least", "e2e_real_least"));
    EXPECT_EQ(owner.out.find("hidden"), std::string::npos) << owner.out;
    drop("e2e_real_least");
}

// Today's table kinds: a memory-optimized table keeps its hash primary key and index; a
// columnstore index is said; a node table's rows arrive without its internal graph column (said),
// its $node_id as text; a column set is left out (said) and its sparse columns arrive; a table
// shipped by the system is not listed.
TEST_F(realservers, todays_table_kinds_convert_or_are_said) {
    auto source = start_source({"--user=sa:Secret1"});
    drop("e2e_real_today");
    run_result run = agent(args_for(local(*source), "sa", "Secret1", "today", "e2e_real_today"));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(dest_tables("e2e_real_today"), (std::vector<std::string>{"facts", "person", "sessions", "settings"}));

    EXPECT_EQ(schema_lines("SELECT index_name, non_unique, column_name FROM information_schema.statistics WHERE "
                           "table_schema = 'e2e_real_today' AND table_name = 'sessions' ORDER BY index_name"),
              (std::vector<std::string>{"IX_sessions_token|1|token", "PRIMARY|0|id"}));
    EXPECT_EQ(schema_lines("SELECT id, token FROM e2e_real_today.sessions ORDER BY id"),
              (std::vector<std::string>{"1|alpha", "2|beta", "3|gamma"}));

    EXPECT_NE(run.out.find("facts: index 'NCCI_facts' (nonclustered columnstore) is not created"), std::string::npos)
        << run.out;
    EXPECT_EQ(schema_lines("SELECT id, amount FROM e2e_real_today.facts ORDER BY id"),
              (std::vector<std::string>{"1|100", "2|200"}));

    EXPECT_NE(run.out.find("person: column 'graph_id_"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("left out: the node or edge table's internal graph columns"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("person: index 'GRAPH_UNIQUE_INDEX_"), std::string::npos) << run.out;
    std::vector<std::string> people = schema_lines(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = 'e2e_real_today' AND table_name = "
        "'person' ORDER BY ordinal_position");
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0].rfind("$node_id_", 0), 0u) << people[0];
    EXPECT_EQ(people[1], "id");
    EXPECT_EQ(people[2], "name");
    EXPECT_EQ(schema_lines("SELECT id, name, `" + people[0] + "` FROM e2e_real_today.person ORDER BY id"),
              (std::vector<std::string>{"1|Ann|{\"type\":\"node\",\"schema\":\"dbo\",\"table\":\"person\",\"id\":0}",
                                        "2|Bob|{\"type\":\"node\",\"schema\":\"dbo\",\"table\":\"person\",\"id\":1}"}));

    EXPECT_NE(run.out.find("settings: column set 'extras' is left out"), std::string::npos) << run.out;
    EXPECT_EQ(schema_lines("SELECT id, IFNULL(color, 'NULL'), IFNULL(size, 'NULL') FROM e2e_real_today.settings "
                           "ORDER BY id"),
              (std::vector<std::string>{"1|red|NULL", "2|NULL|42", "3|NULL|NULL"}));
    EXPECT_EQ(run.out.find("MSreplication_subscriptions"), std::string::npos) << run.out;
    drop("e2e_real_today");
}

// A login without UNMASK reads masked values: each masked column is an error line, and --verify
// says it cannot vouch for the copy. A login with UNMASK copies the data and verifies it.
TEST_F(realservers, masked_columns_are_said_and_not_vouched_for) {
    auto source = start_source({"--user=sa:Secret1", "--user=reader:Reader1"});
    drop("e2e_real_masked");
    run_result run = agent(args_for(local(*source), "reader", "Reader1", "masked", "e2e_real_masked", {"--verify"}));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("contacts: column 'email' is read masked (MASKED WITH FUNCTION = 'email()'): this login "
                           "lacks UNMASK"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("contacts: column 'phone' is read masked (MASKED WITH FUNCTION = 'default()')"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("contacts: the copy cannot be vouched for: the source's columns 'email', 'phone' are read "
                           "masked by this login (it lacks UNMASK)"),
              std::string::npos)
        << run.out;
    drop("e2e_real_masked");

    run_result owner = agent(args_for(local(*source), "sa", "Secret1", "masked", "e2e_real_masked", {"--verify"}));
    EXPECT_EQ(owner.status, 0) << owner.out << owner.err;
    EXPECT_EQ(schema_lines("SELECT id, email, IFNULL(phone, 'NULL') FROM e2e_real_masked.contacts ORDER BY id"),
              (std::vector<std::string>{"1|ann@example.org|555-0100", "2|bob@example.org|NULL"}));
    drop("e2e_real_masked");
}

// A FreeTDS configuration that sets "text size = 64512" (inherited into the process's own file
// when a certificate authority is given) would have the server cut every long value; the source
// asks for them whole on every connection: 70,000 bytes and 2.5 MB arrive byte for byte.
TEST_F(realservers, long_values_arrive_whole_whatever_the_driver_configuration) {
    const certificates& certs = test_certificates();
    auto source = start_source({"--user=sa:Secret1", "--tls-cert=" + certs.cert, "--tls-key=" + certs.key});
    const std::string conf = work_dir() + "/freetds.conf";
    {
        std::ofstream out(conf);
        out << "[global]\n\ttext size = 64512\n";
    }
    std::string body, wide, blob;
    for (int k = 0; k < 7000; ++k) body += "0123456789";
    for (int k = 0; k < 625000; ++k) wide += "\xC3\xA9\xE2\x82\xAC";  // é€ in UTF-8
    for (int k = 0; k < 1250000; ++k) blob += "xy";
    auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    const std::vector<std::string> expected = {"1|70000|" + hex(body), "1|3125000|" + hex(wide),
                                               "1|2500000|" + hex(blob)};
    struct test_case {
        const char* what;
        std::string server;
        std::vector<std::string> more;
    };
    const test_case cases[] = {
        {"plain", local(*source), {}},
        {"encrypted, the certificate checked",
         "localhost," + std::to_string(source->port()),
         {"--mssql-encrypt=require", "--mssql-ca=" + certs.ca}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        drop("e2e_real_long");
        // The agent as a user runs it, with the driver configuration above.
        const char* build = std::getenv("VXO_BUILD_DIR");
        std::string command = "FREETDSCONF=" + shell_quote(conf) +
                              " XDG_CONFIG_HOME=" + shell_quote(work_dir() + "/cfg") + " " +
                              shell_quote(std::string(build ? build : ".") + "/bin/VXOAGENT");
        for (const std::string& argument : args_for(c.server, "sa", "Secret1", "long", "e2e_real_long", c.more))
            command += " " + shell_quote(argument);
        run_result run = vxo_test::run_captured(command, work_dir() + "/agent");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(schema_lines("SELECT id, LENGTH(body), HEX(body) FROM e2e_real_long.documents").at(0), expected[0]);
        EXPECT_EQ(schema_lines("SELECT id, LENGTH(wide), HEX(wide) FROM e2e_real_long.documents").at(0), expected[1]);
        EXPECT_EQ(schema_lines("SELECT id, LENGTH(`blob`), HEX(`blob`) FROM e2e_real_long.documents").at(0),
                  expected[2]);
    }
    drop("e2e_real_long");
}

// A database the login may not open, or one offline, restoring or held in single-user mode by
// another connection: the server's own message, the server named, and what to do.
TEST_F(realservers, a_database_that_cannot_be_opened_is_told_in_the_servers_words) {
    struct test_case {
        const char* what;
        std::vector<std::string> options;
        std::string user;
        std::vector<std::string> said;
    };
    const test_case cases[] = {
        {"no access",
         {"--user=sa:Secret1", "--user=migrator:Limited1", "--access=migrator:least"},
         "migrator",
         {"The MS SQL database 'closed' on the server 127.0.0.1:",
          "cannot be opened: Cannot open database \"closed\" "
          "requested by the login. The login failed.",
          "Give the login 'migrator' a user in that database"}},
        {"offline",
         {"--user=sa:Secret1", "--database-state=closed:offline"},
         "sa",
         {"cannot be opened: Database 'closed' cannot be opened because it is offline.",
          "Bring it online (ALTER DATABASE [closed] SET ONLINE)"}},
        {"restoring",
         {"--user=sa:Secret1", "--database-state=closed:restoring"},
         "sa",
         {"cannot be opened: Database 'closed' cannot be opened. It is in the middle of a restore.",
          "RESTORE DATABASE [closed] WITH RECOVERY"}},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = start_source(c.options);
        run_result run = agent(
            args_for(local(*source), c.user, c.user == "sa" ? "Secret1" : "Limited1", "closed", "e2e_real_closed"));
        EXPECT_EQ(run.status, 255);
        for (const std::string& said : c.said)
            EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
        EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
    }
    // Single-user mode: another connection holds the database.
    auto source = start_source({"--user=sa:Secret1", "--database-state=closed:single-user"});
    standin::odbc_session holder;
    holder.connect(standin::standin_connection_string(source->port(), "closed", "sa", "Secret1"));
    run_result run = agent(args_for(local(*source), "sa", "Secret1", "closed", "e2e_real_closed"));
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("cannot be opened: Database 'closed' is already open and can only have one user at a time."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Another connection uses it in single-user mode"), std::string::npos) << run.err;
    // A database that is not there is said so, with what the login may open.
    run_result missing = agent(args_for(local(*source), "sa", "Secret1", "nosuch", "e2e_real_closed"));
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.err.find("has no database 'nosuch' that the login 'sa' may open"), std::string::npos)
        << missing.err;
}

// A server that takes strict encryption only (TDS 8.0) closes the connection at a PRELOGIN in the
// clear: the run says so, and what would make it work.
TEST_F(realservers, a_strict_encryption_server_is_said_as_such) {
    auto source = start_source({"--user=sa:Secret1", "--strict-encryption"});
    run_result run = agent(args_for(local(*source), "sa", "Secret1", "least", "e2e_real_strict"));
    EXPECT_EQ(run.status, 255);
    // Before the conversion: on standard error.
    EXPECT_NE(run.err.find("the server takes strict encryption only (TDS 8.0"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--mssql-driver='ODBC Driver 18 for SQL Server' --mssql-encrypt=strict"), std::string::npos)
        << run.err;
    // FreeTDS 1.3 does not know the setting itself.
    run_result strict =
        agent(args_for(local(*source), "sa", "Secret1", "least", "e2e_real_strict", {"--mssql-encrypt=strict"}));
    EXPECT_EQ(strict.status, 255);
    EXPECT_NE(strict.err.find("this FreeTDS driver does not know strict encryption (TDS 8.0)"), std::string::npos)
        << strict.err;
}

// The ODBC driver is a setting: a driver the driver manager does not know is named in its message.
TEST_F(realservers, the_driver_named_reaches_the_driver_manager) {
    auto source = start_source({"--user=sa:Secret1"});
    run_result run =
        agent(args_for(local(*source), "sa", "Secret1", "least", "e2e_real_driver", {"--mssql-driver=NoSuchDriver17"}));
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("the ODBC driver 'NoSuchDriver17' could not be loaded (Can't open lib 'NoSuchDriver17'"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.err.find("Check the driver given with --mssql-driver"), std::string::npos) << run.err;
}

// Encryption without a certificate authority encrypts but proves nothing: one warning says so and
// how to have the certificate checked. Azure's gateway routes by the server name of the login:
// with a certificate authority the name sent is still the one the user gave.
TEST_F(realservers, encryption_is_what_it_says) {
    const certificates& certs = test_certificates();
    auto source = start_source({"--user=sa:Secret1", "--tls-cert=" + certs.cert, "--tls-key=" + certs.key,
                                "--edition=azure-sql-database", "--gateway-name=localhost"});
    const std::string server = "localhost," + std::to_string(source->port());
    drop("e2e_real_tls");
    run_result run = agent(args_for(server, "sa", "Secret1", "least", "e2e_real_tls", {"--mssql-encrypt=require"}));
    EXPECT_LE(run.status, 1) << run.out << run.err;
    EXPECT_EQ(count_of(run.err, "Warning: The connection to the MS SQL server localhost:"), 1u) << run.err;
    EXPECT_NE(run.err.find("is encrypted, but the server's certificate is not checked"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--mssql-ca=FILE"), std::string::npos) << run.err;
    drop("e2e_real_tls");
    run_result checked = agent(args_for(server, "sa", "Secret1", "least", "e2e_real_tls",
                                        {"--mssql-encrypt=require", "--mssql-ca=" + certs.ca}));
    EXPECT_LE(checked.status, 1) << checked.out << checked.err;
    EXPECT_EQ(checked.err.find("Warning:"), std::string::npos) << checked.err;
    EXPECT_EQ(schema_lines("SELECT COUNT(*) FROM e2e_real_tls.accounts"), (std::vector<std::string>{"4"}));
    drop("e2e_real_tls");
}

}  // namespace
}  // namespace e2e

namespace e2e {
// Each test starts the stand-ins it plays; the MariaDB fixture server is shared.
class mysql_only : public testing::Environment {
public:
    void SetUp() override {
        standin::prepare_odbc_environment();
        servers::mysql = mariadb_test_env::load();
    }
};
}  // namespace e2e

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new e2e::mysql_only);
    return RUN_ALL_TESTS();
}
