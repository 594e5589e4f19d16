/*
 * Checks how vexo_convertor loads and saves its settings file for each front end. Each test gets
 * its own configuration folder through XDG_CONFIG_HOME, named after the test, and runs without a
 * D-Bus session, so no keyring is available. The wizard loads every setting and saves them all
 * when it is destroyed. The agent loads only the dump options and saves nothing. A stored value of
 * the wrong kind falls back to its default and adds one warning that names the setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vexo_convertor.h"

namespace {

class converter_settings : public testing::Test {
protected:
    // Removing the previous folder makes every test start as a first run; the settings file lives
    // under this folder.
    void SetUp() override {
        home_ = testing::TempDir() + "settings_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + home_ + "'").c_str());
        // An overwrite flag of 1 replaces any XDG_CONFIG_HOME inherited from the environment.
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    std::string settings_file() { return home_ + "/Quorvane/Tessivo/settings"; }
    std::string file_text() {
        std::ifstream in(settings_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string home_;
};

TEST_F(converter_settings, first_run_defaults) {
    vexo_convertor converter(vxo_front_end::wizard);
    EXPECT_FALSE(converter.serialize(tk_regk::direction::load));  // nothing stored yet
    EXPECT_TRUE(converter.direct);
    EXPECT_FALSE(converter.mssql.sec_log);  // SQL Server authentication
    EXPECT_EQ(converter.mysql.port, "3306");
    EXPECT_EQ(converter.mysql.dump.dmp_line_br, 1);  // "\n"
    EXPECT_TRUE(converter.mysql.dump.dmp_new_ver);
    EXPECT_TRUE(converter.mysql.dump.dmp_loc_wri);
    EXPECT_TRUE(converter.mysql.dump.dmp_ins_com);
    EXPECT_TRUE(converter.mysql.dump.dmp_ins_tab);
    EXPECT_FALSE(converter.mysql.dump.dmp_ins_db);
    EXPECT_FALSE(converter.tab_def);
    EXPECT_FALSE(converter.skip_idx);
    EXPECT_EQ(converter.mode, 0);
    EXPECT_TRUE(converter.src.empty() && converter.dest.empty() && converter.mysql.host.empty() &&
                converter.mysql.user.empty() && converter.mssql.mssqlh.empty() && converter.mssql.mssqlu.empty());
}

TEST_F(converter_settings, wizard_round_trip_keeps_values_but_not_passwords) {
    {
        vexo_convertor converter(vxo_front_end::wizard);
        converter.src = "shop";
        // The leading and trailing spaces in dest must survive the round trip unchanged.
        converter.dest = " /tmp/out dir/shop.sql ";
        converter.direct = false;
        converter.tab_def = true;
        converter.mssql.sec_log = true;  // not the default
        converter.mssql.store_mssql_settings("db1", "sa", "S3cret!");
        converter.mysql.store_mysql_settings("h", "root", "pw", "3307");
        converter.mysql.dump.dmp_line_br = 2;
        converter.mysql.dump.dmp_ins_db = true;
        converter.jobs = 3;
    }  // the wizard saves at the end
    // The password appears neither as a value nor under a key named pswd.
    EXPECT_EQ(file_text().find("S3cret"), std::string::npos);
    EXPECT_EQ(file_text().find("pswd"), std::string::npos);
    vexo_convertor converter(vxo_front_end::wizard);
    EXPECT_EQ(converter.src, "shop");
    EXPECT_EQ(converter.dest, " /tmp/out dir/shop.sql ");
    EXPECT_FALSE(converter.direct);
    EXPECT_TRUE(converter.tab_def);
    EXPECT_TRUE(converter.mssql.sec_log);
    EXPECT_EQ(converter.mssql.mssqlu, "sa");
    EXPECT_EQ(converter.mssql.mssqlp, "");  // no keyring here: passwords are not kept
    EXPECT_EQ(converter.mysql.port, "3307");
    EXPECT_EQ(converter.mysql.dump.dmp_line_br, 2);
    // A line-break setting of 2 yields "\n" here as well.
    EXPECT_STREQ(converter.mysql.dump.line_break(), "\n");
    EXPECT_TRUE(converter.mysql.dump.dmp_ins_db);
    EXPECT_EQ(converter.jobs, 3);
}

TEST_F(converter_settings, agent_loads_only_dump_options_and_saves_nothing) {
    {
        vexo_convertor converter(vxo_front_end::wizard);
        converter.src = "stored";
        converter.direct = false;
        converter.mysql.dump.dmp_ins_com = false;
    }
    // The agent must leave the file exactly as it was, byte for byte.
    std::string before = file_text();
    {
        vexo_convertor agent(vxo_front_end::agent);
        // The agent ignores the stored src and direct but takes the stored dump option
        // dmp_ins_com.
        EXPECT_EQ(agent.src, "");
        EXPECT_TRUE(agent.direct);
        EXPECT_FALSE(agent.mysql.dump.dmp_ins_com);
        agent.src = "other";
        agent.mysql.host = "elsewhere";
    }
    EXPECT_EQ(file_text(), before);
}

// Each case stores one setting whose kind letter or value does not fit it, next to a well-formed
// dest.
TEST_F(converter_settings, values_of_the_wrong_kind_fall_back_to_their_defaults) {
    struct {
        const char* line;
        const char* setting;
    } cases[] = {
        {"dmp_line_br=i:abc", "dmp_line_br"},
        {"dmp_new_ver=s:yes", "dmp_new_ver"},
        {"dmp_ins_db=i:1x", "dmp_ins_db"},
        {"jobs=i:", "jobs"},
        {"port=i:3307", "port"},
        {"sec_log=i:99999999999", "sec_log"},
        {"src=i:5", "src"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Calling SetUp again clears the folder between cases.
        SetUp();
        { vexo_convertor first_run(vxo_front_end::wizard); }  // creates the folders and the file
        {
            std::ofstream out(settings_file(), std::ios::binary);
            out << "# vexo settings 1\ndest=s:kept\n" << c.line << "\n";
        }
        // The agent first: the wizard saves every setting when it ends.
        for (vxo_front_end front_end : {vxo_front_end::agent, vxo_front_end::wizard}) {
            vexo_convertor converter(front_end);
            const bool wizard = front_end == vxo_front_end::wizard;
            EXPECT_EQ(converter.mysql.dump.dmp_line_br, 1);
            EXPECT_TRUE(converter.mysql.dump.dmp_new_ver);
            EXPECT_FALSE(converter.mysql.dump.dmp_ins_db);
            EXPECT_EQ(converter.jobs, 1);
            EXPECT_EQ(converter.mysql.port, "3306");
            EXPECT_FALSE(converter.mssql.sec_log);
            EXPECT_EQ(converter.src, "");
            // dest=s:kept is well formed, so the wizard keeps it, while the agent loads no dest
            // and keeps it empty.
            EXPECT_EQ(converter.dest, wizard ? "kept" : "");
            // The agent loads only the dump options: it warns only of those.
            const bool dump_option = std::string(c.setting).rfind("dmp_", 0) == 0;
            if (wizard || dump_option) {
                // Exactly one warning, and it names the setting that was malformed.
                ASSERT_EQ(converter.settings_warnings.size(), 1u);
                EXPECT_NE(converter.settings_warnings[0].find(std::string("setting '") + c.setting + "'"),
                          std::string::npos)
                    << converter.settings_warnings[0];
            } else {
                EXPECT_TRUE(converter.settings_warnings.empty());
            }
        }
    }
}

TEST_F(converter_settings, store_mysql_settings_keeps_port_when_empty) {
    vexo_convertor converter(vxo_front_end::agent);
    // An empty port keeps the previous 3306, while a non-numeric port is stored as given.
    converter.mysql.store_mysql_settings("h", "u", "p", "");
    EXPECT_EQ(converter.mysql.port, "3306");
    converter.mysql.store_mysql_settings("h", "u", "p", "33x");
    EXPECT_EQ(converter.mysql.port, "33x");
    converter.set_mode(3);
    EXPECT_EQ(converter.mode, 3);
}

}  // namespace
