#include "connect_failure.h"

namespace {

// What to try, per side and failure: the agent's options, then the wizard's fields.
struct hint {
    const char* option;
    const char* field;
};

hint hint_for(vxo_side side, vxo_connect_failure failure, bool trusted) {
    const bool source = side == vxo_side::sql_server;
    switch (failure) {
        case vxo_connect_failure::refused:
            return source ? hint{"Check that SQL Server runs there and takes TCP connections, or give its port: "
                                 "--mssqlh=HOST,PORT (a named instance: --mssqlh=HOST\\NAME).",
                                 "Check that SQL Server runs there and takes TCP connections, or give its port in "
                                 "the server field: HOST,PORT (a named instance: HOST\\NAME)."}
                          : hint{"Check that the server runs there, or give its host and port: --mysqlh=HOST "
                                 "--port=PORT.",
                                 "Check that the server runs there, or give its host and port on the MySQL page."};
        case vxo_connect_failure::unknown_host:
            return source ? hint{"Check the name given with --mssqlh.", "Check the server name on the MS SQL page."}
                          : hint{"Check the name given with --mysqlh.", "Check the host name on the MySQL page."};
        case vxo_connect_failure::timed_out:
            return source ? hint{"Check the host and port (--mssqlh) and that no firewall holds the connection, or "
                                 "allow longer with --login-timeout=SECONDS.",
                                 "Check the server name and port and that no firewall holds the connection."}
                          : hint{"Check the host and port (--mysqlh, --port) and that no firewall holds the "
                                 "connection, or allow longer with --login-timeout=SECONDS.",
                                 "Check the host and port and that no firewall holds the connection."};
        case vxo_connect_failure::login_refused:
            if (source && trusted)
                return {
                    "A trusted (Windows) login needs a Kerberos ticket; or give a SQL Server login with "
                    "--mssqlu and --mssqlp.",
                    "A trusted (Windows) login needs a Kerberos ticket; or choose SQL Server "
                    "authentication."};
            return source ? hint{"Check the login and password (--mssqlu, --mssqlp).",
                                 "Check the login name and password."}
                          : hint{"Check the user and password (--mysqlu, --mysqlp) and the user's rights.",
                                 "Check the user name and password and the user's rights."};
        case vxo_connect_failure::other:
            return source ? hint{"Check the server given with --mssqlh.", "Check the server name on the MS SQL page."}
                          : hint{"Check the server given with --mysqlh and --port.",
                                 "Check the host and port on the MySQL page."};
    }
    return {"", ""};
}

}  // namespace

const char* vxo_side_name(vxo_side side) { return side == vxo_side::sql_server ? "SQL Server" : "MySQL"; }

std::string vxo_connect_failure_text(const vxo_connect_facts& facts) {
    const std::string server = std::string(vxo_side_name(facts.side)) + " at " + facts.address;
    std::string what;
    switch (facts.failure) {
        case vxo_connect_failure::refused:
            what = server + " refused the connection: nothing takes connections on that port.";
            break;
        case vxo_connect_failure::unknown_host:
            what = server + ": the host name '" + facts.host + "' is not known.";
            break;
        case vxo_connect_failure::timed_out:
            what = server + " did not answer within " + std::to_string(facts.seconds) +
                   (facts.seconds == 1 ? " second." : " seconds.");
            break;
        case vxo_connect_failure::login_refused:
            what = server + " refused the " +
                   (facts.login.empty() ? std::string("trusted (Windows) login") : "login '" + facts.login + "'") +
                   ": " + facts.detail;
            if (!what.ends_with(".")) what += '.';
            break;
        case vxo_connect_failure::other:
            what = server + ": the connection failed: " + facts.detail;
            if (!what.ends_with(".")) what += '.';
            break;
    }
    const hint advice = hint_for(facts.side, facts.failure, facts.login.empty());
    return what + " " + (facts.command_line ? advice.option : advice.field);
}
