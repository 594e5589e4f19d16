/*
 * Gives udb_table_plan's virtual destructor a single out-of-line definition.
 */
#include "udb_table_plan.h"

udb_table_plan::~udb_table_plan() = default;
