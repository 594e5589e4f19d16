// Hostile input end to end: the server's own databases as the destination, names MySQL cannot
// hold, a value crafted to break out of its string for a client reading the dump in GBK, keys
// that differ only in accents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

class hostile : public fixture {
protected:
    //! Loads a dump with the mariadb client into `database` (created empty first); more client
    //! options may be given. Returns the client's exit status.
    static int load_dump(const std::string& dump, const std::string& database, const std::string& client_options = "") {
        drop(database);
        mysql_exec("CREATE DATABASE `" + database + "`");
        const std::string options = work_dir() + "/client.cnf";
        servers::mysql.write_client_options(options);
        const std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " " + client_options + " " +
                                 shell_quote(database) + " <" + shell_quote(dump) + " >" +
                                 shell_quote(work_dir() + "/load.out") + " 2>&1";
        const int raw = std::system(load.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

// The server's own databases are never dropped or written, whatever the mode and the case of
// the name.
TEST_F(hostile, the_server_s_own_databases_are_refused) {
    for (const std::string name : {"mysql", "INFORMATION_SCHEMA", "performance_schema", "sys"}) {
        SCOPED_TRACE(name);
        run_result result = agent(direct_args("conv", name, {"--mode=0"}));
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Error:\nThe database '" + name +
                                  "' belongs to the MySQL server itself: a conversion never writes or drops it.\n");
    }
    EXPECT_EQ(schema_lines("SELECT COUNT(*) > 0 FROM mysql.user"), std::vector<std::string>{"1"});
}

// Names with characters outside the Basic Multilingual Plane are replaced, in the server and in
// a dump that the client loads without a stop; the values keep every character.
TEST_F(hostile, names_mysql_cannot_hold_are_replaced_in_both_writers) {
    const std::string list = work_dir() + "/party.txt";
    std::system(("printf 'party😀\\n' >" + shell_quote(list)).c_str());
    struct {
        const char* path;
        std::string database;
    } cases[] = {{"direct", "e2e_hostile"}, {"dump", "e2e_hostile_dump"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        drop(c.database);
        if (std::string(c.path) == "direct") {
            run_result result = agent(direct_args("hostile", c.database, {"--tab_file=" + list}));
            EXPECT_EQ(result.status, 0) << result.out << result.err;
        } else {
            const std::string dump = work_dir() + "/party.sql";
            run_result result = agent(dump_args("hostile", dump, {"--mysqlv=10.11.6", "--tab_file=" + list}));
            EXPECT_EQ(result.status, 0) << result.out << result.err;
            EXPECT_EQ(load_dump(dump, c.database), 0) << slurp(work_dir() + "/load.out");
        }
        EXPECT_EQ(dest_tables(c.database), std::vector<std::string>{"party_"});
        EXPECT_EQ(schema_lines("SELECT column_name FROM information_schema.columns WHERE table_schema = '" +
                               c.database + "' ORDER BY ordinal_position"),
                  (std::vector<std::string>{"id", "guest_"}));
        EXPECT_EQ(schema_lines("SELECT HEX(guest_) FROM `" + c.database + "`.party_"),
                  std::vector<std::string>{"F09F8E822063616B65"});
        drop(c.database);
    }
}

// A dump read by a client whose character set is GBK: the crafted values arrive whole and no
// statement hidden in them runs. Dumps for servers before and after character sets alike.
TEST_F(hostile, a_crafted_value_stays_a_value_for_a_gbk_client) {
    const std::string list = work_dir() + "/crafted.txt";
    std::system(("printf 'crafted\\nvictim\\n' >" + shell_quote(list)).c_str());
    // 4.0.20: the last forms before character sets (that a server of today still loads).
    for (const std::string version : {"--mysqlv=4.0.20", "--mysqlv=10.11.6"}) {
        SCOPED_TRACE(version);
        const std::string dump = work_dir() + "/crafted.sql";
        run_result written = agent(dump_args("hostile", dump, {version, "--tab_file=" + list}));
        EXPECT_EQ(written.status, 0) << written.out << written.err;
        EXPECT_EQ(load_dump(dump, "e2e_gbk", "--default-character-set=gbk"), 0) << slurp(work_dir() + "/load.out");
        EXPECT_EQ(dest_tables("e2e_gbk"), (std::vector<std::string>{"crafted", "victim"}));
        EXPECT_EQ(schema_lines("SELECT CONCAT(id, ':', HEX(v)) FROM e2e_gbk.crafted ORDER BY id"),
                  (std::vector<std::string>{"1:E6B8BF273B2044524F50205441424C452076696374696D3B202D2D20", "2:E6B8BF5C",
                                            "3:706C61696E202771756F74656427"}));
        drop("e2e_gbk");
    }
}

// Keys that differ only in accents stay keys: the column compares as the source's does.
TEST_F(hostile, keys_that_differ_in_accents_stay_unique) {
    drop("e2e_accents");
    const std::string list = work_dir() + "/accents.txt";
    std::system(("printf 'accents\\n' >" + shell_quote(list)).c_str());
    run_result result = agent(direct_args("hostile", "e2e_accents", {"--tab_file=" + list}));
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(schema_lines("SELECT COUNT(*) FROM e2e_accents.accents"), std::vector<std::string>{"2"});
    EXPECT_EQ(schema_lines("SELECT index_name FROM information_schema.statistics WHERE table_schema = "
                           "'e2e_accents' AND non_unique = 0"),
              std::vector<std::string>{"PRIMARY"});
    drop("e2e_accents");
}

}  // namespace
