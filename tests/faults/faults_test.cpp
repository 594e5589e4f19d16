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

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faults_support.h"

namespace {

using namespace faults;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
        int status;  // a dump file is known taken before anything is connected
    } cases[] = {
        {"database", direct_args(mysql, "faults_twice"), "Another conversion is writing the MySQL database", 255},
        {"dump file",
         {"--dump", "--dest=" + dir + "/twice.sql", "--mysqlv=10.11.6"},
         "Another run is writing the dump file",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        agent_process first(source_args(source->port()) + c.target, dir + "/first");
        ASSERT_TRUE(first.wait_for("Converting table big")) << first.out() << first.err();
        agent_process second(source_args(source->port()) + c.target + std::vector<std::string>{"--mode=0"},
                             dir + "/second");
        EXPECT_EQ(second.finish(end_bound), c.status) << second.out() << second.err();
        EXPECT_NE((second.out() + second.err()).find(c.said), std::string::npos) << second.out() << second.err();
        // The first run is unharmed: it goes on to its end.
        EXPECT_EQ(first.finish(300s), 0) << first.out() << first.err();
    }
    EXPECT_EQ(single_value(mysql, "SELECT COUNT(*) FROM faults_twice.big"), std::to_string(generated_rows));
    single_value(mysql, "DROP DATABASE IF EXISTS faults_twice");
}

// --- the lock of a run ------------------------------------------------------------------------

//! The name of the server lock a run holds for a database (FNV-1a of its lower-case name).
std::string lock_name_of(const std::string& database) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : database) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "vexo-destination-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The lock lives as long as the run, on a connection of its own that the server never closes as
// idle: a second run is refused however long the first has been copying elsewhere; and a lock
// that is lost anyway ends the run at once, said once, naming the server.
TEST(lock, lives_as_long_as_the_run) {
    enum class harm { idle_past_wait_timeout, connection_killed };
    struct {
        const char* name;
        harm what;
    } cases[] = {
        {"idle past the server's wait_timeout", harm::idle_past_wait_timeout},
        {"its connection killed", harm::connection_killed},
    };
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    std::unique_ptr<standin::standin_process> source = start_source();
    // Sessions the server closes after two idle seconds.
    own_mariadb server(dir, "--wait-timeout=2");
    const mariadb_test_env& mysql = server.env();
    // The small table first: the run's first connection copies it, then waits idle while a
    // worker copies the big one.
    const std::string list = table_list(dir + "/tables.txt", {"small", "big"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = "faults_lock";
        single_value(mysql, "DROP DATABASE IF EXISTS " + database);
        agent_process first(
            source_args(source->port()) + direct_args(mysql, database) + std::vector<std::string>{list, "--jobs=2"},
            dir + "/first");
        ASSERT_TRUE(first.wait_for("Converting table big")) << first.out() << first.err();
        if (c.what == harm::idle_past_wait_timeout) {
            std::this_thread::sleep_for(4s);
            ASSERT_EQ(first.out().find("Error:"), std::string::npos) << first.out();
            agent_run second = run_agent(
                source_args(source->port()) + direct_args(mysql, database) + std::vector<std::string>{list, "--mode=0"},
                dir + "/second", {}, end_bound);
            EXPECT_EQ(second.status, 255) << second.out << second.err;
            EXPECT_NE((second.out + second.err).find("Another conversion is writing the MySQL database"),
                      std::string::npos)
                << second.out << second.err;
            // The first goes on to its end, its database whole.
            EXPECT_EQ(first.finish(300s), 0) << first.out() << first.err();
            EXPECT_EQ(single_value(mysql, "SELECT COUNT(*) FROM " + database + ".big"), std::to_string(generated_rows));
        } else {
            std::this_thread::sleep_for(500ms);
            const std::string holder = single_value(mysql, "SELECT IS_USED_LOCK('" + lock_name_of(database) + "')");
            ASSERT_NE(holder, "NULL");
            single_value(mysql, "KILL " + holder);
            const auto killed = clock_type::now();
            EXPECT_EQ(first.finish(end_bound), 255) << first.out() << first.err();
            EXPECT_LT(clock_type::now() - killed, end_bound);
            const std::string out = first.out();
            EXPECT_EQ(count_of(out, "Error:"), 1) << out;
            EXPECT_NE(out.find("The connection to the MySQL server 127.0.0.1:" + std::to_string(mysql.port) +
                               " that holds this run's lock on the database 'faults_lock' was lost"),
                      std::string::npos)
                << out;
        }
    }
}

// --- one fault, one line -------------------------------------------------------------------------

// A fault that ends a table or the run is said once: a table dropped under the copy ends that
// table (the run goes on with the next), and a lost server with several workers copying is one
// line, not one a worker.
TEST(one_fault, one_line) {
    enum class harm { table_dropped, table_renamed, server_killed_under_two_workers };
    struct {
        const char* name;
        harm what;
        std::vector<std::string> options;
        int status;
        const char* said;
    } cases[] = {
        {"the table dropped", harm::table_dropped, {}, 1, "big: Table 'faults_one.big' doesn't exist"},
        {"the table renamed", harm::table_renamed, {}, 1, "big: Table 'faults_one.big' doesn't exist"},
        {"the server killed under two workers",
         harm::server_killed_under_two_workers,
         {"--jobs=2"},
         255,
         "The connection to the MySQL server"},
    };
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    // Two long tables, so that two workers copy at once.
    standin::standin_process source({"--script=" + std::string(VXO_FAULTS_DIR) + "/faults.sql",
                                     "--generate=faults.dbo.big:" + std::to_string(generated_rows),
                                     "--generate=faults.dbo.small:1000000", "--user=sa:Secret1"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = dir + "/agent_" + std::to_string(&c - cases);
        std::unique_ptr<own_mariadb> own_server;
        if (c.what == harm::server_killed_under_two_workers)
            own_server = std::make_unique<own_mariadb>(dir + "/" + std::to_string(&c - cases));
        const mariadb_test_env mysql = own_server ? own_server->env() : mariadb_test_env::load();
        single_value(mysql, "DROP DATABASE IF EXISTS faults_one");
        agent_process agent(source_args(source.port()) + direct_args(mysql, "faults_one") + c.options, stem);
        ASSERT_TRUE(agent.wait_for("Converting table big")) << agent.out() << agent.err();
        if (c.what == harm::server_killed_under_two_workers) {
            ASSERT_TRUE(agent.wait_for("Converting table small")) << agent.out() << agent.err();
        }
        std::this_thread::sleep_for(500ms);  // rows are moving
        switch (c.what) {
            case harm::table_dropped: single_value(mysql, "DROP TABLE faults_one.big"); break;
            case harm::table_renamed: single_value(mysql, "RENAME TABLE faults_one.big TO faults_one.big_away"); break;
            case harm::server_killed_under_two_workers: own_server->signal(SIGKILL); break;
        }
        const int status = agent.finish(300s);
        const std::string out = agent.out();
        EXPECT_EQ(status, c.status) << out << agent.err();
        EXPECT_EQ(count_of(out, "Error:"), 1) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        if (c.status == 1) {
            // The run went on with the next table.
            EXPECT_EQ(single_value(mysql, "SELECT COUNT(*) FROM faults_one.small"), "1000000");
        }
        if (!own_server) single_value(mysql, "DROP DATABASE IF EXISTS faults_one");
    }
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
