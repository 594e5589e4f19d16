// Rows per second that the SQL Server stand-in serves for a generated table of 1,000,000 rows,
// read through unixODBC and the FreeTDS driver in two ways: a bound row array (the fastest a
// client can read) and SQLFetch + SQLGetData per value (the way a converter reads text).
//
//   standin_bench [ROWS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "odbc_client.h"
#include "standin_process.h"

using namespace standin;

namespace {

const int column_count = 8;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, odbc_session& s, const char* what) {
    if (SQL_SUCCEEDED(rc)) return true;
    s.collect(type, h);
    std::fprintf(stderr, "standin_bench: %s failed: %s", what, describe(s.diagnostics).c_str());
    return false;
}

// Reads every row into bound arrays of 1000 rows; returns the row count or -1.
long read_bound(odbc_session& s) {
    const SQLULEN batch = 1000;
    const SQLLEN width = 64;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc(), &stmt);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(batch), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    std::vector<char> data(batch * width * column_count);
    std::vector<SQLLEN> ind(batch * column_count);
    if (!check(SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM dbo.bench_rows", SQL_NTS), SQL_HANDLE_STMT, stmt, s,
               "SQLExecDirect"))
        return -1;
    for (int c = 0; c < column_count; ++c)
        SQLBindCol(stmt, c + 1, SQL_C_CHAR, &data[c * batch * width], width, &ind[c * batch]);
    long rows = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!check(rc, SQL_HANDLE_STMT, stmt, s, "SQLFetch")) return -1;
        rows += static_cast<long>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

// Reads every value with SQLGetData; returns the row count or -1.
long read_get_data(odbc_session& s) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc(), &stmt);
    if (!check(SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM dbo.bench_rows", SQL_NTS), SQL_HANDLE_STMT, stmt, s,
               "SQLExecDirect"))
        return -1;
    char buf[256];
    long rows = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!check(rc, SQL_HANDLE_STMT, stmt, s, "SQLFetch")) return -1;
        for (int c = 1; c <= column_count; ++c) {
            SQLLEN ind;
            SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        }
        ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string script = standin_work_dir() + "/bench.sql";
    std::ofstream(script, std::ios::trunc)
        << "CREATE DATABASE bench\nGO\nUSE bench\nGO\n"
           "CREATE TABLE dbo.bench_rows (id int NOT NULL PRIMARY KEY, code char(10) NOT NULL, name nvarchar(40) NULL,\n"
           "  qty int NULL, price money NULL, amount decimal(12,2) NULL, created datetime NULL, note varchar(60) "
           "NULL)\nGO\n";
    try {
        standin_process server({"--script=" + script, "--generate=bench.dbo.bench_rows:" + std::to_string(rows)});
        odbc_session s;
        if (!s.connect(standin_connection_string(server.port(), "bench", "bench", "bench"))) {
            std::fprintf(stderr, "standin_bench: connect failed: %s", describe(s.diagnostics).c_str());
            return 1;
        }
        std::printf("stand-in serving a generated table of %ld rows, %d columns, to unixODBC + FreeTDS\n", rows,
                    column_count);
        struct mode {
            const char* name;
            long (*read)(odbc_session&);
        } modes[] = {{"bound row arrays (1000 rows)", read_bound}, {"SQLFetch + SQLGetData per value", read_get_data}};
        for (const auto& m : modes) {
            auto start = std::chrono::steady_clock::now();
            long got = m.read(s);
            double secs = seconds_since(start);
            if (got != rows) {
                std::fprintf(stderr, "standin_bench: %s read %ld rows, expected %ld\n", m.name, got, rows);
                return 1;
            }
            std::printf("%-34s %10ld rows in %7.3f s = %10.0f rows/s\n", m.name, got, secs, got / secs);
        }
        return server.stop() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "standin_bench: %s\n", e.what());
        return 1;
    }
}
