/*
 * Connects to SQL Server through ODBC, identifies the server and opens its databases as conversion
 * sources. connect logs in (log_in, retrying inside login_database when a login without a database
 * is refused), reads the server kind, and only then stores the server, credentials and version
 * state that params rebuilds every later connection string from; get_contents, open_db,
 * open_db_again, is_db_exist and database_unavailable therefore require `connected`. A failed
 * connection has its message rewritten by explain_connect_failure, which may probe the port with a
 * plain PRELOGIN. The remaining helpers quote names and literals for T-SQL and parse the @@VERSION
 * banner.
 */
#include "mss_engine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>

#include "mss_catalog.h"
#include "mss_database.h"
#include "odb_command.h"
#include "odb_exception.h"
#include "odb_recordset.h"
#include "tk_trace.h"
#include "tk_util.h"

mss_engine::mss_engine() {
    trace(2, "mss_engine::ctor");
    odb_environment();
}

mss_engine::~mss_engine() { trace(2, "mss_engine::dtor"); }

// Copies every connection setting the engine holds and adds the per-call server, database and
// credentials; an empty database names none in the connection.
odb_connect_params mss_engine::params(const std::string& server_name, const std::string& database, bool use_integrated,
                                      const std::string& user_name, const std::string& user_password) const {
    odb_connect_params result;
    result.driver = driver;
    result.server = server_name;
    result.database = database;
    result.integrated = use_integrated;
    result.user = user_name;
    result.password = user_password;
    result.tds_version = tds_version;
    result.encryption = encryption;
    result.ca_file = ca_file;
    result.read_only_intent = read_only_intent;
    return result;
}

// Every session the engine opens goes through here, so each gets the TEXTSIZE setting before any
// other query; a failed connect or SET raises odb_exception, which log_in relies on to retry and
// explain.
odb_session_ptr mss_engine::test_connection(const std::string& connection_string) {
    trace(2, "mss_engine::test_connection(%s)", odb_traced_connection_string(connection_string).c_str());
    odb_session_ptr session = odb_connect(connection_string, login_timeout, query_timeout);
    // Long values whole: a configuration file of the driver (FreeTDS's "text size") may have set
    // a smaller TEXTSIZE, to which the server would cut every varchar(max), nvarchar(max),
    // varbinary(max), text, ntext and image value without a word.
    odb_command command(session);
    command.execute("SET TEXTSIZE 2147483647", nullptr);
    return session;
}

// An empty database falls back to connected_database, which log_in sets only when the login had to
// be made inside login_database, and is otherwise empty.
std::string mss_engine::get_connection_string(const std::string& database) const {
    TK_MAIL_ASSERT(connected);
    return odb_connection_string(
        params(server, database.empty() ? connected_database : database, integrated, user, password));
}

namespace {

// FreeTDS's TDSEFCON: the server took the connection but the session was not set up (the
// encryption handshake failed, the certificate was refused, or the server broke off the login).
constexpr int32_t freetds_session_failed = 20002;

}  // namespace

// A refused login is not a session that failed to come up, so it answers false even when a record
// also carries the FreeTDS code.
bool mss_engine::session_not_set_up(const odb_exception& failure) {
    if (failure.result == odb_e_auth_failed) return false;
    for (const odb_diag_record& record : failure.records)
        if (record.native_error == freetds_session_failed) return true;
    return false;
}

// Rewrites failure.message in place and sets `explained`; the caller rethrows the same object. The
// causes are tried in order: FreeTDS refusing strict encryption, a server that closes on a
// cleartext PRELOGIN, then a general TLS or login cause.
void mss_engine::explain_connect_failure(odb_exception& failure, const std::string& server_name) const {
    const std::string used_driver = driver.empty() ? odb_default_driver() : driver;
    const bool freetds = odb_driver_kind_of(used_driver) == odb_driver_kind::freetds;
    // FreeTDS refuses the setting before any network traffic, recognised by "configuration" in one
    // of its diagnostic messages; the first such record decides.
    if (encryption == "strict" && freetds) {
        // FreeTDS 1.3 knows no strict encryption: it refuses the setting before connecting.
        for (const odb_diag_record& record : failure.records) {
            if (record.message.find("configuration") == std::string::npos) continue;
            failure.message = "The connection to " + server_label(server_name) +
                              " was not made: this FreeTDS driver does not know strict encryption (TDS 8.0). Use "
                              "Microsoft's ODBC Driver 18 for SQL Server (--mssql-driver='ODBC Driver 18 for SQL "
                              "Server'), which you install yourself, or FreeTDS 1.5 or later. (" +
                              failure.message + ")";
            failure.explained = true;
            return;
        }
    }
    // Any other failure, a refused login included, keeps the driver's own message.
    if (!session_not_set_up(failure)) return;
    const odb_server_address address = odb_split_server(server_name);
    const std::string& host = address.host;
    // A named instance gives no port to probe, and with strict already chosen a cleartext probe
    // would prove nothing; a login timeout of 0 lets the probe wait 30 seconds. Only a probe
    // answering false picks the strict-only explanation.
    if (encryption != "strict" && address.instance.empty() &&
        !answers_prelogin(host, address.port.empty() ? "1433" : address.port,
                          login_timeout == 0 ? 30 : login_timeout)) {
        failure.message =
            "The connection to " + server_label(server_name) +
            " was not set up: the server takes strict encryption only (TDS 8.0, as SQL Server 2022's "
            "\"Force Strict Encryption\" and Azure's strict connections ask): it closed the connection at "
            "the first packet, which " +
            (freetds ? std::string("the FreeTDS driver sends in the clear. FreeTDS 1.3 cannot encrypt that way: "
                                   "use Microsoft's ODBC Driver 18 for SQL Server (--mssql-driver='ODBC "
                                   "Driver 18 for SQL Server' --mssql-encrypt=strict), which you install "
                                   "yourself, or FreeTDS 1.5 or later with --mssql-encrypt=strict")
                     : std::string("this driver sends in the clear: choose --mssql-encrypt=strict")) +
            ". (" + failure.message + ")";
        failure.explained = true;
        return;
    }
    // The general cause follows the configured encryption: with a CA file the certificate may be
    // at fault, with require or request the handshake, otherwise the server may demand encryption
    // the client did not offer.
    std::string reason;
    if (!ca_file.empty())
        reason =
            "the encrypted session could not be set up (TLS handshake), or the server's certificate is not "
            "signed by the certificate authority in '" +
            ca_file + "' or does not name the server '" + host + "'";
    else if (encryption == "require" || encryption == "request")
        reason = "the encrypted session could not be set up (TLS handshake)";
    else
        reason =
            "the server broke off the login; a server that requires encryption does so with a client that "
            "does not encrypt the whole session (choose encryption 'require')";
    failure.message = "The connection to the server was not set up: " + reason + ". (" + failure.message + ")";
    failure.explained = true;
}

// Answers false only when a connection was made, the packet was sent and the server then closed or
// failed the read within `seconds`; an unresolved name, no accepting address, a short send or a
// silent server all answer true, so the caller falls back to the general explanation.
bool mss_engine::answers_prelogin(const std::string& host, const std::string& port, unsigned seconds) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.empty() ? "127.0.0.1" : host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return true;
    bool answers = true;
    // Addresses are tried in the order getaddrinfo gives them; only the first one that accepts is
    // probed, the break ending the loop.
    for (addrinfo* at = found; at; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(fd);
            continue;
        }
        // A PRELOGIN with VERSION and ENCRYPTION (MS-TDS 2.2.6.5), as every TDS 7 client starts.
        static const unsigned char prelogin[] = {0x12, 0x01, 0x00, 0x1A, 0x00, 0x00, 0x01, 0x00,  // header
                                                 0x00, 0x00, 0x0B, 0x00, 0x06,                    // VERSION
                                                 0x01, 0x00, 0x11, 0x00, 0x01,                    // ENCRYPTION
                                                 0xFF,                                            // end
                                                 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,              // 16.0.0
                                                 0x00};                                           // ENCRYPT_OFF
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE; a short send
        // skips the read and leaves `answers` true.
        if (::send(fd, prelogin, sizeof prelogin, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof prelogin)) {
            pollfd wait{fd, POLLIN, 0};
            // A poll timeout (0) leaves `answers` true: a server that stays silent is not taken to
            // refuse cleartext.
            if (::poll(&wait, 1, static_cast<int>(seconds) * 1000) == 1) {
                char first = 0;
                // Nothing to read and the connection closed: the server would not speak in the clear.
                answers = ::recv(fd, &first, 1, 0) > 0;
            }
        }
        ::close(fd);
        break;
    }
    ::freeaddrinfo(found);
    trace(2, "mss_engine::answers_prelogin(%s, %s): %s", host.c_str(), port.c_str(), answers ? "yes" : "no");
    return answers;
}

// An empty host shows as (local), a named instance as host\instance, otherwise host:port with 1433
// when no port is given; "db1" gives db1:1433.
std::string mss_engine::server_address(const std::string& server_name) {
    const odb_server_address address = odb_split_server(server_name);
    std::string host = address.host.empty() ? "(local)" : address.host;
    if (!address.instance.empty()) return host + "\\" + address.instance;
    return host + ":" + (address.port.empty() ? "1433" : address.port);
}

std::string mss_engine::server_label(const std::string& server_name) {
    return "the MS SQL server " + server_address(server_name);
}

// @@VERSION comes first because every server answers it; SERVERPROPERTY values are then found by
// column name, not position. The major version comes from ProductVersion, else from the banner,
// and the generation is 3 from major 8, 2 for 7, else parsed from the banner.
mss_server_kind mss_read_server_kind(const mss_catalog_runner& run) {
    mss_server_kind kind;
    mss_catalog_result banner = run("SELECT @@VERSION AS version_text");
    if (!banner.rows.empty() && !banner.rows[0].empty() && !banner.rows[0][0].is_null)
        kind.version_text = banner.rows[0][0].data;
    trace(1, "MS SQL version string: %s", kind.version_text.c_str());
    try {
        mss_catalog_result property =
            run("SELECT CAST(SERVERPROPERTY('EngineEdition') AS int) AS engine_edition, "
                "CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)) AS product_version");
        if (!property.rows.empty()) {
            const std::vector<odb_cell>& row = property.rows[0];
            for (size_t column_idx = 0; column_idx < property.columns.size() && column_idx < row.size(); ++column_idx) {
                if (row[column_idx].is_null) continue;
                if (tk_iequal(property.columns[column_idx], "engine_edition"))
                    kind.engine_edition = std::atoi(row[column_idx].data.c_str());
                if (tk_iequal(property.columns[column_idx], "product_version"))
                    kind.product_version = tk_trim(row[column_idx].data);
            }
        }
    } catch (const odb_exception& failure) {
        // SQL Server 7.0 has no SERVERPROPERTY: its @@VERSION text says what it is.
        if (failure.error_class == tk_error_class::connection_lost) throw;
        trace(1, "No SERVERPROPERTY: %s", failure.message.c_str());
    }
    // atoi stops at the first dot: "15.0.2000.5" gives 15. A product version that does not start
    // with a digit leaves 0 and the banner decides.
    if (!kind.product_version.empty() && std::isdigit(static_cast<unsigned char>(kind.product_version[0])))
        kind.major_version = std::atoi(kind.product_version.c_str());
    if (kind.major_version == 0) kind.major_version = mss_engine::major_version_from_text(kind.version_text);
    if (kind.major_version >= 8)
        kind.generation = 3;
    else if (kind.major_version == 7)
        kind.generation = 2;
    else
        kind.generation = mss_engine::version_from_text(kind.version_text);
    trace(1, "MS SQL server: edition %d, product version %s, major %d", kind.engine_edition,
          kind.product_version.c_str(), kind.major_version);
    return kind;
}

bool mss_engine::is_azure() const {
    return engine_edition == mss_edition_azure_sql_database || engine_edition == mss_edition_managed_instance;
}

// On Azure the catalogue is read as the newest known (16) even when the reported major is lower;
// elsewhere the reported major stands.
int32_t mss_engine::catalog_major() const {
    return is_azure() ? std::max(major_version, mss_catalog_newest_major) : major_version;
}

std::string mss_engine::server_kind_text() const {
    std::string kind = engine_edition == mss_edition_azure_sql_database ? "Azure SQL Database"
                       : engine_edition == mss_edition_managed_instance ? "Azure SQL Managed Instance"
                                                                        : "SQL Server";
    return product_version.empty() ? kind : kind + " " + product_version;
}

// Runs after each successful connect; `warnings` is rebuilt from scratch, so a reconnect with
// other settings keeps no stale warning. The Microsoft driver is exempt from the certificate
// warning.
void mss_engine::take_server_kind(const mss_server_kind& kind) {
    major_version = kind.major_version;
    engine_edition = kind.engine_edition;
    product_version = kind.product_version;
    warnings.clear();
    // The session is encrypted, but nothing proves whose certificate it is.
    if (encryption == "require" && ca_file.empty() &&
        odb_driver_kind_of(driver.empty() ? odb_default_driver() : driver) != odb_driver_kind::microsoft)
        warnings.push_back(
            "The connection to " + server_label(server) +
            " is encrypted, but the server's certificate is not checked: anyone between here and the server could "
            "read and change it. Give the authority that signed it with --mssql-ca=FILE to have it checked.");
}

// Tries without a database first; only an authentication failure with login_database configured
// retries inside that database and reports it through `database`. A failure of either attempt is
// explained once by the outer catch and rethrown.
odb_session_ptr mss_engine::log_in(const std::string& server_name, bool use_integrated, const std::string& user_name,
                                   const std::string& user_password, std::string& database) {
    database.clear();
    try {
        try {
            return test_connection(
                odb_connection_string(params(server_name, "", use_integrated, user_name, user_password)));
        } catch (const odb_exception& failure) {
            if (failure.result != odb_e_auth_failed || login_database.empty()) throw;
            trace(1, "Login refused without a database; trying it in database %s", login_database.c_str());
        }
        // A user of one database (a contained database user) exists only there.
        odb_session_ptr session = test_connection(
            odb_connection_string(params(server_name, login_database, use_integrated, user_name, user_password)));
        database = login_database;
        return session;
    } catch (odb_exception& failure) {
        explain_connect_failure(failure, server_name);
        throw;
    }
}

// Engine state is assigned only after both the login and the server-kind query succeed, so a
// failed connect leaves `connected` and the stored settings unchanged.
void mss_engine::connect(const std::string& server_name) {
    trace(2, "mss_engine::connect( %s )", server_name.c_str());
    std::string database;
    odb_session_ptr data_source = log_in(server_name, true, "", "", database);
    const mss_server_kind kind = mss_read_server_kind(mss_session_runner(data_source));
    server = server_name;
    integrated = true;
    connected = true;
    connected_database = database;
    version = kind.generation;
    take_server_kind(kind);
}

// Same order as the integrated connect; the password is kept because each later connection string
// is rebuilt from it.
void mss_engine::connect(const std::string& server_name, const std::string& user_name,
                         const std::string& user_password) {
    trace(2, "mss_engine::connect( %s, %s, %s )", server_name.c_str(), user_name.c_str(), "***");
    std::string database;
    odb_session_ptr data_source = log_in(server_name, false, user_name, user_password, database);
    const mss_server_kind kind = mss_read_server_kind(mss_session_runner(data_source));
    server = server_name;
    user = user_name;
    password = user_password;
    integrated = false;
    connected = true;
    connected_database = database;
    version = kind.generation;
    take_server_kind(kind);
}

// Looks at the ten characters after the product prefix: "Microsoft SQL Server 2019 (RTM) - ..."
// gives "2019 (RTM", four digits then a space, 2019 is at least 2000, so 3. A banner no longer
// than prefix plus ten, or of another product, gives 1.
int32_t mss_engine::version_from_text(const std::string& version_text) {
    static const std::string prefix = "Microsoft SQL Server";
    if (version_text.size() <= prefix.size() + 10 || version_text.compare(0, prefix.size(), prefix) != 0) return 1;
    std::string part = tk_trim(version_text.substr(prefix.size(), 10));
    if (part.starts_with("200")) return 3;
    if (part.starts_with("7.")) return 2;
    // Later generations name their year ("2019 (RTM) ..."): every year from 2000 on is version
    // 2000 or later.
    if (part.size() >= 4 && std::isdigit(static_cast<unsigned char>(part[0])) &&
        std::isdigit(static_cast<unsigned char>(part[1])) && std::isdigit(static_cast<unsigned char>(part[2])) &&
        std::isdigit(static_cast<unsigned char>(part[3])) &&
        (part.size() == 4 || !std::isdigit(static_cast<unsigned char>(part[4])))) {
        if (std::stoi(part.substr(0, 4)) >= 2000) return 3;
    }
    return 1;
}

// Takes the number after the first " - ", at most four digits that must be followed by a dot, else
// 0: "... 2019 (RTM) - 15.0.2000.5 ..." gives 15.
int32_t mss_engine::major_version_from_text(const std::string& version_text) {
    static const std::string prefix = "Microsoft SQL Server";
    if (!version_text.starts_with(prefix)) return 0;
    size_t dash = version_text.find(" - ", prefix.size());
    if (dash == std::string::npos) return 0;
    size_t pos = dash + 3;
    while (pos < version_text.size() && version_text[pos] == ' ') ++pos;
    int32_t major = 0;
    size_t digits = 0;
    for (; pos < version_text.size() && std::isdigit(static_cast<unsigned char>(version_text[pos])) && digits < 4;
         ++pos, ++digits)
        major = major * 10 + (version_text[pos] - '0');
    if (digits == 0 || pos >= version_text.size() || version_text[pos] != '.') return 0;
    return major;
}

// Returns only the generation (1 to 3) of version_from_text; the raw banner goes to version_text
// when asked, empty when the query gives no row.
int32_t mss_engine::get_version(const odb_session_ptr& data_source, std::string* version_text) {
    trace(2, "mss_engine::get_version(priv)");
    odb_command command(data_source);
    std::unique_ptr<odb_rowset> rowset;
    command.execute("SELECT @@VERSION", &rowset);
    odb_recordset result(std::move(rowset));
    result.reset();
    std::string text;
    if (!result.is_eof()) text = (*result.get_item())[0].to_string();
    trace(1, "MS SQL version string: %s", text.c_str());
    if (version_text != nullptr) *version_text = text;
    return version_from_text(text);
}

std::vector<std::string> mss_engine::get_contents() {
    trace(2, "mss_engine::get_contents");
    TK_MAIL_ASSERT(connected);
    // A fresh session without a database, opened for this listing alone.
    odb_session_ptr session = test_connection(get_connection_string(""));
    std::vector<std::string> names;
    if (catalog_major() >= mss_catalog_min_major) {
        // sp_databases lists only the databases whose size the login may read: a login with
        // the least privileges would see none.
        names = mss_read_databases(mss_session_runner(session));
        for (const std::string& name : names) trace(1, "Got database: %s", name.c_str());
        return names;
    }
    // Older servers: the database name is column 0 of sp_databases.
    odb_command command(session);
    std::unique_ptr<odb_rowset> rowset;
    command.execute("exec sp_databases", &rowset);
    odb_recordset result(std::move(rowset));
    for (result.reset(); !result.is_eof(); result.next()) {
        std::string name = (*result.get_item())[0].to_string();
        trace(1, "Got database: %s", name.c_str());
        names.push_back(std::move(name));
    }
    return names;
}

// The session belongs to this database alone; catalog_major lets an Azure database read the newest
// catalogue. Constructing mss_database reads the catalogue and table list at once and may raise
// odb_exception.
std::unique_ptr<udb_database> mss_engine::open_db(const std::string& name, int32_t mode) {
    trace(2, "mss_engine::open_db(%s)", name.c_str());
    TK_MAIL_ASSERT(connected);
    std::string connection_string = get_connection_string(name);
    trace(1, "Connection string=%s", odb_traced_connection_string(connection_string).c_str());
    odb_session_ptr session = test_connection(connection_string);
    trace(1, "Connection to the database was establish successfully");
    return std::make_unique<mss_database>(name, session, session, mode, catalog_major());
}

// A new session into the same database; the copy constructor shares the catalogue rather than
// querying it again.
std::unique_ptr<udb_database> mss_engine::open_db_again(const mss_database& opened) {
    trace(2, "mss_engine::open_db_again(%s)", opened.name.c_str());
    TK_MAIL_ASSERT(connected);
    odb_session_ptr session = test_connection(get_connection_string(opened.name));
    return std::make_unique<mss_database>(opened, session);
}

// Existence is judged only by whether a session into the database opens: any other failure, lack
// of permission included, answers false.
bool mss_engine::is_db_exist(const std::string& name) {
    trace(2, "mss_engine::is_db_exist(%s)", name.c_str());
    TK_MAIL_ASSERT(connected);
    try {
        test_connection(get_connection_string(name));
    } catch (const odb_exception& failure) {
        // A server out of reach says nothing about the database.
        if (failure.error_class == tk_error_class::connection_lost) throw;
        return false;
    }
    trace(2, "mss_engine::is_db_exist -- end");
    return true;
}

namespace {

// The server's own words of a failure: each record's text without the driver's prefixes, the
// driver's own words ("Unable to connect", the login failed) left out when the server said more.
std::string server_words(const odb_exception& failure) {
    // Each leading bracketed prefix is skipped ("[A][B]text" gives "text"); an unclosed "[" stops
    // the stripping. A text already contained in the words is dropped, and with nothing left the
    // exception's own message is used.
    std::string words;
    for (const odb_diag_record& record : failure.records) {
        // Messages of the server carry its error number; the driver's own have none or its 2xxxx.
        if (record.native_error == 0 || record.native_error >= 20000 || record.native_error == 18456) continue;
        std::string text = record.message;
        size_t pos = 0;
        while (pos < text.size() && text[pos] == '[') {
            size_t close = text.find(']', pos);
            if (close == std::string::npos) break;
            pos = close + 1;
        }
        text = tk_trim(text.substr(pos));
        if (text.empty() || words.find(text) != std::string::npos) continue;
        words += (words.empty() ? "" : " ") + text;
    }
    return words.empty() ? failure.message : words;
}

bool has_native(const odb_exception& failure, int32_t number) {
    for (const odb_diag_record& record : failure.records)
        if (record.native_error == number) return true;
    return false;
}

}  // namespace

// Answers empty when a session into the database opens; otherwise a sentence for the user built
// from the server's words and chosen by native error, each of offline, single-user and restoring
// with its remedy, then a listing decides between "no such database" and "no user there".
std::string mss_engine::database_unavailable(const std::string& name) {
    trace(2, "mss_engine::database_unavailable(%s)", name.c_str());
    TK_MAIL_ASSERT(connected);
    try {
        test_connection(get_connection_string(name));
        return {};
    } catch (const odb_exception& failure) {
        // A server out of reach says nothing about the database.
        if (failure.error_class == tk_error_class::connection_lost) throw;
        const std::string quoted = bracket_name(name);
        const std::string start =
            "The MS SQL database '" + name + "' on the server " + server_address(server) + " cannot be opened: ";
        const std::string words = server_words(failure);
        // 942 offline, 924 single user and taken, 927 restoring: the server said why.
        if (has_native(failure, 942))
            return start + words + " Bring it online (ALTER DATABASE " + quoted + " SET ONLINE), then run again.";
        if (has_native(failure, 924))
            return start + words + " Another connection uses it in single-user mode: run again once it has left, or " +
                   "let more users in (ALTER DATABASE " + quoted + " SET MULTI_USER).";
        if (has_native(failure, 927))
            return start + words + " Run again once the restore has ended (RESTORE DATABASE " + quoted +
                   " WITH RECOVERY ends one that waits for more backups).";
        // 4060 alone: the login may not open it, or there is none of that name. sys.databases
        // lists every database to a login with VIEW ANY DATABASE (every login unless denied).
        std::vector<std::string> names;
        // `exists` starts true so that, when listing fails, the answer falls through to the
        // missing-user advice rather than claiming the database is absent.
        bool exists = true;
        try {
            names = get_contents();
            // With catalogue views, existence is asked of sys.databases by exact name through a
            // quoted literal; older servers compare against the sp_databases names with ASCII case
            // ignored.
            if (catalog_major() >= mss_catalog_min_major) {
                odb_session_ptr session = test_connection(get_connection_string(""));
                exists =
                    !mss_session_runner(session)("SELECT name FROM sys.databases WHERE name = " + string_literal(name))
                         .rows.empty();
            } else {
                exists = false;
                for (const std::string& known : names) exists = exists || tk_iequal(known, name);
            }
        } catch (const odb_exception& listing) {
            if (listing.error_class == tk_error_class::connection_lost) throw;
            trace(1, "No database list: %s", listing.message.c_str());
        }
        std::string login = integrated ? std::string("this Windows login") : "the login '" + user + "'";
        // Claiming the database is absent needs a non-empty list to show; an empty listing ends in
        // the missing-user advice.
        if (!names.empty() && !exists) {
            std::string some;
            // At most ten names are shown: 14 databases print the first ten then " and 4 more".
            for (size_t name_idx = 0; name_idx < names.size() && name_idx < 10; ++name_idx)
                some += (name_idx ? ", " : "") + names[name_idx];
            if (names.size() > 10) some += " and " + std::to_string(names.size() - 10) + " more";
            return "The MS SQL server " + server_address(server) + " has no database '" + name + "' that " + login +
                   " may open (" + words + "). The databases it may open: " + some + ".";
        }
        return start + words + " Give " + login + " a user in that database (USE " + quoted +
               "; CREATE USER ... FOR LOGIN ...), or log in as one who has.";
    }
}

// Doubles each "]" inside so the name cannot end the brackets early: "a]b" gives "[a]]b]".
std::string mss_engine::bracket_name(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    out += ']';
    return out;
}

// The N prefix makes a Unicode literal and each quote is doubled: O'Neil gives N'O''Neil'.
std::string mss_engine::string_literal(const std::string& text) {
    std::string out = "N'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// Brackets each "[", "%" and "_" so LIKE matches it literally, then quotes the pattern: "a_b"
// gives N'a[_]b'.
std::string mss_engine::like_literal(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (c == '[' || c == '%' || c == '_') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return string_literal(pattern);
}
