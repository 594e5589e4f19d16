/*
 * Records the conversion mode with a trace line, and guards the current table's name with a mutex
 * shared by its setter and getter.
 */
#include "tk_converter.h"

#include "tk_trace.h"

void udb_converter::set_mode(int32_t new_mode) {
    trace(1, "udb_converter::set_mode(%d)", new_mode);
    mode = new_mode;
}

void udb_converter::set_cur_table(const std::string& name) {
    std::lock_guard<std::mutex> lock(cur_table_mutex_);
    cur_table_ = name;
}

std::string udb_converter::cur_table() const {
    std::lock_guard<std::mutex> lock(cur_table_mutex_);
    return cur_table_;
}
