/*
 * Builds a bug report from a subject suffix and an error text, stamping it with the local time and
 * the maker's name and address. It then renders the report as a mailto link whose address, subject
 * and body are percent-encoded.
 */
#include "tk_bugreport.h"

#include <cstdio>

#include "tk_error_converter.h"
#include "tk_util.h"

namespace {

// Keeps letters, digits and -_.~; every other byte, each byte of a multi-byte character included,
// becomes % and two upper-case hex digits, so a space gives %20.
std::string url_encode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

tk_bug_report tk_make_bug_report(const std::string& subject_suffix, const std::string& body) {
    tk_bug_report report;
    report.subject = "Bug report on " + subject_suffix;
    report.body = body;
    tk_local_time now = tk_now();
    char date[64];
    std::snprintf(date, sizeof date, "%d/%d/%d %d:%d", now.year, now.month, now.day, now.hour, now.minute);
    report.date = date;
    report.recipient_name = tk_company_name;
    report.recipient_address = tk_support_address;
    return report;
}

std::string tk_bug_report::mailto_url() const {
    // A mail link has no date field: the date text closes the body.
    return "mailto:" + url_encode(recipient_address) + "?subject=" + url_encode(subject) +
           "&body=" + url_encode(body + "\n\n" + date);
}
