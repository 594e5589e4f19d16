#include "sql_engine.h"

#include <cstdio>

#include "sql_exception.h"
#include "sql_validators.h"
#include "tk_trace.h"

uint32_t sql_parse_version(const std::string& text) {
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3 || major < 0 || minor < 0 ||
        patch < 0)
        throw tk_mail_assertion("sql_engi", 40);
    return sql_pack_version(static_cast<uint32_t>(major) & 0xFF, static_cast<uint32_t>(minor) & 0xFF,
                            static_cast<uint32_t>(patch) & 0xFF);
}

std::string sql_quote_name(std::string_view name, bool b_backticks) {
    if (!b_backticks) return std::string(name);
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '`';
    for (char c : name) {
        if (c == '`') quoted += '`';  // a backtick inside a quoted name is written twice
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

namespace {

// Sets the client options of a fresh handle: the option-file group and the connect time-out.
void init_handle(MYSQL* mysql) {
    if (!mysql_init(mysql)) throw tk_mail_assertion("sql_engi", 60);
    mysql_options(mysql, MYSQL_READ_DEFAULT_GROUP, "QV MySQL Lib");
    unsigned int timeout_seconds = 10;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout_seconds);
}

}  // namespace

sql_engine::sql_engine() {
    trace(1, "sql_engine::initialize");
    init_handle(&mysql_);
}

sql_engine::~sql_engine() {
    // Also frees the options of a handle that never connected.
    mysql_close(&mysql_);
    connected_ = false;
}

void sql_engine::disconnect() {
    mysql_close(&mysql_);
    connected_ = false;
    init_handle(&mysql_);
}

void sql_engine::connect(const std::string& host, const std::string& user, const std::string& password,
                         unsigned int port, const std::string& socket) {
    // The password is never traced.
    trace(2, "sql_engine::connect(%s,%s,%s)", host.c_str(), user.c_str(), password.empty() ? "" : "***");
    if (connected_) trace(1, "Connection was established already - disconnecting...");
    // A closed (or failed) handle cannot be connected again: start from a fresh one each time.
    disconnect();

    if (!mysql_real_connect(&mysql_, host.c_str(), user.c_str(), password.c_str(), nullptr, port,
                            socket.empty() ? nullptr : socket.c_str(), 0))
        throw sql_exception(&mysql_);
    connected_ = true;

    const char* info = mysql_get_server_info(&mysql_);
    if (!info || !*info) return;
    set_server_info(info, !password.empty());

    if (version_ >= sql_ver_4_1_1) {
        // Texts travel as UTF-8 whole (4-byte characters included from 5.5.3), and the session
        // takes the literals of sql_util as written: no strict or zero-date refusals, backslash
        // escapes on, "..." a string.
        if (mysql_set_character_set(&mysql_, charset_name().c_str()) != 0) throw sql_exception(&mysql_);
        execute(std::string("SET SESSION sql_mode='") + session_sql_mode() + "'");
    }
}

void sql_engine::set_server_info(const std::string& version_text, bool b_with_password) {
    if (version_text.empty()) return;
    trace(1, "Got MySQL server version: %s", version_text.c_str());
    version_ = sql_parse_version(version_text);
    trace(1, "Hex version: %08X", version_);
    innodb_ = version_ >= sql_ver_3_23_44 ? 1 : 0;
    if (version_ == sql_ver_4_1_0 && b_with_password) throw sql_auth_not_supported_exception();
}

void sql_engine::execute(std::string_view statement) {
    TK_MAIL_ASSERT(connected_);
    if (mysql_real_query(&mysql_, statement.data(), statement.size()) != 0) throw sql_exception(&mysql_);
}

bool sql_engine::is_db_exist(const std::string& name) {
    trace(1, "sql_engine::is_db_exist(%s)", name.c_str());
    if (!connected_ || name.find('\0') != std::string::npos) return false;
    return mysql_select_db(&mysql_, name.c_str()) == 0;
}

std::unique_ptr<udb_database> sql_engine::open_db(const std::string& name, int32_t mode, const std::string& unused) {
    (void)unused;
    trace(2, "sql_engine::open_db (%s)", name.c_str());
    TK_MAIL_ASSERT(name.find('\0') == std::string::npos);
    if (mysql_select_db(&mysql_, name.c_str()) != 0) throw sql_exception(&mysql_);
    return new_sql_database(name, mode);
}

std::unique_ptr<udb_database> sql_engine::create_db(const std::string& name) {
    trace(2, "sql_engine::create_db (%s)", name.c_str());
    execute("CREATE DATABASE " + quote_name(name));
    return open_db(name, 2, std::string());
}

void sql_engine::db_delete(const std::string& name) {
    trace(1, "sql_engine::db_delete(%s)", name.c_str());
    execute("DROP DATABASE " + quote_name(name));
}

void sql_engine::set_version(uint32_t version) {
    version_ = version;
    if (version_ >= sql_ver_4_1_1) innodb_ = 1;
}

std::string sql_engine::charset_name() const {
    if (version_ >= sql_ver_5_5_3) return "utf8mb4";
    if (version_ >= sql_ver_4_1_1) return "utf8";
    return "";
}

std::unique_ptr<udb_validator> sql_engine::create_dn_validator() {
    trace(1, "sql_engine::create_dn_validator");
    if (uses_backticks()) return std::make_unique<sql_new_validator>(true);
    return std::make_unique<sql_old_dn_validator>();
}

std::unique_ptr<udb_validator> sql_engine::create_tn_validator(const std::vector<std::string>& names1,
                                                               const std::vector<std::string>& names2) {
    trace(1, "sql_engine::create_tn_validator");
    if (uses_backticks()) return std::make_unique<sql_new_tn_validator>(names1, names2);
    return std::make_unique<sql_old_tn_validator>(names1, names2);
}

std::unique_ptr<udb_validator> sql_engine::create_fn_validator(const udb_schema& fields) {
    trace(1, "sql_engine::create_fn_validator");
    if (uses_backticks()) return std::make_unique<sql_new_fn_validator>(fields);
    return std::make_unique<sql_old_fn_validator>(fields);
}

std::unique_ptr<udb_validator> sql_engine::create_in_validator(const udb_indexes& indexes) {
    trace(1, "sql_engine::create_in_validator");
    if (uses_backticks()) return std::make_unique<sql_new_in_validator>(indexes);
    return std::make_unique<sql_old_in_validator>(indexes);
}
