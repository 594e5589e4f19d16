#include "mysql_converter_impl.h"

#include <cctype>
#include <cerrno>
#include <chrono>

#include "connect_failure.h"
#include "dates_map.h"
#include "sql_exception.h"
#include "sql_types.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"

mysql_converter_impl::mysql_converter_impl() { trace(2, "mysql_converter_impl::ctor"); }

mysql_converter_impl::~mysql_converter_impl() { trace(2, "mysql_converter_impl::dtor"); }

void mysql_converter_impl::store_mysql_settings(const std::string& new_host, const std::string& new_user,
                                                const std::string& new_password, const std::string& new_port) {
    // The password is never traced.
    trace(1, "mysql_converter_impl::store_mysql_settings(%s,%s,%s,%s)", new_host.c_str(), new_user.c_str(),
          new_password.empty() ? "" : "***", new_port.c_str());
    user = new_user;
    pswd = new_password;
    host = new_host;
    if (!new_port.empty()) port = new_port;
}

namespace {
// The decimal number at the start of the text (leading blanks skipped, like the C library's
// conversion); 0 when there are no digits or the number does not fit a port.
unsigned int leading_port_number(const std::string& text) {
    size_t position = 0;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) ++position;
    unsigned long number = 0;
    bool digits = false;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position) {
        digits = true;
        number = number * 10 + static_cast<unsigned long>(text[position] - '0');
        if (number > 65535) return 0;
    }
    return digits ? static_cast<unsigned int>(number) : 0;
}
}  // namespace

namespace {

// The client's error numbers of a failed connection.
constexpr unsigned int cr_connection_error = 2002;     // no connection (this client: TCP too); OS error in ()
constexpr unsigned int cr_conn_host_error = 2003;      // no TCP connection: the OS error follows in ()
constexpr unsigned int cr_unknown_host = 2005;         // the host name is not known
constexpr unsigned int cr_server_lost = 2013;          // taken, then no greeting in time
constexpr unsigned int er_access_denied = 1045;        // wrong user or password
constexpr unsigned int er_host_not_privileged = 1130;  // the user may not connect from this host

// The operating system's error the client puts at the end of its message: "... (111)".
int os_error_of(const std::string& message) {
    const size_t open = message.rfind('(');
    if (open == std::string::npos || message.empty() || message.back() != ')') return 0;
    int number = 0;
    for (size_t at = open + 1; at + 1 < message.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(message[at]))) return 0;
        number = number * 10 + (message[at] - '0');
        if (number > 100000) return 0;
    }
    return number;
}

}  // namespace

std::string mysql_converter_impl::server_address() const {
    // Connector/C takes an empty host, and "localhost", as the local server's socket.
    if (host.empty() || host == "localhost") return "localhost (socket)";
    const unsigned int port_number = leading_port_number(port);
    return host + ":" + std::to_string(port_number ? port_number : 3306);
}

void mysql_converter_impl::connect_mysql_server() {
    trace(2, "mysql_converter_impl::connect_mysql_server");
    unsigned int port_number = leading_port_number(port);
    if (port_number == 0) throw tk_exception("Invalid port number", 1);
    engine.set_security(security());
    const auto started = std::chrono::steady_clock::now();
    try {
        engine.connect(host, user, pswd, port_number);
    } catch (sql_exception& failure) {
        // With a connect time-out the client connects without blocking and says EINPROGRESS both
        // for a refusal and for a silence: the time it took tells them apart.
        const double seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool waited_out = engine.timeouts().login > 0 && seconds_taken >= 0.9 * engine.timeouts().login;
        trace(1, "connect failure: error %u after %.1f s: %s", failure.mysql_errno_value, seconds_taken,
              failure.message.c_str());
        vxo_connect_facts facts;
        facts.side = vxo_side::mysql;
        facts.address = server_address();
        facts.host = host;
        facts.login = user.empty() ? std::string("(no user name)") : user;
        facts.detail = failure.message;
        facts.seconds = engine.timeouts().login;
        facts.command_line = command_line;
        const int os_error = os_error_of(failure.message);
        switch (failure.mysql_errno_value) {
            case cr_connection_error:
            case cr_conn_host_error:
                // The local server's socket: the client's own words say which socket.
                if (host.empty() || host == "localhost") break;
                if (os_error == ETIMEDOUT || ((os_error == EINPROGRESS || os_error == EAGAIN) && waited_out))
                    facts.failure = vxo_connect_failure::timed_out;
                else if (os_error == ECONNREFUSED || os_error == EINPROGRESS)
                    facts.failure = vxo_connect_failure::refused;
                break;
            case cr_unknown_host: facts.failure = vxo_connect_failure::unknown_host; break;
            case cr_server_lost:
                // Taken, then no greeting: a server (or something) that does not answer.
                if (waited_out) facts.failure = vxo_connect_failure::timed_out;
                break;
            case er_access_denied:
            case er_host_not_privileged: facts.failure = vxo_connect_failure::login_refused; break;
            default: break;
        }
        failure.message = vxo_connect_failure_text(facts);
        failure.code = 0;
        throw;
    }
}

sql_security mysql_converter_impl::security() const {
    using tls_mode = sql_security::tls_mode;
    sql_security settings;
    settings.ca_file = ssl_ca;
    settings.allow_cleartext = cleartext;
    if (ssl_mode == "off")
        settings.tls = tls_mode::off;
    else if (ssl_mode == "require")
        settings.tls = tls_mode::require;
    else if (ssl_mode == "verify" || !ssl_ca.empty())
        settings.tls = tls_mode::verify;
    return settings;
}

bool mysql_converter_impl::is_mysql_base_exist(const std::string& name) {
    trace(2, "mysql_converter_impl::is_mysql_base_exist( %s )", name.c_str());
    return engine.is_db_exist(name);
}

void mysql_converter_impl::del_mysql_base(const std::string& name) {
    trace(2, "mysql_converter_impl::del_mysql_base (%s)", name.c_str());
    engine.db_delete(name);
}

void mysql_converter_impl::check_mysql_db_name(const std::string& name) {
    trace(2, "mysql_converter_impl::check_mysql_db_name(%s)", name.c_str());
    std::unique_ptr<udb_validator> validator = engine.create_dn_validator();
    if (validator->is_acceptable(name)) return;
    if (engine.version() < sql_ver_3_23_6)
        throw tk_exception(
            "Not a valid MySQL database name. It cannot consist only of numbers\nor start with a digit and must "
            "differ from any MySQL keyword. Use\nalphanumeric symbols (A-Z, a-z, 0-9), '_' and '$' to compose\nnew "
            "database name.",
            1);
    throw tk_exception(
        "Not a valid MySQL database name. Use alphanumeric characters\r\n(A-Z, a-z, 0-9), '_', '$' and spaces to "
        "compose new database name.",
        1);
}

uint32_t mysql_converter_impl::server_version() const { return engine.version(); }

void mysql_converter_impl::set_server_version(uint32_t packed_version) { engine.set_version(packed_version); }

namespace {
// What a narrowed column's values are, said beside its new type.
std::string narrowing_reason(int32_t kind) {
    switch (kind) {
        case date_kind_date: return "every value it holds is a date at midnight";
        case date_kind_time: return "every value it holds is a time of day alone (on day 0, 1899-12-30)";
        case date_kind_datetime: return "its values hold dates and times of day";
        default: return "its values mix times of day alone with dates: they are kept as text";
    }
}
}  // namespace

std::vector<udb_notice> mysql_converter_impl::date_post_process(udb_database& dest, const udb_schema& dest_schema,
                                                                dates_map& map) {
    trace(2, "mysql_converter_impl::date_post_process(map size=%d)", static_cast<int>(map.entries.size()));
    std::vector<udb_notice> narrowed_columns;
    const sql_dialect& dialect = engine.dialect();
    const bool backticks = dialect.version >= sql_ver_3_23_6;
    for (t_date_entry& entry : map.entries) {
        entry.kind = entry.narrowed_kind();
        if (entry.kind == entry.created_kind) continue;
        try {
            const t_ftd& column = dest_schema[static_cast<size_t>(entry.field_index)];
            // A generated column's type follows its expression.
            if (!column.computed.empty()) continue;
            std::string column_name = sql_quote_name(column.name, backticks);
            // The narrowed column keeps the fraction of a second the server keeps for it: a
            // DATETIME(3) becomes TIME(3), and text wide enough for "yyyy-mm-dd hh:mm:ss.fff".
            const int digits = sql_fraction_digits(column, dialect);
            const std::string fraction = digits ? "(" + std::to_string(digits) + ")" : std::string();
            std::string type = date_kind_type(entry.kind);
            if (entry.kind == date_kind_time) type += fraction;
            if (entry.kind == date_kind_datetime) type += fraction;
            if (entry.kind == date_kind_char19 && digits) type = "CHAR(" + std::to_string(20 + digits) + ")";
            std::string statement = "ALTER TABLE " + sql_quote_name(map.table_name, backticks) + " CHANGE " +
                                    column_name + " " + column_name + " " + type;
            if (column.b_not_null) statement += " NOT NULL";
            t_ftd narrowed = column;
            narrowed.native_type.clear();  // the column is of the narrowed kind now
            narrowed.reserved = static_cast<uint32_t>(entry.kind);
            std::string not_kept;
            std::string default_text = dialect.keeps_every_type() ? sql_default_text(narrowed, type, dialect, not_kept)
                                                                  : make_mysql_def_val(column);
            if (!default_text.empty()) statement += " DEFAULT " + default_text;
            statement += sql_column_comment_clause(column, dialect);  // CHANGE drops what it does not repeat
            trace(3, "Run SQL query: %s\n", statement.c_str());
            dest.query(statement);

            // Said once the column is changed (or the statement is in the dump).
            std::string text = "is " + type + ", not " + std::string(date_kind_type(entry.created_kind)) +
                               (entry.created_kind == date_kind_datetime ? fraction : std::string()) + ": " +
                               narrowing_reason(entry.kind);
            const bool clock = column.def_kind == t_def_kind::current_time || column.def_kind == t_def_kind::utc_time;
            if (clock && !default_text.empty()) {
                if (entry.kind == date_kind_date)
                    text += "; its default " + column.def_text + " gives the date without the time of day";
                else if (entry.kind == date_kind_time)
                    text += "; its default " + column.def_text + " gives the time of day without the date";
            }
            narrowed_columns.push_back({"column '" + column.name + "'", std::move(text), udb_notice_kind::type});
        } catch (const std::exception& error) {
            // Narrowing is an improvement only: a column that cannot be changed stays DATETIME.
            trace(3, "Got exception: %s", error.what());
        }
    }
    return narrowed_columns;
}

std::vector<std::string> vexo_convertor::foreign_dest_tables() {
    trace(2, "vexo_convertor::foreign_dest_tables");
    std::unique_ptr<udb_database> source = open_source_db(src);
    // Opened read-only: nothing in it is created, changed or dropped.
    std::unique_ptr<udb_database> existing = mysql.engine.open_db(dest, udb_mode_keep | sql_mode_read_only_bit, "");
    // The names a conversion into an empty database gives the tables, then the views.
    std::unique_ptr<udb_validator> names = mysql.engine.dialect().create_tn_validator(source->tables, {});
    std::vector<std::string> own;
    auto claim = [&](const std::string& name) {
        const bool acceptable = names->is_acceptable(name);
        const std::string given = acceptable ? name : names->get_safe_name(name);
        if (!acceptable) names->generated_names.push_back(given);
        names->taken_names.push_back(given);
        own.push_back(given);
    };
    for (const std::string& table : source->tables) claim(table);
    for (const udb_object& object : source->objects)
        if (object.kind == udb_object_kind::view) claim(object.name);
    std::vector<std::string> foreign;
    for (const std::string& table : existing->tables) {
        bool known = false;
        for (const std::string& name : own) known = known || tk_iequal(name, table);
        if (!known) foreign.push_back(table);
    }
    return foreign;
}

std::string vexo_convertor::foreign_tables_text(const std::vector<std::string>& foreign) const {
    std::string list;
    for (const std::string& table : foreign) list += (list.empty() ? "" : ", ") + table;
    return "The database '" + dest + "' holds tables that SQL Server's '" + src + "' does not have: " + list + ".";
}
