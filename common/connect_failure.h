// connect_failure: a failed connection told the way a user can act on it. Each message names the
// side (SQL Server or MySQL), the server as host:port, what failed, and what to try: the agent's
// option that changes it, or the wizard's field.
#pragma once

#include <cstdint>
#include <string>

//! Which server a connection was for.
enum class vxo_side { sql_server, mysql };

//! What went wrong while connecting, decided from the client's error numbers where it arose.
enum class vxo_connect_failure {
    refused,        //!< nothing listens at the address (the host said no)
    unknown_host,   //!< the host name is not known
    timed_out,      //!< the server did not answer in time (a firewall, a wrong address, a frozen server)
    login_refused,  //!< the server refused the login (name, password, or the login's rights)
    other,          //!< anything else: the client's own words are kept
};

//! What a message is made of.
struct vxo_connect_facts {
    vxo_side side = vxo_side::sql_server;
    vxo_connect_failure failure = vxo_connect_failure::other;
    std::string address;       //!< "host:port", "host\\instance" or "localhost (socket)"
    std::string host;          //!< the host name alone (for an unknown host)
    std::string login;         //!< the login or user name; empty: a trusted (Windows) login
    std::string detail;        //!< the client's or server's own text
    uint32_t seconds = 0;      //!< the login time-out (timed_out)
    bool command_line = true;  //!< name the agent's options; false: the wizard's fields
};

//! The message of a failed connection, for example "SQL Server at db1:1433 refused the
//! connection: nothing takes connections on that port. Check that SQL Server runs there and takes
//! TCP connections, or give its port: --mssqlh=HOST,PORT (a named instance: --mssqlh=HOST\NAME)."
std::string vxo_connect_failure_text(const vxo_connect_facts& facts);

//! The side as messages name it: "SQL Server" or "MySQL".
const char* vxo_side_name(vxo_side side);
