#include "sql_engine.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "sql_answer.h"
#include "sql_exception.h"
#include "sql_load.h"
#include "tk_trace.h"
#include "tk_util.h"

uint32_t sql_parse_version(const std::string& text) {
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3 || major < 0 || minor < 0 || patch < 0)
        throw tk_mail_assertion("sql_engi", 40);
    return sql_pack_version(static_cast<uint32_t>(major) & 0xFF, static_cast<uint32_t>(minor) & 0xFF,
                            static_cast<uint32_t>(patch) & 0xFF);
}

bool sql_is_server_database(std::string_view name) {
    for (const char* own : {"mysql", "information_schema", "performance_schema", "sys"})
        if (tk_iequal(std::string(name), own)) return true;
    return false;
}

namespace {

std::string server_database_text(const std::string& name) {
    return "The database '" + name + "' belongs to the MySQL server itself: a conversion never writes or drops it.";
}

// FNV-1a of the lower-case name, as 16 hexadecimal digits after a fixed prefix.
std::string database_lock_name(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "vexo-destination-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The client options of a handle mysql_init has made: the option-file group, the time-outs,
// TLS and the authentication methods taken.
void set_options(MYSQL* mysql, const sql_timeouts& timeouts, const sql_security& security) {
    mysql_options(mysql, MYSQL_READ_DEFAULT_GROUP, "QV MySQL Lib");
    unsigned int login_seconds = timeouts.login;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &login_seconds);
    // A server that stops answering (frozen, or gone without closing the connection) fails the
    // statement waiting for it after this long, instead of holding the run for ever.
    if (timeouts.answer > 0) {
        unsigned int answer_seconds = timeouts.answer;
        mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &answer_seconds);
        mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &answer_seconds);
    }
    // ... and one that answers a byte at a time fails once the whole answer took that long.
    sql_answer_install(mysql);
    // Rows may go as LOAD DATA LOCAL fed from memory; the handler answers nothing else, so the
    // server can never make the client send a file.
    unsigned int local_infile = 1;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    sql_load_install_handler(mysql);

    using tls_mode = sql_security::tls_mode;
    if (security.tls != tls_mode::driver_default) {
        my_bool enforce = security.tls != tls_mode::off;
        my_bool verify = security.tls == tls_mode::verify;
        mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (verify && !security.ca_file.empty()) mysql_options(mysql, MYSQL_OPT_SSL_CA, security.ca_file.c_str());
    }
    // A server (or a machine in the middle) that asks for the password in the clear does not get
    // it: only methods that never send it are taken, unless the user asked for the others over
    // an encrypted connection.
    const bool cleartext =
        security.allow_cleartext && security.tls != tls_mode::off && security.tls != tls_mode::driver_default;
    const std::string allowed = sql_allowed_auth_plugins(cleartext);
    mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, allowed.c_str());
}

void init_handle(MYSQL* mysql, const sql_timeouts& timeouts, const sql_security& security) {
    if (!mysql_init(mysql)) throw tk_mail_assertion("sql_engi", 60);
    set_options(mysql, timeouts, security);
}

// The seconds a session may stay idle on the server: the largest wait_timeout servers take (a
// year). A run's connections wait while other connections copy long tables.
constexpr const char* session_idle_seconds = "31536000";

// Error numbers of the client that mean the login itself was refused by the security settings.
constexpr unsigned int plugin_not_allowed = 5010;

}  // namespace

std::string sql_allowed_auth_plugins(bool allow_cleartext) {
    // mysql_native_password and client_ed25519 send a proof of the password; caching_sha2_password
    // and sha256_password send it whole only over TLS, else encrypted with the server's key;
    // auth_gssapi_client sends a Kerberos ticket.
    std::string plugins =
        "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,auth_gssapi_client";
    if (allow_cleartext) plugins += ",mysql_clear_password,dialog";
    return plugins;
}

sql_engine::sql_engine() {
    trace(1, "sql_engine::initialize");
    init_handle(&mysql_, timeouts_, security_);
}

sql_engine::~sql_engine() {
    release_lock();
    // Also frees the options of a handle that never connected.
    mysql_close(&mysql_);
    connected_ = false;
}

void sql_engine::release_lock() {
    if (lock_beat_.joinable()) {
        {
            std::lock_guard wake(beat_mutex_);
            beat_stop_ = true;
        }
        beat_wake_.notify_all();
        lock_beat_.join();
    }
    std::lock_guard lock(lock_mutex_);
    if (lock_connection_ && cluster_lock_ && !lock_lost_) {
        // A cluster's lock is a row: deleted, if it is still this run's.
        const std::string statement = std::string("DELETE FROM ") + sql_cluster_lock_table + " WHERE name = '" +
                                      lock_name_ + "' AND holder = '" + lock_token_ + "'";
        sql_answer_scope answer;
        if (mysql_real_query(lock_connection_, statement.data(), statement.size()) != 0)
            trace(1, "The cluster lock row was not deleted: %s", mysql_error(lock_connection_));
    }
    cluster_lock_ = false;
    cluster_ = cluster_limits{};
    lock_token_.clear();
    // The server releases a named lock with the connection.
    if (lock_connection_) mysql_close(lock_connection_);
    lock_connection_ = nullptr;
    lock_name_.clear();
    lock_lost_.reset();
    claimed_.clear();
}

void sql_engine::disconnect() {
    release_lock();
    mysql_close(&mysql_);
    connected_ = false;
    init_handle(&mysql_, timeouts_, security_);
}

void sql_engine::set_timeouts(const sql_timeouts& timeouts) {
    timeouts_ = timeouts;
    sql_answer_set_limit(timeouts.answer);
    // The handle waiting for its next connect takes them now (an open connection keeps its own).
    if (!connected_) disconnect();
}

void sql_engine::set_security(const sql_security& security) {
    security_ = security;
    if (!connected_) disconnect();
}

std::string sql_engine::server_name() const {
    const connect_params& p = params_;
    if (!p.socket.empty()) return p.socket;
    return (p.host.empty() ? std::string("localhost") : p.host) + ":" + std::to_string(p.port);
}

void sql_engine::raise_login_failure(MYSQL* connection, bool close) const {
    if (mysql_errno(connection) != plugin_not_allowed) {
        const sql_exception error(connection);
        if (close) mysql_close(connection);
        throw error;
    }
    // The server asked for a method that would send the password as it is.
    const tk_exception refused("The MySQL server " + server_name() + " asked for the password in the clear (" +
                                   mysql_error(connection) +
                                   "); it was not sent. A server that needs it (PAM, LDAP) gets it only over TLS "
                                   "and when asked: --mysql-ssl=verify --mysql-cleartext.",
                               1);
    if (close) mysql_close(connection);
    throw refused;
}

void sql_engine::connect(const std::string& host, const std::string& user, const std::string& password,
                         unsigned int port, const std::string& socket) {
    // The password is never traced.
    trace(2, "sql_engine::connect(%s,%s,%s)", host.c_str(), user.c_str(), password.empty() ? "" : "***");
    if (connected_) trace(1, "Connection was established already - disconnecting...");
    // A closed (or failed) handle cannot be connected again: start from a fresh one each time.
    disconnect();
    params_ = connect_params{host, user, password, socket, port};

    {
        sql_answer_scope login(timeouts_.login);
        if (!mysql_real_connect(&mysql_, host.c_str(), user.c_str(), password.c_str(), nullptr, port,
                                socket.empty() ? nullptr : socket.c_str(), 0))
            raise_login_failure(&mysql_, false);
    }
    connected_ = true;

    const char* info = mysql_get_server_info(&mysql_);
    if (!info || !*info) return;
    try {
        set_server_info(info, !password.empty());
    } catch (const tk_mail_assertion&) {
        // Not a fault of the program: the server (or what answers in its place) is not one it
        // knows. Said plainly, and nothing more is sent to it.
        const std::string text = tk_terminal_text(info);
        disconnect();
        throw tk_exception("The MySQL server " + server_name() + " gave a version that cannot be read ('" + text +
                               "'): it does not answer as a MySQL or MariaDB server does.",
                           1);
    }
    set_up_session(&mysql_);
}

void sql_engine::set_up_session(MYSQL* connection) const {
    if (dialect_.version < sql_ver_4_1_1) return;
    // Texts travel as UTF-8 whole (4-byte characters included from 5.5.3), and the session
    // takes the literals of sql_util as written: no zero-date refusals, backslash escapes on,
    // "..." a string; today's servers refuse what they would change (strict mode).
    sql_answer_scope answer;
    if (mysql_set_character_set(connection, dialect_.charset_name().c_str()) != 0) throw sql_exception(connection);
    // The session waits while other connections of the run copy long tables: the server must not
    // close it meanwhile (it would free a lock, or fail the statement after the copy).
    const std::string statement =
        "SET SESSION sql_mode='" + dialect_.session_sql_mode() + "', SESSION wait_timeout=" + session_idle_seconds;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) throw sql_exception(connection);
}

MYSQL* sql_engine::connect_again() const {
    TK_MAIL_ASSERT(connected_);
    MYSQL* connection = mysql_init(nullptr);
    if (!connection) throw tk_mail_assertion("sql_engi", __LINE__);
    set_options(connection, timeouts_, security_);
    const connect_params& p = params_;
    sql_answer_scope login(timeouts_.login);
    if (!mysql_real_connect(connection, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                            p.socket.empty() ? nullptr : p.socket.c_str(), 0))
        raise_login_failure(connection, true);
    return connection;
}

MYSQL* sql_engine::open_worker_connection() const {
    MYSQL* connection = connect_again();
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
    sql_answer_scope answer;
    if (mysql_real_query(&mysql_, statement.data(), statement.size()) != 0) throw sql_exception(&mysql_);
}

bool sql_engine::is_db_exist(const std::string& name) {
    trace(1, "sql_engine::is_db_exist(%s)", name.c_str());
    if (!connected_ || name.find('\0') != std::string::npos) return false;
    sql_answer_scope answer;
    return mysql_select_db(&mysql_, name.c_str()) == 0;
}

std::unique_ptr<udb_database> sql_engine::open_db(const std::string& name, int32_t mode, const std::string& unused) {
    (void)unused;
    trace(2, "sql_engine::open_db (%s)", name.c_str());
    TK_MAIL_ASSERT(name.find('\0') == std::string::npos);
    sql_answer_scope answer;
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
    if (sql_is_server_database(name)) throw tk_exception(server_database_text(name), 1);
    // Nothing is dropped unless the run still holds the database.
    check_lock(true);
    execute("DROP DATABASE " + quote_name(name));
}

void sql_engine::claim_database(const std::string& name) {
    trace(2, "sql_engine::claim_database(%s)", name.c_str());
    TK_MAIL_ASSERT(connected_);
    if (sql_is_server_database(name)) throw tk_exception(server_database_text(name), 1);
    if (claimed_ == name) return;
    release_lock();
    // A connection of its own holds the lock: the one the run writes through may sit idle for
    // as long as workers copy, and its loss would free the lock unseen. This one is set up to
    // stay (wait_timeout) and asked between batches (check_lock).
    MYSQL* connection = connect_again();
    try {
        set_up_session(connection);
        // A lock name is at most 64 characters: the database name goes in as a hash, of its
        // lower-case form (database names differ only in case on no server that folds them).
        const std::string lock_name = database_lock_name(name);
        bool cluster = false;
        try {
            cluster = is_cluster_node(connection);
            cluster_ = cluster ? read_cluster_limits(connection) : cluster_limits{};
        } catch (sql_exception& failure) {
            // The first question on a connection of its own: a server that does not answer as a
            // server does is named.
            if (failure.error_class == tk_error_class::connection_lost)
                failure.message = "The MySQL server " + server_name() + ": " + failure.message;
            throw;
        }
        bool locked = false;
        if (cluster) {
            locked = claim_cluster_lock(connection, lock_name);
        } else {
            const std::string statement = "SELECT GET_LOCK('" + lock_name + "', 0)";
            sql_answer_scope answer;
            if (mysql_real_query(connection, statement.data(), statement.size()) != 0) throw sql_exception(connection);
            MYSQL_RES* result = mysql_store_result(connection);
            if (!result) throw sql_exception(connection);
            MYSQL_ROW row = mysql_fetch_row(result);
            locked = row && row[0] && std::string_view(row[0]) == "1";
            mysql_free_result(result);
        }
        if (!locked)
            throw tk_exception("Another conversion is writing the MySQL database '" + name +
                                   "' now. Wait until it has ended, or choose another database.",
                               1);
        std::lock_guard lock(lock_mutex_);
        lock_connection_ = connection;
        lock_name_ = lock_name;
        lock_checked_ = std::chrono::steady_clock::now();
        claimed_ = name;
        cluster_lock_ = cluster;
        if (cluster) {
            beat_stop_ = false;
            lock_beat_ = std::thread([this] { beat_lock(); });
        }
    } catch (...) {
        mysql_close(connection);
        lock_token_.clear();
        throw;
    }
}

bool sql_engine::is_cluster_node(MYSQL* connection) {
    // A server without Galera has no such variable (MySQL) or has it OFF (MariaDB).
    static const std::string statement = "SHOW VARIABLES LIKE 'wsrep_on'";
    sql_answer_scope answer;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) throw sql_exception(connection);
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return false;
    MYSQL_ROW row = mysql_fetch_row(result);
    const bool on = row && row[1] && tk_iequal(row[1], "ON");
    mysql_free_result(result);
    return on;
}

sql_engine::cluster_limits sql_engine::read_cluster_limits(MYSQL* connection) {
    cluster_limits limits;
    limits.on = true;
    static const std::string statement = "SELECT @@wsrep_max_ws_rows, @@wsrep_max_ws_size";
    sql_answer_scope answer;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) throw sql_exception(connection);
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) throw sql_exception(connection);
    if (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (row[0]) limits.max_rows = std::strtoull(row[0], nullptr, 10);
        if (row[1]) limits.max_bytes = std::strtoull(row[1], nullptr, 10);
    }
    mysql_free_result(result);
    trace(1, "Galera cluster: write sets of at most %llu rows (0: any) and %llu bytes",
          static_cast<unsigned long long>(limits.max_rows), static_cast<unsigned long long>(limits.max_bytes));
    return limits;
}

bool sql_engine::claim_cluster_lock(MYSQL* connection, const std::string& lock_name) {
    // The holder: this process and a random part, so that no other run takes the row for its own.
    std::random_device source;
    uint32_t random[3] = {source(), source(), source()};
    lock_token_ = std::to_string(getpid()) + "-" + tk_hex(random, sizeof random);
    auto run = [connection](const std::string& statement) {
        sql_answer_scope answer;
        return mysql_real_query(connection, statement.data(), statement.size()) == 0;
    };
    const std::string table = sql_cluster_lock_table;
    if (!run("CREATE DATABASE IF NOT EXISTS `vxo_run_locks`") ||
        !run("CREATE TABLE IF NOT EXISTS " + table +
             " (name VARCHAR(64) NOT NULL PRIMARY KEY, holder VARCHAR(64) NOT NULL, beat DATETIME(6) NOT NULL)"
             " ENGINE=InnoDB") ||
        !run("DELETE FROM " + table + " WHERE name = '" + lock_name + "' AND beat < NOW(6) - INTERVAL " +
             std::to_string(sql_cluster_lock_stale.count()) + " SECOND"))
        throw sql_exception(connection);
    if (run("INSERT INTO " + table + " (name, holder, beat) VALUES ('" + lock_name + "', '" + lock_token_ +
            "', NOW(6))"))
        return true;
    // Another run's row (1062), or another node's insert of the same key certified first (1213).
    const unsigned error = mysql_errno(connection);
    if (error == 1062 || error == 1213) return false;
    throw sql_exception(connection);
}

void sql_engine::beat_lock() {
    std::unique_lock wait(beat_mutex_);
    while (!beat_wake_.wait_for(wait, sql_cluster_lock_beat, [this] { return beat_stop_; })) {
        wait.unlock();
        try {
            check_lock(true);
        } catch (const tk_exception&) {
            // Kept in lock_lost_: the run's next check_lock raises it.
        }
        wait.lock();
    }
}

tk_exception sql_engine::lock_lost(const std::string& why) const {
    tk_exception lost("The connection to the MySQL server " + server_name() +
                          " that holds this run's lock on the database '" + claimed_ + "' was lost: " + why +
                          ". The run stops: another run could write the database now.",
                      1);
    lost.error_class = tk_error_class::connection_lost;
    return lost;
}

void sql_engine::check_lock(bool now) const {
    std::lock_guard lock(lock_mutex_);
    if (lock_lost_) throw *lock_lost_;
    if (!lock_connection_) return;
    const auto checked = std::chrono::steady_clock::now();
    if (!now && checked - lock_checked_ < std::chrono::seconds(1)) return;
    lock_checked_ = checked;
    // One round trip keeps the connection busy (a ping) and says whether the lock is still its.
    const bool asks_owner = dialect_.version >= sql_pack_version(4, 1, 0);
    const std::string statement =
        asks_owner ? "SELECT IS_USED_LOCK('" + lock_name_ + "') = CONNECTION_ID()" : std::string("SELECT 1");
    sql_answer_scope answer;
    auto lost = [this](const std::string& why) {
        lock_lost_ = lock_lost(why);
        throw *lock_lost_;
    };
    if (cluster_lock_) {
        // The row is refreshed (NOW(6) always changes it): one row changed, the lock is this run's.
        const std::string beat = std::string("UPDATE ") + sql_cluster_lock_table + " SET beat = NOW(6) WHERE name = '" +
                                 lock_name_ + "' AND holder = '" + lock_token_ + "'";
        if (mysql_real_query(lock_connection_, beat.data(), beat.size()) != 0)
            lost(sql_exception(lock_connection_).message);
        if (mysql_affected_rows(lock_connection_) != 1) lost("the cluster no longer holds the lock row for it");
        return;
    }
    if (mysql_real_query(lock_connection_, statement.data(), statement.size()) != 0)
        lost(sql_exception(lock_connection_).message);
    MYSQL_RES* result = mysql_store_result(lock_connection_);
    if (!result) lost(sql_exception(lock_connection_).message);
    MYSQL_ROW row = mysql_fetch_row(result);
    const bool held = row && row[0] && std::string_view(row[0]) == "1";
    mysql_free_result(result);
    if (!held) lost("the server no longer holds the lock for it");
}

void sql_engine::set_version(uint32_t version) {
    const bool any_server = version == sql_ver_any_today;
    if (any_server) version = sql_pack_version(8, 0, 16);
    dialect_ = sql_dialect::of_version(version, version >= sql_ver_4_1_1 || dialect_.innodb);
    dialect_.dump = true;
    dialect_.any_server = any_server;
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
