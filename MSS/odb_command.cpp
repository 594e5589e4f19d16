/*
 * Runs SQL text on a session in one of two ways: given a rowset slot, it hands an odb_stmt_rowset
 * a closure holding its own copy of the text; otherwise it runs the text on a fresh statement
 * under the session's watch and closes its cursor, discarding the results.
 */
#include "odb_command.h"

#include "odb_exception.h"
#include "tk_trace.h"

odb_command::odb_command(const odb_session_ptr& session_ptr) : session(session_ptr) {
    trace(1, "odb_command::ctor(1)");
    TK_MAIL_ASSERT(!session.empty());
}

void odb_command::execute(const std::string& sql, std::unique_ptr<odb_rowset>* rowset) {
    trace(1, "odb_command::execute(%s)", sql.c_str());
    auto run = [sql](SQLHSTMT stmt) { odb_exec_direct(stmt, sql); };
    if (rowset) {
        *rowset = std::make_unique<odb_stmt_rowset>(session, run);
        return;
    }
    odb_stmt_ptr stmt = odb_stmt_ptr::allocate(session);
    odb_watched(session.watch(), [&] {
        run(stmt.get());
        SQLFreeStmt(stmt.get(), SQL_CLOSE);
    });
}
