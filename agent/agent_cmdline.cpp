/*
 * Turns the agent's command line into settings on a vexo_convertor. parse_cmd_line walks the
 * arguments through tk_cmdli with the option table, checks each value and stores it. It then
 * checks how the options combine and resolves passwords last, so a bad command line stops before
 * any password is asked for. Help and version leave as an agent_answer; every refusal leaves as an
 * agent_fatal_exit. An unknown or misused option gets a message from agent_argument_error, which
 * may suggest the nearest known option. process_tab_file replaces the converter's table list with
 * the names read from a file.
 */
#include "agent_cmdline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent_password.h"
#include "odb_connection.h"
#include "tk_error_converter.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"

namespace {

// Longest table name a line of the table-names file may hold, a trailing CR not counted.
constexpr size_t max_table_line = 254;
// Most table names one file may give; one more stops the agent.
constexpr size_t max_table_names = 1000000;

// clang-format off
const tk_cmd_option option_table[] = {
    {opt_dest, "--dest="},     {opt_dump, "--dump"},         {opt_help, "--help"},          {opt_mode, "--mode="},
    {opt_mssqlh, "--mssqlh="}, {opt_mssqlu, "--mssqlu="},    {opt_mssqlp, "--mssqlp="},     {opt_mysqlh, "--mysqlh="},
    {opt_mysqlu, "--mysqlu="}, {opt_mysqlp, "--mysqlp="},    {opt_mysqlv, "--mysqlv="},     {opt_port, "--port="},
    {opt_skip_idx, "--skip_idx"}, {opt_src, "--src="},       {opt_tab_def, "--tab_def"},    {opt_tab_file, "--tab_file="},
    {opt_jobs, "--jobs="},     {opt_skip_extended_insert, "--skip-extended-insert"},
    {opt_login_timeout, "--login-timeout="}, {opt_timeout, "--timeout="},
    {opt_rejects, "--rejects="}, {opt_verify_only, "--verify-only"}, {opt_verify, "--verify"},
    {opt_report, "--report="}, {opt_mssql_encrypt, "--mssql-encrypt="}, {opt_mssql_ca, "--mssql-ca="},
    {opt_version, "--version"}, {opt_mssql_driver, "--mssql-driver="}, {opt_summary, "--summary"},
    {opt_narrow_dates, "--narrow-dates="},
    {opt_mysql_ssl, "--mysql-ssl="}, {opt_mysql_ca, "--mysql-ca="}, {opt_mysql_cleartext, "--mysql-cleartext"},
    {opt_mssql_read_only_intent, "--mssql-read-only-intent"},
    {-1, ""},
};
// clang-format on

// A whole number low..high written in plain decimal: digits only, without sign, blanks, leading
// zeros or anything after it.
bool parse_whole_number(const std::string& text, long low, long high, long& number) {
    // Empty text fails, and more than ten characters is refused before any conversion is tried.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // "0" alone passes, but "05" or "007" fails.
    if (text.size() > 1 && text[0] == '0') return false;
    const long value = std::stol(text);
    // Both bounds are inclusive. number is written only on success, so a refused text leaves the
    // caller's value as it was.
    if (value < low || value > high) return false;
    number = value;
    return true;
}

bool parse_mode(const std::string& text, int& mode) {
    long value = 0;
    // Modes 0 to 3, as listed in the usage text.
    if (!parse_whole_number(text, 0, 3, value)) return false;
    mode = static_cast<int>(value);
    return true;
}

bool parse_jobs(const std::string& text, int32_t& jobs) {
    long value = 0;
    // From 1 to 64 jobs; "0" and "65" are refused.
    if (!parse_whole_number(text, 1, 64, value)) return false;
    jobs = static_cast<int32_t>(value);
    return true;
}

// Seconds of a time-out: 1 to a day.
bool parse_seconds(const std::string& text, uint32_t& seconds) {
    long value = 0;
    if (!parse_whole_number(text, 1, 86400, value)) return false;
    seconds = static_cast<uint32_t>(value);
    return true;
}

// A certificate authority file is said now, in plain words, rather than as a failed connection
// later.
void check_ca_file(const std::string& value) {
    // An empty name is refused before anything is opened.
    if (value.empty()) throw agent_fatal_exit{"Invalid certificate authority file: give a file name"};
    // The file is opened, not only looked up, so missing read permission is reported here with the
    // system's reason.
    const int fd = ::open(value.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw agent_fatal_exit{"Cannot read the certificate authority file '" + value + "': " + std::strerror(errno)};
    struct stat info {};
    // fstat runs on the descriptor just opened, so the same file is both opened and tested. A
    // directory can be opened read-only, and S_ISREG is what refuses it. The descriptor is closed
    // before any throw.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) throw agent_fatal_exit{"Cannot read the certificate authority file '" + value + "': not a file"};
}

// A password given as "-" is read from standard input; one not given comes from the environment
// variable when that holds one.
std::string resolve_password(bool given, const std::string& value, const char* variable, const char* what) {
    // A value other than "-" is used as given, even when empty. Without the option, the variable
    // is used when set, and an empty string otherwise.
    if (given) return value == "-" ? agent_read_password(what) : value;
    const char* from_environment = std::getenv(variable);
    return from_environment ? from_environment : "";
}

}  // namespace

// Accepts one to three dot-separated parts, each of one to three digits no greater than 255, with
// a non-zero first part. Missing parts count as 0. Leading zeros are allowed here.
bool parse_mysql_version(const std::string& text, uint32_t& packed) {
    std::vector<std::string> parts = tk_split(text, '.');
    if (parts.empty() || parts.size() > 3) return false;
    uint32_t numbers[3] = {0, 0, 0};
    for (size_t index = 0; index < parts.size(); ++index) {
        const std::string& part = parts[index];
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        numbers[index] = static_cast<uint32_t>(std::stoul(part));
        if (numbers[index] > 255) return false;
    }
    // "0.5" is refused because of its zero major part.
    if (numbers[0] == 0) return false;
    // One byte per part: "8.0.16" packs to 8·65536 + 0·256 + 16 = 524304, and "10.2" packs to
    // 655360 + 512 = 655872.
    packed = (numbers[0] << 16) | (numbers[1] << 8) | numbers[2];
    return true;
}

namespace {

bool is_secret_option(const char* argument) {
    // Both prefixes are nine characters long, which is why the trace keeps the first nine
    // characters and masks the rest.
    return std::strncmp(argument, "--mssqlp=", 9) == 0 || std::strncmp(argument, "--mysqlp=", 9) == 0;
}

}  // namespace

// The table ends with an entry whose prefix is empty; every walk over it stops there.
const tk_cmd_option* agent_options() { return option_table; }

namespace {

// Edits (insertion, deletion, change, or two neighbours swapped) that turn one text into the other.
size_t edit_distance(const std::string& from, const std::string& to) {
    // The table has one more row and column than the texts have characters. Row 0 and column 0
    // hold the cost of building a prefix from nothing.
    const size_t rows = from.size() + 1, columns = to.size() + 1;
    std::vector<size_t> cost(rows * columns);
    auto at = [&](size_t row, size_t column) -> size_t& { return cost[row * columns + column]; };
    for (size_t row = 0; row < rows; ++row) at(row, 0) = row;
    for (size_t column = 0; column < columns; ++column) at(0, column) = column;
    for (size_t row = 1; row < rows; ++row) {
        for (size_t column = 1; column < columns; ++column) {
            // Each cell takes the cheapest of a deletion, an insertion, or a match or change of
            // one character.
            const size_t change = from[row - 1] == to[column - 1] ? 0 : 1;
            size_t best =
                std::min({at(row - 1, column) + 1, at(row, column - 1) + 1, at(row - 1, column - 1) + change});
            // Two neighbours swapped count as one edit, so "--verfiy" is one edit from "--verify",
            // not two.
            if (row > 1 && column > 1 && from[row - 1] == to[column - 2] && from[row - 2] == to[column - 1])
                best = std::min(best, at(row - 2, column - 2) + 1);
            at(row, column) = best;
        }
    }
    // The bottom-right cell is the cost for the whole texts.
    return at(rows - 1, columns - 1);
}

// The option a mistyped name most likely meant: the nearest by edits (at most two, or a third of
// a long name), or one whose name begins the given one or is begun by it ("--mysqlpass" for
// "--mysqlp", "--verif" for "--verify"). Nothing when none is near.
const tk_cmd_option* nearest_option(const std::string& name) {
    const tk_cmd_option* best = nullptr;
    double best_score = 0;
    // Options are tried in table order, up to the empty-prefix entry.
    for (const tk_cmd_option* option = option_table; option->prefix[0] != '\0'; ++option) {
        const std::string known = tk_cmd_option_name(*option);
        double score = static_cast<double>(edit_distance(name, known));
        const size_t shorter = std::min(name.size(), known.size());
        // A name that begins the other, or is begun by it, scores 1.5: better than two edits but
        // worse than one. Requiring five shared characters stops a bare "--m" from matching every
        // option. "--mysqlpass" is three edits from "--mysqlp", over that option's limit of 8/3,
        // but it scores 1.5 and is kept.
        if (shorter >= 5 && (name.starts_with(known) || known.starts_with(name))) score = std::min(score, 1.5);
        // The limit is at least 2 and grows with the known name: "--skip-extended-insert", with 22
        // characters, allows about 7.3.
        const double limit = std::max<double>(2, static_cast<double>(known.size()) / 3);
        if (score > limit) continue;
        // The comparison is strict, so among equal scores the option listed first is kept.
        if (!best || score < best_score) {
            best = option;
            best_score = score;
        }
    }
    return best;
}

}  // namespace

std::string agent_argument_error(const std::string& argument) {
    const std::string see = " See VXOAGENT --help";
    // The name is everything before the first '=', or the whole argument when there is none, since
    // substr with npos takes the rest.
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // Anything not starting with '-' is called a stray argument, not an unknown option.
    if (!argument.starts_with("-"))
        return "unexpected argument '" + argument + "': options are written --name or --name=value." + see;
    // A known name reaching this point was written in the wrong form, so the message states the
    // form its option takes.
    for (const tk_cmd_option* option = option_table; option->prefix[0] != '\0'; ++option) {
        if (tk_cmd_option_name(*option) != name) continue;
        if (tk_cmd_option_takes_value(*option))
            return "option '" + name + "' takes its value after '=' (" + name + "=...)." + see;
        return "option '" + name + "' takes no value." + see;
    }
    std::string message = "unknown option '" + name + "'";
    if (const tk_cmd_option* near = nearest_option(name)) {
        const std::string known = tk_cmd_option_name(*near);
        // Value-taking options are suggested with "=..." so the correct form is shown.
        message += "; did you mean '" + known + (tk_cmd_option_takes_value(*near) ? "=...'?" : "'?");
    } else {
        message += ".";
    }
    return message + see;
}

// The product title is trimmed before it goes between the parentheses.
std::string agent_version_text() { return "VXOAGENT v3.2 (" + tk_trim(tk_product_title()) + ")"; }

std::string agent_usage_text() {
    char first[64];
    // The first line is built at run time and is the only entry not written out as a literal.
    std::snprintf(first, sizeof first, "VXOAGENT v%d.%d", 3, 2);
    const char* const lines[] = {
        first,
        "Usage: VXOAGENT OPTIONS",
        "",
        "   --dest=...     MySQL database or dump file name",
        "   --dump         convert MS SQL database into dump file",
        "   --help         display this help message and exit",
        "   --mode=...     how to process an existing MySQL database",
        "                  (0 - overwrite the entire database, 1 - overwrite existing",
        "                  tables only, 2 - skip existing tables, 3 - merge)",
        "   --mssqlh=...   MS SQL server IP address or network name",
        "   --mssqlu=...   MS SQL user name",
        "   --mssqlp=...   MS SQL user password",
        "   --mssql-encrypt=...  encryption of the MS SQL connection: off (nothing,",
        "                  not even the login), request (the login; the whole session",
        "                  when the server asks for it), require (the whole session,",
        "                  or no connection) or strict (TDS 8.0: Microsoft's ODBC",
        "                  Driver 18 or FreeTDS 1.5)",
        "   --mssql-ca=... certificate authority file (PEM) the MS SQL server's",
        "                  certificate and name are checked against",
        "   --mssql-driver=...  ODBC driver the MS SQL server is read through: its",
        "                  name or library (default FreeTDS; for instance 'ODBC",
        "                  Driver 18 for SQL Server', which you install yourself)",
        "   --mssql-read-only-intent  read from a readable secondary: an availability",
        "                  group's listener routes the connection to one (FreeTDS and",
        "                  Microsoft's driver; another driver is refused)",
        "   --mysql-ssl=...  TLS to the MySQL server: off, require (encrypted, the",
        "                  server's certificate not checked) or verify (encrypted,",
        "                  the certificate checked and naming the server)",
        "   --mysql-ca=... certificate authority file (PEM) the MySQL server's",
        "                  certificate is checked against (implies verify)",
        "   --mysql-cleartext  send the password as it is to a MySQL server that asks",
        "                  for it (PAM, LDAP); only with --mysql-ssl=require or verify",
        "   --mysqlh=...   MySQL server IP address or network name",
        "   --mysqlu=...   MySQL user name",
        "   --mysqlp=...   MySQL user password",
        "   --mysqlv=...   MySQL server version the dump file is written for",
        "                  (without it: MySQL from 8.0.16 and MariaDB from 10.2.1)",
        "   --port=...     MySQL port",
        "   --jobs=...     number of tables converted at once into a MySQL server",
        "                  (1 to 64, default 1; each has its own connections)",
        "   --narrow-dates=...  on: a datetime column whose values are all dates (or",
        "                  all times of day) becomes DATE (or TIME); off: it stays",
        "                  DATETIME; without it: on for SQL Server 2005 and older and",
        "                  for MySQL before 5.6.4 (and dumps written for it)",
        "   --login-timeout=...  seconds a server may take to accept a connection",
        "                  and log in (1 to 86400, default 30)",
        "   --timeout=...  seconds a connected server may take to answer",
        "                  (1 to 86400, default 3600)",
        "   --rejects=...  file every row the MySQL server refuses is written to,",
        "                  as an INSERT to mend and load again",
        "   --report=...   write a report of the run into this file: JSON, or one",
        "                  HTML page when the name ends in .html",
        "   --skip-extended-insert  one row per INSERT in a dump for a current server",
        "   --skip_idx     skip converting indexes",
        "   --src=...      MS SQL database name",
        "   --summary      end with a summary (a line per table and per phase, the",
        "                  totals and the outcome) also when the output is no terminal",
        "   --tab_def      convert table definitions only",
        "   --tab_file=... file containing the list of tables to convert",
        "                  (one table name per line)",
        "   --verify       compare every converted table with its copy in the MySQL",
        "                  server (row count and every value); a difference names the",
        "                  table and the key of the first rows that differ",
        "   --verify-only  compare an existing MySQL database with the source",
        "                  (for instance one loaded from a dump); nothing is written",
        "   --version      display the name and version and exit",
        "",
        "NOTES:",
        "   1) You can omit 'mssqlh' or 'mysqlh' to connect local database server.",
        "      An MS SQL host is 'host', 'host,port' or 'host\\instance'; without a",
        "      port or an instance the port is 1433.",
        "   2) You can omit 'mssqlu' and 'mssqlp' parameters to connect to MS SQL",
        "      server using Windows authentication.",
        "   3) It is necessary to specify 'port' parameter only if it differs from",
        "      the default MySQL port 3306.",
        "   4) If you omit 'tab_file' parameter, all database tables will be converted.",
        "   5) If you omit 'mode' parameter, default mode 'overwrite the entire",
        "      database' will be used, unless the database holds tables the MS SQL",
        "      database does not have: then nothing is changed and they are named.",
        "      Give --mode=0 to replace such a database.",
        "   6) A password on the command line can be seen by other users of the",
        "      machine. Give it as '-' instead ('--mssqlp=-', '--mysqlp=-') to type",
        "      it in unseen; when standard input is not a terminal, '-' reads one",
        "      line of it (the MS SQL password first when both are '-'). Or set",
        "      VXO_MSSQL_PASSWORD or VXO_MYSQL_PASSWORD, used when the option is",
        "      not given; a password from VXO_MSSQL_PASSWORD turns off Windows",
        "      authentication like 'mssqlp' does.",
    };
    std::string text;
    for (const char* line : lines) {
        // A newline goes before every entry but the first, so empty entries become blank lines and
        // the text has no trailing newline.
        if (!text.empty() || line != lines[0]) text += '\n';
        text += line;
    }
    return text;
}

namespace {

// Closes a file descriptor at the end of a scope.
struct fd_guard {
    // A negative value means no file is held, so nothing is closed.
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// The converter's table list is replaced, not added to, so with several --tab_file options the
// last one read decides.
void process_tab_file(const std::string& path, vexo_convertor& converter) {
    trace(1, "process_tab_file(%s)", path.c_str());
    const std::string missing = "Table names file does not exist.\nPlease verify the correct path/name was given.";
    // An empty path is never opened; it gets -1 and the "does not exist" message.
    fd_guard file{path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw agent_fatal_exit{missing};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw agent_fatal_exit{missing};
    // A folder gets its own message rather than the "does not exist" one.
    if (S_ISDIR(info.st_mode))
        throw agent_fatal_exit{
            "Table names file is a folder, not a file.\nPlease verify the correct path/name was given."};

    // Read in blocks, never more than one line of at most 254 characters (and its CR) held:
    // whatever the file holds (/dev/zero, a binary file), memory stays bounded and the first line
    // that cannot be a table name stops the agent.
    std::vector<std::string> names;
    std::string line;
    int line_number = 1;
    // The lambda reads line_number when it is called, so it names the line being read at that
    // moment.
    auto too_long = [&] {
        return "Table names file: line " + std::to_string(line_number) + " is longer than 254 characters.";
    };
    auto end_line = [&] {
        // Only one CR is stripped, so CRLF files give the same names as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A name is never split or cut silently: an over-long line stops the agent and names the line.
        if (line.size() > max_table_line) throw agent_fatal_exit{too_long()};
        // Blank lines give no name but still count, so later line numbers match the file.
        if (!line.empty()) {
            // The check runs before the push, so exactly max_table_names names are allowed.
            if (names.size() == max_table_names)
                throw agent_fatal_exit{"Table names file: more than " + std::to_string(max_table_names) +
                                       " table names."};
            names.push_back(std::move(line));
        }
        line.clear();
        ++line_number;
    };
    char block[65536];
    for (;;) {
        ssize_t count = ::read(file.fd, block, sizeof block);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (count < 0 && errno == EINTR) continue;
        // Any other read failure is reported with the same message as a missing file.
        if (count < 0) throw agent_fatal_exit{missing};
        if (count == 0) break;
        for (ssize_t at = 0; at < count; ++at) {
            const char c = block[at];
            if (c == '\n') {
                end_line();
            } else if (c == '\0') {
                throw agent_fatal_exit{"Table names file: line " + std::to_string(line_number) +
                                       " holds a NUL byte; the file is not a text file."};
            } else {
                // 255 bytes held (254 characters and a CR at most): one more cannot be a name.
                if (line.size() > max_table_line) throw agent_fatal_exit{too_long()};
                line += c;
            }
        }
    }
    // A last line without a newline is still taken.
    if (!line.empty()) end_line();
    if (names.empty()) throw agent_fatal_exit{"Table names file names no table.\nPlease give one table name per line."};
    // The list is stored only after the whole file has been read and checked.
    converter.tables = std::move(names);
}

bool parse_cmd_line(int argc, const char* const* argv, vexo_convertor& converter) {
    trace(2, "parse_cmd_line");
    // Every argument is traced before parsing, so a refused one still appears in the log.
    for (int index = 0; index < argc; ++index) {
        // Passwords given on the command line never reach the trace log.
        std::string shown = is_secret_option(argv[index]) ? std::string(argv[index], 9) + "***" : argv[index];
        trace(1, "parameter #%d: %s", index, shown.c_str());
    }

    // The port is kept as text, and 3306 is used when --port is not given.
    std::string mysql_port = "3306";
    std::string mssql_host, mssql_login, mssql_password, mysql_host, mysql_user, mysql_password;
    bool mssql_password_given = false, mysql_password_given = false;
    bool version_given = false;

    // Options are handled in the order written; for a repeated option, the last one wins.
    tk_cmdli arguments(argc, argv, agent_options());
    for (; arguments.has_more(); arguments.next()) {
        const std::string& value = arguments.value();
        switch (arguments.id()) {
            case opt_dest:
                converter.dest = value;
                trace(2, "\tgot dest %s", value.c_str());
                break;
            case opt_dump:
                converter.direct = false;
                trace(2, "\tconvert into dump files");
                break;
            // Help and version end parsing at once, so arguments after them are never checked.
            case opt_help: throw agent_answer{agent_usage_text()};
            case opt_version: throw agent_answer{agent_version_text()};
            case opt_mode: {
                int mode = 0;
                if (!parse_mode(value, mode))
                    throw agent_fatal_exit{"Invalid merge/overwrite mode: give --mode=0, 1, 2 or 3"};
                trace(2, "\tgot mode %d", mode);
                converter.set_mode(mode);
                // Marks that a mode was given, so an explicit 0 can be told apart from the
                // default.
                converter.mode_chosen = true;
                break;
            }
            case opt_mssqlh: mssql_host = value; break;
            case opt_mssqlu: mssql_login = value; break;
            case opt_mssqlp:
                mssql_password = value;
                // The given flag tells "--mssqlp=" with an empty value apart from no option at
                // all. Only the second falls back to the environment variable.
                mssql_password_given = true;
                break;
            case opt_mysqlh: mysql_host = value; break;
            case opt_mysqlu: mysql_user = value; break;
            case opt_mysqlp:
                mysql_password = value;
                mysql_password_given = true;
                break;
            case opt_port: {
                long port = 0;
                if (!parse_whole_number(value, 1, 65535, port))
                    throw agent_fatal_exit{"Invalid MySQL port: give a whole number from 1 to 65535"};
                // The port is checked as a number but stored as the text given, which has no
                // leading zeros or sign.
                mysql_port = value;
                break;
            }
            case opt_login_timeout:
                // Parsed straight into the converter, whose value is left unchanged when the text
                // is refused.
                if (!parse_seconds(value, converter.login_timeout))
                    throw agent_fatal_exit{"Invalid login time-out: give whole seconds from 1 to 86400"};
                trace(2, "\tgot login time-out %u s", converter.login_timeout);
                break;
            case opt_timeout:
                if (!parse_seconds(value, converter.answer_timeout))
                    throw agent_fatal_exit{"Invalid time-out: give whole seconds from 1 to 86400"};
                trace(2, "\tgot answer time-out %u s", converter.answer_timeout);
                break;
            case opt_mssql_encrypt:
                if (!odb_is_encryption_value(value))
                    throw agent_fatal_exit{"Invalid MS SQL encryption: give off, request, require or strict"};
                converter.mssql.encryption = value;
                trace(2, "\tgot MS SQL encryption %s", value.c_str());
                break;
            case opt_mssql_ca: {
                // The file is checked while parsing, so a bad path stops the agent before any
                // connection.
                check_ca_file(value);
                converter.mssql.ca_file = value;
                trace(2, "\tgot certificate authority file %s", value.c_str());
                break;
            }
            case opt_mssql_driver:
                if (value.empty()) throw agent_fatal_exit{"Invalid MS SQL driver: give an ODBC driver's name"};
                converter.mssql.driver = value;
                trace(2, "\tgot MS SQL driver %s", value.c_str());
                break;
            case opt_mysql_ssl:
                if (value != "off" && value != "require" && value != "verify")
                    throw agent_fatal_exit{"Invalid MySQL TLS setting: give off, require or verify"};
                converter.mysql.ssl_mode = value;
                trace(2, "\tgot MySQL TLS %s", value.c_str());
                break;
            case opt_mysql_ca:
                check_ca_file(value);
                converter.mysql.ssl_ca = value;
                trace(2, "\tgot MySQL certificate authority file %s", value.c_str());
                break;
            case opt_mysql_cleartext:
                converter.mysql.cleartext = true;
                trace(2, "\tthe MySQL password may go as it is over TLS");
                break;
            case opt_mssql_read_only_intent:
                converter.mssql.read_only_intent = true;
                trace(2, "\tread from a readable secondary");
                break;
            case opt_rejects:
                if (value.empty()) throw agent_fatal_exit{"Invalid rejects file: give a file name"};
                converter.rejects_path = value;
                trace(2, "\tgot rejects file %s", value.c_str());
                break;
            case opt_mysqlv: {
                // Only a dump takes it: a connection to a server reads the server's own version.
                uint32_t version = 0;
                // A version is refused unless it is one to three parts from 0 to 255 with a
                // non-zero major part.
                if (!parse_mysql_version(value, version)) throw agent_fatal_exit{"Invalid MySQL server version"};
                trace(2, "\tgot MySQL version %s", value.c_str());
                converter.mysql.set_server_version(version);
                // Recorded so that a dump without --mysqlv gets the default version after the
                // loop.
                version_given = true;
                break;
            }
            case opt_jobs: {
                int32_t jobs = 1;
                if (!parse_jobs(value, jobs)) throw agent_fatal_exit{"Invalid number of jobs"};
                trace(2, "\tgot %d jobs", jobs);
                converter.jobs = jobs;
                break;
            }
            case opt_skip_extended_insert:
                converter.mysql.dump.extended_insert = false;
                trace(2, "\tone row per INSERT");
                break;
            case opt_skip_idx:
                converter.skip_idx = true;
                trace(2, "\tskip converting indexes");
                break;
            case opt_src:
                converter.src = value;
                trace(2, "\tparse_cmd_line - got src %s", value.c_str());
                break;
            case opt_tab_def:
                converter.tab_def = true;
                trace(2, "\tconvert table definitions only");
                break;
            case opt_tab_file:
                trace(2, "\tparse_cmd_line - got tab_file %s", value.c_str());
                // The file is read at once; any problem in it stops parsing before later options
                // are seen.
                process_tab_file(value, converter);
                break;
            case opt_verify:
                converter.verify = true;
                trace(2, "\tverify the copy");
                break;
            case opt_verify_only:
                converter.verify_only = true;
                trace(2, "\tverify an existing database only");
                break;
            case opt_summary: converter.summary = true; break;
            case opt_narrow_dates:
                if (value != "on" && value != "off") throw agent_fatal_exit{"Invalid date narrowing: give on or off"};
                converter.narrow_dates = value == "on" ? vxo_narrow_dates::on : vxo_narrow_dates::off;
                trace(2, "\tdate narrowing %s", value.c_str());
                break;
            case opt_report:
                if (value.empty()) throw agent_fatal_exit{"Invalid report file: give a file name"};
                converter.report_path = value;
                trace(2, "\tgot report file %s", value.c_str());
                break;
            // The message is built from the raw argument at the parser's position, so it shows
            // exactly what was typed.
            default: throw agent_fatal_exit{agent_argument_error(argv[arguments.position()])};
        }
    }
    // The combination checks run after the loop, so they hold whatever order the options were
    // written in.
    if (!converter.direct && (converter.verify || converter.verify_only))
        throw agent_fatal_exit{
            "A dump cannot be verified while it is written: load it into a MySQL server, then "
            "compare that database with --verify-only."};
    if (converter.verify && converter.tab_def)
        throw agent_fatal_exit{"--verify compares rows, and --tab_def converts none."};
    // A dump written without a named version loads into either of today's servers.
    if (!converter.direct && !version_given) converter.mysql.set_server_version(sql_ver_any_today);
    // The MySQL connection's security settings agree with each other.
    if (converter.mysql.ssl_mode == "off" && !converter.mysql.ssl_ca.empty())
        throw agent_fatal_exit{
            "--mysql-ca checks the certificate of a TLS connection: it cannot go with --mysql-ssl=off."};
    // A certificate authority file counts as TLS here, since --mysql-ca implies verification.
    if (converter.mysql.cleartext && converter.mysql.ssl_mode != "require" && converter.mysql.ssl_mode != "verify" &&
        converter.mysql.ssl_ca.empty())
        throw agent_fatal_exit{
            "--mysql-cleartext sends the password as it is: only over TLS (--mysql-ssl=require or verify)."};
    // Both names are required. This is checked before any password is read, so a bad command line
    // never prompts.
    if (converter.src.empty()) throw agent_fatal_exit{"You should enter source MS SQL database name"};
    if (converter.dest.empty()) throw agent_fatal_exit{"You should enter destination MySQL database or dump file name"};
    // Passwords kept off the command line, the MS SQL one first. A dump asks for no MySQL password.
    mssql_password = resolve_password(mssql_password_given, mssql_password, "VXO_MSSQL_PASSWORD", "MS SQL");
    // A dump makes no MySQL connection, so "-" is dropped without reading standard input. A dump
    // without --mysqlp still reads the variable.
    if (!converter.direct && mysql_password_given && mysql_password == "-")
        mysql_password.clear();
    else
        mysql_password = resolve_password(mysql_password_given, mysql_password, "VXO_MYSQL_PASSWORD", "MySQL");
    // A password from the environment or standard input counts as given: no Windows authentication.
    converter.mssql.sec_log = mssql_login.empty() && mssql_password.empty();
    converter.mssql.store_mssql_settings(mssql_host, mssql_login, mssql_password);
    converter.mysql.store_mysql_settings(mysql_host, mysql_user, mysql_password, mysql_port);
    // The result is always true; every failure leaves by an exception.
    return true;
}
