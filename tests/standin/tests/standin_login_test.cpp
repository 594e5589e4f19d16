// The stand-in at connection and login time: TLS negotiated in pre-login, logins limited to some
// databases, users of contained databases, Windows logins over NTLM, and the browser service
// that names an instance's port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "odbc_client.h"
#include "standin_process.h"

namespace standin {
namespace {

const std::string fixture_script = std::string(VXO_STANDIN_TESTS_DIR) + "/fixture.sql";

// Runs a shell command with `input` on its standard input; returns standard output and error.
std::string run(const std::string& command, const std::string& input = "") {
  static std::atomic<int> counter{0};
  std::string in_path =
      standin_work_dir() + "/login-input-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".txt";
  std::ofstream(in_path, std::ios::trunc) << input;
  std::string out;
  FILE* p = popen((command + " < " + in_path + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  pclose(p);
  return out;
}

// A certificate authority, a server certificate it signed for 127.0.0.1 and localhost, one it
// signed for another name, and a second authority that signed neither. Made once per process.
struct certificates {
  std::string dir, ca, other_ca, cert, key, elsewhere_cert, elsewhere_key;
};

const certificates& test_certificates() {
  static const certificates made = [] {
    certificates c;
    c.dir = standin_work_dir() + "/tls-" + std::to_string(getpid());
    c.ca = c.dir + "/ca.pem";
    c.other_ca = c.dir + "/other-ca.pem";
    c.cert = c.dir + "/server.pem";
    c.key = c.dir + "/server.key";
    c.elsewhere_cert = c.dir + "/elsewhere.pem";
    c.elsewhere_key = c.dir + "/elsewhere.key";
    const std::string d = c.dir;
    std::string script =
        "set -e; mkdir -p " + d + "; cd " + d +
        "\n"
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Stand-in test CA'\n"
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 2 "
        "-subj '/CN=Another CA'\n"
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > server.ext\n"
        "printf 'subjectAltName=DNS:elsewhere.test\\nbasicConstraints=CA:FALSE\\n' > elsewhere.ext\n"
        "for n in server elsewhere; do\n"
        "  cn=127.0.0.1; [ $n = elsewhere ] && cn=elsewhere.test\n"
        "  openssl req -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj \"/CN=$cn\"\n"
        "  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $n.pem -days 2 "
        "-extfile $n.ext\n"
        "done\n";
    std::string out = run("sh -c '" + [&] {
      std::string quoted;
      for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      return quoted;
    }() + "'");
    if (!std::ifstream(c.elsewhere_cert)) ADD_FAILURE() << "openssl failed: " << out;
    return c;
  }();
  return made;
}

// A private freetds.conf for this process with a [global] section and one section `name` per
// entry; FREETDSCONF names it from now on (FreeTDS reads it at every connection).
void use_freetds_conf(const std::string& global, const std::vector<std::pair<std::string, std::string>>& sections) {
  prepare_odbc_environment();
  std::string path = standin_work_dir() + "/odbc/freetds-login-" + std::to_string(getpid()) + ".conf";
  std::ofstream out(path, std::ios::trunc);
  out << "[global]\n\ttds version = auto\n" << global;
  for (const auto& [name, text] : sections) out << "[" << name << "]\n" << text;
  out.close();
  setenv("FREETDSCONF", path.c_str(), 1);
}

// Relays one connection at a time between a client and the server on `target_port`, keeping
// every byte each side sent, so a test can see what crossed the wire in the clear.
class recording_relay {
 public:
  explicit recording_relay(int target_port) : target_port_(target_port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 4);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~recording_relay() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::string from_client() {
    std::lock_guard<std::mutex> g(lock_);
    return from_client_;
  }
  std::string from_server() {
    std::lock_guard<std::mutex> g(lock_);
    return from_server_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    from_client_.clear();
    from_server_.clear();
  }

 private:
  void serve() {
    for (;;) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(target_port_));
      if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) relay(client, server);
      close(client);
      close(server);
    }
  }
  void relay(int client, int server) {
    for (;;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {listener_, POLLIN, 0}};
      if (poll(fds, 3, -1) < 0) return;
      if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) return;  // the relay is closing
      for (int side = 0; side < 2; ++side) {
        if (!fds[side].revents) continue;
        char buf[65536];
        ssize_t got = recv(fds[side].fd, buf, sizeof buf, 0);
        if (got <= 0) return;
        {
          std::lock_guard<std::mutex> g(lock_);
          (side == 0 ? from_client_ : from_server_).append(buf, static_cast<size_t>(got));
        }
        if (send(fds[1 - side].fd, buf, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
      }
    }
  }

  int target_port_, listener_, port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::string from_client_, from_server_;
};

std::string utf16(const std::string& ascii) {
  std::string out;
  for (char ch : ascii) {
    out += ch;
    out += '\0';
  }
  return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string with_encryption(std::string cs, const std::string& level) { return cs + "Encryption=" + level + ";"; }

// ---------------------------------------------------------------------------------------------
// TLS

// Every pairing of what the client asks (FreeTDS's encryption setting) and what the server has,
// with what a relay sees: the login name and the query text travel in the clear, or not at all.
TEST(StandinTls, EncryptionIsNegotiatedAsTheClientAndServerAsk) {
  const certificates& certs = test_certificates();
  use_freetds_conf("", {});
  enum class server_kind { no_certificate, certificate, forced };
  enum class wire { clear, login_hidden, all_hidden, refused };
  struct negotiation_case {
    server_kind server;
    const char* client;  // FreeTDS sends NOT_SUP for off, OFF for request, ON for require
    wire expected;
  };
  const negotiation_case cases[] = {
      {server_kind::no_certificate, "off", wire::clear},
      {server_kind::no_certificate, "request", wire::clear},
      {server_kind::no_certificate, "require", wire::refused},
      {server_kind::certificate, "off", wire::clear},
      {server_kind::certificate, "request", wire::login_hidden},
      {server_kind::certificate, "require", wire::all_hidden},
      {server_kind::forced, "off", wire::refused},
      {server_kind::forced, "request", wire::all_hidden},
      {server_kind::forced, "require", wire::all_hidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("server ") + std::to_string(static_cast<int>(c.server)) + ", client " + c.client);
    std::vector<std::string> args{"--script=" + fixture_script, "--user=tls_probe_login:Secret1"};
    if (c.server != server_kind::no_certificate) {
      args.push_back("--tls-cert=" + certs.cert);
      args.push_back("--tls-key=" + certs.key);
    }
    if (c.server == server_kind::forced) args.push_back("--force-encryption");
    standin_process server(args);
    recording_relay relay(server.port());
    odbc_session s;
    bool connected = s.connect(
        with_encryption(standin_connection_string(relay.port(), "fixture", "tls_probe_login", "Secret1"), c.client));
    if (c.expected == wire::refused) {
      EXPECT_FALSE(connected);
      continue;
    }
    ASSERT_TRUE(connected) << describe(s.diagnostics);
    std::vector<odbc_result> results;
    const std::string query = "SELECT c_nvarchar_max FROM all_types";
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(query, results))) << describe(s.diagnostics);
    ASSERT_FALSE(results.at(0).rows.empty());
    EXPECT_TRUE(results[0].rows[0][0].has_value());
    bool login_seen = contains(relay.from_client(), utf16("tls_probe_login"));
    bool query_seen = contains(relay.from_client(), utf16(query));
    EXPECT_EQ(login_seen, c.expected == wire::clear);
    EXPECT_EQ(query_seen, c.expected != wire::all_hidden);
    // The login reply names the database; it goes in the clear unless the whole session is encrypted.
    EXPECT_EQ(contains(relay.from_server(), utf16("Changed database context to 'fixture'")),
              c.expected != wire::all_hidden);
  }
}

// The certificate is checked when a CA file is given (freetds.conf's "ca file"), with the host
// name unless "check certificate hostname = no"; a failed check is an error the client sees.
TEST(StandinTls, TheClientChecksTheCertificateAgainstItsCaFile) {
  const certificates& certs = test_certificates();
  standin_process server({"--script=" + fixture_script, "--user=sa:Secret1", "--tls-cert=" + certs.cert,
                          "--tls-key=" + certs.key, "--force-encryption", "--verbose"});
  standin_process elsewhere({"--script=" + fixture_script, "--user=sa:Secret1", "--tls-cert=" + certs.elsewhere_cert,
                             "--tls-key=" + certs.elsewhere_key, "--force-encryption"});
  auto section = [](const std::string& host, int port, const std::string& ca, bool check_host = true) {
    return "\thost = " + host + "\n\tport = " + std::to_string(port) + "\n\tencryption = require\n\tca file = " + ca +
           "\n\tcheck certificate hostname = " + (check_host ? "yes" : "no") + "\n";
  };
  use_freetds_conf("", {{"by_address", section("127.0.0.1", server.port(), certs.ca)},
                        {"by_name", section("localhost", server.port(), certs.ca)},
                        {"wrong_ca", section("127.0.0.1", server.port(), certs.other_ca)},
                        {"other_name", section("127.0.0.1", elsewhere.port(), certs.ca)},
                        {"other_name_unchecked", section("127.0.0.1", elsewhere.port(), certs.ca, false)}});
  struct check_case {
    const char* section;
    bool connects;
  };
  const check_case cases[] = {
      {"by_address", true},           {"by_name", true}, {"wrong_ca", false}, {"other_name", false},
      {"other_name_unchecked", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    odbc_session s;
    bool connected = s.connect(std::string("DRIVER={FreeTDS};Servername={") + c.section +
                               "};UID={sa};PWD={Secret1};DATABASE={fixture};ClientCharset={UTF-8};");
    EXPECT_EQ(connected, c.connects) << describe(s.diagnostics);
    if (connected) {
      std::vector<odbc_result> results;
      EXPECT_TRUE(SQL_SUCCEEDED(s.exec("SELECT c_int FROM all_types", results)));
    } else {
      ASSERT_FALSE(s.diagnostics.empty());
      EXPECT_EQ(s.diagnostics[0].state, "08001") << describe(s.diagnostics);
    }
  }
  // The server saw the client give up during the handshake.
  EXPECT_TRUE(contains(server.error_output(), "TLS handshake")) << server.error_output();
}

// A second client, FreeTDS's tsql, reads every column of every type over an encrypted session
// exactly as it reads them in the clear; 3000 generated rows, so replies span many TLS records.
TEST(StandinTls, TsqlReadsEveryTypeOverTlsAsInTheClear) {
  const certificates& certs = test_certificates();
  const std::vector<std::string> common{"--script=" + fixture_script, "--user=sa:Secret1",
                                        "--generate=fixture.dbo.all_types:3000"};
  std::vector<std::string> tls_args = common;
  tls_args.insert(tls_args.end(), {"--tls-cert=" + certs.cert, "--tls-key=" + certs.key, "--force-encryption"});
  standin_process plain(common), encrypted(tls_args);
  prepare_odbc_environment();  // makes the directory
  auto write_conf = [&](const std::string& name, const std::string& text) {
    std::string path = standin_work_dir() + "/odbc/" + name + "-" + std::to_string(getpid()) + ".conf";
    std::ofstream(path, std::ios::trunc) << "[global]\n\ttds version = auto\n" << text;
    return path;
  };
  std::string clear_conf = write_conf("tsql-clear", "\tencryption = off\n");
  std::string tls_conf = write_conf(
      "tsql-tls", "\tencryption = require\n\tca file = " + certs.ca + "\n\tcheck certificate hostname = yes\n");
  auto tsql = [&](const std::string& conf, int port) {
    return run(
        "FREETDSCONF=" + conf + " tsql -H 127.0.0.1 -p " + std::to_string(port) + " -U sa -P Secret1 -D fixture -o q",
        "SELECT * FROM all_types\ngo\nSELECT * FROM [other].[twin]\ngo\nexit\n");
  };
  std::string clear = tsql(clear_conf, plain.port());
  std::string over_tls = tsql(tls_conf, encrypted.port());
  EXPECT_GT(clear.size(), 1000000u);
  EXPECT_TRUE(contains(clear, "\n3000\t")) << clear.substr(clear.size() - 2000);
  EXPECT_TRUE(over_tls == clear) << over_tls.substr(0, 2000);
  // Without encryption the forced server refuses tsql.
  std::string refused = tsql(clear_conf, encrypted.port());
  EXPECT_TRUE(contains(refused, "Adaptive Server connection failed")) << refused;
}

// ---------------------------------------------------------------------------------------------
// Logins limited to some databases, and users of contained databases

std::string two_databases_script() {
  std::string path = standin_work_dir() + "/login-two-databases.sql";
  std::ofstream(path + "." + std::to_string(getpid()), std::ios::trunc)
      << "CREATE DATABASE alpha\nGO\nUSE alpha\nGO\nCREATE TABLE t (v int NULL)\nINSERT INTO t VALUES (1)\nGO\n"
         "CREATE DATABASE beta\nGO\nUSE beta\nGO\nCREATE TABLE t (v int NULL)\nINSERT INTO t VALUES (2)\nGO\n";
  std::rename((path + "." + std::to_string(getpid())).c_str(), path.c_str());
  return path;
}

bool has_native(const std::vector<odbc_diag>& diags, long native, const std::string& text) {
  return std::any_of(diags.begin(), diags.end(),
                     [&](const odbc_diag& d) { return d.native == native && contains(d.message, text); });
}

TEST(StandinLogins, AccessAndContainedUsersDecideWhichDatabasesALoginOpens) {
  prepare_odbc_environment();
  standin_process server({"--script=" + two_databases_script(), "--user=sa:Secret1", "--user=Limited:Pw1",
                          "--access=limited:alpha", "--contained-user=alpha:inside:Pw2"});
  struct login_case {
    const char* user;
    const char* password;
    const char* database;  // "" names none: the login's default, master
    bool connects;
    int error;  // the first error of a refused login (18456 follows 4060)
  };
  const login_case cases[] = {
      {"sa", "Secret1", "beta", true, 0},
      {"limited", "Pw1", "alpha", true, 0},
      {"LIMITED", "Pw1", "ALPHA", true, 0},  // names compare without case
      {"limited", "Pw1", "", true, 0},       // master is always open
      {"limited", "Pw1", "master", true, 0},
      {"limited", "Pw1", "beta", false, 4060},
      {"limited", "wrong", "alpha", false, 18456},
      {"inside", "Pw2", "alpha", true, 0},
      {"inside", "Pw2", "", false, 18456},  // without its database it is no login at all
      {"inside", "Pw2", "beta", false, 18456},
      {"inside", "Pw2", "master", false, 18456},
      {"inside", "wrong", "alpha", false, 18456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " -> '" + c.database + "'");
    odbc_session s;
    bool connected = s.connect(standin_connection_string(server.port(), c.database, c.user, c.password));
    ASSERT_EQ(connected, c.connects) << describe(s.diagnostics);
    if (connected) continue;
    const std::string login_failed = "Login failed for user '" + std::string(c.user) + "'.";
    EXPECT_TRUE(has_native(s.diagnostics, 18456, login_failed)) << describe(s.diagnostics);
    if (c.error == 4060) {
      EXPECT_TRUE(has_native(
          s.diagnostics, 4060,
          "Cannot open database \"" + std::string(c.database) + "\" requested by the login. The login failed."))
          << describe(s.diagnostics);
    } else {
      EXPECT_FALSE(has_native(s.diagnostics, 4060, "")) << describe(s.diagnostics);
    }
  }

  // USE of a database the login may not open is refused; the session stays where it was.
  struct use_case {
    const char* user;
    const char* password;
    const char* statement;
    bool allowed;
    const char* database_after;
  };
  const use_case uses[] = {
      {"limited", "Pw1", "USE beta", false, "alpha"},   {"limited", "Pw1", "USE master", true, "master"},
      {"limited", "Pw1", "USE [ALPHA]", true, "alpha"}, {"inside", "Pw2", "USE beta", false, "alpha"},
      {"sa", "Secret1", "USE beta", true, "beta"},
  };
  for (const auto& u : uses) {
    SCOPED_TRACE(std::string(u.user) + ": " + u.statement);
    odbc_session s;
    ASSERT_TRUE(s.connect(standin_connection_string(server.port(), "alpha", u.user, u.password)))
        << describe(s.diagnostics);
    std::vector<odbc_result> results;
    EXPECT_EQ(SQL_SUCCEEDED(s.exec(u.statement, results)), u.allowed) << describe(s.diagnostics);
    if (!u.allowed) {
      EXPECT_TRUE(has_native(s.diagnostics, 916,
                             "The server principal \"" + std::string(u.user) +
                                 "\" is not able to access the database \"beta\" under the current security context."))
          << describe(s.diagnostics);
    }
    results.clear();
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT DB_NAME()", results))) << describe(s.diagnostics);
    EXPECT_EQ(results.at(0).rows.at(0).at(0), std::optional<std::string>(u.database_after));
  }
}

// ---------------------------------------------------------------------------------------------
// Windows logins

// FreeTDS logs in with NTLM when the user name has a backslash: NTLMv2 by default, an NTLM2
// session response with UseNTLMv2=no. Both are checked against the password.
TEST(StandinLogins, WindowsLoginsProveTheirPasswordOverNtlm) {
  prepare_odbc_environment();
  use_freetds_conf("", {});
  standin_process server({"--script=" + two_databases_script(), "--user=sa:Secret1",
                          "--windows-user=CORP\\alice:W1n-Pass", "--windows-user=CORP\\bob:Bob1",
                          "--access=CORP\\bob:alpha"});
  struct windows_case {
    const char* user;
    const char* password;
    const char* extra;  // connection string attributes
    const char* database;
    bool connects;
  };
  const windows_case cases[] = {
      {"CORP\\alice", "W1n-Pass", "", "beta", true},
      {"corp\\ALICE", "W1n-Pass", "", "beta", true},  // domain and name compare without case
      {"CORP\\alice", "W1n-Pass", "UseNTLMv2=no;", "beta", true},
      {"CORP\\alice", "w1n-pass", "", "beta", false},  // passwords are exact
      {"CORP\\alice", "wrong", "UseNTLMv2=no;", "beta", false},
      {"OTHER\\alice", "W1n-Pass", "", "beta", false},
      {"CORP\\carol", "W1n-Pass", "", "beta", false},
      {"CORP\\bob", "Bob1", "", "alpha", true},
      {"CORP\\bob", "Bob1", "", "beta", false},  // --access holds for Windows logins too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.extra + " -> " + c.database);
    odbc_session s;
    bool connected = s.connect(standin_connection_string(server.port(), c.database, c.user, c.password) + c.extra);
    ASSERT_EQ(connected, c.connects) << describe(s.diagnostics);
    if (!connected) {
      EXPECT_TRUE(has_native(s.diagnostics, 18456, "Login failed for user '" + std::string(c.user) + "'."))
          << describe(s.diagnostics);
      continue;
    }
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT v FROM t", results))) << describe(s.diagnostics);
    EXPECT_EQ(results.at(0).rows.at(0).at(0),
              std::optional<std::string>(std::string(c.database) == "alpha" ? "1" : "2"));
  }
}

// ---------------------------------------------------------------------------------------------
// The browser service of a named instance (on a port of its own here; FreeTDS always asks UDP
// 1434, which standin_browser_test uses)

int free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Sends one datagram to 127.0.0.1:`port`; returns the reply, or nothing within half a second.
std::string ask_browser(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  pollfd p{fd, POLLIN, 0};
  std::string reply;
  if (poll(&p, 1, 500) == 1) {
    char buf[2048];
    ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got > 0) reply.assign(buf, static_cast<size_t>(got));
  }
  close(fd);
  return reply;
}

TEST(StandinBrowser, AnswersForItsInstanceOnly) {
  const int udp_port = free_udp_port();
  standin_process server(
      {"--script=" + fixture_script, "--instance=SQLEXPRESS", "--browser-port=" + std::to_string(udp_port)});
  const std::string text = "ServerName;STANDIN;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;" +
                           std::to_string(server.port()) + ";;";
  const std::string reply = std::string(1, '\x05') + static_cast<char>(text.size()) + '\0' + text;
  struct browser_case {
    std::string request;
    bool answered;
  };
  const browser_case cases[] = {
      {std::string("\x04SQLEXPRESS") + '\0', true},
      {std::string("\x04sqlexpress") + '\0', true},  // instance names compare without case
      {"\x04SQLEXPRESS", true},                      // FreeTDS sends the NUL; a client may not
      {std::string("\x04OTHER") + '\0', false},
      {"\x03", true},
      {"\x02", true},
      {std::string("\x0F\x01SQLEXPRESS") + '\0', false},  // no dedicated administrator connection
      {"\x7F", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("request byte " + std::to_string(static_cast<uint8_t>(c.request[0])) + ", " + c.request.substr(1));
    EXPECT_EQ(ask_browser(udp_port, c.request), c.answered ? reply : "");
  }
  // The answer's port is the one the server listens on.
  odbc_session s;
  EXPECT_TRUE(s.connect(standin_connection_string(server.port(), "fixture", "u", "p"))) << describe(s.diagnostics);

  // A second server cannot take the same browser port: it says so and stops.
  std::string err;
  EXPECT_EQ(run_standin_to_exit({"--port=0", "--script=" + fixture_script, "--instance=B",
                                 "--browser-port=" + std::to_string(udp_port)},
                                err),
            1);
  EXPECT_TRUE(contains(err, "cannot answer browser requests on UDP 127.0.0.1:" + std::to_string(udp_port))) << err;
}

}  // namespace
}  // namespace standin
