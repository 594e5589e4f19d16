// odb_database and mss_database: one SQL Server database as a conversion source.
//
// Opening lists the user tables with their owners (`tables` and the parallel `owners`, in the
// order the server lists them). get_table hands out a source table (mss_table) for a listed
// name; the tables add the foreign keys that reference them to `relationships`. The source
// database is only read: the writing operations of the universal database are not supported.
// Used by one thread at a time; tables are destroyed before their database.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

    //! Lists the user tables of every owner.
    mss_database(std::string name, const odb_session_ptr& data_source_ptr, const odb_session_ptr& session_ptr,
                 int32_t mode);

    //! The table of the first listed name equal to `name` (ASCII case ignored), owned by the
    //! caller. A name not listed raises tk_mail_assertion; a table that cannot be read raises
    //! odb_exception.
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t open_mode) override;
    //! "[owner].[table]" or "[table]" of a listed table (brackets doubled inside).
    std::string full_name(size_t table_idx) const;
};
