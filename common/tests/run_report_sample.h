// A run report filled from fixed figures, without servers: the report tests and the
// report_screenshot program show it.
#pragma once

#include <string>

#include "run_report.h"

//! Tells `report` a run of six tables: two finished (one with rejected rows), one whose name and
//! a column were replaced, one with a name that is markup, one missing, one that failed; notices
//! of an old server, an error of a foreign key, verifications; a view created, one not, and a
//! procedure.
inline void fill_sample_report(run_report& report) {
    report.set_program("VXOAGENT", "Tessivo 3.3 ");
    report.set_option("source_server", std::string("sqlhost,1433"));
    report.set_option("source_database", std::string("shop"));
    report.set_option("source_login", std::string("sa"));
    report.set_option("destination_kind", std::string("dump"));
    report.set_option("destination", std::string("/tmp/shop.sql"));
    report.set_option("mysql_version", std::string("3.23.44"));
    report.set_option("mode", int64_t{0});
    report.set_option("jobs", int64_t{2});
    report.set_option("tab_def", false);

    report.run_started("shop", 6);
    report.set_tables({"customers", "orders", "line/items", "<script>alert(1)</script>", "archive", "broken"});
    report.table_started("customers", 1200);
    report.table_finished("customers", {1200, 1200, 0, 0.4});

    report.table_started("orders", 250000);
    report.rows_written("orders", 120000);
    for (int64_t record : {17, 90211}) {
        report.row_rejected({"orders", record, 0x400000 | 1062, "23000",
                             "Duplicate entry '" + std::to_string(record) + "' for key 'PRIMARY'",
                             tk_error_class::duplicate_key});
        report.error_collected("orders, record #" + std::to_string(record),
                               "orders, record #" + std::to_string(record) + ": Duplicate entry '" +
                                   std::to_string(record) + "' for key 'PRIMARY'");
    }
    const udb_notice rounded{"column 'placed'",
                             "keeps no fraction of a second on MySQL 3.23.44: its values are rounded to the second",
                             udb_notice_kind::type};
    report.not_converted("orders", rounded);
    report.error_collected("orders", "orders: " + rounded.object + " " + rounded.text);
    report.table_finished("orders", {250000, 249998, 2, 3.2});

    report.table_started("line/items", 5400);
    report.name_replaced("line/items", {"table 'line/items'", "is named 'line_items'", udb_notice_kind::name});
    const udb_notice dropped{"index 'IX_items_note'", "not created: its column 'note' becomes a BLOB or TEXT column",
                             udb_notice_kind::index};
    report.not_converted("line/items", dropped);
    report.error_collected("line/items", "line/items: " + dropped.object + " " + dropped.text);
    report.table_finished("line/items", {5400, 5400, 0, 0.9});

    report.table_started("<script>alert(1)</script>", 3);
    report.table_finished("<script>alert(1)</script>", {3, 3, 0, 0.01});

    report.table_missing("archive");
    report.error_collected("broken", "broken: Table 'broken' already exists");
    report.error_collected("Foreign key 'FK_orders_customers'",
                           "Foreign key 'FK_orders_customers': Can't create foreign key.");

    report.view_created({udb_object_kind::view, "dbo", "big_orders", "", "CREATE VIEW ..."}, "big_orders");
    report.object_not_converted({udb_object_kind::view, "sales", "v<b>", "", "CREATE VIEW ..."},
                                "the function 'soundex' has no equivalent");
    report.object_not_converted({udb_object_kind::procedure, "dbo", "uspGetBill", "", ""},
                                "its T-SQL code is not translated");
    report.set_verification("customers", 1200, 1200, true, "");
    report.set_verification("orders", 250000, 249998, false, "record #17 is missing in the destination");
    report.run_finished(true);
    report.set_outcome(true, 1);
}
