// A run interrupted while VXOAGENT copies a long table: Ctrl-C (SIGINT) or SIGTERM stop it at the
// next batch with one line naming the tables left unfinished, the report written, the partial
// dump removed and status 255; a second signal ends it at once, the partial dump removed too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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

// Computed once at static initialization. An unset or empty VXO_BUILD_DIR falls back to the
// current directory, and the agent binary and every per-case directory are found under it.
const std::string build_dir = [] {
    const char* build = std::getenv("VXO_BUILD_DIR");
    return std::string(build && *build ? build : ".");
}();

// Gives each case a fresh directory named after the running test, under build_dir/interrupt.
// Removing it first means a dump or report left by an earlier run cannot satisfy the checks. It
// needs a running test, because it reads current_test_info().
std::string case_dir() {
    const std::string dir = build_dir + "/interrupt/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

//! VXOAGENT running in the background, its output in files.
class agent_process {
public:
    // Forks; the child sets XDG_CONFIG_HOME to stem.cfg, reads stdin from /dev/null, writes stdout
    // and stderr to stem.out and stem.err, then runs build_dir/bin/VXOAGENT with the given
    // arguments.
    agent_process(const std::vector<std::string>& arguments, const std::string& stem)
        : out_(stem + ".out"), err_(stem + ".err") {
        // argv[0] is the full path, because execv does not search PATH.
        std::vector<std::string> args{build_dir + "/bin/VXOAGENT"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // A failed fork leaves pid_ at -1, which the destructor's pid_ > 0 check then skips.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_CONFIG_HOME", (stem + ".cfg").c_str(), 1);
            // The child ends with 126 when a redirection fails and 127 when execv returns. It uses
            // _exit so it runs no exit handlers and does not flush stdio buffers copied from the
            // test process.
            if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out_.c_str(), "w", stdout) ||
                !std::freopen(err_.c_str(), "w", stderr))
                ::_exit(126);
            // args was built before fork and is not const, so data() gives the writable char* that
            // execv's null-terminated argv needs.
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // An agent never reaped by ended() is killed and reaped here, for example after a failed
    // ASSERT, so no process or zombie outlives the case.
    ~agent_process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    //! Waits until the output holds `text`; false when the agent ended or a minute passed first.
    bool wait_for(const std::string& text) {
        // Polls the output file every 20 ms for at most 120 s.
        const auto deadline = clock_type::now() + 120s;
        while (clock_type::now() < deadline) {
            if (out().find(text) != std::string::npos) return true;
            // If the agent exited between the two reads, its final output is checked once more, so
            // text written just before exit still counts.
            if (ended()) return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void signal(int number) const { ::kill(pid_, number); }
    //! The exit status once the agent ended (killed and -2 after a minute; -1 when it ended on a
    //! signal).
    int finish() {
        // Polls every 20 ms for up to 60 s. On timeout the agent is killed, reaped and reported as
        // -2, which neither an exit status of 0 to 255 nor the -1 of a signal death can equal.
        const auto deadline = clock_type::now() + 60s;
        while (!ended() && clock_type::now() < deadline) std::this_thread::sleep_for(20ms);
        if (!ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status_ = -2;
        }
        // status_ is set on both paths here: either ended() stored it or the timeout branch did.
        return *status_;
    }
    std::string out() const { return vxo_test::slurp(out_); }
    std::string err() const { return vxo_test::slurp(err_); }

private:
    // waitpid with WNOHANG returns 0 while the child still runs. The first reap caches the status,
    // since a reaped pid cannot be waited for again. A normal exit maps to its code and anything
    // else to -1.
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

// Takes the left list by value, so the common agent arguments and the target arguments join in one
// expression.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Uses a fresh connection and returns the first cell of the first row, or an empty string when
// there is none, as for DROP DATABASE. Connection and statement errors surface as
// std::runtime_error.
std::string single_value(const mariadb_test_env& mysql, const std::string& statement) {
    MYSQL* connection = mysql.connect();
    const auto rows = mariadb_test_env::rows(connection, statement);
    mysql_close(connection);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

//! scripts/validate_report.py's short form of a report (with "invalid" first when it is not).
std::string report_summary(const std::string& report) {
    // Requires VXO_SOURCE_DIR. Runs the validator with --summary through the shell, every path
    // quoted, and captures both of its streams in report.summary. A nonzero status puts invalid in
    // front, so comparisons against the outcome line fail visibly.
    const std::string out = report + ".summary";
    const int status =
        std::system(("python3 " +
                     vxo_test::shell_quote(std::string(std::getenv("VXO_SOURCE_DIR")) + "/scripts/validate_report.py") +
                     " " + vxo_test::shell_quote(report) + " --summary >" + vxo_test::shell_quote(out) + " 2>&1")
                        .c_str());
    return (status == 0 ? "" : "invalid\n") + vxo_test::slurp(out);
}

// One scenario: into_dump chooses a --dump file over a MariaDB database as the target.
struct interrupt_case {
    const char* name;
    bool into_dump;
    std::vector<int> signals;  //!< sent one after another
    bool source_frozen;        //!< the source is stopped first: the run cannot reach its next batch
    std::string said;          //!< standard error, whole
    int jobs = 1;              //!< --jobs: with 2 the big table is copied in key ranges by both workers
};

// Makes gtest name a failing case by its name rather than by the bytes of the struct.
void PrintTo(const interrupt_case& c, std::ostream* out) { *out << c.name; }

class interrupted_run : public testing::TestWithParam<interrupt_case> {};

TEST_P(interrupted_run, ends_with_one_line_the_report_and_no_partial_dump) {
    const interrupt_case& c = GetParam();
    const std::string dir = case_dir();
    standin::prepare_odbc_environment();
    standin::standin_process source({"--script=" + std::string(VXO_INTERRUPT_DIR) + "/interrupt.sql",
                                     "--generate=stop.dbo.big:1500000", "--user=sa:Secret1"});
    const mariadb_test_env mysql = mariadb_test_env::load();
    // The case name in the database name keeps each case's target apart.
    const std::string database = std::string("stop_") + c.name;
    const std::string dump = dir + "/stop.sql", report = dir + "/run.json";
    // A dump of an earlier run stays as it is.
    { std::ofstream(dump) << "-- the dump of an earlier run\n"; }
    // Drops a database left by an earlier run, so the table_comment check sees only this run's
    // table.
    single_value(mysql, "DROP DATABASE IF EXISTS `" + database + "`");
    // Dump cases write to stop.sql; server cases copy into the case's database, and only the
    // two-worker case passes --jobs=2.
    const std::vector<std::string> target =
        c.into_dump
            ? std::vector<std::string>{"--dump", "--dest=" + dump, "--mysqlv=10.11.6"}
            : std::vector<std::string>{
                  "--dest=" + database,     "--mysqlh=" + mysql.host,     "--port=" + std::to_string(mysql.port),
                  "--mysqlu=" + mysql.user, "--mysqlp=" + mysql.password, "--jobs=" + std::to_string(c.jobs)};
    agent_process agent(std::vector<std::string>{"--src=stop", "--mssqlh=127.0.0.1," + std::to_string(source.port()),
                                                 "--mssqlu=sa", "--mssqlp=Secret1", "--summary", "--report=" + report} +
                            target,
                        dir + "/agent");
    // Signals are sent only after big is announced, and after a further 500 ms, so they arrive
    // while its rows are being copied.
    ASSERT_TRUE(agent.wait_for("Converting table big")) << agent.out() << agent.err();
    std::this_thread::sleep_for(500ms);  // rows are moving
    // With the source stopped, the run has no next batch to stop at, so the second signal is what
    // ends it. The source is resumed only after finish.
    if (c.source_frozen) {
        source.send_signal(SIGSTOP);
        std::this_thread::sleep_for(300ms);
    }
    // Signals go out 100 ms apart, in the order the case lists them.
    for (int number : c.signals) {
        agent.signal(number);
        std::this_thread::sleep_for(100ms);
    }
    const int status = agent.finish();
    if (c.source_frozen) source.send_signal(SIGCONT);

    const std::string out = agent.out();
    // The stop at a batch and the immediate end are both expected to give 255.
    EXPECT_EQ(status, 255) << out << agent.err();
    EXPECT_EQ(agent.err(), c.said);
    // small follows big, so its name on stdout would mean the run went on past the interrupt.
    EXPECT_EQ(out.find("Converting table small"), std::string::npos) << out;
    // In both dump cases the earlier dump must stay byte for byte and no dump.partial may remain.
    if (c.into_dump) {
        EXPECT_EQ(vxo_test::slurp(dump), "-- the dump of an earlier run\n") << "the earlier dump was replaced";
        EXPECT_FALSE(fs::exists(dump + ".partial"));
    } else {
        // The table left behind says so.
        EXPECT_EQ(single_value(mysql, "SELECT table_comment FROM information_schema.tables WHERE table_schema = '" +
                                          database + "' AND table_name = 'big'"),
                  "conversion not finished: rows may be missing");
    }
    // One signal means the run stopped at a batch; two mean it ended at once.
    if (c.signals.size() == 1) {
        // Stopped at a batch: the report is written and the summary ends with the outcome.
        const std::string shown = report_summary(report);
        // Everything before big's line must be exactly the outcome line, and small's line shows it
        // never started, with zero counts.
        EXPECT_EQ(shown.substr(0, shown.find("\ntable|big|")), "outcome|stopped|255") << shown;
        EXPECT_NE(shown.find("\ntable|big|unfinished|"), std::string::npos) << shown;
        EXPECT_NE(shown.find("\ntable|small|not started|0|0|0|||\n"), std::string::npos) << shown;
        // The raw report's interrupted field names the signal in the same words as the final
        // stdout line.
        const std::string text = vxo_test::slurp(report);
        EXPECT_NE(text.find("\"interrupted\": \"" +
                            std::string(c.signals[0] == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM") + "\""),
                  std::string::npos)
            << text;
        const std::string last = "Interrupted by " +
                                 std::string(c.signals[0] == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM") +
                                 ": 2 of 2 tables not finished. Exit status 255.\n";
        // Guards the substr below, which would throw std::out_of_range on a shorter output.
        ASSERT_GE(out.size(), last.size()) << out;
        EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    } else {
        // Ended at once: no report, no summary.
        EXPECT_FALSE(fs::exists(report));
        EXPECT_EQ(out.find("Interrupted"), std::string::npos) << out;
    }
    // Drops the target database again so later cases start without it.
    single_value(mysql, "DROP DATABASE IF EXISTS `" + database + "`");
}

// Each case name becomes the test name suffix and, through case_dir and the database name, names
// the case's directory and target.
INSTANTIATE_TEST_SUITE_P(
    signals, interrupted_run,
    testing::Values(
        interrupt_case{"ctrl_c_during_a_dump",
                       true,
                       {SIGINT},
                       false,
                       "Interrupted by Ctrl-C (SIGINT): 2 of 2 tables are not finished: dbo.big, dbo.small.\n"},
        interrupt_case{"sigterm_into_the_server",
                       false,
                       {SIGTERM},
                       false,
                       "Interrupted by SIGTERM: 2 of 2 tables are not finished: dbo.big, dbo.small.\n"},
        interrupt_case{"sigterm_into_the_server_while_two_workers_copy_one_table",
                       false,
                       {SIGTERM},
                       false,
                       "Interrupted by SIGTERM: 2 of 2 tables are not finished: dbo.big, dbo.small.\n",
                       2},
        interrupt_case{"ctrl_c_twice_while_the_source_is_frozen",
                       true,
                       {SIGINT, SIGINT},
                       true,
                       "Interrupted again: the run ended at once.\n"}),
    [](const testing::TestParamInfo<interrupt_case>& info) { return std::string(info.param.name); });

}  // namespace
