// Saves a picture of every page and dialog of the wizard into the folder given on the command
// line (the build's `screenshots` target runs it on the offscreen platform; under Xvfb it works
// the same). The pages run over an engine without servers, filled with sample names.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <string>
#include <thread>

#include "error_handler.h"
#include "wait_dialog.h"
#include "wizard_dialogs.h"
#include "wizard_test_support.h"

namespace {

// Destination folder for every picture, taken from the command line in main before anything is
// saved.
QString folder;
// Number of pictures written, printed as the last line of output.
int saved = 0;

// The repaint and event processing make the grab show text and page changes made just before the
// call. A picture that cannot be written ends the program with status 1, so a run never leaves an
// incomplete set behind while reporting success. Each written path is printed on its own line.
void save(QWidget* widget, const char* name) {
    widget->repaint();
    QCoreApplication::processEvents();
    QString path = folder + "/" + name + ".png";
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
    ++saved;
}

// Shows the dialog and waits 50 ms so it is laid out and painted before the grab, then hides it so
// the next dialog appears alone.
void save_dialog(QDialog& dialog, const char* name) {
    dialog.show();
    QTest::qWait(50);
    save(&dialog, name);
    dialog.hide();
}

}  // namespace

// Exits with status 2 when the argument count is wrong, before any window is created.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    fake_engine engine;
    // Sample names that stand in for a server's databases and tables; the pages list these instead
    // of asking a server.
    engine.databases = {"master", "model", "Northwind", "pubs", "shop", "tempdb"};
    engine.tables = {"Categories", "Customers", "Order Details", "Orders",    "Products",
                     "Regions",    "Shipments", "Stock",         "Suppliers", "Warehouses"};
    wizard_harness wizard(engine);
    wizard.start();
    wizard_shell& shell = wizard.shell();
    // A fixed 640 by 480 window, so the pictures have the same size from one run to the next.
    shell.resize(640, 480);
    QTest::qWait(50);

    save(&shell, "01-welcome");
    wizard.next();
    wizard.ctrl<QRadioButton>(104, 1330)->click();
    wizard.ctrl<QLineEdit>(104, 1014)->setText("mssql.example.com,1433");
    wizard.ctrl<QLineEdit>(104, 1012)->setText("sa");
    wizard.ctrl<QLineEdit>(104, 1013)->setText("secret");
    save(&shell, "02-mssql-connection");
    wizard.next();
    wizard.ctrl<QRadioButton>(123, 1330)->click();
    wizard.ctrl<QLineEdit>(123, 1014)->setText("mysql.example.com");
    wizard.ctrl<QLineEdit>(123, 1015)->setText("3306");
    wizard.ctrl<QLineEdit>(123, 1012)->setText("convert");
    save(&shell, "03-mysql-connection");
    wizard.next();
    // Selects the fifth database so that the databases page is shown with a selection.
    wizard.ctrl<QListWidget>(106, 1317)->setCurrentRow(4);
    save(&shell, "05-databases");
    wizard.next();
    auto* available = wizard.ctrl<QListWidget>(122, 1317);
    // Going from the highest row down keeps the later picks at their rows, even if each click
    // takes the picked row out of the list. With the names in the order given above, rows 3, 1 and
    // 0 are Orders, Customers and Categories, the three tables the scripted run reports.
    for (int pick : {3, 1, 0}) {
        available->setCurrentRow(pick);
        wizard.ctrl<QPushButton>(122, 1101)->click();
    }
    save(&shell, "06-tables");

    // Atomic because the scripted conversion polls it while the main thread waits and takes the
    // progress picture. If the conversion ran on the main thread, that poll would never end.
    std::atomic<bool> release{false};
    // Emits the events of a three-table run: two clean tables, one with a rejected row, views and
    // a procedure, then verification. This fills the progress, error and finish pages.
    engine.conversion = [&](vexo_convertor& converter) {
        run_events& events = converter.events;
        events.run_started("Northwind", 3);
        events.phase_started(run_phase::plan);
        events.run_planned({{"Categories", "dbo", "Categories", 8, 4200},
                            {"Customers", "dbo", "Customers", 91, 268},
                            {"Orders", "dbo", "Orders", 830, 190}});
        events.phase_started(run_phase::tables);
        events.table_started("Categories", 8);
        events.changed("Categories",
                       {"column 'RowGuid'",
                        "(uniqueidentifier) is BINARY(16): each value is its 16 bytes in the order its text "
                        "writes them (HEX() gives its 32 digits back)",
                        udb_notice_kind::type, true});
        events.rows_handled("Categories", 8, 8 * 4200);
        events.rows_written("Categories", 8);
        events.table_finished("Categories", {8, 8, 0, 0.05});
        events.table_started("Customers", 91);
        events.rows_handled("Customers", 91, 91 * 180);
        events.rows_written("Customers", 91);
        events.table_finished("Customers", {91, 91, 0, 0.21});
        // Counters set on the converter itself, besides the events: table 1 of 3, record 412 of
        // 830.
        converter.table_count = 3;
        converter.table_index = 1;
        converter.table_records = 830;
        converter.record_no = 412;
        converter.set_cur_table("Orders");
        events.table_started("Orders", 830);
        // A refused row: the user is asked whether to go on.
        events.row_rejected({"Orders", 412, 0x400000 | 1062, "23000", "Duplicate entry '10248' for key 'PRIMARY'",
                             tk_error_class::duplicate_key});
        // Raises the Continue/Abort dialog named "115", which the handler registered below
        // captures and answers.
        error_handler::instance().report(error_handler::record_context("Orders", 412),
                                         tk_exception("Duplicate entry '10248' for key 'PRIMARY'", 0), 0);
        // A rate to show under the bar.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // Across the 700 ms wait the record number moves from 412 to 610, so 198 records, about
        // 280 a second.
        converter.record_no = 610;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        events.rows_handled("Orders", 830, 830 * 150);
        events.rows_written("Orders", 829);
        // Orders ends with 830 read, 829 written and 1 rejected, matching the refused row above.
        events.table_finished("Orders", {830, 829, 1, 0.64});
        events.phase_started(run_phase::foreign_keys);
        events.phase_started(run_phase::views);
        // What is not a table: a view made, one that could not be, a procedure.
        events.view_created({udb_object_kind::view, "dbo", "Invoices", "", "CREATE VIEW ..."}, "Invoices");
        events.object_not_converted({udb_object_kind::view, "dbo", "Sales Totals", "", "CREATE VIEW ..."},
                                    "common table expressions are not supported");
        events.object_not_converted({udb_object_kind::procedure, "dbo", "CustOrderHist", "", ""},
                                    "procedures are not converted");
        // The comparison of each table with its copy ("Verify the copy").
        events.phase_started(run_phase::verification);
        events.table_verified({"Customers", "Customers", 91, 91, true, true, "", ""});
        // The one failed comparison, so the finish page shows a difference next to two matching
        // tables.
        events.table_verified(
            {"Orders", "Orders", 830, 829, true, false, "OrderID=10248",
             "the copy differs: source 830 rows, destination 829 rows; first difference at key OrderID=10248 "
             "(missing in the destination)"});
        events.table_verified({"Categories", "Categories", 8, 8, true, true, "", ""});
        events.run_finished(true);
    };
    // Registered before the run starts, since the dialog opens during it. Button "2" lets the
    // conversion go on.
    wiz_when_dialog("115", [](QDialog* dialog) {
        QTest::qWait(50);
        save(dialog, "09-error-continue");
        dialog->findChild<QPushButton*>("2")->click();
    });
    wizard.next();
    // Long enough for the 700 ms pause to pass, so the progress picture has a rate to show.
    QTest::qWait(1600);
    save(&shell, "07-progress");
    release = true;
    // Page 116 is the finish page; it is reached only after release lets the conversion end.
    wizard.wait_until([&] { return wizard.current() == 116; });
    save(&shell, "08-finish-with-errors");
    // The page grows with the window: a larger one shows every row of its lists.
    shell.resize(1000, 720);
    QTest::qWait(50);
    save(&shell, "13-finish-large-window");
    // Back to the usual size, so the remaining pictures match the earlier ones.
    shell.resize(640, 480);

    // The dump scenario's format page, in a second run over the same settings.
    wizard.restart();
    // restart builds a new shell, which needs the fixed size again.
    wizard.shell().resize(640, 480);
    // Choosing button 1330 on the welcome page takes the dump path, which leads to the format page
    // instead of the MySQL connection page.
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    wizard.next();
    wizard.next();
    save(&wizard.shell(), "04-dump-format");

    // The remaining dialogs are built directly, outside the page flow, only to be pictured.
    overwrite_dlg2 overwrite(1014,
                             "The destination database already exists. Select one of the\noptions below. Click "
                             "'Help' button for more information.");
    save_dialog(overwrite, "10-overwrite");
    dlg_error_ex internal("Internal error: \ncode=675f77697a5f70675c313232");
    save_dialog(internal, "11-internal-error");
    wait_dialog waiting(&wizard.shell());
    waiting.step();
    save_dialog(waiting, "12-waiting");
    std::printf("%d pictures\n", saved);
    return 0;
}
