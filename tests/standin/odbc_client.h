// A small ODBC client for tests and benchmarks: connect, run a statement or a catalogue
// function, and read every result as text (SQL_C_CHAR, UTF-8 with ClientCharset=UTF-8).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct odbc_diag {
  std::string state;
  long native = 0;
  std::string message;
};

struct odbc_column {
  std::string name;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
  SQLLEN auto_unique = 0;
};

using odbc_row = std::vector<std::optional<std::string>>;

struct odbc_result {
  std::vector<odbc_column> columns;
  std::vector<odbc_row> rows;
  SQLLEN row_count = -1;
  //! Row `r`, column named `name` (case-insensitive); nullopt for NULL. Throws if the column is missing.
  std::optional<std::string> get(size_t r, const std::string& name) const;
};

//! One connection. Not thread-safe.
class odbc_session {
 public:
  odbc_session();
  ~odbc_session();
  odbc_session(const odbc_session&) = delete;
  odbc_session& operator=(const odbc_session&) = delete;

  //! SQLDriverConnect; on failure `diagnostics` holds the records.
  bool connect(const std::string& connection_string);
  //! SQLExecDirect and every result set. Returns the SQLExecDirect return code.
  SQLRETURN exec(const std::string& sql, std::vector<odbc_result>& results);
  //! Runs `call` (a catalogue function such as SQLTables) on a fresh statement and reads its result.
  SQLRETURN catalogue(const std::function<SQLRETURN(SQLHSTMT)>& call, odbc_result& result);

  SQLHDBC dbc() const { return dbc_; }
  //! Diagnostics of the last failing call.
  std::vector<odbc_diag> diagnostics;

  //! Reads all rows of the current result of `stmt` as text; binary columns as lowercase hex.
  bool read_result(SQLHSTMT stmt, odbc_result& result);
  void collect(SQLSMALLINT handle_type, SQLHANDLE handle);

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

//! "[42000] 18456 message" lines of `diags`, for failure messages.
std::string describe(const std::vector<odbc_diag>& diags);

}  // namespace standin
