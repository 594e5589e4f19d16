// The MS SQL side of the converter: authentication and connection settings.
#pragma once

#include <string>

class mssql_converter_impl {
public:
    virtual ~mssql_converter_impl() = default;

    bool sec_log = true;   //!< Windows (trusted) authentication instead of login name and password
    std::string mssqlh;    //!< host; empty means the local server
    std::string mssqlu;    //!< login name
    std::string mssqlp;    //!< password

    //! Assigns host, login name and password in that order.
    void store_mssql_settings(const std::string& host, const std::string& login, const std::string& password);
};
