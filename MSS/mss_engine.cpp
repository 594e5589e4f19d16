#include "mss_engine.h"

#include <cctype>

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
    return result;
}

odb_session_ptr mss_engine::test_connection(const std::string& connection_string) {
    trace(2, "mss_engine::test_connection(%s)", odb_traced_connection_string(connection_string).c_str());
    return odb_connect(connection_string, login_timeout, query_timeout);
}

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

bool mss_engine::session_not_set_up(const odb_exception& failure) {
    if (failure.result == odb_e_auth_failed) return false;
    for (const odb_diag_record& record : failure.records)
        if (record.native_error == freetds_session_failed) return true;
    return false;
}

void mss_engine::explain_connect_failure(odb_exception& failure, const std::string& server_name) const {
    if (!session_not_set_up(failure)) return;
    const std::string host = odb_split_server(server_name).host;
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
}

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

void mss_engine::connect(const std::string& server_name) {
    trace(2, "mss_engine::connect( %s )", server_name.c_str());
    std::string database;
    odb_session_ptr data_source = log_in(server_name, true, "", "", database);
    std::string version_text;
    int32_t found_version = get_version(data_source, &version_text);
    major_version = major_version_from_text(version_text);
    server = server_name;
    integrated = true;
    connected = true;
    connected_database = database;
    version = found_version;
}

void mss_engine::connect(const std::string& server_name, const std::string& user_name,
                         const std::string& user_password) {
    trace(2, "mss_engine::connect( %s, %s, %s )", server_name.c_str(), user_name.c_str(), "***");
    std::string database;
    odb_session_ptr data_source = log_in(server_name, false, user_name, user_password, database);
    std::string version_text;
    int32_t found_version = get_version(data_source, &version_text);
    major_version = major_version_from_text(version_text);
    server = server_name;
    user = user_name;
    password = user_password;
    integrated = false;
    connected = true;
    connected_database = database;
    version = found_version;
}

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
    odb_session_ptr session = test_connection(get_connection_string(""));
    std::vector<std::string> names;
    if (major_version >= mss_catalog_min_major) {
        // sp_databases lists only the databases whose size the login may read: a login with
        // the least privileges would see none.
        names = mss_read_databases(mss_session_runner(session));
        for (const std::string& name : names) trace(1, "Got database: %s", name.c_str());
        return names;
    }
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

std::unique_ptr<udb_database> mss_engine::open_db(const std::string& name, int32_t mode) {
    trace(2, "mss_engine::open_db(%s)", name.c_str());
    TK_MAIL_ASSERT(connected);
    std::string connection_string = get_connection_string(name);
    trace(1, "Connection string=%s", odb_traced_connection_string(connection_string).c_str());
    odb_session_ptr session = test_connection(connection_string);
    trace(1, "Connection to the database was establish successfully");
    return std::make_unique<mss_database>(name, session, session, mode, major_version);
}

std::unique_ptr<udb_database> mss_engine::open_db_again(const mss_database& opened) {
    trace(2, "mss_engine::open_db_again(%s)", opened.name.c_str());
    TK_MAIL_ASSERT(connected);
    odb_session_ptr session = test_connection(get_connection_string(opened.name));
    return std::make_unique<mss_database>(opened, session);
}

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

std::string mss_engine::bracket_name(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    out += ']';
    return out;
}

std::string mss_engine::string_literal(const std::string& text) {
    std::string out = "N'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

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
