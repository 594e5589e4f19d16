// The custom conversion hook: nothing without rules, the first accepting rule otherwise.
#include "udb_custom_conversion.h"

#include <gtest/gtest.h>

#include "udb_test_util.h"

namespace {

// Accepts exactly one vartype, both for values and for fields, and tags each answer with its text,
// so a test can tell which of several accepting rules answered.
class text_rule : public custom_rule {
public:
    text_rule(uint16_t vartype, std::string text) : vartype_(vartype), text_(std::move(text)) {}
    bool accepts_value(const ole_variant& value) const override { return value.get_vartype() == vartype_; }
    bool accepts_field(const t_ftd& field) const override { return field.vartype == vartype_; }
    std::string value_literal(const ole_variant&) const override { return "value:" + text_; }
    // Returns the pointer it was given, so a test can see that handle1_1 passes the caller's
    // descriptor through to the accepting rule.
    void* fill_column_desc(const t_ftd&, void* column_desc) const override { return column_desc; }
    std::string field_type(const t_ftd&) const override { return "type:" + text_; }

private:
    uint16_t vartype_;
    std::string text_;
};

// With no registry every query answers false, an empty string or nullptr.
TEST(UdbCustomConversion, WithoutRegistryNothingIsAccepted) {
    ASSERT_FALSE(udb_custom_registry::exists());
    const t_ftd field(4, "id", VT_I4, false, false);
    int column_desc = 0;
    EXPECT_FALSE(udb_custom_conversion::is_acceptable1(field));
    EXPECT_FALSE(udb_custom_conversion::is_acceptable2(ole_variant(1)));
    EXPECT_EQ(udb_custom_conversion::handle1(field), "");
    EXPECT_EQ(udb_custom_conversion::handle1_1(field, &column_desc), nullptr);
    EXPECT_EQ(udb_custom_conversion::handle2(ole_variant(1)), "");

    // A registry with no rules gives the same empty answers as no registry at all.
    udb_custom_registry empty;
    EXPECT_FALSE(udb_custom_conversion::is_acceptable1(field));
    EXPECT_EQ(udb_custom_conversion::handle2(ole_variant(1)), "");
}

// Rules are asked in insertion order: the VT_BSTR rule comes first but does not accept an integer,
// so it is passed over, and of the two VT_I4 rules that both accept, "first" answers.
TEST(UdbCustomConversion, FirstAcceptingRuleWins) {
    udb_custom_registry registry;
    registry.rules.push_back(std::make_unique<text_rule>(VT_BSTR, "strings"));
    registry.rules.push_back(std::make_unique<text_rule>(VT_I4, "first"));
    registry.rules.push_back(std::make_unique<text_rule>(VT_I4, "second"));
    const t_ftd number(4, "id", VT_I4, false, false);
    const t_ftd real(8, "price", VT_R8, false, false);
    int column_desc = 0;
    EXPECT_TRUE(udb_custom_conversion::is_acceptable1(number));
    // No rule accepts VT_R8, so every query about the real column gets the empty answer.
    EXPECT_FALSE(udb_custom_conversion::is_acceptable1(real));
    EXPECT_EQ(udb_custom_conversion::handle1(number), "type:first");
    EXPECT_EQ(udb_custom_conversion::handle1(real), "");
    EXPECT_EQ(udb_custom_conversion::handle1_1(number, &column_desc), &column_desc);
    EXPECT_EQ(udb_custom_conversion::handle1_1(real, &column_desc), nullptr);
    // The text value is accepted by the "strings" rule, so is_acceptable2 judges by the value's
    // own vartype, not by any field.
    EXPECT_TRUE(udb_custom_conversion::is_acceptable2(ole_variant("x")));
    EXPECT_EQ(udb_custom_conversion::handle2(ole_variant(7)), "value:first");
    // The double has vartype VT_R8, which no rule accepts, so handle2 answers an empty string.
    EXPECT_EQ(udb_custom_conversion::handle2(ole_variant(7.0)), "");
}

// A rule that destroys the registry while it is asked.
class vanishing_rule : public custom_rule {
public:
    explicit vanishing_rule(std::unique_ptr<udb_custom_registry>* holder) : holder_(holder) {}
    bool accepts_value(const ole_variant&) const override { return vanish(); }
    bool accepts_field(const t_ftd&) const override { return vanish(); }
    std::string value_literal(const ole_variant&) const override { return ""; }
    void* fill_column_desc(const t_ftd&, void*) const override { return nullptr; }
    std::string field_type(const t_ftd&) const override { return ""; }

private:
    // holder_ is copied into a local before reset, because reset destroys this rule and its
    // members may not be read afterwards.
    bool vanish() const {
        auto* holder = holder_;
        holder->reset();  // destroys this rule too; nothing of it is touched afterwards
        return false;
    }
    std::unique_ptr<udb_custom_registry>* holder_;
};

// The registry's owner is reset from inside the first rule's own check while is_acceptable1 is
// still walking the rules.
TEST(UdbCustomConversion, RegistryVanishingWhileAskedIsAnInternalError) {
    std::unique_ptr<udb_custom_registry> holder = std::make_unique<udb_custom_registry>();
    holder->rules.push_back(std::make_unique<vanishing_rule>(&holder));
    const t_ftd field(4, "id", VT_I4, false, false);
    // The conversion reports this as an internal error with the module "tk_singl" and the code 66
    // instead of carrying on over a destroyed rule list.
    expect_internal_error([&] { udb_custom_conversion::is_acceptable1(field); }, "tk_singl", 66);
    // After the reset no registry exists any more.
    EXPECT_FALSE(udb_custom_registry::exists());
}

}  // namespace
