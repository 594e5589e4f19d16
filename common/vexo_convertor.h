// The converter of the process: the settings record, its persistence, and the conversion run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mssql_converter_impl.h"
#include "mysql_converter_impl.h"
#include "tk_converter.h"
#include "tk_regk.h"
#include "tk_singl.h"
#include "udb_database.h"
#include "udb_validator.h"

//! Which front end owns the converter: the wizard loads and saves every setting, the agent loads
//! only the six dump options and saves nothing.
enum class vxo_front_end { wizard, agent };

//! How the last conversion run ended: it reached its end (errors may have been reported on the
//! way), or it was stopped early (a level-1 error, a user abort, a stop request, an unexpected
//! failure).
enum class vxo_run_result { not_run, completed, stopped };

//! The settings store key of the converter.
inline constexpr const char* vxo_settings_key = "Software\\Quorvane\\Tessivo";

class vexo_convertor : public udb_converter, public tk_singl<vexo_convertor> {
public:
    //! Sets the defaults, registers the single instance and loads the stored settings.
    explicit vexo_convertor(vxo_front_end front_end);
    //! The wizard saves every setting; the agent saves nothing.
    ~vexo_convertor() override;

    mysql_converter_impl mysql;
    mssql_converter_impl mssql;
    bool direct = true;  //!< true: write into a MySQL server; false: write a dump file

    //! Loads or saves the settings in their fixed order. True only when the key opened and every
    //! transfer succeeded; a missing value does not stop the remaining transfers.
    bool serialize(tk_regk::direction dir);

    vxo_front_end front_end() const { return front_end_; }

    //! One conversion run with the current settings; returns after the run ended (completed,
    //! aborted by the user, or stopped by an error). `finished` reads true afterwards. A stop
    //! request (tk_task::request_stop) is honoured between records and between tables.
    void run() override;
    void operator()() { run(); }
    //! The table names of the source database `src`, in the source's order.
    std::vector<std::string> get_all_tables();
    //! Opens or creates the destination of a run: the MySQL database `dest` (open mode 4 when
    //! `mode` is 0, 8 otherwise; created when missing) or the dump file.
    virtual std::unique_ptr<udb_database> get_dest_base();

    //! How the last run ended, and how many listed tables the source lacked (agent).
    vxo_run_result run_result = vxo_run_result::not_run;
    int32_t missing_tables = 0;

protected:
    //! Opens the source database through the MS SQL engine (open mode 1).
    virtual std::unique_ptr<udb_database> open_source_db(const std::string& name);

private:
    void convert_tables(udb_database& source, udb_database& dest);
    void convert_table(udb_database& source, udb_database& dest, udb_validator& names, const std::string& entry);
    void check_stop() const;

    vxo_front_end front_end_;
    tk_regk key_;
};
