// Reading speed of the source side: rows per second through mss_table (values built as the
// conversion gets them) beside the stand-in's own serving rate (rows fetched by a bare ODBC
// client that reads no values), for a generated table of mixed types.
//
//   mss_read_bench [ROWS]     (default 1000000)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mss_database.h"
#include "mss_engine.h"
#include "odb_connection.h"
#include "odb_rowset.h"
#include "standin_process.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of this process (the reading client; the stand-in runs in its own process), so the
// figures stay meaningful on a busy machine where wall time includes waiting for a core.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    standin::prepare_odbc_environment();
    standin::standin_process server({std::string("--script=") + MSS_BENCH_SCRIPT,
                                     "--generate=bench.dbo.mixed:" + std::to_string(rows), "--user=sa:Secret1"});
    std::string server_name = "127.0.0.1," + std::to_string(server.port());
    if (double load[1]; getloadavg(load, 1) == 1) std::printf("load average: %.2f\n", load[0]);
    std::printf(
        "table: 11 columns (int, bigint, bit, money, decimal, float, datetime, varchar, nvarchar, "
        "uniqueidentifier, varbinary), %ld rows\n",
        rows);

    {
        // The stand-in's serving rate: fetch every row, read nothing.
        odb_connect_params params;
        params.server = server_name;
        params.database = "bench";
        params.user = "sa";
        params.password = "Secret1";
        odb_session_ptr session = odb_connect(odb_connection_string(params));
        auto start = std::chrono::steady_clock::now();
        double cpu_start = cpu_seconds();
        odb_stmt_rowset rowset(session, [](SQLHSTMT stmt) { odb_exec_direct(stmt, "SELECT * FROM [dbo].[mixed]"); });
        long fetched = 0;
        while (rowset.next_row()) ++fetched;
        double elapsed = seconds_since(start);
        double cpu = cpu_seconds() - cpu_start;
        std::printf("stand-in serving (fetch only):  %10ld rows in %7.2f s = %10.0f rows/s; client CPU %6.2f s\n",
                    fetched, elapsed, fetched / elapsed, cpu);
    }
    {
        mss_engine engine;
        engine.connect(server_name, "sa", "Secret1");
        std::unique_ptr<udb_database> database = engine.open_db("bench", 1);
        auto open_start = std::chrono::steady_clock::now();
        std::unique_ptr<udb_recordset> table = database->get_table("mixed", 1);
        double open_elapsed = seconds_since(open_start);
        auto start = std::chrono::steady_clock::now();
        double cpu_start = cpu_seconds();
        long read = 0;
        size_t checksum = 0;
        for (table->reset(); !table->is_eof(); table->next()) {
            const udb_record& record = *table->get_item();
            checksum += record.size() + record[0].get_vartype();
            ++read;
        }
        double elapsed = seconds_since(start);
        double cpu = cpu_seconds() - cpu_start;
        std::printf(
            "mss_table (open %.3f s):         %10ld rows in %7.2f s = %10.0f rows/s; client CPU %6.2f s = "
            "%10.0f rows per CPU second (count %lld, checksum %zu)\n",
            open_elapsed, read, elapsed, read / elapsed, cpu, read / cpu, static_cast<long long>(table->rec_count),
            checksum);
    }
    return 0;
}
