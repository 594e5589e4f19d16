// Faults made on purpose while VXOAGENT copies a long table: a server killed, stopped or frozen,
// the dump's folder removed, a server that accepts connections and never answers, a second run
// on the same destination. Each must end the run with status 255 and one error line, in bounded
// time, leaving nothing that looks complete; a rerun recognises the table left unfinished.
//
// The servers are the test's own where it harms them: a MariaDB server started for the case
// (from the template of the fixture server), and a stand-in serving a generated table.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mariadb_test_env.h"
#include "standin_process.h"
#include "test_process.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string build_dir = [] {
    const char* build = std::getenv("VXO_BUILD_DIR");
    return std::string(build && *build ? build : ".");
}();
constexpr int generated_rows = 1500000;
// However the machine is loaded, a run that met its fault ends well within this.
constexpr auto end_bound = 60s;

std::string case_dir() {
    const std::string dir = build_dir + "/faults/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// --- servers ---------------------------------------------------------------------------------

//! A MariaDB server of one test, which the test may kill or freeze. Made from the fixture
//! server's template, so that no system database is installed again.
class own_mariadb {
public:
    explicit own_mariadb(const std::string& dir) : dir_(dir + "/mariadb") {
        const std::string shared_template = std::string(VXO_FAULTS_MARIADB_TEST_DIR) + "/template";
        fs::create_directories(dir_);
        if (fs::exists(shared_template + "/.complete"))
            fs::copy(shared_template, dir_ + "/template", fs::copy_options::recursive);
        if (std::system((script() + " start " + vxo_test::shell_quote(dir_) + " >/dev/null").c_str()) != 0)
            throw std::runtime_error("the test's MariaDB server did not start");
        env_ = mariadb_test_env::load_from(dir_ + "/server.env");
    }
    ~own_mariadb() {
        signal(SIGCONT);  // a frozen server must be able to stop
        std::system((script() + " stop " + vxo_test::shell_quote(dir_) + " >/dev/null 2>&1").c_str());
    }
    const mariadb_test_env& env() const { return env_; }
    void signal(int number) const {
        const std::string text = vxo_test::slurp(dir_ + "/mariadbd.pid");
        if (const pid_t pid = static_cast<pid_t>(std::atol(text.c_str())); pid > 0) ::kill(pid, number);
    }

private:
    static std::string script() {
        return vxo_test::shell_quote(std::string(VXO_FAULTS_SCRIPTS_DIR) + "/mariadb-test-server.sh");
    }
    std::string dir_;
    mariadb_test_env env_;
};

//! The stand-in serving the fault tests' database, its big table generated.
std::unique_ptr<standin::standin_process> start_source() {
    return std::make_unique<standin::standin_process>(
        std::vector<std::string>{"--script=" + std::string(VXO_FAULTS_DIR) + "/faults.sql",
                                 "--generate=faults.dbo.big:" + std::to_string(generated_rows), "--user=sa:Secret1"});
}

//! A TCP port that accepts connections (the system completes them) and never says a word.
class silent_port {
public:
    silent_port() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on a loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~silent_port() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// --- the agent ---------------------------------------------------------------------------------

//! VXOAGENT running in the background, its output in files.
class agent_process {
public:
    agent_process(const std::vector<std::string>& arguments, const std::string& stem)
        : out_(stem + ".out"), err_(stem + ".err") {
        std::vector<std::string> args{build_dir + "/bin/VXOAGENT"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // The output files are emptied before the agent starts, so that what an earlier agent
        // wrote there is never taken for this one's.
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_CONFIG_HOME", (stem + ".cfg").c_str(), 1);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~agent_process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    //! Waits until the output holds `text`; false when the agent ended or `limit` passed first.
    bool wait_for(const std::string& text, std::chrono::seconds limit = 120s) {
        const auto deadline = clock_type::now() + limit;
        while (clock_type::now() < deadline) {
            if (out().find(text) != std::string::npos) return true;
            if (ended()) return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    //! The exit status once the agent ended within `limit` (killed and -2 otherwise; -1 when it
    //! ended on a signal).
    int finish(std::chrono::seconds limit) {
        const auto deadline = clock_type::now() + limit;
        while (!ended() && clock_type::now() < deadline) std::this_thread::sleep_for(20ms);
        if (!ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status_ = -2;
        }
        return *status_;
    }
    std::string out() const { return vxo_test::slurp(out_); }
    std::string err() const { return vxo_test::slurp(err_); }
    pid_t pid() const { return pid_; }

private:
    bool ended() {
        if (status_) return true;
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return true;
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::vector<std::string> source_args(int port) {
    return {"--src=faults", "--mssqlh=127.0.0.1," + std::to_string(port), "--mssqlu=sa", "--mssqlp=Secret1"};
}

std::vector<std::string> direct_args(const mariadb_test_env& mysql, const std::string& database) {
    return {"--dest=" + database, "--mysqlh=" + mysql.host, "--port=" + std::to_string(mysql.port),
            "--mysqlu=" + mysql.user, "--mysqlp=" + mysql.password};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string single_value(const mariadb_test_env& mysql, const std::string& statement) {
    MYSQL* connection = mysql.connect();
    const auto rows = mariadb_test_env::rows(connection, statement);
    mysql_close(connection);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// --- faults in the middle of a table ---------------------------------------------------------

enum class fault_place { mysql_server, sql_server, dump_folder };

struct fault_case {
    const char* name;
    fault_place place;
    int signal_number;  //!< sent to the server (0: the dump's folder is removed)
    bool into_dump;
    std::vector<std::string> options;
    const char* said;  //!< in the one error line
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class mid_run_fault : public testing::TestWithParam<fault_case> {};

TEST_P(mid_run_fault, ends_the_run_once_and_leaves_nothing_that_looks_complete) {
    const fault_case& c = GetParam();
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    std::unique_ptr<standin::standin_process> source = start_source();
    std::unique_ptr<own_mariadb> own_server;
    if (c.place == fault_place::mysql_server) own_server = std::make_unique<own_mariadb>(dir);
    const mariadb_test_env mysql = own_server ? own_server->env() : mariadb_test_env::load();
    const std::string database = std::string("faults_") + c.name;
    const std::string dump_folder = dir + "/out", dump = dump_folder + "/faults.sql";
    fs::create_directories(dump_folder);
    // A good dump from before: a failed run must leave it as it is.
    { std::ofstream(dump) << "-- the dump of an earlier run\n"; }
    if (!own_server) single_value(mysql, "DROP DATABASE IF EXISTS `" + database + "`");

    const std::vector<std::string> target =
        c.into_dump ? std::vector<std::string>{"--dump", "--dest=" + dump, "--mysqlv=10.11.6"}
                    : direct_args(mysql, database);
    agent_process agent(source_args(source->port()) + target + c.options, dir + "/agent");
    ASSERT_TRUE(agent.wait_for("Converting table big")) << agent.out() << agent.err();
    std::this_thread::sleep_for(500ms);  // rows are moving
    ASSERT_EQ(agent.out().find("Converting table small"), std::string::npos) << "the table ended before the fault";

    switch (c.place) {
        case fault_place::mysql_server: own_server->signal(c.signal_number); break;
        case fault_place::sql_server: source->send_signal(c.signal_number); break;
        case fault_place::dump_folder: fs::remove_all(dump_folder); break;
    }
    const auto faulted = clock_type::now();
    const int status = agent.finish(end_bound);
    const auto took = clock_type::now() - faulted;
    if (c.place == fault_place::sql_server && c.signal_number == SIGSTOP) source->send_signal(SIGCONT);

    const std::string out = agent.out();
    EXPECT_EQ(status, 255) << out << agent.err();
    EXPECT_LT(took, end_bound);
    EXPECT_EQ(count_of(out, "Error:"), 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    // The run stops at the fault (a removed folder is only met when the dump takes its place).
    if (c.place != fault_place::dump_folder) {
        EXPECT_EQ(out.find("Converting table small"), std::string::npos) << out;
    }
    if (c.into_dump) {
        // Nothing complete-looking, nothing half-written left beside it; an earlier dump is kept.
        if (c.place != fault_place::dump_folder) {
            EXPECT_TRUE(vxo_test::slurp(dump) == "-- the dump of an earlier run\n") << "the earlier dump was replaced";
        }
        EXPECT_FALSE(fs::exists(dump + ".partial"));
    }

    if (c.place == fault_place::sql_server && !c.into_dump) {
        // The table left behind is recognised: a rerun that keeps existing tables says so.
        source = start_source();
        agent_process rerun(
            source_args(source->port()) + direct_args(mysql, database) + std::vector<std::string>{"--mode=2"},
            dir + "/rerun");
        const int rerun_status = rerun.finish(end_bound);
        EXPECT_EQ(rerun_status, 1) << rerun.out() << rerun.err();
        EXPECT_NE(rerun.out().find("big: the existing table was left unfinished by an earlier run"), std::string::npos)
            << rerun.out();
        single_value(mysql, "DROP DATABASE IF EXISTS `" + database + "`");
    }
}

INSTANTIATE_TEST_SUITE_P(
    faults, mid_run_fault,
    testing::Values(
        fault_case{"mysql_killed", fault_place::mysql_server, SIGKILL, false, {}, "The connection to the MySQL server"},
        fault_case{
            "mysql_terminated", fault_place::mysql_server, SIGTERM, false, {}, "The connection to the MySQL server"},
        fault_case{"mysql_frozen",
                   fault_place::mysql_server,
                   SIGSTOP,
                   false,
                   {"--timeout=3"},
                   "The connection to the MySQL server"},
        fault_case{"source_killed", fault_place::sql_server, SIGKILL, false, {}, "The connection to the MS SQL server"},
        fault_case{
            "source_killed_dump", fault_place::sql_server, SIGKILL, true, {}, "The connection to the MS SQL server"},
        fault_case{"source_frozen",
                   fault_place::sql_server,
                   SIGSTOP,
                   false,
                   {"--timeout=3"},
                   "The connection to the MS SQL server"},
        fault_case{
            "dump_folder_removed", fault_place::dump_folder, 0, true, {}, "Cannot put the finished dump in place of"}),
    [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// --- servers that never answer ----------------------------------------------------------------

// A server that accepts the connection and says nothing: the login time-out ends the wait.
TEST(silent_server, a_login_that_is_never_answered_ends_in_time) {
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    std::unique_ptr<standin::standin_process> source = start_source();
    const mariadb_test_env mysql = mariadb_test_env::load();
    silent_port silent;
    struct {
        const char* side;
        std::vector<std::string> arguments;
    } cases[] = {
        {"MS SQL", source_args(silent.port()) + direct_args(mysql, "faults_silent")},
        {"MySQL", source_args(source->port()) + std::vector<std::string>{"--dest=faults_silent", "--mysqlh=127.0.0.1",
                                                                         "--port=" + std::to_string(silent.port()),
                                                                         "--mysqlu=root", "--mysqlp=x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const auto started = clock_type::now();
        agent_process agent(c.arguments + std::vector<std::string>{"--login-timeout=2"}, dir + "/agent");
        const int status = agent.finish(end_bound);
        EXPECT_EQ(status, 255) << agent.out() << agent.err();
        EXPECT_LT(clock_type::now() - started, end_bound);
    }
}

// --- two runs at once ---------------------------------------------------------------------------

// The destination belongs to one run: a second one on the same database or dump file is refused
// at once and changes nothing of the first one's work.
TEST(second_run, on_the_same_destination_is_refused) {
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    std::unique_ptr<standin::standin_process> source = start_source();
    const mariadb_test_env mysql = mariadb_test_env::load();
    single_value(mysql, "DROP DATABASE IF EXISTS faults_twice");
    struct {
        const char* what;
        std::vector<std::string> target;
        const char* said;
    } cases[] = {
        {"database", direct_args(mysql, "faults_twice"), "Another conversion is writing the MySQL database"},
        {"dump file",
         {"--dump", "--dest=" + dir + "/twice.sql", "--mysqlv=10.11.6"},
         "Another run is writing the dump file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        agent_process first(source_args(source->port()) + c.target, dir + "/first");
        ASSERT_TRUE(first.wait_for("Converting table big")) << first.out() << first.err();
        agent_process second(source_args(source->port()) + c.target + std::vector<std::string>{"--mode=0"},
                             dir + "/second");
        EXPECT_EQ(second.finish(end_bound), 255) << second.out() << second.err();
        EXPECT_NE((second.out() + second.err()).find(c.said), std::string::npos) << second.out() << second.err();
        // The first run is unharmed: it goes on to its end.
        EXPECT_EQ(first.finish(300s), 0) << first.out() << first.err();
    }
    EXPECT_EQ(single_value(mysql, "SELECT COUNT(*) FROM faults_twice.big"), std::to_string(generated_rows));
    single_value(mysql, "DROP DATABASE IF EXISTS faults_twice");
}

// --- on a terminal -------------------------------------------------------------------------------

//! What a terminal shows of `output`: lines of text, a line feed ending each, the cursor moved up
//! and lines cleared as the agent's escape sequences say.
std::string screen_of(const std::string& output) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < output.size(); ++i) {
        if (output.compare(i, 4, "\x1b[1A") == 0) {
            current = lines.empty() ? std::string() : lines.back();
            if (!lines.empty()) lines.pop_back();
            i += 3;
        } else if (output.compare(i, 4, "\x1b[2K") == 0) {
            current.clear();
            i += 3;
        } else if (output[i] == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (output[i] != '\r') {
            current += output[i];
        }
    }
    std::string shown;
    for (const std::string& line : lines) shown += line + "\n";
    return shown + current;
}

// On a terminal each table being copied has a line that moves (rows done, rate, time left) below
// the usual lines; when the run ends the terminal shows exactly the lines a pipe gets, and then
// the run's summary.
TEST(terminal, progress_moves_below_the_plain_lines) {
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    std::unique_ptr<standin::standin_process> source = start_source();
    const mariadb_test_env mysql = mariadb_test_env::load();
    single_value(mysql, "DROP DATABASE IF EXISTS faults_tty");
    std::vector<std::string> args = std::vector<std::string>{build_dir + "/bin/VXOAGENT"} +
                                    source_args(source->port()) + direct_args(mysql, "faults_tty");
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 120;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TERM", "xterm", 1);
        ::setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string output;
    const auto deadline = clock_type::now() + 300s;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (clock_type::now() > deadline) break;
        if (::poll(&ready, 1, 1000) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(terminal, chunk, sizeof chunk);
        if (got <= 0) break;  // the agent ended: the terminal's other side is closed
        output.append(chunk, static_cast<size_t>(got));
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // The big table's line moved: several counts of rows, a rate and a time left.
    std::vector<std::string> counts;
    const std::string prefix = "big: ";
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
        const std::string count =
            output.substr(at + prefix.size(), output.find(' ', at + prefix.size()) - at - prefix.size());
        if (counts.empty() || counts.back() != count) counts.push_back(count);
    }
    EXPECT_GE(counts.size(), 3U) << output;
    EXPECT_NE(output.find(" of 1,500,000 rows ("), std::string::npos);
    EXPECT_NE(output.find(" rows/s, "), std::string::npos);
    EXPECT_NE(output.find(" left"), std::string::npos);
    EXPECT_NE(output.find("run: "), std::string::npos);
    // The progress lines are gone; on a terminal the run's summary follows its lines.
    const std::string screen = screen_of(output);
    const std::string lines =
        "Converting database faults(2 tables)\n"
        "Converting table big(1500000 records)\n"
        "Converting table small(3 records)\n"
        "\n"
        "table ";
    EXPECT_EQ(screen.substr(0, lines.size()), lines) << screen;
    EXPECT_NE(screen.find("\ndbo.big "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 1,500,000  1,500,000 "), std::string::npos) << screen;
    const std::string outcome = "\nCompleted: every table and row was converted. Exit status 0.\n";
    ASSERT_GE(screen.size(), outcome.size()) << screen;
    EXPECT_EQ(screen.substr(screen.size() - outcome.size()), outcome) << screen;
    single_value(mysql, "DROP DATABASE IF EXISTS faults_tty");
}

}  // namespace
