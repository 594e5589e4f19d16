// sql_engine::create_dump: the factory of the dump-file writer.
#include "sql_dump.h"
#include "sql_engine.h"
#include "tk_trace.h"

std::unique_ptr<udb_database> sql_engine::create_dump(const std::string& file_name, const dmp_options& options,
                                                      const std::string& write_path) {
    trace(2, "sql_engine::create_dump (%s)", file_name.c_str());
    // The writer gets the engine's dialect and the current time from tk_now(), but no connection,
    // so a dump can be made without connecting.
    return std::make_unique<dmp_database>(file_name, options, dialect_, tk_now(), write_path);
}
