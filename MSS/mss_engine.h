// mss_engine: the connection to one SQL Server, the process-wide entry of the source side.
//
// It remembers the server and the credentials, proves them by connecting, finds what kind of
// server it is (SERVERPROPERTY: the engine edition and product version; the @@VERSION text only
// where SERVERPROPERTY is missing, SQL Server 7.0), lists the databases and opens one database as
// a conversion source. It keeps no connection between calls: each operation connects with a
// fresh connection string and lets the connection go when done, except the one handed to the
// database opened. Every connection asks for long values whole (SET TEXTSIZE 2147483647): a
// driver's configuration may have set a smaller size, which the server would cut them to.
//
// The connection goes through ODBC with the driver named in `driver` (default: the installed
// FreeTDS driver). A server is "host", "host,port" or "host\instance". Windows authentication
// is the driver's trusted (Kerberos) connection. Connection strings quote every value and are
// traced with the password as "***".
//
// Single instance: constructing a second engine raises tk_mail_assertion. Used by one thread
// at a time (no locks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mss_catalog.h"
#include "odb_connection.h"
#include "odb_exception.h"
#include "ole_ptr.h"
#include "tk_singl.h"
#include "udb_database.h"

class mss_database;

//! SERVERPROPERTY('EngineEdition') of Azure SQL Database and of Azure SQL Managed Instance.
inline constexpr int32_t mss_edition_azure_sql_database = 5;
inline constexpr int32_t mss_edition_managed_instance = 8;

//! What a server says of itself.
struct mss_server_kind {
    std::string version_text;     //!< @@VERSION
    int32_t engine_edition = 0;   //!< SERVERPROPERTY('EngineEdition'); 0 where the server has none
    std::string product_version;  //!< SERVERPROPERTY('ProductVersion') ("15.0.4261.1"); may be empty
    int32_t major_version = 0;    //!< from the product version, else from the @@VERSION text; 0 unknown
    int32_t generation = 1;       //!< mss_engine::version: 1 older or unknown, 2 version 7, 3 2000 or later
};

//! Asks the server what it is: "SELECT @@VERSION", then SERVERPROPERTY's EngineEdition and
//! ProductVersion. A server without SERVERPROPERTY (SQL Server 7.0 refuses the function) is known
//! by its @@VERSION text alone; a lost connection raises odb_exception.
mss_server_kind mss_read_server_kind(const mss_catalog_runner& run);

class mss_engine : public tk_singl<mss_engine> {
public:
    int32_t version = 0;  //!< 1 older or unknown, 2 version 7, 3 version 2000 or later; 0 before connect
    //! The product's major version (7 for 7.0, 8 for 2000, 9 for 2005, ... 15 for 2019, 12 for
    //! Azure SQL); 0 before connect or when the server does not say. From 9 on the source reads
    //! the catalogue views, before that the catalogue procedures (see catalog_major).
    int32_t major_version = 0;
    //! SERVERPROPERTY('EngineEdition'): 1-4 SQL Server's editions, 5 Azure SQL Database, 8 Azure
    //! SQL Managed Instance, ...; 0 before connect or for a server without it.
    int32_t engine_edition = 0;
    std::string product_version;  //!< SERVERPROPERTY('ProductVersion'), empty when unknown
    //! What the last connect found worth saying before the run (one line each): encryption whose
    //! certificate is not checked, for instance.
    std::vector<std::string> warnings;
    std::string server;
    std::string user;
    std::string password;
    bool connected = false;
    bool integrated = false;  //!< Windows authentication instead of user and password
    std::string driver;       //!< ODBC driver name or library path; empty: the FreeTDS driver
    std::string tds_version;  //!< FreeTDS protocol version ("7.4"); empty: odb_default_tds_version
    //! Seconds a connection may take to connect and log in (0: no limit). Applies to every
    //! connection the engine opens: connect, test_connection, get_contents, is_db_exist and the
    //! databases of open_db (a worker's connection included).
    unsigned login_timeout = 30;
    //! Seconds any statement on those connections may wait for the server's next answer (0: no
    //! limit): running a query or catalogue function, fetching its rows and reading their values.
    //! A server that stops answering fails the waiting call with an odb_exception of class
    //! connection_lost instead of waiting for ever: HYT00 after about twice the time-out (the
    //! driver sends a cancel and waits as long for its answer, then closes the connection); a
    //! server that goes away fails it at once.
    unsigned query_timeout = 3600;
    //! Encryption asked of the server ("off", "request", "require"; empty: the driver's default)
    //! and the certificate authority file the server's certificate is checked against (empty:
    //! not checked); see odb_connect_params.
    std::string encryption;
    std::string ca_file;
    //! Ask an availability group's listener for a readable secondary (odb_connect_params).
    bool read_only_intent = false;
    //! The database a login that belongs to one database names when it logs in (a contained
    //! database user): connect() tries it when the login without a database is refused.
    std::string login_database;

    mss_engine();
    ~mss_engine();

    //! Azure SQL Database or Managed Instance: their catalogue is today's, whatever the product
    //! version says (12).
    bool is_azure() const;
    //! The major version whose catalogue views the source reads: major_version, or the newest
    //! SQL Server's for Azure.
    int32_t catalog_major() const;
    //! "Azure SQL Database 12.0.2000.8", "SQL Server 15.0.4261.1", ... for messages.
    std::string server_kind_text() const;
    //! Windows authentication. Only on success are server, kind and version replaced; a failure
    //! raises odb_exception and leaves the engine as it was. A login refused without a database
    //! is tried once more naming `login_database` when that is set (a user of that database
    //! alone); when that succeeds, every later connection names it where no database is asked.
    void connect(const std::string& server_name);
    //! Server authentication; same rules.
    void connect(const std::string& server_name, const std::string& user_name, const std::string& user_password);

    //! Opens a connection with the string (traced with the password masked) under the engine's
    //! login_timeout and query_timeout.
    odb_session_ptr test_connection(const std::string& connection_string);
    //! The connection string for a database (empty: the login's default). REQUIRES: connected.
    std::string get_connection_string(const std::string& database) const;
    //! The server generation from "SELECT @@VERSION" on a connection; `version_text`, when given,
    //! receives the text.
    int32_t get_version(const odb_session_ptr& data_source, std::string* version_text = nullptr);
    //! The generation a version text names (see mss_engine.cpp).
    static int32_t version_from_text(const std::string& version_text);
    //! The major version a version text names: the number before the first dot of the version
    //! after " - " ("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 ..." gives 15, "... 2000 -
    //! 8.00.760" gives 8); 0 for a text that is not a SQL Server's or has no such number.
    static int32_t major_version_from_text(const std::string& version_text);
    //! The databases of the server the login can open: from the catalogue (databases the login
    //! has access to, by name) on major version 9 and later, from sp_databases before.
    //! REQUIRES: connected.
    std::vector<std::string> get_contents();
    //! A new source database, owned by the caller. REQUIRES: connected.
    std::unique_ptr<udb_database> open_db(const std::string& name, int32_t mode);
    //! The database `opened` describes again, on a connection of its own (a parallel worker's),
    //! without reading its table list and catalogue a second time. REQUIRES: connected.
    std::unique_ptr<udb_database> open_db_again(const mss_database& opened);
    //! False when the login cannot open the database (not an error); a server that cannot be
    //! reached or does not answer raises odb_exception (connection_lost). REQUIRES: connected.
    bool is_db_exist(const std::string& name);
    //! Empty when the login can open the database; otherwise why not, in one message naming the
    //! server and the database, with the server's own words (no access, offline, single user,
    //! restoring) and what to do, or that the server has no database of that name. A server out
    //! of reach raises odb_exception (connection_lost). REQUIRES: connected.
    std::string database_unavailable(const std::string& name);
    //! True for a failure to set up the session once the server took the connection (not a
    //! refused login, not an unreachable server); connect() words it in plain words then.
    static bool session_not_set_up(const odb_exception& failure);
    //! Whether the server at host:port answers a PRELOGIN sent in the clear: false when it closes
    //! the connection without a word, as a server that takes strict encryption only (TDS 8.0)
    //! does; true when it answers, or cannot be asked (no such listener, no answer in `seconds`).
    static bool answers_prelogin(const std::string& host, const std::string& port, unsigned seconds);
    //! "[" + name + "]" with every "]" doubled.
    static std::string bracket_name(const std::string& name);
    //! The Unicode string literal of a text: "N'" + text + "'" with every "'" doubled.
    static std::string string_literal(const std::string& text);
    //! The Unicode string literal of a LIKE pattern that matches the name and nothing else:
    //! every "[", "%" and "_" of the name stands in brackets ("[[]", "[%]", "[_]"), then it is
    //! quoted as string_literal does. For the catalogue procedures that take patterns
    //! (sp_columns, sp_tables).
    static std::string like_literal(const std::string& name);

private:
    //! The database the login had to name (login_database), or empty.
    std::string connected_database;
    //! A failure to set up the session (not a refused login, not an unreachable server) told in
    //! plain words: the TLS handshake, the certificate, a server that wants encryption, or one
    //! that takes strict encryption only.
    void explain_connect_failure(odb_exception& failure, const std::string& server_name) const;
    //! The server kind read, kept, and what the connection is worth a warning for.
    void take_server_kind(const mss_server_kind& kind);
    //! "HOST:PORT" (the port 1433 when none was given) or "HOST\\INSTANCE" for messages, and "the MS
    //! SQL server " before it.
    static std::string server_address(const std::string& server_name);
    static std::string server_label(const std::string& server_name);
    //! Connects as connect() describes; `database` gets the database the login named.
    odb_session_ptr log_in(const std::string& server_name, bool use_integrated, const std::string& user_name,
                           const std::string& user_password, std::string& database);
    odb_connect_params params(const std::string& server_name, const std::string& database, bool use_integrated,
                              const std::string& user_name, const std::string& user_password) const;
};
