// Failures of the MySQL client library and of the server, as exceptions of the engine's family.
#pragma once

#include <mysql.h>

#include <string>

#include "tk_exception.h"

//! A failed client call or statement. The message is the client's error text, the level 0, the
//! code 0x400000 | (low 16 bits of the client's error number), so error 1045 has code 4195349;
//! the SQLSTATE and the class of the error (tk_error_class) come with it. The error handler looks
//! the code up in the MySQL message table and otherwise shows the text.
class sql_exception : public tk_exception {
public:
    //! Built from the connection at the moment of the failure (mysql_error, mysql_errno).
    //! REQUIRES: a non-null connection handle (otherwise tk_mail_assertion).
    explicit sql_exception(MYSQL* connection);
    //! Built from an error number and text taken elsewhere (for example a statement handle or a
    //! warning).
    sql_exception(const std::string& text, unsigned int error_number, const std::string& state = std::string());

    //! The class of a client or server error number: 1062 and 1586 duplicate_key; 1048, 1264,
    //! 1265, 1292, 1366, 1406 and the other refused values bad_data; 1153, 1118 and 2020
    //! too_large; 2006, 2013, 2055 and the client's connection errors connection_lost; 1146, 1142,
    //! 1036, 1114 and the other errors of the table itself (not of a row) table_unusable.
    static tk_error_class classify(unsigned int error_number);

    //! The client's or server's error number (for example 1062 for a duplicate key).
    unsigned int mysql_errno_value = 0;
};

//! The 4.1.0 server asked for the authentication protocol of that single version, which the
//! program does not speak. Level 1, code 0, a fixed message.
class sql_auth_not_supported_exception : public tk_exception {
public:
    sql_auth_not_supported_exception();
};
