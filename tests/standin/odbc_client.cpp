/*
 * Implements a small ODBC client on top of the driver manager. A session owns one environment
 * handle and one connection handle. exec and catalogue each allocate a statement handle, run it,
 * drain its results through read_result and free the handle before returning. Every cell is
 * fetched with SQLGetData as SQL_C_CHAR into a reusable buffer and joined across truncated pieces;
 * NULL is kept as nullopt. collect replaces the session's diagnostics after each driver call of
 * interest, so callers read them right after that call, and describe turns them into text for
 * failure messages.
 */
#include "odbc_client.h"

#include <cstring>
#include <stdexcept>

#include "standin_process.h"

namespace standin {

namespace {
// Compares byte by byte ignoring ASCII case, passing each byte through unsigned char so
// std::tolower gets a valid argument for bytes above 127; strings of different lengths never
// match.
bool iequal_ascii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  return true;
}
}  // namespace

// Returns the value of the first column whose name matches; rows.at and the row's at throw
// std::out_of_range when r or the column index lies beyond the data.
std::optional<std::string> odbc_result::get(size_t r, const std::string& name) const {
  for (size_t c = 0; c < columns.size(); ++c)
    if (iequal_ascii(columns[c].name, name)) return rows.at(r).at(c);
  throw std::out_of_range("no column " + name);
}

// The environment is set to ODBC 3 before the connection handle is allocated from it, since the
// connection is created under that environment.
odbc_session::odbc_session() {
  prepare_odbc_environment();
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
}

// Disconnects before freeing the connection and frees the environment last, the reverse of the
// order of construction.
odbc_session::~odbc_session() {
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Reads records from 1 upward until SQLGetDiagRec stops succeeding after the last one; state has
// room for five characters and a terminator, and messages longer than 2047 bytes are cut.
void odbc_session::collect(SQLSMALLINT handle_type, SQLHANDLE handle) {
  diagnostics.clear();
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLCHAR state[6] = {0}, text[2048] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handle_type, handle, rec, state, &native, text, sizeof text, &len))) break;
    diagnostics.push_back({reinterpret_cast<char*>(state), static_cast<long>(native), reinterpret_cast<char*>(text)});
  }
}

// Diagnostics are collected whether or not the connect succeeded, so warnings from a successful
// connect are also kept.
bool odbc_session::connect(const std::string& connection_string) {
  SQLCHAR out[1024];
  SQLSMALLINT out_len = 0;
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection_string.c_str(), SQL_NTS, out, sizeof out,
                                  &out_len, SQL_DRIVER_NOPROMPT);
  collect(SQL_HANDLE_DBC, dbc_);
  return SQL_SUCCEEDED(rc);
}

// Columns are described before any row is fetched, so columns is filled even when the result has
// no rows; with no columns at all (a statement without a result set) nothing is fetched.
bool odbc_session::read_result(SQLHSTMT stmt, odbc_result& result) {
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[512];
    SQLSMALLINT name_len = 0;
    odbc_column col;
    SQLDescribeCol(stmt, c, name, sizeof name, &name_len, &col.type, &col.size, &col.digits, &col.nullable);
    col.name = reinterpret_cast<char*>(name);
    SQLColAttribute(stmt, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &col.auto_unique);
    result.columns.push_back(col);
  }
  if (count == 0) return true;
  // One 64 KiB buffer is reused for every cell of every row.
  std::vector<char> buf(1 << 16);
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) {
      collect(SQL_HANDLE_STMT, stmt);
      return false;
    }
    odbc_row row;
    for (SQLSMALLINT c = 1; c <= count; ++c) {
      std::string value;
      bool null = false;
      // Each SQLGetData call on the same column continues where the previous one stopped, and
      // SQL_NO_DATA means nothing is left.
      for (;;) {
        SQLLEN ind = 0;
        rc = SQLGetData(stmt, c, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
          collect(SQL_HANDLE_STMT, stmt);
          return false;
        }
        if (ind == SQL_NULL_DATA) {
          null = true;
          break;
        }
        // A truncated piece fills the buffer up to its terminator (binary data as hex: whole bytes only).
        size_t piece = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(buf.size())
                           ? strnlen(buf.data(), buf.size() - 1)
                           : static_cast<size_t>(ind);
        // With ind = 100000 and a 65536-byte buffer, the piece is the strnlen of the first 65535
        // bytes, because the terminator takes the last byte; with ind = 42 exactly 42 bytes are
        // appended.
        value.append(buf.data(), piece);
        if (rc == SQL_SUCCESS) break;
        // FreeTDS 1.3.17 answers SQL_SUCCESS_WITH_INFO (01004) for an sql_variant of a non-character
        // base type (bit and tinyint excepted) although the whole value fitted, and repeats the
        // value on every further call (README, "sql_variant").
        if (ind >= 0 && ind < static_cast<SQLLEN>(buf.size())) break;
        // A zero-byte piece while the call still reports more data would loop forever, so it
        // becomes a failure with a single HY000 record.
        if (piece == 0) {  // no progress: the driver would repeat itself forever
          diagnostics = {{"HY000", 0, "SQLGetData made no progress on column " + std::to_string(c)}};
          return false;
        }
      }
      // A NULL cell becomes nullopt, which stays distinct from an empty string.
      row.push_back(null ? std::nullopt : std::optional<std::string>(value));
    }
    result.rows.push_back(std::move(row));
  }
}

// Uses a fresh statement handle per call and frees it on every path; SQLExecDirect's diagnostics
// are collected even on success.
SQLRETURN odbc_session::exec(const std::string& sql, std::vector<odbc_result>& results) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.data(), static_cast<SQLINTEGER>(sql.size()));
  collect(SQL_HANDLE_STMT, stmt);
  if (SQL_SUCCEEDED(rc)) {
    for (;;) {
      odbc_result r;
      // The row count is read before each result, so statements without a result set still report
      // the rows they affected.
      SQLRowCount(stmt, &r.row_count);
      // A read failure turns the return code into SQL_ERROR, and results read before it stay in
      // results.
      if (!read_result(stmt, r)) {
        rc = SQL_ERROR;
        break;
      }
      results.push_back(std::move(r));
      // SQL_NO_DATA ends the loop; any other failure is returned in place of the SQLExecDirect
      // code.
      SQLRETURN more = SQLMoreResults(stmt);
      if (more == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(more)) {
        collect(SQL_HANDLE_STMT, stmt);
        rc = more;
        break;
      }
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rc;
}

// call runs the catalogue function on the fresh statement, and its rows are read only when it
// succeeded.
SQLRETURN odbc_session::catalogue(const std::function<SQLRETURN(SQLHSTMT)>& call, odbc_result& result) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  SQLRETURN rc = call(stmt);
  collect(SQL_HANDLE_STMT, stmt);
  if (SQL_SUCCEEDED(rc) && !read_result(stmt, result)) rc = SQL_ERROR;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rc;
}

// Writes one line per record: the state in brackets, the native code, then the message.
std::string describe(const std::vector<odbc_diag>& diags) {
  std::string out;
  for (const auto& d : diags) out += "[" + d.state + "] " + std::to_string(d.native) + " " + d.message + "\n";
  return out;
}

}  // namespace standin
