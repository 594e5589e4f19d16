// Conversion benchmark. Converts one generated table (1,000,000 rows unless a row count is given)
// with VXOAGENT into a MariaDB server and into a dump file, and prints rows per second for each
// beside two reference rates for the same rows on the same machine: the stand-in's serving rate
// (every row fetched through ODBC and thrown away) and MariaDB's LOAD DATA rate.
//
//   build/bin/bench_convert [ROWS]
//
// It starts its own stand-in and its own MariaDB server (scripts/mariadb-test-server.sh, under
// build/bench-mariadb) and stops both at the end.
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mariadb_test_env.h"
#include "odbc_client.h"
#include "standin_process.h"
#include "test_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

using vxo_test::shell_quote;

void run_or_throw(const std::string& command) {
    int raw = std::system(command.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) throw std::runtime_error("failed: " + command);
}

// Fetches every row of the table through ODBC, writing them as a LOAD DATA file on the way (tab
// separated, \N for NULL). Returns the seconds the fetching took, file writing excluded.
double serve_rows(int port, const std::string& tsv_path, long& rows) {
    standin::odbc_session session;
    if (!session.connect(standin::standin_connection_string(port, "bench", "sa", "Secret1")))
        throw std::runtime_error("cannot connect to the stand-in: " + standin::describe(session.diagnostics));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, session.dbc(), &stmt);
    std::ofstream tsv(tsv_path, std::ios::binary);
    std::string line;
    char buffer[256];
    double writing = 0;
    auto start = clock_type::now();
    const std::string query = "SELECT * FROM dbo.big";
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)query.data(), static_cast<SQLINTEGER>(query.size()))))
        throw std::runtime_error("the stand-in refused the query");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        line.clear();
        for (SQLSMALLINT column = 1; column <= columns; ++column) {
            SQLLEN indicator = 0;
            SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (column > 1) line += '\t';
            if (indicator == SQL_NULL_DATA) line += "\\N";
            else line += buffer;
        }
        line += '\n';
        auto write_start = clock_type::now();
        tsv << line;
        writing += seconds_since(write_start);
        ++rows;
    }
    double total = seconds_since(start);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return total - writing;
}

double timed_agent(const std::vector<std::string>& arguments) {
    std::string command = shell_quote(std::string(VXO_BENCH_BUILD_DIR) + "/bin/VXOAGENT");
    for (const std::string& argument : arguments) command += " " + shell_quote(argument);
    command += " >/dev/null";
    auto start = clock_type::now();
    run_or_throw(command);
    return seconds_since(start);
}

void query(MYSQL* connection, const std::string& statement) {
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0)
        throw std::runtime_error(statement + ": " + mysql_error(connection));
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
}

long count_rows(MYSQL* connection, const std::string& table) {
    const std::string statement = "SELECT COUNT(*) FROM " + table;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0)
        throw std::runtime_error(statement + ": " + mysql_error(connection));
    MYSQL_RES* result = mysql_store_result(connection);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    long count = row && row[0] ? std::atol(row[0]) : -1;
    if (result) mysql_free_result(result);
    return count;
}

void print_rate(const char* what, long rows, double seconds) {
    std::printf("%-44s %10ld rows %8.2f s %12.0f rows/s\n", what, rows, seconds, rows / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const long requested = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string work = std::string(VXO_BENCH_BUILD_DIR) + "/bench-convert";
    const std::string mariadb_dir = std::string(VXO_BENCH_BUILD_DIR) + "/bench-mariadb";
    run_or_throw("mkdir -p " + shell_quote(work));
    standin::prepare_odbc_environment();
    run_or_throw(shell_quote(VXO_MARIADB_SCRIPT) + " start " + shell_quote(mariadb_dir) + " >/dev/null");
    int status = 0;
    try {
        setenv("VXO_MYSQL_ENV", (mariadb_dir + "/server.env").c_str(), 1);
        mariadb_test_env mysql = mariadb_test_env::load();
        standin::standin_process source({"--script=" + std::string(VXO_BENCH_DIR) + "/bench.sql",
                                         "--generate=bench.dbo.big:" + std::to_string(requested),
                                         "--user=sa:Secret1"});
        const std::vector<std::string> source_args = {"--src=bench",
                                                      "--mssqlh=127.0.0.1," + std::to_string(source.port()),
                                                      "--mssqlu=sa", "--mssqlp=Secret1", "--skip_idx"};

        long rows = 0;
        const std::string tsv = work + "/big.tsv";
        double serving = serve_rows(source.port(), tsv, rows);

        std::vector<std::string> direct = source_args;
        direct.insert(direct.end(), {"--dest=bench_convert", "--mysqlh=" + mysql.host, "--port=" + std::to_string(mysql.port),
                                     "--mysqlu=" + mysql.user, "--mysqlp=" + mysql.password});
        double into_server = timed_agent(direct);

        std::vector<std::string> dump = source_args;
        dump.insert(dump.end(), {"--dest=" + work + "/big.sql", "--dump", "--mysqlv=10.11.6"});
        double into_dump = timed_agent(dump);

        // LOAD DATA of the same rows into an empty table of the converted table's structure.
        MYSQL* connection = mysql.connect("bench_convert");
        bool local = true;
        mysql_options(connection, MYSQL_OPT_LOCAL_INFILE, &local);
        query(connection, "DROP TABLE IF EXISTS big_load");
        query(connection, "CREATE TABLE big_load LIKE big");
        auto load_start = clock_type::now();
        query(connection, "LOAD DATA LOCAL INFILE '" + tsv + "' INTO TABLE big_load");
        double loading = seconds_since(load_start);
        // Figures of a run that lost rows would mean nothing.
        for (const char* table : {"big", "big_load"})
            if (count_rows(connection, table) != rows)
                throw std::runtime_error(std::string("table ") + table + " does not hold every row");
        mysql_close(connection);

        std::printf("conversion benchmark: table dbo.big, %ld rows, 7 columns\n", rows);
        print_rate("stand-in serving (ODBC fetch, reference)", rows, serving);
        print_rate("VXOAGENT into MariaDB (direct)", rows, into_server);
        print_rate("VXOAGENT into a dump file (--mysqlv=10.11.6)", rows, into_dump);
        print_rate("MariaDB LOAD DATA (reference)", rows, loading);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_convert: %s\n", error.what());
        status = 1;
    }
    std::system((shell_quote(VXO_MARIADB_SCRIPT) + " stop " + shell_quote(mariadb_dir) + " >/dev/null").c_str());
    return status;
}
