#include "mss_table_names.h"

#include "tk_exception.h"
#include "tk_util.h"

const std::string& mss_table_names::add(const std::string& owner, const std::string& table) {
    bool taken = false;
    for (const entry& earlier : entries) {
        if (tk_iequal(earlier.table, table)) {
            taken = true;
            break;
        }
    }
    std::string listed = taken && !owner.empty() ? owner + "." + table : table;
    entries.push_back(entry{owner, table, std::move(listed)});
    return entries.back().listed;
}

std::string mss_table_names::listed_name(const std::string& owner, const std::string& table) const {
    for (const entry& listed : entries) {
        if (listed.owner == owner && listed.table == table) return listed.listed;
    }
    // The catalogue spells names as they were created; a server that ignores case may still
    // give another spelling in one of its answers.
    for (const entry& listed : entries) {
        if (tk_iequal(listed.owner, owner) && tk_iequal(listed.table, table)) return listed.listed;
    }
    return table;
}

const mss_table_names::entry& mss_table_names::operator[](size_t table_idx) const {
    TK_MAIL_ASSERT(table_idx < entries.size());
    return entries[table_idx];
}
