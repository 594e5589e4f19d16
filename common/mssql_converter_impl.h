// The MS SQL side of the converter: authentication and connection settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect_failure.h"
#include "mss_engine.h"

class mssql_converter_impl {
public:
    virtual ~mssql_converter_impl() = default;

    mss_engine engine;  //!< the process's MS SQL engine (single instance)
    //! Windows (trusted) authentication instead of login name and password. Off until chosen: on
    //! this platform a trusted login needs a Kerberos ticket, which few users have (the agent sets
    //! it from its options).
    bool sec_log = false;
    std::string mssqlh;  //!< host; empty means the local server
    std::string mssqlu;  //!< login name
    std::string mssqlp;  //!< password
    //! Encryption asked of the server: "off", "request", "require", "strict"; empty: the driver's
    //! default.
    std::string encryption;
    //! The ODBC driver (a name the driver manager lists, or a library path); empty: FreeTDS.
    std::string driver;
    //! Certificate authority file the server's certificate and name are checked against; empty:
    //! not checked.
    std::string ca_file;
    //! Ask an availability group's listener for a readable secondary; the FreeTDS driver and
    //! Microsoft's take it, another driver refuses the connection.
    bool read_only_intent = false;
    //! The database a user of that database alone (a contained database user) logs in to; the
    //! agent gives its source database, the wizard the database field of its MS SQL page.
    std::string login_database;

    //! Assigns host, login name and password in that order.
    void store_mssql_settings(const std::string& host, const std::string& login, const std::string& password);

    //! Messages name the agent's options (true) or the wizard's fields (false).
    bool command_line = true;

    //! The server the engine connects to: `mssqlh` as given, "localhost" when it is empty, with
    //! SQL Server's port 1433 when it names neither a port nor an instance (the driver has no
    //! port of its own).
    std::string connect_server() const;
    //! The server as messages name it: "host:port", or "host\instance".
    std::string server_address() const;

    //! Connects the MS SQL engine (connect_server): trusted authentication with the host alone
    //! when `sec_log`, otherwise host, login and password. A failed connection raises the
    //! engine's odb_exception with a message that names the server and what to try
    //! (vxo_connect_failure_text) and code 0, so that no map replaces it.
    void connect_mssql_server();
    //! The databases of the connected server, in the server's order. REQUIRES: connected.
    std::vector<std::string> get_contents();
    //! True when the login can open the database. REQUIRES: connected.
    bool is_db_exist(const std::string& name);
    //! Empty when the login can open the database, otherwise why not (mss_engine). REQUIRES:
    //! connected.
    std::string database_unavailable(const std::string& name);
};
