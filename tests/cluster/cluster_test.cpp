// The agent converting into a Galera cluster (the fixture galera_cluster: three MariaDB nodes with
// wsrep on loopback): written through node 1, everything is read back on node 3; the destination's
// lock holds across the nodes (GET_LOCK holds on one node only); batches stay under the cluster's
// write-set limits, which the agent reads from the server; a table without a primary key is said.
#include <gtest/gtest.h>
#include <mysql.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "odbc_client.h"
#include "standin_process.h"
#include "test_process.h"

namespace {

using vxo_test::run_result;
using vxo_test::shell_quote;

struct cluster_env {
    std::string host, user, password;
    unsigned port[4] = {0, 0, 0, 0};  // node 1..3

    static cluster_env load() {
        const std::string path = std::string(VXO_GALERA_TEST_DIR) + "/cluster.env";
        std::ifstream file(path);
        if (!file) throw std::runtime_error("no Galera test cluster: " + path + " is missing (run through ctest)");
        std::map<std::string, std::string> values;
        std::string line;
        while (std::getline(file, line))
            if (auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        cluster_env env;
        env.host = values["MYSQL_HOST"];
        env.user = values["MYSQL_USER"];
        env.password = values["MYSQL_PASSWORD"];
        for (int node = 1; node <= 3; ++node)
            env.port[node] = static_cast<unsigned>(std::stoul(values["NODE" + std::to_string(node) + "_PORT"]));
        return env;
    }
};

class cluster : public testing::Test {
protected:
    void SetUp() override {
        // Each test runs in a process of its own (CTest): a missing cluster fails the test here.
        standin::prepare_odbc_environment();
        env = cluster_env::load();
        if (!source)
            source = new standin::standin_process({"--script=" + std::string(VXO_CLUSTER_SQL),
                                                   "--generate=clusterdb.dbo.events:3000", "--user=sa:Secret1"});
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }

    static std::string work_dir() {
        std::string dir =
            testing::TempDir() + "vxo_cluster_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir.c_str(), 0755);
        return dir;
    }

    //! VXOAGENT reading the stand-in's clusterdb, writing through `node`; `stem` names its output files.
    static run_result agent(int node, const std::string& dest, std::vector<std::string> more,
                            const std::string& stem = "agent", const standin::standin_process* from = nullptr) {
        const char* build = std::getenv("VXO_BUILD_DIR");
        std::string command = "XDG_CONFIG_HOME=" + shell_quote(work_dir() + "/cfg") + " " +
                              shell_quote(std::string(build ? build : ".") + "/bin/VXOAGENT");
        std::vector<std::string> args = {"--src=clusterdb",
                                         "--mssqlh=127.0.0.1," + std::to_string((from ? from : source)->port()),
                                         "--mssqlu=sa",
                                         "--mssqlp=Secret1",
                                         "--dest=" + dest,
                                         "--mysqlh=" + env.host,
                                         "--port=" + std::to_string(env.port[node]),
                                         "--mysqlu=" + env.user,
                                         "--mysqlp=" + env.password};
        args.insert(args.end(), more.begin(), more.end());
        for (const std::string& argument : args) command += " " + shell_quote(argument);
        return vxo_test::run_captured(command, work_dir() + "/" + stem);
    }

    //! The rows of a statement on a node, each row's cells joined by "|".
    static std::vector<std::string> lines(int node, const std::string& statement) {
        MYSQL* connection = mysql_init(nullptr);
        mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(connection, env.host.c_str(), env.user.c_str(), env.password.c_str(), nullptr,
                                env.port[node], nullptr, 0)) {
            std::string error = mysql_error(connection);
            mysql_close(connection);
            throw std::runtime_error("node " + std::to_string(node) + ": " + error);
        }
        std::vector<std::string> out;
        if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
            std::string error = mysql_error(connection);
            mysql_close(connection);
            throw std::runtime_error(statement + ": " + error);
        }
        if (MYSQL_RES* result = mysql_store_result(connection)) {
            const unsigned count = mysql_num_fields(result);
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                unsigned long* lengths = mysql_fetch_lengths(result);
                std::string line;
                for (unsigned i = 0; i < count; ++i)
                    line += (i ? "|" : "") + (row[i] ? std::string(row[i], lengths[i]) : std::string("NULL"));
                out.push_back(line);
            }
            mysql_free_result(result);
        }
        mysql_close(connection);
        return out;
    }

    static inline cluster_env env;
    static inline standin::standin_process* source = nullptr;
};

// Written through node 1 and read on node 3: every row byte for byte (the agent's verification
// against the source, run on node 3), the keys, the foreign key, the view and its rows, the
// comments. The table without a primary key is said as a risk of the cluster.
TEST_F(cluster, a_conversion_through_node_1_is_whole_on_node_3) {
    lines(1, "DROP DATABASE IF EXISTS cluster_conv");
    const run_result run = agent(1, "cluster_conv", {});
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("notes: table 'notes' has no primary key: a Galera cluster replicates its rows slowly"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("customers: table 'customers' has no primary key"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Created view dbo.v_customer_totals"), std::string::npos) << run.out;

    const run_result verified = agent(3, "cluster_conv", {"--verify-only"}, "verify");
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    for (const char* table : {"customers", "orders", "notes", "events"})
        EXPECT_NE(verified.out.find(table), std::string::npos) << table << "\n" << verified.out;

    const std::string in = " WHERE table_schema = 'cluster_conv'";
    EXPECT_EQ(lines(3,
                    "SELECT table_name, index_name, seq_in_index, column_name, non_unique FROM "
                    "information_schema.statistics" +
                        in + " ORDER BY table_name, index_name, seq_in_index"),
              (std::vector<std::string>{"customers|PRIMARY|1|id|0", "customers|UQ_customers_email|1|email|0",
                                        "events|PRIMARY|1|id|0", "orders|customer_id|1|customer_id|1",
                                        "orders|IX_orders_placed|1|placed|1", "orders|PRIMARY|1|id|0"}));
    EXPECT_EQ(lines(3,
                    "SELECT constraint_name, table_name, referenced_table_name FROM "
                    "information_schema.referential_constraints WHERE constraint_schema = 'cluster_conv'"),
              std::vector<std::string>{"FK_orders_customers|orders|customers"});
    EXPECT_EQ(lines(3, "SELECT table_comment FROM information_schema.tables" + in + " AND table_name = 'orders'"),
              std::vector<std::string>{"Orders placed by customers"});
    EXPECT_EQ(lines(3, "SELECT column_name, column_comment FROM information_schema.columns" + in +
                           " AND table_name = 'orders' AND column_comment <> ''"),
              std::vector<std::string>{"amount|Total of the order"});
    EXPECT_EQ(lines(3, "SELECT name, amount FROM cluster_conv.v_customer_totals ORDER BY amount"),
              (std::vector<std::string>{"Ann|7.25", "Ann|12.50", "Zoë|100.00"}));
    EXPECT_EQ(lines(3, "SELECT HEX(name) FROM cluster_conv.customers ORDER BY id"),
              (std::vector<std::string>{"416E6E", "426AC3B6726E", "5A6FC3AB"}));
    EXPECT_EQ(lines(3, "SELECT COUNT(*), SUM(id) FROM cluster_conv.events"), std::vector<std::string>{"3000|4501500"});
    // The run's lock is gone with the run.
    EXPECT_EQ(lines(3, "SELECT COUNT(*) FROM vxo_run_locks.destination"), std::vector<std::string>{"0"});
    lines(1, "DROP DATABASE cluster_conv");
}

// A cluster that takes transactions of 500 rows at most (wsrep_max_ws_rows): the agent's batches
// of 10,000 rows would be refused; read from the server, they stay under it.
TEST_F(cluster, batches_stay_under_the_write_set_limits) {
    lines(1, "DROP DATABASE IF EXISTS cluster_limits");
    for (int node = 1; node <= 3; ++node) lines(node, "SET GLOBAL wsrep_max_ws_rows = 500");
    const run_result run = agent(1, "cluster_limits", {});
    for (int node = 1; node <= 3; ++node) lines(node, "SET GLOBAL wsrep_max_ws_rows = 0");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("rror"), std::string::npos) << run.out;
    EXPECT_EQ(lines(3, "SELECT COUNT(*), SUM(id) FROM cluster_limits.events"),
              std::vector<std::string>{"3000|4501500"});
    lines(1, "DROP DATABASE cluster_limits");
}

// A second run into the same database through another node is refused while the first runs (its
// source held to 1,000 rows a second); the lock is a row every node sees.
TEST_F(cluster, a_second_run_through_another_node_is_refused) {
    lines(1, "DROP DATABASE IF EXISTS cluster_lock");
    const standin::standin_process slow({"--script=" + std::string(VXO_CLUSTER_SQL),
                                         "--generate=clusterdb.dbo.events:3000", "--user=sa:Secret1",
                                         "--rows-per-second=1000"});
    run_result first;
    std::thread running([&] { first = agent(1, "cluster_lock", {}, "first", &slow); });
    bool locked = false;
    for (int attempt = 0; attempt < 300 && !locked; ++attempt) {
        try {
            locked = lines(3, "SELECT COUNT(*) FROM vxo_run_locks.destination") == std::vector<std::string>{"1"};
        } catch (const std::runtime_error&) {
            // The lock table is not there yet.
        }
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(locked);
    const run_result second = agent(2, "cluster_lock", {}, "second");
    running.join();
    EXPECT_NE(second.err.find("Another conversion is writing the MySQL database 'cluster_lock' now"), std::string::npos)
        << second.out << second.err;
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(lines(3, "SELECT COUNT(*) FROM cluster_lock.events"), std::vector<std::string>{"3000"});
    lines(1, "DROP DATABASE cluster_lock");
}

}  // namespace
