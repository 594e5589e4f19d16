// sql_engine::new_sql_database: the factory of the direct writer's database.
#include "sql_db.h"
#include "sql_engine.h"

std::unique_ptr<udb_database> sql_engine::new_sql_database(const std::string& name, int32_t mode) {
    return std::make_unique<sql_database>(name, connection(), mode, dialect_);
}
