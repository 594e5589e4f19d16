// The comparison of a table with its copy on the tests' MariaDB server, against a source in
// memory: the first key that differs is named whatever rows are missing (trailing rows gone, a
// row in the middle gone as well), and a row whose values differ names its columns. The verifier
// holds few rows here (max_held_rows), so that tables of some thousand rows show what a table of
// millions shows with the real limit.
#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>
#include <string>
#include <vector>

#include "copy_verifier.h"
#include "fake_db.h"
#include "mariadb_test_env.h"

namespace {

constexpr int table_rows = 20000;

class verifier_on_server : public testing::Test {
protected:
    void SetUp() override {
        env_ = mariadb_test_env::load();
        connection_ = env_.connect();
        // A database of each case's own: CTest runs the cases side by side.
        database_ = std::string("vxo_verify_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        database_.resize(std::min<size_t>(database_.size(), 64));
        exec("DROP DATABASE IF EXISTS `" + database_ + "`");
        exec("CREATE DATABASE `" + database_ + "`");
        exec("USE `" + database_ + "`");
    }
    void TearDown() override {
        exec("DROP DATABASE IF EXISTS `" + database_ + "`");
        mysql_close(connection_);
    }
    void exec(const std::string& statement) {
        ASSERT_EQ(mysql_real_query(connection_, statement.data(), statement.size()), 0)
            << statement.substr(0, 200) << ": " << mysql_error(connection_);
    }

    //! The source: `people` of table_rows rows (id, name, amount), its key id; and the same rows
    //! in the server.
    static fake_table_data people() {
        fake_table_data data;
        data.columns = {{"id", VT_I4, false, true}, {"name", VT_BSTR}, {"amount", VT_I4}};
        data.indexes.push_back(udb_index("PK_people", true, true, {"id"}));
        for (int id = 1; id <= table_rows; ++id)
            data.rows.push_back({ole_variant(id), ole_variant("n" + std::to_string(id)), ole_variant(id % 97)});
        return data;
    }
    void copy_people() {
        exec("CREATE TABLE people (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), amount INT)");
        std::string insert;
        for (int id = 1; id <= table_rows; ++id) {
            insert += (insert.empty() ? "INSERT INTO people VALUES " : ", ") + std::string("(") + std::to_string(id) +
                      ", 'n" + std::to_string(id) + "', " + std::to_string(id % 97) + ")";
            if (id % 2000 == 0) {
                exec(insert);
                insert.clear();
            }
        }
    }
    verify_result verify(size_t held_rows, size_t range_keys = 4095) {
        fake_source_db source({{"people", people()}}, {"people"});
        copy_verifier verifier(connection_, sql_dialect::of_version(0x0A0B06, true, "10.11.6-MariaDB"));
        verifier.max_held_rows = held_rows;
        verifier.range_keys = range_keys;
        verifier.progress = [this](const std::string& step, int64_t rows, int64_t expected) {
            steps_.push_back(step + " " + std::to_string(rows) + "/" + std::to_string(expected));
        };
        return verifier.verify_table(source, "people", "people");
    }

    mariadb_test_env env_;
    std::string database_;
    MYSQL* connection_ = nullptr;
    std::vector<std::string> steps_;
};

TEST_F(verifier_on_server, the_first_key_that_differs_is_named_whatever_rows_are_missing) {
    struct change_case {
        const char* what;
        std::vector<std::string> statements;
        std::string difference;  //!< what the message ends with
    };
    const std::vector<change_case> cases = {
        {"trailing rows deleted",
         {"DELETE FROM people WHERE id >= 15000"},
         "source 20000 rows, destination 14999 rows; first difference at key id=15000 (missing in the destination)"},
        {"row 100 and trailing rows deleted",
         {"DELETE FROM people WHERE id = 100 OR id >= 15000"},
         "source 20000 rows, destination 14998 rows; first difference at key id=100 (missing in the destination)"},
        {"a value in one row, and every row after 18,000",
         {"UPDATE people SET name = 'changed' WHERE id = 12345", "UPDATE people SET amount = -1 WHERE id >= 18000"},
         "source 20000 rows, destination 20000 rows; first difference at key id=12345 (values differ in column "
         "'name')"},
        {"two columns of one row",
         {"UPDATE people SET name = NULL, amount = 1000 WHERE id = 7"},
         "first difference at key id=7 (values differ in columns 'name', 'amount')"},
        {"rows added past the source's last",
         {"INSERT INTO people SELECT id + 20000, name, amount FROM people"},
         "source 20000 rows, destination 40000 rows; first difference at key id=20001 (not in the source)"},
    };
    for (const change_case& change : cases) {
        SCOPED_TRACE(change.what);
        exec("DROP TABLE IF EXISTS people");
        copy_people();
        for (const std::string& statement : change.statements) exec(statement);
        const verify_result result = verify(500);
        EXPECT_FALSE(result.equal);
        ASSERT_GE(result.message.size(), change.difference.size()) << result.message;
        EXPECT_EQ(result.message.substr(result.message.size() - change.difference.size()), change.difference)
            << result.message;
    }
}

// Ranges of a few sampled keys hold more rows than are held at once: the search goes on above
// the rows held until it finds the difference.
TEST_F(verifier_on_server, a_range_larger_than_the_rows_held_is_searched_in_parts) {
    copy_people();
    exec("DELETE FROM people WHERE id = 19990");
    const verify_result result = verify(300, 3);
    EXPECT_EQ(result.first_difference, "id=19990");
    EXPECT_NE(result.message.find("(missing in the destination)"), std::string::npos) << result.message;
}

// An equal copy is read once per side, and the comparison tells how far each reading is.
TEST_F(verifier_on_server, an_equal_copy_and_the_progress_of_each_reading) {
    copy_people();
    const verify_result result = verify(500);
    EXPECT_TRUE(result.equal) << result.message;
    EXPECT_EQ(result.source_rows, table_rows);
    EXPECT_EQ(result.dest_rows, table_rows);
    const std::vector<std::string> expected = {
        "reading the source 0/20000", "reading the source 10000/20000", "reading the source 20000/20000",
        "reading the copy 0/20000",   "reading the copy 10000/20000",   "reading the copy 20000/20000",
    };
    EXPECT_EQ(steps_, expected);
}

}  // namespace
