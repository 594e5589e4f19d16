// The agent's command line: the option table, parsing into the settings, the table-list file and
// the usage text.
#pragma once

#include <cstdint>
#include <string>

#include "tk_cmdli.h"

class vexo_convertor;

//! The agent ends at once: the message goes to the trace log and standard error, status 255 (2 when
//! it is thrown while the command line is read: nothing was connected).
struct agent_fatal_exit {
    std::string message;
};

//! --help or --version: the text goes to standard output and the agent ends with status 0.
struct agent_answer {
    std::string text;
};

//! The exit status of a command line the agent refuses (an unknown option, a missing or malformed
//! value, options that do not go together, an output path it cannot write): nothing was connected.
inline constexpr int agent_usage_status = 2;

enum agent_option_id {
    opt_dest = 0,
    opt_dump,
    opt_help,
    opt_mode,
    opt_mssqlh,
    opt_mssqlu,
    opt_mssqlp,
    opt_mysqlh,
    opt_mysqlu,
    opt_mysqlp,
    opt_port,
    opt_skip_idx,
    opt_src,
    opt_tab_def,
    opt_tab_file,
    opt_mysqlv,                  //!< the server version a dump file is written for
    opt_jobs,                    //!< tables converted at once
    opt_skip_extended_insert,    //!< one row per INSERT in a dump for a current server
    opt_login_timeout,           //!< seconds a server may take to accept a connection and log in
    opt_timeout,                 //!< seconds a connected server may take to answer
    opt_rejects,                 //!< file of the rows the destination refused
    opt_verify,                  //!< compare every converted table with its copy after the run
    opt_verify_only,             //!< compare an existing MySQL database with the source, write nothing
    opt_report,                  //!< the file the run report is written into (JSON, or HTML for .html)
    opt_mssql_encrypt,           //!< encryption asked of SQL Server: off, request or require
    opt_mssql_ca,                //!< certificate authority file SQL Server's certificate is checked against
    opt_version,                 //!< prints the name and version and ends
    opt_mssql_driver,            //!< the ODBC driver the source is read through (default FreeTDS)
    opt_summary,                 //!< the run's summary at its end also when the output is no terminal
    opt_narrow_dates,            //!< narrow datetime columns to what their values hold: on or off
    opt_mysql_ssl,               //!< TLS to MySQL: off, require or verify
    opt_mysql_ca,                //!< certificate authority file the MySQL server's certificate is checked against
    opt_mysql_cleartext,         //!< the password may go as it is to a MySQL server that asks (over TLS)
    opt_mssql_read_only_intent,  //!< ask an availability group's listener for a readable secondary
};

//! The option table, in matching order, ended by an empty prefix.
const tk_cmd_option* agent_options();

//! The usage text (lines joined by line feeds, no line feed after the last).
std::string agent_usage_text();

//! The name and version the agent prints for --version ("VXOAGENT v3.2 (Tessivo 3.3)").
std::string agent_version_text();

//! The one line that names an argument the option table does not take: an unknown option with
//! the nearest known one ("unknown option '--verfy'; did you mean '--verify'? See VXOAGENT
//! --help"), an option written without its '=' or with a value it does not take, or a word that
//! is no option. Only the option's name is repeated, never its value (it may be a password).
std::string agent_argument_error(const std::string& argument);

//! Parses the arguments into the converter's settings. Returns true. Throws agent_answer for
//! --help and --version (whichever comes first), agent_fatal_exit for the first argument the
//! table does not take (agent_argument_error), an invalid number (mode, port, jobs, time-outs,
//! server version), a table-list file that cannot be used, a missing source or destination, and
//! --verify or --verify-only with a dump (--verify also with --tab_def).
//! A password not given comes from VXO_MSSQL_PASSWORD or VXO_MYSQL_PASSWORD; one given as "-" is
//! read by agent_read_password (the MS SQL one first; a dump asks for no MySQL password).
bool parse_cmd_line(int argc, const char* const* argv, vexo_convertor& converter);

//! Reads a MySQL server version text of one to three dot-separated numbers ("8.0", "10.11.6",
//! "3.23.44"), each 0..255 and the first at least 1, as 0xMMmmpp; false for any other text.
bool parse_mysql_version(const std::string& text, uint32_t& packed);

//! Reads the table-list file into the converter's table list (non-empty lines, CR removed).
//! Throws agent_fatal_exit when the path cannot be opened or is a folder, for a line longer than
//! 254 characters or holding a NUL byte (reading stops there), for more than a million names and
//! for a file that names no table.
void process_tab_file(const std::string& path, vexo_convertor& converter);
