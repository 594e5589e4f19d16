// sql_load: rows sent to the server as LOAD DATA LOCAL INFILE, fed from memory. The server reads
// tab-separated text faster than it parses INSERT statements; nothing is read from a file.
#pragma once

#include <mysql.h>

#include <string>

//! Installs the handler of LOAD DATA LOCAL requests on a connection: it answers only the data
//! sql_load_rows hands it and refuses every other request (a server cannot make the client read
//! a local file). Call before connecting, with MYSQL_OPT_LOCAL_INFILE on.
void sql_load_install_handler(MYSQL* connection);

//! True (once) when, since the last call, a server of this thread asked for a local file in
//! answer to a statement that sends none; `file_name` is the file it named. The request was
//! refused; the server does not answer as a MySQL server does.
bool sql_load_take_refused_request(std::string& file_name);

//! Runs the statement on the connection with `text` as the file's content. A failure raises
//! sql_exception (a server without local_infile refuses with error 1148).
void sql_load_rows(MYSQL* connection, const std::string& statement, const std::string& text);
