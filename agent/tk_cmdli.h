// Command-line iterator: walks the arguments and classifies each by the first option that names it:
// an option whose prefix ends in '=' ("--src=") takes the rest of the argument as its value; any
// other option ("--dump") is a flag and matches only an argument equal to it.
#pragma once

#include <string>
#include <vector>

//! One option: an identifier and the prefix that selects it. A table ends with an empty prefix.
struct tk_cmd_option {
    int id;
    const char* prefix;
};

//! The option's name as a user writes it: the prefix without its '=' ("--src").
std::string tk_cmd_option_name(const tk_cmd_option& option);
//! True for an option that takes a value (its prefix ends in '=').
bool tk_cmd_option_takes_value(const tk_cmd_option& option);

class tk_cmdli {
public:
    //! REQUIRES: `options` ends with an entry whose prefix is empty; it must outlive the iterator.
    tk_cmdli(int argc, const char* const* argv, const tk_cmd_option* options);

    bool has_more() const { return remaining_ > 0; }
    //! Moves to the following argument. REQUIRES: has_more().
    void next();
    //! Identifier of the current argument, -1 when unrecognised. REQUIRES: has_more().
    int id() const;
    //! The current argument after its prefix. REQUIRES: has_more().
    const std::string& value() const;
    int unrecognised_count() const { return static_cast<int>(unrecognised_.size()); }
    //! Index in the argument vector of the current argument.
    int position() const { return position_; }

    static constexpr int max_unrecognised = 20;

private:
    void classify();
    const tk_cmd_option* options_;
    const char* const* argv_;
    int position_ = 1;
    int remaining_;
    int id_ = -1;
    std::string value_;
    std::vector<std::string> unrecognised_;
};
