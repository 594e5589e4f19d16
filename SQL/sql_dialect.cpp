/*
 * Derives from a packed server version (0xMMmmpp) what a MySQL or MariaDB server accepts: name
 * quoting, character set, session sql_mode, key and index limits, a short report text, and which
 * validator family checks new names. Every method reads only the dialect's own fields, so copies
 * of one value give the same answers.
 */
#include "sql_dialect.h"

#include <cstdio>

#include "sql_validators.h"
#include "tk_trace.h"

// Without backticks the name is returned as it is. With them, a`b becomes `a``b`.
std::string sql_quote_name(std::string_view name, bool b_backticks) {
    if (!b_backticks) return std::string(name);
    std::string quoted;
    // The reserve covers the two outer backticks; doubled inner ones grow the string further.
    quoted.reserve(name.size() + 2);
    quoted += '`';
    for (char c : name) {
        if (c == '`') quoted += '`';  // a backtick inside a quoted name is written twice
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

sql_dialect sql_dialect::of_version(uint32_t packed_version, bool b_innodb, std::string_view version_text) {
    sql_dialect dialect;
    dialect.version = packed_version;
    dialect.innodb = b_innodb;
    // Any version from 10.0 on counts as MariaDB even with an empty text. Below it, only the word
    // "MariaDB" in the text decides.
    dialect.mariadb = packed_version >= sql_ver_10_0_0 || version_text.find("MariaDB") != std::string_view::npos;
    return dialect;
}

std::string sql_dialect::charset_name() const {
    if (version >= sql_ver_5_5_3) return "utf8mb4";
    if (version >= sql_ver_4_1_1) return "utf8";
    return "";
}

std::string sql_dialect::session_sql_mode() const {
    // ERROR_FOR_DIVISION_BY_ZERO: a CHECK constraint or a STORED column that divides by zero stops
    // the write, as it stops SQL Server's.
    return keeps_every_type() ? "NO_AUTO_VALUE_ON_ZERO,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO"
                              : "NO_AUTO_VALUE_ON_ZERO";
}

uint32_t sql_dialect::key_limit() const {
    if (keeps_every_type()) return 3072;  // InnoDB's large key prefixes, the default from 5.7 and 10.2
    return uses_backticks() ? 500 : 256;
}

size_t sql_dialect::index_limit() const {
    if (keeps_every_type()) return 64;
    return uses_backticks() ? 31 : 15;
}

std::string sql_dialect::describe() const {
    // Version 0 and any_server are handled first. A version of sql_ver_any_today, 0x1000000, would
    // otherwise print as "MySQL 256.0.0".
    if (version == 0) return "MySQL of unknown version";
    if (any_server) return "MySQL 8.0.16+/MariaDB 10.2.1+";
    char text[64];
    // 0x0A0B06 with mariadb set unpacks to 10, 11 and 6, giving "MariaDB 10.11.6".
    std::snprintf(text, sizeof text, "%s %u.%u.%u", mariadb ? "MariaDB" : "MySQL", version >> 16, (version >> 8) & 0xFF,
                  version & 0xFF);
    return text;
}

std::unique_ptr<udb_validator> sql_dialect::create_dn_validator() const {
    trace(1, "sql_engine::create_dn_validator");
    // The family follows uses_backticks, the same test quote_name uses, so both switch at the same
    // version.
    if (uses_backticks()) return std::make_unique<sql_new_validator>(true);
    return std::make_unique<sql_old_dn_validator>();
}

std::unique_ptr<udb_validator> sql_dialect::create_tn_validator(const std::vector<std::string>& names1,
                                                                const std::vector<std::string>& names2) const {
    trace(1, "sql_engine::create_tn_validator");
    if (uses_backticks()) return std::make_unique<sql_new_tn_validator>(names1, names2);
    return std::make_unique<sql_old_tn_validator>(names1, names2);
}

std::unique_ptr<udb_validator> sql_dialect::create_fn_validator(const udb_schema& fields) const {
    trace(1, "sql_engine::create_fn_validator");
    if (uses_backticks()) return std::make_unique<sql_new_fn_validator>(fields);
    return std::make_unique<sql_old_fn_validator>(fields);
}

std::unique_ptr<udb_validator> sql_dialect::create_in_validator(const udb_indexes& indexes) const {
    trace(1, "sql_engine::create_in_validator");
    if (uses_backticks()) return std::make_unique<sql_new_in_validator>(indexes);
    return std::make_unique<sql_old_in_validator>(indexes);
}
