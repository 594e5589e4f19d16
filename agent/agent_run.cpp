#include "agent_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "agent_cmdline.h"
#include "agent_console.h"
#include "agent_progress.h"
#include "agent_signals.h"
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

// Ends the run's report (the summary's figures are its own) and writes it when one was asked
// for; returns the exit status, at least 1 when the report could not be written (said as an
// error line).
int finish_report(run_report& report, const vexo_convertor& converter, int status) {
    // The tables as the run went through them (every table of the source when none was listed),
    // and the version of the server the run wrote into.
    report.set_tables(converter.tables);
    report.set_server_version(converter.mysql.server_version());
    report.set_outcome(converter.run_result == vxo_run_result::completed && status != 255, status);
    if (converter.report_path.empty()) return status;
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
    // The run's figures, for the summary and the report.
    run_report report;
    report.set_program("VXOAGENT", tk_product_title());
    bool parsed = false;
    int status = 0;
    std::string fatal;
    std::unique_ptr<agent_interrupts> interrupts;
    try {
        if (argc < 2 || !parse_cmd_line(argc, argv, converter)) agent_fatal(agent_usage_text());
        parsed = true;
        report.start_clock();
        report.set_options(converter);
        converter.events.add(report);
        presenter.attach(&report);
        // Ctrl-C and SIGTERM stop the run at its next batch; a second one ends it at once.
        interrupts = std::make_unique<agent_interrupts>(
            [&converter, &report, &progress](const std::string& how) {
                report.set_interrupted(how);
                converter.request_stop();
                if (progress) progress->stopping(agent_interrupts::key_of(how));
            },
            [&converter, &progress] {
                if (progress) progress->abandon();
                if (const std::string partial = converter.dump_in_progress(); !partial.empty())
                    ::unlink(partial.c_str());
                static const char said[] = "Interrupted again: the run ended at once.\n";
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
            });
        // Between the steps before the conversion: an interrupted run changes nothing more.
        auto go_on = [&converter] {
            if (converter.stop_requested()) throw tk_final_exception();
        };
        converter.apply_timeouts();

        // A user of the source database alone logs in to it.
        converter.mssql.login_database = converter.src;
        converter.mssql.connect_mssql_server();
        go_on();
        if (!converter.mssql.is_db_exist(converter.src)) {
            char message[600];
            std::snprintf(message, sizeof message, "Database '%s' does not exist", converter.src.c_str());
            throw agent_fatal_exit{message};
        }
        if (converter.direct) converter.mysql.connect_mysql_server();
        go_on();
        if (converter.verify_only) {
            // Nothing is written: the database must exist as it is.
            if (!converter.mysql.is_mysql_base_exist(converter.dest))
                throw agent_fatal_exit{"MySQL database '" + converter.dest + "' does not exist"};
            converter.verify_existing();
        } else {
            check_dest(converter.dest, converter);
            go_on();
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
    // From here on the run ends as it is: a signal ends the process as it would without us.
    std::string interrupted = interrupts ? interrupts->by() : std::string();
    interrupts.reset();
    if (!interrupted.empty() && converter.run_result == vxo_run_result::completed && status != 255) {
        // The signal came once nothing was left to stop: the run is complete.
        interrupted.clear();
        report.set_interrupted(std::string());
    }
    if (!interrupted.empty()) status = 255;
    if (!fatal.empty()) report.error_collected(std::string(), fatal);
    presenter.attach(nullptr);
    status = finish_report(report, converter, status);
    if (!interrupted.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", report.interruption_text().c_str());
        std::fflush(stderr);
    }
    // The summary on a terminal, or when asked for; a pipe keeps the lines above alone.
    if (parsed && converter.run_result != vxo_run_result::not_run && (converter.summary || agent_progress::wanted())) {
        std::fputs(("\n" + report.summary_text()).c_str(), stdout);
        std::fflush(stdout);
    }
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
