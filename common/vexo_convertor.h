// The converter of the process: the settings record, its persistence, and the conversion run.
#pragma once

#include <string>

#include "mssql_converter_impl.h"
#include "mysql_converter_impl.h"
#include "tk_converter.h"
#include "tk_regk.h"
#include "tk_singl.h"

//! Which front end owns the converter: the wizard loads and saves every setting, the agent loads
//! only the six dump options and saves nothing.
enum class vxo_front_end { wizard, agent };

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

private:
    vxo_front_end front_end_;
    tk_regk key_;
};
