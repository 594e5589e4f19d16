#include "agent_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

void agent_fatal(const std::string& message, int status) {
    trace(3, "%s", message.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", tk_terminal_text(message, true).c_str());
    std::fflush(stderr);
    std::_Exit(status);
}

namespace {

// One file the run writes, as the user named it.
struct output_file {
    std::string option;  // "--report", or "VXO_TRACE"
    std::string what;    // "report file"
    std::string path;
};

// The folder part of a path ("." for a bare name), without the file name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the file cannot be written, or "" when it can (as far as can be known before writing).
// `device_ok`: a device may be named (the dump and the trace write into it; the report is written
// beside its place and renamed over it, which would replace the device).
std::string output_problem(const output_file& file, bool device_ok) {
    const std::string named = " (" + file.option + "=" + file.path + ")";
    struct stat info {};
    if (::stat(file.path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "The " + file.what + " names a folder, not a file" + named + ".";
        if (!S_ISREG(info.st_mode) && !device_ok)
            return "The " + file.what + " names a device or another special file, not a file" + named + ".";
        if (::access(file.path.c_str(), W_OK) != 0)
            return "The " + file.what + " cannot be written: " + std::strerror(errno) + named + ".";
        return "";
    }
    const std::string folder = folder_of(file.path);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "The folder of the " + file.what + " does not exist: '" + folder + "'" + named + ".";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "The " + file.what + " cannot be made: the folder '" + folder + "' is not writable" + named + ".";
    return "";
}

// What names a file: its device and inode when it exists, else the real path of its folder and
// its name. Empty for a device, which several options may name (/dev/null). A link is a name of
// its own: every file the run writes replaces a link of its name, never writing through it.
std::string file_identity(const std::string& path) {
    if (tk_is_device_path(path)) return "";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return "";
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    char* folder = ::realpath(folder_of(path).c_str(), nullptr);
    if (!folder) return "path " + path;
    const size_t slash = path.rfind('/');
    std::string identity =
        std::string("path ") + folder + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    std::free(folder);
    return identity;
}

}  // namespace

void check_output_paths(const vexo_convertor& converter, const char* trace_path) {
    std::vector<output_file> files;
    if (!converter.direct) files.push_back({"--dest", "dump file", converter.dest});
    if (!converter.report_path.empty()) files.push_back({"--report", "report file", converter.report_path});
    if (!converter.rejects_path.empty()) files.push_back({"--rejects", "rejects file", converter.rejects_path});
    if (trace_path && *trace_path) files.push_back({"VXO_TRACE", "trace file", trace_path});
    for (size_t index = 0; index < files.size(); ++index) {
        const output_file& file = files[index];
        // The dump's own checks say it in the words the wizard uses too.
        if (index == 0 && !converter.direct) check_dump_destination(file.path);
        const bool device_ok = file.option == "--dest" || file.option == "VXO_TRACE";
        if (std::string problem = output_problem(file, device_ok); !problem.empty()) throw agent_fatal_exit{problem};
    }
    for (size_t first = 0; first < files.size(); ++first) {
        const std::string identity = file_identity(files[first].path);
        if (identity.empty()) continue;
        for (size_t second = first + 1; second < files.size(); ++second) {
            if (file_identity(files[second].path) != identity) continue;
            throw agent_fatal_exit{files[second].option + " names the same file as " + files[first].option + ": '" +
                                   files[second].path + "'. Give each its own file: one would overwrite the other."};
        }
    }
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
    if (!converter.mysql.is_mysql_base_exist(dest) || converter.mode != 0) return;
    // Replacing a database never destroys what the source does not have without being told.
    const std::vector<std::string> foreign = converter.foreign_dest_tables();
    if (!foreign.empty() && !converter.mode_chosen)
        throw agent_fatal_exit{converter.foreign_tables_text(foreign) +
                               " Give --mode=0 to replace it, or choose --mode=1..3 or another database."};
    converter.mysql.del_mysql_base(dest);
    if (!foreign.empty()) {
        std::string said = converter.foreign_tables_text(foreign);
        said.pop_back();  // the full stop
        std::printf("%s; they are dropped with it (--mode=0).\n", tk_terminal_text(said).c_str());
        std::fflush(stdout);
    }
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
        if (argc < 2) agent_fatal(agent_usage_text(), agent_usage_status);
        try {
            parse_cmd_line(argc, argv, converter);
            // Every file the run writes is known to be writable before anything is connected.
            check_output_paths(converter, std::getenv("VXO_TRACE"));
        } catch (const agent_answer& answer) {
            std::fputs((answer.text + "\n").c_str(), stdout);
            std::fflush(stdout);
            std::_Exit(0);
        } catch (const agent_fatal_exit& refused) {
            // Nothing is connected yet: the command line itself is refused.
            agent_fatal(refused.message, agent_usage_status);
        } catch (const tk_exception& refused) {
            // The dump destination's own checks.
            if (refused.level >= 2) throw;
            agent_fatal(handler.user_text(refused), agent_usage_status);
        }
        parsed = true;
        // Encrypted but not checked: a machine in the middle could still read the session.
        if (converter.direct && converter.mysql.ssl_mode == "require")
            std::fprintf(stderr,
                         "Warning: --mysql-ssl=require encrypts the MySQL connection but does not check the server's "
                         "certificate; --mysql-ssl=verify checks it (with --mysql-ca=FILE for a private "
                         "authority).\n");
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
        for (const std::string& warning : converter.mssql.engine.warnings) {
            trace(3, "Warning: %s", warning.c_str());
            std::fprintf(stderr, "Warning: %s\n", tk_terminal_text(warning).c_str());
        }
        std::fflush(stderr);
        // The server's own words when the database cannot be opened (no access, offline, single
        // user, restoring), or that it has none of that name.
        if (std::string unavailable = converter.mssql.database_unavailable(converter.src); !unavailable.empty())
            throw agent_fatal_exit{unavailable};
        if (converter.direct) converter.mysql.connect_mysql_server();
        go_on();
        if (converter.verify_only) {
            // Nothing is written: the database must exist as it is.
            if (!converter.mysql.is_mysql_base_exist(converter.dest))
                throw agent_fatal_exit{"MySQL database '" + converter.dest + "' does not exist on MySQL at " +
                                       converter.mysql.server_address() + ". Check the name given with --dest."};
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
        // It stopped the agent before it converted: said on standard error. A level-2 error ends
        // the process inside the handler.
        console.errors_to_stderr = true;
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
