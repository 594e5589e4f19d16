#include "mysql_converter_impl.h"

#include "tk_trace.h"

mysql_converter_impl::mysql_converter_impl() { trace(2, "mysql_converter_impl::ctor"); }

mysql_converter_impl::~mysql_converter_impl() { trace(2, "mysql_converter_impl::dtor"); }

void mysql_converter_impl::store_mysql_settings(const std::string& new_host, const std::string& new_user,
                                                const std::string& new_password, const std::string& new_port) {
    // The password is never traced.
    trace(1, "mysql_converter_impl::store_mysql_settings(%s,%s,%s,%s)", new_host.c_str(), new_user.c_str(),
          new_password.empty() ? "" : "***", new_port.c_str());
    user = new_user;
    pswd = new_password;
    host = new_host;
    if (!new_port.empty()) port = new_port;
}
