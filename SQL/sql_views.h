// sql_views: the views of a source database created in the destination after its tables, in the
// order they read each other, and the reason for every view and every other object that is not.
//
// A view is created when the translator takes its definition and everything it reads is in the
// destination: a table converted in this run (under the name the run gave it) or a view created
// before it. A view that reads something else, or a view that was not created, is not created
// either. Only on servers that keep every type (views exist from MySQL 5.0; older outputs stay as
// they were).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_dialect.h"
#include "tsql_translate.h"
#include "udb_objects.h"
#include "udb_table_plan.h"

//! A table converted in this run, as a view may name it.
struct sql_view_table {
    std::string owner;  //!< the source's schema; empty: not known (any schema names it)
    std::string name;   //!< the source's name
    std::string dest;   //!< the name the run gave it in the destination
    //! Its columns: source name -> destination name and SQL Server's type; empty: not known
    //! (every column name kept, types unknown).
    tsql_column_list columns;
};

//! A table converted in this run under `plan` (its destination name, columns and replaced
//! column names), as views name it: `owner` and `name` in the source.
sql_view_table sql_view_table_of(const std::string& owner, const std::string& name, const udb_table_plan& plan);

//! What became of one view: created under `dest_name` with `statement`, or not, for `reason`.
struct sql_view_step {
    udb_object view;
    bool converted = false;
    std::string dest_name;
    std::string statement;  //!< "CREATE [OR REPLACE] VIEW `name` [(`a`, ...)] AS SELECT ..."
    std::string reason;     //!< why not ("it reads the view 'dbo.v1', which is not converted")
    //! A created view's answers that differ from SQL Server's, each said once ("SQL Server stops
    //! with an error on a division by zero, where the server gives NULL").
    std::vector<std::string> notices;
};

//! The translator of view definitions (tsql_translate_view; tests give their own).
using sql_view_translator =
    std::function<tsql_translation(std::string_view definition, const sql_dialect& dialect, const tsql_names& names)>;

//! What the views of a run are made from.
struct sql_views_context {
    sql_dialect dialect;
    std::vector<sql_view_table> tables;  //!< the tables converted in this run
    //! CREATE OR REPLACE VIEW: the run replaces what the destination holds under a name.
    bool replace = false;
    //! The destination name of a view about to be created (the run's names rule, so that no view
    //! takes a table's name); unset: the source's name.
    std::function<std::string(const udb_object& view)> claim_name;
    sql_view_translator translate = tsql_translate_view;
};

//! Decides the views among `objects` and creates them in dependency order (a view after those it
//! reads): `create` runs each statement and returns "" or why the destination refused it (the
//! view is then not converted, nor any view that reads it). Every view of `objects` has one step,
//! in the order decided; `create` may raise, which ends the views there.
std::vector<sql_view_step> sql_convert_views(const std::vector<udb_object>& objects, const sql_views_context& context,
                                             const std::function<std::string(const sql_view_step& step)>& create);

//! Why the destination of `dialect` gets no views at all, "" when it takes them: servers before
//! 5.0 have none; older outputs than those of servers that keep every type stay as they were.
std::string sql_views_refused(const sql_dialect& dialect);

//! Why an object that is not a view is not converted ("its T-SQL code is not translated").
std::string sql_object_not_converted_reason(udb_object_kind kind);
