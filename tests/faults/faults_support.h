// Helpers of the fault tests: servers the tests start and harm themselves (a MariaDB server of
// one test, the SQL Server stand-in), VXOAGENT running in the background, a silent port, and
// questions to MariaDB.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mysql.h>
#include <netinet/in.h>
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

namespace faults {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline const std::string build_dir = [] {
    const char* build = std::getenv("VXO_BUILD_DIR");
    return std::string(build && *build ? build : ".");
}();
constexpr int generated_rows = 1500000;
// However the machine is loaded, a run that met its fault ends well within this.
constexpr auto end_bound = 60s;

inline std::string case_dir() {
    const std::string dir = build_dir + "/faults/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// --- servers ---------------------------------------------------------------------------------

//! A MariaDB server of one test, which the test may kill or freeze. Made from the fixture
//! server's template, so that no system database is installed again.
class own_mariadb {
public:
    //! `options`: server options of this server (VXO_MARIADB_OPTIONS of the start script).
    explicit own_mariadb(const std::string& dir, const std::string& options = std::string()) : dir_(dir + "/mariadb") {
        const std::string shared_template = std::string(VXO_FAULTS_MARIADB_TEST_DIR) + "/template";
        fs::create_directories(dir_);
        if (fs::exists(shared_template + "/.complete"))
            fs::copy(shared_template, dir_ + "/template", fs::copy_options::recursive);
        const std::string start = "VXO_MARIADB_OPTIONS=" + vxo_test::shell_quote(options) + " " + script() + " start " +
                                  vxo_test::shell_quote(dir_) + " >/dev/null";
        if (std::system(start.c_str()) != 0) throw std::runtime_error("the test's MariaDB server did not start");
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
inline std::unique_ptr<standin::standin_process> start_source() {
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
    //! `environment`: NAME=VALUE settings of the agent's environment beside the test's.
    agent_process(const std::vector<std::string>& arguments, const std::string& stem,
                  const std::vector<std::string>& environment = {})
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
            for (const std::string& setting : environment) {
                const size_t equals = setting.find('=');
                ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
            }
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

inline std::vector<std::string> source_args(int port, const std::string& database = "faults") {
    return {"--src=" + database, "--mssqlh=127.0.0.1," + std::to_string(port), "--mssqlu=sa", "--mssqlp=Secret1"};
}

inline std::vector<std::string> direct_args(const mariadb_test_env& mysql, const std::string& database) {
    return {"--dest=" + database, "--mysqlh=" + mysql.host, "--port=" + std::to_string(mysql.port),
            "--mysqlu=" + mysql.user, "--mysqlp=" + mysql.password};
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string single_value(const mariadb_test_env& mysql, const std::string& statement) {
    MYSQL* connection = mysql.connect();
    const auto rows = mariadb_test_env::rows(connection, statement);
    mysql_close(connection);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

//! What a run of the agent printed and how it ended.
struct agent_run {
    int status = -2;
    std::string out, err;
};

//! Runs VXOAGENT to its end (killed after `limit`), its output in files `stem`.out and .err.
inline agent_run run_agent(const std::vector<std::string>& arguments, const std::string& stem,
                           const std::vector<std::string>& environment = {},
                           std::chrono::seconds limit = std::chrono::seconds(300)) {
    agent_process agent(arguments, stem, environment);
    agent_run result;
    result.status = agent.finish(limit);
    result.out = agent.out();
    result.err = agent.err();
    return result;
}

//! The rows of a statement on the server, each cell as its text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> rows_of(const mariadb_test_env& mysql, const std::string& statement) {
    MYSQL* connection = mysql.connect();
    try {
        auto rows = mariadb_test_env::rows(connection, statement);
        mysql_close(connection);
        return rows;
    } catch (...) {
        mysql_close(connection);
        throw;
    }
}

//! A file of table names, one a line, for --tab_file.
inline std::string table_list(const std::string& path, const std::vector<std::string>& tables) {
    std::ofstream file(path);
    for (const std::string& table : tables) file << table << "\n";
    return "--tab_file=" + path;
}

}  // namespace faults
