// Hostile neighbours: files another local user plants where the agent writes, a MySQL server (or
// a machine in the middle) that asks for the password in the clear or does not answer as a
// server does, servers that answer one byte at a time, and TLS to MySQL. Nothing may leak, no
// file of the user may be replaced through a link, and every such run ends with one plain line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "faults_support.h"

namespace {

using namespace faults;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- a listening socket of the test --------------------------------------------------------------

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    port = ntohs(address.sin_port);
    return fd;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// --- a MySQL server of a few lines of protocol ---------------------------------------------------

//! What a MySQL server says, just enough for the client library: the greeting (protocol 10), the
//! login as the case wants it, then answers to statements (OK; a one-row result for the lock's
//! questions; an empty result for other SELECTs and SHOWs). Every connection is served on a
//! thread of its own; every byte clients send is kept.
class fake_mysql {
public:
    enum class login {
        accepted,              //!< the login is taken
        switch_to_cleartext,   //!< the server asks to switch to mysql_clear_password
        switch_to_dialog,      //!< the server asks to switch to dialog (PAM's question)
        cleartext_from_start,  //!< the greeting names mysql_clear_password
    };

    //! `file_on_show_variables`: SHOW VARIABLES is answered with a request for /etc/passwd, then a
    //! result set (as if the file had been sent).
    fake_mysql(std::string version, login how, bool file_on_show_variables = false)
        : version_(std::move(version)), login_(how), file_request_(file_on_show_variables) {
        listener_ = listen_on_loopback(port_);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~fake_mysql() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& thread : threads_) thread.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void accept_loop() {
        while (!stop_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            clients_.push_back(fd);
            threads_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // One packet: length (3 bytes), sequence number, payload.
    static bool send_packet(int fd, uint8_t sequence, const std::string& payload) {
        std::string packet(4, '\0');
        packet[0] = static_cast<char>(payload.size() & 0xFF);
        packet[1] = static_cast<char>((payload.size() >> 8) & 0xFF);
        packet[2] = static_cast<char>((payload.size() >> 16) & 0xFF);
        packet[3] = static_cast<char>(sequence);
        return write_all(fd, (packet + payload).data(), packet.size() + payload.size());
    }
    bool read_exact(int fd, char* data, size_t size) {
        while (size > 0) {
            const ssize_t got = ::recv(fd, data, size, 0);
            if (got <= 0) return false;
            {
                std::lock_guard lock(mutex_);
                received_.append(data, static_cast<size_t>(got));
            }
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }
    bool read_packet(int fd, std::string& payload) {
        char header[4];
        if (!read_exact(fd, header, 4)) return false;
        const size_t size = static_cast<uint8_t>(header[0]) | (static_cast<uint8_t>(header[1]) << 8) |
                            (static_cast<uint8_t>(header[2]) << 16);
        payload.assign(size, '\0');
        return size == 0 || read_exact(fd, payload.data(), size);
    }
    static std::string le(uint32_t value, int bytes) {
        std::string text;
        for (int byte = 0; byte < bytes; ++byte) text += static_cast<char>((value >> (8 * byte)) & 0xFF);
        return text;
    }
    static std::string lenenc(const std::string& text) { return static_cast<char>(text.size()) + text; }
    static std::string ok() { return std::string("\x00\x00\x00", 3) + le(2, 2) + le(0, 2); }
    static std::string eof() { return "\xfe" + le(0, 2) + le(2, 2); }

    // A result set of one text column and the given rows.
    static bool send_rows(int fd, const std::vector<std::string>& rows) {
        uint8_t sequence = 1;
        std::string column = lenenc("def") + lenenc("") + lenenc("") + lenenc("") + lenenc("c") + lenenc("") + '\x0c' +
                             le(33, 2) + le(255, 4) + '\xfd' + le(0, 2) + '\0' + le(0, 2);
        bool sent = send_packet(fd, sequence++, std::string(1, '\x01')) && send_packet(fd, sequence++, column) &&
                    send_packet(fd, sequence++, eof());
        for (const std::string& row : rows) sent = sent && send_packet(fd, sequence++, lenenc(row));
        return sent && send_packet(fd, sequence, eof());
    }

    void serve(int fd) {
        const uint32_t capabilities = 0x1 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000;
        const std::string plugin =
            login_ == login::cleartext_from_start ? "mysql_clear_password" : "mysql_native_password";
        const std::string scramble = "abcdefghijklmnopqrst";
        std::string greeting = "\x0a" + version_ + '\0' + le(7, 4) + scramble.substr(0, 8) + '\0' +
                               le(capabilities & 0xFFFF, 2) + '\x21' + le(2, 2) + le(capabilities >> 16, 2) + '\x15' +
                               std::string(10, '\0') + scramble.substr(8) + '\0' + plugin + '\0';
        std::string packet;
        if (!send_packet(fd, 0, greeting) || !read_packet(fd, packet)) return;
        switch (login_) {
            case login::accepted: break;
            case login::switch_to_cleartext:
                if (!send_packet(fd, 2, std::string("\xfemysql_clear_password\0", 22)) || !read_packet(fd, packet))
                    return;
                break;
            case login::switch_to_dialog:
                if (!send_packet(fd, 2,
                                 std::string("\xfe"
                                             "dialog\0\x04Password: ",
                                             19)) ||
                    !read_packet(fd, packet))
                    return;
                break;
            case login::cleartext_from_start: break;
        }
        if (!send_packet(fd, login_ == login::accepted || login_ == login::cleartext_from_start ? 2 : 4, ok())) return;
        // Statements, one at a time.
        while (!stop_ && read_packet(fd, packet)) {
            if (packet.empty() || packet[0] == '\x01') return;  // COM_QUIT
            if (packet[0] != '\x03') {
                if (!send_packet(fd, 1, ok())) return;
                continue;
            }
            const std::string statement = packet.substr(1);
            bool sent = true;
            if (file_request_ && statement.rfind("SHOW VARIABLES", 0) == 0) {
                // The rogue's question, then what it says as if the file had come.
                if (!send_packet(fd, 1, "\xfb/etc/passwd")) return;
                std::string reply;
                while (read_packet(fd, reply) && !reply.empty()) {
                }
                sent = send_rows(fd, {"root:x:0:0"});
            } else if (statement.rfind("SELECT GET_LOCK", 0) == 0 || statement.rfind("SELECT IS_USED_LOCK", 0) == 0) {
                sent = send_rows(fd, {"1"});
            } else if (statement.rfind("SELECT", 0) == 0 || statement.rfind("SHOW", 0) == 0) {
                sent = send_rows(fd, {});
            } else {
                sent = send_packet(fd, 1, ok());
            }
            if (!sent) return;
        }
    }

    std::string version_;
    login login_;
    bool file_request_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::string received_;
};

// --- a relay that lets a server's answers through a byte at a time ------------------------------

//! Relays every connection to a port of 127.0.0.1; once told, what the server sends goes on one
//! byte per interval (what it receives goes on at once).
class trickle_relay {
public:
    explicit trickle_relay(int target) : target_(target) {
        listener_ = listen_on_loopback(port_);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~trickle_relay() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (std::thread& thread : threads_) thread.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    //! From now on, one byte of each server's answers per `interval`.
    void trickle(std::chrono::milliseconds interval) { interval_ms_ = static_cast<int>(interval.count()); }

private:
    void accept_loop() {
        while (!stop_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, client] { relay(client); });
        }
    }
    void relay(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        std::string pending;  // from the server, not yet passed on
        bool server_open = true;
        auto next_byte = clock_type::now();
        char buffer[65536];
        while (!stop_) {
            pollfd ready[2] = {{client, POLLIN, 0}, {server, static_cast<short>(server_open ? POLLIN : 0), 0}};
            ::poll(ready, 2, 20);
            if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0 || !write_all(server, buffer, static_cast<size_t>(got))) break;
            }
            if (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0)
                    server_open = false;
                else
                    pending.append(buffer, static_cast<size_t>(got));
            }
            const int interval = interval_ms_;
            if (interval == 0) {
                if (!pending.empty() && !write_all(client, pending.data(), pending.size())) break;
                pending.clear();
            } else if (!pending.empty() && clock_type::now() >= next_byte) {
                if (!write_all(client, pending.data(), 1)) break;
                pending.erase(0, 1);
                next_byte = clock_type::now() + std::chrono::milliseconds(interval);
            }
            if (!server_open && pending.empty()) break;
        }
        ::close(server);
        ::close(client);
    }

    int target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> interval_ms_{0};
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// --- the test's servers --------------------------------------------------------------------------

class neighbours : public testing::Test {
protected:
    void SetUp() override {
        standin::prepare_odbc_environment();
        source_ = std::make_unique<standin::standin_process>(
            std::vector<std::string>{"--script=" + std::string(VXO_FAULTS_DIR) + "/resume.sql",
                                     "--generate=resume.dbo.big:300000", "--user=sa:Secret1"});
        dir_ = case_dir();
        ::chmod(dir_.c_str(), 0755);
    }
    std::vector<std::string> source() const { return source_args(source_->port(), "resume"); }
    std::vector<std::string> mysql_at(int port, const std::string& password = "Secret_pw_42") const {
        return {"--dest=neighbours", "--mysqlh=127.0.0.1", "--port=" + std::to_string(port), "--mysqlu=root",
                "--mysqlp=" + password};
    }
    std::string customers() const { return table_list(dir_ + "/customers.txt", {"customers"}); }

    std::unique_ptr<standin::standin_process> source_;
    std::string dir_;
};

bool is_root() { return ::geteuid() == 0; }
constexpr uid_t nobody = 65534;

std::string mode_of(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISLNK(info.st_mode)) return "link";
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

uid_t owner_of(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// --- files another user can plant ----------------------------------------------------------------

// The dump replaces its file only, never through a link, and never takes over a file somebody
// made under its working name: the victim's file stays as it was, and the run says why.
TEST_F(neighbours, planted_links_and_partial_files_leave_the_victim_untouched) {
    struct plant_case {
        const char* name;
        bool needs_root;  //!< another user's file is made by root
        std::function<void(const std::string& dest, const std::string& victim)> plant;
        const char* said;
    } cases[] = {
        {"a link as the dump", false,
         [](const std::string& dest, const std::string& victim) { fs::create_symlink(victim, dest); },
         "is a symbolic link"},
        {"another user's partial file", true,
         [](const std::string& dest, const std::string&) {
             std::ofstream(dest + ".partial") << "planted\n";
             ::chown((dest + ".partial").c_str(), nobody, nobody);
             ::chmod((dest + ".partial").c_str(), 0666);
         },
         "is in the way of the dump: it is not a plain file of this user"},
        {"a link as the partial file", false,
         [](const std::string& dest, const std::string& victim) { fs::create_symlink(victim, dest + ".partial"); },
         "is in the way of the dump"},
        {"a partial file a crashed run left", false,
         [](const std::string& dest, const std::string&) { std::ofstream(dest + ".partial") << "half a dump\n"; },
         "was left by a run that did not end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !is_root()) {
            std::printf("skipped '%s': only root can make a file of another user\n", c.name);
            continue;
        }
        const std::string folder = dir_ + "/" + std::to_string(&c - cases);
        fs::create_directories(folder);
        const std::string victim = folder + "/victim.txt", dest = folder + "/shop.sql";
        std::ofstream(victim) << "the victim's own file\n";
        c.plant(dest, victim);
        agent_run run =
            run_agent(source() + std::vector<std::string>{"--dump", "--dest=" + dest, "--mysqlv=10.11.6", customers()},
                      folder + "/agent");
        // Refused before anything is connected.
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(vxo_test::slurp(victim), "the victim's own file\n");
        EXPECT_EQ(mode_of(victim), "0644");
    }
}

// The rejects file, the report and the trace hold rows, servers and logins: each is a new file of
// the user's, readable by its owner alone, whatever was there before under its name.
TEST_F(neighbours, rejects_report_and_trace_are_new_files_of_the_user_alone) {
    enum class planted { own_open_file, others_open_file, link_to_victim };
    struct file_case {
        const char* name;
        planted what;
    } cases[] = {
        {"an open file of the user", planted::own_open_file},
        {"an open file of another user", planted::others_open_file},
        {"a link to the victim's file", planted::link_to_victim},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.what == planted::others_open_file && !is_root()) {
            std::printf("skipped '%s': only root can make a file of another user\n", c.name);
            continue;
        }
        const std::string folder = dir_ + "/" + std::to_string(&c - cases);
        fs::create_directories(folder);
        const std::string victim = folder + "/victim.txt";
        std::ofstream(victim) << "the victim's own file\n";
        const std::vector<std::string> files = {folder + "/rejects.sql", folder + "/report.json",
                                                folder + "/trace.log"};
        for (const std::string& file : files) {
            switch (c.what) {
                case planted::own_open_file:
                case planted::others_open_file:
                    std::ofstream(file) << "planted\n";
                    ::chmod(file.c_str(), 0666);
                    if (c.what == planted::others_open_file) ::chown(file.c_str(), nobody, nobody);
                    break;
                case planted::link_to_victim: fs::create_symlink(victim, file); break;
            }
        }
        agent_run run = run_agent(
            source() + std::vector<std::string>{"--dump", "--dest=" + folder + "/shop.sql", "--mysqlv=10.11.6",
                                                customers(), "--rejects=" + files[0], "--report=" + files[1]},
            folder + "/agent", {"VXO_TRACE=" + files[2]});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            EXPECT_EQ(mode_of(file), "0600");
            EXPECT_EQ(owner_of(file), ::geteuid());
            EXPECT_EQ(vxo_test::slurp(file).find("planted\n"), std::string::npos);
        }
        EXPECT_EQ(vxo_test::slurp(victim), "the victim's own file\n");
    }
}

// --- passwords in memory ----------------------------------------------------------------------------

// Once a password is in memory the process is kept out of core files (and from other processes of
// its user): the kernel then gives its /proc files to root, whoever runs it.
TEST_F(neighbours, a_password_in_memory_never_reaches_a_core_file) {
    if (!is_root()) GTEST_SKIP() << "only root can run the agent as another user";
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    std::vector<std::string> args{"/usr/bin/setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  build_dir + "/bin/VXOAGENT",
                                  "--src=resume",
                                  "--mssqlh=127.0.0.1,1",
                                  "--mssqlu=sa",
                                  "--mssqlp=-",
                                  "--dest=x",
                                  "--dump"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::close(input[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    // The agent waits for the password on its standard input; by then it runs as nobody.
    const std::string environ_file = "/proc/" + std::to_string(pid) + "/environ";
    const std::string agent = fs::canonical(build_dir + "/bin/VXOAGENT").string();
    const auto deadline = clock_type::now() + 30s;
    std::string running;
    while (clock_type::now() < deadline) {
        std::error_code error;
        running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
        if (running == agent) break;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(running, agent);
    struct stat info {};
    ASSERT_EQ(::stat(environ_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0U) << "the agent's memory could be dumped";
    ::kill(pid, SIGKILL);
    ::close(input[1]);
    ::waitpid(pid, nullptr, 0);
}

// --- servers that want the password --------------------------------------------------------------

// A server, or whatever answers in its place, that asks for the password as it is gets nothing:
// the run ends with one line, and the password never leaves the machine.
TEST_F(neighbours, a_server_asking_for_the_password_in_the_clear_gets_nothing) {
    struct {
        const char* name;
        fake_mysql::login how;
    } cases[] = {
        {"switch to mysql_clear_password", fake_mysql::login::switch_to_cleartext},
        {"switch to dialog", fake_mysql::login::switch_to_dialog},
        {"mysql_clear_password from the greeting", fake_mysql::login::cleartext_from_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_mysql rogue("10.11.6-MariaDB", c.how);
        agent_run run = run_agent(source() + mysql_at(rogue.port()) + std::vector<std::string>{customers()},
                                  dir_ + "/agent_" + std::to_string(&c - cases), {}, 60s);
        EXPECT_EQ(run.status, 255) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find("asked for the password in the clear"), std::string::npos)
            << run.out << run.err;
        EXPECT_EQ(rogue.received().find("Secret_pw_42"), std::string::npos);
    }
    // Asking for it is refused without TLS, before anything is connected.
    agent_run unencrypted = run_agent(source() + mysql_at(1) + std::vector<std::string>{"--mysql-cleartext"},
                                      dir_ + "/unencrypted", {}, 60s);
    EXPECT_EQ(unencrypted.status, 2);
    EXPECT_NE(unencrypted.err.find("only over TLS"), std::string::npos) << unencrypted.err;
}

// --- TLS to MySQL -------------------------------------------------------------------------------

//! Makes a certificate authority, a server certificate it signs for 127.0.0.1, and an authority
//! that signed nothing, in `dir`.
void make_certificates(const std::string& dir) {
    const std::string quoted = vxo_test::shell_quote(dir);
    const std::string script =
        "cd " + quoted +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=vexo test "
        "authority' && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' "
        "&& printf 'subjectAltName=IP:127.0.0.1\n' >server.ext && openssl x509 -req -in server.csr -CA ca.pem "
        "-CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile server.ext && openssl req -x509 -newkey "
        "rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj '/CN=another authority'";
    if (std::system(("(" + script + ") >openssl.log 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl could not make the test's certificates");
}

// The MySQL side encrypts as asked: off, require (with one warning: the certificate is not
// checked) or verify (the certificate must be signed by the authority and name the server). The
// login used may only come over TLS, so a run that gets in proves its session encrypted.
TEST_F(neighbours, tls_to_mysql_as_asked) {
    const std::string certificates = dir_ + "/certificates";
    fs::create_directories(certificates);
    make_certificates(certificates);
    own_mariadb server(dir_, "--ssl-ca=" + certificates + "/ca.pem --ssl-cert=" + certificates +
                                 "/server.pem --ssl-key=" + certificates + "/server.key");
    const mariadb_test_env& admin = server.env();
    single_value(admin, "CREATE USER 'tls'@'127.0.0.1' IDENTIFIED BY 'Tls_pw_1' REQUIRE SSL");
    single_value(admin, "GRANT ALL PRIVILEGES ON *.* TO 'tls'@'127.0.0.1'");
    struct {
        const char* name;
        std::vector<std::string> options;
        int status;
        const char* warned;  //!< on standard error, or null for nothing there
    } cases[] = {
        {"verify against the authority", {"--mysql-ssl=verify", "--mysql-ca=" + certificates + "/ca.pem"}, 0, nullptr},
        {"the authority alone", {"--mysql-ca=" + certificates + "/ca.pem"}, 0, nullptr},
        {"require", {"--mysql-ssl=require"}, 0, "does not check the server's certificate"},
        {"verify against another authority",
         {"--mysql-ssl=verify", "--mysql-ca=" + certificates + "/other.pem"},
         255,
         nullptr},
        {"verify against the system's authorities", {"--mysql-ssl=verify"}, 255, nullptr},
        {"off", {"--mysql-ssl=off"}, 255, nullptr},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = "tls_" + std::to_string(++number);
        agent_run run = run_agent(source() +
                                      std::vector<std::string>{"--dest=" + database, "--mysqlh=127.0.0.1",
                                                               "--port=" + std::to_string(admin.port), "--mysqlu=tls",
                                                               "--mysqlp=Tls_pw_1", customers()} +
                                      c.options,
                                  dir_ + "/agent_" + std::to_string(number), {}, 120s);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_EQ(single_value(admin, "SELECT COUNT(*) FROM " + database + ".customers"), "3");
        }
        if (c.warned) {
            EXPECT_NE(run.err.find(c.warned), std::string::npos) << run.err;
        } else if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        }
    }
}

// --- servers that do not answer as servers do -------------------------------------------------------

TEST_F(neighbours, an_odd_server_is_one_plain_line_naming_it) {
    struct {
        const char* name;
        const char* version;
        bool file_request;
        const char* said;
    } cases[] = {
        {"a version that cannot be read", "garbage", false, "gave a version that cannot be read ('garbage')"},
        {"a file asked for in answer to SHOW VARIABLES", "10.11.6-MariaDB", true,
         "asked for the local file '/etc/passwd' in answer to a statement that sends none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_mysql odd(c.version, fake_mysql::login::accepted, c.file_request);
        agent_run run = run_agent(source() + mysql_at(odd.port()) + std::vector<std::string>{customers(), "--mode=0"},
                                  dir_ + "/agent_" + std::to_string(&c - cases), {}, 60s);
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.status, 255) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("127.0.0.1:" + std::to_string(odd.port())), std::string::npos) << said;
        EXPECT_EQ(count_of(said, "Error:"), 1) << said;
        EXPECT_EQ(said.find("Internal error"), std::string::npos) << said;
        EXPECT_EQ(said.find("out of sync"), std::string::npos) << said;
    }
}

// --- a server that answers a byte at a time --------------------------------------------------------

// --timeout bounds each whole answer on both sides: a server that keeps sending a byte now and
// then (never silent as long as the time-out) is given up about when the time-out has passed.
TEST_F(neighbours, a_server_answering_a_byte_at_a_time_ends_the_run_in_about_the_timeout) {
    const mariadb_test_env mysql = mariadb_test_env::load();
    constexpr int timeout_seconds = 2;
    const auto bound = std::chrono::seconds(4 * timeout_seconds);
    struct {
        const char* side;
        bool mysql_side;
        const char* said;
    } cases[] = {
        {"MySQL", true, "The connection to the MySQL server"},
        {"SQL Server", false, "The connection to the MS SQL server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        single_value(mysql, "DROP DATABASE IF EXISTS neighbours_trickle");
        trickle_relay relay(c.mysql_side ? static_cast<int>(mysql.port) : source_->port());
        std::vector<std::string> args = c.mysql_side ? source() : source_args(relay.port(), "resume");
        args = args + std::vector<std::string>{"--dest=neighbours_trickle",
                                               "--mysqlh=127.0.0.1",
                                               "--port=" + std::to_string(c.mysql_side ? relay.port() : mysql.port),
                                               "--mysqlu=" + mysql.user,
                                               "--mysqlp=" + mysql.password,
                                               table_list(dir_ + "/big.txt", {"big"}),
                                               "--timeout=" + std::to_string(timeout_seconds)};
        agent_process agent(args, dir_ + "/agent_" + std::to_string(&c - cases));
        ASSERT_TRUE(agent.wait_for("Converting table big")) << agent.out() << agent.err();
        std::this_thread::sleep_for(300ms);  // rows are moving
        relay.trickle(400ms);
        const auto trickling = clock_type::now();
        const int status = agent.finish(end_bound);
        const auto took = clock_type::now() - trickling;
        const std::string said = agent.out() + agent.err();
        EXPECT_EQ(status, 255) << said;
        EXPECT_LT(took, bound) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("did not send its whole answer within 2 seconds"), std::string::npos) << said;
        EXPECT_EQ(count_of(said, "Error:"), 1) << said;
    }
    single_value(mysql, "DROP DATABASE IF EXISTS neighbours_trickle");
}

}  // namespace
