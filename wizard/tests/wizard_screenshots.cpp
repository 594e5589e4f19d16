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

QString folder;
int saved = 0;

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

void save_dialog(QDialog& dialog, const char* name) {
    dialog.show();
    QTest::qWait(50);
    save(&dialog, name);
    dialog.hide();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    fake_engine engine;
    engine.databases = {"master", "model", "Northwind", "pubs", "shop", "tempdb"};
    engine.tables = {"Categories", "Customers", "Order Details", "Orders",    "Products",
                     "Regions",    "Shipments", "Stock",         "Suppliers", "Warehouses"};
    wizard_harness wizard(engine);
    wizard.start();
    wizard_shell& shell = wizard.shell();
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
    wizard.ctrl<QListWidget>(106, 1317)->setCurrentRow(4);
    save(&shell, "05-databases");
    wizard.next();
    auto* available = wizard.ctrl<QListWidget>(122, 1317);
    for (int pick : {3, 1, 0}) {
        available->setCurrentRow(pick);
        wizard.ctrl<QPushButton>(122, 1101)->click();
    }
    save(&shell, "06-tables");

    std::atomic<bool> release{false};
    engine.conversion = [&](vexo_convertor& converter) {
        converter.table_count = 3;
        converter.table_index = 1;
        converter.table_records = 830;
        converter.record_no = 412;
        converter.set_cur_table("Orders");
        error_handler::instance().handle(tk_exception("Duplicate entry '10248' for key 'PRIMARY'", 0), 0);
        // A rate to show under the bar.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        converter.record_no = 610;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The comparison of each table with its copy ("Verify the copy").
        converter.events.table_verified({"Customers", "Customers", 91, 91, true, true, "", ""});
        converter.events.table_verified(
            {"Orders", "Orders", 830, 829, true, false, "OrderID=10248",
             "the copy differs: source 830 rows, destination 829 rows; first difference at key OrderID=10248 "
             "(missing in the destination)"});
        // What is not a table: a view made, one that could not be, a procedure.
        converter.events.view_created({udb_object_kind::view, "dbo", "Invoices", "", "CREATE VIEW ..."}, "Invoices");
        converter.events.object_not_converted({udb_object_kind::view, "dbo", "Sales Totals", "", "CREATE VIEW ..."},
                                              "common table expressions are not supported");
        converter.events.object_not_converted({udb_object_kind::procedure, "dbo", "CustOrderHist", "", ""},
                                              "procedures are not converted");
    };
    wiz_when_dialog("115", [](QDialog* dialog) {
        QTest::qWait(50);
        save(dialog, "09-error-continue");
        dialog->findChild<QPushButton*>("2")->click();
    });
    wizard.next();
    QTest::qWait(1600);
    save(&shell, "07-progress");
    release = true;
    wizard.wait_until([&] { return wizard.current() == 116; });
    save(&shell, "08-finish-with-errors");

    // The dump scenario's format page, in a second run over the same settings.
    wizard.restart();
    wizard.shell().resize(640, 480);
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    wizard.next();
    wizard.next();
    save(&wizard.shell(), "04-dump-format");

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
