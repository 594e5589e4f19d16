#include "mssql_converter_impl.h"

#include "mss_database.h"
#include "odb_connection.h"
#include "odb_exception.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

void mssql_converter_impl::store_mssql_settings(const std::string& host, const std::string& login,
                                                const std::string& password) {
    mssqlh = host;
    mssqlu = login;
    mssqlp = password;
}

namespace {

constexpr const char* mss_default_port = "1433";

// FreeTDS's own error numbers, which its ODBC driver reports as native errors.
constexpr int32_t freetds_timed_out = 20003;        // TDSETIME: the server did not answer in time
constexpr int32_t freetds_cannot_connect = 20009;   // TDSECONN: nothing took the connection
constexpr int32_t freetds_no_server_entry = 20012;  // a server name its configuration file lacks
constexpr int32_t freetds_unknown_host = 20013;     // TDSEUHST: the host name is not known

bool has_native(const odb_exception& failure, int32_t number) {
    for (const odb_diag_record& record : failure.records)
        if (record.native_error == number) return true;
    return false;
}

// The driver's login time-out: ODBC's SQLSTATE HYT00 (or HYT01), or FreeTDS's own number.
bool timed_out(const odb_exception& failure) {
    for (const odb_diag_record& record : failure.records)
        if (record.sqlstate == "HYT00" || record.sqlstate == "HYT01") return true;
    return has_native(failure, freetds_timed_out);
}

// The driver manager could not load the driver: a name it does not list, or a library it cannot
// open (IM002, IM003; unixODBC says "Can't open lib" under 01000).
bool driver_not_loaded(const odb_exception& failure) {
    for (const odb_diag_record& record : failure.records)
        if (record.sqlstate == "IM002" || record.sqlstate == "IM003" ||
            record.message.find("Can't open lib") != std::string::npos)
            return true;
    return false;
}

}  // namespace

std::string mssql_converter_impl::connect_server() const {
    const odb_server_address address = odb_split_server(mssqlh);
    if (!address.port.empty() || !address.instance.empty()) return mssqlh;
    return (address.host.empty() ? std::string("localhost") : address.host) + "," + mss_default_port;
}

std::string mssql_converter_impl::server_address() const {
    const odb_server_address address = odb_split_server(connect_server());
    if (!address.port.empty()) return address.host + ":" + address.port;
    return address.host + "\\" + address.instance;
}

void mssql_converter_impl::connect_mssql_server() {
    trace(1, "mssql_converter_impl::connect_mssql_server");
    engine.encryption = encryption;
    engine.driver = driver;
    engine.ca_file = ca_file;
    engine.read_only_intent = read_only_intent;
    engine.login_database = login_database;
    try {
        if (sec_log)
            engine.connect(connect_server());
        else
            engine.connect(connect_server(), mssqlu, mssqlp);
    } catch (odb_exception& failure) {
        for (const odb_diag_record& record : failure.records)
            trace(1, "connect failure record: %s %d %s", record.sqlstate.c_str(), record.native_error,
                  record.message.c_str());
        vxo_connect_facts facts;
        facts.side = vxo_side::sql_server;
        facts.address = server_address();
        facts.host = odb_split_server(connect_server()).host;
        facts.login = sec_log ? std::string() : mssqlu;
        facts.detail = failure.message;
        facts.seconds = engine.login_timeout;
        facts.command_line = command_line;
        if (mss_engine::session_not_set_up(failure) || failure.explained) {
            // The engine has said what was not set up; the server is named in front of it.
            failure.message = "SQL Server at " + facts.address + ": " + failure.message;
        } else if (driver_not_loaded(failure)) {
            const std::string named = driver.empty() ? odb_default_driver() : driver;
            failure.message = "SQL Server at " + facts.address + " was not reached: the ODBC driver '" + named +
                              "' could not be loaded (" + failure.message + "). Check the driver given with " +
                              (command_line ? "--mssql-driver" : "the ODBC driver field") +
                              " (odbcinst -q -d lists the drivers installed).";
        } else {
            if (failure.result == odb_e_auth_failed) {
                facts.failure = vxo_connect_failure::login_refused;
                // The map's words for a refused login, which the code no longer finds.
                facts.detail = "Invalid user name or password.";
            } else if (has_native(failure, freetds_unknown_host) || has_native(failure, freetds_no_server_entry)) {
                facts.failure = vxo_connect_failure::unknown_host;
            } else if (timed_out(failure)) {
                facts.failure = vxo_connect_failure::timed_out;
            } else if (has_native(failure, freetds_cannot_connect)) {
                facts.failure = vxo_connect_failure::refused;
            }
            failure.message = vxo_connect_failure_text(facts);
        }
        failure.code = 0;
        throw;
    }
}

std::vector<std::string> mssql_converter_impl::get_contents() { return engine.get_contents(); }

bool mssql_converter_impl::is_db_exist(const std::string& name) { return engine.is_db_exist(name); }

std::string mssql_converter_impl::database_unavailable(const std::string& name) {
    return engine.database_unavailable(name);
}

std::unique_ptr<udb_database> vexo_convertor::open_source_db(const std::string& name) {
    return mssql.engine.open_db(name, 1);
}

std::unique_ptr<udb_database> vexo_convertor::open_source_worker(udb_database& source) {
    if (const auto* opened = dynamic_cast<const mss_database*>(&source)) return mssql.engine.open_db_again(*opened);
    return open_source_db(src);
}
