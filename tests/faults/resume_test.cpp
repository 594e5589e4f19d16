// Runs into a database that holds tables already: the modes that keep tables (1 replaces them,
// 2 skips them, 3 merges into them), and the resumes a user makes after an interruption. No run
// may lose work in silence: foreign keys and views arrive, a table left unfinished stays marked
// until its last row and is named by every later run, and a merge never doubles rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "faults_support.h"

namespace {

using namespace faults;
using namespace std::chrono_literals;

constexpr int big_rows = 300000;
const char* const unfinished_mark = "conversion not finished: rows may be missing";

//! The stand-in serving resume.sql, its big table generated; and the fixture MariaDB server.
class resume : public testing::Test {
protected:
    void SetUp() override {
        standin::prepare_odbc_environment();
        source_ = std::make_unique<standin::standin_process>(
            std::vector<std::string>{"--script=" + std::string(VXO_FAULTS_DIR) + "/resume.sql",
                                     "--generate=resume.dbo.big:" + std::to_string(big_rows), "--user=sa:Secret1"});
        mysql_ = mariadb_test_env::load();
        dir_ = case_dir();
        // A name of its own for each test (test names pass the 64 characters of a database name).
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        char name[40];
        std::snprintf(name, sizeof name, "resume_%016zx",
                      std::hash<std::string>{}(std::string(test->test_suite_name()) + "." + test->name()));
        database_ = name;
        drop();
    }
    void TearDown() override { drop(); }

    void drop() { single_value(mysql_, "DROP DATABASE IF EXISTS `" + database_ + "`"); }
    std::string value(const std::string& statement) { return single_value(mysql_, statement); }
    std::vector<std::string> args(std::vector<std::string> more) {
        return source_args(source_->port(), "resume") + direct_args(mysql_, database_) + more;
    }
    agent_run run(const std::vector<std::string>& more, const std::string& stem) {
        return run_agent(args(more), dir_ + "/" + stem);
    }
    std::string list(const std::vector<std::string>& tables) {
        static int lists = 0;
        return table_list(dir_ + "/tables" + std::to_string(++lists) + ".txt", tables);
    }
    std::string keys_to_customers() {
        return value("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" +
                     database_ + "' AND TABLE_NAME = 'orders' AND REFERENCED_TABLE_NAME = 'customers'");
    }
    std::string views() {
        return value("SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = '" + database_ +
                     "' AND TABLE_NAME = 'v_orders'");
    }
    std::string comment_of(const std::string& table) {
        return value("SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + database_ +
                     "' AND TABLE_NAME = '" + table + "'");
    }
    std::string count_of_rows(const std::string& table) {
        return value("SELECT COUNT(*) FROM `" + database_ + "`.`" + table + "`");
    }

    std::unique_ptr<standin::standin_process> source_;
    mariadb_test_env mysql_;
    std::string dir_, database_;
};

// --- foreign keys and views in every mode ----------------------------------------------------

enum class before { converted, parent_only, definitions_without_key, interrupted_in_key_phase };

struct keys_case {
    const char* name;
    before state;                      //!< what the database holds before the run
    std::vector<std::string> options;  //!< of the run
};

void PrintTo(const keys_case& c, std::ostream* out) { *out << c.name; }

class keys_in_every_mode : public resume, public testing::WithParamInterface<keys_case> {};

TEST_P(keys_in_every_mode, the_key_and_the_view_arrive_once) {
    const keys_case& c = GetParam();
    const std::string both = list({"customers", "orders"});
    switch (c.state) {
        case before::converted: ASSERT_EQ(run({both}, "first").status, 0); break;
        case before::parent_only: ASSERT_EQ(run({list({"customers"})}, "first").status, 0); break;
        case before::definitions_without_key:
            ASSERT_EQ(run({both, "--tab_def"}, "first").status, 0);
            value("ALTER TABLE `" + database_ + "`.orders DROP FOREIGN KEY FK_orders_customers");
            value("DROP VIEW `" + database_ + "`.v_orders");
            break;
        case before::interrupted_in_key_phase:
            // What a run stopped after its last table leaves: every row, no key, no view.
            ASSERT_EQ(run({both}, "first").status, 0);
            value("ALTER TABLE `" + database_ + "`.orders DROP FOREIGN KEY FK_orders_customers");
            value("DROP VIEW `" + database_ + "`.v_orders");
            break;
    }
    agent_run second = run(std::vector<std::string>{both} + c.options, "second");
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(count_of(second.out, "Error:"), 0) << second.out;
    EXPECT_EQ(keys_to_customers(), "1");
    EXPECT_EQ(views(), "1");
    EXPECT_EQ(count_of_rows("orders"), "4");
    // The key holds: an order of no customer is refused.
    MYSQL* connection = mysql_.connect(database_.c_str());
    const std::string orphan = "INSERT INTO orders (id, customer_id) VALUES (99, 42)";
    EXPECT_NE(mysql_real_query(connection, orphan.data(), orphan.size()), 0);
    mysql_close(connection);
}

INSTANTIATE_TEST_SUITE_P(
    resume, keys_in_every_mode,
    testing::Values(
        keys_case{"mode1_replaces_converted_tables", before::converted, {"--mode=1"}},
        keys_case{"mode2_adds_a_child_to_a_kept_parent", before::parent_only, {"--mode=2"}},
        keys_case{"mode3_merges_into_tables_without_the_key", before::definitions_without_key, {"--mode=3"}},
        keys_case{"mode2_resumes_after_the_key_phase", before::interrupted_in_key_phase, {"--mode=2", "--verify"}}),
    [](const testing::TestParamInfo<keys_case>& info) { return std::string(info.param.name); });

// A table list that leaves out a child converts the parent and says which key it left out: a
// note, not an error.
TEST_F(resume, a_list_of_the_parent_alone_leaves_out_the_key_with_a_note) {
    agent_run parent = run({list({"customers"})}, "parent");
    EXPECT_EQ(parent.status, 0) << parent.out << parent.err;
    EXPECT_EQ(count_of(parent.out, "Error:"), 0) << parent.out;
    EXPECT_NE(parent.out.find("The foreign key 'FK_orders_customers' is not converted: the table 'orders' is not in "
                              "the table list.\n"),
              std::string::npos)
        << parent.out;
    EXPECT_EQ(count_of_rows("customers"), "3");
}

// Rows merged into a table that has its keys already go in as they come (a child's may come
// before its parent's); those whose parent row is still missing at the end are counted in one line
// for the key, and kept.
TEST_F(resume, rows_merged_without_their_parent_rows_are_said) {
    ASSERT_EQ(run({list({"customers", "orders"}), "--tab_def"}, "definitions").status, 0);
    ASSERT_EQ(keys_to_customers(), "1");
    agent_run merge = run({list({"orders"}), "--mode=3"}, "merge");
    EXPECT_EQ(merge.status, 1) << merge.out << merge.err;
    EXPECT_EQ(count_of(merge.out, "Error:"), 1) << merge.out;
    EXPECT_NE(merge.out.find("Foreign key 'FK_orders_customers': 4 rows of the table 'orders' refer to rows the table "
                             "'customers' does not have"),
              std::string::npos)
        << merge.out;
    EXPECT_EQ(count_of_rows("orders"), "4");

    // With the parent's rows merged too, in the same run and after the child's, nothing is said.
    value("DELETE FROM `" + database_ + "`.orders");
    agent_run both = run({list({"orders", "customers"}), "--mode=3"}, "both");
    EXPECT_EQ(both.status, 0) << both.out << both.err;
    EXPECT_EQ(count_of_rows("orders"), "4");
}

// --- unfinished tables -------------------------------------------------------------------------

// A merge stopped in the middle leaves its table marked; every later run names it, a rerun of the
// merge adds only the rows that are missing, and the mark goes with the last row.
TEST_F(resume, an_interrupted_merge_is_named_by_every_later_run) {
    const std::string big = list({"big"});
    ASSERT_EQ(run({big, "--tab_def"}, "definitions").status, 0);
    {
        agent_process merge(args({big, "--mode=3"}), dir_ + "/merge");
        ASSERT_TRUE(merge.wait_for("Converting table big")) << merge.out() << merge.err();
        const auto deadline = clock_type::now() + 60s;
        while (clock_type::now() < deadline && count_of_rows("big") == "0") std::this_thread::sleep_for(50ms);
        ::kill(merge.pid(), SIGKILL);
        merge.finish(end_bound);
    }
    const std::string rows_in = count_of_rows("big");
    ASSERT_NE(rows_in, "0");
    ASSERT_NE(rows_in, std::to_string(big_rows)) << "the merge ended before it was stopped";
    EXPECT_EQ(comment_of("big"), unfinished_mark);

    struct {
        const char* name;
        std::vector<std::string> options;
        const char* also_said;
    } skipping[] = {
        {"skip", {"--mode=2"}, nullptr},
        {"skip and verify", {"--mode=2", "--verify"}, "big: the copy differs"},
    };
    for (const auto& c : skipping) {
        SCOPED_TRACE(c.name);
        agent_run rerun = run(std::vector<std::string>{big} + c.options, "skip");
        EXPECT_EQ(rerun.status, 1) << rerun.out << rerun.err;
        EXPECT_NE(rerun.out.find("big: the existing table was left unfinished by an earlier run"), std::string::npos)
            << rerun.out;
        if (c.also_said) {
            EXPECT_NE(rerun.out.find(c.also_said), std::string::npos) << rerun.out;
        }
        EXPECT_EQ(count_of_rows("big"), rows_in);
    }

    // The merge again: the rows already in are counted in one line, the others added, the mark
    // gone.
    agent_run again = run({big, "--mode=3"}, "merge_again");
    EXPECT_EQ(again.status, 1) << again.out << again.err;
    EXPECT_EQ(count_of(again.out, "rows were not added: a row of the same key is in the table already"), 1)
        << again.out;
    EXPECT_EQ(count_of(again.out, "Error:"), 2) << again.out;  // the mark found, and the rows already in
    EXPECT_EQ(count_of_rows("big"), std::to_string(big_rows));
    EXPECT_EQ(comment_of("big"), "");
}

// Without a key nothing turns away the rows an earlier run put in: a merge into such a table left
// unfinished is refused, with the ways out; replacing it converts it whole.
TEST_F(resume, a_merge_into_an_unfinished_table_without_a_key_is_refused) {
    const std::string notes = list({"notes"});
    ASSERT_EQ(run({notes}, "first").status, 0);
    // What a run stopped in the middle of this table leaves.
    value("ALTER TABLE `" + database_ + "`.notes COMMENT='" + unfinished_mark + "'");

    agent_run merge = run({notes, "--mode=3"}, "merge");
    EXPECT_EQ(merge.status, 1) << merge.out << merge.err;
    EXPECT_EQ(count_of(merge.out, "Error:"), 1) << merge.out;
    EXPECT_NE(merge.out.find("notes: the existing table was left unfinished by an earlier run and has no primary key "
                             "or unique index"),
              std::string::npos)
        << merge.out;
    EXPECT_NE(merge.out.find("--mode=1"), std::string::npos) << merge.out;
    EXPECT_EQ(count_of_rows("notes"), "3");
    EXPECT_EQ(comment_of("notes"), unfinished_mark);

    agent_run replace = run({notes, "--mode=1"}, "replace");
    EXPECT_EQ(replace.status, 0) << replace.out << replace.err;
    EXPECT_EQ(count_of_rows("notes"), "3");
    EXPECT_EQ(comment_of("notes"), "");
}

// A merge run twice meets every row again: one line per table with the count, every refused row in
// the rejects file, no line per row.
TEST_F(resume, a_merge_run_twice_counts_the_rows_already_there) {
    const std::string both = list({"customers", "orders"});
    ASSERT_EQ(run({both}, "first").status, 0);
    const std::string rejects = dir_ + "/rejects.sql";
    agent_run again = run({both, "--mode=3", "--rejects=" + rejects}, "again");
    EXPECT_EQ(again.status, 1) << again.out << again.err;
    EXPECT_EQ(count_of(again.out, "Error:"), 2) << again.out;
    EXPECT_NE(again.out.find("customers: 3 rows were not added: a row of the same key is in the table already"),
              std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("orders: 4 rows were not added"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("record #"), std::string::npos) << again.out;
    EXPECT_EQ(count_of(vxo_test::slurp(rejects), "INSERT INTO"), 7);
    EXPECT_EQ(count_of_rows("orders"), "4");
    EXPECT_EQ(keys_to_customers(), "1");
}

}  // namespace
