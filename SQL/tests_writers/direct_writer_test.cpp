// The direct writer against the tests' MariaDB server: INSERT forms, reading tables back
// (pages, defaults, indexes, foreign keys), foreign keys created, and the duplicate repairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "mariadb_test_env.h"
#include "mysql_resolve_duplicates.h"
#include "sql_db.h"
#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_recs.h"
#include "tk_error_converter.h"
#include "writer_test_util.h"

namespace {

using rows_t = std::vector<std::vector<std::string>>;

// Fixture giving each test its own empty database on the server described by mariadb_test_env.
// SetUp connects and creates the database; TearDown drops it, so no table or key leaks from one
// test into the next.
class direct_writer : public ::testing::Test {
protected:
    // The database is named "w_" plus the test's name, with every non-alphanumeric character
    // turned into '_'. For example, the parameterised name "retried_rows_are_present/no_identity"
    // gives "w_retried_rows_are_present_no_identity".
    void SetUp() override {
        env_ = mariadb_test_env::load();
        engine_ = std::make_unique<sql_engine>();
        engine_->connect(env_.host, env_.user, env_.password, env_.port);
        db_name_ = std::string("w_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which would be
        // negative as plain char.
        for (char& c : db_name_)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // A database of the same name left on the server by an interrupted run is dropped, so
        // create_db always starts from an empty database.
        if (engine_->is_db_exist(db_name_)) engine_->db_delete(db_name_);
        db_ = engine_->create_db(db_name_);
    }
    void TearDown() override {
        // The database object is released before its database is dropped on the server.
        db_.reset();
        // SetUp may have thrown before engine_ was made; then there is nothing to drop.
        if (!engine_) return;
        // A failure to drop is swallowed, so TearDown never throws and the test's own result
        // stands.
        try {
            if (engine_->is_connected()) engine_->db_delete(db_name_);
        } catch (const std::exception&) {
        }
        // Releasing the engine last ends the connection that every reopen() shared.
        engine_.reset();
    }

    // db_ holds what create_db returned. The writer-specific members (statement_hook,
    // use_local_load, the fk sink, the statement limit) live on sql_database. A dynamic_cast of a
    // reference throws std::bad_cast instead of returning null.
    sql_database& db() { return dynamic_cast<sql_database&>(*db_); }
    //! The database opened again (its table list read anew), in `mode`.
    std::unique_ptr<sql_database> reopen(int32_t mode) {
        // A new sql_database on the same connection, so modes can be compared against one server
        // state. The fixture's own db_ is left as it was.
        return std::make_unique<sql_database>(db_name_, engine_->connection(), mode);
    }

    //! Runs a statement through the client library directly.
    void run(const std::string& statement) { engine_->execute(statement); }
    //! The rows of a statement, read through the client library directly; NULL as "NULL".
    rows_t rows(const std::string& statement) { return mariadb_test_env::rows(engine_->connection(), statement); }
    // Returns the Extra field (index 5) of SHOW COLUMNS, e.g. "auto_increment" or "". An unknown
    // column gives "?", so it can never match an expected "".
    std::string column_extra(const std::string& table, const std::string& column) {
        for (const auto& row : rows("SHOW COLUMNS FROM `" + table + "`"))
            if (row[0] == column) return row[5];
        return "?";
    }
    //! Key name -> (non_unique, columns) of SHOW INDEX.
    std::vector<std::string> index_summary(const std::string& table) {
        std::vector<std::string> keys;
        for (const auto& row : rows("SHOW INDEX FROM `" + table + "`")) {
            // The trailing ':' makes the prefix search below match only this exact key name, so
            // key "id" never merges into a key "id2".
            const std::string key = row[2] + (row[1] == "0" ? "(unique)" : "") + ":";
            auto found =
                std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return k.rfind(key, 0) == 0; });
            if (found == keys.end())
                keys.push_back(key + row[4]);
            else
                *found += "," + row[4];
        }
        // Sorted so the comparison does not depend on the order in which the server lists keys.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Connection settings read from the test environment in SetUp.
    mariadb_test_env env_;
    std::unique_ptr<sql_engine> engine_;
    std::string db_name_;
    // The database created in SetUp; reset first in TearDown.
    std::unique_ptr<udb_database> db_;
};

// The exact text append_record reports when a record cannot be fitted to the destination's
// columns.
const std::string structure_message =
    "The structure of data source does not conform to the destination table. For more information see "
    "Troubleshooting article of the product documentation.";

// append_record fits records of different shapes to a three-column table. Names that match
// nothing, reordered names, names differing only in case, extra fields and missing columns are
// each tried.
TEST_F(direct_writer, insert_forms) {
    mem_table source("t");
    source.column("a", VT_I4, 4).column("b", VT_BSTR, 10).column("c", VT_I4, 4);
    auto table = db().create_table("t", source.schema, source.indexes);
    ASSERT_EQ(3u, table->schema.size());

    // No field name matches a column here, yet the row is stored by position as (1, "x", 3).
    table->append_record(*make_record({{"x1", ole_variant(1)}, {"x2", ole_variant("x")}, {"x3", ole_variant(3)}}));
    // Fields in another order, "B" for column b, and an unknown "extra" field: the row comes back
    // as (2, "y", 4).
    table->append_record(*make_record(
        {{"c", ole_variant(4)}, {"extra", ole_variant(99)}, {"B", ole_variant("y")}, {"a", ole_variant(2)}}));
    // Column b is absent, so it is written as NULL.
    table->append_record(*make_record({{"c", ole_variant(6)}, {"a", ole_variant(5)}}));
    try {
        // This record is refused: nothing of it is written, and the table keeps three rows.
        table->append_record(*make_record({{"a", ole_variant(7)}, {"missing", ole_variant(1)}}));
        FAIL() << "no structure error";
    } catch (const tk_exception& error) {
        // Level 0 is the level expected for a per-record structure error.
        EXPECT_EQ(0, error.level);
        EXPECT_EQ(structure_message, error.message);
    }
    EXPECT_EQ((rows_t{{"1", "x", "3"}, {"2", "y", "4"}, {"5", "NULL", "6"}}), rows("SELECT a, b, c FROM t ORDER BY a"));
    // rec_count counts only the three rows that went in.
    EXPECT_EQ(3, table->rec_count);
}

// create_table builds the table on the server and then fills schema and indexes from what the
// server reports, not from the source.
TEST_F(direct_writer, create_table_reads_the_table_back) {
    mem_table source("items");
    // The id column is requested with both boolean flags set and comes back as auto and not null.
    source.column("id", VT_I4, 4, true, true)
        .column("name", VT_BSTR, 50, true, false, ole_variant("abc"))
        .column("price", VT_DECIMAL, 19, false, false, ole_variant(), 0x1204)
        .column("flag", VT_BOOL, 2)
        .column("body", VT_BSTR, 0)
        .column("raw", VT_BLOB, 0);  // no source index: the identity column gets one anyway
    auto table = db().create_table("items", source.schema, source.indexes);
    // Column 1 of SHOW CREATE TABLE's only row is the DDL the server holds.
    const std::string create = rows("SHOW CREATE TABLE items")[0][1];
    EXPECT_NE(std::string::npos, create.find("ENGINE=InnoDB")) << create;
    EXPECT_NE(std::string::npos, create.find("CHARSET=utf8mb4")) << create;
    ASSERT_EQ(6u, table->schema.size());
    const t_ftd& id = table->schema[0];
    EXPECT_TRUE(id.b_auto);
    EXPECT_TRUE(id.b_not_null);
    EXPECT_EQ(VT_I4, id.vartype);
    EXPECT_EQ(50u, table->schema[1].size);  // characters, not bytes
    EXPECT_EQ(VT_BSTR, table->schema[1].vartype);
    EXPECT_EQ("abc", table->schema[1].def_value.to_string());
    EXPECT_EQ(VT_DECIMAL, table->schema[2].vartype);
    // The last argument given for price comes back unchanged in reserved after the round trip
    // through the server.
    EXPECT_EQ(0x1204u, table->schema[2].reserved);
    EXPECT_EQ(VT_BOOL, table->schema[3].vartype);
    EXPECT_EQ(VT_BSTR, table->schema[4].vartype);
    // The BLOB column comes back as some binary type, which need not be VT_BLOB itself.
    EXPECT_TRUE(is_binary_type(table->schema[5].vartype));
    // The only index is the one made for the identity column.
    ASSERT_EQ(1u, table->indexes.size());
    EXPECT_EQ(std::vector<std::string>{"id"}, table->indexes[0].fields);
    // The lookup ignores case: "ITEMS" finds the table created as "items".
    EXPECT_TRUE(db().is_table_exist("ITEMS"));
}

TEST_F(direct_writer, append_mode_reuses_a_table_and_mode_2_refuses) {
    run("CREATE TABLE old_t (k INT, v VARCHAR(5))");
    run("INSERT INTO old_t VALUES (1, 'a'), (2, 'b')");
    mem_table source("old_t");
    source.column("other", VT_R8, 8);

    // In keep mode the existing table is opened as it stands. The source's single column "other"
    // is ignored, and the two rows and both columns stay.
    auto keep = reopen(udb_mode_keep);
    auto table = keep->create_table("OLD_T", source.schema, source.indexes);
    ASSERT_TRUE(table);
    EXPECT_EQ(2, table->rec_count);
    ASSERT_EQ(2u, table->schema.size());
    EXPECT_EQ("k", table->schema[0].name);
    // SHOW COLUMNS proves the server's definition was not altered.
    EXPECT_EQ((rows_t{{"k", "int(11)", "YES", "", "NULL", ""}, {"v", "varchar(5)", "YES", "", "NULL", ""}}),
              rows("SHOW COLUMNS FROM old_t"));

    // Modes 2 and 4 both refuse a table that already exists, throwing tk_mail_assertion.
    for (int32_t mode : {2, 4}) {
        auto other = reopen(mode);
        EXPECT_THROW(other->create_table("old_t", source.schema, source.indexes), tk_mail_assertion) << mode;
    }
    // Mode 8 | 1 refuses both creating a new table and dropping an existing one.
    auto protected_db = reopen(8 | 1);
    EXPECT_THROW(protected_db->create_table("new_t", source.schema, source.indexes), tk_mail_assertion);
    EXPECT_THROW(protected_db->delete_tab("old_t"), tk_mail_assertion);
}

TEST_F(direct_writer, delete_tab_and_query) {
    run("CREATE TABLE gone (k INT)");
    auto database = reopen(4);
    // delete_tab finds the table regardless of case and reports success with true.
    EXPECT_TRUE(database->delete_tab("GONE"));
    EXPECT_FALSE(database->is_table_exist("gone"));
    EXPECT_TRUE(rows("SHOW TABLES").empty());
    // Dropping or opening a table that is no longer there throws instead of returning false or
    // null.
    EXPECT_THROW(database->delete_tab("gone"), tk_mail_assertion);
    EXPECT_THROW(database->get_table("gone", 0), tk_mail_assertion);

    // A statement without a result set gives nullptr.
    EXPECT_EQ(nullptr, database->query("CREATE TABLE q (k INT)"));
    auto result = database->query("SELECT 1, 'two', NULL");
    ASSERT_TRUE(result);
    // The result must be reset before its first row is read.
    result->reset();
    ASSERT_FALSE(result->is_eof());
    EXPECT_EQ("two", (*result->get_item())[1].to_string());
    // SQL NULL reads back as an empty variant.
    EXPECT_TRUE((*result->get_item())[2].is_empty());
    // A query result refuses appends.
    EXPECT_THROW(result->append_record(udb_record()), tk_mail_assertion);
    try {
        database->query("SELECT * FROM no_such_table");
        FAIL();
    } catch (const sql_exception& error) {
        // A server error arrives as sql_exception, with its number combined with tk_sql_code_base.
        EXPECT_EQ(tk_sql_code_base | 1146, error.code);
    }
}

// get_table reads 600 rows in pages. The walk and the steps back check that crossing a page edge
// in either direction loses or repeats no row.
TEST_F(direct_writer, reads_600_rows_in_pages_and_steps_back) {
    run("CREATE TABLE p (n INT PRIMARY KEY, t VARCHAR(10))");
    std::string insert = "INSERT INTO p VALUES ";
    // One INSERT carries all rows: "(0,'r0'),(1,'r1'),...", with a comma before every row but the
    // first.
    for (int n = 0; n < 600; ++n) insert += (n ? ",(" : "(") + std::to_string(n) + ",'r" + std::to_string(n) + "')";
    run(insert);
    auto database = reopen(4);
    auto table = database->get_table("p", 0);
    EXPECT_EQ(600, table->rec_count);

    std::vector<int> seen;
    // A full forward walk must yield n = 0..599 in key order.
    for (table->reset(); !table->is_eof(); table->next()) seen.push_back(table->get_item()->get_field("n").to_long());
    ASSERT_EQ(600u, seen.size());
    for (int n = 0; n < 600; ++n) ASSERT_EQ(n, seen[n]);

    // Stepping back, also across the first row of a page, delivers the same row again.
    for (int at : {1, 200, 255, 256, 257, 511, 512, 599}) {
        SCOPED_TRACE(at);
        table->reset();
        // For example, at = 256: 256 calls to next from row 0 reach row 256, prev gives 255, next
        // 256, and next again 257.
        for (int n = 0; n < at; ++n) table->next();
        ASSERT_EQ(at, table->get_item()->get_field("n").to_long());
        table->prev();
        EXPECT_EQ(at - 1, table->get_item()->get_field("n").to_long());
        table->next();
        EXPECT_EQ(at, table->get_item()->get_field("n").to_long());
        EXPECT_EQ("r" + std::to_string(at), table->get_item()->get_field("t").to_string());
        table->next();
        // At 599 the row after the last is end of file.
        if (at + 1 < 600)
            EXPECT_EQ(at + 1, table->get_item()->get_field("n").to_long());
        else
            EXPECT_TRUE(table->is_eof());
    }
}

TEST_F(direct_writer, defaults_and_zero_dates_read_back) {
    // 'x''y' is SQL's doubled quote and must read back as x'y. The two zero-date defaults are what
    // the next checks look at.
    run("CREATE TABLE d (i INT NOT NULL DEFAULT 7, s VARCHAR(20) DEFAULT 'x''y', z DATE NOT NULL DEFAULT "
        "'0000-00-00', zt DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00', d2 DATE DEFAULT '2020-02-03', n INT, "
        "r DOUBLE NOT NULL DEFAULT 1.5)");
    auto database = reopen(4);
    auto table = database->get_table("d", 0);
    const udb_schema& s = table->schema;
    ASSERT_EQ(7u, s.size());
    EXPECT_TRUE(s[0].b_not_null);
    EXPECT_EQ(VT_I4, s[0].def_value.get_vartype());
    EXPECT_EQ(7, s[0].def_value.to_long());
    EXPECT_EQ(VT_BSTR, s[1].def_value.get_vartype());
    EXPECT_EQ("x'y", s[1].def_value.to_string());
    // A NOT NULL column with a zero date comes back nullable, with no default.
    for (size_t zero : {2u, 3u}) {
        SCOPED_TRACE(s[zero].name);
        EXPECT_FALSE(s[zero].b_not_null);
        EXPECT_TRUE(s[zero].def_value.is_empty());
    }
    // reserved tells the two zero-date columns apart: 2 for the DATE, 1 for the DATETIME.
    EXPECT_EQ(2u, s[2].reserved);
    EXPECT_EQ(1u, s[3].reserved);
    // A non-zero date default is kept as text, not as a date value.
    EXPECT_EQ(VT_BSTR, s[4].def_value.get_vartype());
    EXPECT_EQ("2020-02-03", s[4].def_value.to_string());
    EXPECT_TRUE(s[5].def_value.is_empty());
    // A numeric default keeps its type: DOUBLE 1.5 reads back as VT_R8 holding 1.5.
    EXPECT_EQ(VT_R8, s[6].def_value.get_vartype());
    EXPECT_EQ(1.5, s[6].def_value.get_double());
}

TEST_F(direct_writer, indexes_read_back) {
    // A composite primary key, a one-column unique key, and a plain key whose column order differs
    // from the table's.
    run("CREATE TABLE ix (a INT, b INT, c INT, d INT, PRIMARY KEY (a, b), UNIQUE KEY u (c), KEY i (d, a))");
    auto database = reopen(4);
    auto table = database->get_table("ix", 0);
    ASSERT_EQ(3u, table->indexes.size());
    // Only PRIMARY carries true, true; u is unique only; i is neither. Column order must follow
    // the key's order, d before a.
    EXPECT_EQ(udb_index("PRIMARY", true, true, {"a", "b"}), table->indexes.get_index("PRIMARY"));
    EXPECT_EQ(udb_index("u", true, false, {"c"}), table->indexes.get_index("u"));
    EXPECT_EQ(udb_index("i", false, false, {"d", "a"}), table->indexes.get_index("i"));
}

// A value of any length is written whole; a row larger than the server accepts is reported
// for that row, and the next row still goes in.
TEST_F(direct_writer, long_values_whole_and_too_long_rows_reported) {
    // body has size 0, giving an unbounded text column, so the only limit is the server's
    // statement size.
    mem_table source("big");
    source.column("k", VT_I4, 4).column("body", VT_BSTR, 0);
    auto table = db().create_table("big", source.schema, source.indexes);

    // Quotes, a backslash, a NUL byte, CR LF and non-ASCII bytes: each is something the writer's
    // escaping of SQL text must carry through unchanged.
    std::string awkward = "a'b\\c\"d";
    awkward += '\0';
    awkward += "\r\n\x1A\xF0\x9F\x98\x80";
    std::string long_value;
    while (long_value.size() < 1000000) long_value += awkward;
    table->append_record(*make_record({{"k", ole_variant(1)}, {"body", ole_variant(long_value)}}));
    // The read-back value must equal the original byte for byte, the embedded NUL included.
    EXPECT_EQ(long_value, rows("SELECT body FROM big WHERE k = 1")[0][0]);

    // A body of exactly limit bytes plus the rest of the statement is certain to exceed the
    // server's limit.
    const uint64_t limit = db().max_statement_size();
    ASSERT_GT(limit, 1024u);
    try {
        table->append_record(*make_record({{"k", ole_variant(2)}, {"body", ole_variant(std::string(limit, 'x'))}}));
        FAIL() << "no error for a row over the limit";
    } catch (const tk_exception& error) {
        EXPECT_EQ(0, error.level);
        // The message names the table in quotes and states the limit in bytes.
        EXPECT_NE(std::string::npos, error.message.find("'big'")) << error.message;
        EXPECT_NE(std::string::npos, error.message.find(std::to_string(limit))) << error.message;
    }
    // The writer is still usable after the refused row: k = 2 is absent and k = 3 is written.
    table->append_record(*make_record({{"k", ole_variant(3)}, {"body", ole_variant("after")}}));
    EXPECT_EQ((rows_t{{"1"}, {"3"}}), rows("SELECT k FROM big ORDER BY k"));
}

// --- rows in batches -------------------------------------------------------------------------

//! The row copy of the conversion into a table, in batches of `batch_rows`: the numbers and
//! classes of the refused rows.
struct copied {
    // Source row numbers of refused rows, counted from 1.
    std::vector<int64_t> refused;
    // Error class of each refused row, parallel to refused.
    std::vector<tk_error_class> classes;
};
// Runs row_copy from source into table in batches of batch_rows and collects each refused row
// through the rejected callback. The optional resolver is handed to the copy for duplicate-key
// errors.
copied copy_in_batches(udb_recordset& source, udb_recordset& table, size_t batch_rows,
                       mysql_resolve_duplicates* resolver = nullptr) {
    copied result;
    row_copy copy;
    copy.batch_rows = batch_rows;
    copy.resolver = resolver;
    // The record itself is ignored; only its number and the error's class are kept.
    copy.rejected = [&result](int64_t number, const udb_record&, const tk_exception& error) {
        result.refused.push_back(number);
        result.classes.push_back(error.error_class);
    };
    copy.run(source, table);
    return result;
}

// A value the server refuses in the middle of a batch: the batch is undone and its rows go one by
// one, so every other row of it, and of the batches after it, is written. Batches go as LOAD DATA
// LOCAL where the server allows it, as INSERT statements otherwise.
TEST_F(direct_writer, a_batch_refused_in_the_middle_goes_row_by_row) {
    // The same ten rows, first written with INSERT and then with LOAD DATA. Each case lists the
    // statements expected at the hook.
    struct {
        bool local_load;
        std::vector<std::string> sent;  // "INSERT n" for an INSERT of n rows, "LOAD", or the statement
    } cases[] = {
        {false,
         {"BEGIN", "INSERT 4", "COMMIT", "BEGIN", "INSERT 4", "BEGIN", "INSERT 1", "INSERT 1", "INSERT 1", "INSERT 1",
          "COMMIT", "BEGIN", "INSERT 2", "COMMIT"}},
        {true,
         {"BEGIN", "LOAD", "COMMIT", "BEGIN", "LOAD", "BEGIN", "INSERT 1", "INSERT 1", "INSERT 1", "INSERT 1", "COMMIT",
          "BEGIN", "LOAD", "COMMIT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local_load ? "LOAD DATA" : "INSERT");
        // Both cases use table t in one database. Mode 2 refuses an existing table, so it is
        // dropped first.
        run("DROP TABLE IF EXISTS t");
        auto database = reopen(2);
        database->use_local_load = c.local_load;
        mem_table source("t");
        source.column("k", VT_I4, 4).column("v", VT_BSTR, 5);
        // Row 6's value "too long" is eight characters, longer than the column's size of 5, so the
        // server refuses it.
        for (int k = 1; k <= 10; ++k) source.row({ole_variant(k), ole_variant(k == 6 ? "too long" : "ok")});
        auto table = database->create_table("t", source.schema, source.indexes);
        std::vector<std::string> sent;
        // Every statement sent to the server passes through this hook and is recorded in short
        // form.
        database->statement_hook = [&sent](std::string_view statement) {
            if (statement.rfind("LOAD", 0) == 0) {
                sent.emplace_back("LOAD");
            } else if (statement.rfind("INSERT", 0) == 0) {
                // Rows are counted by the "),(" separators between value lists:
                // "(1,'ok'),(2,'ok')" has one separator, so 2 rows.
                size_t rows = 1;
                for (size_t at = statement.find("),("); at != std::string_view::npos;
                     at = statement.find("),(", at + 1))
                    ++rows;
                sent.push_back("INSERT " + std::to_string(rows));
            } else if (statement.rfind("SHOW", 0) != 0) {
                sent.emplace_back(statement);
            }
        };
        // With batches of 4, the ten rows form batches 1-4, 5-8 and 9-10. Only the middle batch
        // holds row 6.
        const copied result = copy_in_batches(source, *table, 4);
        // Only row 6 is refused, and as bad data. Rows 5, 7 and 8 of its batch still arrive.
        EXPECT_EQ(result.refused, std::vector<int64_t>{6});
        EXPECT_EQ(result.classes, std::vector<tk_error_class>{tk_error_class::bad_data});
        EXPECT_EQ((rows_t{{"1", "ok"},
                          {"2", "ok"},
                          {"3", "ok"},
                          {"4", "ok"},
                          {"5", "ok"},
                          {"7", "ok"},
                          {"8", "ok"},
                          {"9", "ok"},
                          {"10", "ok"}}),
                  rows("SELECT k, v FROM t ORDER BY k"));
        // The first and the last batch went whole, each in one statement and one transaction; the
        // second was refused and its four rows went one by one.
        EXPECT_EQ(sent, c.sent);
    }
}

// What the server does not keep of a column's values is said once, however many batches carry
// such values: the first batch's text is made by the writing thread, the later ones' by the
// reading thread while earlier batches are sent. Every row arrives, cut as said.
TEST_F(direct_writer, a_value_change_is_said_once_over_many_batches) {
    // Mode 2 on a database with no table s, so create_table builds it.
    auto database = reopen(2);
    mem_table source("s");
    // The source column claims seven fractional digits. 1234567 units of 100 ns is 0.1234567 s,
    // one digit more than the server keeps.
    source.column("k", VT_I4, 4, true).column("t", VT_DATE, 16);
    source.schema[1].native_type = "datetime2";
    source.schema[1].time_digits = 7;
    for (int k = 1; k <= 9; ++k) {
        ole_systemtime moment{};
        moment.wYear = 2024;
        moment.wMonth = 2;
        moment.wDay = static_cast<uint16_t>(k);
        moment.wSecond = 5;
        moment.fraction_100ns = 1234567;
        source.row({ole_variant(k), ole_variant(moment)});
    }
    auto table = database->create_table("s", source.schema, source.indexes);
    std::vector<std::string> said;
    row_copy copy;
    copy.batch_rows = 2;
    copy.pipe_bytes = 1;  // one batch ahead: the reading thread waits for the writer
    // Notices reach the caller through this callback, batch by batch; each is recorded as "object
    // text".
    copy.notices = [&said](const std::vector<udb_notice>& notices) {
        for (const udb_notice& notice : notices) said.push_back(notice.object + " " + notice.text);
    };
    copy.run(source, *table);
    // Nine rows in batches of 2 make five batches carrying such values, yet only one notice comes.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("column 't' keeps six digits of a second"), std::string::npos) << said[0];
    // All nine rows end in .123456, so the seventh digit was cut, not rounded; rounding 0.1234567
    // would give .123457.
    EXPECT_EQ((rows_t{{"9", "2024-02-09 00:00:05.123456"}}),
              rows("SELECT COUNT(*), MAX(t) FROM s WHERE t LIKE '%.123456'"));
}

// A commit the server refuses leaves none of the batch: the rows go one by one and all are in.
TEST_F(direct_writer, a_refused_commit_sends_the_rows_one_by_one) {
    // Five rows under a primary key, copied in a single batch.
    mem_table source("c");
    source.column("k", VT_I4, 4, true).index("PK", true, true, {"k"});
    for (int k = 1; k <= 5; ++k) source.row({ole_variant(k)});
    auto table = db().create_table("c", source.schema, source.indexes);
    bool refused = false;
    // Only the first COMMIT is made to fail, with a sql_exception carrying 1213. Later COMMITs
    // pass through.
    db().statement_hook = [&refused](std::string_view statement) {
        if (statement == "COMMIT" && !refused) {
            refused = true;
            throw sql_exception("Deadlock found when trying to get lock", 1213);
        }
    };
    // A batch of 10 covers all five rows. After the refused commit they are resent one by one, and
    // none counts as refused.
    const copied result = copy_in_batches(source, *table, 10);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(result.refused.empty());
    EXPECT_EQ((rows_t{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}), rows("SELECT k FROM c ORDER BY k"));
}

// A row larger than the server takes in a statement is that row's error; the table goes on. (LOAD
// DATA streams its rows in packets of its own: there this limit does not apply.)
TEST_F(direct_writer, an_oversized_row_in_the_middle_is_a_record_error) {
    // LOAD DATA is turned off so that each row travels inside an INSERT statement, where the size
    // limit applies.
    db().use_local_load = false;
    mem_table source("o");
    source.column("k", VT_I4, 4).column("body", VT_BSTR, 0);
    // Row 3 has a 100,000-byte body; the others have 10 bytes.
    for (int k = 1; k <= 5; ++k) source.row({ole_variant(k), ole_variant(std::string(k == 3 ? 100000 : 10, 'x'))});
    auto table = db().create_table("o", source.schema, source.indexes);
    // The 64 KiB limit is set after the table exists, so only the copy is bound by it; 100,000
    // bytes exceed 65,536.
    db().set_max_statement_size(64 * 1024);
    // A batch of 1000 puts all five rows in one batch, so the oversized row is in the middle of
    // it.
    const copied result = copy_in_batches(source, *table, 1000);
    EXPECT_EQ(result.refused, std::vector<int64_t>{3});
    // The refused row is classed too_large, not bad_data.
    EXPECT_EQ(result.classes, std::vector<tk_error_class>{tk_error_class::too_large});
    EXPECT_EQ((rows_t{{"1"}, {"2"}, {"4"}, {"5"}}), rows("SELECT k FROM o ORDER BY k"));
}

// --- foreign keys ---------------------------------------------------------------------------

struct fk_shop {
    // Referenced by orders.cid and notes.cust through its primary key id.
    mem_table customers{"customers"};
    // Has an index led by cid, so the key on cid needs no new index.
    mem_table orders{"orders"};
    // Has no index at all, so each key column of its foreign keys needs one.
    mem_table notes{"notes"};
    fk_shop() {
        customers.column("id", VT_I4, 4, true).index("PK_customers", true, true, {"id"});
        orders.column("id", VT_I4, 4, true)
            .column("cid", VT_I4, 4)
            .index("PK_orders", true, true, {"id"})
            .index("IX_cid", false, false, {"cid", "id"});
        notes.column("cust", VT_I4, 4).column("oid", VT_I4, 4);
    }
    void create(udb_database& database) {
        for (mem_table* table : {&customers, &orders, &notes})
            database.create_table(table->name, table->schema, table->indexes);
    }
    // Four keys. FK_missing points at a table the destination lacks. FK_cust`notes has a backtick
    // in its name, which must be doubled inside a quoted identifier.
    static udb_relationships keys() {
        udb_relationships keys;
        keys.push_back(udb_relationship("FK_missing", "", "notes", "nowhere", {"cust"}, {"id"}, ""));
        keys.push_back(udb_relationship("FK_customers_orders", "", "orders", "customers", {"cid"}, {"id"}, ""));
        keys.push_back(udb_relationship("FK_cust`notes", "", "notes", "customers", {"cust"}, {"id"}, ""));
        keys.push_back(udb_relationship("FK_orders_notes", "", "notes", "orders", {"oid"}, {"id"}, ""));
        return keys;
    }
};

TEST_F(direct_writer, foreign_keys_created_and_failures_reported) {
    fk_shop shop;
    shop.create(db());
    std::vector<std::pair<std::string, std::string>> reported;
    // The sink is called once per key that could not be created, with a context naming the key and
    // the error.
    db().set_fk_error_sink([&](const std::string& context, const tk_exception& error) {
        reported.emplace_back(context, error.message);
        EXPECT_EQ(0, error.level);
    });
    // Keys that can be created are made even though another one fails.
    db().create_relationships(fk_shop::keys());

    // Only FK_missing fails; the other three are created.
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ("Foreign key 'FK_missing'", reported[0].first);
    // The key's failure says why.
    EXPECT_EQ("Can't create foreign key: the table 'nowhere' is not in the destination", reported[0].second);
    rows_t created = rows(
        "SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME "
        "FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = '" +
        db_name_ + "' AND REFERENCED_TABLE_NAME IS NOT NULL");
    // Sorted, since the catalogue's row order is not fixed.
    std::sort(created.begin(), created.end());
    EXPECT_EQ((rows_t{{"FK_cust`notes", "notes", "cust", "customers", "id"},
                      {"FK_customers_orders", "orders", "cid", "customers", "id"},
                      {"FK_orders_notes", "notes", "oid", "orders", "id"}}),
              created);
    // orders had an index led by cid: none added; notes had none: one per key column.
    EXPECT_EQ((std::vector<std::string>{"IX_cid:cid,id", "PRIMARY(unique):id"}), index_summary("orders"));
    EXPECT_EQ((std::vector<std::string>{"cust:cust", "oid:oid"}), index_summary("notes"));
    // FOREIGN_KEY_CHECKS is back at 1 after the keys are created.
    EXPECT_EQ("1", rows("SELECT @@FOREIGN_KEY_CHECKS")[0][0]);

    // Read back from the catalogue into the database's relationships.
    auto database = reopen(4);
    // Opening notes reads its foreign keys into the database's relationships.
    auto notes = database->get_table("notes", 0);
    // Only the two keys whose foreign-key table is notes are read; FK_customers_orders belongs to
    // orders.
    ASSERT_EQ(2u, database->relationships.size());
    const udb_relationship& first = database->relationships[0];
    EXPECT_EQ("FK_cust`notes", first.name);
    EXPECT_EQ("notes", first.fk_table);
    EXPECT_EQ("customers", first.pk_table);
    EXPECT_EQ(std::vector<std::string>{"cust"}, first.fk_flds);
    EXPECT_EQ(std::vector<std::string>{"id"}, first.pk_flds);
    // Reading the same table again must not add its keys a second time.
    database->get_table("notes", 0);  // read twice: no duplicates
    EXPECT_EQ(2u, database->relationships.size());
}

TEST_F(direct_writer, foreign_key_options_read_back) {
    run("CREATE TABLE par (id INT PRIMARY KEY) ENGINE=InnoDB");
    run("CREATE TABLE chi (pid INT, CONSTRAINT fk_x FOREIGN KEY (pid) REFERENCES par(id) ON DELETE CASCADE) "
        "ENGINE=InnoDB");
    auto database = reopen(4);
    database->get_table("chi", 0);
    ASSERT_EQ(1u, database->relationships.size());
    EXPECT_EQ("fk_x", database->relationships[0].name);
    // The referential action is kept as text in fk_options.
    EXPECT_EQ("ON DELETE CASCADE", database->relationships[0].fk_options);
}

// Before 5.0 the keys come from the table comment (SHOW TABLE STATUS); today's servers answer
// the statement with a comment that lists none.
TEST_F(direct_writer, old_servers_read_keys_from_table_status) {
    run("CREATE TABLE par (id INT PRIMARY KEY) ENGINE=InnoDB");
    run("CREATE TABLE chi (pid INT, CONSTRAINT fk_x FOREIGN KEY (pid) REFERENCES par(id)) ENGINE=InnoDB");
    // The engine is told it talks to a 4.1.22 server, so keys are sought in SHOW TABLE STATUS.
    engine_->set_version(sql_pack_version(4, 1, 22));
    auto database = reopen(4);
    EXPECT_NO_THROW(database->get_table("chi", 0));
    // That path finds no key in a current server's comment and raises no error.
    EXPECT_TRUE(database->relationships.empty());
}

TEST_F(direct_writer, foreign_keys_of_old_servers_and_kept_tables) {
    fk_shop shop;
    shop.create(db());
    const std::string count_keys =
        "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" + db_name_ + "'";

    // The real version is saved so the kept-table passes below run against the true server.
    const uint32_t version = engine_->version();
    // Against a server reported as 3.23.43, create_relationships creates nothing and raises
    // nothing.
    engine_->set_version(sql_pack_version(3, 23, 43));
    reopen(4)->create_relationships(fk_shop::keys());
    engine_->set_version(version);
    // Zero keys in the catalogue confirms nothing was created while the version was lowered.
    EXPECT_EQ("0", rows(count_keys)[0][0]);

    // Tables kept from an earlier run get the keys they lack, once: a second run finds them.
    for (int pass = 1; pass <= 2; ++pass) {
        // The pass number is shown on any failure inside the loop.
        SCOPED_TRACE("pass " + std::to_string(pass));
        // Pass 1 adds the three keys that can be made; pass 2 finds them present and adds none, so
        // the count stays 3.
        reopen(udb_mode_keep)->create_relationships(fk_shop::keys());
        EXPECT_EQ("3", rows(count_keys)[0][0]);
    }
}

// The sink throws tk_final_exception at the first failed key.
TEST_F(direct_writer, aborting_in_the_fk_sink_restores_the_checks) {
    fk_shop shop;
    shop.create(db());
    db().set_fk_error_sink([](const std::string&, const tk_exception&) { throw tk_final_exception(); });
    // The exception passes out of create_relationships unchanged.
    EXPECT_THROW(db().create_relationships(fk_shop::keys()), tk_final_exception);
    // Even so, FOREIGN_KEY_CHECKS is set back to 1.
    EXPECT_EQ("1", rows("SELECT @@FOREIGN_KEY_CHECKS")[0][0]);
}

// --- duplicate-key repair -------------------------------------------------------------------

struct repair_case {
    // Used as the parameter's printed name and as the test-name suffix.
    const char* name;
    bool identity;                          // column id is the identity column
    std::vector<udb_index> keys;            // source indexes
    // Source rows in order. A repeated id or code is what makes the duplicate errors.
    std::vector<std::pair<int, int>> rows;  // (id, code)
    const char* id_extra_after;             // SHOW COLUMNS Extra of id after the copy
    // Expected index_summary of table r after the copy, already sorted.
    std::vector<std::string> indexes_after;
};

// gtest prints a failing parameter with this, showing the case name instead of raw bytes.
void PrintTo(const repair_case& c, std::ostream* out) { *out << c.name; }

// The same per-test database as direct_writer, run once per repair_case.
class duplicate_repair : public direct_writer, public ::testing::WithParamInterface<repair_case> {};

TEST_P(duplicate_repair, retried_rows_are_present) {
    // The case is the value gtest passes for this instantiation.
    const repair_case& c = GetParam();
    mem_table source("r");
    // The identity flag comes from the case; the flag before it is set for every case.
    source.column("id", VT_I4, 4, true, c.identity).column("code", VT_I4, 4);
    for (const udb_index& index : c.keys) source.indexes.push_back(index);
    for (const auto& [id, code] : c.rows) source.row({ole_variant(id), ole_variant(code)});

    auto table = db().create_table("r", source.schema, source.indexes);
    // The resolver is bound to this database and table, and receives the duplicate-key errors the
    // copy meets.
    mysql_resolve_duplicates resolver(db(), *table);
    // The helper's returned list must be empty: no row may remain refused once the resolver has
    // had its turn.
    EXPECT_EQ(std::vector<std::string>{}, copy_rows(source, *table, &resolver));

    rows_t expected;
    for (const auto& [id, code] : c.rows) expected.push_back({std::to_string(id), std::to_string(code)});
    // Both sides are sorted, since the table has no row order. Duplicates such as (1,5),(1,5) must
    // appear twice on each side.
    std::sort(expected.begin(), expected.end());
    rows_t written = rows("SELECT id, code FROM r");
    std::sort(written.begin(), written.end());
    EXPECT_EQ(expected, written);
    // Whether AUTO_INCREMENT survived the repairs: "auto_increment" or "".
    EXPECT_EQ(c.id_extra_after, column_extra("r", "id"));
    EXPECT_EQ(c.indexes_after, index_summary("r"));
}

// The name generator makes each case's test name end in its name field, e.g.
// retried_rows_are_present/unique_index.
INSTANTIATE_TEST_SUITE_P(
    sequences, duplicate_repair,
    ::testing::Values(
        // The first identity value 0: the session keeps 0 as it is (NO_AUTO_VALUE_ON_ZERO), so
        // the column keeps AUTO_INCREMENT.
        repair_case{"identity_zero_first",
                    true,
                    {udb_index("PK", true, true, {"id"})},
                    {{0, 1}, {1, 2}},
                    "auto_increment",
                    {"PRIMARY(unique):id"}},
        repair_case{"identity_one_first",
                    true,
                    {udb_index("PK", true, true, {"id"})},
                    {{1, 1}, {2, 2}},
                    "auto_increment",
                    {"PRIMARY(unique):id"}},
        // No identity: the first repair does nothing, the second turns the key into an index.
        repair_case{
            "no_identity", false, {udb_index("PK", true, true, {"id"})}, {{1, 1}, {1, 2}, {2, 3}}, "", {"id:id"}},
        // The identity column is the key: AUTO_INCREMENT first, then the key.
        repair_case{"identity_key", true, {udb_index("PK", true, true, {"id"})}, {{1, 1}, {1, 2}}, "", {"id:id"}},
        // A unique index beside the identity key: both become plain indexes.
        repair_case{"unique_index",
                    true,
                    {udb_index("PK", true, true, {"id"}), udb_index("UX_code", true, false, {"code"})},
                    {{1, 5}, {2, 5}, {3, 5}},
                    "",
                    {"code:code", "id:id"}},
        // A plain index is left alone.
        repair_case{"plain_index",
                    false,
                    {udb_index("PK", true, true, {"id"}), udb_index("IX_code", false, false, {"code"})},
                    {{1, 5}, {1, 5}},
                    "",
                    {"IX_code:code", "id:id"}}),
    [](const ::testing::TestParamInfo<repair_case>& info) { return std::string(info.param.name); });

// Two writers of one table (a table copied in key ranges), each with its resolver: once one has
// made the keys plain, the other's repair of a duplicate makes nothing again and says nothing
// again (dropping the primary key a second time would fail).
TEST_F(direct_writer, a_repair_made_by_another_writer_is_not_made_again) {
    mem_table source("two");
    source.column("id", VT_I4, 4, true, true).column("code", VT_I4, 4);
    source.indexes.push_back(udb_index("PK", true, true, {"id"}));
    source.indexes.push_back(udb_index("UX_code", true, false, {"code"}));
    // One plan serves both writers. The first creates the table from it; the second only opens a
    // recordset on the same table.
    std::unique_ptr<udb_table_plan> plan = db().plan_table("two", source.schema, source.indexes);
    auto first = db().create_table(*plan);
    auto second = std::make_unique<sql_recordset>(db(), *plan);
    mysql_resolve_duplicates first_resolver(db(), *first), second_resolver(db(), *second);
    // A duplicate-key error is built by hand with 1062, so the repairs run without any row being
    // sent.
    const sql_exception duplicate("Duplicate entry", 1062);
    EXPECT_TRUE(first_resolver.handle_if(duplicate));
    EXPECT_TRUE(first_resolver.handle_if(duplicate));
    // The first resolver made two repairs and gives one notice for each.
    EXPECT_EQ(first_resolver.take_notices().size(), 2u);

    // The second resolver is told, with both flags set, that the repairs were already made
    // elsewhere.
    second_resolver.repaired_elsewhere(true, true);
    EXPECT_TRUE(second_resolver.handle_if(duplicate));
    EXPECT_TRUE(second_resolver.handle_if(duplicate));
    // Both of its duplicates are still handled, but no repair is repeated and no notice is
    // produced.
    EXPECT_TRUE(second_resolver.take_notices().empty());
    // The table ends as the first resolver left it: no AUTO_INCREMENT, and both keys plain.
    EXPECT_EQ(column_extra("two", "id"), "");
    EXPECT_EQ(index_summary("two"), (std::vector<std::string>{"code:code", "id:id"}));
}

// A resolver handles at most two duplicates in a row, and only a server's duplicate error.
TEST_F(direct_writer, third_duplicate_and_other_errors_are_not_handled) {
    mem_table source("t");
    source.column("k", VT_I4, 4);
    auto table = db().create_table("t", source.schema, source.indexes);
    mysql_resolve_duplicates resolver(db(), *table);
    const sql_exception duplicate("Duplicate entry", 1062);
    // The first two duplicates are handled.
    EXPECT_TRUE(resolver.handle_if(duplicate));
    EXPECT_TRUE(resolver.handle_if(duplicate));
    // The third is refused, and the attempt count goes back to 0.
    EXPECT_FALSE(resolver.handle_if(duplicate));
    EXPECT_EQ(0u, resolver.attempts());
    // After the reset the next duplicate is handled again.
    EXPECT_TRUE(resolver.handle_if(duplicate));  // starts again
    // A server error other than a duplicate is not handled and does not count as an attempt.
    EXPECT_FALSE(resolver.handle_if(sql_exception("Access denied", 1045)));
    EXPECT_EQ(0u, resolver.attempts());
    // A tk_exception carrying 1062, but not a sql_exception, is not handled.
    EXPECT_FALSE(resolver.handle_if(tk_exception("not a server error", 0, 1062)));
}

}  // namespace
