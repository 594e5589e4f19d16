/*
 * Implements the argument iterator. The constructor and each next() classify the current argument
 * against the option table and cache its id and value, which id() and value() return; arguments
 * that no option names are kept, up to a fixed cap.
 */
#include "tk_cmdli.h"

#include <cstring>

#include "tk_exception.h"

std::string tk_cmd_option_name(const tk_cmd_option& option) {
    std::string name = option.prefix;
    // "--src=" gives "--src"; a flag such as "--dump" comes back unchanged.
    if (!name.empty() && name.back() == '=') name.pop_back();
    return name;
}

bool tk_cmd_option_takes_value(const tk_cmd_option& option) {
    const size_t length = std::strlen(option.prefix);
    return length > 0 && option.prefix[length - 1] == '=';
}

tk_cmdli::tk_cmdli(int argc, const char* const* argv, const tk_cmd_option* options)
    : options_(options), argv_(argv), remaining_(argc > 0 ? argc - 1 : 0) {
    if (has_more()) classify();
}

void tk_cmdli::classify() {
    if (!has_more()) throw tk_mail_assertion("tk_cmdli", __LINE__);
    const char* argument = argv_[position_];
    // The loop has no bound: it stops only at the table's empty-prefix entry, and the first
    // matching entry wins.
    for (const tk_cmd_option* option = options_;; ++option) {
        size_t length = std::strlen(option->prefix);
        if (length == 0) {
            id_ = -1;
            value_.clear();
            // Once max_unrecognised arguments are stored, one more throws instead of growing the
            // list.
            if (unrecognised_.size() >= max_unrecognised) throw tk_mail_assertion("tk_cmdli", __LINE__);
            unrecognised_.emplace_back(argument);
            return;
        }
        // An option that takes a value ("--src=") is matched by its prefix; a flag ("--dump") only
        // as a whole word, so that "--dumpster" or "--verify-now" is never taken for it.
        const bool takes_value = option->prefix[length - 1] == '=';
        const bool matches = takes_value ? std::strncmp(argument, option->prefix, length) == 0
                                         : std::strcmp(argument, option->prefix) == 0;
        if (matches) {
            id_ = option->id;
            // A flag matches whole, so its value is empty.
            value_ = argument + length;
            return;
        }
    }
}

void tk_cmdli::next() {
    if (!has_more()) throw tk_mail_assertion("tk_cmdli", __LINE__);
    ++position_;
    --remaining_;
    // Past the last argument nothing is classified, and id() and value() throw.
    if (has_more()) classify();
}

int tk_cmdli::id() const {
    if (!has_more()) throw tk_mail_assertion("tk_cmdli", __LINE__);
    return id_;
}

const std::string& tk_cmdli::value() const {
    if (!has_more()) throw tk_mail_assertion("tk_cmdli", __LINE__);
    return value_;
}
