// sql_load: rows sent to the server as LOAD DATA LOCAL INFILE, fed from memory. The server reads
// tab-separated text faster than it parses INSERT statements; nothing is read from a file.
#pragma once

#include <mysql.h>

#include <string>

//! Installs the handler of LOAD DATA LOCAL requests on a connection: it answers only the data
//! sql_load_rows hands it and refuses every other request (a server cannot make the client read
//! a local file). Call before connecting, with MYSQL_OPT_LOCAL_INFILE on.
void sql_load_install_handler(MYSQL* connection);

//! Runs the statement on the connection with `text` as the file's content. A failure raises
//! sql_exception (a server without local_infile refuses with error 1148).
void sql_load_rows(MYSQL* connection, const std::string& statement, const std::string& text);
