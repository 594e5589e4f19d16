// The conversion loop over in-memory databases: what is created, copied, retried, skipped and
// reported, and what the progress counters and the agent's console lines say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>

#include "error_handler.h"
#include "fake_db.h"
#include "ole_date.h"
#include "recording_presenter.h"
#include "tk_error_converter.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

namespace {

// Runs the real conversion loop against in-memory databases. Each source open yields a fresh copy
// of the fixture's source, and each destination writes what it does into the fixture's log, so
// tests read results from `log` and the presenter, not from a server.
class fake_convertor : public vexo_convertor {
public:
    // `source` is a reference to the fixture's pointer, not a copy of it, so the converter reads
    // whatever the fixture points at when the run opens the source.
    fake_convertor(vxo_front_end front_end, fake_source_db*& source, fake_dest_log& log)
        : vexo_convertor(front_end), source_(source), log_(log) {}
    std::unique_ptr<udb_database> get_dest_base() override {
        // Mode 0 (the fixture's default) asks for a destination that overwrites; any other mode
        // asks for one that keeps existing tables. The mode is read at call time, so `set_mode`
        // made after `make()` still takes effect.
        return std::make_unique<fake_dest_db>(log_, mode == 0 ? udb_mode_overwrite : udb_mode_keep);
    }
    int32_t dest_mode_seen = -1;

protected:
    // The name is ignored. Data, table order, relationships and `fail_open` are copied from the
    // fixture's source, so changes a test makes to `source` before the run are seen, and nothing
    // the run does to its copy reaches the fixture.
    std::unique_ptr<udb_database> open_source_db(const std::string&) override {
        auto copy = std::make_unique<fake_source_db>(source_->data, source_->tables);
        copy->relationships = source_->relationships;
        copy->fail_open = source_->fail_open;
        return copy;
    }

private:
    fake_source_db*& source_;
    fake_dest_log& log_;
};

// Builds a date variant from text. The orders rows use day "0000-00-00", so their values are times
// of day alone, which is what makes `at` narrow to TIME.
ole_variant date_value(const char* text) { return ole_date(std::string_view(text)).to_variant(); }

// Ten rows, ids 1 to 10, each born on the same day at midnight, so `born` can narrow to DATE. The
// one index, on `id`, is the key that the duplicate tests name as 'PK_customers'.
fake_table_data customers() {
    fake_table_data data;
    data.columns = {{"id", VT_I4, true, true}, {"name", VT_BSTR}, {"born", VT_DATE}};
    for (int id = 1; id <= 10; ++id)
        data.rows.push_back({ole_variant(id), ole_variant("c" + std::to_string(id)), date_value("2001-02-03")});
    data.indexes.push_back(udb_index("PK_customers", true, true, {"id"}));
    return data;
}

// Two rows that hold the customer ids 1 and 2 and times on day 0. The index on `customer` is
// neither unique nor primary.
fake_table_data orders() {
    fake_table_data data;
    data.columns = {{"id", VT_I4}, {"customer", VT_I4}, {"at", VT_DATE}};
    data.rows.push_back({ole_variant(100), ole_variant(1), date_value("0000-00-00 10:00:00")});
    data.rows.push_back({ole_variant(101), ole_variant(2), date_value("0000-00-00 11:30:00")});
    data.indexes.push_back(udb_index("ix_customer", false, false, {"customer"}));
    return data;
}

class conversion_loop : public testing::Test {
protected:
    void SetUp() override {
        // The wizard's converter saves its settings: every test (they may run in parallel) keeps its own.
        setenv(
            "XDG_CONFIG_HOME",
            (testing::TempDir() + "loop_cfg_" + testing::UnitTest::GetInstance()->current_test_info()->name()).c_str(),
            1);
        // The handler is built with the OLE DB messages; the MySQL ones are loaded on top so that
        // destination errors, such as 1406 or 1062 in the refusal tests, are known too.
        handler.load_err_map(tk_mysql_messages());
        // The table order given here is the order the run creates tables in, which the event lists
        // below rely on.
        source_data = std::make_unique<fake_source_db>(
            std::map<std::string, fake_table_data>{{"customers", customers()}, {"orders", orders()}},
            std::vector<std::string>{"customers", "orders"});
        // One foreign key from orders.customer to customers.id. It is created only when both
        // tables are converted, after every table.
        source_data->relationships.push_back(
            udb_relationship("FK_o_c", "", "orders", "customers", {"customer"}, {"id"}, ""));
        // Tests change the source through this raw pointer; `source_data` keeps ownership for the
        // fixture's lifetime.
        source = source_data.get();
    }
    // Replaces any earlier converter and resets every setting the tests depend on. The returned
    // reference is valid only until the next `make()` or `converter.reset()`.
    fake_convertor& make(vxo_front_end front_end = vxo_front_end::wizard) {
        // The converter holds references to `source` and `log`, so those fixture members must
        // outlive it; they are declared before `converter` and are destroyed after it.
        converter = std::make_unique<fake_convertor>(front_end, source, log);
        // The agent prints the run's lines as a subscriber of its events.
        if (front_end == vxo_front_end::agent) converter->events.add(console_lines);
        converter->src = "shop";
        converter->dest = "shop";
        converter->tables = {"customers", "orders"};
        // The wizard's converter loads what an earlier test's converter saved.
        converter->tab_def = false;
        converter->skip_idx = false;
        // Mode 0 means overwrite; see `get_dest_base`.
        converter->mode = 0;
        // Dumps for a current server: names in backticks.
        converter->mysql.set_server_version(sql_pack_version(10, 11, 6));
        return *converter;
    }
    // `rfind(prefix, 0) == 0` is a starts-with test: it finds the prefix only at position 0.
    // Matches keep the log's order.
    std::vector<std::string> events_with(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& event : log.events)
            if (event.rfind(prefix, 0) == 0) found.push_back(event);
        return found;
    }

    recording_presenter presenter;
    // Built from `presenter`, which is declared above it, so the presenter already exists when the
    // handler takes it.
    error_handler handler{tk_oledb_messages(), presenter};
    run_console_lines console_lines;
    std::unique_ptr<fake_source_db> source_data;
    // Null until `SetUp`; `fake_convertor` reads it through a reference to this very pointer.
    fake_source_db* source = nullptr;
    fake_dest_log log;
    std::unique_ptr<fake_convertor> converter;
};

TEST_F(conversion_loop, copies_every_table_narrows_dates_and_creates_foreign_keys_last) {
    fake_convertor& c = make();
    c.narrow_dates = vxo_narrow_dates::on;
    // Runs the whole conversion synchronously; every check below reads state left after it
    // returns.
    c();
    EXPECT_EQ(c.run_result, vxo_run_result::completed);
    EXPECT_TRUE(c.finished);
    // The ALTER that narrows each date column follows its table's creation, and the foreign key
    // comes after both tables.
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "create customers",
                              "query ALTER TABLE `customers` CHANGE `born` `born` DATE",
                              "create orders",
                              "query ALTER TABLE `orders` CHANGE `at` `at` TIME",
                              "fk orders->customers",
                          }));
    EXPECT_EQ(log.rows["customers"].size(), 10u);
    EXPECT_EQ(log.rows["orders"][1], (std::vector<std::string>{"101", "2", "0000-00-00 11:30:00"}));
    EXPECT_EQ(log.created_indexes["customers"].size(), 1u);
    // After the run, the table position and count read 0, while the per-table figures still hold
    // the last table's: orders, with 2 records.
    EXPECT_EQ(c.table_index, 0);
    EXPECT_EQ(c.table_count, 0);
    EXPECT_EQ(c.table_records, 2);
    EXPECT_EQ(c.record_no, 2);
    EXPECT_EQ(c.cur_table(), "orders");
    EXPECT_TRUE(presenter.shown.empty());
    // The MySQL dump was asked once to write indexes, for customers; orders has a plain index and
    // gets no such call here.
    EXPECT_EQ(c.mysql.with_indexes, 1);
}

// A source of SQL Server 2008 or later (major version 10 on) has date and time types: its datetime
// columns stay as they are. SQL Server 2005 and older, and the old forms of the destination, narrow
// them; --narrow-dates decides either way. Every narrowing is said as a note, no error.
TEST_F(conversion_loop, date_narrowing_follows_the_source_s_version_unless_told) {
    // 10.11.6 is a current server; 3.23.44 stands for the destination's old form, which narrows
    // even for a new source unless told off.
    const uint32_t today = sql_pack_version(10, 11, 6), old_form = sql_pack_version(3, 23, 44);
    struct {
        int32_t source_major;
        uint32_t destination;
        vxo_narrow_dates narrowing;
        bool narrowed;
    } cases[] = {
        {15, today, vxo_narrow_dates::automatic, false},  // SQL Server 2019
        {10, today, vxo_narrow_dates::automatic, false},  // SQL Server 2008
        {0, today, vxo_narrow_dates::automatic, false},   // a version the source does not say
        {9, today, vxo_narrow_dates::automatic, true},    // SQL Server 2005
        {8, today, vxo_narrow_dates::automatic, true},    // SQL Server 2000
        {15, old_form, vxo_narrow_dates::automatic, true}, {15, today, vxo_narrow_dates::on, true},
        {8, today, vxo_narrow_dates::off, false},          {8, old_form, vxo_narrow_dates::off, false},
    };
    // Each case starts from an empty log and presenter with a new agent converter, so its counts
    // cover only its own run.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_major << " " << std::hex << c.destination << " "
                                        << static_cast<int>(c.narrowing));
        log = fake_dest_log();
        presenter.shown.clear();
        fake_convertor& converter_ref = make(vxo_front_end::agent);
        converter_ref.mysql.set_server_version(c.destination);
        converter_ref.mssql.engine.major_version = c.source_major;
        converter_ref.narrow_dates = c.narrowing;
        // Indexes are skipped so that the only ALTER statements in the log are the narrowing ones.
        converter_ref.skip_idx = true;
        // The agent writes its notes to stdout through `console_lines`, so the output is captured
        // around the run alone.
        testing::internal::CaptureStdout();
        converter_ref();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string born = "query ALTER TABLE `customers` CHANGE `born` `born` DATE";
        // A narrowing run alters both `customers.born` and `orders.at`, hence 2; a run without
        // narrowing alters neither.
        EXPECT_EQ(events_with("query ALTER TABLE").size(), c.narrowed ? 2u : 0u);
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), born), c.narrowed ? 1 : 0);
        EXPECT_EQ(out.find("Note: customers: column 'born' is DATE, not DATETIME: every value it holds is a date at "
                           "midnight\n") != std::string::npos,
                  c.narrowed)
            << out;
        EXPECT_EQ(out.find("Note: orders: column 'at' is TIME, not DATETIME: every value it holds is a time of day "
                           "alone (on day 0, 1899-12-30)\n") != std::string::npos,
                  c.narrowed)
            << out;
        // A note: no error, the run is as clean as without it.
        EXPECT_TRUE(presenter.shown.empty());
        EXPECT_EQ(handler.errors_handled(), 0);
        // Narrowing changes the column type only; the row data written is the same in every case.
        EXPECT_EQ(log.rows["orders"][1][2], "0000-00-00 11:30:00");  // the value as it came
        // Dropped at the end of each pass, so no converter is left when the next case makes its
        // own.
        converter.reset();
    }
}

// A name the destination gives in place of the source's (an index's, a CHECK constraint's, a
// foreign key's) is said as a note, and is no error.
TEST_F(conversion_loop, names_replaced_in_a_plan_or_for_a_key_are_notes) {
    // Two plan notices for customers: the `name` kind becomes a note on stdout, while the `index`
    // kind reaches the presenter as an error the run continues past.
    log.plan_notices["customers"] = {
        {"index 'IX_a_name_longer_than_the_server_takes'", "is named 'IX_a_name'", udb_notice_kind::name},
        {"index 'IX_gone'", "not created: its key is too long", udb_notice_kind::index}};
    // The destination answers with a shorter name for the foreign key, which is reported under
    // orders, the table that holds the key.
    log.key_names["FK_o_c"] = "FK_o_c_shorter";
    fake_convertor& c = make(vxo_front_end::agent);
    testing::internal::CaptureStdout();
    c();
    const std::string out = testing::internal::GetCapturedStdout();
    // The note follows that table's "Converting table" line directly.
    EXPECT_NE(out.find("Converting table customers(10 records)\n"
                       "Note: customers: index 'IX_a_name_longer_than_the_server_takes' is named 'IX_a_name'\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Note: orders: foreign key 'FK_o_c' is named 'FK_o_c_shorter'\n"), std::string::npos) << out;
    // The index not created is an error as before; the names are not.
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"continue: customers: index 'IX_gone' not created: its key is "
                                                        "too long"});
}

// `tab_def` creates the tables but copies no rows, and with `skip_idx` no index is created and the
// dump is never asked for indexes.
TEST_F(conversion_loop, table_definitions_only_and_skipped_indexes) {
    fake_convertor& c = make();
    c.tab_def = true;
    c.skip_idx = true;
    c();
    EXPECT_EQ(log.events, (std::vector<std::string>{"create customers", "create orders"}));
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(log.created_indexes["customers"].empty());
    EXPECT_EQ(c.mysql.with_indexes, 0);
}

// Each case lists what the destination does with an existing customers table: mode 1 drops and
// recreates it and narrows `born`, mode 2 skips it with no rows, and mode 3 reuses it as it is and
// appends the 10 rows.
TEST_F(conversion_loop, existing_tables_by_mode) {
    struct {
        int32_t mode;
        std::vector<std::string> events;
        size_t customer_rows;
    } cases[] = {
        {1, {"drop customers", "create customers", "query ALTER TABLE `customers` CHANGE `born` `born` DATE"}, 10},
        {2, {}, 0},
        {3, {"reuse customers"}, 10},  // merge: no date narrowing, no duplicate repair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        log = fake_dest_log();
        // The existing table has the source's own columns, so mode 3's structure check passes.
        log.existing["customers"] = customers().columns;
        // Capture starts before `make()` so that anything printed while the agent converter is set
        // up is caught with the run's lines.
        testing::internal::CaptureStdout();
        fake_convertor& converter_ref = make(vxo_front_end::agent);
        converter_ref.narrow_dates = vxo_narrow_dates::on;
        converter_ref.tables = {"customers"};
        converter_ref.set_mode(c.mode);
        converter_ref.skip_idx = true;
        converter_ref();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.events, c.events);
        EXPECT_EQ(log.rows["customers"].size(), c.customer_rows);
        // Mode 2 writes no table line for the table it skips.
        EXPECT_EQ(out.find("Converting table customers(10 records)\n") != std::string::npos, c.mode != 2);
        converter.reset();
    }
}

TEST_F(conversion_loop, merge_into_a_table_of_another_structure_skips_it_and_goes_on) {
    // The presenter's message is made of three parts: this prefix, a case-specific reason, and
    // `way_out`.
    const std::string refused =
        "continue: customers: The structure of data source does not conform to the "
        "destination table: ";
    const std::string way_out =
        ". A merge (mode 3) needs the same columns in the same order; mode 1 replaces the table.";
    struct {
        std::vector<fake_column> existing;
        std::string said;
    } cases[] = {
        {{{"id", VT_I4}, {"other", VT_R8}}, "the source has 3 columns, the destination 2"},
        {{{"id", VT_I4}, {"other", VT_R8}, {"born", VT_DATE}},
         "the source's column 'name' (number 2) does not fit the destination's column 'other'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        converter.reset();  // one converter per process
        log = fake_dest_log();
        presenter.shown.clear();
        log.existing["customers"] = c.existing;
        fake_convertor& merging = make();
        merging.set_mode(3);
        merging();
        EXPECT_EQ(presenter.shown, std::vector<std::string>{refused + c.said + way_out});
        // The refused table gets no rows at all, while orders is still copied and the run counts
        // as completed.
        EXPECT_EQ(log.rows.count("customers"), 0u);
        EXPECT_EQ(log.rows["orders"].size(), 2u);
        EXPECT_EQ(merging.run_result, vxo_run_result::completed);
    }
}

// The wizard's table page hands over the user's choice: no table chosen converts no table, while
// an empty list that nobody chose means every table.
TEST_F(conversion_loop, an_empty_choice_converts_nothing) {
    fake_convertor& c = make();
    c.tables.clear();
    c.tables_listed = true;
    c();
    EXPECT_EQ(c.run_result, vxo_run_result::completed);
    EXPECT_TRUE(events_with("create").empty()) << testing::PrintToString(log.events);
    EXPECT_TRUE(log.rows.empty());
    c.tables_listed = false;
    // The converter runs a second time, which shows that the flag alone changes the outcome.
    c();
    EXPECT_EQ(events_with("create"), (std::vector<std::string>{"create customers", "create orders"}));
}

TEST_F(conversion_loop, a_refused_record_is_reported_with_its_number_and_the_next_follows) {
    // The key is the row's id as text; the pair is the server error and the number of times the
    // row is refused.
    log.refuse["7"] = {1406, 1};  // data too long, not a duplicate
    fake_convertor& c = make();
    c();
    // Record numbers count from 1 in source order, so id 7 is record #7, and "continue" shows the
    // row was skipped and the run went on.
    ASSERT_EQ(presenter.shown, std::vector<std::string>{"continue: customers, record #7: refused 7"});
    EXPECT_EQ(log.rows["customers"].size(), 9u);
    // With record 7 gone, position 6 (the seventh stored row) holds id 8.
    EXPECT_EQ(log.rows["customers"][6][0], "8");
    EXPECT_EQ(handler.errors_handled(), 1);
}

// The time the user takes to answer the question about a refused row is not the table's copy
// time: the table's seconds are at most the run's time less the answer's.
TEST_F(conversion_loop, the_time_a_question_waits_is_not_the_copy_s) {
    // An observer that records each table's reported copy seconds from the run's events.
    struct copy_times : run_observer {
        std::map<std::string, double> seconds;
        void table_finished(const std::string& table, const run_table_figures& figures) override {
            seconds[table] = figures.seconds;
        }
    } times;
    log.refuse["7"] = {1406, 1};
    // The presenter waits a second before answering the question about record 7.
    presenter.answer_after = std::chrono::milliseconds(1000);
    fake_convertor& c = make();
    c.tables = {"customers"};
    c.events.add(times);
    const auto started = std::chrono::steady_clock::now();
    c();
    const double run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(presenter.shown, std::vector<std::string>{"continue: customers, record #7: refused 7"});
    ASSERT_EQ(times.seconds.count("customers"), 1u);
    EXPECT_GE(times.seconds["customers"], 0.0);
    // Since the wait is at least 1 s of the measured run, a table time that left it out is at most
    // `run_seconds - 1.0`.
    EXPECT_LE(times.seconds["customers"], run_seconds - 1.0);
}

TEST_F(conversion_loop, a_resolved_duplicate_sends_the_same_record_again) {
    // Error 1062 is a duplicate. Each refusal triggers one repair, and the same record is sent
    // again after each, so no row is lost.
    log.refuse["3"] = {1062, 2};  // refused twice: both repairs run, then the row goes in
    fake_convertor& c = make();
    c.tables = {"customers"};
    c();
    // The second repair made the key a plain index, which is said.
    EXPECT_EQ(presenter.shown, std::vector<std::string>{"continue: customers: primary key 'PK_customers' is a plain "
                                                        "index now: the server took rows for duplicates of each "
                                                        "other, and they were kept"});
    ASSERT_EQ(log.rows["customers"].size(), 10u);
    // The re-sent row keeps its place: rows 1 to 10 are stored in id order.
    for (int id = 1; id <= 10; ++id) EXPECT_EQ(log.rows["customers"][id - 1][0], std::to_string(id));
    // Exactly one ALTER on `id` among the repairs.
    EXPECT_EQ(events_with("query ALTER TABLE `customers` CHANGE `id`").size(), 1u);  // AUTO_INCREMENT removed
    EXPECT_EQ(c.record_no, 10);
}

TEST_F(conversion_loop, an_identity_value_zero_keeps_its_row) {
    // The first customer's id becomes 0, a value an AUTO_INCREMENT column may replace.
    source->data["customers"].rows[0][0] = ole_variant(0);
    // A server that keeps 0 as it is (NO_AUTO_VALUE_ON_ZERO, from 4.1.1): the column keeps
    // AUTO_INCREMENT.
    fake_convertor& c = make();
    c.tables = {"customers"};
    c();
    // On the current server no ALTER touches `id` and the 0 is stored as it came.
    EXPECT_TRUE(events_with("query ALTER TABLE `customers` CHANGE `id`").empty());
    EXPECT_EQ(log.rows["customers"][0][0], "0");
    // An older one would store the next counter value: the column loses AUTO_INCREMENT first.
    converter.reset();
    log = fake_dest_log();
    fake_convertor& old = make();
    // 3.23.44 is older than 4.1.1, so the column must lose AUTO_INCREMENT before rows arrive.
    old.mysql.set_server_version(sql_ver_3_23_44);
    old.tables = {"customers"};
    old();
    // Guards the index on the next line; the ALTER must be the second event, right after "create
    // customers".
    ASSERT_FALSE(log.events.size() < 2);
    EXPECT_EQ(log.events[1].rfind("query ALTER TABLE `customers` CHANGE `id` `id` ", 0), 0u) << log.events[1];
    EXPECT_EQ(log.rows["customers"][0][0], "0");
}

TEST_F(conversion_loop, agent_lists_every_source_table_and_reports_missing_ones) {
    fake_convertor& c = make(vxo_front_end::agent);
    // An empty list that nobody chose means every source table, and the agent names them on stdout
    // in source order.
    c.tables.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Converting database shop(2 tables)\nConverting table customers(10 records)\n"
              "Converting table orders(2 records)\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    converter.reset();
    log = fake_dest_log();
    fake_convertor& again = make(vxo_front_end::agent);
    // An unknown name is reported on stderr and counted in `missing_tables`, but the run still
    // completes with the tables that exist.
    again.tables = {"nosuch", "orders"};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    again();
    // The key of orders to customers, which the list leaves out, is a note.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Converting database shop(2 tables)\nConverting table orders(2 records)\n"
              "The foreign key 'FK_o_c' is not converted: the table 'customers' is not in the table list.\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Table nosuch not exists\n");
    EXPECT_EQ(again.missing_tables, 1);
    EXPECT_EQ(again.run_result, vxo_run_result::completed);
}

TEST_F(conversion_loop, names_mysql_refuses_are_replaced_and_never_given_twice) {
    fake_table_data plain = orders();
    // Three source names; the two with '/' and '?' need replacing, and a replacement must not
    // clash with 'Order_Details', which is used as it is.
    source_data->data = {{"Order/Details", plain}, {"Order_Details", plain}, {"Order?Details", plain}};
    source_data->tables = {"Order/Details", "Order_Details", "Order?Details"};
    source_data->relationships.clear();
    source_data->relationships.push_back(
        udb_relationship("FK_x", "", "Order/Details", "Order_Details", {"id"}, {"id"}, ""));
    fake_convertor& c = make();
    c.tables = source_data->tables;
    c.tab_def = true;
    c();
    std::vector<std::string> created = events_with("create ");
    ASSERT_EQ(created.size(), 3u);
    // The foreign key follows its table to the replacement name.
    EXPECT_EQ(events_with("fk "), std::vector<std::string>{"fk " + created[0].substr(7) + "->Order_Details"});
    EXPECT_EQ(created[1], "create Order_Details");
    EXPECT_NE(created[0], created[1]);
    EXPECT_NE(created[0], created[2]);
    EXPECT_NE(created[1], created[2]);
}

TEST_F(conversion_loop, a_table_level_error_skips_the_table_and_a_level_one_error_ends_the_run) {
    for (int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        log = fake_dest_log();
        presenter.shown.clear();
        // `fail_open` is the error level for opening customers: 0 skips the table, 1 ends the run.
        source->fail_open["customers"] = level;
        fake_convertor& c = make();
        c();
        // At level 1 the run stops: orders is never copied and no foreign key is created, yet
        // `finished` is set and the handler's context is cleared.
        EXPECT_EQ(presenter.shown.at(0), std::string(level == 0 ? "continue: " : "stop: ") + "customers: cannot read");
        EXPECT_EQ(log.rows.count("orders"), level == 0 ? 1u : 0u);
        EXPECT_EQ(c.run_result, level == 0 ? vxo_run_result::completed : vxo_run_result::stopped);
        EXPECT_EQ(events_with("fk ").size(), level == 0 ? 1u : 0u);
        EXPECT_TRUE(c.finished);
        EXPECT_EQ(handler.context(), "");
        converter.reset();
    }
}

TEST_F(conversion_loop, a_stop_request_ends_the_run_between_records_and_tables) {
    fake_convertor& c = make();
    // Called after each appended row; the stop asked at the third customer row takes effect before
    // the fourth, and before orders begins.
    log.after_append = [&] {
        if (log.rows["customers"].size() == 3) c.request_stop();
    };
    c();
    EXPECT_EQ(c.run_result, vxo_run_result::stopped);
    // Only customers was created: no orders table, and no foreign key step after a stop.
    EXPECT_EQ(log.events, std::vector<std::string>{"create customers"});
    EXPECT_EQ(log.rows["customers"].size(), 3u);
    EXPECT_TRUE(c.finished);
    EXPECT_TRUE(presenter.shown.empty());

    converter.reset();
    log = fake_dest_log();
    fake_convertor& before = make();
    // A stop asked before the run starts leaves the destination untouched.
    before.request_stop();
    before();
    EXPECT_EQ(before.run_result, vxo_run_result::stopped);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(conversion_loop, fewer_or_more_rows_than_counted_are_all_converted) {
    // The counted row totals are wrong both ways, 3 for 10 rows and 50 for 2; every actual row is
    // still copied, and no error is raised for the mismatch.
    source->data["customers"].counted = 3;
    source->data["orders"].counted = 50;
    fake_convertor& c = make();
    c();
    EXPECT_EQ(log.rows["customers"].size(), 10u);
    EXPECT_EQ(log.rows["orders"].size(), 2u);
    EXPECT_TRUE(presenter.shown.empty());
}

}  // namespace
namespace {
// Tests run with VXO_TRACE set keep the trace log of the run (a debugging aid).
const std::unique_ptr<tk_trace_logger> test_logger(tk_trace_logger::from_environment());
}  // namespace
