/*
 * Tests tk_regk, which keeps settings in a file under the configuration directory. The tests cover
 * values of three kinds saved and loaded again, how a bool is stored, missing values and values of
 * the wrong kind, a file it does not recognise, and secrets that must stay out of the file. Each
 * test opens a key with create() and moves values with transfer() in the save or load direction.
 * After close(), a new object on the same path reads what was saved.
 */
#include "tk_regk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class settings_store : public testing::Test {
protected:
    // Gives each test its own directory, named after the test, and removes what an earlier run
    // left there. XDG_CONFIG_HOME points at it, so the settings file is written there. With no
    // session bus address, no keyring is reachable, which the secret test expects.
    void SetUp() override {
        home_ = testing::TempDir() + "tk_regk_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + home_ + "'").c_str());
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Reads the key's file byte for byte, so tests can check what was actually written.
    std::string file_text(const tk_regk& key) {
        std::ifstream in(key.file_path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string home_;
};

using dir = tk_regk::direction;

// The inner scope saves and closes. The second object must read back the same values, including
// leading and trailing blanks, a newline and a backslash. An empty text that was saved replaces
// the "unchanged" default. The file ends up readable and writable by its owner only (mode 0600).
TEST_F(settings_store, round_trip_of_three_kinds) {
    {
        tk_regk key("Software\\Quorvane\\Tessivo");
        ASSERT_EQ(key.create(), 0);
        int32_t number = -7;
        bool flag = true;
        std::string text = "  blanks kept \n and a line\\break ";
        std::string empty;
        EXPECT_TRUE(key.transfer("n", number, dir::save));
        EXPECT_TRUE(key.transfer("f", flag, dir::save));
        EXPECT_TRUE(key.transfer("t", text, dir::save));
        EXPECT_TRUE(key.transfer("e", empty, dir::save));
        EXPECT_EQ(key.close(), 0);
    }
    tk_regk key("Software\\Quorvane\\Tessivo");
    ASSERT_EQ(key.create(), 0);
    int32_t number = 0;
    bool flag = false;
    std::string text, empty = "unchanged";
    EXPECT_TRUE(key.transfer("n", number, dir::load));
    EXPECT_TRUE(key.transfer("f", flag, dir::load));
    EXPECT_TRUE(key.transfer("t", text, dir::load));
    EXPECT_TRUE(key.transfer("e", empty, dir::load));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "  blanks kept \n and a line\\break ");
    EXPECT_EQ(empty, "");
    struct stat info {};
    ASSERT_EQ(stat(key.file_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

// An int of 2 saved under a name loads into a bool as true. Saving the bool then writes it as the
// int 1, in the file's name=kind:value form.
TEST_F(settings_store, flag_stored_as_two_reads_true_and_saves_one) {
    tk_regk key("Software\\Quorvane\\Tessivo");
    ASSERT_EQ(key.create(), 0);
    int32_t two = 2;
    key.transfer("f", two, dir::save);
    key.close();
    ASSERT_EQ(key.create(), 0);
    bool flag = false;
    EXPECT_TRUE(key.transfer("f", flag, dir::load));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(key.transfer("f", flag, dir::save));
    key.close();
    EXPECT_NE(file_text(key).find("f=i:1\n"), std::string::npos);
}

// Without create(), a transfer fails. A name that is not in the file fails to load and leaves the
// variable untouched.
TEST_F(settings_store, missing_values_and_closed_key_change_nothing) {
    tk_regk key("Software\\Quorvane\\Tessivo");
    int32_t number = 5;
    std::string text = "keep";
    EXPECT_FALSE(key.transfer("n", number, dir::save));  // not open
    ASSERT_EQ(key.create(), 0);
    EXPECT_FALSE(key.transfer("absent", number, dir::load));
    EXPECT_FALSE(key.transfer("absent", text, dir::load));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(text, "keep");
}

TEST_F(settings_store, values_of_the_wrong_kind_keep_the_default_and_warn) {
    // The cases are letters, trailing junk, an empty number, a text kind, one past the int32
    // maximum, a value far below the minimum, and a number where a text is wanted. The last case
    // is a long value, which the warning quotes cut short with "...".
    struct {
        std::string line;  // as the file holds it
        std::string warning;
    } cases[] = {
        {"n=i:abc", "Warning: setting 'n' holds \"i:abc\", not a number; its default is used."},
        {"n=i:12x", "Warning: setting 'n' holds \"i:12x\", not a number; its default is used."},
        {"n=i:", "Warning: setting 'n' holds \"i:\", not a number; its default is used."},
        {"n=s:12", "Warning: setting 'n' holds \"s:12\", not a number; its default is used."},
        {"n=i:2147483648", "Warning: setting 'n' holds \"i:2147483648\", a number out of range; its default is used."},
        {"n=i:-99999999999999999999",
         "Warning: setting 'n' holds \"i:-99999999999999999999\", a number out of range; its default is used."},
        {"t=i:7", "Warning: setting 't' holds \"i:7\", not a text; its default is used."},
        {"n=s:\\x1B[31m" + std::string(60, 'z'), "Warning: setting 'n' holds \"s:\\x1B[31m" + std::string(32, 'z') +
                                                     "...\", not a number; its default is used."},
    };
    tk_regk probe("Software\\Quorvane\\Tessivo");
    ASSERT_EQ(probe.create(), 0);
    probe.close();
    // Each case writes the header line, a valid "ok" and one bad line. It then opens a fresh key,
    // so the first warning comes from this file. Loading the bad value as an int, a bool or a text
    // fails and keeps each default, while "ok" still loads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        { std::ofstream(probe.file_path(), std::ios::binary) << "# vexo settings 1\nok=i:5\n" << c.line << "\n"; }
        // The temporary stream above is closed at the end of its statement, so the file is
        // complete before this key reads it.
        tk_regk key("Software\\Quorvane\\Tessivo");
        ASSERT_EQ(key.create(), 0);
        int32_t number = 3;
        bool flag = true;
        std::string text = "default";
        EXPECT_FALSE(key.transfer("n", number, dir::load));
        EXPECT_FALSE(key.transfer("n", flag, dir::load));
        EXPECT_FALSE(key.transfer("t", text, dir::load));
        EXPECT_EQ(number, 3);
        EXPECT_TRUE(flag);
        EXPECT_EQ(text, "default");
        EXPECT_TRUE(key.transfer("ok", number, dir::load));  // the others still load
        EXPECT_EQ(number, 5);
        ASSERT_FALSE(key.warnings().empty());
        EXPECT_EQ(key.warnings().front(), c.warning);
    }
}

// A file without the expected header is reported as damaged by create(). Later saves and close()
// leave its bytes as they were.
TEST_F(settings_store, damaged_file_is_reported_and_left_alone) {
    tk_regk key("Software\\Quorvane\\Tessivo");
    ASSERT_EQ(key.create(), 0);
    key.close();
    { std::ofstream(key.file_path(), std::ios::binary) << "<xml>not ours</xml>\n"; }
    ASSERT_EQ(key.create(), 0);
    EXPECT_TRUE(key.damaged());
    std::string text = "new";
    key.transfer("t", text, dir::save);
    key.close();
    EXPECT_EQ(file_text(key), "<xml>not ours</xml>\n");
}

// With no keyring, transfer_secret fails in both directions. The saved secret appears nowhere in
// the file, and a load keeps the caller's value.
TEST_F(settings_store, secrets_never_reach_the_file) {
    tk_regk key("Software\\Quorvane\\Tessivo");
    ASSERT_EQ(key.create(), 0);
    std::string secret = "S3cret!";
    EXPECT_FALSE(key.transfer_secret("pswd", secret, dir::save));  // no keyring here: not kept
    std::string user = "sa";
    key.transfer("user", user, dir::save);
    key.close();
    EXPECT_EQ(file_text(key).find("S3cret"), std::string::npos);
    ASSERT_EQ(key.create(), 0);
    std::string loaded = "before";
    EXPECT_FALSE(key.transfer_secret("pswd", loaded, dir::load));
    EXPECT_EQ(loaded, "before");
}

}  // namespace
