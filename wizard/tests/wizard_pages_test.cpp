// The wizard's pages driven through the real frame on the offscreen platform, over an engine
// that needs no server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui_finish_page.h"
#include "odb_exception.h"
#include "progress_page.h"
#include "sel_file_page.h"
#include "sql_dump_page.h"
#include "sql_exception.h"
#include "tk_error_converter.h"
#include "wizard_dialogs.h"
#include "wizard_test_support.h"

namespace {

// Each test builds a new engine and a harness around it. SetUp starts the wizard, so every test
// begins on the welcome page (103).
class wizard_pages : public ::testing::Test {
protected:
    // `engine` is declared before `wizard`, so it is constructed first and is already alive when
    // the harness receives it.
    wizard_pages() : wizard(engine) {}
    void SetUp() override { wizard.start(); }

    // Welcome -> MS SQL -> (MySQL or dump format) -> databases, along the chosen scenario.
    void go_to_databases(bool direct) {
        // On page 103, radio 1329 selects the direct scenario and 1330 the dump one. Two Nexts
        // reach 123 or 102. A failing ASSERT here only returns from this helper, not from the
        // calling test.
        wizard.ctrl<QRadioButton>(103, direct ? 1329 : 1330)->click();
        wizard.next();
        wizard.next();
        ASSERT_EQ(wizard.current(), direct ? 123 : 102);
        wizard.next();
        ASSERT_EQ(wizard.current(), 106);
    }
    void choose_database(const QString& name, const QString& dest) {
        auto* list = wizard.ctrl<QListWidget>(106, 1317);
        // Exactly one exact match is required. Making it current lets the page fill in its
        // proposed destination; the edit is then overwritten with `dest`.
        auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
        wizard.ctrl<QLineEdit>(106, 1004)->setText(dest);
    }
    // Returns an empty text when no box has been shown, so a comparison fails instead of reading
    // past the end.
    std::string last_box() const { return wizard.boxes.empty() ? std::string() : wizard.boxes.back().text; }

    fake_engine engine;
    wizard_harness wizard;
};

TEST_F(wizard_pages, first_run_defaults) {
    vexo_convertor& converter = wizard.converter();
    EXPECT_TRUE(converter.direct);
    EXPECT_EQ(converter.mysql.port, "3306");
    EXPECT_EQ(wizard.shell().windowTitle().toStdString(), "Tessivo 3.3 ");
    EXPECT_EQ(wizard.current(), 103);
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(103, 1329)->isChecked());
    // Back is disabled on the first page, and Help is visible there.
    EXPECT_FALSE(wizard.shell().button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(wizard.shell().button(QWizard::HelpButton)->isVisible());

    wizard.next();
    ASSERT_EQ(wizard.current(), 104);
    // SQL Server authentication: a trusted login needs a Kerberos ticket few users have here.
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(104, 1330)->isChecked());
    EXPECT_TRUE(wizard.ctrl(104, 1012)->isEnabled());
    // On the MS SQL page, 1329 disables user and password and 1330 enables them again. The test
    // leaves 1329 chosen before moving on.
    wizard.ctrl<QRadioButton>(104, 1329)->click();
    EXPECT_FALSE(wizard.ctrl(104, 1012)->isEnabled());
    EXPECT_FALSE(wizard.ctrl(104, 1013)->isEnabled());
    wizard.ctrl<QRadioButton>(104, 1330)->click();
    EXPECT_TRUE(wizard.ctrl(104, 1012)->isEnabled());
    EXPECT_EQ(wizard.ctrl<QLineEdit>(104, 1013)->echoMode(), QLineEdit::Password);
    wizard.ctrl<QRadioButton>(104, 1329)->click();

    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(123, 1329)->isChecked());
    EXPECT_FALSE(wizard.ctrl(123, 1014)->isEnabled());
    EXPECT_FALSE(wizard.ctrl(123, 1015)->isEnabled());
    wizard.ctrl<QRadioButton>(123, 1330)->click();
    EXPECT_TRUE(wizard.ctrl(123, 1014)->isEnabled());
    EXPECT_TRUE(wizard.ctrl(123, 1015)->isEnabled());
    // On the offscreen platform there may be no focus widget at all, so that case is also
    // accepted.
    EXPECT_TRUE(wizard.ctrl(123, 1015)->hasFocus() || !QApplication::focusWidget());

    // The dump options on the first run.
    const dmp_options& dump = converter.mysql.dump;
    EXPECT_EQ(dump.dmp_line_br, 1);  // Unix line ends
    EXPECT_TRUE(dump.dmp_new_ver && dump.dmp_loc_wri && dump.dmp_ins_com && dump.dmp_ins_tab);
    EXPECT_FALSE(dump.dmp_ins_db || converter.tab_def || converter.skip_idx);
    EXPECT_TRUE(wizard.boxes.empty());
}

TEST_F(wizard_pages, back_and_next_along_the_direct_order) {
    // This is the direct order. On the databases page (step 3) a database must be chosen, or Next
    // would stop there with a message. Next is not pressed on 122, because that would start the
    // conversion.
    const int forward[] = {103, 104, 123, 106, 122};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(wizard.current(), forward[step]);
        if (step == 3) choose_database("shop", "shop");
        if (step < 4) wizard.next();
    }
    // Going back from 122 visits the same pages in reverse and ends on the welcome page.
    for (int step = 4; step > 0; --step) {
        SCOPED_TRACE(step);
        wizard.back();
        ASSERT_EQ(wizard.current(), forward[step - 1]);
    }
    EXPECT_TRUE(wizard.converter().direct);
}

TEST_F(wizard_pages, back_and_next_along_the_dump_order) {
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    const int forward[] = {103, 104, 102, 106, 122};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(wizard.current(), forward[step]);
        if (step == 3) {
            // The browse button (1104) is shown only in the dump scenario. The databases test
            // checks that it is hidden in the direct one.
            EXPECT_TRUE(wizard.ctrl(106, 1104)->isVisible());
            choose_database("shop", QString::fromStdString((wizard.config / "shop.sql").string()));
        }
        if (step < 4) wizard.next();
    }
    EXPECT_FALSE(wizard.converter().direct);
    // The destination label changes with the scenario; this is its text for a dump file.
    EXPECT_EQ(wizard.ctrl<QLabel>(106, 1312)->text().toStdString(), "&Destination dump file path:");
    for (int step = 4; step > 0; --step) {
        SCOPED_TRACE(step);
        wizard.back();
        ASSERT_EQ(wizard.current(), forward[step - 1]);
    }
}

TEST_F(wizard_pages, a_refused_ms_sql_login_keeps_the_page) {
    const std::string not_found =
        "MS SQL Server does not exist or access denied.\nCheck to verify the correct host was given.";
    // The expected text comes from the same message table the page uses, so this case follows that
    // table's wording.
    const std::string refused = tk_error_converter(tk_oledb_messages()).convert(tk_odb_code_base | 0x0E4D);
    ASSERT_FALSE(refused.empty());
    struct refusal {
        const char* what;
        std::function<void()> fail;
        std::string shown;
    } cases[] = {
        {"server not found",
         [] {
             throw odb_exception(odb_e_fail, {{"08001", 0, "[FreeTDS]Unable to connect"}});
         },
         not_found},
        {"login refused",
         [] {
             throw odb_exception(odb_e_auth_failed, {{"28000", 18456, "Login failed"}});
         },
         refused},
        {"unmapped source error",
         [] {
             // A source code without a message of its own is shown as the driver's message text.
             throw odb_exception(0x80040E14, {{"42000", 1, "odd failure"}});
         },
         "odd failure"},
        {"engine error", [] { throw tk_exception("The conversion is not available in this build.", 1); },
         "The conversion is not available in this build."},
    };
    wizard.next();
    ASSERT_EQ(wizard.current(), 104);
    // Each case must show exactly one error box and leave the wizard on 104. After all cases,
    // clearing the hook lets Next reach 123.
    for (const refusal& each : cases) {
        SCOPED_TRACE(each.what);
        engine.mssql_connect = each.fail;
        wizard.boxes.clear();
        wizard.next();
        EXPECT_EQ(wizard.current(), 104);
        ASSERT_EQ(wizard.boxes.size(), 1u);
        EXPECT_EQ(wizard.boxes[0].kind, wizard_shell::box_kind::error);
        EXPECT_EQ(wizard.boxes[0].caption, "Tessivo 3.3 Error");
        EXPECT_EQ(wizard.boxes[0].text, each.shown);
    }
    engine.mssql_connect = nullptr;
    wizard.next();
    EXPECT_EQ(wizard.current(), 123);
}

TEST_F(wizard_pages, a_refused_mysql_login_keeps_the_page) {
    tk_error_converter mysql_map(tk_mysql_messages());
    struct refusal {
        const char* what;
        std::function<void()> fail;
        std::string shown;
        bool help;
    } cases[] = {
        {"access denied", [] { throw sql_exception("Access denied for user 'x'@'localhost'", 1045); },
         mysql_map.convert(tk_sql_code_base | 1045), false},
        {"no server", [] { throw sql_exception("Can't connect", 2003); }, mysql_map.convert(tk_sql_code_base | 2003),
         false},
        {"old protocol", [] { throw sql_exception("Client does not support", 1251 - 2); },
         mysql_map.convert(tk_sql_code_base | 1249), true},
        {"protocol of 4.1.0", [] { throw sql_auth_not_supported_exception(); },
         sql_auth_not_supported_exception().message, true},
        {"bad port", [] { throw tk_exception("Invalid port number", 1); }, "Invalid port number", false},
    };
    // Two Nexts in the direct order reach the MySQL page (123).
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    for (const refusal& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_FALSE(each.shown.empty());
        engine.mysql_connect = each.fail;
        wizard.boxes.clear();
        wizard.helps.clear();
        wizard.next();
        EXPECT_EQ(wizard.current(), 123);
        ASSERT_EQ(wizard.boxes.size(), 1u);
        EXPECT_EQ(wizard.boxes[0].text, each.shown);
        if (each.help) {
            ASSERT_EQ(wizard.helps.size(), 1u);
            EXPECT_TRUE(wizard.helps[0].path().endsWith("/1018.html"));
        } else {
            EXPECT_TRUE(wizard.helps.empty());
        }
    }
}

// Remote settings are stored on Next and shown again on return. Choosing Local and pressing Back
// stores an empty host and port 3306; `mysql` is a reference, so it sees that last store.
TEST_F(wizard_pages, mysql_page_stores_local_and_remote_settings) {
    wizard.next();
    wizard.next();
    wizard.ctrl<QRadioButton>(123, 1330)->click();
    wizard.ctrl<QLineEdit>(123, 1014)->setText("db.example");
    wizard.ctrl<QLineEdit>(123, 1015)->setText("3307");
    wizard.ctrl<QLineEdit>(123, 1012)->setText("conv");
    wizard.ctrl<QLineEdit>(123, 1013)->setText("secret");
    wizard.next();
    const mysql_converter_impl& mysql = wizard.converter().mysql;
    EXPECT_EQ(mysql.host, "db.example");
    EXPECT_EQ(mysql.port, "3307");
    EXPECT_EQ(mysql.user, "conv");
    EXPECT_EQ(mysql.pswd, "secret");
    wizard.back();
    ASSERT_EQ(wizard.current(), 123);
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(123, 1330)->isChecked());
    EXPECT_EQ(wizard.ctrl<QLineEdit>(123, 1014)->text(), "db.example");
    wizard.ctrl<QRadioButton>(123, 1329)->click();
    wizard.back();
    EXPECT_EQ(wizard.current(), 104);
    EXPECT_EQ(mysql.host, "");
    EXPECT_EQ(mysql.port, "3306");
}

// TLS to MySQL: chosen on the page, handed to the converter, and kept for the next run.
TEST_F(wizard_pages, mysql_page_keeps_its_tls_settings_between_runs) {
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    EXPECT_EQ(wizard.ctrl<QComboBox>(123, 1370)->currentIndex(), 0);  // the client library's default
    // Index 3 carries "verify". The authority path is typed with surrounding spaces so that
    // trimming is checked.
    wizard.ctrl<QComboBox>(123, 1370)->setCurrentIndex(3);
    wizard.ctrl<QLineEdit>(123, 1371)->setText(" /etc/ssl/mysql-ca.pem ");
    wizard.next();
    EXPECT_EQ(wizard.converter().mysql.ssl_mode, "verify");
    EXPECT_EQ(wizard.converter().mysql.ssl_ca, "/etc/ssl/mysql-ca.pem");
    EXPECT_EQ(wizard.converter().mysql.security().tls, sql_security::tls_mode::verify);
    wizard.back();
    // restart builds the wizard anew from the saved settings, so the TLS values must come back
    // from there and not from memory.
    wizard.restart();
    EXPECT_EQ(wizard.converter().mysql.ssl_mode, "verify");
    EXPECT_EQ(wizard.converter().mysql.ssl_ca, "/etc/ssl/mysql-ca.pem");
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    EXPECT_EQ(wizard.ctrl<QComboBox>(123, 1370)->currentData().toString().toStdString(), "verify");
    EXPECT_EQ(wizard.ctrl<QLineEdit>(123, 1371)->text().toStdString(), "/etc/ssl/mysql-ca.pem");
}

// Only "shop" exists on the destination. For each of the four modes the converter starts in a
// different mode (3 for mode 0, else 0), so a match shows the dialog chose it. Only mode 0 deletes
// the existing database.
TEST_F(wizard_pages, existing_database_dialog_chooses_each_mode) {
    engine.existing = {"shop"};
    go_to_databases(true);
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        engine.deleted.clear();
        wizard.converter().set_mode(mode == 0 ? 3 : 0);
        choose_database("shop", "shop");
        // The handler is registered before Next, since the dialog named "121" opens during Next.
        // It checks that the first option is preselected, clicks option 1329+mode, then button
        // "1".
        wiz_when_dialog("121", [mode](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Tessivo 3.3  Warning");
            EXPECT_EQ(dialog->findChild<QLabel*>("1320")->text().toStdString(),
                      "The destination database already exists. Select one of the\noptions below. Click 'Help' "
                      "button for more information.");
            EXPECT_TRUE(dialog->findChild<QRadioButton*>("1329")->isChecked());
            dialog->findChild<QRadioButton*>(QString::number(1329 + mode))->click();
            dialog->findChild<QPushButton*>("1")->click();
        });
        wizard.next();
        EXPECT_EQ(wizard.current(), 122);
        EXPECT_EQ(wizard.converter().mode, mode);
        EXPECT_EQ(engine.deleted, mode == 0 ? std::vector<std::string>{"shop"} : std::vector<std::string>{});
        wizard.back();
        ASSERT_EQ(wizard.current(), 106);
    }
    // Cancel keeps the page and the mode.
    wizard.converter().set_mode(2);
    // Button "2" cancels: the page stays and the mode set just before is unchanged.
    wiz_when_dialog("121", [](QDialog* dialog) { dialog->findChild<QPushButton*>("2")->click(); });
    wizard.next();
    EXPECT_EQ(wizard.current(), 106);
    EXPECT_EQ(wizard.converter().mode, 2);
    // A database that does not exist asks nothing and leaves the mode.
    choose_database("pubs", "pubs_copy");
    wizard.next();
    EXPECT_EQ(wizard.current(), 122);
    EXPECT_EQ(wizard.converter().mode, 2);
}

TEST_F(wizard_pages, databases_page_checks_source_and_destination) {
    go_to_databases(true);
    auto* list = wizard.ctrl<QListWidget>(106, 1317);
    // Sorted ignoring case.
    QStringList names;
    for (int row = 0; row < list->count(); ++row) names << list->item(row)->text();
    EXPECT_EQ(names, (QStringList{"master", "Northwind", "pubs", "shop"}));
    EXPECT_FALSE(wizard.ctrl(106, 1104)->isVisible());
    EXPECT_EQ(list->currentRow(), -1);

    wizard.next();
    EXPECT_EQ(last_box(), "You should enter MS SQL database name");
    EXPECT_EQ(wizard.boxes.back().kind, wizard_shell::box_kind::message);
    EXPECT_EQ(wizard.current(), 106);
    // Row 2 is "pubs", and choosing it proposes "pubs" as the destination. Clearing the edit then
    // gives the missing-destination message.
    list->setCurrentRow(2);
    EXPECT_EQ(wizard.ctrl<QLineEdit>(106, 1004)->text(), "pubs");
    wizard.ctrl<QLineEdit>(106, 1004)->clear();
    wizard.next();
    EXPECT_EQ(last_box(), "You should enter MySQL database name");
    EXPECT_EQ(wizard.current(), 106);

    wizard.ctrl<QLineEdit>(106, 1004)->setText("pubs");
    // The two boxes clicked here turn on tab_def and skip_idx, which start off on the first run.
    wizard.ctrl<wiz_check_box>(106, 1228)->click();
    wizard.ctrl<wiz_check_box>(106, 1226)->click();
    wizard.next();
    EXPECT_EQ(wizard.current(), 122);
    EXPECT_EQ(wizard.converter().src, "pubs");
    EXPECT_EQ(wizard.converter().dest, "pubs");
    EXPECT_TRUE(wizard.converter().tab_def);
    EXPECT_TRUE(wizard.converter().skip_idx);
}

// Each visit goes back and forward again so that page 106 reinitialises from the stored src and
// dest. "North" matches "Northwind" by prefix, ignoring case, at row 1. An empty dest fills the
// edit with src, a stored dest fills it with dest, and an unknown src selects row 0 and leaves the
// cleared edit empty.
TEST_F(wizard_pages, databases_page_selects_the_stored_source) {
    vexo_convertor& converter = wizard.converter();
    struct visit {
        const char* src;
        const char* dest;
        int row;
        const char* edit;
    } visits[] = {
        {"North", "", 1, "North"},  // prefix match ignoring case
        {"north", "target", 1, "target"},
        {"gone", "kept", 0, ""},  // no match: first entry, the edit stays as it was
    };
    go_to_databases(true);
    for (const visit& each : visits) {
        SCOPED_TRACE(each.src);
        wizard.back();
        wizard.ctrl<QLineEdit>(106, 1004)->clear();
        converter.src = each.src;
        converter.dest = each.dest;
        wizard.next();
        ASSERT_EQ(wizard.current(), 106);
        EXPECT_EQ(wizard.ctrl<QListWidget>(106, 1317)->currentRow(), each.row);
        EXPECT_EQ(wizard.ctrl<QLineEdit>(106, 1004)->text().toStdString(), each.edit);
    }
}

// In the direct case the proposal keeps only the file name, without folder or extension. Otherwise
// the extension becomes ".sql", or ".sql" is added when there is none. A current text without a
// folder takes the home folder. wiz_browse_result looks for ".sql" anywhere in the path and
// case-sensitively: a folder named ".sql.bak" suppresses the suffix, while ".SQL" still gets
// ".sql" appended.
TEST(wizard_destination, proposals_and_browse) {
    EXPECT_EQ(wiz_dest_proposal(true, "/dumps/old.sql"), "old");
    EXPECT_EQ(wiz_dest_proposal(false, "/dumps/old.txt"), "/dumps/old.sql");
    EXPECT_EQ(wiz_dest_proposal(false, "shop"), "shop.sql");
    EXPECT_EQ(wiz_dest_for_database(false, "/dumps/old.sql", "shop", "/opt/vexo/"), "/dumps/shop.sql");
    EXPECT_EQ(wiz_dest_for_database(false, "old.sql", "shop", "/home/ann/"), "/home/ann/shop.sql");
    // A dump path is whole before the run: a relative one is taken from the home folder.
    EXPECT_EQ(wiz_full_dump_path("shop.sql", "/home/ann/"), "/home/ann/shop.sql");
    EXPECT_EQ(wiz_full_dump_path("dumps/shop.sql", "/home/ann/"), "/home/ann/dumps/shop.sql");
    EXPECT_EQ(wiz_full_dump_path("~/shop.sql", "/home/ann/"), "/home/ann/shop.sql");
    EXPECT_EQ(wiz_full_dump_path("/tmp/shop.sql", "/home/ann/"), "/tmp/shop.sql");
    EXPECT_EQ(wiz_dest_for_database(true, "/dumps/old.sql", "shop", "/opt/vexo/"), "shop");
    EXPECT_EQ(wiz_browse_result("/x/file"), "/x/file.sql");
    EXPECT_EQ(wiz_browse_result("/x.sql.bak/file"), "/x.sql.bak/file");
    EXPECT_EQ(wiz_browse_result("/x/file.SQL"), "/x/file.SQL.sql");
}

TEST_F(wizard_pages, dump_destination_is_proposed_browsed_and_replaced) {
    std::filesystem::path folder = wizard.config / "dumps";
    std::filesystem::create_directories(folder);
    std::string old_dump = (folder / "old.sql").string();
    wizard.converter().dest = old_dump;
    go_to_databases(false);
    auto* page = dynamic_cast<sel_file_page*>(wizard.shell().page_by_id(106));
    auto* edit = wizard.ctrl<QLineEdit>(106, 1004);
    // Row 3 is "shop". The proposal keeps the folder of the earlier dump and swaps in the new file
    // name.
    wizard.ctrl<QListWidget>(106, 1317)->setCurrentRow(3);
    EXPECT_EQ(edit->text().toStdString(), (folder / "shop.sql").string());

    QString asked;
    // The hook replaces the save dialog. It records the caption and start path and returns a name
    // without extension, which the page completes with ".sql".
    page->save_file_hook = [&](const QString& caption, const QString& start, const QString&) {
        asked = caption + "|" + start;
        return QString::fromStdString((folder / "picked").string());
    };
    wizard.ctrl<QPushButton>(106, 1104)->click();
    EXPECT_EQ(asked.toStdString(), "Select Dump File|" + (folder / "shop.sql").string());
    EXPECT_EQ(edit->text().toStdString(), (folder / "picked.sql").string());

    // An existing file: No keeps the page and the file; Yes goes on and keeps the file until a
    // complete dump replaces it at the end of the run.
    { std::ofstream(folder / "picked.sql") << "old"; }
    wizard.next();
    EXPECT_EQ(wizard.current(), 106);
    EXPECT_EQ(last_box(), "Destination file already exists. Overwrite?");
    EXPECT_TRUE(std::filesystem::exists(folder / "picked.sql"));
    // A queued `true` answers Yes. The page moves on and the old file is still present, because
    // only the run replaces it.
    wizard.answers = {true};
    wizard.next();
    EXPECT_EQ(wizard.current(), 122);
    EXPECT_TRUE(std::filesystem::exists(folder / "picked.sql"));
}

// A relative dump path is taken from the home folder: the whole path is shown before the run (in
// the edit) and after it (on the finish page). No table chosen converts none.
TEST_F(wizard_pages, a_relative_dump_path_is_taken_from_the_home_folder) {
    const std::string home = (wizard.config / "home").string();
    std::filesystem::create_directories(home);
    const char* earlier = std::getenv("HOME");
    const std::string saved = earlier ? earlier : "";
    // HOME is pointed at a folder under the test's config so that wiz_home_folder resolves
    // "shop.sql" inside it. The earlier value is restored at the end.
    setenv("HOME", home.c_str(), 1);
    go_to_databases(false);
    choose_database("shop", "shop.sql");
    wizard.next();
    ASSERT_EQ(wizard.current(), 122);
    // The relative path is stored whole, and the edit shows the same whole path.
    EXPECT_EQ(wizard.converter().dest, home + "/shop.sql");
    EXPECT_EQ(wizard.ctrl<QLineEdit>(106, 1004)->text().toStdString(), home + "/shop.sql");
    // No table chosen, and "Yes" to go on anyway: the run is handed an empty choice, which
    // converts nothing (not every table).
    wizard.answers = {true};
    wizard.next();
    EXPECT_EQ(last_box(), "There are no tables selected. Continue anyway?");
    EXPECT_TRUE(wizard.converter().tables.empty());
    EXPECT_TRUE(wizard.converter().tables_listed);
    // wait_until keeps polling until the run has ended and the finish page (116) shows the dump
    // path.
    ASSERT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
    auto* written = wizard.ctrl<QLabel>(116, 1355);
    EXPECT_FALSE(written->isHidden());
    EXPECT_EQ(written->text().toStdString(), "The dump file: " + home + "/shop.sql");
    if (earlier)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(wizard_pages, tables_page_buttons) {
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    ASSERT_EQ(wizard.current(), 122);
    auto* available = wizard.ctrl<QListWidget>(122, 1317);
    auto* selected = wizard.ctrl<QListWidget>(122, 1318);
    auto texts = [](QListWidget* list) {
        QStringList out;
        for (int row = 0; row < list->count(); ++row) out << list->item(row)->text();
        return out;
    };
    EXPECT_EQ(wizard.ctrl<QLabel>(122, 1337)->text(), "Select MS SQL tables to convert into MySQL format.");
    // The table names are sorted ignoring case, and the first one is current.
    EXPECT_EQ(texts(available), (QStringList{"alpha", "Customers", "items", "orders"}));
    EXPECT_EQ(available->currentRow(), 0);

    auto click = [&](int control) { wizard.ctrl<QPushButton>(122, control)->click(); };
    // Adding "alpha" leaves row min(0,2)=0, "Customers", current.
    click(1101);  // Add: alpha
    EXPECT_EQ(texts(selected), QStringList{"alpha"});
    EXPECT_EQ(available->currentItem()->text(), "Customers");
    // Row 2, "orders", is last of three. After it moves, min(2,1)=1 makes "items" current.
    available->setCurrentRow(2);  // the last one: orders
    click(1101);
    EXPECT_EQ(texts(selected), (QStringList{"alpha", "orders"}));
    EXPECT_EQ(available->currentItem()->text(), "items");
    // Double-clicking row 0 adds "Customers" through the same path as Add.
    emit available->itemDoubleClicked(available->item(0));
    EXPECT_EQ(texts(selected), (QStringList{"alpha", "Customers", "orders"}));
    click(1102);  // Add all
    EXPECT_EQ(available->count(), 0);
    EXPECT_EQ(selected->count(), 4);
    EXPECT_EQ(selected->currentRow(), 0);
    // An empty list has current row -1, so move_selected refuses and the selected list keeps its
    // four entries.
    click(1101);  // nothing selected in an empty list: nothing happens
    EXPECT_EQ(selected->count(), 4);
    selected->setCurrentRow(1);
    // Removing row 1, "Customers", of four leaves min(1,2)=1, "items", current.
    click(1111);  // Remove: Customers
    EXPECT_EQ(texts(available), QStringList{"Customers"});
    EXPECT_EQ(selected->currentItem()->text(), "items");
    click(1110);  // Remove all
    EXPECT_EQ(selected->count(), 0);
    EXPECT_EQ(texts(available), (QStringList{"alpha", "Customers", "items", "orders"}));
    EXPECT_EQ(available->currentRow(), 0);

    // None selected: No stays, Yes converts nothing.
    wizard.next();
    EXPECT_EQ(last_box(), "There are no tables selected. Continue anyway?");
    EXPECT_EQ(wizard.current(), 122);
    available->setCurrentRow(3);
    click(1101);
    available->setCurrentRow(1);
    click(1101);
    // The stale entry shows that on_next clears the list before storing the two chosen tables in
    // sorted order.
    wizard.converter().tables = {"stale"};
    wizard.boxes.clear();
    // An empty conversion ends at once, so the finish page follows quickly.
    engine.conversion = [](vexo_convertor&) {};
    wizard.next();
    EXPECT_TRUE(wizard.boxes.empty());
    EXPECT_EQ(wizard.converter().tables, (std::vector<std::string>{"Customers", "orders"}));
    EXPECT_TRUE(wizard.converter().tables_listed);
    EXPECT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
}

TEST_F(wizard_pages, tables_page_with_an_empty_source_does_not_ask) {
    // With no tables in the source, the available list is empty, so Next asks nothing even though
    // none are selected.
    engine.tables.clear();
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    ASSERT_EQ(wizard.current(), 122);
    wizard.next();
    EXPECT_TRUE(wizard.boxes.empty());
    EXPECT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
}

TEST(wizard_progress, arithmetic) {
    struct reading {
        int32_t index, count, record, records;
        int position;
    } readings[] = {
        {2, 4, 50, 200, 56}, {0, 0, 0, 0, 0},       {0, 1, 0, 0, 0},
        {0, 3, 1, 3, 11},    {3, 4, 200, 200, 100}, {0, 1, 2000000000, 2000000000, 100},
    };
    for (const reading& each : readings) {
        SCOPED_TRACE(testing::Message() << each.index << "/" << each.count << " " << each.record << "/"
                                        << each.records);
        EXPECT_EQ(wiz_progress_position(each.index, each.count, each.record, each.records), each.position);
    }
    // An empty table name gives an empty status. Setting the flag, or a zero record count, drops
    // the "(record x of y)" part.
    EXPECT_EQ(wiz_progress_status("", false, 1, 2), "");
    EXPECT_EQ(wiz_progress_status("orders", false, 50, 200), "Processing table 'orders' (record 50 of 200)");
    EXPECT_EQ(wiz_progress_status("orders", true, 50, 200), "Processing table 'orders'");
    EXPECT_EQ(wiz_progress_status("orders", false, 0, 0), "Processing table 'orders'");
}

TEST_F(wizard_pages, progress_page_follows_the_counters_and_moves_on) {
    std::atomic<bool> release{false}, counted{false};
    // The hook runs on the conversion's thread. Its first reading matches the arithmetic test's
    // first row, so the bar should reach 56. A later reading gives a rate. `release` holds the run
    // open until the test has seen that rate.
    engine.conversion = [&](vexo_convertor& converter) {
        converter.table_count = 4;
        converter.table_index = 2;
        converter.table_records = 200;
        converter.record_no = 50;
        converter.set_cur_table("orders");
        counted = true;
        // A second reading, later, gives the rate and the time left.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        converter.record_no = 150;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fake_tables_done(converter);
    };
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    wizard.ctrl<QPushButton>(122, 1102)->click();
    wizard.next();
    ASSERT_EQ(wizard.current(), 107);
    // While the run is in progress only Cancel is enabled and the refresh timer runs. Once it
    // ends, the timer stops and Finish closes the wizard with result 1.
    EXPECT_FALSE(wizard.shell().button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(wizard.shell().button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(wizard.shell().button(QWizard::CancelButton)->isEnabled());
    EXPECT_TRUE(wizard.shell().timer_running());
    auto* bar = wizard.ctrl<QProgressBar>(107, 1321);
    auto* status = wizard.ctrl<QLabel>(107, 1323);
    ASSERT_TRUE(wizard.wait_until([&] { return counted && bar->value() == 56; }));
    EXPECT_EQ(status->text().toStdString(), "Processing table 'orders' (record 50 of 200)");
    auto* rate = wizard.ctrl<QLabel>(107, 1324);
    ASSERT_TRUE(wizard.wait_until([&] { return rate->text().contains(" rows/s, ") && rate->text().endsWith(" left"); }))
        << rate->text().toStdString();
    release = true;
    ASSERT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
    EXPECT_FALSE(wizard.shell().timer_running());
    EXPECT_EQ(wizard.ctrl<QLabel>(116, 1314)->text().toStdString(), gui_finish_page::success_text);
    EXPECT_FALSE(wizard.ctrl(116, 1016)->isVisible());
    EXPECT_FALSE(wizard.shell().button(QWizard::CancelButton)->isEnabled());
    EXPECT_FALSE(wizard.shell().button(QWizard::HelpButton)->isVisible());
    EXPECT_FALSE(wizard.shell().button(QWizard::BackButton)->isEnabled());
    wizard.press(QWizard::FinishButton);
    EXPECT_FALSE(wizard.shell().isVisible());
    EXPECT_EQ(wizard.shell().result(), 1);
}

// "Verify the copy" on the MySQL page asks the run for it, and each table's comparison reaches
// the finish page's table.
TEST_F(wizard_pages, verification_reaches_the_finish_page) {
    bool asked = false;
    // The hook records whether `verify` reached the run, then reports one equal table and one that
    // differs. The finish page lists them in that order.
    engine.conversion = [&asked](vexo_convertor& converter) {
        asked = converter.verify;
        verify_result equal{"orders", "orders", 3, 3, true, true, "", ""};
        verify_result differs{
            "customers", "customers",
            3,           2,
            true,        false,
            "id=2",      "the copy differs: source 3 rows, destination 2 rows; first difference at key id=2"};
        converter.events.table_verified(equal);
        converter.events.table_verified(differs);
    };
    wizard.ctrl<QRadioButton>(103, 1329)->click();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    wizard.ctrl<QCheckBox>(123, 1341)->setChecked(true);
    wizard.next();
    choose_database("shop", "shop");
    wizard.next();
    wizard.ctrl<QPushButton>(122, 1102)->click();
    wizard.next();
    ASSERT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
    EXPECT_TRUE(asked);
    auto* table = wizard.ctrl<QTableWidget>(116, 1350);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(table->rowCount(), 2);
    auto cell = [table](int row, int column) { return table->item(row, column)->text().toStdString(); };
    // The columns are the table name, source rows, destination rows and outcome; an equal table
    // shows "equal".
    EXPECT_EQ(cell(0, 0) + "|" + cell(0, 1) + "|" + cell(0, 2) + "|" + cell(0, 3), "orders|3|3|equal");
    EXPECT_EQ(cell(1, 0) + "|" + cell(1, 2), "customers|2");
    EXPECT_NE(cell(1, 3).find("first difference at key id=2"), std::string::npos);

    // "Save report..." writes the run's report where the user says, a page for a .html name.
    auto* page = dynamic_cast<gui_finish_page*>(wizard.shell().page_by_id(116));
    const std::string saved = testing::TempDir() + "wizard-report.html";
    std::remove(saved.c_str());
    // The hook replaces the save dialog with a fixed path, so the report lands where the test can
    // read it back.
    page->save_file_hook = [&saved](const QString&, const QString&, const QString&) {
        return QString::fromStdString(saved);
    };
    ASSERT_TRUE(wizard.ctrl<QPushButton>(116, 1351)->isVisible());
    wizard.ctrl<QPushButton>(116, 1351)->click();
    std::ifstream file(saved, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<html"), std::string::npos);
    EXPECT_NE(html.find("customers"), std::string::npos);
    EXPECT_NE(html.find("first difference at key id=2"), std::string::npos);
    EXPECT_EQ(html.find(wizard.converter().mysql.pswd.empty() ? "\x01" : wizard.converter().mysql.pswd),
              std::string::npos);
    std::remove(saved.c_str());
}

// The views created and the objects not converted are listed on the finish page; being notes,
// they are no errors, but the page does not call a run that left them out successful.
TEST_F(wizard_pages, objects_not_converted_are_listed_on_the_finish_page) {
    engine.conversion = [](vexo_convertor& converter) {
        fake_tables_done(converter);
        converter.events.view_created({udb_object_kind::view, "dbo", "big_orders", "", "CREATE VIEW ..."},
                                      "big_orders");
        converter.events.object_not_converted({udb_object_kind::procedure, "dbo", "uspGetBill", "", ""},
                                              "its T-SQL code is not translated");
    };
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    wizard.ctrl<QPushButton>(122, 1102)->click();
    wizard.next();
    ASSERT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
    // A run that left objects out is reported as partial, even though every table and row was
    // converted.
    EXPECT_EQ(wizard.ctrl<QLabel>(116, 1314)->text().toStdString(), gui_finish_page::partial_text);
    EXPECT_EQ(wizard.ctrl<QLabel>(116, 1353)->text().toStdString(),
              "Completed: every table and row was converted; 1 procedure not converted.");
    auto* table = wizard.ctrl<QTableWidget>(116, 1352);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(table->rowCount(), 2);
    auto row = [table](int at) {
        std::string text;
        for (int column = 0; column < 4; ++column) text += table->item(at, column)->text().toStdString() + "|";
        return text;
    };
    EXPECT_EQ(row(0), "view|dbo.big_orders|created as big_orders||");
    EXPECT_EQ(row(1), "procedure|dbo.uspGetBill|not converted|its T-SQL code is not translated|");
}

TEST_F(wizard_pages, conversion_errors_reach_the_finish_page) {
    // Twenty-two errors: the first asks Continue (with "do not show again"), the rest are quiet.
    engine.conversion = [](vexo_convertor&) {
        error_handler& handler = error_handler::instance();
        for (int record = 1; record <= 22; ++record) {
            handler.set_context("orders", record);
            handler.handle(sql_exception("Duplicate entry\nfor key", 1062), 0);
        }
        handler.clear_context();
    };
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    wizard.ctrl<QPushButton>(122, 1102)->click();
    int dialogs = 0;
    wiz_when_dialog("115", [&](QDialog* dialog) {
        ++dialogs;
        dialog->findChild<QCheckBox*>("1222")->click();
        dialog->findChild<QPushButton*>("2")->click();
    });
    wizard.next();
    ASSERT_TRUE(wizard.wait_until([&] { return wizard.current() == 116; }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(wizard.ctrl<QLabel>(116, 1314)->text().toStdString(), gui_finish_page::error_text);
    auto* box = wizard.ctrl<QPlainTextEdit>(116, 1016);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isReadOnly());
    std::string duplicate = tk_error_converter(tk_mysql_messages()).convert(tk_sql_code_base | 1062);
    // Line breaks in the message become spaces, as they do in the finish page's text box.
    for (char& c : duplicate)
        if (c == '\n') c = ' ';
    std::string text = box->toPlainText().toStdString();
    EXPECT_EQ(wizard.shell().errors().size(), 20u);
    EXPECT_NE(text.find("orders, record #1: " + duplicate + "\n\norders, record #2: "), std::string::npos);
    EXPECT_NE(text.find("orders, record #20: "), std::string::npos);
    EXPECT_EQ(text.find("orders, record #21: "), std::string::npos);
    // The first focus on the box hands it to Finish.
    box->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard.shell().button(QWizard::FinishButton)->hasFocus() || !QApplication::focusWidget());
}

TEST_F(wizard_pages, cancel_asks_first) {
    // With no answer queued, the exit question is refused and the wizard stays on 103. With Yes
    // queued, it closes with result 0.
    wizard.press(QWizard::CancelButton);
    ASSERT_EQ(wizard.boxes.size(), 1u);
    EXPECT_EQ(wizard.boxes[0].kind, wizard_shell::box_kind::question);
    EXPECT_EQ(wizard.boxes[0].text, "Are you sure you want to exit the wizard?");
    EXPECT_TRUE(wizard.shell().isVisible());
    EXPECT_EQ(wizard.current(), 103);
    wizard.answers = {true};
    wizard.press(QWizard::CancelButton);
    EXPECT_FALSE(wizard.shell().isVisible());
    EXPECT_EQ(wizard.shell().result(), 0);
}

TEST_F(wizard_pages, cancel_during_a_conversion_stops_it_between_records) {
    std::atomic<int> records{0};
    std::atomic<bool> stopped{false};
    // The hook counts records until stop_requested turns true, checking once per record.
    engine.conversion = [&](vexo_convertor& converter) {
        converter.table_count = 1;
        converter.table_records = 1000000;
        while (!converter.stop_requested()) {
            converter.record_no = ++records;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopped = true;
    };
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    // No table is chosen and no answer is queued, so this Next is refused. The Yes queued next
    // lets the following Next start the run.
    wizard.next();
    wizard.answers = {true};  // "Continue anyway?"
    wizard.next();
    ASSERT_EQ(wizard.current(), 107);
    ASSERT_TRUE(wizard.wait_until([&] { return records > 10; }));
    wizard.answers = {true};  // "Are you sure...?"
    wizard.press(QWizard::CancelButton);
    // `stopped` is already true when press returns, so closing waited for the run to end.
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(wizard.shell().isVisible());
    EXPECT_FALSE(wizard.shell().timer_running());
}

TEST_F(wizard_pages, cancel_while_the_conversion_is_about_to_ask) {
    // The worker meets an error just as the user cancels: the question is answered with Abort
    // without a dialog, and the wizard closes once the run has ended.
    std::atomic<bool> ended{false};
    // The worker waits for the frame's `closing` flag and only then raises an error. The handler
    // answers Abort with tk_final_exception and shows no dialog.
    engine.conversion = [&](vexo_convertor&) {
        while (!wizard_shell::instance().closing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            error_handler::instance().handle(tk_exception("late failure", 0), 0);
        } catch (const tk_final_exception&) {
            ended = true;
            throw;
        }
    };
    go_to_databases(true);
    choose_database("shop", "shop");
    wizard.next();
    wizard.ctrl<QPushButton>(122, 1102)->click();
    wizard.next();
    ASSERT_EQ(wizard.current(), 107);
    int dialogs = 0;
    // The dialog handler is given 300 ms to fire. The later 350 ms wait passes that window, and
    // `dialogs` must still be 0.
    wiz_when_dialog(
        "115",
        [&](QDialog* dialog) {
            ++dialogs;
            dialog->reject();
        },
        300);
    wizard.answers = {true};
    wizard.press(QWizard::CancelButton);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(wizard.shell().isVisible());
    QTest::qWait(350);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(wizard_pages, help_opens_the_context_of_each_page) {
    // These are the help contexts per page. Next is skipped on 122, since that would start the
    // run. On 106 a database is chosen first, so its own Next reaches 122.
    const int contexts[][2] = {{103, 1013}, {104, 1010}, {123, 1011}, {106, 1016}, {122, 1017}};
    for (const auto& [page, context] : contexts) {
        SCOPED_TRACE(page);
        ASSERT_EQ(wizard.current(), page);
        wizard.helps.clear();
        wizard.press(QWizard::HelpButton);
        ASSERT_EQ(wizard.helps.size(), 1u);
        EXPECT_TRUE(wizard.helps[0].path().endsWith("/" + QString::number(context) + ".html"));
        EXPECT_TRUE(QFileInfo(wizard.helps[0].toLocalFile()).isFile());
        if (page != 122) wizard.next();
        if (page == 106) {
            choose_database("shop", "shop");
            wizard.next();
        }
    }
    // F1 reaches the same handler.
    wizard.helps.clear();
    // The key press must reach the active window for F1 to be handled.
    QApplication::setActiveWindow(&wizard.shell());
    QTest::keyClick(&wizard.shell(), Qt::Key_F1);
    ASSERT_EQ(wizard.helps.size(), 1u);
    EXPECT_TRUE(wizard.helps[0].path().endsWith("/1017.html"));

    // The dump page, and a missing help folder.
    wizard.shell().help_folder = QString::fromStdString((wizard.config / "nowhere").string());
    wizard.boxes.clear();
    wizard.press(QWizard::HelpButton);
    ASSERT_EQ(wizard.boxes.size(), 1u);
    EXPECT_EQ(wizard.boxes[0].text, "Help file does not exist. Reinstall the program.");
    EXPECT_TRUE(wizard.shell().isVisible());
}

TEST_F(wizard_pages, dump_page_options_and_the_current_server_choice) {
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 102);
    // The first run proposes a dump that today's servers load, with Unix line ends.
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(102, 1333)->isChecked());
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(102, 1332)->isChecked());
    wizard.ctrl<QRadioButton>(102, 1329)->click();
    wizard.ctrl<QRadioButton>(102, 1331)->click();
    EXPECT_TRUE(wizard.ctrl(102, 1203)->isEnabled());
    auto* create_table = wizard.ctrl<wiz_check_box>(102, 1204);
    create_table->click();
    EXPECT_FALSE(create_table->isChecked());
    EXPECT_FALSE(wizard.ctrl(102, 1203)->isEnabled());
    create_table->click();
    EXPECT_TRUE(wizard.ctrl(102, 1203)->isEnabled());
    wizard.ctrl<wiz_check_box>(102, 1203)->click();
    wizard.ctrl<QRadioButton>(102, 1332)->click();
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(102, 1329)->isChecked());  // the other pair stays

    struct choice {
        int radio;
        bool new_version;
        uint32_t version;
    } choices[] = {{1330, false, 0x031401}, {1329, true, 0x03172C}, {1333, true, sql_ver_any_today}};
    for (const choice& each : choices) {
        SCOPED_TRACE(each.radio);
        wizard.ctrl<QRadioButton>(102, each.radio)->click();
        wizard.next();
        ASSERT_EQ(wizard.current(), 106);
        EXPECT_EQ(wizard.converter().mysql.dump.dmp_new_ver, each.new_version);
        EXPECT_EQ(engine.version, each.version);
        wizard.back();
    }
    const dmp_options& dump = wizard.converter().mysql.dump;
    EXPECT_EQ(dump.dmp_line_br, 1);
    EXPECT_TRUE(dump.dmp_ins_db);

    // Every choice survives the next run of the program.
    wizard.restart();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 102);
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(102, 1333)->isChecked());
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(102, 1332)->isChecked());
    EXPECT_TRUE(wizard.ctrl<QCheckBox>(102, 1203)->isChecked());
}

// How datetime columns arrive is chosen on the MySQL page and on the dump page (one setting), and
// the choice is kept for the next run of the program.
TEST_F(wizard_pages, date_narrowing_is_chosen_on_the_mysql_and_dump_pages_and_kept) {
    // The MySQL page and the dump page share converter.narrow_dates. Off, chosen on 123, shows as
    // index 2 on 102; three Backs go from 106 through 123 and 104 to 103.
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 123);
    auto* on_mysql_page = wizard.ctrl<QComboBox>(123, wiz_narrow_dates_control);
    ASSERT_EQ(on_mysql_page->count(), 3);
    EXPECT_EQ(on_mysql_page->currentIndex(), 0);  // as the source calls for, by default
    EXPECT_EQ(wizard.converter().narrow_dates, vxo_narrow_dates::automatic);
    on_mysql_page->setCurrentIndex(2);
    wizard.next();
    EXPECT_EQ(wizard.converter().narrow_dates, vxo_narrow_dates::off);
    wizard.back();
    wizard.back();
    wizard.back();
    ASSERT_EQ(wizard.current(), 103);
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 102);
    auto* on_dump_page = wizard.ctrl<QComboBox>(102, wiz_narrow_dates_control);
    EXPECT_EQ(on_dump_page->currentIndex(), 2);
    on_dump_page->setCurrentIndex(1);
    wizard.next();
    EXPECT_EQ(wizard.converter().narrow_dates, vxo_narrow_dates::on);

    // After restart the "on" choice is read back from the settings and shown as index 1.
    wizard.restart();
    EXPECT_EQ(wizard.converter().narrow_dates, vxo_narrow_dates::on);
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.current(), 102);
    EXPECT_EQ(wizard.ctrl<QComboBox>(102, wiz_narrow_dates_control)->currentIndex(), 1);
}

TEST_F(wizard_pages, settings_persist_between_runs_without_passwords) {
    wizard.ctrl<QRadioButton>(103, 1330)->click();
    wizard.next();
    wizard.ctrl<QRadioButton>(104, 1330)->click();
    wizard.ctrl<QLineEdit>(104, 1014)->setText("mssql.example");
    wizard.ctrl<QLineEdit>(104, 1012)->setText("sa");
    wizard.ctrl<QLineEdit>(104, 1013)->setText("Secret#1");
    // The spaces around " pubs " are trimmed: login_database comes back as "pubs".
    wizard.ctrl<QLineEdit>(104, 1360)->setText(" pubs ");
    wizard.ctrl<QComboBox>(104, 1361)->setCurrentIndex(3);
    wizard.ctrl<QLineEdit>(104, 1362)->setText("/etc/ssl/sql-ca.pem");
    wizard.ctrl<QComboBox>(104, 1363)->setEditText("ODBC Driver 18 for SQL Server");
    wizard.ctrl<QCheckBox>(104, 1364)->setChecked(true);
    wizard.next();
    wizard.next();
    choose_database("pubs", "/tmp/pubs.sql");
    wizard.back();
    wizard.restart();
    vexo_convertor& converter = wizard.converter();
    EXPECT_FALSE(converter.direct);
    EXPECT_FALSE(converter.mssql.sec_log);
    EXPECT_EQ(converter.mssql.mssqlh, "mssql.example");
    EXPECT_EQ(converter.mssql.mssqlu, "sa");
    // The MS SQL password comes back empty after restart, and the settings file holds the host but
    // not the password text.
    EXPECT_EQ(converter.mssql.mssqlp, "");
    // How the page connects: the database of a user of one database, encryption, the authority.
    EXPECT_EQ(converter.mssql.login_database, "pubs");
    EXPECT_EQ(converter.mssql.encryption, "require");
    EXPECT_EQ(converter.mssql.ca_file, "/etc/ssl/sql-ca.pem");
    EXPECT_EQ(converter.mssql.driver, "ODBC Driver 18 for SQL Server");
    EXPECT_TRUE(converter.mssql.read_only_intent);
    EXPECT_EQ(converter.src, "pubs");
    EXPECT_EQ(converter.dest, "/tmp/pubs.sql");
    EXPECT_TRUE(wizard.ctrl<QRadioButton>(103, 1330)->isChecked());
    std::ostringstream file;
    file << std::ifstream(wizard.config / "Quorvane/Tessivo/settings").rdbuf();
    EXPECT_NE(file.str().find("mssql.example"), std::string::npos);
    EXPECT_EQ(file.str().find("Secret#1"), std::string::npos);
    // The MS SQL page shows the driver again; its first entry is FreeTDS (no driver named).
    wizard.next();
    ASSERT_EQ(wizard.current(), 104);
    EXPECT_EQ(wizard.ctrl<QComboBox>(104, 1363)->currentText(), "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(wizard.ctrl<QComboBox>(104, 1363)->itemData(0).toString(), QString());
    EXPECT_TRUE(wizard.ctrl<QCheckBox>(104, 1364)->isChecked());
}

TEST_F(wizard_pages, a_second_frame_is_refused) {
    // Only one frame may exist. Building a second throws tk_mail_assertion and leaves the first
    // open.
    EXPECT_THROW(wizard_shell("x", QPixmap(), QPixmap(), QPixmap()), tk_mail_assertion);
    EXPECT_TRUE(wizard.shell().isVisible());
}

// ---- the dialogs and the error presenter ------------------------------------------------------

TEST_F(wizard_pages, overwrite_dialog_defaults_and_help) {
    // In this dialog, button "9" opens help for the number given to the constructor and keeps the
    // dialog open. Button "1" then accepts with the default mode 0.
    overwrite_dlg2 dialog(1014, "exists");
    wiz_when_dialog("121", [](QDialog* shown) {
        shown->findChild<QPushButton*>("9")->click();
        EXPECT_TRUE(shown->isVisible());
        shown->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.mode(), 0);
    ASSERT_EQ(wizard.helps.size(), 1u);
    EXPECT_TRUE(wizard.helps[0].path().endsWith("/1014.html"));
}

TEST_F(wizard_pages, internal_error_dialog_copies_and_reports) {
    dlg_error_ex copy("Internal error: \ncode=74");
    EXPECT_EQ(copy.windowTitle().toStdString(), "Tessivo 3.3  Error");
    // exec returns the number of the button pressed; 1108 also copies the dialog's text to the
    // clipboard.
    wiz_when_dialog("114", [](QDialog* shown) { shown->findChild<QPushButton*>("1108")->click(); });
    EXPECT_EQ(copy.exec(), 1108);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Internal error: \ncode=74");

    QUrl sent;
    // The opener hook receives the mailto URL instead of a mail program. It is reset afterwards so
    // later tests are not affected.
    dlg_error_ex::mail_opener = [&](const QUrl& url) {
        sent = url;
        return true;
    };
    dlg_error_ex report("broken");
    wiz_when_dialog("114", [](QDialog* shown) { shown->findChild<QPushButton*>("1112")->click(); });
    EXPECT_EQ(report.exec(), 1112);
    dlg_error_ex::mail_opener = nullptr;
    EXPECT_EQ(sent.scheme(), "mailto");
    EXPECT_NE(sent.toString().indexOf("broken"), -1);
    EXPECT_NE(sent.toString(QUrl::FullyDecoded).indexOf("Bug report on Tessivo 3.3"), -1);
}

TEST_F(wizard_pages, continue_dialog_check_box) {
    // One click on 1222 ticks "do not show again" and two clicks untick it. suppressed() follows
    // the box, and exec returns 2 either way.
    for (int clicks : {1, 2}) {
        SCOPED_TRACE(clicks);
        dlg_error_continue dialog("failure");
        wiz_when_dialog("115", [clicks](QDialog* shown) {
            for (int click = 0; click < clicks; ++click) shown->findChild<QCheckBox*>("1222")->click();
            shown->findChild<QPushButton*>("2")->click();
        });
        EXPECT_EQ(dialog.exec(), 2);
        EXPECT_EQ(dialog.suppressed(), clicks == 1);
    }
}

// The presenter plugged into the error handler, driven from a worker thread as the conversion does.
TEST_F(wizard_pages, a_conversion_error_answered_with_continue_and_with_abort) {
    error_handler& handler = error_handler::instance();
    // Each call runs handle on a new thread while the test thread keeps processing events, so the
    // dialog can open. It then reports whether tk_final_exception, meaning Abort, was raised.
    auto from_worker = [&](const tk_exception& failure) {
        std::atomic<bool> done{false};
        bool final_raised = false;
        std::thread worker([&] {
            try {
                handler.handle(failure, 0);
            } catch (const tk_final_exception&) {
                final_raised = true;
            } catch (const tk_exception&) {
                // the test's stand-in for ending the process
            }
            done = true;
        });
        wizard.wait_until([&] { return done.load(); });
        worker.join();
        return final_raised;
    };
    wiz_when_dialog("115", [](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>("1320")->text().toStdString(), "orders: bad value");
        dialog->findChild<QPushButton*>("2")->click();  // Continue
    });
    handler.set_context("orders");
    // Continue returns normally and Abort raises the final exception. A level-1 error shows the
    // frame's error box and stops the run. errors() collects every message with the "orders: "
    // context.
    EXPECT_FALSE(from_worker(tk_exception("bad value", 0)));
    wiz_when_dialog("115", [](QDialog* dialog) { dialog->findChild<QPushButton*>("1")->click(); });  // Abort
    EXPECT_TRUE(from_worker(tk_exception("second", 0)));
    EXPECT_FALSE(handler.quiet);
    // A level-1 error shows the frame's error box and stops the run.
    EXPECT_TRUE(from_worker(tk_exception("cannot go on", 1)));
    ASSERT_FALSE(wizard.boxes.empty());
    EXPECT_EQ(wizard.boxes.back().text, "orders: cannot go on");
    EXPECT_EQ(wizard.shell().errors(),
              (std::vector<std::string>{"orders: bad value", "orders: second", "orders: cannot go on"}));
    // An internal error shows its dialog and ends the process.
    wiz_when_dialog("114", [](QDialog* dialog) { dialog->findChild<QPushButton*>("1")->click(); });
    // An internal error shows dialog 114. The harness records the exit code 255 in `endings`
    // instead of ending the process.
    from_worker(tk_mail_assertion("g_wiz_pg", 122));
    EXPECT_EQ(wizard.endings, std::vector<int>{255});
    handler.clear_context();
}

TEST(wizard_entry, qt_version_check) {
    // A version is accepted when it is the same as or later than the minimum within the same major
    // version; 7.0.0 is refused. The message gives the major and minor version required.
    EXPECT_TRUE(wiz_qt_version_ok("6.4.2", "6.4.2"));
    EXPECT_TRUE(wiz_qt_version_ok("6.5.0", "6.4.2"));
    EXPECT_FALSE(wiz_qt_version_ok("6.3.9", "6.4.2"));
    EXPECT_FALSE(wiz_qt_version_ok("7.0.0", "6.4.2"));
    EXPECT_EQ(wiz_qt_version_message("6.3.9", "6.4.2"),
              "Incorrect version of the Qt libraries (6.3.9). Qt 6.4\nor later is required to proceed with the "
              "application.");
}

}  // namespace
