// The end-to-end tests' servers and helpers: one SQL Server stand-in (the sample database and the
// tests' own scripts) and the MariaDB fixture server for the whole program, VXOAGENT run as a user
// runs it, and questions to MariaDB.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mariadb_test_env.h"
#include "odbc_client.h"
#include "standin_process.h"
#include "test_process.h"

namespace e2e {

using cell = std::optional<std::string>;
using row = std::vector<cell>;

using vxo_test::run_result;
using vxo_test::shell_quote;
using vxo_test::slurp;

//! The servers of the program: registered once (agent_e2e_test.cpp), started before the first test.
class servers : public testing::Environment {
public:
    void SetUp() override {
        standin::prepare_odbc_environment();
        source = std::make_unique<standin::standin_process>(std::vector<std::string>{
            "--script=" + standin::standin_sample_script(), "--script=" + std::string(VXO_E2E_DIR) + "/conv.sql",
            "--script=" + std::string(VXO_E2E_DIR) + "/fidelity.sql",
            "--script=" + std::string(VXO_E2E_DIR) + "/hostile.sql",
            "--script=" + std::string(VXO_E2E_DIR) + "/verify.sql",
            "--script=" + std::string(VXO_E2E_DIR) + "/keys.sql", "--user=sa:Secret1"});
        mysql = mariadb_test_env::load();
    }
    void TearDown() override { source.reset(); }
    static inline std::unique_ptr<standin::standin_process> source;
    static inline mariadb_test_env mysql;
};

class fixture : public testing::Test {
protected:
    static std::string work_dir() {
        // CTest runs the tests of this program in parallel: every test works in a folder of its own.
        std::string dir =
            testing::TempDir() + "vxo_e2e_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir.c_str(), 0755);
        chmod(dir.c_str(), 0755);
        return dir;
    }

    //! Runs build/bin/VXOAGENT with the arguments; `unprivileged` runs it as the user nobody.
    static run_result agent(const std::vector<std::string>& arguments, bool unprivileged = false) {
        const char* build = std::getenv("VXO_BUILD_DIR");
        std::string command = "XDG_CONFIG_HOME=" + shell_quote(work_dir() + "/cfg") + " ";
        // root opens any file for writing: the read-only check is only meaningful for another user.
        if (unprivileged && geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        command += shell_quote(std::string(build ? build : ".") + "/bin/VXOAGENT");
        for (const std::string& argument : arguments) command += " " + shell_quote(argument);
        return vxo_test::run_captured(command, work_dir() + "/agent");
    }

    static std::vector<std::string> source_args(const std::string& database) {
        return {"--src=" + database, "--mssqlh=127.0.0.1," + std::to_string(servers::source->port()), "--mssqlu=sa",
                "--mssqlp=Secret1"};
    }
    static std::vector<std::string> direct_args(const std::string& source_db, const std::string& dest_db,
                                                std::vector<std::string> more = {}) {
        std::vector<std::string> args = source_args(source_db);
        const mariadb_test_env& m = servers::mysql;
        args.insert(args.end(), {"--dest=" + dest_db, "--mysqlh=" + m.host, "--port=" + std::to_string(m.port),
                                 "--mysqlu=" + m.user, "--mysqlp=" + m.password});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static std::vector<std::string> dump_args(const std::string& source_db, const std::string& path,
                                              std::vector<std::string> more = {}) {
        std::vector<std::string> args = source_args(source_db);
        args.insert(args.end(), {"--dest=" + path, "--dump"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // --- MariaDB ---------------------------------------------------------------------------
    struct result_set {
        std::vector<MYSQL_FIELD> fields;  //!< types and flags (the name pointers are not kept)
        std::vector<std::string> names;
        std::vector<row> rows;
    };
    static result_set mysql_query(const std::string& statement, const char* database = nullptr) {
        MYSQL* connection = servers::mysql.connect(database);
        result_set result;
        if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
            std::string error = mysql_error(connection);
            mysql_close(connection);
            throw std::runtime_error(statement + ": " + error);
        }
        if (MYSQL_RES* res = mysql_store_result(connection)) {
            unsigned count = mysql_num_fields(res);
            MYSQL_FIELD* fields = mysql_fetch_fields(res);
            result.fields.assign(fields, fields + count);
            for (unsigned i = 0; i < count; ++i) result.names.emplace_back(fields[i].name);
            while (MYSQL_ROW values = mysql_fetch_row(res)) {
                unsigned long* lengths = mysql_fetch_lengths(res);
                row r;
                for (unsigned i = 0; i < count; ++i)
                    r.push_back(values[i] ? cell(std::string(values[i], lengths[i])) : std::nullopt);
                result.rows.push_back(std::move(r));
            }
            mysql_free_result(res);
        }
        mysql_close(connection);
        return result;
    }
    static void mysql_exec(const std::string& statement, const char* database = nullptr) {
        mysql_query(statement, database);
    }
    //! Rows of an information_schema question, each row's cells joined by "|".
    static std::vector<std::string> schema_lines(const std::string& statement) {
        std::vector<std::string> lines;
        for (const row& r : mysql_query(statement).rows) {
            std::string line;
            for (size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i].value_or("NULL");
            lines.push_back(line);
        }
        return lines;
    }
    //! Loads a dump file into a new database with the mariadb client.
    static void load_dump(const std::string& dump, const std::string& database) {
        drop(database);
        mysql_exec("CREATE DATABASE " + database);
        const std::string options = work_dir() + "/client.cnf";
        servers::mysql.write_client_options(options);
        const std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " " + database + " <" +
                                 shell_quote(dump) + " 2>" + shell_quote(work_dir() + "/load.err");
        ASSERT_EQ(std::system(load.c_str()), 0) << slurp(work_dir() + "/load.err");
    }
    static void drop(const std::string& database) { mysql_exec("DROP DATABASE IF EXISTS `" + database + "`"); }
    static std::vector<std::string> dest_tables(const std::string& database) {
        return schema_lines("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + database +
                            "' ORDER BY table_name");
    }
};

}  // namespace e2e
