// One table copied by several workers at once: a table with a single-column integer key and at
// least VXO_SPLIT_ROWS rows is read in key ranges by the workers of --jobs, and arrives as one
// worker copies it (rows, record numbers of refused rows, the rejects file, the report); a table
// without such a key is copied by one worker, said once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

constexpr int big_rows = 2000000;

class split_e2e : public fixture {
protected:
    static void SetUpTestSuite() {
        source = std::make_unique<standin::standin_process>(
            std::vector<std::string>{"--script=" + std::string(VXO_E2E_DIR) + "/split.sql",
                                     "--generate=split.dbo.big:" + std::to_string(big_rows), "--user=sa:Secret1"});
        // Small enough that every keyed table of the fixture is split.
        setenv("VXO_SPLIT_ROWS", "10", 1);
    }
    static void TearDownTestSuite() {
        unsetenv("VXO_SPLIT_ROWS");
        source.reset();
    }

    static std::vector<std::string> args(const std::string& dest_db, std::vector<std::string> more) {
        const mariadb_test_env& m = servers::mysql;
        std::vector<std::string> all = {"--src=split",
                                        "--mssqlh=127.0.0.1," + std::to_string(source->port()),
                                        "--mssqlu=sa",
                                        "--mssqlp=Secret1",
                                        "--dest=" + dest_db,
                                        "--mysqlh=" + m.host,
                                        "--port=" + std::to_string(m.port),
                                        "--mysqlu=" + m.user,
                                        "--mysqlp=" + m.password};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    static std::string one_value(const std::string& statement, const char* database = nullptr) {
        const result_set result = mysql_query(statement, database);
        return result.rows.empty() || result.rows[0].empty() ? "" : result.rows[0].back().value_or("NULL");
    }

    static inline std::unique_ptr<standin::standin_process> source;
};

TEST_F(split_e2e, two_workers_copy_a_big_table_as_one_does) {
    const std::string trace = work_dir() + "/trace.log";
    std::remove(trace.c_str());
    for (const char* jobs : {"1", "2"}) {
        const std::string db = std::string("e2e_split") + jobs;
        drop(db);
        if (std::string(jobs) == "2") setenv("VXO_TRACE", trace.c_str(), 1), setenv("VXO_TRACE_LEVEL", "2", 1);
        const run_result run =
            agent(args(db, {std::string("--jobs=") + jobs, "--report=" + work_dir() + "/report.json"}));
        unsetenv("VXO_TRACE");
        unsetenv("VXO_TRACE_LEVEL");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The table without a key is said once, and only where it would have been split.
        const std::string note =
            "Note: heap: the table is copied by one worker: it has no single-column key of an integer type to split "
            "it by\n";
        EXPECT_EQ(run.out.find(note) != std::string::npos, std::string(jobs) == "2") << run.out;
        EXPECT_EQ(run.out.find("Note: big:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Note: keyed:"), std::string::npos) << run.out;
        EXPECT_EQ(one_value("SELECT COUNT(*) FROM extremes", db.c_str()), "12");
        EXPECT_EQ(one_value("SELECT COUNT(*) FROM big", db.c_str()), std::to_string(big_rows));
        // The report has the table once, with the rows of all its ranges.
        const std::string report = slurp(work_dir() + "/report.json");
        EXPECT_NE(report.find("\"rows_read\": " + std::to_string(big_rows) + ","), std::string::npos) << report;
        // Its unfinished mark is gone once the last range is in.
        EXPECT_EQ(one_value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + db +
                            "' AND TABLE_COMMENT <> ''"),
                  "0");
    }
    // It was split, and the copy is the same as one worker's.
    EXPECT_NE(slurp(trace).find("Table 'big' is copied in 4 ranges of [id]"), std::string::npos);
    EXPECT_NE(slurp(trace).find("Table 'extremes' is copied in 4 ranges of [id]"), std::string::npos);
    // Ranges of about as many rows where the keys crowd at one end: 11, 10, 11 and 10 rows.
    EXPECT_NE(slurp(trace).find("Table 'skewed' is copied in 4 ranges of [id] parted by the statistics of "
                                "'PK_skewed' at 12, 22, 33\n"),
              std::string::npos)
        << slurp(trace);
    for (const char* table : {"big", "keyed", "heap", "extremes", "skewed"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(mysql_query(std::string("SHOW CREATE TABLE ") + table, "e2e_split2").rows,
                  mysql_query(std::string("SHOW CREATE TABLE ") + table, "e2e_split1").rows);
        EXPECT_EQ(mysql_query(std::string("CHECKSUM TABLE ") + table, "e2e_split2").rows[0][1],
                  mysql_query(std::string("CHECKSUM TABLE ") + table, "e2e_split1").rows[0][1]);
    }
    const run_result verified = agent(args("e2e_split2", {"--verify-only"}));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("Verified table big: " + std::to_string(big_rows) + " rows, equal"), std::string::npos)
        << verified.out;
    for (const char* db : {"e2e_split1", "e2e_split2"}) drop(db);
}

// Rows refused in the first and in later ranges keep the numbers one worker gives them: their
// place in key order (the script inserts them out of it), in the rejects file and the report.
TEST_F(split_e2e, refused_rows_of_later_ranges_keep_their_record_numbers) {
    const std::string list = work_dir() + "/tables.txt";
    std::ofstream(list) << "keyed\n";
    std::string rejects[2], reports[2];
    for (int jobs : {1, 2}) {
        const std::string db = "e2e_split_rejects" + std::to_string(jobs);
        drop(db);
        ASSERT_EQ(agent(args(db, {"--tab_def", "--tab_file=" + list})).status, 0);
        // Keys 2, 20 and 35: records 3, 10 and 15 in key order, in three of the four ranges.
        mysql_exec("INSERT INTO keyed VALUES (2, 'in the way'), (20, 'in the way'), (35, 'in the way')", db.c_str());
        const std::string file = work_dir() + "/rejects" + std::to_string(jobs) + ".sql";
        const std::string report = work_dir() + "/report" + std::to_string(jobs) + ".json";
        const run_result merged = agent(args(db, {"--mode=3", "--jobs=" + std::to_string(jobs), "--tab_file=" + list,
                                                  "--rejects=" + file, "--report=" + report}));
        EXPECT_EQ(merged.status, 1) << merged.out << merged.err;
        EXPECT_NE(merged.out.find("keyed: 3 rows were not added: a row of the same key is in the table already"),
                  std::string::npos)
            << merged.out;
        rejects[jobs - 1] = slurp(file);
        const std::string text = slurp(report);
        const size_t rejected = text.find("\"rejected\": [");
        reports[jobs - 1] =
            rejected == std::string::npos ? "" : text.substr(rejected, text.find(']', rejected) - rejected);
        drop(db);
    }
    EXPECT_EQ(rejects[1], rejects[0]);
    EXPECT_NE(rejects[1].find("-- keyed, record #10: Duplicate entry '20' for key 'PRIMARY'\n"
                              "INSERT INTO `keyed` VALUES(20, 'twenty');\n"),
              std::string::npos)
        << rejects[1];
    EXPECT_NE(rejects[1].find("-- keyed, record #15: Duplicate entry '35'"), std::string::npos) << rejects[1];
    EXPECT_NE(reports[1].find("\"record\": 10"), std::string::npos) << reports[1];
    EXPECT_EQ(reports[1], reports[0]);
}

}  // namespace
