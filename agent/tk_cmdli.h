// Command-line iterator: walks the arguments and classifies each by the first option prefix it starts with.
#pragma once

#include <string>
#include <vector>

//! One option: an identifier and the prefix that selects it. A table ends with an empty prefix.
struct tk_cmd_option {
    int id;
    const char* prefix;
};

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
