#include "odb_connection.h"

#include <unistd.h>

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

bool is_freetds(std::string_view driver) {
    return contains_ascii_ci(driver, "freetds") || contains_ascii_ci(driver, "libtdsodbc");
}

void add(std::string& out, const char* key, std::string_view value, bool freetds) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += freetds ? odb_quote_value_freetds(value) : odb_quote_value(value);
}

}  // namespace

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

std::string odb_connection_string(const odb_connect_params& params) {
    std::string driver = params.driver.empty() ? odb_default_driver() : params.driver;
    const bool freetds = is_freetds(driver);
    std::string out;
    add(out, "Driver", driver, false);
    if (freetds) {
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
    // Without it the driver converts text through the process locale and loses characters.
    add(out, "ClientCharset", "UTF-8", freetds);
    if (freetds) {
        add(out, "TDS_Version", params.tds_version.empty() ? odb_default_tds_version : params.tds_version, freetds);
        if (!params.encryption.empty()) add(out, "Encryption", params.encryption, freetds);
        if (!params.ca_file.empty()) add(out, "CAFile", params.ca_file, freetds);
    }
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

std::string odb_default_driver() {
    odb_env_ptr env = odb_environment();
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR description[256];
        SQLCHAR attributes[2048];
        SQLSMALLINT description_length = 0, attributes_length = 0;
        SQLRETURN rc = SQLDriversA(env.get(), direction, description, sizeof description, &description_length,
                                   attributes, sizeof attributes, &attributes_length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        direction = SQL_FETCH_NEXT;
        // The attributes are "key=value" texts, each ended by a NUL byte.
        const char* attribute = reinterpret_cast<const char*>(attributes);
        const char* end = attribute + std::min<size_t>(static_cast<size_t>(attributes_length), sizeof attributes);
        while (attribute < end && *attribute) {
            std::string_view text(attribute);
            if (tk_istarts_with(text, "Driver=") && contains_ascii_ci(text, "libtdsodbc"))
                return reinterpret_cast<const char*>(description);
            attribute += text.size() + 1;
        }
    }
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
    SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLSMALLINT>(wide.size()),
                          out, 1024, &out_length, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        odb_exception failure = odb_exception::from_handle(SQL_HANDLE_DBC, dbc, odb_phase::connect);
        trace(2, "Error code: %08X", failure.result);
        throw failure;
    }
    session.mark_connected();
    return session;
}
