#include "mssql_converter_impl.h"

void mssql_converter_impl::store_mssql_settings(const std::string& host, const std::string& login,
                                                const std::string& password) {
    mssqlh = host;
    mssqlu = login;
    mssqlp = password;
}
