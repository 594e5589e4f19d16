// Conversion benchmark: what a conversion with VXOAGENT costs beside what the servers themselves
// take for the same rows, measured side by side in one run on the same generated data.
//
//   build/bin/bench_convert [ROWS] [--rounds=N] [--compare=AGENT] [--no-overlap]
//       ROWS generated rows (300,000 unless given) through every path: MariaDB's own LOAD DATA
//       (the reference), the source alone, the agent into the server (one table; four tables
//       with --jobs=2; one table with --jobs=2, split into key ranges), the agent into a dump
//       file, and the mariadb client loading that dump and a mariadb-dump of the converted
//       database. Each as rows per second, as its time per row divided by LOAD DATA's, and for
//       the agent its own processor time (user + system) per million rows. Every path runs N
//       times (3 unless given), interleaved, and the shortest time counts. --compare=AGENT runs
//       another VXOAGENT program (an older build) through the agent's paths in the same rounds.
//       Then, unless --no-overlap, the agent direct against a source throttled to half and to
//       twice the server's LOAD DATA rate, beside the throttled source alone: reading and
//       writing overlap when the agent takes about as long as the slower of the two.
//   build/bin/bench_convert --memory
//       the agent's peak memory converting 100,000 and 1,000,000 rows, and 2, 8 and 32 rows of 20 MB
//       values, into the server.
//   build/bin/bench_convert --tables [--rounds=N]
//       seconds per table converting 200 and 2,000 one-row tables, on an empty server and on a
//       server holding 2,000 other tables (best of N rounds, 3 unless given), each beside the
//       server's own cost of the same tables (CREATE TABLE and INSERT over one connection).
//
// It starts its own stand-in and its own MariaDB server with MariaDB's default durability
// (scripts/mariadb-test-server.sh with VXO_MARIADB_DEFAULTS=1, in <build>/bench-mariadb), keeps its
// files in <build>/bench-convert, and stops both servers at the end, also after a failure or an
// interrupt. Every table is counted before any figure is printed: the figures of a run that lost
// rows would mean nothing.
#include <fcntl.h>
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mariadb_test_env.h"
#include "odbc_client.h"
#include "standin_process.h"
#include "test_process.h"

namespace {

using clock_type = std::chrono::steady_clock;
using strings = std::vector<std::string>;

const std::string build_dir = VXO_BENCH_BUILD_DIR;
const std::string work_dir = build_dir + "/bench-convert";
const std::string mariadb_dir = build_dir + "/bench-mariadb";
const std::string agent_path = build_dir + "/bin/VXOAGENT";
const std::string bench_script = std::string(VXO_BENCH_DIR) + "/bench.sql";
const std::string source_user = "sa", source_password = "Secret1";
constexpr const char* dump_version = "10.11.6";

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// ---------------------------------------------------------------------------------------------
// Interrupts: SIGINT and SIGTERM end the program through its normal path, so the servers stop.

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for a child returns and sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void stop_if_interrupted() {
    if (interrupted) throw std::runtime_error("interrupted");
}

// ---------------------------------------------------------------------------------------------
// Programs

// The last lines of a program's output, for a message.
std::string last_lines(const std::string& text, size_t count = 10) {
    strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    for (size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k) out += lines[k] + "\n";
    return out;
}

struct program_run {
    std::string what;
    int status = -1;     // exit status; -1 when the program did not exit normally
    double seconds = 0;  // from start to end
    double peak_mb = 0;  // maximum resident set size of the program
    double cpu = 0;      // processor seconds of the program (user + system), its children included
    std::string output;  // the file its standard output went to (standard error: output.err)
};

// Runs a program (looked up on PATH unless its name holds a slash) with standard input from
// `input`, standard output to `output` and standard error to `output`.err, and waits for it.
// An interrupt is passed on to it when `interruptible`.
program_run run_program(const strings& arguments, const std::string& output, const std::string& input = "/dev/null",
                        bool interruptible = true) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string error_output = output + ".err";
    program_run run;
    run.what = arguments.front();
    run.output = output;
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(error_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool passed_on = false;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed: " + std::string(std::strerror(errno)));
        if (interrupted && interruptible && !passed_on) {
            kill(pid, SIGTERM);
            passed_on = true;
        }
    }
    run.seconds = seconds_since(start);
    run.peak_mb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (interruptible) stop_if_interrupted();
    return run;
}

// A run that did not end with status 0 stops the benchmark, with what the program said.
const program_run& require_success(const program_run& run) {
    if (run.status == 0) return run;
    std::string said = last_lines(vxo_test::slurp(run.output + ".err"));
    if (said.empty()) said = last_lines(vxo_test::slurp(run.output));
    throw std::runtime_error(run.what + " ended with status " + std::to_string(run.status) + " (output in " +
                             run.output + "):\n" + said);
}

// ---------------------------------------------------------------------------------------------
// MariaDB

// The private server, started at construction with MariaDB's default durability and stopped at
// destruction (also when the start failed half way).
class mariadb_server {
public:
    mariadb_server() {
        setenv("VXO_MARIADB_DEFAULTS", "1", 1);
        require_success(
            run_program({"bash", VXO_MARIADB_SCRIPT, "start", mariadb_dir}, work_dir + "/mariadb-start.log"));
        setenv("VXO_MYSQL_ENV", (mariadb_dir + "/server.env").c_str(), 1);
        env_ = mariadb_test_env::load();
        client_options_ = work_dir + "/client.cnf";
        env_.write_client_options(client_options_);
    }
    ~mariadb_server() {
        try {
            run_program({"bash", VXO_MARIADB_SCRIPT, "stop", mariadb_dir}, work_dir + "/mariadb-stop.log", "/dev/null",
                        false);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_convert: cannot stop the MariaDB server: %s\n", error.what());
        }
        std::remove(client_options_.c_str());
    }
    mariadb_server(const mariadb_server&) = delete;
    mariadb_server& operator=(const mariadb_server&) = delete;

    const mariadb_test_env& env() const { return env_; }
    // The option file that takes the mariadb client and mariadb-dump to the server (the password
    // never appears on a command line).
    const std::string& client_options() const { return client_options_; }

private:
    mariadb_test_env env_;
    std::string client_options_;
};

class connection {
public:
    explicit connection(const mariadb_test_env& env) {
        mysql_ = mysql_init(nullptr);
        if (!mysql_) throw std::runtime_error("mysql_init failed");
        mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        my_bool local = 1;
        mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &local);
        if (!mysql_real_connect(mysql_, env.host.c_str(), env.user.c_str(), env.password.c_str(), nullptr, env.port,
                                nullptr, 0)) {
            const std::string error = mysql_error(mysql_);
            mysql_close(mysql_);
            throw std::runtime_error("cannot connect to MariaDB: " + error);
        }
    }
    ~connection() { mysql_close(mysql_); }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    std::vector<strings> rows(const std::string& statement) {
        try {
            return mariadb_test_env::rows(mysql_, statement);
        } catch (const std::exception& error) {
            throw std::runtime_error(statement.substr(0, 200) + ": " + error.what());
        }
    }
    void run(const std::string& statement) { rows(statement); }
    std::string value(const std::string& statement) {
        const auto result = rows(statement);
        if (result.empty() || result[0].empty()) throw std::runtime_error(statement + ": no value");
        return result[0][0];
    }
    long count(const std::string& table) { return std::stol(value("SELECT COUNT(*) FROM " + table)); }
    std::string quote(const std::string& text) {
        std::string out(text.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(mysql_, out.data(), text.data(), text.size()));
        return "'" + out + "'";
    }

private:
    MYSQL* mysql_ = nullptr;
};

// Stops the benchmark unless `table` holds `expected` rows.
void expect_rows(connection& server, const std::string& table, long expected) {
    const long held = server.count(table);
    if (held != expected)
        throw std::runtime_error(table + " holds " + std::to_string(held) + " rows instead of " +
                                 std::to_string(expected) + ": the figures of this run would mean nothing");
}

// Waits until InnoDB has written out every page the previous step left dirty, so each step starts
// from the same state and does not pay for the writes of the one before. Only while it waits, the
// page cleaner is told to flush everything as fast as the disk goes; the settings are back to the
// server's own before the next step. Durability settings are never touched.
void settle(connection& server) {
    const strings names = {"innodb_io_capacity_max", "innodb_io_capacity", "innodb_max_dirty_pages_pct"};
    strings saved;
    for (const std::string& name : names) saved.push_back(server.value("SELECT @@GLOBAL." + name));
    server.run("SET GLOBAL innodb_io_capacity_max = 100000");
    server.run("SET GLOBAL innodb_io_capacity = 100000");
    server.run("SET GLOBAL innodb_max_dirty_pages_pct = 0");
    const auto start = clock_type::now();
    while (seconds_since(start) < 120) {
        stop_if_interrupted();
        const auto status = server.rows("SHOW GLOBAL STATUS LIKE 'Innodb_buffer_pool_pages_dirty'");
        if (status.empty() || status[0].size() < 2 || std::stol(status[0][1]) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (size_t k = names.size(); k-- > 0;) server.run("SET GLOBAL " + names[k] + " = " + saved[k]);
}

void drop_databases(connection& server, const strings& databases) {
    for (const std::string& database : databases) server.run("DROP DATABASE IF EXISTS `" + database + "`");
}

// ---------------------------------------------------------------------------------------------
// The source and the agent

strings source_options(int port, const std::string& database) {
    return {"--src=" + database, "--mssqlh=127.0.0.1," + std::to_string(port), "--mssqlu=" + source_user,
            "--mssqlp=" + source_password};
}

strings direct_options(const mariadb_test_env& mysql, const std::string& database) {
    return {"--dest=" + database, "--mysqlh=" + mysql.host, "--port=" + std::to_string(mysql.port),
            "--mysqlu=" + mysql.user, "--mysqlp=" + mysql.password};
}

strings dump_options(const std::string& file) {
    return {"--dump", "--dest=" + file, "--mysqlv=" + std::string(dump_version)};
}

strings operator+(strings left, const strings& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Runs VXOAGENT as a user does; its console lines go to <work>/<name>.out.
program_run run_agent(const strings& options, const std::string& name) {
    return require_success(run_program(strings{agent_path} + options, work_dir + "/" + name + ".out"));
}

// Fetches every row of a table through ODBC as text and returns the seconds it took; with `tsv`
// it also writes the rows as a LOAD DATA file (tab separated, \N for NULL), the writing not
// counted.
double fetch_rows(int port, const std::string& database, const std::string& table, long& rows, std::ofstream* tsv) {
    standin::odbc_session session;
    if (!session.connect(standin::standin_connection_string(port, database, source_user, source_password)))
        throw std::runtime_error("cannot connect to the stand-in: " + standin::describe(session.diagnostics));
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, session.dbc(), &statement)))
        throw std::runtime_error("cannot make an ODBC statement");
    std::string line;
    char buffer[1024];
    double writing = 0;
    const auto start = clock_type::now();
    const std::string query = "SELECT * FROM " + table;
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)query.data(), static_cast<SQLINTEGER>(query.size())))) {
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        throw std::runtime_error("the stand-in refused " + query);
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
        line.clear();
        for (SQLSMALLINT column = 1; column <= columns; ++column) {
            SQLLEN indicator = 0;
            if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)) ||
                indicator >= static_cast<SQLLEN>(sizeof buffer))
                throw std::runtime_error("cannot read column " + std::to_string(column) + " of " + table + " whole");
            if (column > 1) line += '\t';
            if (indicator == SQL_NULL_DATA) {
                line += "\\N";
                continue;
            }
            for (const char* c = buffer; *c; ++c) {
                switch (*c) {
                    case '\\': line += "\\\\"; break;
                    case '\t': line += "\\t"; break;
                    case '\n': line += "\\n"; break;
                    default: line += *c;
                }
            }
        }
        line += '\n';
        if (tsv) {
            const auto write_start = clock_type::now();
            *tsv << line;
            writing += seconds_since(write_start);
        }
        if (++rows % 65536 == 0) stop_if_interrupted();
    }
    const double total = seconds_since(start);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return total - writing;
}

// ---------------------------------------------------------------------------------------------
// Figures

// The shortest of the times of one measurement: the machine is shared, and what makes a round
// slower is other work on it, not the work measured.
double best(const std::vector<double>& seconds) { return *std::min_element(seconds.begin(), seconds.end()); }

std::string grouped(long number) {
    std::string digits = std::to_string(number), out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

std::string server_description(connection& server) {
    return "MariaDB " + server.value("SELECT VERSION()") +
           ", innodb_flush_log_at_trx_commit=" + server.value("SELECT @@innodb_flush_log_at_trx_commit") +
           ", innodb_doublewrite=" + server.value("SELECT @@innodb_doublewrite") + ", buffer pool " +
           std::to_string(std::stol(server.value("SELECT @@innodb_buffer_pool_size")) >> 20) + " MB";
}

// ---------------------------------------------------------------------------------------------
// Rates: every path of the same rows

struct path_figure {
    std::string what;
    long rows = 0;
    std::vector<double> seconds;
    std::vector<double> cpu;  // the agent's processor seconds (agent paths only)
    double peak_mb = 0;       // the agent's peak memory (agent paths only)

    void add(const program_run& run) {
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpu);
        peak_mb = std::max(peak_mb, run.peak_mb);
    }
};

// The agent's paths, for one agent program.
struct agent_paths {
    std::string program;
    std::string label;  // "" for the agent of this build
    path_figure direct, jobs, split, dump;
};

struct rates_options {
    long rows = 300000;
    int rounds = 3;
    std::string compare;  // another VXOAGENT measured beside this build's (--compare=PATH)
    bool overlap = true;  // the runs with a throttled source
};

void print_path(int number, const path_figure& figure, double load_per_row) {
    const double seconds = best(figure.seconds);
    std::printf("%2d %-52s %10ld %9.2f %10.0f %9.2f", number, figure.what.c_str(), figure.rows, seconds,
                figure.rows / seconds, seconds / figure.rows / load_per_row);
    if (!figure.cpu.empty()) std::printf(" %12.2f", best(figure.cpu) / figure.rows * 1e6);
    std::printf("\n");
}

int run_rates(const rates_options& options) {
    const long rows = options.rows, part_rows = rows / 4;
    const int rounds = options.rounds;
    mariadb_server server;
    const mariadb_test_env& mysql = server.env();
    const strings generated = {"--script=" + bench_script,
                               "--generate=bench.dbo.big:" + std::to_string(rows),
                               "--generate=bench4.dbo.part1:" + std::to_string(part_rows),
                               "--generate=bench4.dbo.part2:" + std::to_string(part_rows),
                               "--generate=bench4.dbo.part3:" + std::to_string(part_rows),
                               "--generate=bench4.dbo.part4:" + std::to_string(part_rows),
                               "--user=" + source_user + ":" + source_password};
    standin::standin_process source(generated);
    connection admin(mysql);
    const std::string tsv = work_dir + "/big.tsv";
    const std::string server_dump = work_dir + "/mariadb-dump.sql";
    const strings databases = {
        "bench_direct", "bench_jobs", "bench_split", "bench_load", "bench_from_agent_dump", "bench_from_mariadb_dump"};

    path_figure load{"MariaDB LOAD DATA LOCAL INFILE (reference)", rows, {}, {}, 0};
    path_figure serving{"stand-in serving through ODBC (source alone)", rows, {}, {}, 0};
    path_figure from_agent_dump{"mariadb client loading the agent's dump", rows, {}, {}, 0};
    path_figure from_server_dump{"mariadb client loading mariadb-dump output", rows, {}, {}, 0};

    std::vector<agent_paths> agents;
    agents.push_back({agent_path, "", {}, {}, {}, {}});
    if (!options.compare.empty()) agents.push_back({options.compare, " (compared)", {}, {}, {}, {}});
    for (agent_paths& agent : agents) {
        agent.direct = {"VXOAGENT direct, 1 table, --jobs=1" + agent.label, rows, {}, {}, 0};
        agent.jobs = {"VXOAGENT direct, 4 tables, --jobs=2" + agent.label, 4 * part_rows, {}, {}, 0};
        agent.split = {"VXOAGENT direct, 1 table, --jobs=2" + agent.label, rows, {}, {}, 0};
        agent.dump = {std::string("VXOAGENT dump file, --mysqlv=") + dump_version + agent.label, rows, {}, {}, 0};
    }

    auto note = [](const path_figure& figure) {
        std::fprintf(stderr, "  %-60s %8.2f s", figure.what.c_str(), figure.seconds.back());
        if (!figure.cpu.empty()) std::fprintf(stderr, "  (agent CPU %.2f s)", figure.cpu.back());
        std::fprintf(stderr, "\n");
    };
    auto client_load = [&](const std::string& file, const std::string& database) {
        admin.run("CREATE DATABASE `" + database + "`");
        return require_success(run_program({"mariadb", "--defaults-extra-file=" + server.client_options(), database},
                                           work_dir + "/load-" + database + ".out", file))
            .seconds;
    };
    auto agent_run = [&](const agent_paths& agent, const strings& options_given, const std::string& name) {
        return require_success(run_program(strings{agent.program} + options_given, work_dir + "/" + name + ".out"));
    };

    for (int round = 1; round <= rounds; ++round) {
        std::fprintf(stderr, "round %d of %d ...\n", round, rounds);
        drop_databases(admin, databases);
        settle(admin);

        // The source alone; the first round also writes the rows for LOAD DATA.
        {
            long fetched = 0;
            std::ofstream file;
            if (round == 1) file.open(tsv, std::ios::binary | std::ios::trunc);
            serving.seconds.push_back(
                fetch_rows(source.port(), "bench", "dbo.big", fetched, round == 1 ? &file : nullptr));
            if (fetched != rows)
                throw std::runtime_error("the stand-in served " + std::to_string(fetched) + " rows of " +
                                         std::to_string(rows));
            note(serving);
        }

        for (size_t agent_idx = 0; agent_idx < agents.size(); ++agent_idx) {
            // The agents take turns going first.
            agent_paths& agent = agents[(agent_idx + static_cast<size_t>(round)) % agents.size()];
            agent.direct.add(agent_run(
                agent,
                source_options(source.port(), "bench") + direct_options(mysql, "bench_direct") + strings{"--jobs=1"},
                "agent-direct"));
            expect_rows(admin, "bench_direct.big", rows);
            note(agent.direct);
            settle(admin);
            if (agent_idx + 1 < agents.size()) {
                drop_databases(admin, {"bench_direct"});
                settle(admin);
            }
        }

        // LOAD DATA into an empty table of the converted table's structure.
        admin.run("CREATE DATABASE bench_load");
        admin.run("CREATE TABLE bench_load.big LIKE bench_direct.big");
        {
            const auto start = clock_type::now();
            admin.run("LOAD DATA LOCAL INFILE " + admin.quote(tsv) +
                      " INTO TABLE bench_load.big CHARACTER SET utf8mb4");
            load.seconds.push_back(seconds_since(start));
        }
        expect_rows(admin, "bench_load.big", rows);
        note(load);
        settle(admin);

        for (agent_paths& agent : agents) {
            agent.jobs.add(agent_run(
                agent,
                source_options(source.port(), "bench4") + direct_options(mysql, "bench_jobs") + strings{"--jobs=2"},
                "agent-jobs"));
            for (int part = 1; part <= 4; ++part)
                expect_rows(admin, "bench_jobs.part" + std::to_string(part), part_rows);
            note(agent.jobs);
            drop_databases(admin, {"bench_jobs"});
            settle(admin);

            agent.split.add(agent_run(
                agent,
                source_options(source.port(), "bench") + direct_options(mysql, "bench_split") + strings{"--jobs=2"},
                "agent-split"));
            expect_rows(admin, "bench_split.big", rows);
            note(agent.split);
            drop_databases(admin, {"bench_split"});
            settle(admin);
        }

        for (size_t agent_idx = 0; agent_idx < agents.size(); ++agent_idx) {
            agent_paths& agent = agents[agent_idx];
            const std::string agent_dump = work_dir + "/agent-dump" + std::to_string(agent_idx) + ".sql";
            agent.dump.add(
                agent_run(agent, source_options(source.port(), "bench") + dump_options(agent_dump), "agent-dump"));
            note(agent.dump);
            if (agent_idx == 0) {
                from_agent_dump.seconds.push_back(client_load(agent_dump, "bench_from_agent_dump"));
                expect_rows(admin, "bench_from_agent_dump.big", rows);
                note(from_agent_dump);
                settle(admin);
            }
        }

        if (round == 1)
            require_success(run_program({"mariadb-dump", "--defaults-extra-file=" + server.client_options(),
                                         "--extended-insert", "--single-transaction", "bench_direct"},
                                        server_dump));
        from_server_dump.seconds.push_back(client_load(server_dump, "bench_from_mariadb_dump"));
        expect_rows(admin, "bench_from_mariadb_dump.big", rows);
        note(from_server_dump);
    }

    // Reading and writing overlap: the source held to half the server's LOAD DATA rate, and to
    // twice it. An agent that reads while it writes takes about as long as the slower side
    // alone (÷ slower near 1), one that does each in turn as long as both (÷ sum near 1).
    struct overlap_figure {
        std::string what;
        double rate = 0;             // rows per second the stand-in was held to
        std::vector<double> source;  // the throttled source alone
        std::vector<double> agent;   // the agent direct
    };
    std::vector<overlap_figure> overlaps;
    const double load_seconds = best(load.seconds), load_rate = rows / load_seconds;
    if (options.overlap) {
        overlaps.push_back({"source at 1/2 of the server's rate", load_rate / 2, {}, {}});
        overlaps.push_back({"source at 2 x the server's rate", load_rate * 2, {}, {}});
        for (overlap_figure& figure : overlaps) {
            std::fprintf(stderr, "%s (%.0f rows/s) ...\n", figure.what.c_str(), figure.rate);
            strings throttled = generated;
            throttled.push_back("--rows-per-second=" + std::to_string(static_cast<long>(figure.rate)));
            standin::standin_process slow(throttled);
            for (int round = 1; round <= rounds; ++round) {
                long fetched = 0;
                figure.source.push_back(fetch_rows(slow.port(), "bench", "dbo.big", fetched, nullptr));
                drop_databases(admin, {"bench_direct"});
                settle(admin);
                const program_run run = agent_run(
                    agents[0],
                    source_options(slow.port(), "bench") + direct_options(mysql, "bench_direct") + strings{"--jobs=1"},
                    "agent-overlap");
                expect_rows(admin, "bench_direct.big", rows);
                figure.agent.push_back(run.seconds);
                std::fprintf(stderr, "  source alone %.2f s, agent direct %.2f s\n", figure.source.back(),
                             figure.agent.back());
            }
        }
    }

    const double load_per_row = load_seconds / load.rows;
    std::printf("Conversion rates: dbo.big, %s rows of 7 columns (bench4: 4 tables of %s rows), %d round%s%s\n",
                grouped(rows).c_str(), grouped(part_rows).c_str(), rounds, rounds == 1 ? "" : "s",
                rounds == 1 ? "" : " (best times)");
    std::printf("%s\n", server_description(admin).c_str());
    if (double load_average[1]; getloadavg(load_average, 1) == 1)
        std::printf("load average at the end: %.2f on %ld processors\n", load_average[0],
                    sysconf(_SC_NPROCESSORS_ONLN));
    if (!options.compare.empty()) std::printf("(compared): %s\n", options.compare.c_str());
    std::printf("\n%-55s %10s %9s %10s %9s %12s\n", "", "rows", "seconds", "rows/s", "÷ LOAD", "agent CPU");
    std::printf("%-55s %10s %9s %10s %9s %12s\n", "", "", "", "", "DATA", "s/M rows");
    int number = 0;
    print_path(++number, load, load_per_row);
    print_path(++number, serving, load_per_row);
    for (const agent_paths& agent : agents) {
        print_path(++number, agent.direct, load_per_row);
        print_path(++number, agent.jobs, load_per_row);
        print_path(++number, agent.split, load_per_row);
        print_path(++number, agent.dump, load_per_row);
    }
    print_path(++number, from_agent_dump, load_per_row);
    print_path(++number, from_server_dump, load_per_row);
    std::printf(
        "\nagent CPU: the agent's processor seconds (user + system) per million rows, best round; the\n"
        "servers' time is not in it. Peak memory: %.1f MB direct, 1 table (%.1f MB for 4 tables, --jobs=2;\n"
        "%.1f MB for 1 table, --jobs=2).\n",
        agents[0].direct.peak_mb, agents[0].jobs.peak_mb, agents[0].split.peak_mb);
    if (!overlaps.empty()) {
        std::printf("\nReading and writing overlap (VXOAGENT direct, 1 table, --jobs=1, the source throttled):\n");
        std::printf("%-40s %10s %10s %10s %10s %10s %10s\n", "", "rows/s", "source s", "server s", "agent s",
                    "÷ slower", "÷ sum");
        for (const overlap_figure& figure : overlaps) {
            const double source_seconds = best(figure.source), agent_seconds = best(figure.agent);
            std::printf("%-40s %10.0f %10.2f %10.2f %10.2f %10.2f %10.2f\n", figure.what.c_str(), figure.rate,
                        source_seconds, load_seconds, agent_seconds,
                        agent_seconds / std::max(source_seconds, load_seconds),
                        agent_seconds / (source_seconds + load_seconds));
        }
        std::printf(
            "source s: the throttled stand-in serving alone; server s: LOAD DATA of the same rows. The agent\n"
            "overlaps reading and writing where ÷ slower stays near 1 (doing them in turn gives ÷ sum near 1).\n");
    }
    drop_databases(admin, databases);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory: the agent's peak against the number of rows and the size of values

// A script of one table whose rows each hold one value of `megabytes` MB: odd rows an
// nvarchar(max) text (one two-byte character repeated, as many bytes in UTF-16 as in UTF-8),
// even rows a varbinary(max).
std::string write_large_values_script(int rows, long megabytes) {
    const long bytes = megabytes << 20;
    const std::string path = work_dir + "/large-values-" + std::to_string(rows) + ".sql";
    std::ofstream script(path, std::ios::trunc);
    script << "CREATE DATABASE large\nGO\nUSE large\nGO\n"
              "CREATE TABLE dbo.docs (id int NOT NULL PRIMARY KEY, body nvarchar(max) NULL, data varbinary(max) "
              "NULL)\nGO\n";
    for (int row = 1; row <= rows; ++row) {
        if (row % 2)
            script << "INSERT INTO dbo.docs VALUES (" << row << ", REPLICATE(CAST(N'\xC3\xA9' AS nvarchar(max)), "
                   << bytes / 2 << "), NULL)\nGO\n";
        else
            script << "INSERT INTO dbo.docs VALUES (" << row << ", NULL, CAST(REPLICATE(CAST('x' AS varchar(max)), "
                   << bytes << ") AS varbinary(max)))\nGO\n";
    }
    if (!script) throw std::runtime_error("cannot write " + path);
    return path;
}

struct memory_figure {
    std::string what;
    double seconds = 0;
    double peak_mb = 0;
    size_t first_of_group = 0;  // the figure this one is compared with
};

int run_memory() {
    mariadb_server server;
    const mariadb_test_env& mysql = server.env();
    connection admin(mysql);
    std::vector<memory_figure> figures;

    size_t group = figures.size();
    for (long rows : {100000L, 1000000L}) {
        std::fprintf(stderr, "%s rows ...\n", grouped(rows).c_str());
        standin::standin_process source({"--script=" + bench_script, "--generate=bench.dbo.big:" + std::to_string(rows),
                                         "--user=" + source_user + ":" + source_password});
        const program_run run =
            run_agent(source_options(source.port(), "bench") + direct_options(mysql, "bench_memory"),
                      "agent-memory-" + std::to_string(rows));
        expect_rows(admin, "bench_memory.big", rows);
        figures.push_back({"dbo.big, " + grouped(rows) + " rows of 7 columns", run.seconds, run.peak_mb, group});
        drop_databases(admin, {"bench_memory"});
    }

    constexpr long value_mb = 20;
    group = figures.size();
    for (int rows : {2, 8, 32}) {
        std::fprintf(stderr, "%d rows of %ld MB values ...\n", rows, value_mb);
        standin::standin_process source(
            {"--script=" + write_large_values_script(rows, value_mb), "--user=" + source_user + ":" + source_password});
        const program_run run = run_agent(source_options(source.port(), "large") + direct_options(mysql, "bench_large"),
                                          "agent-large-" + std::to_string(rows));
        expect_rows(admin, "bench_large.docs", rows);
        const long whole =
            std::stol(admin.value("SELECT COUNT(*) FROM bench_large.docs WHERE LENGTH(COALESCE(body, data)) = " +
                                  std::to_string(value_mb << 20)));
        if (whole != rows)
            throw std::runtime_error(std::to_string(rows - whole) + " values of " + std::to_string(value_mb) +
                                     " MB arrived cut or changed");
        figures.push_back({"dbo.docs, " + std::to_string(rows) + " rows, each one " + std::to_string(value_mb) +
                               " MB value (text or binary)",
                           run.seconds, run.peak_mb, group});
        drop_databases(admin, {"bench_large"});
    }

    std::printf("VXOAGENT peak memory (maximum resident set size), direct into the server, --jobs=1\n");
    std::printf("%s\n\n", server_description(admin).c_str());
    std::printf("%-56s %9s %9s %15s\n", "", "seconds", "peak MB", "÷ first of kind");
    for (const memory_figure& figure : figures)
        std::printf("%-56s %9.2f %9.1f %14.2f\n", figure.what.c_str(), figure.seconds, figure.peak_mb,
                    figure.peak_mb / figures[figure.first_of_group].peak_mb);
    std::printf("\nMemory is flat where ÷ stays near 1: 10 times the rows; 4 and 16 times the large values.\n");
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Tables: the cost of each table against the number of tables and what the server holds

const char* const small_table_columns =
    "(id int NOT NULL PRIMARY KEY, name nvarchar(40) NOT NULL, amount money NULL, created datetime NULL)";

// One script of two databases: tables200 with 200 one-row tables and tables2000 with 2,000.
std::string write_tables_script(const std::vector<int>& counts) {
    const std::string path = work_dir + "/tables.sql";
    std::ofstream script(path, std::ios::trunc);
    for (int count : counts) {
        script << "CREATE DATABASE tables" << count << "\nGO\nUSE tables" << count << "\nGO\n";
        for (int table = 1; table <= count; ++table) {
            char name[16];
            std::snprintf(name, sizeof name, "t%04d", table);
            script << "CREATE TABLE dbo." << name << " " << small_table_columns << "\nGO\n"
                   << "INSERT INTO dbo." << name << " VALUES (" << table
                   << ", N'row \xC3\xA9\xE2\x82\xAC', 12.5, '2020-01-02 03:04:05')\nGO\n";
        }
    }
    if (!script) throw std::runtime_error("cannot write " + path);
    return path;
}

void expect_one_row_tables(connection& server, const std::string& database, int count) {
    const auto names =
        server.rows("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + database + "'");
    if (static_cast<int>(names.size()) != count)
        throw std::runtime_error(database + " holds " + std::to_string(names.size()) + " tables instead of " +
                                 std::to_string(count));
    for (const strings& name : names) expect_rows(server, "`" + database + "`.`" + name[0] + "`", 1);
}

// Creates `count` tables of the converted structure in a new database over one connection, with
// one row each (autocommit), and returns the seconds the tables and rows took.
double create_tables(connection& server, const std::string& database, int count, bool with_row) {
    server.run("CREATE DATABASE `" + database + "`");
    const auto start = clock_type::now();
    for (int table = 1; table <= count; ++table) {
        char name[16];
        std::snprintf(name, sizeof name, "t%04d", table);
        const std::string qualified = "`" + database + "`." + name;
        server.run(
            "CREATE TABLE " + qualified +
            " (id INT NOT NULL, name VARCHAR(40) NOT NULL, amount DECIMAL(19,4), created DATETIME, PRIMARY KEY (id))"
            " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        if (with_row)
            server.run("INSERT INTO " + qualified + " VALUES (" + std::to_string(table) +
                       ", 'row \xC3\xA9\xE2\x82\xAC', 12.5, '2020-01-02 03:04:05')");
        if (table % 100 == 0) stop_if_interrupted();
    }
    return seconds_since(start);
}

int run_tables(int rounds) {
    const std::vector<int> counts = {200, 2000};
    constexpr int other_tables = 2000;
    const std::string script = write_tables_script(counts);
    mariadb_server server;
    const mariadb_test_env& mysql = server.env();
    connection admin(mysql);
    standin::standin_process source({"--script=" + script, "--user=" + source_user + ":" + source_password});

    const std::string empty = "empty server";
    const std::string holding = "server holding " + grouped(other_tables) + " other tables";
    struct table_figure {
        std::string server_holds;
        int tables;
        std::vector<double> agent, own;  // the agent's seconds, the server's own seconds
    };
    std::vector<table_figure> figures;
    for (const std::string& server_holds : {empty, holding})
        for (int count : counts) figures.push_back({server_holds, count, {}, {}});

    // The agent's run and, right beside it in the same state, the server's own cost of the same
    // tables; the two take turns going first.
    auto convert_all = [&](const std::string& server_holds, bool agent_first) {
        for (table_figure& figure : figures) {
            if (figure.server_holds != server_holds) continue;
            const std::string count = std::to_string(figure.tables);
            for (bool agent_turn : {agent_first, !agent_first}) {
                settle(admin);
                if (agent_turn) {
                    const std::string database = "tables_" + count;
                    const program_run run =
                        run_agent(source_options(source.port(), "tables" + count) + direct_options(mysql, database),
                                  "agent-tables-" + count);
                    expect_one_row_tables(admin, database, figure.tables);
                    figure.agent.push_back(run.seconds);
                    drop_databases(admin, {database});
                } else {
                    const std::string database = "own_" + count;
                    figure.own.push_back(create_tables(admin, database, figure.tables, true));
                    expect_one_row_tables(admin, database, figure.tables);
                    drop_databases(admin, {database});
                }
            }
            std::fprintf(stderr, "  %s tables, %s: agent %.2f s, server's own %.2f s\n", count.c_str(),
                         server_holds.c_str(), figure.agent.back(), figure.own.back());
        }
    };

    // Every round converts on the empty server, then creates the other tables, converts again and
    // drops them.
    for (int round = 1; round <= rounds; ++round) {
        std::fprintf(stderr, "round %d of %d ...\n", round, rounds);
        convert_all(empty, round % 2 == 1);
        std::fprintf(stderr, "  creating %d other tables ...\n", other_tables);
        settle(admin);
        create_tables(admin, "other", other_tables, false);
        convert_all(holding, round % 2 == 1);
        drop_databases(admin, {"other"});
    }

    std::printf("VXOAGENT converting N tables of one row each, direct into the server, --jobs=1, %d round%s%s\n",
                rounds, rounds == 1 ? "" : "s", rounds == 1 ? "" : " (best times)");
    std::printf("%s\n\n", server_description(admin).c_str());
    // Widths count bytes: a header holding "÷" (two bytes) gets one more.
    std::printf("%-34s %6s %9s %9s %11s %11s %11s\n", "", "tables", "agent s", "s/table", "÷ 200 empty", "server's",
                "agent ÷");
    std::printf("%-34s %6s %9s %9s %11s %11s %10s\n", "", "", "", "", "", "s/table", "server's");
    const double first = best(figures.front().agent) / figures.front().tables;
    for (const table_figure& figure : figures) {
        const double agent = best(figure.agent) / figure.tables, own = best(figure.own) / figure.tables;
        std::printf("%-34s %6d %9.2f %9.4f %11.2f %11.4f %10.2f\n", figure.server_holds.c_str(), figure.tables,
                    best(figure.agent), agent, agent / first, own, agent / own);
    }
    std::printf(
        "\nserver's: CREATE TABLE and INSERT of its row, table after table over one connection, right beside\n"
        "the agent's run in the same state. The cost per table is flat when \"÷ 200 empty\" stays near 1\n"
        "and \"agent ÷ server's\" stays alike in every row.\n");
    return 0;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: bench_convert [ROWS] [--rounds=N] [--compare=AGENT] [--no-overlap]\n"
        "                                            rates of every path (300000 rows, 3 rounds unless given)\n"
        "       bench_convert --memory               the agent's peak memory\n"
        "       bench_convert --tables [--rounds=N]  seconds per table for 200 and 2,000 tables\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    enum { rates, memory, tables } mode = rates;
    rates_options options;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        char* end = nullptr;
        if (argument == "--memory")
            mode = memory;
        else if (argument == "--tables")
            mode = tables;
        else if (argument == "--no-overlap")
            options.overlap = false;
        else if (argument.rfind("--compare=", 0) == 0 && argument.size() > 10)
            options.compare = argument.substr(10);
        else if (argument.rfind("--rounds=", 0) == 0) {
            options.rounds = static_cast<int>(std::strtol(argument.c_str() + 9, &end, 10));
            if (*end || options.rounds < 1) return usage();
        } else if (!argument.empty() && argument[0] != '-') {
            options.rows = std::strtol(argument.c_str(), &end, 10);
            if (*end || options.rows < 4) return usage();
        } else
            return usage();
    }

    catch_interrupts();
    mkdir(work_dir.c_str(), 0755);
    standin::prepare_odbc_environment();  // for this program's ODBC reads and for the agent
    try {
        switch (mode) {
            case rates: return run_rates(options);
            case memory: return run_memory();
            case tables: return run_tables(options.rounds);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_convert: %s\n", error.what());
    }
    return 1;
}
