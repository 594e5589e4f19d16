#include "sql_exception.h"

#include "tk_trace.h"

namespace {

int32_t sql_code_of(unsigned int error_number) {
    return tk_sql_code_base | static_cast<int32_t>(error_number & 0xFFFF);
}

MYSQL* checked(MYSQL* connection) {
    if (!connection) throw tk_mail_assertion("sql_exception", 14);
    return connection;
}

}  // namespace

sql_exception::sql_exception(MYSQL* connection)
    : sql_exception(mysql_error(checked(connection)), mysql_errno(connection)) {}

sql_exception::sql_exception(const std::string& text, unsigned int error_number)
    : tk_exception(text, 0, sql_code_of(error_number)), mysql_errno_value(error_number) {
    trace(2, "sql_exception::sql_exception( msg=%s)", message.c_str());
    trace(2, "Got MySQL error code=%d", code);
}

sql_auth_not_supported_exception::sql_auth_not_supported_exception()
    : tk_exception("The program does not support authentication protocol requested by server. "
                   "See 'Troubleshooting' article of the product documentation.",
                   1, 0) {}
