// The views of a run: the order they are created in, the names they read, and the reason each
// view that is not created gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_view_translator.h"
#include "ole_types.h"
#include "sql_views.h"
#include "t_ftd.h"

namespace {

// An empty select gives an empty definition, which the conversion reports as not visible.
udb_object view(const std::string& schema, const std::string& name, const std::string& select) {
    return {udb_object_kind::view, schema, name, "", select.empty() ? "" : "CREATE VIEW " + name + " AS " + select};
}

// Source owner and name, destination name, and no known columns.
sql_view_table table(const std::string& owner, const std::string& name, const std::string& dest) {
    return {owner, name, dest, {}};
}

// Context for MariaDB 10.11.6 with the braced fake translator and the given tables.
sql_views_context context_of(std::vector<sql_view_table> tables) {
    sql_views_context context;
    context.dialect = sql_dialect::of_version(sql_pack_version(10, 11, 6), true);
    context.tables = std::move(tables);
    context.translate = fake_translate_view;
    return context;
}

// Each step as "name: statement" or "name: not converted: reason"; `created` gets each statement run.
std::vector<std::string> run(const std::vector<udb_object>& objects, const sql_views_context& context,
                             std::vector<std::string>* created = nullptr, const std::string& refuse = "") {
    std::vector<std::string> shown;
    // Called for each view the conversion decides to create. An empty return means created; any
    // other text is the server's refusal and becomes the step's reason. Only the view named
    // `refuse` is refused, and with the default empty `refuse` none of these named views is.
    auto create = [&](const sql_view_step& step) -> std::string {
        if (created) created->push_back(step.statement);
        return step.view.name == refuse ? "Table 'shop.x' doesn't exist" : "";
    };
    // One step per view, in the order the conversion settles on; objects of other kinds give no
    // step.
    for (const sql_view_step& step : sql_convert_views(objects, context, create))
        shown.push_back(udb_object_full_name(step.view) + ": " +
                        (step.converted ? step.statement : "not converted: " + step.reason));
    return shown;
}

TEST(sql_views, a_view_comes_after_the_views_it_reads) {
    const std::vector<udb_object> objects = {
        view("dbo", "top", "SELECT * FROM {mid} JOIN {dbo.lone}"),
        {udb_object_kind::procedure, "dbo", "p", "", "CREATE PROCEDURE p AS SELECT 1"},
        view("dbo", "mid", "SELECT id FROM {customers}"),
        view("dbo", "lone", "SELECT id FROM {orders}"),
    };
    // orders has no owner and the destination name orders_1, so {orders} is written `orders_1`.
    sql_views_context context = context_of({table("dbo", "customers", "customers"), table("", "orders", "orders_1")});
    std::vector<std::string> created;
    // mid and lone come before top, which reads both. The procedure gives no step, hence three
    // statements from four objects.
    EXPECT_EQ(run(objects, context, &created), (std::vector<std::string>{
                                                   "dbo.mid: CREATE VIEW `mid` AS SELECT id FROM `customers`",
                                                   "dbo.lone: CREATE VIEW `lone` AS SELECT id FROM `orders_1`",
                                                   "dbo.top: CREATE VIEW `top` AS SELECT * FROM `mid` JOIN `lone`",
                                               }));
    EXPECT_EQ(created.size(), 3u);

    // The run's names rule names the views (a backtick doubled when quoted), and a view reading
    // another reads it under that name; a run that replaces the destination's contents replaces.
    context.replace = true;
    // Every view gets its name plus "`v". Quoting doubles the backtick, so top becomes `top``v`,
    // and top reads mid and lone under their claimed names.
    context.claim_name = [](const udb_object& object) { return object.name + "`v"; };
    EXPECT_EQ(run(objects, context)[2],
              "dbo.top: CREATE OR REPLACE VIEW `top``v` AS SELECT * FROM `mid``v` JOIN `lone``v`");

    // A view's own column list is quoted into its statement.
    const udb_object listed{udb_object_kind::view, "dbo", "pairs", "",
                            "CREATE VIEW pairs (a, b`c) AS SELECT id, id FROM {customers}"};
    // The column list a, b`c is quoted as `a`, `b``c`.
    EXPECT_EQ(run({listed}, context_of({table("dbo", "customers", "customers")}))[0],
              "dbo.pairs: CREATE VIEW `pairs` (`a`, `b``c`) AS SELECT id, id FROM `customers`");
}

TEST(sql_views, a_table_s_columns_under_their_destination_names_and_kinds) {
    // A plan for a destination table order_lines with three columns; note_ is the destination name
    // of the source column note$.
    udb_table_plan plan;
    plan.name = "order_lines";
    plan.schema.push_back(std::make_unique<t_ftd>(0, "id", VT_I4, true, true));
    plan.schema.push_back(std::make_unique<t_ftd>(40, "note_", VT_BSTR, false, false));
    plan.schema.push_back(std::make_unique<t_ftd>(0, "at", VT_DATE, false, false));
    plan.column_map.add("note$", "note_");
    // The source name order lines differs from the plan's name, and dest follows the plan.
    const sql_view_table table = sql_view_table_of("dbo", "order lines", plan);
    EXPECT_EQ(table.dest, "order_lines");
    ASSERT_EQ(table.columns.size(), 3u);
    // Each column pairs its source name with its destination column, found through the column map.
    EXPECT_EQ(table.columns[1].first, "note$");
    EXPECT_EQ(table.columns[1].second.name, "note_");
    // A string column of size 40 is described as nvarchar(40); the integer and date columns as int
    // and datetime.
    EXPECT_EQ(table.columns[1].second.type.describe(), "nvarchar(40)");
    EXPECT_EQ(table.columns[0].second.type.describe(), "int");
    EXPECT_EQ(table.columns[2].second.type.describe(), "datetime");
}

TEST(sql_views, an_unqualified_name_is_the_view_s_schema_first_then_dbo) {
    // Regions exists in dbo and in sales under different destination names; Reps exists only in
    // sales.
    const sql_views_context context = context_of({
        table("dbo", "Regions", "Regions"),
        table("sales", "Regions", "sales_Regions"),
        table("sales", "Reps", "Reps"),
    });
    // Each case gives the quoted destination name the view should read, or null when the view must
    // be refused. sales.a finds sales' Regions, hr.d falls back to dbo's whatever its case, and
    // hr.e finds Reps in neither hr nor dbo.
    struct {
        udb_object view;
        const char* reads;
    } cases[] = {
        {view("sales", "a", "SELECT * FROM {Regions}"), "`sales_Regions`"},
        {view("dbo", "b", "SELECT * FROM {Regions}"), "`Regions`"},
        {view("sales", "c", "SELECT * FROM {dbo.Regions}"), "`Regions`"},
        {view("hr", "d", "SELECT * FROM {REGIONS}"), "`Regions`"},  // not in hr: dbo's, case ignored
        {view("hr", "e", "SELECT * FROM {Reps}"), nullptr},         // neither in hr nor in dbo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view.name);
        const std::vector<std::string> shown = run({c.view}, context);
        ASSERT_EQ(shown.size(), 1u);
        if (c.reads)
            EXPECT_EQ(shown[0], c.view.schema + "." + c.view.name + ": CREATE VIEW `" + c.view.name +
                                    "` AS SELECT * FROM " + c.reads);
        else
            EXPECT_EQ(shown[0], "hr.e: not converted: it reads 'Reps', which this run does not convert");
    }
}

TEST(sql_views, a_view_is_not_created_when_what_it_reads_is_not) {
    // Each failure carries over to the views reading the failed one. on_archive reads a table
    // outside the context, sounds is refused by the translator, hidden has no definition, and
    // refused fails at the server. ping and pong read each other, so neither can come first.
    const std::vector<udb_object> objects = {
        view("dbo", "on_archive", "SELECT * FROM {dbo.archive}"),
        view("dbo", "on_on_archive", "SELECT * FROM {on_archive}"),
        view("dbo", "sounds", "SELECT soundex(name) FROM {customers}"),
        view("dbo", "hidden", ""),
        view("dbo", "refused", "SELECT * FROM {customers}"),
        view("dbo", "on_refused", "SELECT * FROM {refused}"),
        view("dbo", "ping", "SELECT * FROM {pong}"),
        view("dbo", "pong", "SELECT * FROM {ping}"),
    };
    std::vector<std::string> created;
    // pong is reported before ping, each naming the other as the view not converted.
    EXPECT_EQ(run(objects, context_of({table("dbo", "customers", "customers")}), &created, "refused"),
              (std::vector<std::string>{
                  "dbo.on_archive: not converted: it reads 'dbo.archive', which this run does not convert",
                  "dbo.on_on_archive: not converted: it reads the view 'dbo.on_archive', which is not converted",
                  "dbo.sounds: not converted: the function 'soundex' has no equivalent",
                  "dbo.hidden: not converted: its definition is not visible",
                  "dbo.refused: not converted: Table 'shop.x' doesn't exist",
                  "dbo.on_refused: not converted: it reads the view 'dbo.refused', which is not converted",
                  "dbo.pong: not converted: it reads the view 'dbo.ping', which is not converted",
                  "dbo.ping: not converted: it reads the view 'dbo.pong', which is not converted",
              }));
    // Only refused reached the create callback; every other view was stopped before any statement
    // ran.
    EXPECT_EQ(created, (std::vector<std::string>{"CREATE VIEW `refused` AS SELECT * FROM `customers`"}));
}

TEST(sql_views, only_servers_that_keep_every_type_get_views) {
    // An empty text means the version gets views. Version 0 is treated like a server without
    // views, and 5.5.3 is told the first version that gets them.
    struct {
        uint32_t version;
        const char* refused;
    } cases[] = {
        {0, "the server has no views"},
        {sql_ver_4_1_1, "the server has no views"},
        {sql_ver_5_5_3, "views are created for servers from MySQL 5.6.4 on"},
        {sql_ver_5_6_4, ""},
        {sql_pack_version(10, 11, 6), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(sql_views_refused(sql_dialect::of_version(c.version, true)), c.refused);
    }
}

}  // namespace

// The real translator reads a view twice: once to find what it reads, once to make it. Both
// readings know the kinds of value of the converted tables' columns, so an operator that needs
// them ('*' between a smallint and a money column) does not refuse the view.
TEST(sql_views, operators_between_table_columns_keep_their_kinds_when_the_view_is_first_read) {
    // A table whose Quantity is a 16-bit integer and UnitPrice a currency column, the kinds the
    // multiplication needs.
    udb_table_plan plan;
    plan.name = "Order Details";
    plan.schema.push_back(std::make_unique<t_ftd>(0, "OrderID", VT_I4, true, false));
    plan.schema.push_back(std::make_unique<t_ftd>(0, "Quantity", VT_I2, true, false));
    plan.schema.push_back(std::make_unique<t_ftd>(0, "UnitPrice", VT_CY, true, false));
    // The table's columns come from the plan, so the translator knows their kinds when it reads
    // the view.
    sql_views_context context = context_of({sql_view_table_of("sales", "Order Details", plan)});
    // The real translator replaces the fake for this test.
    context.translate = tsql_translate_view;
    const udb_object totals{udb_object_kind::view, "sales", "OrderTotals", "",
                            "CREATE VIEW sales.OrderTotals AS SELECT d.OrderID, SUM(d.Quantity * d.UnitPrice) AS "
                            "Total FROM sales.[Order Details] d GROUP BY d.OrderID"};
    // sales.[Order Details] resolves to the plan's destination name, and the alias d and every
    // column are backticked.
    EXPECT_EQ(run({totals}, context),
              std::vector<std::string>{"sales.OrderTotals: CREATE VIEW `OrderTotals` AS SELECT `d`.`OrderID`, "
                                       "SUM(`d`.`Quantity` * `d`.`UnitPrice`) AS `Total` FROM `Order Details` AS `d` "
                                       "GROUP BY `d`.`OrderID`"});
}
