// The agent meets SQL Servers as they are today: a login that may open one database only, a user
// of a contained database, a server that forces encryption (its certificate checked against an
// authority, or refused), a Windows login (NTLM) and a named instance found through the SQL
// Browser. Each conversion's rows are read back from MariaDB.
#include <unistd.h>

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
    EXPECT_NE(wrong.out.find("The connection to the server was not set up: the encrypted session could not be set up "
                             "(TLS handshake), or the server's certificate is not signed by the certificate "
                             "authority in '" +
                             certs.other_ca + "' or does not name the server '127.0.0.1'."),
              std::string::npos)
        << wrong.out << wrong.err;
    run_result clear = agent(args_for(local(*source), "sa", "Secret1", "e2e_connect_tls", {"--mssql-encrypt=off"}));
    EXPECT_EQ(clear.status, 255);
    EXPECT_NE(clear.out.find("a server that requires encryption does so with a client that does not encrypt the "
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
    EXPECT_NE(refused.out.find("Invalid user name or password."), std::string::npos) << refused.out;
}

// host\instance: the SQL Browser names the instance's port; with a port as well, the port wins.
TEST_F(connect_e2e, a_named_instance) {
    auto source = start_source({"--user=sa:Secret1", "--instance=SALES"});
    converts(args_for("127.0.0.1\\SALES", "sa", "Secret1", "e2e_connect_instance"), "e2e_connect_instance");
    converts(args_for("127.0.0.1\\SALES," + std::to_string(source->port()), "sa", "Secret1", "e2e_connect_instance"),
             "e2e_connect_instance");
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new e2e::servers);
    return RUN_ALL_TESTS();
}
