// What the wizard's pages ask of the conversion engine. The wizard's own implementation forwards
// every operation to the converter; tests and the screenshot program replace single operations
// (a refused login, an existing database, a scripted conversion) without a server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class vexo_convertor;

//! Operations of the pages on the converter. Each raises what the converter raises.
//! Threads: connect_mssql and list_databases run on the waiting dialog's worker thread, run on
//! the conversion worker, everything else on the user-interface thread.
class wizard_engine {
public:
    virtual ~wizard_engine() = default;

    //! Connects to MS SQL Server with the converter's settings.
    virtual void connect_mssql(vexo_convertor& converter);
    //! The databases of the connected MS SQL server.
    virtual std::vector<std::string> list_databases(vexo_convertor& converter);
    //! Connects to the MySQL server with the converter's settings.
    virtual void connect_mysql(vexo_convertor& converter);
    virtual void check_mysql_db_name(vexo_convertor& converter, const std::string& name);
    virtual bool is_mysql_base_exist(vexo_convertor& converter, const std::string& name);
    virtual void del_mysql_base(vexo_convertor& converter, const std::string& name);
    //! Makes the database the destination of this connection's runs (refused when it is one of
    //! the server's own databases or another run is writing it).
    virtual void claim_mysql_base(vexo_convertor& converter, const std::string& name);
    virtual void check_dump_destination(const std::string& path);
    //! The tables and views of the existing database `dest` that the source `src` does not have
    //! (vexo_convertor::foreign_dest_tables).
    virtual std::vector<std::string> foreign_tables(vexo_convertor& converter);
    //! The tables of the source database `src`.
    virtual std::vector<std::string> get_all_tables(vexo_convertor& converter);
    //! The MySQL version a dump file is written for (0xMMmmpp).
    virtual void set_server_version(vexo_convertor& converter, uint32_t packed_version);
    //! One conversion run (returns when it has ended; honours the converter's stop request).
    virtual void run(vexo_convertor& converter);
};
