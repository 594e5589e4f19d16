// The MySQL side of the converter: connection settings and dump options.
#pragma once

#include <string>

#include "dmp_options.h"

class mysql_converter_impl {
public:
    mysql_converter_impl();
    virtual ~mysql_converter_impl();

    dmp_options dump;            //!< the six dump options and the banner
    std::string host;            //!< MySQL host; empty means the local server
    std::string port = "3306";   //!< decimal digits, turned into a number only when connecting
    std::string user;
    std::string pswd;
    int with_indexes = 1;        //!< 1 when indexes are converted in this run

    //! Assigns user, password and host, and the port only when the given port text is not empty.
    void store_mysql_settings(const std::string& new_host, const std::string& new_user,
                              const std::string& new_password, const std::string& new_port);
};
