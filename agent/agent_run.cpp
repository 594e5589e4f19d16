#include "agent_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "agent_cmdline.h"
#include "agent_console.h"
#include "agent_progress.h"
#include "error_handler.h"
#include "run_report.h"
#include "tk_error_converter.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"

void agent_fatal(const std::string& message) {
    trace(3, "%s", message.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", tk_terminal_text(message, true).c_str());
    std::fflush(stderr);
    std::_Exit(255);
}

void check_dest(const std::string& dest, vexo_convertor& converter) {
    trace(1, "check_dest(%s)", dest.c_str());
    if (!converter.direct) {
        // An existing file stays as it is until the new dump is complete and takes its place.
        check_dump_destination(dest);
        return;
    }
    // The database is this run's before anything in it changes.
    converter.mysql.engine.claim_database(dest);
    if (converter.mysql.is_mysql_base_exist(dest) && converter.mode == 0) converter.mysql.del_mysql_base(dest);
}

namespace {

// Writes the run report when one was asked for; returns the exit status, at least 1 when the
// report could not be written (said as an error line).
int finish_report(run_report& report, const vexo_convertor& converter, int status) {
    if (converter.report_path.empty()) return status;
    // The tables as the run went through them (every table of the source when none was listed),
    // and the version of the server the run wrote into.
    report.set_tables(converter.tables);
    report.set_server_version(converter.mysql.server_version());
    report.set_outcome(converter.run_result == vxo_run_result::completed && status != 255, status);
    const std::string failure = report.write(converter.report_path);
    if (failure.empty()) return status;
    trace(3, "The run report could not be written: %s", failure.c_str());
    std::fflush(stdout);
    std::fputs("Error:\n", stdout);
    std::fprintf(stdout, "The run report could not be written: %s\n", tk_terminal_text(failure, true).c_str());
    std::fflush(stdout);
    return std::max(status, 1);
}

int run_conversion(int argc, char** argv, error_handler& handler, run_report_presenter& presenter,
                   agent_console& console) {
    vexo_convertor converter(vxo_front_end::agent);
    // A stored setting of the wrong kind is said and left at its default; the run goes on.
    for (const std::string& warning : converter.settings_warnings)
        std::fprintf(stderr, "%s\n", tk_terminal_text(warning).c_str());
    std::fflush(stderr);
    // On a terminal the same lines, with the progress of each table below them.
    run_console_lines console_lines;
    std::unique_ptr<agent_progress> progress;
    if (agent_progress::wanted()) {
        progress = std::make_unique<agent_progress>(stdout);
        converter.events.add(*progress);
        console.around_output = [&progress](const std::function<void()>& print) { progress->print_above(print); };
    } else {
        converter.events.add(console_lines);
    }
    struct unhook {
        agent_console& console;
        ~unhook() { console.around_output = nullptr; }
    } unhook_console{console};
    run_report report;
    report.set_program("VXOAGENT", tk_product_title());
    bool parsed = false;
    int status = 0;
    std::string fatal;
    try {
        if (argc < 2 || !parse_cmd_line(argc, argv, converter)) agent_fatal(agent_usage_text());
        parsed = true;
        // Encrypted but not checked: a machine in the middle could still read the session.
        if (converter.direct && converter.mysql.ssl_mode == "require")
            std::fprintf(stderr,
                         "Warning: --mysql-ssl=require encrypts the MySQL connection but does not check the server's "
                         "certificate; --mysql-ssl=verify checks it (with --mysql-ca=FILE for a private "
                         "authority).\n");
        if (!converter.report_path.empty()) {
            report.set_options(converter);
            converter.events.add(report);
            presenter.attach(&report);
        }
        converter.apply_timeouts();

        // A user of the source database alone logs in to it.
        converter.mssql.login_database = converter.src;
        converter.mssql.connect_mssql_server();
        if (!converter.mssql.is_db_exist(converter.src)) {
            char message[600];
            std::snprintf(message, sizeof message, "Database '%s' does not exist", converter.src.c_str());
            throw agent_fatal_exit{message};
        }
        if (converter.direct) converter.mysql.connect_mysql_server();
        if (converter.verify_only) {
            // Nothing is written: the database must exist as it is.
            if (!converter.mysql.is_mysql_base_exist(converter.dest))
                throw agent_fatal_exit{"MySQL database '" + converter.dest + "' does not exist"};
            converter.verify_existing();
        } else {
            check_dest(converter.dest, converter);
            converter();
        }
    } catch (const agent_fatal_exit& exit) {
        // Before the options are read (--help, a bad option) there is nothing to report.
        if (!parsed) agent_fatal(exit.message);
        fatal = exit.message;
        status = 255;
    } catch (const tk_exception& error) {
        // Reported on the console; a level-2 error ends the process inside the handler.
        handler.handle(error, 1);
        status = 255;
    } catch (const tk_final_exception&) {
        status = 255;
    } catch (const std::exception& error) {
        fatal = error.what();
        status = 255;
    }
    if (status == 0) {
        if (converter.run_result != vxo_run_result::completed || handler.stopped())
            status = 255;
        else if (handler.errors_handled() > 0 || converter.missing_tables > 0)
            status = 1;
    }
    if (!fatal.empty()) report.error_collected(std::string(), fatal);
    presenter.attach(nullptr);
    status = finish_report(report, converter, status);
    if (!fatal.empty()) agent_fatal(fatal);
    return status;
}

}  // namespace

int agent_main(int argc, char** argv) {
    std::unique_ptr<tk_trace_logger> logger(tk_trace_logger::from_environment());
    agent_console console;
    // Every error message also reaches the run report, when the run writes one.
    run_report_presenter presenter(console);
    error_handler handler(tk_oledb_messages(), presenter);
    handler.load_err_map(tk_mysql_messages());
    int status = run_conversion(argc, argv, handler, presenter, console);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
