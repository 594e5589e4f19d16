// odb_database and mss_database: one SQL Server database as a conversion source.
//
// Opening reads the catalogue of a server of major version 9 (SQL Server 2005) or later once
// for the whole database (mss_catalog), with the objects that are not tables into `objects`,
// and lists the user tables with their owners (`tables` and the parallel `owners`, in the
// order the server lists them). The first table of a name is listed under its bare name; a later
// table whose name equals an earlier one (ASCII case ignored) is listed as "owner.table", so
// every table can be asked for (mss_table_names). get_table hands out a source table
// (mss_table) for a listed name; the tables add the foreign keys that reference them to
// `relationships`, naming their tables the way the database lists them. On a server with a
// catalogue, tables it does not list as user tables (those marked as shipped by the system,
// which SQLTables lists all the same) are left out of the list. The source database is only
// read: the writing operations of the universal database are not supported.
// Used by one thread at a time; tables are destroyed before their database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mss_catalog.h"
#include "mss_table_names.h"
#include "ole_ptr.h"
#include "udb_database.h"

class odb_database : public udb_database {
public:
    odb_session_ptr session;
    odb_session_ptr data_source;

    odb_database(std::string name, const odb_session_ptr& data_source_ptr, const odb_session_ptr& session_ptr,
                 int32_t mode);

    //! Not supported on a source database: tk_mail_assertion.
    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& schema,
                                                const udb_indexes& indexes) override;
};

class mss_database : public odb_database {
public:
    std::vector<std::string> owners;  //!< owner (schema) of each entry of `tables`
    mss_table_names table_names;      //!< owner, catalogue name and listed name of each entry
    //! The catalogue views' answers, joined; null on a server older than SQL Server 2005, whose
    //! tables are described by the catalogue procedures. Read-only once read: a second handle on
    //! the database (a parallel worker's) shares it.
    std::shared_ptr<const mss_catalog> catalog;
    //! The product's major version the database was opened with (0 unknown).
    int32_t major_version = 0;

    //! Reads the catalogue when `major_version` is 9 or later (a query the server refuses
    //! raises odb_exception naming the view), then lists the user tables of every owner.
    mss_database(std::string name, const odb_session_ptr& data_source_ptr, const odb_session_ptr& session_ptr,
                 int32_t mode, int32_t major_version = 0);
    //! A second handle on the database `opened` describes, through `session` (a parallel worker's
    //! own connection): its tables as listed and its catalogue, shared, read no second time.
    mss_database(const mss_database& opened, const odb_session_ptr& session_ptr);

    //! The table of the first listed name equal to `name` (ASCII case ignored), owned by the
    //! caller: a bare name gives the first table of that name, "owner.table" a later one. A name
    //! not listed raises tk_mail_assertion; a table that cannot be read raises odb_exception, a
    //! listed table the catalogue does not describe tk_exception (level 0).
    //! The table borrows `table_names` and `relationships`: it is destroyed before the database.
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t open_mode) override;
    //! "[owner].[table]" or "[table]" of a listed table, from its catalogue names (brackets
    //! doubled inside).
    std::string full_name(size_t table_idx) const;
    //! What is said of the database rather than of a table (views whose definitions are hidden
    //! from the login), handed out once.
    std::vector<udb_notice> take_notices();

private:
    std::vector<udb_notice> notices_;
};
