// odb_command: SQL text run on a session (an ODBC connection).
#pragma once

#include <memory>
#include <string>

#include "odb_rowset.h"
#include "ole_ptr.h"

class odb_command {
public:
    odb_session_ptr session;

    //! A command on a session; takes a reference on it.
    explicit odb_command(const odb_session_ptr& session_ptr);

    //! Runs the text. With `rowset` given, it receives the rows of the first result with columns
    //! (executing it again restarts them); otherwise the statement's results are discarded.
    //! Failures raise odb_exception carrying the server's message.
    void execute(const std::string& sql, std::unique_ptr<odb_rowset>* rowset = nullptr);
};
