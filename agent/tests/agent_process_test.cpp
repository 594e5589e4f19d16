// Runs the built agent as a user would and checks its streams and exit status exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "agent_cmdline.h"
#include "test_process.h"

namespace {

using vxo_test::run_result;

// Runs the agent with environment assignments (`environment`, "NAME=value " each) before it.
run_result run_agent_with(const std::string& environment, const std::string& arguments,
                          const std::string& config_home = testing::TempDir() + "agent_cfg") {
    const char* build = std::getenv("VXO_BUILD_DIR");
    std::string agent = std::string(build ? build : ".") + "/bin/VXOAGENT";
    // Tests may run in parallel: every test has files of its own.
    std::string stem = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string command = "XDG_CONFIG_HOME=" + vxo_test::shell_quote(config_home) + " " + environment +
                          vxo_test::shell_quote(agent) + " " + arguments;
    return vxo_test::run_captured(command, stem);
}

run_result run_agent(const std::string& arguments, const std::string& config_home = testing::TempDir() + "agent_cfg") {
    return run_agent_with("", arguments, config_home);
}

// A refused command line is one line on standard error and status 2, before anything is
// connected; --help and --version answer on standard output with status 0.
TEST(agent_process, command_line_answers_and_refusals) {
    const std::string usage = agent_usage_text() + "\n";
    const std::string see = " See VXOAGENT --help\n";
    struct {
        const char* arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {"--help", 0, usage, ""},
        {"--src=db --help --verfy", 0, usage, ""},
        {"--version", 0, "VXOAGENT v3.2 (Tessivo 3.3)\n", ""},
        {"", 2, "", usage},
        {"--verfy --src=db --dest=x", 2, "", "unknown option '--verfy'; did you mean '--verify'?" + see},
        {"--src=db --dest=x --mysqlpass=Secret1", 2, "",
         "unknown option '--mysqlpass'; did you mean '--mysqlp=...'?" + see},
        {"--src hr --dest=x", 2, "", "option '--src' takes its value after '=' (--src=...)." + see},
        {"--src=db --dest=x --unknown", 2, "", "unknown option '--unknown'." + see},
        {"--mode=4", 2, "", "Invalid merge/overwrite mode: give --mode=0, 1, 2 or 3\n"},
        {"--src=db", 2, "", "You should enter destination MySQL database or dump file name\n"},
        {"--dest=x", 2, "", "You should enter source MS SQL database name\n"},
        {"--tab_file=", 2, "", "Table names file does not exist.\nPlease verify the correct path/name was given.\n"},
        {"--src=db --dest=x --port=46929junk", 2, "", "Invalid MySQL port: give a whole number from 1 to 65535\n"},
        {"--src=db --dest=x --timeout=0", 2, "", "Invalid time-out: give whole seconds from 1 to 86400\n"},
        {"--src=db --dest=x --tab_file=/dev/zero", 2, "",
         "Table names file: line 1 holds a NUL byte; the file is not a text file.\n"},
        // Standard input is /dev/null: no line to read.
        {"--src=db --dest=x --mssqlp=-", 2, "", "No MS SQL password could be read from standard input.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        run_result result = run_agent(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.out);
    }
}

// The files a run writes are checked before anything is connected (the source here would refuse
// at once): a folder that does not exist, a folder named as a file, two options naming one file.
TEST(agent_process, output_paths_are_checked_before_anything_is_connected) {
    const std::string dir = testing::TempDir() + "agent_outputs";
    std::system(("mkdir -p " + vxo_test::shell_quote(dir)).c_str());
    const std::string run = "--src=db --mssqlh=127.0.0.1,1 --mssqlu=sa --mssqlp=x ";
    const std::string dump = run + "--dump --dest=" + dir + "/out.sql ";
    struct {
        std::string arguments;
        std::string trace;  // VXO_TRACE
        std::string err;
    } cases[] = {
        {dump + "--report=/nonexistent/r.html", "",
         "The folder of the report file does not exist: '/nonexistent' (--report=/nonexistent/r.html).\n"},
        {dump + "--rejects=" + dir, "", "The rejects file names a folder, not a file (--rejects=" + dir + ").\n"},
        {dump, "/nonexistent/trace.log",
         "The folder of the trace file does not exist: '/nonexistent' (VXO_TRACE=/nonexistent/trace.log).\n"},
        {run + "--dump --dest=/nonexistent/out.sql", "",
         "Destination path does not exist: '/nonexistent/'.\nPlease verify the correct path was given.\n"},
        {dump + "--report=" + dir + "/out.sql", "",
         "--report names the same file as --dest: '" + dir +
             "/out.sql'. Give each its own file: one would overwrite the other.\n"},
        {dump + "--report=" + dir + "/r.json --rejects=" + dir + "/./r.json", "",
         "--rejects names the same file as --report: '" + dir +
             "/./r.json'. Give each its own file: one would overwrite the other.\n"},
        {dump + "--rejects=" + dir + "/rejects.sql", dir + "/../agent_outputs/rejects.sql",
         "VXO_TRACE names the same file as --rejects: '" + dir +
             "/../agent_outputs/rejects.sql'. Give each its own file: one would overwrite the other.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string trace = c.trace.empty() ? "" : "VXO_TRACE=" + vxo_test::shell_quote(c.trace) + " ";
        run_result result = run_agent_with(trace, c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // A device is no report: the report takes its place by a rename, which would replace it.
    run_result report_device = run_agent_with("", run + "--dump --dest=" + dir + "/x.sql --report=/dev/zero");
    EXPECT_EQ(report_device.status, 2);
    EXPECT_EQ(report_device.err,
              "The report file names a device or another special file, not a file (--report=/dev/zero).\n");
    // The dump and the trace may both name one device; the run then goes on to connect (and is
    // refused).
    run_result devices = run_agent_with("VXO_TRACE=/dev/zero ", run + "--dump --dest=/dev/zero");
    EXPECT_EQ(devices.status, 255);
    EXPECT_NE(devices.err.find("SQL Server at 127.0.0.1:1 refused the connection"), std::string::npos) << devices.err;
}

TEST(agent_process, settings_of_the_wrong_kind_are_warned_of_and_the_run_goes_on) {
    const std::string home = testing::TempDir() + "agent_bad_settings";
    std::system(("mkdir -p " + vxo_test::shell_quote(home + "/Quorvane/Tessivo")).c_str());
    std::ofstream(home + "/Quorvane/Tessivo/settings", std::ios::binary)
        << "# vexo settings 1\ndmp_line_br=i:abc\ndmp_ins_com=s:\\x1B[31mno\n";
    run_result result = run_agent("--src=db", home);
    EXPECT_EQ(result.status, 2);  // the run went on to its own check
    EXPECT_EQ(result.err,
              "Warning: setting 'dmp_line_br' holds \"i:abc\", not a number; its default is used.\n"
              "Warning: setting 'dmp_ins_com' holds \"s:\\x1B[31mno\", not a number; its default is used.\n"
              "You should enter destination MySQL database or dump file name\n");
    EXPECT_EQ(result.out, "");
}

TEST(agent_process, many_unknown_arguments_name_the_first) {
    std::string arguments;
    for (int i = 0; i < 21; ++i) arguments += " u" + std::to_string(i);
    run_result result = run_agent(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "unexpected argument 'u0': options are written --name or --name=value. See VXOAGENT --help\n");
    EXPECT_EQ(result.out, "");
}

}  // namespace
