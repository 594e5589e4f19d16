// The MySQL side of the converter: connection settings and dump options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dmp_options.h"
#include "sql_engine.h"
#include "udb_database.h"
#include "udb_schema.h"

class dates_map;

class mysql_converter_impl {
public:
    mysql_converter_impl();
    virtual ~mysql_converter_impl();

    sql_engine engine;          //!< the process's MySQL engine (single instance)
    dmp_options dump;           //!< the six dump options and the banner
    std::string host;           //!< MySQL host; empty means the local server
    std::string port = "3306";  //!< decimal digits, turned into a number only when connecting
    std::string user;
    std::string pswd;
    int with_indexes = 1;  //!< 1 when indexes are converted in this run
    //! TLS to the server: "" (the client library's default: none), "off", "require" (encrypted,
    //! the certificate not checked) or "verify" (encrypted, the certificate checked against
    //! `ssl_ca` or the system's authorities, and naming the host).
    std::string ssl_mode;
    std::string ssl_ca;      //!< PEM file of the authority; alone it means "verify"
    bool cleartext = false;  //!< the password may go as it is to a server that asks, over TLS only

    //! The security settings above as the engine takes them.
    sql_security security() const;

    //! Assigns user, password and host, and the port only when the given port text is not empty.
    void store_mysql_settings(const std::string& new_host, const std::string& new_user, const std::string& new_password,
                              const std::string& new_port);

    //! Messages name the agent's options (true) or the wizard's fields (false).
    bool command_line = true;

    //! The server as messages name it: "host:port", or "localhost (socket)" for the local
    //! server, which the client reaches through its socket.
    std::string server_address() const;

    //! Connects the MySQL engine with host, user, password and the decimal number at the start of
    //! `port`; a number of 0 (or no digits) raises a level-1 tk_exception "Invalid port number".
    //! A failed connection raises the engine's sql_exception with a message that names the server
    //! and what to try (vxo_connect_failure_text) and code 0, so that no map replaces it.
    void connect_mysql_server();
    bool is_mysql_base_exist(const std::string& name);
    void del_mysql_base(const std::string& name);
    //! Raises a level-1 tk_exception with the version's text when the database-name validator
    //! refuses the name.
    void check_mysql_db_name(const std::string& name);
    //! The engine's server version (0xMMmmpp); 0 until connected or set.
    uint32_t server_version() const;
    //! Sets the server version a dump file is written for (the dump-format page: 3.23.44 for new
    //! servers, 3.20.1 for old ones; or a current version).
    void set_server_version(uint32_t packed_version);

    //! Narrows the date columns of a destination table as the map found them: one ALTER TABLE
    //! per column whose kind differs from the kind it was created with, run through the
    //! database's query (on the server, or written into the dump). A failing statement is traced
    //! and the next column follows. `dest_schema` is the destination table's schema. Returns a
    //! notice of kind type for each column narrowed (its new type, why, and what its clock
    //! default gives now), for the run to say.
    std::vector<udb_notice> date_post_process(udb_database& dest, const udb_schema& dest_schema, dates_map& map);
};

//! Checks a dump file destination: level-1 tk_exception "Destination name should specify a file,
//! not folder.", "Destination name specifies an existing read-only file." or "Destination path
//! does not exist.\nPlease verify the correct path was given.".
void check_dump_destination(const std::string& path);
