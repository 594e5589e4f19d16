// sql_engine: the one MySQL connection of a program run and the dialect of its server version.
#pragma once

#include <mysql.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dmp_options.h"
#include "sql_dialect.h"
#include "tk_exception.h"
#include "tk_singl.h"
#include "udb_database.h"
#include "udb_index.h"
#include "udb_schema.h"
#include "udb_validator.h"

//! Reads a server version text: the first three numbers "%d.%d.%d"; whatever follows the third
//! ("-log", "-MariaDB-0+deb12u1") is ignored; "10.11.19-MariaDB-..." reads as 10.11.19.
//! Fewer than three numbers raise tk_mail_assertion.
uint32_t sql_parse_version(const std::string& text);

//! The process-wide MySQL engine (a single instance: a second one, or instance() without one, is
//! tk_mail_assertion). It holds the front end's connection and the dialect of its server
//! (sql_dialect), which it hands to everything it creates. Workers that write in parallel get
//! connections of their own (open_worker_connection). Used by one thread at a time; nothing is
//! locked.
//! Seconds the server may take: to accept a connection and log in, and to answer a statement
//! once connected (0: no limit).
struct sql_timeouts {
    unsigned int login = 10;
    unsigned int answer = 0;
};

//! How the connections to the server protect what they carry.
struct sql_security {
    enum class tls_mode {
        driver_default,  //!< what the client library does without being told (no TLS)
        off,             //!< never TLS
        require,         //!< TLS or no connection; the server's certificate is not checked
        verify,          //!< TLS with the certificate checked (ca_file, or the system's authorities)
                         //!< and naming the host connected to
    };
    tls_mode tls = tls_mode::driver_default;
    std::string ca_file;  //!< PEM file of the authority that signs the server's certificate
    //! Authentication methods that send the password as it is (mysql_clear_password, dialog)
    //! are taken, and only over TLS; otherwise only methods that never send it in the clear.
    bool allow_cleartext = false;
};

//! The authentication methods a connection takes (MARIADB_OPT_RESTRICTED_AUTH): the ones that
//! never send the password in the clear, and with `allow_cleartext` also those that do.
std::string sql_allowed_auth_plugins(bool allow_cleartext);

class sql_engine : public tk_singl<sql_engine> {
public:
    //! Initialises the client handle: the option-file group "QV MySQL Lib" and a connection
    //! time-out of 10 seconds. All flags and the version are 0.
    sql_engine();
    //! Closes an open connection.
    virtual ~sql_engine();
    sql_engine(const sql_engine&) = delete;
    sql_engine& operator=(const sql_engine&) = delete;

    //! Creates the database (CREATE DATABASE, name quoted by the dialect) and returns it opened
    //! with mode 2. The caller owns the result. A failure raises sql_exception.
    virtual std::unique_ptr<udb_database> create_db(const std::string& name);
    //! Selects the database on the connection and returns the direct-writer database over it,
    //! owned by the caller. `unused` is accepted for the interface and ignored. A failure of the
    //! selection raises sql_exception.
    virtual std::unique_ptr<udb_database> open_db(const std::string& name, int32_t mode,
                                                  const std::string& unused = std::string());
    //! DROP DATABASE (name quoted by the dialect). A failure raises sql_exception.
    virtual void db_delete(const std::string& name);
    //! Makes `name` this run's destination: one of the server's own databases
    //! (sql_is_server_database) is refused, and a named lock of the server (GET_LOCK) keeps a
    //! second run from writing the same database at the same time; a lock another connection
    //! holds is refused. Both refusals raise a level-1 tk_exception. The lock is held by a
    //! connection of its own, which never times out on the server (its session wait_timeout is
    //! a year) and is asked after the lock between batches (check_lock), until the engine
    //! disconnects or another database is claimed. Claiming the claimed database again does
    //! nothing. REQUIRES: connected.
    void claim_database(const std::string& name);
    //! Makes sure the lock of the claimed database is still this run's (nothing when none is
    //! claimed): asked of its connection at most once a second, every time when `now`. A lock
    //! connection that was lost, or a lock no longer held, raises a level-1 tk_exception of
    //! class connection_lost naming the server: the run must stop, since another run could
    //! write the database now. Any thread may call it.
    void check_lock(bool now = false) const;
    //! What claim_database found of a Galera cluster: whether the server is a node (wsrep_on),
    //! and the largest transaction it replicates (wsrep_max_ws_rows, 0 for no limit, and
    //! wsrep_max_ws_size in bytes). All zero for a server of no cluster.
    struct cluster_limits {
        bool on = false;
        uint64_t max_rows = 0;
        uint64_t max_bytes = 0;
    };
    const cluster_limits& cluster() const { return cluster_; }
    //! The server as the user named it: "host:port" (or the socket).
    std::string server_name() const;
    //! True when the database can be selected; it then stays selected.
    virtual bool is_db_exist(const std::string& name);

    //! Connects (closing an open connection first) over TCP to host:port, or through the Unix
    //! socket when `socket` is not empty (host "localhost" with no socket uses the client's
    //! default socket). Empty user and password are passed as empty texts. Then reads the server
    //! version (sets the InnoDB flag from 3.23.44), and for servers from 4.1.1 on sets the
    //! connection character set (utf8mb4 from 5.5.3, utf8 before) and the dialect's session
    //! sql_mode (sql_dialect::session_sql_mode). Failures raise sql_exception; a server of exactly
    //! 4.1.0 with a non-empty password raises sql_auth_not_supported_exception (connection stays
    //! open). The password is never traced.
    //! A version text that cannot be read, and an authentication method the security settings
    //! refuse, raise a level-1 tk_exception naming the server.
    void connect(const std::string& host, const std::string& user, const std::string& password, unsigned int port,
                 const std::string& socket = std::string());
    //! What connect does with the server's version text: an empty text changes nothing;
    //! otherwise the version is read (sql_parse_version) and the InnoDB flag set from 3.23.44
    //! (cleared below); a version of exactly 4.1.0 with a password raises
    //! sql_auth_not_supported_exception.
    void set_server_info(const std::string& version_text, bool b_with_password);
    //! Closes the connection when one is open (the version stays).
    void disconnect();

    //! A new connection to the server of the last successful connect, set up like it (character
    //! set, session sql_mode); the caller owns it and closes it with mysql_close. For workers that
    //! write tables in parallel. Failures raise sql_exception. REQUIRES: connected.
    MYSQL* open_worker_connection() const;
    //! The time-outs of the connections made from now on (the front end's next connect and every
    //! worker connection): the connect time-out, and the read and write time-outs of the client.
    //! The answer time-out also bounds each whole answer (sql_answer_set_limit), in every thread.
    void set_timeouts(const sql_timeouts& timeouts);
    const sql_timeouts& timeouts() const { return timeouts_; }
    //! TLS and the authentication methods of the connections made from now on.
    void set_security(const sql_security& security);
    const sql_security& security() const { return security_; }

    //! The dump-file writer on `file_name` (dmp_database), owned by the caller. Does not use the
    //! connection. The dialect follows the version set on the engine (set_version).
    //! `write_path`, when given, is the file written instead of `file_name` (which still names
    //! the dump and its database).
    std::unique_ptr<udb_database> create_dump(const std::string& file_name, const dmp_options& options,
                                              const std::string& write_path = std::string());

    //! Validators of the family of the server version (new from 3.23.6, old before). The caller
    //! owns each.
    //! Database name.
    std::unique_ptr<udb_validator> create_dn_validator();
    //! Table names of one conversion: both lists are preloaded into generated_names, in order.
    std::unique_ptr<udb_validator> create_tn_validator(const std::vector<std::string>& names1,
                                                       const std::vector<std::string>& names2);
    //! Column names of one table (the descriptors' names are preloaded).
    std::unique_ptr<udb_validator> create_fn_validator(const udb_schema& fields);
    //! Index names of one table (the indexes' names are preloaded).
    std::unique_ptr<udb_validator> create_in_validator(const udb_indexes& indexes);

    //! Server version as 0xMMmmpp; 0 until a connection is made or the front end sets it.
    uint32_t version() const { return dialect_.version; }
    //! The dialect of the server connected to, or of the version set for a dump.
    const sql_dialect& dialect() const { return dialect_; }
    //! Sets the version for dump files (the wizard's dump-format page, the agent's --mysqlv).
    //! Below 4.1.1 the InnoDB flag is left as it is (it follows a connection); from 4.1.1 on it is
    //! set: a dump for a current server uses InnoDB, so its foreign keys take effect. Versions
    //! from 10.0 are MariaDB's. sql_ver_any_today gives the dialect of a dump for either of
    //! today's servers (version 8.0.16, any_server).
    void set_version(uint32_t version);
    //! InnoDB flag: tables are created with the InnoDB table type.
    bool is_innodb() const { return dialect_.innodb; }
    //! A connection is open.
    bool is_connected() const { return connected_; }

    //! The client connection handle for the direct writer; valid while the engine lives (open
    //! only while is_connected()).
    MYSQL* connection() { return &mysql_; }

    //! Runs one statement with its length (mysql_real_query; statements may hold NUL bytes in
    //! literals). REQUIRES: a connection. A failure raises sql_exception. A statement that
    //! returns rows leaves its result to be read by the caller (mysql_store_result).
    void execute(std::string_view statement);

    // --- The dialect's forms, for callers that hold the engine -------------------------------
    bool uses_backticks() const { return dialect_.uses_backticks(); }
    std::string quote_name(std::string_view name) const { return dialect_.quote_name(name); }
    std::string table_type_keyword() const { return dialect_.table_type_keyword(); }
    std::string table_type_clause(std::string_view type) const { return dialect_.table_type_clause(type); }
    std::string charset_name() const { return dialect_.charset_name(); }

private:
    //! Builds the direct-writer database (sql_database) on the connection. Lives in
    //! sql_engine_db.cpp, beside the direct writer.
    std::unique_ptr<udb_database> new_sql_database(const std::string& name, int32_t mode);
    //! The character set and the session sql_mode of the dialect, on a connection, and a session
    //! that the server does not close while the run is busy elsewhere (wait_timeout).
    void set_up_session(MYSQL* connection) const;
    //! A new client handle with the engine's options, connected as the last connect was (not set
    //! up). The caller owns it. Failures raise sql_exception.
    MYSQL* connect_again() const;
    //! Raises the error of a connection that failed at login (sql_exception, or a level-1
    //! tk_exception for a method the security settings refuse); `close`: the handle is closed.
    [[noreturn]] void raise_login_failure(MYSQL* connection, bool close) const;
    //! The level-1 error of a lost lock.
    tk_exception lock_lost(const std::string& why) const;
    void release_lock();
    //! The lock of a Galera cluster (wsrep on), where GET_LOCK holds on one node only: a row of
    //! sql_cluster_lock_table, inserted on `connection` (a second run's insert of the same key
    //! fails on any node: a duplicate key, or a certification conflict), kept fresh by a thread
    //! every sql_cluster_lock_beat, and taken over by another run once it is older than
    //! sql_cluster_lock_stale (a run that ended without deleting it). False: another run holds it.
    bool claim_cluster_lock(MYSQL* connection, const std::string& lock_name);
    //! The heartbeat thread's loop (cluster lock only).
    void beat_lock();
    //! True when the server is a node of a Galera cluster (wsrep_on is ON).
    static bool is_cluster_node(MYSQL* connection);
    static cluster_limits read_cluster_limits(MYSQL* connection);

    struct connect_params {
        std::string host, user, password, socket;
        unsigned int port = 0;
    };

    bool connected_ = false;
    sql_dialect dialect_;
    MYSQL mysql_;
    connect_params params_;  //!< of the last successful connect, for worker connections
    sql_timeouts timeouts_;
    sql_security security_;
    std::string claimed_;  //!< the database claim_database locked

    // The connection that holds the lock of the claimed database, and when it was last asked.
    mutable std::mutex lock_mutex_;
    MYSQL* lock_connection_ = nullptr;
    std::string lock_name_;
    mutable std::chrono::steady_clock::time_point lock_checked_{};
    mutable std::optional<tk_exception> lock_lost_;  //!< once lost, every check says so again
    cluster_limits cluster_;
    bool cluster_lock_ = false;  //!< the lock is a row of sql_cluster_lock_table, owned by lock_token_
    std::string lock_token_;
    std::thread lock_beat_;
    std::mutex beat_mutex_;
    std::condition_variable beat_wake_;
    bool beat_stop_ = false;
};

//! The table of a cluster's destination locks: database `vxo_run_locks`, table `destination`
//! (name VARCHAR(64) PRIMARY KEY, holder, beat DATETIME(6)), made on first use.
inline constexpr const char* sql_cluster_lock_table = "`vxo_run_locks`.`destination`";
//! How often a cluster lock's row is refreshed, and its age at which another run takes it over.
inline constexpr std::chrono::seconds sql_cluster_lock_beat{10};
inline constexpr std::chrono::seconds sql_cluster_lock_stale{60};

//! True for the databases of the server itself, which a conversion never drops or writes:
//! mysql, information_schema, performance_schema and sys (any case).
bool sql_is_server_database(std::string_view name);
