// The engine, the literals and the column and index chunks against a real MariaDB server (the
// CTest fixture mysql_server).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "mariadb_test_env.h"
#include "sql_builder.h"
#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_init.h"
#include "sql_util.h"

namespace {

using texts = std::vector<std::string>;

// One connected engine and a scratch database per test.
class sql_server_test : public testing::Test {
protected:
    mariadb_test_env env = mariadb_test_env::load();
    sql_engine engine;
    // The process id in the name keeps test processes running at the same time on one server out
    // of each other's databases.
    std::string database = "vxo_sql_test_" + std::to_string(getpid());

    // Any leftover database of this name is dropped before the create, so a run that died before
    // TearDown cannot make CREATE DATABASE fail; the assertion stops the test if the database is
    // still missing.
    void SetUp() override {
        engine.connect(env.host, env.user, env.password, env.port);
        engine.execute("DROP DATABASE IF EXISTS " + engine.quote_name(database));
        engine.execute("CREATE DATABASE " + engine.quote_name(database));
        ASSERT_TRUE(engine.is_db_exist(database));
    }
    void TearDown() override {
        // The drop is only tried on a live connection; a database left behind this way is dropped
        // by the next SetUp of the same name.
        if (engine.is_connected()) engine.execute("DROP DATABASE IF EXISTS " + engine.quote_name(database));
    }

    // Rows of a query: each cell as its bytes, or "<NULL>" for NULL.
    std::vector<texts> rows(const std::string& statement) {
        // The "<NULL>" marker lets a test tell a NULL cell from an empty string.
        return mariadb_test_env::rows(engine.connection(), statement, "<NULL>");
    }
    // The at() calls throw when the query returns no row or no column, so the test fails instead
    // of reading out of range.
    std::string value(const std::string& statement) { return rows(statement).at(0).at(0); }

    // CREATE TABLE from the chunks of a schema and indexes, as the writers join them.
    std::string create_table(const std::string& name, const udb_schema& fields, const udb_indexes& indexes) {
        // auto_column is shared by both initializers; the schema initializer runs first because
        // the index initializer is built from its schema() and names_map().
        std::string auto_column;
        sql_schema_initializer schema_init(name, fields, indexes, auto_column);
        texts chunks;
        schema_init.get_init_chunks(chunks);
        sql_indexes_initializer index_init(schema_init.schema(), indexes, auto_column, schema_init.names_map());
        index_init.get_init_chunks(chunks);
        std::string statement = "CREATE TABLE " + engine.quote_name(database) + "." + engine.quote_name(name) + " (";
        // Column chunks come before index chunks and are joined with ", ", e.g. chunks {A, B, K}
        // give "(A, B, K)".
        for (size_t chunk_idx = 0; chunk_idx < chunks.size(); ++chunk_idx)
            statement += (chunk_idx ? ", " : "") + chunks[chunk_idx];
        // Engine clause and charset come from the engine, so the table uses the connection's
        // character set.
        statement += ") " + engine.table_type_clause("InnoDB") + " DEFAULT CHARSET=" + engine.charset_name();
        engine.execute(statement);
        // The statement is returned so a failing test can print what was sent.
        return statement;
    }
};

TEST_F(sql_server_test, connection_version_charset_and_session_mode) {
    EXPECT_TRUE(engine.is_connected());
    const std::string info = mysql_get_server_info(engine.connection());
    // The engine's version must equal the client library's own server string parsed by
    // sql_parse_version.
    EXPECT_EQ(engine.version(), sql_parse_version(info));
    EXPECT_GE(engine.version(), 0x0A0000u);  // the test server is MariaDB 10 or later
    EXPECT_TRUE(engine.is_innodb());
    // Both sides of the connection must be utf8mb4, which the byte-for-byte literal test relies on
    // for 4-byte characters.
    EXPECT_EQ(value("SELECT @@character_set_connection"), "utf8mb4");
    EXPECT_EQ(value("SELECT @@character_set_client"), "utf8mb4");
    // Today's servers refuse what they would change.
    EXPECT_EQ(value("SELECT @@SESSION.sql_mode"), "NO_AUTO_VALUE_ON_ZERO,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO");

    // connect again: the first connection is closed first.
    const std::string first_id = value("SELECT CONNECTION_ID()");
    // Connecting again on the same engine must end the old session: the new CONNECTION_ID differs
    // and the old ID is gone from PROCESSLIST.
    engine.connect(env.host, env.user, env.password, env.port);
    EXPECT_NE(value("SELECT CONNECTION_ID()"), first_id);
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + first_id), "0");
}

TEST_F(sql_server_test, errors_carry_the_server_error_number) {
    try {
        engine.create_db(database);  // exists already
        FAIL() << "no exception";
    } catch (const sql_exception& e) {
        // Server errors arrive as the server's error number OR'd with 0x400000, e.g. 0x400000 |
        // 1007 = 4195311, with level 0 and the server's message, which names the database.
        EXPECT_EQ(e.code, 0x400000 | 1007);
        EXPECT_EQ(e.level, 0);
        EXPECT_NE(e.message.find(database), std::string::npos);
    }
    // is_db_exist answers false for a missing database, while open_db and db_delete below throw
    // for it.
    EXPECT_FALSE(engine.is_db_exist(database + "_missing"));
    try {
        engine.open_db(database + "_missing", 4);
        FAIL() << "no exception";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 0x400000 | 1049);
    }
    try {
        engine.db_delete(database + "_missing");
        FAIL() << "no exception";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 0x400000 | 1008);
    }
    try {
        // A wrong password makes connect throw; 0x400000 | 1045 = 4194304 + 1045 = 4195349, and
        // the message must not echo the password.
        engine.connect(env.host, env.user, env.password + "x", env.port);
        FAIL() << "no exception";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 4195349);  // 1045, access denied
        EXPECT_EQ(e.message.find(env.password), std::string::npos);
    }
    // A failed connect leaves the engine disconnected, so the test connects again to let TearDown
    // drop the database.
    EXPECT_FALSE(engine.is_connected());
    engine.connect(env.host, env.user, env.password, env.port);
}

TEST_F(sql_server_test, database_names_with_backticks) {
    // is_db_exist and db_delete take the raw name with its backtick, so they must find and drop
    // the database that the quoted CREATE made.
    const std::string odd = database + "`odd";
    engine.execute("CREATE DATABASE " + engine.quote_name(odd));
    EXPECT_TRUE(engine.is_db_exist(odd));
    engine.db_delete(odd);
    EXPECT_FALSE(engine.is_db_exist(odd));
}

std::string every_byte_text(size_t length) {
    // Every awkward byte, UTF-8 text of 1 to 4 bytes per character.
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL and everything after it; a plain char literal would end
    // the std::string at the \0.
    static const std::string pattern = "'\\\0\n\r\x1A\"`;%_ Grüße 😀 abc"s;
    std::string text;
    text.reserve(length + pattern.size());
    while (text.size() < length) text += pattern;
    return text;
}

TEST_F(sql_server_test, awkward_literals_read_back_byte_for_byte) {
    engine.execute("CREATE TABLE " + engine.quote_name(database) +
                   ".t (id INT PRIMARY KEY, txt LONGTEXT NULL, bin LONGBLOB NULL) DEFAULT CHARSET=utf8mb4");
    // Both columns are nullable and size 0, so the NULL case expects a NULL cell back, not an
    // empty string.
    const t_ftd txt_col(0, "txt", VT_BSTR, false, false);
    const t_ftd bin_col(0, "bin", VT_BLOB, false, false);

    std::vector<uint8_t> big_binary(5 * 1024 * 1024);
    // Within each block of 256, byte_idx * 7 hits all 256 byte values, and byte_idx / 256 shifts
    // each block, so every byte value appears and the data does not repeat every 256 bytes.
    for (size_t byte_idx = 0; byte_idx < big_binary.size(); ++byte_idx)
        big_binary[byte_idx] = static_cast<uint8_t>(byte_idx * 7 + byte_idx / 256);

    struct round_trip {
        const char* label;
        ole_variant text;
        ole_variant binary;
        std::string expected_text;  // "<NULL>" for NULL
        std::string expected_binary;
    };
    using namespace std::string_literals;
    const std::string big_text = every_byte_text(5 * 1024 * 1024);
    const std::vector<round_trip> cases = {
        {"apostrophe", ole_variant("O'Brien"), ole_variant(std::vector<uint8_t>{'\''}), "O'Brien", "'"},
        {"backslash", ole_variant("C:\\dir\\"), ole_variant(std::vector<uint8_t>{'\\', 'n'}), "C:\\dir\\", "\\n"},
        {"NUL", ole_variant("a\0b\0"s), ole_variant(std::vector<uint8_t>{0, 0, 1}), "a\0b\0"s, "\0\0\x01"s},
        {"line breaks", ole_variant("l1\nl2\r\nend\x1A"), ole_variant(std::vector<uint8_t>{'\n', '\r', 0x1A}),
         "l1\nl2\r\nend\x1A", "\n\r\x1A"},
        {"non-ASCII", ole_variant("Grüße, Ελλάδα, 日本"), ole_variant(std::vector<uint8_t>{0xC3, 0xBC, 0xFF}),
         "Grüße, Ελλάδα, 日本", "\xC3\xBC\xFF"},
        {"emoji", ole_variant("😀👍🏽"), ole_variant(std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80}),
         "😀👍🏽", "\xF0\x9F\x98\x80"},
        {"empty", ole_variant(""), ole_variant(std::vector<uint8_t>{}), "", ""},
        {"NULL", ole_variant(), ole_variant::make_null(), "<NULL>", "<NULL>"},
        {"5 MB", ole_variant(big_text), ole_variant(big_binary), big_text,
         std::string(big_binary.begin(), big_binary.end())},
    };
    int id = 0;
    for (const round_trip& c : cases) {
        SCOPED_TRACE(c.label);
        ++id;
        // The literals from get_fld_append_str are pasted into the statement as they are, so any
        // byte left unescaped would change or break the INSERT.
        engine.execute("INSERT INTO " + engine.quote_name(database) + ".t VALUES (" + std::to_string(id) + ", " +
                       get_fld_append_str(c.text, txt_col) + ", " + get_fld_append_str(c.binary, bin_col) + ")");
        texts got =
            rows("SELECT txt, bin FROM " + engine.quote_name(database) + ".t WHERE id = " + std::to_string(id)).at(0);
        // EXPECT_TRUE on == keeps gtest from printing two 5 MB values on failure; only the size
        // read back is shown.
        EXPECT_TRUE(got[0] == c.expected_text) << "text differs, " << got[0].size() << " bytes";
        EXPECT_TRUE(got[1] == c.expected_binary) << "binary differs, " << got[1].size() << " bytes";
    }
}

TEST_F(sql_server_test, dates_numbers_and_identity_zero_read_back) {
    const std::string table = engine.quote_name(database) + ".d";
    engine.execute("CREATE TABLE " + table +
                   " (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, dt DATETIME NOT NULL, d DATE NULL, tm TIME NULL, "
                   "c19 CHAR(19) NULL, r8 DOUBLE NULL, r4 FLOAT NULL, cy DECIMAL(19,4) NULL)");
    // Reserved 1 makes dt a DATETIME and reserved 2 makes d a DATE, as the every-type table shows;
    // dt is NOT NULL with an empty default.
    const t_ftd dt_col(16, "dt", VT_DATE, true, false, ole_variant(), 1);
    const t_ftd nullable_date(16, "d", VT_DATE, false, false, ole_variant(), 2);
    ole_systemtime noon{};
    noon.wHour = 12;
    noon.wMinute = 30;
    noon.wSecond = 5;
    ole_systemtime day{};
    day.wYear = 2005;
    day.wMonth = 12;
    day.wDay = 31;

    // The literals of servers before 5.6.4, under the session mode those servers get.
    engine.execute("SET SESSION sql_mode='NO_AUTO_VALUE_ON_ZERO'");
    // The rest must hold exactly six literals in column order: d, tm, c19, r8, r4 and cy.
    auto insert = [&](int id, const std::string& dt, const std::string& rest) {
        engine.execute("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", " + dt + ", " + rest + ")");
    };
    // A time alone into DATETIME and TIME; a NULL date into a NOT NULL DATETIME without default
    // gets "" which the session turns into the zero date; a date kind 0 text into CHAR(19).
    insert(0, get_fld_append_str(ole_variant(noon), dt_col),
           get_fld_append_str(ole_variant(day), nullable_date) + ", " +
               get_fld_append_str(ole_variant(noon), nullable_date) + ", " + to_mysql_str("12:30:05", VT_DATE) + ", " +
               get_fld_append_str(ole_variant(0.1), t_ftd(8, "r8", VT_R8, false, false)) + ", " +
               get_fld_append_str(ole_variant(0.1f), t_ftd(4, "r4", VT_R4, false, false)) + ", " +
               get_fld_append_str(ole_variant(ole_cy{-922337203685477LL * 10000 - 5808}),
                                  t_ftd(8, "cy", VT_CY, false, false)));
    // Row 1 writes an empty variant into the NOT NULL DATETIME and NULL into d, tm, c19 and cy,
    // while 1/3 and 16777215 check exact number round trips.
    insert(1, get_fld_append_str(ole_variant(), dt_col),
           "NULL, NULL, NULL, " + get_fld_append_str(ole_variant(1.0 / 3.0), t_ftd(8, "r8", VT_R8, false, false)) +
               ", " + get_fld_append_str(ole_variant(16777215.0f), t_ftd(4, "r4", VT_R4, false, false)) + ", NULL");
    // FLOAT is shown with 6 digits; as DOUBLE it shows every bit it holds.
    auto got = rows("SELECT id, dt, d, tm, c19, r8, CAST(r4 AS DOUBLE), cy FROM " + table + " ORDER BY id");
    // ORDER BY id fixes the row order that the indexes below depend on.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], "0");  // an identity value 0 stays 0
    EXPECT_EQ(got[0][1], "0000-00-00 12:30:05");
    EXPECT_EQ(got[0][2], "2005-12-31");
    // The noon value written through nullable_date is a zero-date datetime text, and the TIME
    // column keeps only 12:30:05.
    EXPECT_EQ(got[0][3], "12:30:05");
    // c19 is CHAR(19), so the time-only text keeps its zero-date prefix as plain characters.
    EXPECT_EQ(got[0][4], "0000-00-00 12:30:05");
    // The == comparisons after strtod require the text to carry enough digits to rebuild the exact
    // double.
    EXPECT_EQ(std::strtod(got[0][5].c_str(), nullptr), 0.1);
    EXPECT_EQ(std::strtod(got[0][6].c_str(), nullptr), static_cast<double>(0.1f));
    // cy was -922337203685477 * 10000 - 5808 = -9223372036854775808, the smallest 64-bit value,
    // which scale 4 shows as -922337203685477.5808.
    EXPECT_EQ(got[0][7], "-922337203685477.5808");
    EXPECT_EQ(got[1][1], "0000-00-00 00:00:00");
    EXPECT_EQ(std::strtod(got[1][5].c_str(), nullptr), 1.0 / 3.0);
    // 16777215 is 2^24 - 1, the largest integer a float holds exactly, so it must come back with
    // no rounding at all.
    EXPECT_EQ(std::strtod(got[1][6].c_str(), nullptr), 16777215.0);
}

TEST_F(sql_server_test, create_table_with_every_type) {
    struct column_case {
        const char* name;
        uint16_t vartype;
        uint32_t size;
        // reserved picks the date kind for VT_DATE, packs precision and scale for VT_DECIMAL
        // (0x1204 gives 18 and 4, 0 gives double), and holds sql_guid_mark for a GUID column.
        uint32_t reserved;
        const char* shown;  // the column type the server shows
    };
    const column_case columns[] = {
        {"i1", VT_I1, 1, 0, "tinyint(4)"},
        {"ui1", VT_UI1, 1, 0, "tinyint(3) unsigned"},
        {"i2", VT_I2, 2, 0, "smallint(6)"},
        {"ui2", VT_UI2, 2, 0, "smallint(5) unsigned"},
        {"i4", VT_I4, 4, 0, "int(11)"},
        {"int", VT_INT, 4, 0, "int(11)"},
        {"ui4", VT_UI4, 4, 0, "int(10) unsigned"},
        {"uint", VT_UINT, 4, 0, "int(10) unsigned"},
        {"i8", VT_I8, 8, 0, "bigint(20)"},
        {"ui8", VT_UI8, 8, 0, "bigint(20) unsigned"},
        {"r4", VT_R4, 4, 0, "float"},
        {"r8", VT_R8, 8, 0, "double"},
        {"cy", VT_CY, 8, 0, "decimal(19,4)"},
        {"dec", VT_DECIMAL, 19, 0x1204, "decimal(18,4)"},
        {"dec0", VT_DECIMAL, 19, 0, "double"},
        {"bool", VT_BOOL, 2, 0, "bit(1)"},
        {"date0", VT_DATE, 16, 0, "char(19)"},
        {"date1", VT_DATE, 16, 1, "datetime"},
        {"date2", VT_DATE, 16, 2, "date"},
        {"date3", VT_DATE, 16, 3, "time"},
        {"s50", VT_BSTR, 50, 0, "varchar(50)"},
        {"s300", VT_BSTR, 300, 0, "varchar(300)"},  // today's servers: VARCHAR keeps its keys
        {"s70000", VT_BSTR, 70000, 0, "mediumtext"},
        {"s0", VT_BSTR, 0, 0, "longtext"},
        {"b10", VT_BLOB, 10, 0, "varbinary(10)"},
        {"b300", VT_BLOB, 300, 0, "varbinary(300)"},
        {"b70000", VT_BLOB, 70000, 0, "longblob"},
        {"b0", VT_BLOB, 0, 0, "longblob"},
        {"guid", VT_BLOB, 0, sql_guid_mark, "binary(16)"},
    };
    udb_schema fields(true);
    for (const column_case& c : columns)
        fields.push_back(std::make_unique<t_ftd>(c.size, c.name, c.vartype, false, false, ole_variant(), c.reserved));
    // The index whose third argument is true shows up as PRIMARY KEY on guid; ix is a plain key on
    // two columns.
    udb_indexes indexes{udb_index("pk", true, true, {"guid"}), udb_index("ix", false, false, {"s50", "date1"})};
    // The backtick in the table name checks quoting in both the chunks and the statement.
    create_table("every`type", fields, indexes);

    // A backtick needs no escaping inside a string literal, so TABLE_NAME is compared with the raw
    // name, while the database name goes through sql_escape_text.
    auto got = rows("SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                    sql_escape_text(database) + "' AND TABLE_NAME = 'every`type' ORDER BY ORDINAL_POSITION");
    // Counts are asserted first, so the loop indexes columns[] only within range, in
    // ORDINAL_POSITION order.
    ASSERT_EQ(got.size(), std::size(columns));
    for (size_t column_idx = 0; column_idx < got.size(); ++column_idx) {
        SCOPED_TRACE(columns[column_idx].name);
        EXPECT_EQ(got[column_idx][0], columns[column_idx].name);
        // Types show this server's display widths; b10, s300, b300 and b70000 differ from what
        // get_native_type returns for those sizes, so the chunks here are not plain
        // get_native_type output.
        EXPECT_EQ(got[column_idx][1], columns[column_idx].shown);
    }
    // SHOW CREATE TABLE needs the name in backticks with the inner backtick doubled; column 1 of
    // its row holds the statement.
    const std::string shown = rows("SHOW CREATE TABLE " + engine.quote_name(database) + ".`every``type`").at(0).at(1);
    EXPECT_NE(shown.find("PRIMARY KEY (`guid`)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("KEY `ix` (`s50`,`date1`)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ENGINE=InnoDB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("CHARSET=utf8mb4"), std::string::npos) << shown;

    // A GUID value lands in its 16 bytes.
    engine.execute("INSERT INTO " + engine.quote_name(database) + ".`every``type` (guid) VALUES (" +
                   to_mysql_str("{guid '{00112233-4455-6677-8899-AABBCCDDEEFF}'}", VT_BLOB) + ")");
    // HEX returns the 16 stored bytes in order, and they match the GUID digits in written order,
    // so the literal keeps that order with no byte swapping.
    EXPECT_EQ(value("SELECT HEX(guid) FROM " + engine.quote_name(database) + ".`every``type`"),
              "00112233445566778899AABBCCDDEEFF");
}

TEST_F(sql_server_test, forty_indexes_and_an_unindexed_identity) {
    udb_schema fields(true);
    udb_indexes indexes;
    // The fifth argument is true only for id, and no index in the list names id; the index on id
    // counted below comes from the writers.
    fields.push_back(std::make_unique<t_ftd>(4, "id", VT_I4, false, true));
    for (int column_idx = 0; column_idx < 40; ++column_idx) {
        std::string name = "c" + std::to_string(column_idx);
        fields.push_back(std::make_unique<t_ftd>(250, name, VT_BSTR, false, false));
        // Each of the 40 columns gets a one-column index named ix plus its number, with the second
        // argument alternating true and false.
        indexes.emplace_back("ix" + std::to_string(column_idx), column_idx % 2 == 0, false,
                             std::vector<std::string>{name});
    }
    // Two key columns of 250 characters: 500, the largest key written.
    indexes[0].fields.push_back("c1");
    create_table("wide", fields, indexes);
    // DISTINCT folds the two STATISTICS rows of the two-column ix0 into one name.
    auto keys = rows("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                     sql_escape_text(database) + "' AND TABLE_NAME = 'wide'");
    // Today's server takes every one of the 40 and the index for the identity column; for a
    // server before 5.6.4 only 31 of the 40 are written.
    EXPECT_EQ(keys.size(), 41u);
    // The old-dialect plan is built without a server, so the old limit is checked by counting
    // chunks: 32 = 31 + 1, just as 41 here is 40 + 1.
    const auto old_plan =
        sql_plan_table(sql_dialect::of_version(sql_ver_3_23_44, true), "wide", fields, indexes, false);
    EXPECT_EQ(old_plan->index_chunks.size(), 32u);
    // The index named id covers the identity column alone, so STATISTICS holds one row for it.
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                    sql_escape_text(database) + "' AND TABLE_NAME = 'wide' AND INDEX_NAME = 'id'"),
              "1");
    // Only c0 is given, so id takes the next automatic value, 1.
    engine.execute("INSERT INTO " + engine.quote_name(database) + ".wide (c0) VALUES ('x')");
    EXPECT_EQ(value("SELECT id FROM " + engine.quote_name(database) + ".wide"), "1");
}

}  // namespace
