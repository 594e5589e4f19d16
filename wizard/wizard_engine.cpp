/*
 * The default engine: each operation forwards to the converter's MS SQL side, its MySQL side or
 * the converter itself, adding nothing, so errors pass to the page unchanged.
 */
#include "wizard_engine.h"

#include "mysql_converter_impl.h"
#include "vexo_convertor.h"

void wizard_engine::connect_mssql(vexo_convertor& converter) { converter.mssql.connect_mssql_server(); }

std::vector<std::string> wizard_engine::list_databases(vexo_convertor& converter) {
    return converter.mssql.get_contents();
}

void wizard_engine::connect_mysql(vexo_convertor& converter) { converter.mysql.connect_mysql_server(); }

void wizard_engine::check_mysql_db_name(vexo_convertor& converter, const std::string& name) {
    converter.mysql.check_mysql_db_name(name);
}

bool wizard_engine::is_mysql_base_exist(vexo_convertor& converter, const std::string& name) {
    return converter.mysql.is_mysql_base_exist(name);
}

void wizard_engine::claim_mysql_base(vexo_convertor& converter, const std::string& name) {
    // The call goes through the MySQL side's engine member rather than through a method of the
    // MySQL side itself.
    converter.mysql.engine.claim_database(name);
}

void wizard_engine::del_mysql_base(vexo_convertor& converter, const std::string& name) {
    converter.mysql.del_mysql_base(name);
}

// The global scope operator reaches the free function of the same name; without it, the call would
// resolve to this member and recurse.
void wizard_engine::check_dump_destination(const std::string& path) { ::check_dump_destination(path); }

std::vector<std::string> wizard_engine::foreign_tables(vexo_convertor& converter) {
    return converter.foreign_dest_tables();
}

std::vector<std::string> wizard_engine::get_all_tables(vexo_convertor& converter) { return converter.get_all_tables(); }

void wizard_engine::set_server_version(vexo_convertor& converter, uint32_t packed_version) {
    converter.mysql.set_server_version(packed_version);
}

void wizard_engine::run(vexo_convertor& converter) { converter.run(); }
