// ODBC connection strings and connections to a SQL Server.
//
// A connection string names the driver, the server, the database, the credentials (or the
// driver's trusted connection) and asks for UTF-8 text from the driver. Every value is quoted in
// braces so that no value can add or change an attribute: "}" is doubled for drivers that follow
// the ODBC rule; the FreeTDS driver's own rule is in odb_quote_value_freetds. Every attribute
// ends with ';'. Traces show the string with the password replaced by "***"
// (odb_traced_connection_string).
#pragma once

#include <string>
#include <string_view>

#include "ole_ptr.h"

//! What a connection is made with.
struct odb_connect_params {
    std::string driver;    //!< ODBC driver name or library path; empty: odb_default_driver()
    std::string server;    //!< "host", "host,port" or "host\instance"
    std::string database;  //!< empty: the login's default database
    std::string user;
    std::string password;
    bool integrated = false;  //!< the driver's trusted (Kerberos) connection instead of user/password
    std::string tds_version;  //!< protocol version for the FreeTDS driver ("7.4"); empty: automatic
};

//! "{" + value + "}" with every "}" doubled (the ODBC rule).
std::string odb_quote_value(std::string_view value);
//! "{" + value + "}" as the FreeTDS driver reads it: its parser ends a braced value at the first
//! "};" and does not undo doubled braces, so the value goes in unchanged; a value holding "};"
//! raises tk_exception (level 0) because no quoting can carry it.
std::string odb_quote_value_freetds(std::string_view value);

//! The connection string. For the FreeTDS driver a "host,port" server becomes Server and Port
//! attributes; other drivers get the server text as it is.
std::string odb_connection_string(const odb_connect_params& params);

//! The same string with the password replaced by "***", for traces and messages.
std::string odb_traced_connection_string(const std::string& connection_string);

//! The installed FreeTDS driver: the name under which the driver manager lists the FreeTDS
//! library, else the library's path when the file exists, else "FreeTDS".
std::string odb_default_driver();

//! The process's ODBC environment (ODBC 3), made on first use.
odb_env_ptr odb_environment();

//! Opens a connection. A refused login, an unknown server and any other failure raise
//! odb_exception with the driver's message. `login_timeout` is in seconds.
odb_session_ptr odb_connect(const std::string& connection_string, unsigned login_timeout = 30);
