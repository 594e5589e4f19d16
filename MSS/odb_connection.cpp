#include "odb_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "odb_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Where Debian's tdsodbc package puts the driver.
constexpr const char* freetds_library = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

bool contains_ascii_ci(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (size_t start = 0; start + part.size() <= text.size(); ++start)
        if (tk_iequal(text.substr(start, part.size()), part)) return true;
    return false;
}

bool is_freetds(std::string_view driver) { return odb_driver_kind_of(driver) == odb_driver_kind::freetds; }

void add(std::string& out, const char* key, std::string_view value, bool freetds) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += freetds ? odb_quote_value_freetds(value) : odb_quote_value(value);
}

}  // namespace

odb_driver_kind odb_driver_kind_of(std::string_view driver) {
    if (contains_ascii_ci(driver, "freetds") || contains_ascii_ci(driver, "libtdsodbc"))
        return odb_driver_kind::freetds;
    if (contains_ascii_ci(driver, "msodbcsql") ||
        (contains_ascii_ci(driver, "ODBC Driver") && contains_ascii_ci(driver, "SQL Server")))
        return odb_driver_kind::microsoft;
    return odb_driver_kind::other;
}

bool odb_is_encryption_value(std::string_view value) {
    return value == "off" || value == "request" || value == "require" || value == "strict";
}

std::string odb_quote_value(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string odb_quote_value_freetds(std::string_view value) {
    // This driver ends a braced value at the first "};" (or at the end of the string) and takes
    // every character before it as it is: "}}" is not read as one "}". A value holding "};"
    // cannot be carried without ending early, so it is refused rather than cut.
    if (value.find("};") != std::string_view::npos)
        throw tk_exception("A connection value contains \"};\", which the FreeTDS ODBC driver cannot accept.", 0);
    std::string out = "{";
    out += value;
    out += '}';
    return out;
}

odb_server_address odb_split_server(std::string_view server) {
    odb_server_address address;
    std::string_view rest = server;
    if (size_t comma = rest.find(','); comma != std::string_view::npos) {
        address.port = tk_trim(std::string(rest.substr(comma + 1)));
        rest = rest.substr(0, comma);
    }
    if (size_t backslash = rest.find('\\'); backslash != std::string_view::npos) {
        if (address.port.empty()) address.instance = tk_trim(std::string(rest.substr(backslash + 1)));
        rest = rest.substr(0, backslash);
    }
    address.host = tk_trim(std::string(rest));
    return address;
}

namespace {

// The configuration file of this process's FreeTDS sections: its folder, its sections.
struct freetds_sections {
    std::mutex lock;
    std::string folder;
    std::string inherited;                                      // the file FREETDSCONF named before, copied in first
    std::vector<std::pair<std::string, std::string>> sections;  // name, text
};

freetds_sections& tls_sections() {
    static freetds_sections sections;
    return sections;
}

void remove_sections_file() {
    freetds_sections& sections = tls_sections();
    if (sections.folder.empty()) return;
    ::unlink((sections.folder + "/freetds.conf").c_str());
    ::unlink((sections.folder + "/freetds.conf.new").c_str());
    ::rmdir(sections.folder.c_str());
}

// A host name a section header holds as it is: letters, digits, '.', '-' and '_'.
bool is_section_name(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// A value the file holds on one line: a line break would start a setting of its own.
std::string conf_value(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw tk_exception("A connection value contains a line break, which the FreeTDS configuration cannot hold.", 0);
    return tk_trim(value);
}

// Writes the file whole beside its place and renames it, readable by this user alone.
void write_sections_file(const freetds_sections& sections) {
    const std::string path = sections.folder + "/freetds.conf";
    const int fd = ::open((path + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw tk_exception("Cannot write the FreeTDS settings of the connection.", 0);
    std::string whole = sections.inherited;
    if (!whole.empty() && whole.back() != '\n') whole += '\n';
    for (const auto& [section_name, section] : sections.sections) whole += "[" + section_name + "]\n" + section;
    const bool written = ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    ::close(fd);
    if (!written || ::rename((path + ".new").c_str(), path.c_str()) != 0)
        throw tk_exception("Cannot write the FreeTDS settings of the connection.", 0);
}

}  // namespace

std::string odb_freetds_tls_section(const odb_connect_params& params) {
    odb_server_address address = odb_split_server(params.server);
    std::ostringstream text;
    text << "\thost = " << conf_value(address.host) << "\n";
    if (!address.port.empty()) text << "\tport = " << conf_value(address.port) << "\n";
    if (!address.instance.empty()) text << "\tinstance = " << conf_value(address.instance) << "\n";
    text << "\ttds version = " << conf_value(params.tds_version.empty() ? odb_default_tds_version : params.tds_version)
         << "\n";
    // A certificate authority is given to have the certificate checked: the whole session is
    // encrypted unless the encryption was chosen otherwise.
    text << "\tencryption = " << conf_value(params.encryption.empty() ? "require" : params.encryption) << "\n";
    text << "\tca file = " << conf_value(params.ca_file) << "\n";
    text << "\tcheck certificate hostname = yes\n";
    const std::string body = text.str();

    freetds_sections& sections = tls_sections();
    std::lock_guard<std::mutex> hold(sections.lock);
    // Named as the host: the driver sends the section's name as the login's server name.
    const std::string host = tk_trim(address.host);
    const bool by_host = is_section_name(host);
    for (auto& [name, section] : sections.sections) {
        if (by_host ? !tk_iequal(name, host) : section != body) continue;
        if (section == body) return name;
        section = body;  // the host's latest settings
        write_sections_file(sections);
        trace(1, "FreeTDS section %s for %s changed", name.c_str(), params.server.c_str());
        return name;
    }
    const bool first = sections.folder.empty();
    if (first) {
        char folder[] = "/tmp/vexo-freetds-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            throw tk_exception("Cannot make a folder for the FreeTDS settings of the connection.", 0);
        sections.folder = folder;
        std::atexit(remove_sections_file);
        if (const char* earlier = std::getenv("FREETDSCONF")) {
            std::ifstream in(earlier);
            std::ostringstream copy;
            copy << in.rdbuf();
            sections.inherited = copy.str();
        }
    }
    std::string name = by_host ? host : "vexo_source_" + std::to_string(sections.sections.size() + 1);
    sections.sections.emplace_back(name, body);
    write_sections_file(sections);
    const std::string path = sections.folder + "/freetds.conf";
    // The driver reads the file named here at each connection; it is named once, before the
    // first connection that needs it, and the name never changes after.
    if (first) ::setenv("FREETDSCONF", path.c_str(), 1);
    trace(1, "FreeTDS section %s for %s", name.c_str(), params.server.c_str());
    return name;
}

std::string odb_connection_string(const odb_connect_params& params) {
    std::string driver = params.driver.empty() ? odb_default_driver() : params.driver;
    const odb_driver_kind kind = odb_driver_kind_of(driver);
    const bool freetds = kind == odb_driver_kind::freetds;
    if (kind == odb_driver_kind::microsoft && !params.ca_file.empty())
        throw tk_exception(
            "Microsoft's ODBC driver takes no certificate authority file: it checks the server's "
            "certificate against the system's trusted authorities. Add the authority there (copy it "
            "to /usr/local/share/ca-certificates/ and run update-ca-certificates), then connect "
            "with encryption 'require' and without --mssql-ca.",
            0);
    if (kind == odb_driver_kind::other && (!params.encryption.empty() || !params.ca_file.empty()))
        throw tk_exception("The ODBC driver '" + driver +
                               "' is neither FreeTDS nor Microsoft's ODBC driver for SQL Server: the converter does "
                               "not know how to ask it for encryption or a certificate check. Leave out the "
                               "encryption and the certificate authority, or choose one of those drivers.",
                           0);
    if (kind == odb_driver_kind::other && params.read_only_intent)
        throw tk_exception("The ODBC driver '" + driver +
                               "' is neither FreeTDS nor Microsoft's ODBC driver for SQL Server: the converter does "
                               "not know how to ask it for a readable secondary. Leave out --mssql-read-only-intent, "
                               "or choose one of those drivers.",
                           0);
    std::string out;
    add(out, "Driver", driver, false);
    if (freetds && !params.ca_file.empty()) {
        // The driver checks certificates only for a server its configuration file describes.
        add(out, "Servername", odb_freetds_tls_section(params), freetds);
    } else if (freetds) {
        // The driver takes a port or an instance, and complains when it is given both.
        odb_server_address address = odb_split_server(params.server);
        add(out, "Server", address.instance.empty() ? address.host : address.host + "\\" + address.instance, freetds);
        if (!address.port.empty()) add(out, "Port", address.port, freetds);
    } else {
        add(out, "Server", params.server, freetds);
    }
    if (!params.database.empty()) add(out, "Database", params.database, freetds);
    if (params.integrated) {
        add(out, "Trusted_Connection", "Yes", freetds);
    } else {
        add(out, "UID", params.user, freetds);
        add(out, "PWD", params.password, freetds);
    }
    if (freetds) {
        // Without it the driver converts text through the process locale and loses characters.
        add(out, "ClientCharset", "UTF-8", freetds);
        add(out, "TDS_Version", params.tds_version.empty() ? odb_default_tds_version : params.tds_version, freetds);
        if (!params.encryption.empty() && params.ca_file.empty()) add(out, "Encryption", params.encryption, freetds);
    } else if (kind == odb_driver_kind::microsoft) {
        // Text is read as UTF-16, whatever the locale: no character set to ask for.
        if (params.encryption == "off") {
            add(out, "Encrypt", "no", freetds);
        } else if (params.encryption == "request") {
            add(out, "Encrypt", "yes", freetds);
            add(out, "TrustServerCertificate", "yes", freetds);
        } else if (params.encryption == "require") {
            add(out, "Encrypt", "yes", freetds);
            add(out, "TrustServerCertificate", "no", freetds);
        } else if (params.encryption == "strict") {
            add(out, "Encrypt", "strict", freetds);
        }
    }
    // Both drivers know the keyword and its value; the login then carries the read-only intent.
    if (params.read_only_intent) add(out, "ApplicationIntent", "ReadOnly", freetds);
    // The FreeTDS driver reads a braced value at the very end of the string with its closing
    // brace: every attribute, the last one too, ends with ';'.
    out += ';';
    return out;
}

std::string odb_traced_connection_string(const std::string& connection_string) {
    // Read back with the rule of the driver the string names (its first attribute).
    const std::string& text = connection_string;
    bool freetds_rule = false;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eq = text.find('=', pos);
        if (eq == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        std::string key = text.substr(pos, eq - pos);
        size_t value_start = eq + 1;
        size_t value_end = text.size();
        if (value_start < text.size() && text[value_start] == '{') {
            if (freetds_rule) {
                size_t close = text.find("};", value_start + 1);
                if (close != std::string::npos) value_end = close + 1;
            } else {
                for (size_t at = value_start + 1; at < text.size(); ++at) {
                    if (text[at] != '}') continue;
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        ++at;
                        continue;
                    }
                    value_end = at + 1;
                    break;
                }
            }
        } else {
            size_t semicolon = text.find(';', value_start);
            if (semicolon != std::string::npos) value_end = semicolon;
        }
        std::string value = text.substr(value_start, value_end - value_start);
        std::string name = tk_trim(key);
        if (tk_iequal(name, "Driver")) freetds_rule = is_freetds(value);
        out += key;
        out += '=';
        out += tk_iequal(name, "PWD") || tk_iequal(name, "Password") ? std::string("***") : value;
        pos = value_end;
        if (pos < text.size() && text[pos] == ';') {
            out += ';';
            ++pos;
        }
    }
    return out;
}

odb_env_ptr odb_environment() {
    // Kept for the whole process: handles of every thread are allocated under it.
    static const odb_env_ptr* environment = new odb_env_ptr(odb_env_ptr::allocate());
    return *environment;
}

namespace {

// Each driver the driver manager lists, with its attributes ("key=value" texts); `visit` returns
// false to end the walk.
template <class t_visit>
void each_driver(t_visit visit) {
    odb_env_ptr env = odb_environment();
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLCHAR description[256];
        SQLCHAR attributes[2048];
        SQLSMALLINT description_length = 0, attributes_length = 0;
        SQLRETURN rc = SQLDriversA(env.get(), direction, description, sizeof description, &description_length,
                                   attributes, sizeof attributes, &attributes_length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return;
        // The attributes are "key=value" texts, each ended by a NUL byte.
        std::vector<std::string_view> listed;
        const char* attribute = reinterpret_cast<const char*>(attributes);
        const char* end = attribute + std::min<size_t>(static_cast<size_t>(attributes_length), sizeof attributes);
        while (attribute < end && *attribute) {
            listed.emplace_back(attribute);
            attribute += listed.back().size() + 1;
        }
        if (!visit(std::string(reinterpret_cast<const char*>(description)), listed)) return;
    }
}

}  // namespace

std::vector<std::string> odb_sql_server_drivers() {
    std::vector<std::string> names;
    each_driver([&names](std::string name, const std::vector<std::string_view>& attributes) {
        // Known by the name, or by the library the driver manager names for it.
        bool known = odb_driver_kind_of(name) != odb_driver_kind::other;
        for (std::string_view text : attributes)
            if (!known && tk_istarts_with(text, "Driver="))
                known = odb_driver_kind_of(text.substr(7)) != odb_driver_kind::other;
        if (known) names.push_back(std::move(name));
        return true;
    });
    return names;
}

std::string odb_default_driver() {
    std::string found;
    each_driver([&found](std::string name, const std::vector<std::string_view>& attributes) {
        for (std::string_view text : attributes)
            if (tk_istarts_with(text, "Driver=") && contains_ascii_ci(text, "libtdsodbc")) {
                found = std::move(name);
                return false;
            }
        return true;
    });
    if (!found.empty()) return found;
    if (access(freetds_library, R_OK) == 0) return freetds_library;
    return "FreeTDS";
}

odb_session_ptr odb_connect(const std::string& connection_string, unsigned login_timeout, unsigned query_timeout) {
    trace(1, "odb_connect(%s, login time-out %u s, query time-out %u s)",
          odb_traced_connection_string(connection_string).c_str(), login_timeout, query_timeout);
    odb_session_ptr session = odb_session_ptr::allocate(odb_environment());
    SQLHDBC dbc = session.get();
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(login_timeout)),
                      0);
    session.set_query_timeout(query_timeout);
    std::u16string wide = tk_to_utf16(connection_string);
    SQLWCHAR out[1024];
    SQLSMALLINT out_length = 0;
    const odb_socket_snapshot sockets;  // those the connect opens are the connection's
    SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLSMALLINT>(wide.size()),
                          out, 1024, &out_length, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        odb_exception failure = odb_exception::from_handle(SQL_HANDLE_DBC, dbc, odb_phase::connect);
        trace(2, "Error code: %08X", failure.result);
        throw failure;
    }
    session.mark_connected();
    // Each later answer is bounded whole, not only each wait for its next bytes.
    session.block()->watch = sockets.watch_new(query_timeout);
    return session;
}
