#include "sql_exception.h"

#include "sql_answer.h"
#include "sql_load.h"
#include "tk_trace.h"
#include "tk_util.h"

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
    : sql_exception(mysql_error(checked(connection)), mysql_errno(checked(connection)),
                    mysql_sqlstate(checked(connection))) {
    // A server that kept sending a little at a time past the answer's deadline: the client's
    // words ("Lost connection") do not say why.
    if (sql_answer_take_expired()) {
        message = "the server did not send its whole answer within " + std::to_string(sql_answer_expired_seconds()) +
                  " seconds (" + message + ")";
        error_class = tk_error_class::connection_lost;
    }
    // A server that asked for a file no statement sends: what it says next cannot be trusted
    // (the connection is out of step), so nothing more is sent to it.
    if (std::string file; sql_load_take_refused_request(file)) {
        message = "the server asked for the local file '" + tk_terminal_text(file) +
                  "' in answer to a statement that sends none: it was refused, and the server does not answer "
                  "as a MySQL server does";
        error_class = tk_error_class::connection_lost;
    }
}

tk_error_class sql_exception::classify(unsigned int error_number) {
    switch (error_number) {
        case 1062:  // duplicate entry
        case 1586:  // duplicate entry for a key of another name
            return tk_error_class::duplicate_key;
        case 1048:  // column cannot be null
        case 1101:  // BLOB/TEXT can't have a default
        case 1264:  // out of range
        case 1265:  // data truncated
        case 1292:  // incorrect date or time value
        case 1366:  // incorrect value for the column's character set
        case 1367:  // illegal value
        case 1406:  // data too long
        case 1411:  // incorrect value for a function
        case 1416:  // cannot get a geometry object
        case 1452:  // a foreign key's parent row is missing
            return tk_error_class::bad_data;
        case 1118:  // row size too large
        case 1153:  // packet bigger than max_allowed_packet
        case 2020:  // client: packet too large
            return tk_error_class::too_large;
        case 1053:  // server shutdown in progress
        case 1927:  // connection was killed
        case 2002:  // client: cannot connect through the socket
        case 2003:  // client: cannot connect to the server
        case 2006:  // client: server has gone away
        case 2013:  // client: lost connection during query
        case 2055:  // client: lost connection at reading
        case 2014:  // client: commands out of sync (the connection's answers are out of step)
        case 2027:  // client: malformed packet (a server that does not speak the protocol)
            return tk_error_class::connection_lost;
        case 1021:  // disk full
        case 1036:  // table is read only
        case 1099:  // table was locked with a READ lock
        case 1114:  // table is full
        case 1142:  // command denied on the table (a right taken away)
        case 1146:  // no such table (dropped under the copy)
            return tk_error_class::table_unusable;
        default: return tk_error_class::other;
    }
}

sql_exception::sql_exception(const std::string& text, unsigned int error_number, const std::string& state)
    : tk_exception(text, 0, sql_code_of(error_number)), mysql_errno_value(error_number) {
    error_class = classify(error_number);
    sqlstate = state;
    trace(2, "sql_exception::sql_exception( msg=%s)", message.c_str());
    trace(2, "Got MySQL error code=%d", code);
}

sql_auth_not_supported_exception::sql_auth_not_supported_exception()
    : tk_exception(
          "The program does not support authentication protocol requested by server. "
          "See 'Troubleshooting' article of the product documentation.",
          1, 0) {}
