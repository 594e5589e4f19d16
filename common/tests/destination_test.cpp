/*
 * Tests the checks made before a dump file is written or a server is contacted.
 * check_dump_destination refuses a folder, a path whose directory does not exist, or a read-only
 * file. connect_mysql_server refuses a malformed port before connecting. check_mysql_db_name
 * applies rules that depend on the server version set. Each refusal is a tk_exception of level 1
 * with a fixed message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mysql_converter_impl.h"

namespace {

// Returns the message of the level-1 error raised, or an empty string when the path is accepted.
std::string failure_of(const std::string& path) {
    try {
        check_dump_destination(path);
    } catch (const tk_exception& error) {
        EXPECT_EQ(error.level, 1);
        return error.message;
    }
    return "";
}

TEST(dump_destination, folder_missing_folder_and_writable_file) {
    std::string folder = testing::TempDir() + "dump_dest";
    mkdir(folder.c_str(), 0755);
    // A file is placed in the folder so an existing writable file can be checked alongside a new
    // one.
    std::ofstream(folder + "/old.sql") << "x";
    EXPECT_EQ(failure_of(folder), "Destination name should specify a file, not folder.");
    EXPECT_EQ(failure_of(folder + "/"), "Destination name should specify a file, not folder.");
    // The message names the missing directory, cut after the last separator, so it ends in
    // "/no/such/".
    EXPECT_EQ(failure_of(folder + "/no/such/out.sql"),
              "Destination path does not exist: '" + folder + "/no/such/'.\nPlease verify the correct path was given.");
    EXPECT_EQ(failure_of(folder + "/old.sql"), "");
    EXPECT_EQ(failure_of(folder + "/new.sql"), "");
}

TEST(dump_destination, read_only_file) {
    // A process running as root can write even a 0444 file, so the refusal cannot be observed
    // there.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any file for writing; the end-to-end test runs this check unprivileged";
    std::string path = testing::TempDir() + "dump_read_only.sql";
    std::ofstream(path) << "x";
    chmod(path.c_str(), 0444);
    EXPECT_EQ(failure_of(path), "Destination name specifies an existing read-only file.");
}

TEST(mysql_side, port_number_rule) {
    mysql_converter_impl mysql;
    // Zero, non-digits, an empty text, "00" and 99999 (above the 65535 port limit) are each
    // refused before any connection is tried.
    for (const char* port : {"0", "abc", "", "00", "99999"}) {
        SCOPED_TRACE(port);
        mysql.port = port;
        try {
            mysql.connect_mysql_server();
            ADD_FAILURE() << "connected";
        } catch (const tk_exception& error) {
            EXPECT_EQ(error.message, "Invalid port number");
            EXPECT_EQ(error.level, 1);
        }
    }
}

TEST(mysql_side, database_name_texts_follow_the_version) {
    mysql_converter_impl mysql;
    // On this version a name made only of digits is refused; the check on the message is a prefix
    // match through rfind at position 0.
    mysql.set_server_version(sql_ver_3_20_1);
    EXPECT_NO_THROW(mysql.check_mysql_db_name("shop"));
    try {
        mysql.check_mysql_db_name("2005");
        ADD_FAILURE();
    } catch (const tk_exception& error) {
        EXPECT_EQ(error.message.rfind("Not a valid MySQL database name. It cannot consist only of numbers\n", 0), 0u);
    }
    // On the later version digits alone are accepted, but "/" still falls outside the allowed
    // characters.
    mysql.set_server_version(sql_ver_3_23_44);
    EXPECT_NO_THROW(mysql.check_mysql_db_name("2005"));
    try {
        mysql.check_mysql_db_name("a/b");
        ADD_FAILURE();
    } catch (const tk_exception& error) {
        EXPECT_EQ(error.message,
                  "Not a valid MySQL database name. Use alphanumeric characters\r\n(A-Z, a-z, 0-9), '_', '$' and "
                  "spaces to compose new database name.");
    }
}

}  // namespace
