// The agent meets SQL Servers as they are today: a login that may open one database only, a user
// of a contained database, a server that forces encryption (its certificate checked against an
// authority, or refused), a Windows login (NTLM) and a named instance found through the SQL
// Browser. Each conversion's rows are read back from MariaDB.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "e2e_fixture.h"
#include "mss_engine.h"

namespace e2e {
namespace {

// A certificate authority, a server certificate it signed for 127.0.0.1, and a second authority
// that signed nothing here. Made once per process.
struct certificates {
    std::string ca, other_ca, cert, key;
};

const certificates& test_certificates() {
    static const certificates made = [] {
        const std::string dir = testing::TempDir() + "vxo_e2e_tls_" + std::to_string(getpid());
        const std::string script =
            "set -e; mkdir -p " + shell_quote(dir) + "; cd " + shell_quote(dir) +
            "\nopenssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
            "\nopenssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=Other"
            "\nprintf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > server.ext"
            "\nopenssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1"
            "\nopenssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile server.ext\n";
        run_result made_them = vxo_test::run_captured("sh -c " + shell_quote(script), dir + "-openssl");
        EXPECT_EQ(made_them.status, 0) << made_them.out << made_them.err;
        return certificates{dir + "/ca.pem", dir + "/other.pem", dir + "/server.pem", dir + "/server.key"};
    }();
    return made;
}

class connect_e2e : public fixture {
protected:
    // A stand-in of this test alone, serving the conversion fixture.
    static std::unique_ptr<standin::standin_process> start_source(std::vector<std::string> options) {
        options.push_back("--script=" + std::string(VXO_E2E_DIR) + "/conv.sql");
        return std::make_unique<standin::standin_process>(options);
    }
    static std::vector<std::string> args_for(const std::string& server, const std::string& user,
                                             const std::string& password, const std::string& dest_db,
                                             std::vector<std::string> more = {}) {
        const mariadb_test_env& m = servers::mysql;
        std::vector<std::string> args = {"--src=conv",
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
    static std::string local(const standin::standin_process& server) {
        return "127.0.0.1," + std::to_string(server.port());
    }
    // The converted rows of one table, each value as hexadecimal.
    static std::vector<std::string> customers(const std::string& database) {
        return schema_lines("SELECT id, HEX(name), HEX(balance) FROM `" + database + "`.customers ORDER BY id");
    }
    static std::vector<std::string> expected_customers() {
        static const std::vector<std::string> lines = [] {
            drop("e2e_connect_reference");
            run_result reference = agent(args_for("127.0.0.1," + std::to_string(servers::source->port()), "sa",
                                                  "Secret1", "e2e_connect_reference"));
            EXPECT_EQ(reference.status, 0) << reference.out << reference.err;
            std::vector<std::string> rows = customers("e2e_connect_reference");
            drop("e2e_connect_reference");
            return rows;
        }();
        return lines;
    }
    // Converts as the arguments say and checks the rows arrived; the agent's output for more.
    static run_result converts(const std::vector<std::string>& arguments, const std::string& dest_db) {
        drop(dest_db);
        run_result result = agent(arguments);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        if (result.status == 0) {
            EXPECT_EQ(customers(dest_db), expected_customers());
        }
        drop(dest_db);
        return result;
    }
};

// A least-privilege login: the database list holds what it may open, and the conversion works.
TEST_F(connect_e2e, a_login_limited_to_its_database) {
    auto source = start_source({"--user=migrator:Limited1", "--access=migrator:conv"});
    ASSERT_FALSE(expected_customers().empty());
    converts(args_for(local(*source), "migrator", "Limited1", "e2e_connect_limited"), "e2e_connect_limited");
    run_result other = agent(args_for(local(*source), "migrator", "Limited1", "e2e_connect_limited", {"--src=shop"}));
    EXPECT_EQ(other.status, 255);
    EXPECT_NE((other.out + other.err).find("has no database 'shop' that the login 'migrator' may open"),
              std::string::npos)
        << other.out << other.err;
    // The list the wizard shows: what the login may open, where the catalogue procedure shows it
    // nothing at all.
    mss_engine engine;
    engine.connect(local(*source), "migrator", "Limited1");
    EXPECT_EQ(engine.get_contents(), (std::vector<std::string>{"conv", "master"}));
}

// A user of a contained database exists only there: the agent logs in to the source database.
TEST_F(connect_e2e, a_contained_database_user) {
    auto source = start_source({"--contained-user=conv:reader:Contained1"});
    converts(args_for(local(*source), "reader", "Contained1", "e2e_connect_contained"), "e2e_connect_contained");
}

// A server that forces encryption: the session is encrypted, the certificate checked against the
// authority given; another authority, or no encryption, is refused in plain words.
TEST_F(connect_e2e, a_server_that_forces_encryption) {
    const certificates& certs = test_certificates();
    auto source =
        start_source({"--user=sa:Secret1", "--tls-cert=" + certs.cert, "--tls-key=" + certs.key, "--force-encryption"});
    converts(args_for(local(*source), "sa", "Secret1", "e2e_connect_tls",
                      {"--mssql-encrypt=require", "--mssql-ca=" + certs.ca}),
             "e2e_connect_tls");
    // The authority alone asks for the whole session encrypted.
    converts(args_for(local(*source), "sa", "Secret1", "e2e_connect_tls", {"--mssql-ca=" + certs.ca}),
             "e2e_connect_tls");

    run_result wrong = agent(args_for(local(*source), "sa", "Secret1", "e2e_connect_tls",
                                      {"--mssql-encrypt=require", "--mssql-ca=" + certs.other_ca}));
    EXPECT_EQ(wrong.status, 255);
    EXPECT_NE(wrong.err.find("SQL Server at 127.0.0.1:" + std::to_string(source->port()) +
                             ": The connection to the server was not set up: the encrypted session could not be set up "
                             "(TLS handshake), or the server's certificate is not signed by the certificate "
                             "authority in '" +
                             certs.other_ca + "' or does not name the server '127.0.0.1'."),
              std::string::npos)
        << wrong.out << wrong.err;
    run_result clear = agent(args_for(local(*source), "sa", "Secret1", "e2e_connect_tls", {"--mssql-encrypt=off"}));
    EXPECT_EQ(clear.status, 255);
    EXPECT_NE(clear.err.find("a server that requires encryption does so with a client that does not encrypt the "
                             "whole session (choose encryption 'require')"),
              std::string::npos)
        << clear.out << clear.err;
}

// DOMAIN\user makes the driver log in with NTLM; a wrong password is a refused login.
TEST_F(connect_e2e, a_windows_login) {
    auto source = start_source({"--windows-user=CORP\\alice:Windows1"});
    converts(args_for(local(*source), "CORP\\alice", "Windows1", "e2e_connect_windows"), "e2e_connect_windows");
    run_result refused = agent(args_for(local(*source), "CORP\\alice", "wrong", "e2e_connect_windows"));
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err.find("SQL Server at 127.0.0.1:" + std::to_string(source->port()) +
                               " refused the login 'CORP\\alice': Invalid user name or password."),
              std::string::npos)
        << refused.err;
}

// host\instance: the SQL Browser names the instance's port; with a port as well, the port wins.
TEST_F(connect_e2e, a_named_instance) {
    auto source = start_source({"--user=sa:Secret1", "--instance=SALES"});
    converts(args_for("127.0.0.1\\SALES", "sa", "Secret1", "e2e_connect_instance"), "e2e_connect_instance");
    converts(args_for("127.0.0.1\\SALES," + std::to_string(source->port()), "sa", "Secret1", "e2e_connect_instance"),
             "e2e_connect_instance");
}

// A server named without a port or an instance is SQL Server's port 1433, as its own clients have
// it (the driver has no default port). The stand-in listens on 1433 for this test when it can.
TEST_F(connect_e2e, a_host_without_a_port_is_port_1433) {
    std::unique_ptr<standin::standin_process> source;
    try {
        source = start_source({"--port=1433", "--user=sa:Secret1"});
    } catch (const std::runtime_error& failure) {
        GTEST_SKIP() << "port 1433 cannot be had here: " << failure.what();
    }
    ASSERT_EQ(source->port(), 1433);
    converts(args_for("127.0.0.1", "sa", "Secret1", "e2e_connect_1433"), "e2e_connect_1433");
    // Without --mssqlh the local server: localhost, port 1433.
    std::vector<std::string> local_server = args_for("127.0.0.1", "sa", "Secret1", "e2e_connect_1433");
    local_server.erase(local_server.begin() + 1);
    converts(local_server, "e2e_connect_1433");
}

// A port nothing listens on: bound, then closed again.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A port that takes connections and never says a word (its backlog holds them).
struct silent_listener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    silent_listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~silent_listener() { ::close(fd); }
};

// A failed connection is one error on standard error that names the side, the server as
// host:port, what failed and the option that changes it; nothing is converted (status 255).
TEST_F(connect_e2e, a_failed_connection_names_the_side_the_server_and_what_to_try) {
    const mariadb_test_env& m = servers::mysql;
    const std::string source = local(*servers::source);
    const std::string source_address = "127.0.0.1:" + std::to_string(servers::source->port());
    const std::string mysql_address = m.host + ":" + std::to_string(m.port);
    const int closed = closed_port();
    silent_listener silent;
    auto with = [&](std::vector<std::string> args, const std::string& option, const std::string& value) {
        for (std::string& arg : args)
            if (arg.rfind(option + "=", 0) == 0) arg = option + "=" + value;
        args.push_back("--login-timeout=2");
        return args;
    };
    const std::vector<std::string> good = args_for(source, "sa", "Secret1", "e2e_connect_never");
    struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {"SQL Server refuses the connection", with(good, "--mssqlh", "127.0.0.1," + std::to_string(closed)),
         "SQL Server at 127.0.0.1:" + std::to_string(closed) +
             " refused the connection: nothing takes connections on that port. Check that SQL Server runs there "
             "and takes TCP connections, or give its port: --mssqlh=HOST,PORT (a named instance: "
             "--mssqlh=HOST\\NAME)."},
        {"SQL Server's host is unknown", with(good, "--mssqlh", "no-such-host.invalid"),
         "SQL Server at no-such-host.invalid:1433: the host name 'no-such-host.invalid' is not known. Check the "
         "name given with --mssqlh."},
        {"SQL Server refuses the login", with(good, "--mssqlp", "wrong"),
         "SQL Server at " + source_address +
             " refused the login 'sa': Invalid user name or password. Check the login and password (--mssqlu, "
             "--mssqlp)."},
        {"SQL Server does not answer", with(good, "--mssqlh", "127.0.0.1," + std::to_string(silent.port)),
         "SQL Server at 127.0.0.1:" + std::to_string(silent.port) +
             " did not answer within 2 seconds. Check the host and port (--mssqlh) and that no firewall holds the "
             "connection, or allow longer with --login-timeout=SECONDS."},
        {"no such source database", with(good, "--src", "nosuch"),
         "The MS SQL server " + source_address +
             " has no database 'nosuch' that the login 'sa' may open (Cannot open database \"nosuch\" requested by "
             "the login. The login failed.). The databases it may open: "},
        {"MySQL refuses the connection", with(good, "--port", std::to_string(closed)),
         "MySQL at " + m.host + ":" + std::to_string(closed) +
             " refused the connection: nothing takes connections on that port. Check that the server runs there, "
             "or give its host and port: --mysqlh=HOST --port=PORT."},
        {"MySQL's host is unknown", with(good, "--mysqlh", "no-such-host.invalid"),
         "MySQL at no-such-host.invalid:" + std::to_string(m.port) +
             ": the host name 'no-such-host.invalid' is not known. Check the name given with --mysqlh."},
        {"MySQL refuses the login", with(good, "--mysqlp", "wrong"),
         "MySQL at " + mysql_address + " refused the login '" + m.user + "': Access denied for user '" + m.user +
             "'@'" + m.host +
             "' (using password: YES). Check the user and password (--mysqlu, --mysqlp) and the user's "
             "rights."},
        {"MySQL does not answer", with(good, "--port", std::to_string(silent.port)),
         "MySQL at " + m.host + ":" + std::to_string(silent.port) +
             " did not answer within 2 seconds. Check the host and port (--mysqlh, --port) and that no firewall "
             "holds the connection, or allow longer with --login-timeout=SECONDS."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_result result = agent(c.arguments);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.out, "");
        // The databases the login may open follow the missing one's line.
        const bool missing = c.said.find(" has no database ") != std::string::npos;
        EXPECT_NE(result.err.find(missing ? c.said : c.said + "\n"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), missing ? 1 : 2) << result.err;
    }
    EXPECT_EQ(dest_tables("e2e_connect_never"), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new e2e::servers);
    return RUN_ALL_TESTS();
}
