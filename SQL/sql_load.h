// sql_load: rows sent to the server as LOAD DATA LOCAL INFILE, fed from memory. The server reads
// tab-separated text faster than it parses INSERT statements; nothing is read from a file.
#pragma once

#include <mysql.h>

#include <string>

#include "sql_dialect.h"
#include "udb_batch.h"
#include "udb_schema.h"

//! Installs the handler of LOAD DATA LOCAL requests on a connection: it answers only the data
//! sql_load_rows hands it and refuses every other request (a server cannot make the client read
//! a local file). Call before connecting, with MYSQL_OPT_LOCAL_INFILE on.
void sql_load_install_handler(MYSQL* connection);

//! The rows of the batch as LOAD DATA text for the columns (tab between fields, line feed after
//! each row, \N for NULL, backslash escapes), written so that every value is stored exactly as
//! its INSERT literal would store it. False (and `text` unspecified) when a value has no such
//! form (a NULL for a NOT NULL column, which its INSERT would replace by the column's default; a
//! number that is no numeric literal): the caller then uses INSERT.
bool sql_load_text(const udb_schema& columns, const udb_batch& batch, std::string& text);

//! The LOAD DATA LOCAL statement of a table: its columns in order, BIT columns through user
//! variables (LOAD DATA would store the text's bytes in a BIT column).
std::string sql_load_statement(const sql_dialect& dialect, const std::string& table, const udb_schema& columns);

//! Runs the statement on the connection with `text` as the file's content. A failure raises
//! sql_exception (a server without local_infile refuses with error 1148).
void sql_load_rows(MYSQL* connection, const std::string& statement, const std::string& text);
