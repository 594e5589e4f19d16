#include "vexo_convertor.h"

#include "odb_connection.h"
#include "tk_trace.h"

vexo_convertor::vexo_convertor(vxo_front_end front_end) : front_end_(front_end), key_(vxo_settings_key) {
    trace(2, "vexo_convertor::ctor");
    serialize(tk_regk::direction::load);
    if (front_end_ == vxo_front_end::agent) direct = true;
    // Messages say what to try in the words of the front end: options, or the wizard's fields.
    mssql.command_line = mysql.command_line = front_end_ == vxo_front_end::agent;
    apply_timeouts();
}

void vexo_convertor::apply_timeouts() {
    mysql.engine.set_timeouts({login_timeout, answer_timeout});
    mssql.engine.login_timeout = login_timeout;
    mssql.engine.query_timeout = answer_timeout;
}

vexo_convertor::~vexo_convertor() {
    trace(2, "vexo_convertor::dtor");
    if (front_end_ == vxo_front_end::wizard) {
        try {
            serialize(tk_regk::direction::save);
        } catch (...) {
            // Saving settings never stops the program from ending.
        }
    }
}

bool vexo_convertor::serialize(tk_regk::direction dir) {
    using direction = tk_regk::direction;
    const bool load = dir == direction::load;
    if (key_.create() != 0) return false;
    bool all = true;
    dmp_options& options = mysql.dump;
    if (load) {
        dmp_options defaults;
        options.dmp_line_br = defaults.dmp_line_br;
        options.dmp_new_ver = defaults.dmp_new_ver;
        options.dmp_loc_wri = defaults.dmp_loc_wri;
        options.dmp_ins_com = defaults.dmp_ins_com;
        options.dmp_ins_db = defaults.dmp_ins_db;
        options.dmp_ins_tab = defaults.dmp_ins_tab;
    }
    all &= key_.transfer("dmp_line_br", options.dmp_line_br, dir);
    all &= key_.transfer("dmp_new_ver", options.dmp_new_ver, dir);
    all &= key_.transfer("dmp_loc_wri", options.dmp_loc_wri, dir);
    all &= key_.transfer("dmp_ins_com", options.dmp_ins_com, dir);
    all &= key_.transfer("dmp_ins_db", options.dmp_ins_db, dir);
    all &= key_.transfer("dmp_ins_tab", options.dmp_ins_tab, dir);
    if (front_end_ == vxo_front_end::wizard) {
        if (load) {
            direct = true;
            skip_idx = false;
            tab_def = false;
            // A trusted (Kerberos) login needs a ticket this platform rarely has: a first run
            // proposes SQL Server authentication.
            mssql.sec_log = false;
            mysql.port = "3306";
        }
        all &= key_.transfer("direct", direct, dir);
        all &= key_.transfer("skip_idx", skip_idx, dir);
        all &= key_.transfer("tab_def", tab_def, dir);
        all &= key_.transfer("sec_log", mssql.sec_log, dir);
        all &= key_.transfer("port", mysql.port, dir);
        all &= key_.transfer("host", mysql.host, dir);
        all &= key_.transfer("src", src, dir);
        all &= key_.transfer("dest", dest, dir);
        all &= key_.transfer("user", mysql.user, dir);
        // Passwords go to the desktop keyring, never into the settings file.
        all &= key_.transfer_secret("pswd", mysql.pswd, dir);
        all &= key_.transfer("mssqlh", mssql.mssqlh, dir);
        all &= key_.transfer_secret("mssqlp", mssql.mssqlp, dir);
        all &= key_.transfer("mssqlu", mssql.mssqlu, dir);
        // Kept beside the settings above; a value outside 1..64 falls back to 1.
        if (load) jobs = 1;
        all &= key_.transfer("jobs", jobs, dir);
        if (jobs < 1 || jobs > 64) jobs = 1;
        // A settings file from before the check box has no value for it: not an error.
        if (load) verify = false;
        if (const bool moved = key_.transfer("verify", verify, dir); !load) all &= moved;
        // How the MS SQL page connects: encryption, certificate authority, the database of a user
        // of one database, the ODBC driver. Settings files from before them have none: not an
        // error.
        if (load) {
            mssql.encryption.clear();
            mssql.ca_file.clear();
            mssql.login_database.clear();
            mssql.driver.clear();
            mssql.read_only_intent = false;
        }
        if (const bool moved = key_.transfer("mssql_encrypt", mssql.encryption, dir); !load) all &= moved;
        if (const bool moved = key_.transfer("mssql_ca", mssql.ca_file, dir); !load) all &= moved;
        if (const bool moved = key_.transfer("mssql_db", mssql.login_database, dir); !load) all &= moved;
        if (const bool moved = key_.transfer("mssql_driver", mssql.driver, dir); !load) all &= moved;
        if (const bool moved = key_.transfer("mssql_read_only", mssql.read_only_intent, dir); !load) all &= moved;
        if (!odb_is_encryption_value(mssql.encryption)) mssql.encryption.clear();
        // Date narrowing: 0 as source and destination call for, 1 always, 2 never. A settings file
        // from before the choice has none (not an error); an unknown number is the default.
        int32_t narrowing = static_cast<int32_t>(load ? vxo_narrow_dates::automatic : narrow_dates);
        if (const bool moved = key_.transfer("narrow_dates", narrowing, dir); !load) all &= moved;
        narrow_dates = narrowing == 1   ? vxo_narrow_dates::on
                       : narrowing == 2 ? vxo_narrow_dates::off
                                        : vxo_narrow_dates::automatic;
        // TLS to MySQL, from the MySQL page; settings files from before have none.
        if (load) {
            mysql.ssl_mode.clear();
            mysql.ssl_ca.clear();
        }
        if (const bool moved = key_.transfer("mysql_ssl", mysql.ssl_mode, dir); !load) all &= moved;
        if (const bool moved = key_.transfer("mysql_ca", mysql.ssl_ca, dir); !load) all &= moved;
        if (mysql.ssl_mode != "off" && mysql.ssl_mode != "require" && mysql.ssl_mode != "verify")
            mysql.ssl_mode.clear();
    }
    if (load) settings_warnings = key_.warnings();
    int closed = key_.close();
    return all && closed == 0;
}

bool vexo_convertor::narrows_dates() const {
    if (narrow_dates != vxo_narrow_dates::automatic) return narrow_dates == vxo_narrow_dates::on;
    // SQL Server 2008 (major version 10) brought date and time; before it a date alone or a time
    // of day alone could only be kept in datetime.
    const int32_t source_major = mssql.engine.major_version;
    const bool source_without_dates = source_major >= 1 && source_major <= 9;
    return source_without_dates || !mysql.engine.dialect().keeps_every_type();
}
