// The conversion run and the objects that are not tables: views created after the tables and
// foreign keys, every other object told as not converted, and what the agent prints of them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "error_handler.h"
#include "fake_db.h"
#include "fake_view_translator.h"
#include "recording_presenter.h"
#include "tk_error_converter.h"
#include "vexo_convertor.h"

namespace {

// A destination that refuses the statements naming `refuse`, as the server would.
class refusing_dest_db : public fake_dest_db {
public:
    // An empty `refuse` means every statement goes through to the base fake destination.
    refusing_dest_db(fake_dest_log& log, int32_t mode, std::string refuse)
        : fake_dest_db(log, mode), refuse_(std::move(refuse)) {}
    // A statement holding `refuse_` anywhere throws the server's 'doesn't exist' error, code 1146,
    // instead of reaching the log. The emptiness test matters because finding an empty string
    // matches at position 0 of every statement. With `refuse` set to "`customers` WHERE", only the
    // statement of a view that reads customers with a WHERE is thrown.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override {
        if (!refuse_.empty() && statement.find(refuse_) != std::string::npos)
            throw sql_exception("Table 'shop.gone' doesn't exist", 1146);
        return fake_dest_db::query(statement);
    }

private:
    std::string refuse_;
};

// Convertor run against fakes. Its destination is a refusing_dest_db writing into the fixture's
// shared log, and its source is a fresh copy of the fixture's fake source each time one is opened.
class objects_convertor : public vexo_convertor {
public:
    objects_convertor(fake_source_db& source, fake_dest_log& log)
        : vexo_convertor(vxo_front_end::agent), source_(source), log_(log) {}
    std::unique_ptr<udb_database> get_dest_base() override {
        // Mode 0 maps to overwrite and every other mode to keep, which the tests see as CREATE OR
        // REPLACE VIEW versus plain CREATE VIEW. `refuse` is read when the destination is made, so
        // it must be set before the run.
        return std::make_unique<refusing_dest_db>(log_, mode == 0 ? udb_mode_overwrite : udb_mode_keep, refuse);
    }
    std::string refuse;

protected:
    // Only data and tables go through the constructor, so the relationships and objects are copied
    // separately. Without them the run would see no foreign key and no views.
    std::unique_ptr<udb_database> open_source_db(const std::string&) override {
        auto copy = std::make_unique<fake_source_db>(source_.data, source_.tables);
        copy->relationships = source_.relationships;
        copy->objects = source_.objects;
        return copy;
    }

private:
    // Held by reference: the fixture declares source and log before the convertor, so they outlive
    // it.
    fake_source_db& source_;
    fake_dest_log& log_;
};

// Every object event as a line.
class object_events : public run_observer {
public:
    std::vector<std::string> lines;
    // Names the view by schema and name, so two views named alike in different schemas stay apart
    // in the expected lines.
    void view_created(const udb_object& view, const std::string& dest_name) override {
        lines.push_back("created " + view.schema + "." + view.name + " as " + dest_name);
    }
    // Prefixes the kind name, which is how the expected lines tell a view from a procedure,
    // trigger or synonym.
    void object_not_converted(const udb_object& object, const std::string& reason) override {
        lines.push_back(std::string(udb_object_kind_name(object.kind)) + " " + object.schema + "." + object.name +
                        ": " + reason);
    }
};

// Every table gets one row of the values 1 and 2, so the columns given must number two.
fake_table_data table_of(std::vector<fake_column> columns) {
    fake_table_data data;
    data.columns = std::move(columns);
    data.rows.push_back({ole_variant(1), ole_variant(2)});
    return data;
}

// The definition starts "CREATE VIEW name AS ", which the fake translator splits at the first " AS
// ". The schema does not appear in it.
udb_object view(const std::string& schema, const std::string& name, const std::string& select) {
    return {udb_object_kind::view, schema, name, "", "CREATE VIEW " + name + " AS " + select};
}

class views_loop : public testing::Test {
protected:
    void SetUp() override {
        // Points XDG_CONFIG_HOME at a folder under the test's temp dir, overwriting any value
        // already set.
        setenv("XDG_CONFIG_HOME", (testing::TempDir() + "views_loop_cfg").c_str(), 1);
        // Adds the MySQL messages to the OLE DB ones the handler was built with.
        handler.load_err_map(tk_mysql_messages());
        // "order details" is no name the old rule takes; "orders" is both a table and a view.
        source.data = {{"customers", table_of({{"id", VT_I4}, {"region", VT_I4}})},
                       {"orders", table_of({{"id", VT_I4}, {"customer", VT_I4}})}};
        source.tables = {"customers", "orders"};
        // The foreign key from orders.customer to customers.id gives the log its "fk " event.
        // statements_after_tables takes that event as the point after which views may be created.
        source.relationships.push_back(udb_relationship("FK_o_c", "", "orders", "customers", {"customer"}, {"id"}, ""));
        // rpt.orders reads rpt.big, which comes after it, so the run must reorder them. sounds is
        // refused by the translator and on_archive reads a table outside `tables`. The procedure,
        // trigger and synonym each become a note.
        source.objects = {
            view("rpt", "orders", "SELECT * FROM {dbo.orders} JOIN {rpt.big}"),
            {udb_object_kind::procedure, "dbo", "uspGetBill", "", "CREATE PROCEDURE uspGetBill AS SELECT 1"},
            view("rpt", "big", "SELECT * FROM {customers} WHERE id > 1"),
            view("dbo", "sounds", "SELECT soundex(x) FROM {customers}"),
            view("dbo", "on_archive", "SELECT * FROM {archive}"),
            {udb_object_kind::trigger, "dbo", "trg_orders", "dbo.orders", "CREATE TRIGGER ..."},
            {udb_object_kind::synonym, "dbo", "clients", "", ""},
        };
        converter = std::make_unique<objects_convertor>(source, log);
        converter->events.add(events);
        converter->src = "shop";
        converter->dest = "shop";
        converter->tables = {"customers", "orders"};
        // Mode 0 makes the destination overwrite, so views are created with CREATE OR REPLACE.
        converter->mode = 0;
        converter->tab_def = false;
        converter->skip_idx = false;
        converter->view_translator = fake_translate_view;
        // A server recent enough for views; the last test shows which older versions get none.
        converter->mysql.set_server_version(sql_pack_version(10, 11, 6));
    }
    // Walks the log in order, marks the first "fk " event, and fails the test for any CREATE query
    // logged before it. Each CREATE is returned without its "query " prefix, so "query CREATE VIEW
    // `big` ..." becomes "CREATE VIEW `big` ...".
    std::vector<std::string> statements_after_tables() const {
        std::vector<std::string> found;
        bool keys_done = false;
        for (const std::string& event : log.events) {
            if (event.rfind("fk ", 0) == 0) keys_done = true;
            if (event.rfind("query CREATE", 0) == 0) {
                EXPECT_TRUE(keys_done) << event;
                found.push_back(event.substr(6));
            }
        }
        return found;
    }

    recording_presenter presenter;
    error_handler handler{tk_oledb_messages(), presenter};
    fake_source_db source{{}, {}};
    fake_dest_log log;
    object_events events;
    // Declared last, so it is destroyed before the source, log and observers it refers to.
    std::unique_ptr<objects_convertor> converter;
};

TEST_F(views_loop, views_follow_the_foreign_keys_and_every_other_object_is_a_note) {
    // A second observer that prints each event to standard output, captured below to check the
    // wording.
    run_console_lines console;
    converter->events.add(console);
    testing::internal::CaptureStdout();
    (*converter)();
    const std::string out = testing::internal::GetCapturedStdout();

    // The view "rpt.orders" cannot take the table's name; it reads the view "big" created before it.
    EXPECT_EQ(statements_after_tables(),
              (std::vector<std::string>{
                  "CREATE OR REPLACE VIEW `big` AS SELECT * FROM `customers` WHERE id > 1",
                  "CREATE OR REPLACE VIEW `orders00000` AS SELECT * FROM `orders` JOIN `big`",
              }));
    // Created views come first, then the refused views, then the other objects in source order,
    // although the procedure precedes rpt.big in the source.
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "created rpt.big as big",
                                "created rpt.orders as orders00000",
                                "view dbo.sounds: the function 'soundex' has no equivalent",
                                "view dbo.on_archive: it reads 'archive', which this run does not convert",
                                "procedure dbo.uspGetBill: its T-SQL code is not translated",
                                "trigger dbo.trg_orders: its T-SQL code is not translated",
                                "synonym dbo.clients: the server has no synonyms",
                            }));
    // The printed lines must appear together, in this order, somewhere in the output.
    EXPECT_NE(out.find("Created view rpt.big\n"
                       "Created view rpt.orders (named 'orders00000')\n"
                       "The view 'dbo.sounds' is not converted: the function 'soundex' has no equivalent.\n"
                       "The view 'dbo.on_archive' is not converted: it reads 'archive', which this run does not "
                       "convert.\n"
                       "The procedure 'dbo.uspGetBill' is not converted.\n"
                       "The trigger 'dbo.trg_orders' is not converted.\n"
                       "The synonym 'dbo.clients' is not converted.\n"),
              std::string::npos)
        << out;
    // Notes, not errors: the run is complete and the handler heard of nothing.
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_TRUE(presenter.collected.empty());
}

TEST_F(views_loop, a_view_the_server_refuses_takes_the_views_reading_it_along) {
    // Only rpt.big's statement has "`customers` WHERE", so the server refuses it alone.
    // rpt.orders, which reads it, follows it as not converted.
    converter->refuse = "`customers` WHERE";
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    // The reason carries the server's own message from the thrown exception.
    EXPECT_EQ(events.lines[0], "view rpt.big: the server refused it: Table 'shop.gone' doesn't exist");
    EXPECT_EQ(events.lines[1], "view rpt.orders: it reads the view 'rpt.big', which is not converted");
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(views_loop, modes_and_old_servers) {
    // A run that keeps or adds to existing tables creates views, never replacing what is there.
    converter->mode = 2;
    (*converter)();
    // Mode 2 maps to keep, so the views come as plain CREATE VIEW.
    EXPECT_EQ(statements_after_tables(), (std::vector<std::string>{
                                             "CREATE VIEW `big` AS SELECT * FROM `customers` WHERE id > 1",
                                             "CREATE VIEW `orders00000` AS SELECT * FROM `orders` JOIN `big`",
                                         }));
    // The fixture is shared by the runs of this test, so the log and lines of the first run are
    // cleared.
    log.events.clear();
    events.lines.clear();
    // A table named big already exists in the destination. Under keep, the view is not created,
    // and neither is rpt.orders, which reads it.
    log.existing["big"] = {{"id", VT_I4}};
    converter->mode = 3;
    (*converter)();
    EXPECT_TRUE(statements_after_tables().empty());
    EXPECT_EQ(events.lines[0], "view rpt.big: the destination has a table or view 'big' already, which is kept");
    EXPECT_EQ(events.lines[1], "view rpt.orders: it reads the view 'rpt.big', which is not converted");

    // Servers before those that keep every type get no view, and no statement for one.
    for (uint32_t version : {sql_ver_4_1_1, sql_ver_5_5_3}) {
        SCOPED_TRACE(version);
        log.events.clear();
        // Cleared so the overwriting run does not meet the big left by the earlier step.
        log.existing.clear();
        events.lines.clear();
        converter->mode = 0;
        converter->mysql.set_server_version(version);
        (*converter)();
        EXPECT_TRUE(statements_after_tables().empty());
        // All seven objects are noted and none created; the first line is the first object in
        // source order.
        EXPECT_EQ(events.lines.size(), 7u);
        EXPECT_EQ(events.lines[0],
                  std::string("view rpt.orders: ") + (version == sql_ver_4_1_1 ? "the server has no views"
                                                                               : "views are created for servers from "
                                                                                 "MySQL 5.6.4 on"));
    }
}

}  // namespace
