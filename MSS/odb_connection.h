// ODBC connection strings and connections to a SQL Server.
//
// A connection string names the driver, the server, the database, the credentials (or the
// driver's trusted connection) and the encryption, in the keywords of the driver named: the
// FreeTDS driver and Microsoft's ODBC driver differ (odb_connection_string). Every value is quoted
// in braces so that no value can add or change an attribute: "}" is doubled for drivers that
// follow the ODBC rule; the FreeTDS driver's own rule is in odb_quote_value_freetds. Every
// attribute ends with ';'. Traces show the string with the password replaced by "***"
// (odb_traced_connection_string).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ole_ptr.h"

//! What a connection is made with.
struct odb_connect_params {
    std::string driver;    //!< ODBC driver name or library path; empty: odb_default_driver()
    std::string server;    //!< "host", "host,port" or "host\instance"
    std::string database;  //!< empty: the login's default database
    std::string user;
    std::string password;
    bool integrated = false;  //!< the driver's trusted (Kerberos) connection instead of user/password
    //! Protocol version for the FreeTDS driver ("7.4"); empty: odb_default_tds_version.
    std::string tds_version;
    //! Encryption asked of the server: "off" (with FreeTDS nothing is encrypted, the login
    //! neither), "request" (the login; the whole session when the server asks for it), "require"
    //! (the whole session, or no connection) or "strict" (TDS 8.0: TLS before anything else);
    //! empty: the driver's default. The keywords per driver are told at odb_connection_string.
    std::string encryption;
    //! A certificate authority file (PEM): the server's certificate must be signed by it and name
    //! the server; empty: certificates are not checked (FreeTDS) or checked against the system's
    //! authorities when encryption is required (Microsoft's driver, which takes no file).
    std::string ca_file;
    //! Asks an availability group's listener for a readable secondary (ApplicationIntent=ReadOnly):
    //! the listener routes the login to one when read-only routing is set up, else the primary
    //! answers (or a secondary that admits only read-intent connections).
    bool read_only_intent = false;
};

//! The drivers whose connection keywords the converter knows.
enum class odb_driver_kind {
    freetds,    //!< FreeTDS (libtdsodbc): Encryption=off|request|require, certificates in freetds.conf
    microsoft,  //!< Microsoft's ODBC Driver 17/18 for SQL Server (libmsodbcsql): Encrypt, TrustServerCertificate
    other,      //!< any other: server, database and credentials only
};
//! The kind of a driver name or library path ("FreeTDS", "ODBC Driver 18 for SQL Server",
//! "/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1").
odb_driver_kind odb_driver_kind_of(std::string_view driver);

//! The encryption values odb_connect_params takes ("off", "request", "require", "strict").
bool odb_is_encryption_value(std::string_view value);

//! The server text split for the driver: "host,port" -> host and port, "host\\instance" -> host
//! and instance; with both ("host\\instance,port") the port alone names the server's listener, so
//! the instance is left out. Blanks around the parts are dropped.
struct odb_server_address {
    std::string host;
    std::string port;
    std::string instance;
};
odb_server_address odb_split_server(std::string_view server);

//! The FreeTDS driver checks a server's certificate only for a server that a section of its
//! configuration file describes ("ca file", "check certificate hostname"). The process keeps a
//! file of its own for these sections (in a private folder, mode 0600, removed at exit; a file
//! FREETDSCONF named before is copied in first) and names it in FREETDSCONF before the first
//! connection that needs it. Returns the section for the parameters (host, port or instance,
//! protocol version, encryption — "require" when none was chosen —, the authority file).
//! The section is named as the host the user gave ("db.example.net"), because the driver sends
//! the section's name as the login's server name and a gateway (Azure SQL) routes by it; its
//! settings are those of the last parameters given for that host. A host name that a section
//! header cannot hold (other than letters, digits, '.', '-', '_') gets a section of its own
//! ("vexo_source_N"). A value holding a line break raises tk_exception (level 0).
std::string odb_freetds_tls_section(const odb_connect_params& params);

//! "{" + value + "}" with every "}" doubled (the ODBC rule).
std::string odb_quote_value(std::string_view value);
//! "{" + value + "}" as the FreeTDS driver reads it: its parser ends a braced value at the first
//! "};" and does not undo doubled braces, so the value goes in unchanged; a value holding "};"
//! raises tk_exception (level 0) because no quoting can carry it.
std::string odb_quote_value_freetds(std::string_view value);

//! The protocol version the FreeTDS driver is given when none is set: "7.4", which a server of
//! an older generation answers with its own (7.3 for 2008, 7.2 for 2005). With the driver's
//! automatic choice ("auto", also the default of its configuration file) a server that accepts
//! the connection and never answers holds the login for ever, whatever the login time-out.
inline constexpr const char* odb_default_tds_version = "7.4";

//! The connection string, in the keywords of the driver (odb_driver_kind_of):
//! - FreeTDS: a "host,port" server becomes Server and Port, the protocol version is always given,
//!   ClientCharset=UTF-8, Encryption as asked; with a certificate authority the server is named
//!   by its configuration section (odb_freetds_tls_section). FreeTDS 1.3 does not know "strict".
//! - Microsoft's driver: Server as given ("host", "host,port", "host\\instance"), and the
//!   encryption: off Encrypt=no; request Encrypt=yes with TrustServerCertificate=yes (encrypted,
//!   the certificate not checked); require Encrypt=yes with TrustServerCertificate=no (checked
//!   against the system's authorities); strict Encrypt=strict. It takes no authority file: a
//!   `ca_file` raises tk_exception (level 0) saying how to trust the authority instead.
//! - Other drivers: server, database and credentials only; an encryption or authority asked of
//!   them raises tk_exception (level 0), since their keywords are not known.
//! `read_only_intent` adds ApplicationIntent=ReadOnly, a keyword FreeTDS (from 1.1, which also
//! follows the listener's routing) and Microsoft's driver both take; asked of another driver it
//! raises tk_exception (level 0).
std::string odb_connection_string(const odb_connect_params& params);

//! The same string with the password replaced by "***", for traces and messages.
std::string odb_traced_connection_string(const std::string& connection_string);

//! The installed FreeTDS driver: the name under which the driver manager lists the FreeTDS
//! library, else the library's path when the file exists, else "FreeTDS".
std::string odb_default_driver();

//! The installed drivers whose kind is known (FreeTDS, Microsoft's), by the names the driver
//! manager lists, in its order.
std::vector<std::string> odb_sql_server_drivers();

//! The process's ODBC environment (ODBC 3), made on first use.
odb_env_ptr odb_environment();

//! Opens a connection. A refused login, an unknown server and any other failure raise
//! odb_exception with the driver's message. Time-outs are in seconds, 0 for none:
//! `login_timeout` bounds the connection and login (a server that accepts and never answers
//! fails it with HYT00), `query_timeout` every wait of every statement made on the connection
//! for the server's next answer: executing, fetching rows and reading values. A silent server
//! fails the call with HYT00 after about twice `query_timeout` (the driver sends a cancel and
//! waits as long for its answer before it closes the connection); odb_exception classes it,
//! like a server that went away, as connection_lost.
odb_session_ptr odb_connect(const std::string& connection_string, unsigned login_timeout = 30,
                            unsigned query_timeout = 3600);
