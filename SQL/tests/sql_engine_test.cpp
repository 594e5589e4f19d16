// The engine's reading of server versions and the dialect that follows from them.
#include "sql_engine.h"

#include <gtest/gtest.h>

#include "sql_exception.h"
#include "sql_validators.h"

namespace {

// One row per server version text: the expected packed version, quoting, InnoDB, table-type
// keyword, charset, and whether set_server_info refuses the authentication.
struct version_case {
    const char* text;
    bool b_password;
    uint32_t packed;
    bool b_backticks;
    bool b_innodb;
    const char* table_type_keyword;
    const char* charset;
    bool b_auth_refused;
};

// The packed value is major, minor and patch in one byte each: "3.23.43" gives 0x03, 0x17 (23) and
// 0x2B (43). Text after the patch number, such as "-log" or "-MariaDB-...", is ignored.
// Neighbouring rows bracket each threshold: backticks from 3.23.6, InnoDB from 3.23.44, ENGINE=
// from 4.0.18, utf8 from 4.1.1 and utf8mb4 from 5.5.3.
const version_case version_cases[] = {
    {"3.23.5", false, 0x031705, false, false, "TYPE=", "", false},
    {"3.23.6-log", false, 0x031706, true, false, "TYPE=", "", false},
    {"3.23.43", false, 0x03172B, true, false, "TYPE=", "", false},
    {"3.23.44-nt", false, 0x03172C, true, true, "TYPE=", "", false},
    {"4.0.17", false, 0x040011, true, true, "TYPE=", "", false},
    {"4.0.18", false, 0x040012, true, true, "ENGINE=", "", false},
    {"4.1.0", false, 0x040100, true, true, "ENGINE=", "", false},
    {"4.1.0-alpha", true, 0x040100, true, true, "ENGINE=", "", true},
    {"4.1.1", true, 0x040101, true, true, "ENGINE=", "utf8", false},
    {"5.5.2", true, 0x050502, true, true, "ENGINE=", "utf8", false},
    {"5.5.3", true, 0x050503, true, true, "ENGINE=", "utf8mb4", false},
    {"8.0.36", true, 0x080024, true, true, "ENGINE=", "utf8mb4", false},
    {"10.11.19-MariaDB-0+deb12u1", true, 0x0A0B13, true, true, "ENGINE=", "utf8mb4", false},
};

TEST(sql_engine, version_texts_give_packed_versions_and_dialects) {
    for (const version_case& c : version_cases) {
        SCOPED_TRACE(c.text);
        sql_engine engine;
        if (c.b_auth_refused) {
            // The checks below also run after a throw, so the version and dialect must already be
            // stored when the exception is raised (row "4.1.0-alpha").
            EXPECT_THROW(engine.set_server_info(c.text, c.b_password), sql_auth_not_supported_exception);
        } else {
            EXPECT_NO_THROW(engine.set_server_info(c.text, c.b_password));
        }
        EXPECT_EQ(engine.version(), c.packed);
        EXPECT_EQ(engine.uses_backticks(), c.b_backticks);
        EXPECT_EQ(engine.is_innodb(), c.b_innodb);
        EXPECT_EQ(engine.table_type_keyword(), c.table_type_keyword);
        EXPECT_EQ(engine.charset_name(), c.charset);
        // The validator family follows the version.
        auto validator = engine.create_fn_validator(udb_schema(true));
        if (c.b_backticks)
            EXPECT_NE(dynamic_cast<sql_new_fn_validator*>(validator.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<sql_old_fn_validator*>(validator.get()), nullptr);
    }
}

TEST(sql_engine, refused_version_texts_and_empty_text) {
    sql_engine engine;
    // Text with fewer than three numbers, or with no leading digit, is refused by an assertion
    // rather than parsed as zero.
    EXPECT_THROW(sql_parse_version("5.1"), tk_mail_assertion);
    EXPECT_THROW(sql_parse_version("MariaDB"), tk_mail_assertion);
    EXPECT_THROW(engine.set_server_info("x5.1.2", false), tk_mail_assertion);
    engine.set_version(0x031706);
    // An empty text leaves the version set earlier unchanged, even with the password flag set.
    engine.set_server_info("", true);  // no text: the version stays
    EXPECT_EQ(engine.version(), 0x031706u);
}

TEST(sql_engine, auth_exception_carries_level_1_code_0) {
    sql_auth_not_supported_exception refused;
    EXPECT_EQ(refused.level, 1);
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.message,
              "The program does not support authentication protocol requested by server. See "
              "'Troubleshooting' article of the product documentation.");
    sql_exception failed("Access denied", 1045);
    // The server error number 1045 comes out as 4195349, which is 1045 plus 0x400000, at level 0.
    EXPECT_EQ(failed.code, 4195349);
    EXPECT_EQ(failed.level, 0);
    EXPECT_EQ(failed.message, "Access denied");
}

TEST(sql_engine, is_single_instance_and_starts_cleared) {
    // instance() throws while no engine exists. A second engine is refused and leaves the first
    // one registered.
    EXPECT_THROW(sql_engine::instance(), tk_mail_assertion);
    sql_engine engine;
    EXPECT_EQ(&sql_engine::instance(), &engine);
    EXPECT_THROW(sql_engine second, tk_mail_assertion);
    EXPECT_EQ(&sql_engine::instance(), &engine);
    EXPECT_EQ(engine.version(), 0u);
    EXPECT_FALSE(engine.is_innodb());
    EXPECT_FALSE(engine.is_connected());
    EXPECT_FALSE(engine.is_db_exist("mysql"));  // no connection: nothing exists
}

TEST(sql_engine, set_version_for_dumps) {
    sql_engine engine;
    // set_version alone does not set InnoDB at 3.23.44, unlike set_server_info with the same
    // version in the table above; 10.11.0 does set it.
    engine.set_version(0x03172C);  // the wizard's "new servers": the InnoDB flag follows a connection only
    EXPECT_FALSE(engine.is_innodb());
    EXPECT_EQ(engine.table_type_clause("MyISAM"), "TYPE=MyISAM");
    engine.set_version(0x0A0B00);  // a current server: InnoDB, ENGINE=
    EXPECT_TRUE(engine.is_innodb());
    EXPECT_EQ(engine.table_type_clause("InnoDB"), "ENGINE=InnoDB");
}

TEST(sql_engine, quote_name_doubles_backticks_from_3_23_6) {
    sql_engine engine;
    // Version 0 predates backticks, so the name is left bare, backtick included.
    EXPECT_EQ(engine.quote_name("my`table"), "my`table");  // version 0: bare
    engine.set_version(0x031706);
    EXPECT_EQ(engine.quote_name("my`table"), "`my``table`");
    // Each backtick is doubled inside the enclosing pair: two backticks become six.
    EXPECT_EQ(engine.quote_name("``"), "``````");
    EXPECT_EQ(engine.quote_name("a b"), "`a b`");
    EXPECT_EQ(sql_quote_name("x", false), "x");
}

}  // namespace
