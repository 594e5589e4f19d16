// The bug report: the text of an internal error sent to the maker's support address.
#pragma once

#include <string>

struct tk_bug_report {
    std::string subject;         //!< "Bug report on " + suffix
    std::string body;            //!< the error text
    std::string date;            //!< "%d/%d/%d %d:%d" of year, month, day, hour, minute
    std::string recipient_name;  //!< the maker's company name
    std::string recipient_address;

    //! A mailto: link carrying the same recipient, subject and body (date in the body's end).
    std::string mailto_url() const;
};

//! Builds the report for a subject suffix (the product title) and a body text.
tk_bug_report tk_make_bug_report(const std::string& subject_suffix, const std::string& body);
