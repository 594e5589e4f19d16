// The validator base: acceptance rules and safe replacement names.
#include "udb_validator.h"

#include <gtest/gtest.h>

#include "tk_util.h"
#include "udb_test_util.h"

namespace {

// The limit of 10 is counted in characters, not bytes: the twenty-byte name of ten two-byte
// characters passes, while eleven ASCII characters do not. Taken names match with case ignored,
// any listed character refuses the name, and the empty name passes.
TEST(UdbValidator, Acceptance) {
    udb_validator validator(10);
    validator.taken_names = {"Order"};
    validator.invalid_chars = {'.', '/'};
    struct {
        std::string name;
        bool acceptable;
    } cases[] = {
        {"orders", true},
        {"0123456789", true},
        {"0123456789a", false},  // 11 characters
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         true},            // 10 characters, 20 bytes
        {"ORDER", false},  // taken, case ignored
        {"a.b", false},
        {"a/b", false},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validator.is_acceptable(c.name), c.acceptable);
    }
    validator.generated_names = {"Dup"};
    // is_duplicated looks in generated_names with case ignored; "Dup2" does not match because the
    // names must be equal as a whole.
    EXPECT_TRUE(validator.is_duplicated("DUP"));
    EXPECT_FALSE(validator.is_duplicated("Dup2"));
}

TEST(UdbValidator, SafeNamesWithLimit) {
    const std::string long_name(70, 'n');
    udb_validator validator(64);
    // With a limit of 64, a name is cut to 63 characters.
    EXPECT_EQ(validator.get_safe_name(long_name), std::string(63, 'n'));
    EXPECT_EQ(validator.get_safe_name("orders"), "orders");

    validator.taken_names.push_back(std::string(63, 'n'));
    // When the cut name is taken, the name is cut to 58 characters and a five-digit counter
    // starting at 00000 is added, giving 63 characters.
    EXPECT_EQ(validator.get_safe_name(long_name), std::string(58, 'n') + "00000");
    validator.generated_names.push_back(std::string(58, 'n') + "00000");
    validator.taken_names.push_back(std::string(58, 'n') + "00001");
    // The counter skips candidates found among both generated and taken names: 00000 is generated
    // and 00001 is taken, so 00002 is used.
    EXPECT_EQ(validator.get_safe_name(long_name), std::string(58, 'n') + "00002");

    // A refused name of max_len - 5 characters keeps its length before the counter.
    const std::string name_59(59, 'm');
    validator.taken_names.push_back(name_59);
    EXPECT_EQ(validator.get_safe_name(name_59), name_59 + "00000");
    const std::string name_60(60, 'k');
    validator.taken_names.push_back(name_60);
    // A 60-character name is cut to 58 characters before the counter, the same as the 70-character
    // name.
    EXPECT_EQ(validator.get_safe_name(name_60), std::string(58, 'k') + "00000");
}

TEST(UdbValidator, SafeNamesNeverCutInsideACharacter) {
    // A limit of 8 leaves 7 characters, as in the 64 and 63 case above.
    udb_validator validator(8);
    const std::string e_acute = "\xC3\xA9";
    std::string name;
    for (int i = 0; i < 12; ++i) name += e_acute;
    const std::string safe = validator.get_safe_name(name);
    // Seven two-byte characters, 14 bytes: the cut falls on a character boundary.
    EXPECT_EQ(tk_utf8_length(safe), 7u);
    EXPECT_EQ(safe.size(), 14u);
    validator.taken_names.push_back(safe);
    const std::string numbered = validator.get_safe_name(name);
    // Two characters plus the five-digit counter come to 7 characters.
    EXPECT_EQ(numbered, e_acute + e_acute + "00000");
}

TEST(UdbValidator, SafeNamesWithoutLimit) {
    // A limit of 0 means no limit: names are never cut, not even before the counter.
    udb_validator validator(0);
    validator.invalid_chars = {'`', ';'};
    const std::string long_name(300, 'x');
    EXPECT_EQ(validator.get_safe_name(long_name), long_name);
    // Each invalid character is replaced by an underscore.
    EXPECT_EQ(validator.get_safe_name("a`b;c"), "a_b_c");
    validator.taken_names = {"select"};
    // The taken name matches with case ignored, and the result keeps the caller's case.
    EXPECT_EQ(validator.get_safe_name("SELECT"), "SELECT00000");
    validator.taken_names.push_back(long_name);
    EXPECT_EQ(validator.get_safe_name(long_name), long_name + "00000");
}

// A subclass's rules apply to the candidates (the checks are virtual).
class refusing_validator : public udb_validator {
public:
    explicit refusing_validator(std::string accepted) : udb_validator(64), accepted_(std::move(accepted)) {}
    // get_safe_name tries its candidates through this override, so only the one exact name can be
    // returned.
    bool is_acceptable(const std::string& name) override { return name == accepted_; }

private:
    std::string accepted_;
};

TEST(UdbValidator, SubclassRulesAndExhaustion) {
    refusing_validator picky("t00042");
    // Reached by counting up from t00000, since "t" and every earlier candidate are refused.
    EXPECT_EQ(picky.get_safe_name("t"), "t00042");
    refusing_validator nothing("");
    // No candidate ever equals "", so get_safe_name runs out of counters and raises the internal
    // error "udb_vali" 54.
    expect_internal_error([&] { nothing.get_safe_name("t"); }, "udb_vali", 54);
}

}  // namespace
