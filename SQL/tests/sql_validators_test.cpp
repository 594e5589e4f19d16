// The MySQL identifier rules of both families.
#include "sql_validators.h"

#include <gtest/gtest.h>

#include "sql_engine.h"

namespace {

// One row of a validator table: the name tried, whether is_acceptable must take it as it is, and
// the exact text get_safe_name must give for it. For an acceptable name that text is the name
// itself.
struct name_case {
    const char* name;
    bool b_acceptable;
    const char* safe;  // get_safe_name of the name
};

// Each name goes through both methods, so a row fails if either the verdict or the replacement
// differs. SCOPED_TRACE puts the name into any failure message, since the rows carry no index.
void check_cases(udb_validator& validator, std::initializer_list<name_case> cases) {
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validator.is_acceptable(c.name), c.b_acceptable);
        EXPECT_EQ(validator.get_safe_name(c.name), c.safe);
    }
}

// The two lengths either side of the 64-character limit; name65 also shows how an overlong name is
// cut.
const std::string name64(64, 'n');
const std::string name65(65, 'n');

// Only the count and the two ends are pinned. Any word added to or taken from the list, or a
// change at either end, makes this test fail.
TEST(sql_validators, reserved_words) {
    const auto& words = sql_reserved_words();
    ASSERT_EQ(words.size(), 167u);
    EXPECT_EQ(words.front(), "add");
    EXPECT_EQ(words.back(), "zerofill");
}

// The old family refuses reserved words whatever their case ("Key") and makes them safe by
// appending the five-digit counter 00000. It turns characters other than letters, digits, '$' and
// '_' (such as '-', ' ' and '`') into '_'. It accepts "1st" but refuses "2005", whose first digit
// is replaced, giving "_005". The empty name becomes "_".
TEST(sql_validators, old_rule) {
    sql_old_validator validator;
    EXPECT_EQ(validator.max_len, 64u);
    check_cases(validator, {
                               {"order", false, "order00000"},
                               {"select", false, "select00000"},
                               {"Key", false, "Key00000"},
                               {"my-table", false, "my_table"},
                               {"2005", false, "_005"},
                               {"A$b_1", true, "A$b_1"},
                               {"1st", true, "1st"},
                               {"a b", false, "a_b"},
                               {"a`b", false, "a_b"},
                               {"Grüße", true, "Grüße"},  // every byte of a non-ASCII character counts as a letter
                               {"", false, "_"},
                           });
    EXPECT_TRUE(validator.is_acceptable(name64));
    EXPECT_FALSE(validator.is_acceptable(name65));
    // The 65-character name comes back as 63 characters, not 64: the same cut that leaves room for
    // a counter in the numbered-replacement test.
    EXPECT_EQ(validator.get_safe_name(name65), std::string(63, 'n'));
}

// The database-name rule is stricter than the plain old rule. It refuses "1st", which that rule
// takes, but accepts "st1". Reserved words and the empty name stay refused.
TEST(sql_validators, old_database_name_rule) {
    sql_old_dn_validator validator;
    EXPECT_FALSE(validator.is_acceptable("1st"));  // the old rule alone accepts it
    EXPECT_FALSE(validator.is_acceptable(""));
    EXPECT_FALSE(validator.is_acceptable("table"));
    EXPECT_TRUE(validator.is_acceptable("st1"));
}

// With an empty schema the new column rule accepts reserved words, digits-only names and '-', '.',
// '/', '+'. Leading and trailing blanks are refused, and get_safe_name trims them (" lead" gives
// "lead"); '`', '"' and ';' become '_'.
TEST(sql_validators, new_rule) {
    sql_new_fn_validator column_validator{udb_schema(true)};
    check_cases(column_validator, {
                                      {"order", true, "order"},
                                      {"my-table", true, "my-table"},
                                      {"2005", true, "2005"},
                                      {" lead", false, "lead"},
                                      {"trail ", false, "trail"},
                                      {"  both  ", false, "both"},
                                      {"a.b", true, "a.b"},
                                      {"a/b", true, "a/b"},
                                      {"a`b", false, "a_b"},
                                      {"a\"b", false, "a_b"},
                                      {"a;b", false, "a_b"},
                                      {"a+b", true, "a+b"},
                                  });
    EXPECT_TRUE(column_validator.is_acceptable(name64));
    EXPECT_FALSE(column_validator.is_acceptable(name65));
    EXPECT_FALSE(column_validator.is_acceptable(""));
    // Lengths count characters: 64 two-byte characters are acceptable.
    std::string wide;
    // Each "é" adds two bytes in UTF-8, so wide is 128 bytes long but 64 characters.
    for (int i = 0; i < 64; ++i) wide += "é";
    EXPECT_TRUE(column_validator.is_acceptable(wide));

    // The new table rule is stricter than the column rule for '.', '/' and '+', each turned into
    // '_', yet it keeps an inner blank ("a b").
    sql_new_tn_validator table_validator({}, {});
    check_cases(table_validator, {
                                     {"a.b", false, "a_b"},
                                     {"a/b", false, "a_b"},
                                     {"a+b", false, "a_b"},
                                     {"a b", true, "a b"},
                                 });
    sql_new_validator database_validator(true);
    EXPECT_FALSE(database_validator.is_acceptable("db.1"));
    // The database rule refuses 16 characters against the column rule's 8. Among them is '.':
    // "db.1" is refused here while "a.b" passes as a column name.
    EXPECT_EQ(database_validator.invalid_chars.size(), 16u);
    EXPECT_EQ(column_validator.invalid_chars.size(), 8u);
}

// Both preloaded fields count as names in use. is_duplicated ignores case ("NAME" finds "Name")
// but compares whole names ("Nam" finds nothing).
TEST(sql_validators, preloaded_names_and_numbered_replacements) {
    udb_schema fields(true);
    fields.push_back(std::make_unique<t_ftd>(10, "Name", VT_BSTR, false, false));
    fields.push_back(std::make_unique<t_ftd>(10, "Other", VT_BSTR, false, false));
    for (bool b_new : {false, true}) {
        SCOPED_TRACE(b_new ? "new" : "old");
        std::unique_ptr<udb_validator> validator;
        if (b_new)
            validator = std::make_unique<sql_new_fn_validator>(fields);
        else
            validator = std::make_unique<sql_old_fn_validator>(fields);
        EXPECT_TRUE(validator->is_duplicated("NAME"));
        EXPECT_FALSE(validator->is_duplicated("Nam"));
        // Once "Name" is also in taken_names, "NAME" is refused, and its replacement gets the
        // counter 00000.
        validator->taken_names.push_back("Name");
        EXPECT_FALSE(validator->is_acceptable("NAME"));
        // The replacement avoids the taken and the preloaded names.
        EXPECT_EQ(validator->get_safe_name("NAME"), "NAME00000");
        // Putting the first replacement into generated_names moves the counter to 00001, so
        // generated names are avoided as well as taken ones.
        validator->generated_names.push_back("NAME00000");
        EXPECT_EQ(validator->get_safe_name("NAME"), "NAME00001");
        // A long name is cut so that the counter fits in 63 characters.
        EXPECT_EQ(validator->get_safe_name(name65), std::string(63, 'n'));
        // With the 63-character cut taken, the name is cut to 58 characters, so that 58 plus the
        // five counter digits makes 63 again.
        validator->taken_names.push_back(std::string(63, 'n'));
        EXPECT_EQ(validator->get_safe_name(name65), std::string(58, 'n') + "00000");
    }
    // The two lists given to the table validator are joined in order into generated_names: "a",
    // "b", then "c".
    sql_old_tn_validator tables({"a", "b"}, {"c"});
    EXPECT_EQ(tables.generated_names, (std::vector<std::string>{"a", "b", "c"}));
    sql_new_in_validator indexes(udb_indexes{udb_index("ix", false, false, {"a"})});
    EXPECT_TRUE(indexes.is_duplicated("IX"));
}

// Each factory is run at two versions either side of the boundary. b_new is true only for the
// larger one, and each result is checked to be of the matching family's type.
TEST(sql_validators, factories_choose_family_by_version) {
    sql_engine engine;
    const udb_schema no_fields(true);
    for (uint32_t version : {0x031705u, 0x031706u}) {
        SCOPED_TRACE(version);
        engine.set_version(version);
        const bool b_new = version > 0x031705;
        auto dn = engine.create_dn_validator();
        auto tn = engine.create_tn_validator({"x"}, {"y"});
        auto fn = engine.create_fn_validator(no_fields);
        auto in = engine.create_in_validator(udb_indexes{});
        EXPECT_EQ(dynamic_cast<sql_new_validator*>(dn.get()) != nullptr, b_new);
        EXPECT_EQ(dynamic_cast<sql_old_dn_validator*>(dn.get()) != nullptr, !b_new);
        EXPECT_EQ(dynamic_cast<sql_new_tn_validator*>(tn.get()) != nullptr, b_new);
        EXPECT_EQ(dynamic_cast<sql_old_tn_validator*>(tn.get()) != nullptr, !b_new);
        EXPECT_EQ(dynamic_cast<sql_new_fn_validator*>(fn.get()) != nullptr, b_new);
        EXPECT_EQ(dynamic_cast<sql_new_in_validator*>(in.get()) != nullptr, b_new);
        EXPECT_EQ(dynamic_cast<sql_old_in_validator*>(in.get()) != nullptr, !b_new);
        EXPECT_EQ(tn->generated_names, (std::vector<std::string>{"x", "y"}));
        // The database-name validator of the new family uses the 16-character set.
        EXPECT_EQ(dn->is_acceptable("a.b"), false);
        // Only the new family's database rule accepts a reserved word; the old one refuses
        // "select".
        EXPECT_EQ(dn->is_acceptable("select"), b_new);
    }
}

}  // namespace
