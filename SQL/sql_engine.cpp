#include "sql_engine.h"

#include <cstdio>

#include "sql_exception.h"
#include "sql_load.h"
#include "tk_trace.h"

uint32_t sql_parse_version(const std::string& text) {
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3 || major < 0 || minor < 0 || patch < 0)
        throw tk_mail_assertion("sql_engi", 40);
    return sql_pack_version(static_cast<uint32_t>(major) & 0xFF, static_cast<uint32_t>(minor) & 0xFF,
                            static_cast<uint32_t>(patch) & 0xFF);
}

namespace {

// Sets the client options of a fresh handle: the option-file group and the connect time-out.
// The client options of a handle mysql_init has made.
void set_options(MYSQL* mysql) {
    mysql_options(mysql, MYSQL_READ_DEFAULT_GROUP, "QV MySQL Lib");
    unsigned int timeout_seconds = 10;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout_seconds);
    // Rows may go as LOAD DATA LOCAL fed from memory; the handler answers nothing else, so the
    // server can never make the client send a file.
    unsigned int local_infile = 1;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    sql_load_install_handler(mysql);
}

void init_handle(MYSQL* mysql) {
    if (!mysql_init(mysql)) throw tk_mail_assertion("sql_engi", 60);
    set_options(mysql);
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
    params_ = connect_params{host, user, password, socket, port};

    const char* info = mysql_get_server_info(&mysql_);
    if (!info || !*info) return;
    set_server_info(info, !password.empty());
    set_up_session(&mysql_);
}

void sql_engine::set_up_session(MYSQL* connection) const {
    if (dialect_.version < sql_ver_4_1_1) return;
    // Texts travel as UTF-8 whole (4-byte characters included from 5.5.3), and the session
    // takes the literals of sql_util as written: no zero-date refusals, backslash escapes on,
    // "..." a string; today's servers refuse what they would change (strict mode).
    if (mysql_set_character_set(connection, dialect_.charset_name().c_str()) != 0) throw sql_exception(connection);
    const std::string statement = "SET SESSION sql_mode='" + dialect_.session_sql_mode() + "'";
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) throw sql_exception(connection);
}

MYSQL* sql_engine::open_worker_connection() const {
    TK_MAIL_ASSERT(connected_);
    MYSQL* connection = mysql_init(nullptr);
    if (!connection) throw tk_mail_assertion("sql_engi", __LINE__);
    set_options(connection);
    const connect_params& p = params_;
    if (!mysql_real_connect(connection, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                            p.socket.empty() ? nullptr : p.socket.c_str(), 0)) {
        sql_exception error(connection);
        mysql_close(connection);
        throw error;
    }
    try {
        set_up_session(connection);
    } catch (...) {
        mysql_close(connection);
        throw;
    }
    return connection;
}

void sql_engine::set_server_info(const std::string& version_text, bool b_with_password) {
    if (version_text.empty()) return;
    trace(1, "Got MySQL server version: %s", version_text.c_str());
    const uint32_t version = sql_parse_version(version_text);
    dialect_ = sql_dialect::of_version(version, version >= sql_ver_3_23_44, version_text);
    trace(1, "Hex version: %08X", version);
    if (version == sql_ver_4_1_0 && b_with_password) throw sql_auth_not_supported_exception();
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
    dialect_ = sql_dialect::of_version(version, version >= sql_ver_4_1_1 || dialect_.innodb);
}

std::unique_ptr<udb_validator> sql_engine::create_dn_validator() { return dialect_.create_dn_validator(); }

std::unique_ptr<udb_validator> sql_engine::create_tn_validator(const std::vector<std::string>& names1,
                                                               const std::vector<std::string>& names2) {
    return dialect_.create_tn_validator(names1, names2);
}

std::unique_ptr<udb_validator> sql_engine::create_fn_validator(const udb_schema& fields) {
    return dialect_.create_fn_validator(fields);
}

std::unique_ptr<udb_validator> sql_engine::create_in_validator(const udb_indexes& indexes) {
    return dialect_.create_in_validator(indexes);
}
