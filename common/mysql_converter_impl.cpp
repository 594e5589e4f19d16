#include "mysql_converter_impl.h"

#include <cctype>

#include "dates_map.h"
#include "sql_types.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"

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

void mysql_converter_impl::connect_mysql_server() {
    trace(2, "mysql_converter_impl::connect_mysql_server");
    unsigned int port_number = leading_port_number(port);
    if (port_number == 0) throw tk_exception("Invalid port number", 1);
    engine.set_security(security());
    engine.connect(host, user, pswd, port_number);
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

void mysql_converter_impl::date_post_process(udb_database& dest, const udb_schema& dest_schema, dates_map& map) {
    trace(2, "mysql_converter_impl::date_post_process(map size=%d)", static_cast<int>(map.entries.size()));
    const sql_dialect& dialect = engine.dialect();
    const bool backticks = dialect.version >= sql_ver_3_23_6;
    for (t_date_entry& entry : map.entries) {
        if (!entry.seen && entry.kind == date_kind_char19) entry.kind = date_kind_datetime;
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
        } catch (const std::exception& error) {
            // Narrowing is an improvement only: a column that cannot be changed stays DATETIME.
            trace(3, "Got exception: %s", error.what());
        }
    }
}
