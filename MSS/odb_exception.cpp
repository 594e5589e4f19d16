/*
 * Turns ODBC diagnostics into odb_exception. odb_check is the entry point: on a failing return
 * code it reads every diagnostic record of the handle, maps them to a result code through the rule
 * table, and throws. The constructor then derives the error code, the SQLSTATE, whether the link
 * was lost, and the message from those same records. In the table, the first record that matches a
 * rule decides the result. For the message, the first record with text after its bracketed
 * prefixes decides.
 */
#include "odb_exception.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Known failures, tried in order against each record. A rule matches a native error number
// (when not 0) or a SQLSTATE prefix (when not empty).
struct failure_rule {
    // Compared exactly with the record's native error; 0 makes the rule match on the SQLSTATE
    // prefix instead.
    int32_t native_error;
    // Checked with starts_with, and only when native_error is 0.
    const char* sqlstate_prefix;
    uint32_t result;
    const char* reason;
};

// The loop runs over records first and over rules second, so an earlier record matching a late
// rule beats a later record matching an early one. Within one record, the rule order decides: a
// record with native 18456 and SQLSTATE 28000 gets the 18456 rule.
constexpr failure_rule failure_rules[] = {
    {18456, "", odb_e_auth_failed, "login failed"},
    {18452, "", odb_e_auth_failed, "login from an untrusted domain"},
    {18486, "", odb_e_auth_failed, "account locked out"},
    {18487, "", odb_e_auth_failed, "password expired"},
    {18488, "", odb_e_auth_failed, "password must be changed"},
    {0, "28", odb_e_auth_failed, "invalid authorization specification"},
    {4060, "", odb_e_fail, "database in the login cannot be opened"},
    {208, "", odb_e_no_table, "invalid object name"},
    {2812, "", odb_e_no_table, "stored procedure not found"},
    {0, "42S02", odb_e_no_table, "base table or view not found"},
    {229, "", odb_e_permission_denied, "permission denied on object"},
    {230, "", odb_e_permission_denied, "permission denied on column"},
    {262, "", odb_e_permission_denied, "permission denied in database"},
    {297, "", odb_e_permission_denied, "user has no permission"},
    {300, "", odb_e_permission_denied, "permission denied on server object"},
    {916, "", odb_e_permission_denied, "principal cannot access the database"},
    {0, "08", odb_e_fail, "connection failure (server not found or refused)"},
    {0, "HYT", odb_e_fail, "time-out"},
};

// The FreeTDS driver's own numbers for a link that failed, which it reports with SQLSTATE 01000:
// the connection failed (20002), timed out (20003), a read or a write failed (20004, 20006), no
// server could be reached (20009), the server closed the connection (20017).
constexpr int32_t freetds_link_failures[] = {20002, 20003, 20004, 20006, 20009, 20017};

// A lost link is any SQLSTATE of class 08, the time-outs HYT00 and HYT01, or one of FreeTDS's link
// numbers reported under 01000.
bool is_link_failure(const odb_diag_record& record) {
    const std::string_view state = record.sqlstate;
    if (state.starts_with("08") || state == "HYT00" || state == "HYT01") return true;
    return state == "01000" && std::find(std::begin(freetds_link_failures), std::end(freetds_link_failures),
                                         record.native_error) != std::end(freetds_link_failures);
}

// "[FreeTDS][SQL Server]Login failed" -> source "[FreeTDS][SQL Server]", text "Login failed".
void split_prefixes(const std::string& message, std::string& source, std::string& text) {
    // Skips consecutive bracketed prefixes. A '[' with no closing ']' stops the scan, and the rest
    // becomes text: "[A][B] x" gives source "[A][B]" and text " x", with the space kept.
    size_t pos = 0;
    while (pos < message.size() && message[pos] == '[') {
        size_t close = message.find(']', pos);
        if (close == std::string::npos) break;
        pos = close + 1;
    }
    source = message.substr(0, pos);
    text = message.substr(pos);
}

}  // namespace

// Example: records {01000 native 5701, 42S02 native 208}. The first matches no rule. The second
// matches rule 208, giving odb_e_no_table. With no match, the phase picks the fallback.
uint32_t odb_map_result(const std::vector<odb_diag_record>& records, odb_phase phase) {
    for (const odb_diag_record& record : records) {
        for (const failure_rule& rule : failure_rules) {
            bool match = rule.native_error != 0 ? record.native_error == rule.native_error
                                                : std::string_view(record.sqlstate).starts_with(rule.sqlstate_prefix);
            if (match) {
                trace(2, "odb_map_result: %s (%s, %d) -> %08X", rule.reason, record.sqlstate.c_str(),
                      record.native_error, rule.result);
                return rule.result;
            }
        }
    }
    return phase == odb_phase::connect ? odb_e_fail : odb_e_errors_in_command;
}

// Example: [01000 native 20004] gives connection_lost. For [42000, 08S01], the 42000 record
// decides first, so the result is other.
tk_error_class odb_error_class_of(const std::vector<odb_diag_record>& records) {
    for (const odb_diag_record& record : records) {
        if (is_link_failure(record)) return tk_error_class::connection_lost;
        // A warning or message before the failure says nothing; the first failure decides.
        if (!std::string_view(record.sqlstate).starts_with("01")) return tk_error_class::other;
    }
    return tk_error_class::other;
}

odb_exception::odb_exception(uint32_t result_code, std::vector<odb_diag_record> diag_records)
    : tk_exception(0), result(result_code), records(std::move(diag_records)) {
    // Only the low 16 bits of the result are kept: a result of 0x12345678 gives tk_odb_code_base |
    // 0x5678.
    code = tk_odb_code_base | static_cast<int32_t>(result_code & 0xFFFF);
    // Taken from the first record even when that record is only a warning.
    if (!records.empty()) sqlstate = records.front().sqlstate;
    error_class = odb_error_class_of(records);
    trace(2, "odb_exception::odb_exception(%08X)", result_code);
    trace(2, "Got %d record(s), SQLSTATE %s%s", static_cast<int>(records.size()), sqlstate.c_str(),
          error_class == tk_error_class::connection_lost ? ", connection lost" : "");
    // Rebuilt below from the first record whose text is non-empty; source gets that record's
    // prefixes.
    message.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        const odb_diag_record& record = records[i];
        trace(3, "SQLSTATE:\t%s", record.sqlstate.c_str());
        trace(3, "Native Error:\t%ld", static_cast<long>(record.native_error));
        std::string prefix, text;
        split_prefixes(record.message, prefix, text);
        trace(2, "Process %d record: msg=%s, source=%s", static_cast<int>(i), text.c_str(), prefix.c_str());
        if (!text.empty()) {
            message = text;
            source = prefix;
            trace(3, "Error message:\t%s", message.c_str());
            break;
        }
    }
    // Reached when there are no records, or when every message is made only of prefixes.
    if (message.empty()) message = "Unknown exception";
}

// Records are numbered from 1 and read until the call no longer succeeds, which is normally after
// the last record.
std::vector<odb_diag_record> odb_read_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::vector<odb_diag_record> records;
    if (handle == SQL_NULL_HANDLE) return records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // 512 characters first; a longer message is fetched again at its full size.
        std::u16string text(512, u'\0');
        SQLRETURN rc =
            SQLGetDiagRecW(handle_type, handle, number, state, &native, reinterpret_cast<SQLWCHAR*>(text.data()),
                           static_cast<SQLSMALLINT>(text.size()), &length);
        // The returned length excludes the terminator, so a length at or above the buffer size
        // means the text was cut short.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            // The message was longer than the buffer: ask again with room for all of it.
            text.assign(static_cast<size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handle_type, handle, number, state, &native, reinterpret_cast<SQLWCHAR*>(text.data()),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        // Clamped so that a length the driver reports beyond the buffer cannot grow the string.
        text.resize(std::min<size_t>(static_cast<size_t>(length), text.size()));
        odb_diag_record record;
        std::u16string state_text;
        // Five SQLSTATE characters plus a terminator; copying stops at the first zero.
        for (SQLWCHAR c : state) {
            if (c == 0) break;
            state_text += static_cast<char16_t>(c);
        }
        record.sqlstate = tk_to_utf8(state_text);
        record.native_error = native;
        record.message = tk_to_utf8(text);
        records.push_back(std::move(record));
    }
    return records;
}

odb_exception odb_exception::from_handle(SQLSMALLINT handle_type, SQLHANDLE handle, odb_phase phase) {
    std::vector<odb_diag_record> records = odb_read_diagnostics(handle_type, handle);
    // With no records, the result falls to the phase default and the message becomes "Unknown
    // exception".
    if (records.empty()) trace(2, "dump_error: GetErrorInfo failed");
    uint32_t result = odb_map_result(records, phase);
    return odb_exception(result, std::move(records));
}

void odb_check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, odb_phase phase) {
    // Success, success with info, no data and the other codes return without reading diagnostics.
    if (rc != SQL_ERROR && rc != SQL_INVALID_HANDLE) return;
    odb_exception failure = odb_exception::from_handle(handle_type, handle, phase);
    trace(2, "Error code: %08X", failure.result);
    throw failure;
}
