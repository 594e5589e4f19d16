/*
 * Shows the MS SQL connection settings, loads them from the converter when the page is entered,
 * and writes them back on Back and on Next. The constructor numbers each control, and the other
 * methods find them again by that number. page_init copies each converter.mssql field into its
 * control and store copies them back. on_next stores, connects behind a waiting dialog and picks
 * the next page according to the run mode. The two authentication radio buttons enable or disable
 * the login and password fields together through select_authentication, and a failed connection is
 * reported while the wizard stays on this page.
 */
#include "mssql_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "error_handler.h"
#include "mss_engine.h"
#include "odb_connection.h"
#include "odb_exception.h"
#include "tk_trace.h"
#include "vexo_convertor.h"
#include "wait_dialog.h"

mssql_settings_page::mssql_settings_page(wizard_env& env)
    : wizard_page(104, kind::interior, "Step 1 of 5", "Connect to MS SQL server", true,
                  wizard_shell::buttons::back_next),
      env_(env) {
    auto* layout = new QVBoxLayout(this);
    auto* server = new QFormLayout;
    auto* host = number(new QLineEdit(this), 1014);
    auto* host_label = new QLabel("MS &SQL Server:", this);
    host_label->setBuddy(host);
    server->addRow(host_label, host);
    layout->addLayout(server);
    layout->addSpacing(6);
    layout->addWidget(number(new QRadioButton("&Windows authentication", this), 1329));
    layout->addWidget(number(new QRadioButton("S&QL Server authentication", this), 1330));
    auto* login = new QFormLayout;
    login->setContentsMargins(24, 0, 0, 0);
    auto* user = number(new QLineEdit(this), 1012);
    user->setPlaceholderText("login, or DOMAIN\\user for a Windows account");
    auto* password = number(new QLineEdit(this), 1013);
    password->setEchoMode(QLineEdit::Password);
    auto* user_label = new QLabel("&Login name:", this);
    user_label->setBuddy(user);
    auto* password_label = new QLabel("&Password:", this);
    password_label->setBuddy(password);
    login->addRow(user_label, user);
    login->addRow(password_label, password);
    layout->addLayout(login);
    layout->addSpacing(6);
    auto* security = new QFormLayout;
    auto* database = number(new QLineEdit(this), 1360);
    database->setPlaceholderText("only for a user of one database");
    auto* database_label = new QLabel("&Database:", this);
    database_label->setBuddy(database);
    security->addRow(database_label, database);
    auto* encryption = number(new QComboBox(this), 1361);
    // The texts stand for the settings' values, in this order.
    encryption->addItem("Driver's default (the login; the session when the server asks)", QString());
    // Each item's data is the stored value. A stored value that no item carries selects the first
    // item in page_init.
    encryption->addItem("Off (nothing encrypted, not even the login)", QString("off"));
    encryption->addItem("The login; the whole session when the server asks", QString("request"));
    encryption->addItem("Always (refuse a server that cannot)", QString("require"));
    encryption->addItem("Strict, TDS 8.0 (Microsoft's driver)", QString("strict"));
    auto* encryption_label = new QLabel("&Encryption:", this);
    encryption_label->setBuddy(encryption);
    security->addRow(encryption_label, encryption);
    auto* authority = number(new QLineEdit(this), 1362);
    authority->setPlaceholderText("PEM file; empty: the certificate is not checked");
    auto* authority_label = new QLabel("&Certificate authority:", this);
    authority_label->setBuddy(authority);
    security->addRow(authority_label, authority);
    // The ODBC driver: FreeTDS unless another is named (an installed one, or a library's path).
    auto* driver = number(new QComboBox(this), 1363);
    // The box is editable, so the user can type a driver name or library path that is not listed;
    // store tells a typed entry apart from a listed one.
    driver->setEditable(true);
    driver->addItem("FreeTDS (default)", QString());
    // Installed SQL Server drivers follow the default entry, each with its name as its data.
    // FreeTDS ones are left out, because the first entry already stands for FreeTDS.
    for (const std::string& name : odb_sql_server_drivers()) {
        if (odb_driver_kind_of(name) == odb_driver_kind::freetds) continue;
        driver->addItem(wiz_qstr(name), wiz_qstr(name));
    }
    driver->setToolTip(
        "The ODBC driver the server is read through. Microsoft's ODBC Driver 18 for SQL Server, which you install "
        "yourself, speaks strict encryption (TDS 8.0).");
    auto* driver_label = new QLabel("O&DBC driver:", this);
    driver_label->setBuddy(driver);
    security->addRow(driver_label, driver);
    // An Always On listener routes a read-only login to a readable secondary replica.
    auto* read_only = number(new QCheckBox("Read from a readable &secondary replica (read-only intent)", this), 1364);
    read_only->setToolTip(
        "Asks an Always On availability group listener for a readable secondary replica, so that the conversion "
        "does not load the primary. FreeTDS and Microsoft's driver can ask; with another driver the connection is "
        "refused.");
    // The empty label places the check box in the field column, under the other settings.
    security->addRow(QString(), read_only);
    layout->addLayout(security);
    layout->addStretch();
    // Each click goes through select_authentication, which also enables the login and password
    // fields only for SQL Server authentication.
    on_click(1329, [this] { select_authentication(true); });
    on_click(1330, [this] { select_authentication(false); });
}

void mssql_settings_page::select_authentication(bool windows) {
    // Checking one radio button unchecks the other, because both are auto-exclusive children of
    // the same page.
    ctrl<QRadioButton>(windows ? 1329 : 1330)->setChecked(true);
    ctrl(1012)->setEnabled(!windows);
    ctrl(1013)->setEnabled(!windows);
}

bool mssql_settings_page::page_init() {
    trace(1, "mssql_settings_page::page_init");
    vexo_convertor& converter = wiz_converter();
    ctrl<QLineEdit>(1014)->setText(wiz_qstr(converter.mssql.mssqlh));
    ctrl<QLineEdit>(1012)->setText(wiz_qstr(converter.mssql.mssqlu));
    ctrl<QLineEdit>(1013)->setText(wiz_qstr(converter.mssql.mssqlp));
    // sec_log true means Windows authentication, which matches store setting it from the Windows
    // radio button.
    select_authentication(converter.mssql.sec_log);
    ctrl<QLineEdit>(1360)->setText(wiz_qstr(converter.mssql.login_database));
    auto* encryption = ctrl<QComboBox>(1361);
    const int chosen = encryption->findData(wiz_qstr(converter.mssql.encryption));
    // A stored "require" selects the fourth item; a value that no item carries selects the first.
    encryption->setCurrentIndex(chosen < 0 ? 0 : chosen);
    ctrl<QLineEdit>(1362)->setText(wiz_qstr(converter.mssql.ca_file));
    auto* driver = ctrl<QComboBox>(1363);
    const int listed = driver->findData(wiz_qstr(converter.mssql.driver));
    // A stored driver found among the items' data selects that item. Anything else, such as a
    // library path typed on an earlier visit, is put back as edit text.
    if (listed >= 0)
        driver->setCurrentIndex(listed);
    else
        driver->setEditText(wiz_qstr(converter.mssql.driver));
    ctrl<QCheckBox>(1364)->setChecked(converter.mssql.read_only_intent);
    return true;
}

void mssql_settings_page::store() {
    vexo_convertor& converter = wiz_converter();
    // sec_log is the Windows button's state. Host, login and password go through
    // store_mssql_settings instead of being assigned one by one.
    converter.mssql.sec_log = ctrl<QRadioButton>(1329)->isChecked();
    converter.mssql.store_mssql_settings(wiz_text(ctrl<QLineEdit>(1014)->text()),
                                         wiz_text(ctrl<QLineEdit>(1012)->text()),
                                         wiz_text(ctrl<QLineEdit>(1013)->text()));
    // The database and certificate path are trimmed; host, login and password are passed on
    // exactly as typed.
    converter.mssql.login_database = wiz_text(ctrl<QLineEdit>(1360)->text().trimmed());
    converter.mssql.encryption = wiz_text(ctrl<QComboBox>(1361)->currentData().toString());
    converter.mssql.ca_file = wiz_text(ctrl<QLineEdit>(1362)->text().trimmed());
    // A listed entry stands for its value; anything else typed is a driver's name or library.
    auto* driver = ctrl<QComboBox>(1363);
    const QString typed = driver->currentText().trimmed();
    // Text that matches a listed entry stores that entry's data, so choosing "FreeTDS (default)"
    // stores its empty data and a listed driver stores its name. Text that matches no entry is
    // stored trimmed, as typed.
    const int listed = driver->findText(typed);
    converter.mssql.driver = wiz_text(listed >= 0 ? driver->itemData(listed).toString() : typed);
    converter.mssql.read_only_intent = ctrl<QCheckBox>(1364)->isChecked();
}

int mssql_settings_page::on_back() {
    // Back stores the fields without connecting, so a later return to this page shows what was
    // typed.
    store();
    return 0;
}

int mssql_settings_page::on_next() {
    store();
    // -1 keeps the wizard here after a failed connection. Otherwise Next goes to page 123 for a
    // direct run and to page 102 for a dump.
    if (!connect()) return -1;
    return wiz_converter().direct ? 123 : 102;
}

bool mssql_settings_page::connect() {
    vexo_convertor& converter = wiz_converter();
    wizard_engine& engine = env_.engine;
    try {
        // connect_mssql runs inside wait_for, behind the waiting dialog; the catches below handle
        // what it throws.
        wait_dialog::wait_for(this, [&converter, &engine] {
            trace(2, "mssql_settings_page::animation::operator()");
            engine.connect_mssql(converter);
        });
        // Said before the run: encryption whose certificate nobody checks, for instance.
        for (const std::string& warning : converter.mssql.engine.warnings) shell().message(warning);
        return true;
    } catch (const odb_exception& failure) {
        // A session that was not set up (encryption, certificate) is told as the engine words it.
        if ((failure.code & 0xFFFF) == 0x4005 && !mss_engine::session_not_set_up(failure))
            shell().error(
                "MS SQL Server does not exist or access denied.\nCheck to verify the correct host was given.");
        else
            shell().error(wiz_oledb_text(failure));
    } catch (const tk_exception& failure) {
        // The handler presents the error; it is already the end of this attempt.
        error_handler::instance().handle(failure, 1);
    }
    // This line is reached only through one of the catches, so any failed attempt returns false.
    return false;
}

void mssql_settings_page::on_help() { shell().display_help(1010); }
