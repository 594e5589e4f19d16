// odb_exception: a failure reported by the ODBC driver, with its diagnostic records.
//
// The error code is 0x80000 | (result & 0xFFFF), where the result is the provider result code
// the failure maps onto (odb_map_result below): the message map of the error handler is keyed
// by these codes. The message is the driver's first non-empty description without the bracketed
// component prefixes ("[FreeTDS][SQL Server]"), which become the `source`. The SQLSTATE of the
// first record becomes `sqlstate`; a failure of the link itself (the server unreachable, gone or
// silent past a time-out) has the error class connection_lost (odb_error_class_of).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tk_exception.h"

//! Provider result codes the known failures map onto.
inline constexpr uint32_t odb_e_fail = 0x80004005;               //!< server not found, refused, other
inline constexpr uint32_t odb_e_errors_in_command = 0x80040E14;  //!< a statement failed
inline constexpr uint32_t odb_e_permission_denied = 0x80040E09;
inline constexpr uint32_t odb_e_no_table = 0x80040E37;     //!< missing object
inline constexpr uint32_t odb_e_auth_failed = 0x80040E4D;  //!< login refused

//! One diagnostic record of the driver.
struct odb_diag_record {
    std::string sqlstate;  //!< five characters
    int32_t native_error = 0;
    std::string message;  //!< as the driver gives it, UTF-8
};

//! Where a failure happened: while connecting, or on a connected session.
enum class odb_phase { connect, statement };

//! The provider result code for a set of diagnostic records: the first record that a known
//! failure rule recognises decides; without one, E_FAIL while connecting and
//! DB_E_ERRORSINCOMMAND otherwise.
uint32_t odb_map_result(const std::vector<odb_diag_record>& records, odb_phase phase);

//! connection_lost when the first record that is not a mere message (SQLSTATE class 01) says the
//! link failed: SQLSTATE class 08 (communication link failure: the server cannot be reached,
//! went away or the link broke), HYT00 or HYT01 (the server did not answer in time), or one of
//! the FreeTDS driver's own link failures, which it reports as 01000 with its error number
//! (20017 when the server closed the connection). Otherwise other: a refused login is not a lost
//! connection, although the driver adds 08001 after the server's refusal.
tk_error_class odb_error_class_of(const std::vector<odb_diag_record>& records);

class odb_exception : public tk_exception {
public:
    std::string source;                    //!< component prefixes of the message
    uint32_t result = 0;                   //!< the provider result code
    std::vector<odb_diag_record> records;  //!< every diagnostic record, in order
    //! The message is the engine's own account of the failure (what failed and what to do), not
    //! the driver's words.
    bool explained = false;

    //! From a result code and the records; message and source from the first record with text,
    //! sqlstate from the first record, error_class from odb_error_class_of.
    odb_exception(uint32_t result_code, std::vector<odb_diag_record> diag_records);
    //! Reads the diagnostic records of a handle and maps them.
    static odb_exception from_handle(SQLSMALLINT handle_type, SQLHANDLE handle, odb_phase phase);
};

//! Reads every diagnostic record of a handle.
std::vector<odb_diag_record> odb_read_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

//! A checked call: SQL_ERROR and SQL_INVALID_HANDLE write "Error code: %08X" and raise an
//! odb_exception built from the handle's records. Every other return code passes.
void odb_check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, odb_phase phase = odb_phase::statement);
