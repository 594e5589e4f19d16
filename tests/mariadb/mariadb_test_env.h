// Connection parameters of the tests' private MariaDB server (the CTest fixture mysql_server,
// started by scripts/mariadb-test-server.sh), for the tests of every layer.
//
// The parameters are read from the file named by the environment variable VXO_MYSQL_ENV, else
// from $VXO_BUILD_DIR/mariadb-test/server.env (VXO_BUILD_DIR is set by vxo_add_test), as
// KEY=VALUE lines: MYSQL_HOST, MYSQL_PORT, MYSQL_SOCKET, MYSQL_USER, MYSQL_PASSWORD.
#pragma once

#include <fcntl.h>
#include <mysql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct mariadb_test_env {
    std::string host;
    unsigned int port = 0;
    std::string socket;
    std::string user;
    std::string password;

    //! The file the parameters are read from.
    static std::string env_file_path() {
        if (const char* path = std::getenv("VXO_MYSQL_ENV"); path && *path) return path;
        const char* build = std::getenv("VXO_BUILD_DIR");
        return std::string(build && *build ? build : ".") + "/mariadb-test/server.env";
    }

    //! Reads the parameters; a missing or incomplete file raises std::runtime_error with a hint.
    static mariadb_test_env load() { return load_from(env_file_path()); }

    //! The parameters of the server whose file is `path` (a server a test started itself).
    static mariadb_test_env load_from(const std::string& path) {
        std::ifstream file(path);
        if (!file)
            throw std::runtime_error("no MariaDB test server: " + path +
                                     " is missing (run the tests through ctest, whose fixture "
                                     "mysql_server starts the server)");
        std::map<std::string, std::string> values;
        std::string line;
        while (std::getline(file, line)) {
            auto equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        mariadb_test_env env;
        env.host = values["MYSQL_HOST"];
        env.port = static_cast<unsigned int>(std::strtoul(values["MYSQL_PORT"].c_str(), nullptr, 10));
        env.socket = values["MYSQL_SOCKET"];
        env.user = values["MYSQL_USER"];
        env.password = values["MYSQL_PASSWORD"];
        if (env.host.empty() || env.port == 0 || env.user.empty())
            throw std::runtime_error("incomplete MariaDB test server parameters in " + path);
        return env;
    }

    //! A new client connection over TCP with utf8mb4, optionally to a database; the caller
    //! closes it with mysql_close. Failures raise std::runtime_error with the client's text.
    MYSQL* connect(const char* database = nullptr) const {
        MYSQL* mysql = mysql_init(nullptr);
        if (!mysql) throw std::runtime_error("mysql_init failed");
        mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(mysql, host.c_str(), user.c_str(), password.c_str(), database, port, nullptr, 0)) {
            std::string error = mysql_error(mysql);
            mysql_close(mysql);
            throw std::runtime_error("cannot connect to the MariaDB test server: " + error);
        }
        return mysql;
    }

    //! Writes a client option file, readable by its owner only, that takes the command-line
    //! client to the server (`--defaults-extra-file=PATH`): the password never appears on a
    //! command line. Failures raise std::runtime_error.
    void write_client_options(const std::string& path) const {
        const std::string text = "[client]\nhost=" + host + "\nport=" + std::to_string(port) + "\nuser=" + user +
                                 "\npassword=\"" + password + "\"\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        const bool written =
            ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) throw std::runtime_error("cannot write " + path);
    }

    //! The rows of a statement on a connection, each cell as its bytes (NUL bytes included) or
    //! `null_text` for NULL; no rows for a statement without a result. A failed statement raises
    //! std::runtime_error with the server's text.
    static std::vector<std::vector<std::string>> rows(MYSQL* mysql, const std::string& statement,
                                                      const std::string& null_text = "NULL") {
        if (mysql_real_query(mysql, statement.data(), statement.size()) != 0)
            throw std::runtime_error(mysql_error(mysql));
        std::vector<std::vector<std::string>> out;
        MYSQL_RES* result = mysql_store_result(mysql);
        if (!result) {
            if (mysql_errno(mysql) != 0) throw std::runtime_error(mysql_error(mysql));
            return out;
        }
        const unsigned int count = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            std::vector<std::string> cells;
            for (unsigned int column = 0; column < count; ++column)
                cells.push_back(row[column] ? std::string(row[column], lengths[column]) : null_text);
            out.push_back(std::move(cells));
        }
        mysql_free_result(result);
        return out;
    }
};
