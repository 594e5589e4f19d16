#include "agent_cmdline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "vexo_convertor.h"

namespace {

class command_line : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (testing::TempDir() + "agent_cmdline_cfg").c_str(), 1);
        unsetenv("VXO_MSSQL_PASSWORD");
        unsetenv("VXO_MYSQL_PASSWORD");
        converter_.reset();  // one converter per process
        converter_ = std::make_unique<vexo_convertor>(vxo_front_end::agent);
    }
    bool parse(std::vector<const char*> args) {
        args.insert(args.begin(), "VXOAGENT");
        return parse_cmd_line(static_cast<int>(args.size()), args.data(), *converter_);
    }
    std::string fatal(std::vector<const char*> args) {
        try {
            parse(std::move(args));
        } catch (const agent_fatal_exit& exit) {
            return exit.message;
        }
        return "<no fatal exit>";
    }
    std::string write_file(const char* name, const std::string& text) {
        std::string path = testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::unique_ptr<vexo_convertor> converter_;
};

TEST_F(command_line, every_option_reaches_the_settings) {
    std::string list = write_file("tabs.txt", "orders\n");
    ASSERT_TRUE(parse({"--src=shop", "--dest=out.sql", "--dump", "--mode=3", "--mssqlh=srv,1433", "--mssqlu=sa",
                       "--mssqlp=pw", "--mysqlh=myhost", "--mysqlu=root", "--mysqlp=rootpw", "--port=3307",
                       "--skip_idx", "--tab_def", ("--tab_file=" + list).c_str()}));
    const vexo_convertor& c = *converter_;
    EXPECT_EQ(c.src, "shop");
    EXPECT_EQ(c.dest, "out.sql");
    EXPECT_FALSE(c.direct);
    EXPECT_EQ(c.mode, 3);
    EXPECT_EQ(c.mssql.mssqlh, "srv,1433");
    EXPECT_EQ(c.mssql.mssqlu, "sa");
    EXPECT_EQ(c.mssql.mssqlp, "pw");
    EXPECT_FALSE(c.mssql.sec_log);
    EXPECT_EQ(c.mysql.host, "myhost");
    EXPECT_EQ(c.mysql.user, "root");
    EXPECT_EQ(c.mysql.pswd, "rootpw");
    EXPECT_EQ(c.mysql.port, "3307");
    EXPECT_TRUE(c.skip_idx);
    EXPECT_TRUE(c.tab_def);
    EXPECT_EQ(c.tables, std::vector<std::string>{"orders"});
}

TEST_F(command_line, authentication_and_port_defaults) {
    ASSERT_TRUE(parse({"--src=a", "--dest=b"}));
    EXPECT_TRUE(converter_->mssql.sec_log);
    EXPECT_EQ(converter_->mysql.port, "3306");
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--mssqlu=sa"}));  // login without password
    EXPECT_FALSE(converter_->mssql.sec_log);
}

TEST_F(command_line, mode_validation) {
    struct {
        const char* value;
        bool accepted;
    } cases[] = {{"0", true},   {"3", true},   {"4", false},  {"-1", false}, {"1a", false},
                 {"01", false}, {"+1", false}, {" 1", false}, {"", false},   {"99999999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        std::string option = std::string("--mode=") + c.value;
        if (c.accepted) {
            EXPECT_TRUE(parse({"--src=a", "--dest=b", option.c_str()}));
            EXPECT_EQ(converter_->mode, std::atoi(c.value));
        } else {
            EXPECT_EQ(fatal({option.c_str(), "--src=a", "--dest=b"}),
                      "Invalid merge/overwrite mode: give --mode=0, 1, 2 or 3");
        }
    }
}

TEST_F(command_line, date_narrowing_is_on_off_or_left_to_the_source) {
    struct {
        const char* option;  // nullptr: not given
        vxo_narrow_dates narrowing;
        const char* refused;  // nullptr: accepted
    } cases[] = {
        {nullptr, vxo_narrow_dates::automatic, nullptr},
        {"--narrow-dates=on", vxo_narrow_dates::on, nullptr},
        {"--narrow-dates=off", vxo_narrow_dates::off, nullptr},
        {"--narrow-dates=", vxo_narrow_dates::automatic, "Invalid date narrowing: give on or off"},
        {"--narrow-dates=ON", vxo_narrow_dates::automatic, "Invalid date narrowing: give on or off"},
        {"--narrow-dates=yes", vxo_narrow_dates::automatic, "Invalid date narrowing: give on or off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "(none)");
        SetUp();
        std::vector<const char*> args{"--src=a", "--dest=b"};
        if (c.option) args.push_back(c.option);
        if (c.refused) {
            EXPECT_EQ(fatal(args), c.refused);
            continue;
        }
        ASSERT_TRUE(parse(args));
        EXPECT_EQ(converter_->narrow_dates, c.narrowing);
    }
}

TEST_F(command_line, dump_server_version) {
    struct {
        const char* value;
        uint32_t packed;  // 0: refused
    } cases[] = {
        {"8.0", 0x080000}, {"10.11.6", 0x0A0B06}, {"3.23.44", 0x03172C}, {"5", 0x050000}, {"", 0},     {"0.1", 0},
        {"8.x", 0},        {"1.2.3.4", 0},        {"256.0", 0},          {"8..0", 0},     {"-8.0", 0}, {"8.0-log", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        std::string option = std::string("--mysqlv=") + c.value;
        if (c.packed) {
            ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump", option.c_str()}));
            EXPECT_EQ(converter_->mysql.server_version(), c.packed);
        } else {
            EXPECT_EQ(fatal({option.c_str(), "--src=a", "--dest=b"}), "Invalid MySQL server version");
        }
    }
    // Without the option a dump is written for either of today's servers.
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump"}));
    EXPECT_EQ(converter_->mysql.server_version(), 0x080010u);
    EXPECT_TRUE(converter_->mysql.engine.dialect().any_server);
    EXPECT_EQ(converter_->mysql.dump.line_break(), std::string("\n"));
    // A named version is that version alone.
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump", "--mysqlv=8.0.16"}));
    EXPECT_FALSE(converter_->mysql.engine.dialect().any_server);
}

TEST_F(command_line, jobs_and_one_row_per_insert) {
    struct {
        const char* value;
        int32_t jobs;  // 0: refused
    } cases[] = {{"1", 1}, {"2", 2},  {"64", 64}, {"0", 0},  {"65", 0},
                 {"", 0},  {"2x", 0}, {"-1", 0},  {"02", 0}, {" 2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        std::string option = std::string("--jobs=") + c.value;
        if (c.jobs) {
            ASSERT_TRUE(parse({"--src=a", "--dest=b", option.c_str()}));
            EXPECT_EQ(converter_->jobs, c.jobs);
        } else {
            EXPECT_EQ(fatal({option.c_str(), "--src=a", "--dest=b"}), "Invalid number of jobs");
        }
    }
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump"}));
    EXPECT_EQ(converter_->jobs, 1);
    EXPECT_TRUE(converter_->mysql.dump.extended_insert);
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump", "--skip-extended-insert"}));
    EXPECT_FALSE(converter_->mysql.dump.extended_insert);
}

TEST_F(command_line, port_and_time_outs_take_plain_whole_numbers_only) {
    const std::string bad_port = "Invalid MySQL port: give a whole number from 1 to 65535";
    const std::string bad_login = "Invalid login time-out: give whole seconds from 1 to 86400";
    const std::string bad_answer = "Invalid time-out: give whole seconds from 1 to 86400";
    struct {
        const char* option;
        const std::string* refusal;  // null: accepted
    } cases[] = {
        {"--port=1", nullptr},
        {"--port=65535", nullptr},
        {"--port=46929junk", &bad_port},
        {"--port=", &bad_port},
        {"--port=0", &bad_port},
        {"--port=65536", &bad_port},
        {"--port=+3306", &bad_port},
        {"--port=-1", &bad_port},
        {"--port= 3306", &bad_port},
        {"--port=3306 ", &bad_port},
        {"--port=03306", &bad_port},
        {"--port=99999999999999999999", &bad_port},
        {"--login-timeout=1", nullptr},
        {"--login-timeout=86400", nullptr},
        {"--login-timeout=0", &bad_login},
        {"--login-timeout=86401", &bad_login},
        {"--login-timeout=10s", &bad_login},
        {"--login-timeout=", &bad_login},
        {"--timeout=600", nullptr},
        {"--timeout=-5", &bad_answer},
        {"--timeout=1.5", &bad_answer},
        {"--timeout=4294967297", &bad_answer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SetUp();
        if (c.refusal)
            EXPECT_EQ(fatal({"--src=a", "--dest=b", c.option}), *c.refusal);
        else
            EXPECT_TRUE(parse({"--src=a", "--dest=b", c.option}));
    }
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b"}));
    EXPECT_EQ(converter_->mysql.port, "3306");
    EXPECT_EQ(converter_->login_timeout, 30u);
    EXPECT_EQ(converter_->answer_timeout, 3600u);
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--port=46929", "--login-timeout=5", "--timeout=86400"}));
    EXPECT_EQ(converter_->mysql.port, "46929");
    EXPECT_EQ(converter_->login_timeout, 5u);
    EXPECT_EQ(converter_->answer_timeout, 86400u);
}

TEST_F(command_line, encryption_and_certificate_authority_options) {
    const std::string bad_encryption = "Invalid MS SQL encryption: give off, request, require or strict";
    const std::string ca_path = ::testing::TempDir() + "vexo-ca-" + std::to_string(::getpid()) + ".pem";
    { std::ofstream(ca_path) << "-----BEGIN CERTIFICATE-----\n"; }
    const std::string ca = "--mssql-ca=" + ca_path;
    for (const char* mode : {"off", "request", "require", "strict"}) {
        SetUp();
        ASSERT_TRUE(parse({"--src=a", "--dest=b", (std::string("--mssql-encrypt=") + mode).c_str(), ca.c_str()}));
        EXPECT_EQ(converter_->mssql.encryption, mode);
        EXPECT_EQ(converter_->mssql.ca_file, ca_path);
    }
    for (const char* option : {"--mssql-encrypt=", "--mssql-encrypt=yes", "--mssql-encrypt=Require"}) {
        SCOPED_TRACE(option);
        SetUp();
        EXPECT_EQ(fatal({"--src=a", "--dest=b", option}), bad_encryption);
    }
    // The ODBC driver: a name or a library, never empty.
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--mssql-driver=ODBC Driver 18 for SQL Server"}));
    EXPECT_EQ(converter_->mssql.driver, "ODBC Driver 18 for SQL Server");
    SetUp();
    EXPECT_EQ(fatal({"--src=a", "--dest=b", "--mssql-driver="}), "Invalid MS SQL driver: give an ODBC driver's name");
    // A readable secondary: asked of the driver when the connection string is made.
    SetUp();
    EXPECT_FALSE(converter_->mssql.read_only_intent);
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--mssql-read-only-intent"}));
    EXPECT_TRUE(converter_->mssql.read_only_intent);
    SetUp();
    EXPECT_EQ(fatal({"--src=a", "--dest=b", "--mssql-ca=/nonexistent/ca.pem"}),
              "Cannot read the certificate authority file '/nonexistent/ca.pem': No such file or directory");
    SetUp();
    EXPECT_EQ(fatal({"--src=a", "--dest=b", "--mssql-ca=/tmp"}),
              "Cannot read the certificate authority file '/tmp': not a file");
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b"}));
    EXPECT_EQ(converter_->mssql.encryption, "");  // the driver's default, as before
    EXPECT_EQ(converter_->mssql.ca_file, "");
    std::remove(ca_path.c_str());
}

TEST_F(command_line, verify_options_and_what_they_refuse) {
    const std::string dump_refused =
        "A dump cannot be verified while it is written: load it into a MySQL server, then compare that database "
        "with --verify-only.";
    const std::string no_rows = "--verify compares rows, and --tab_def converts none.";
    const struct {
        std::vector<const char*> options;
        bool verify, verify_only;
        const std::string* refusal;
    } cases[] = {
        {{}, false, false, nullptr},
        {{"--verify"}, true, false, nullptr},
        {{"--verify-only"}, false, true, nullptr},
        {{"--verify-only", "--tab_def"}, false, true, nullptr},
        {{"--verify", "--dump"}, false, false, &dump_refused},
        {{"--dump", "--verify-only"}, false, false, &dump_refused},
        {{"--verify", "--tab_def"}, false, false, &no_rows},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args = {"--src=a", "--dest=b"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(args));
        SetUp();
        if (c.refusal) {
            EXPECT_EQ(fatal(args), *c.refusal);
            continue;
        }
        ASSERT_TRUE(parse(args));
        EXPECT_EQ(converter_->verify, c.verify);
        EXPECT_EQ(converter_->verify_only, c.verify_only);
    }
}

TEST_F(command_line, a_report_needs_a_file_name) {
    EXPECT_EQ(fatal({"--src=a", "--dest=b", "--report="}), "Invalid report file: give a file name");
    SetUp();
    ASSERT_TRUE(parse({"--src=a", "--dest=b"}));
    EXPECT_EQ(converter_->report_path, "");
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--report=out/run.HTML"}));
    EXPECT_EQ(converter_->report_path, "out/run.HTML");
}

TEST_F(command_line, usage_lists_the_version_option_after_the_mysql_password) {
    const std::string usage = agent_usage_text();
    const std::string password = "   --mysqlp=...   MySQL user password\n";
    const std::string version = "   --mysqlv=...   MySQL server version the dump file is written for\n";
    EXPECT_NE(usage.find(password + version), std::string::npos) << usage;
    EXPECT_EQ(usage.rfind("VXOAGENT v3.2\nUsage: VXOAGENT OPTIONS\n", 0), 0u) << usage;
}

// Every option of the table is told in the usage, each on a line of its own.
TEST_F(command_line, usage_tells_every_option) {
    const std::string usage = agent_usage_text();
    for (const tk_cmd_option* option = agent_options(); option->prefix[0] != '\0'; ++option) {
        SCOPED_TRACE(option->prefix);
        EXPECT_NE(usage.find("\n   " + tk_cmd_option_name(*option) + (tk_cmd_option_takes_value(*option) ? "=" : " ")),
                  std::string::npos);
    }
}

TEST_F(command_line, usage_tells_the_time_outs_and_the_safe_ways_to_give_passwords) {
    const std::string usage = agent_usage_text();
    for (const char* line : {"\n   --login-timeout=...  seconds a server may take to accept a connection\n",
                             "\n   --timeout=...  seconds a connected server may take to answer\n",
                             "('--mssqlp=-', '--mysqlp=-')", "VXO_MSSQL_PASSWORD or VXO_MYSQL_PASSWORD"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(usage.find("  \n"), std::string::npos);  // no line ends in blanks
}

// The first argument the table does not take ends the parsing with one line naming it; a flag
// matches only as a whole word, so a longer word is never taken for it.
TEST_F(command_line, unknown_and_malformed_arguments_are_named_in_one_line) {
    const std::string see = " See VXOAGENT --help";
    struct {
        const char* argument;
        std::string message;
    } cases[] = {
        {"--verfy", "unknown option '--verfy'; did you mean '--verify'?" + see},
        {"--verif", "unknown option '--verif'; did you mean '--verify'?" + see},
        {"--verify-onyl", "unknown option '--verify-onyl'; did you mean '--verify-only'?" + see},
        {"--dumpster", "unknown option '--dumpster'; did you mean '--dump'?" + see},
        {"--tab_defx", "unknown option '--tab_defx'; did you mean '--tab_def'?" + see},
        {"--helpme", "unknown option '--helpme'; did you mean '--help'?" + see},
        // The value is never repeated: it may be a password.
        {"--mysqlpass=Secret1", "unknown option '--mysqlpass'; did you mean '--mysqlp=...'?" + see},
        {"--sr=shop", "unknown option '--sr'; did you mean '--src=...'?" + see},
        {"--tabfile=list.txt", "unknown option '--tabfile'; did you mean '--tab_file=...'?" + see},
        {"--colour=always", "unknown option '--colour'." + see},
        {"-v", "unknown option '-v'." + see},
        {"--src", "option '--src' takes its value after '=' (--src=...)." + see},
        {"--mssqlp", "option '--mssqlp' takes its value after '=' (--mssqlp=...)." + see},
        {"--dump=yes", "option '--dump' takes no value." + see},
        {"hr", "unexpected argument 'hr': options are written --name or --name=value." + see},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        SetUp();
        EXPECT_EQ(fatal({"--src=a", "--dest=b", c.argument, "--also-unknown"}), c.message);
    }
    SetUp();
    // "--src hr": the option is named, the word after it is not reached.
    EXPECT_EQ(fatal({"--src", "hr", "--dest=b"}), "option '--src' takes its value after '=' (--src=...)." + see);
}

TEST_F(command_line, help_and_version_answer_at_once) {
    auto answer = [this](std::vector<const char*> args) {
        try {
            parse(std::move(args));
        } catch (const agent_answer& answer) {
            return answer.text;
        }
        return std::string("<no answer>");
    };
    EXPECT_EQ(answer({"--help"}), agent_usage_text());
    EXPECT_EQ(answer({"--src=a", "--version", "--verfy"}), "VXOAGENT v3.2 (Tessivo 3.3)");
    EXPECT_EQ(agent_version_text(), "VXOAGENT v3.2 (Tessivo 3.3)");
    SetUp();
    EXPECT_EQ(fatal({"--verfy", "--help"}), "unknown option '--verfy'; did you mean '--verify'? See VXOAGENT --help");
}

TEST_F(command_line, missing_source_then_missing_destination) {
    EXPECT_EQ(fatal({"--dest=x"}), "You should enter source MS SQL database name");
    SetUp();
    EXPECT_EQ(fatal({"--src=db"}), "You should enter destination MySQL database or dump file name");
    SetUp();
    EXPECT_EQ(fatal({}), "You should enter source MS SQL database name");
}

TEST_F(command_line, table_list_files) {
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> tables;
    } cases[] = {
        {"blank_lines.txt", "\norders\n\n  padded  \n\n", {"orders", "  padded  "}},
        {"crlf.txt", "orders\r\nOrder Details\r\n\r\n", {"orders", "Order Details"}},
        {"no_final_newline.txt", "a\nb", {"a", "b"}},
        {"exactly_254.txt", std::string(254, 't') + "\n", {std::string(254, 't')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string option = "--tab_file=" + write_file(c.name, c.text);
        ASSERT_TRUE(parse({option.c_str(), "--src=a", "--dest=b"}));  // the list stays until the run
        EXPECT_EQ(converter_->tables, c.tables);
    }
}

TEST_F(command_line, table_list_errors) {
    const std::string no_table = "Table names file names no table.\nPlease give one table name per line.";
    const std::string too_long = "Table names file: line 2 is longer than 254 characters.";
    struct {
        std::string path;
        std::string message;
    } cases[] = {
        {write_file("long.txt", "ok\n" + std::string(255, 'x') + "\n"), too_long},
        {write_file("long_crlf.txt", "ok\r\n" + std::string(255, 'x') + "\r\n"), too_long},
        {write_file("long_unended.txt", "ok\n" + std::string(100000, 'x')), too_long},
        {write_file("nul.txt", "ok\nab" + std::string(1, '\0') + "c\n"),
         "Table names file: line 2 holds a NUL byte; the file is not a text file."},
        // Neither grows without end: the first byte of /dev/zero stops the reading.
        {"/dev/zero", "Table names file: line 1 holds a NUL byte; the file is not a text file."},
        {testing::TempDir(),
         "Table names file is a folder, not a file.\nPlease verify the correct path/name was given."},
        {write_file("empty.txt", ""), no_table},
        {write_file("blank.txt", "\n\r\n\n"), no_table},
        {"/no/such/list.txt", "Table names file does not exist.\nPlease verify the correct path/name was given."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetUp();
        EXPECT_EQ(fatal({("--tab_file=" + c.path).c_str(), "--src=s", "--dest=d"}), c.message);
    }
    SetUp();
    std::string first = "--tab_file=" + write_file("first.txt", "a\n");
    std::string second = "--tab_file=" + write_file("second.txt", "b\nc\n");
    ASSERT_TRUE(parse({first.c_str(), second.c_str(), "--src=s", "--dest=d"}));
    EXPECT_EQ(converter_->tables, (std::vector<std::string>{"b", "c"}));
}

// Standard input of the test process, taken from a file for the lifetime of the object.
class stdin_from {
public:
    explicit stdin_from(const std::string& path) : saved_(dup(STDIN_FILENO)) {
        int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    ~stdin_from() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST_F(command_line, passwords_from_the_environment) {
    setenv("VXO_MSSQL_PASSWORD", "env ms", 1);
    setenv("VXO_MYSQL_PASSWORD", "env my", 1);
    ASSERT_TRUE(parse({"--src=a", "--dest=b"}));
    EXPECT_EQ(converter_->mssql.mssqlp, "env ms");
    EXPECT_EQ(converter_->mysql.pswd, "env my");
    EXPECT_FALSE(converter_->mssql.sec_log);  // a password from the environment counts as given
    // An option, even an empty one, wins over the environment.
    ASSERT_TRUE(parse({"--src=a", "--dest=b", "--mssqlp=", "--mysqlp=cmd"}));
    EXPECT_EQ(converter_->mssql.mssqlp, "");
    EXPECT_EQ(converter_->mysql.pswd, "cmd");
    EXPECT_TRUE(converter_->mssql.sec_log);
}

TEST_F(command_line, a_dash_reads_passwords_from_standard_input) {
    {
        // One line each, the MS SQL password first whatever the order of the options.
        stdin_from input(write_file("passwords.txt", "ms pw\r\nmy;pw\nleft over\n"));
        ASSERT_TRUE(parse({"--src=a", "--dest=b", "--mysqlp=-", "--mssqlu=sa", "--mssqlp=-"}));
        EXPECT_EQ(converter_->mssql.mssqlp, "ms pw");
        EXPECT_EQ(converter_->mysql.pswd, "my;pw");
    }
    {
        // A dump needs no MySQL password: none is read.
        SetUp();
        stdin_from input(write_file("one_password.txt", "only"));
        ASSERT_TRUE(parse({"--src=a", "--dest=b", "--dump", "--mysqlp=-", "--mssqlp=-"}));
        EXPECT_EQ(converter_->mssql.mssqlp, "only");
        EXPECT_EQ(converter_->mysql.pswd, "");
    }
    {
        SetUp();
        stdin_from input(write_file("no_password.txt", ""));
        EXPECT_EQ(fatal({"--src=a", "--dest=b", "--mssqlp=-"}),
                  "No MS SQL password could be read from standard input.");
    }
    {
        SetUp();
        stdin_from input(write_file("one_line.txt", "\n"));  // an empty password is a line too
        EXPECT_EQ(fatal({"--src=a", "--dest=b", "--mssqlp=-", "--mysqlp=-"}),
                  "No MySQL password could be read from standard input.");
    }
}

}  // namespace
