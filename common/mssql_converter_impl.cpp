#include "mssql_converter_impl.h"

#include "mss_database.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

void mssql_converter_impl::store_mssql_settings(const std::string& host, const std::string& login,
                                                const std::string& password) {
    mssqlh = host;
    mssqlu = login;
    mssqlp = password;
}

void mssql_converter_impl::connect_mssql_server() {
    trace(1, "mssql_converter_impl::connect_mssql_server");
    engine.encryption = encryption;
    engine.driver = driver;
    engine.ca_file = ca_file;
    engine.login_database = login_database;
    if (sec_log)
        engine.connect(mssqlh);
    else
        engine.connect(mssqlh, mssqlu, mssqlp);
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
