/*
 * Builds the MySQL connection page: local or remote server, credentials, parallel table jobs, date
 * narrowing, TLS mode and authority file, and copy verification. page_init fills the controls from
 * the converter and its `mysql` part. store writes them back and runs on both Back and Next, so
 * edits survive leaving the page either way. Next then asks the engine to connect and stays on the
 * page (-1) when that throws: it shows an error box and, for an unsupported login protocol, help
 * page 1018. The local/remote choice decides whether host and port can be edited and whether they
 * are stored.
 */
#include "sql_settings_page2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sql_dump_page.h"
#include "sql_exception.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

template <class t_converter>
sql_settings_page2<t_converter>::sql_settings_page2(wizard_env& env)
    : wizard_page(123, kind::interior, "Step 2 of 5", "Connect to MySQL server", true,
                  wizard_shell::buttons::back_next),
      env_(env) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The lambda captures `form` by reference and is used only while the constructor runs. A
    // secret edit masks what is typed.
    auto add_edit = [&](const char* label, int control, bool secret) {
        auto* edit = number(new QLineEdit(this), control);
        if (secret) edit->setEchoMode(QLineEdit::Password);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addRow(caption, edit);
    };
    layout->addWidget(number(new QRadioButton("&Local", this), 1329));
    layout->addWidget(number(new QRadioButton("&Remote", this), 1330));
    add_edit("H&ost:", 1014, false);
    add_edit("&Port number:", 1015, false);
    add_edit("&User name:", 1012, false);
    add_edit("User pa&ssword:", 1013, true);
    // Tables converted at once, each on connections of its own.
    auto* jobs = number(new QSpinBox(this), 1340);
    // The spin box clamps whatever page_init hands it into 1 to 64.
    jobs->setRange(1, 64);
    auto* jobs_caption = new QLabel("Tables converted &at once:", this);
    jobs_caption->setBuddy(jobs);
    form->addRow(jobs_caption, jobs);
    QComboBox* dates = wiz_narrow_dates_box(this);
    auto* dates_caption = new QLabel("Date colu&mns become:", this);
    dates_caption->setBuddy(dates);
    form->addRow(dates_caption, dates);
    // TLS to the server; the certificate is checked against the authority's file (or the
    // system's authorities) with "Verify".
    auto* tls = number(new QComboBox(this), 1370);
    // The texts stand for the settings' values, in this order.
    tls->addItem("Client library's default (none)", QString());
    tls->addItem("Off", QString("off"));
    tls->addItem("Always, certificate not checked", QString("require"));
    tls->addItem("Always, certificate checked", QString("verify"));
    auto* tls_caption = new QLabel("&Encryption (TLS):", this);
    tls_caption->setBuddy(tls);
    form->addRow(tls_caption, tls);
    auto* authority = number(new QLineEdit(this), 1371);
    authority->setPlaceholderText("PEM file; empty: the system's authorities");
    auto* authority_caption = new QLabel("&Certificate authority:", this);
    authority_caption->setBuddy(authority);
    form->addRow(authority_caption, authority);
    layout->addLayout(form);
    // After the copy, every table is compared with the source value by value.
    layout->addWidget(number(new QCheckBox("&Verify the copy", this), 1341));
    layout->addStretch();
    // Both radios go through select_remote, which checks the clicked button and enables host and
    // port only for Remote.
    on_click(1329, [this] { select_remote(false); });
    on_click(1330, [this] { select_remote(true); });
}

template <class t_converter>
void sql_settings_page2<t_converter>::select_remote(bool remote) {
    ctrl<QRadioButton>(remote ? 1330 : 1329)->setChecked(true);
    enable_ctrl(1014, remote);
    enable_ctrl(1015, remote);
}

template <class t_converter>
bool sql_settings_page2<t_converter>::page_init() {
    trace(1, "sql_settings_page2<t_converter>::page_init");
    const mysql_converter_impl& mysql = t_converter::instance().mysql;
    ctrl<QLineEdit>(1012)->setText(wiz_qstr(mysql.user));
    ctrl<QLineEdit>(1013)->setText(wiz_qstr(mysql.pswd));
    ctrl<QSpinBox>(1340)->setValue(t_converter::instance().jobs);
    ctrl<QCheckBox>(1341)->setChecked(t_converter::instance().verify);
    ctrl<QComboBox>(wiz_narrow_dates_control)->setCurrentIndex(static_cast<int>(t_converter::instance().narrow_dates));
    auto* tls = ctrl<QComboBox>(1370);
    // A stored mode with no matching item makes findData return -1, so the first item is chosen. A
    // stored "verify" selects index 3.
    const int chosen = tls->findData(wiz_qstr(mysql.ssl_mode));
    tls->setCurrentIndex(chosen < 0 ? 0 : chosen);
    ctrl<QLineEdit>(1371)->setText(wiz_qstr(mysql.ssl_ca));
    // An empty stored host means a local server. Host and port are disabled, and their edits keep
    // whatever text they held before.
    if (mysql.host.empty()) {
        ctrl<QRadioButton>(1329)->setChecked(true);
        enable_ctrl(1014, false);
        enable_ctrl(1015, false);
    } else {
        ctrl<QRadioButton>(1330)->setChecked(true);
        enable_ctrl(1014, true);
        enable_ctrl(1015, true);
        ctrl<QLineEdit>(1014)->setText(wiz_qstr(mysql.host));
        ctrl<QLineEdit>(1015)->setText(wiz_qstr(mysql.port));
    }
    return true;
}

template <class t_converter>
void sql_settings_page2<t_converter>::store() {
    // A local server is stored as an empty host on port "3306", whatever the disabled edits show.
    // The settings test sees exactly this after choosing Local and going Back.
    std::string host, port = "3306";
    if (ctrl<QRadioButton>(1330)->isChecked()) {
        host = wiz_text(ctrl<QLineEdit>(1014)->text());
        port = wiz_text(ctrl<QLineEdit>(1015)->text());
    }
    t_converter::instance().mysql.store_mysql_settings(host, wiz_text(ctrl<QLineEdit>(1012)->text()),
                                                       wiz_text(ctrl<QLineEdit>(1013)->text()), port);
    t_converter::instance().jobs = ctrl<QSpinBox>(1340)->value();
    t_converter::instance().verify = ctrl<QCheckBox>(1341)->isChecked();
    t_converter::instance().narrow_dates =
        static_cast<vxo_narrow_dates>(ctrl<QComboBox>(wiz_narrow_dates_control)->currentIndex());
    mysql_converter_impl& mysql = t_converter::instance().mysql;
    mysql.ssl_mode = wiz_text(ctrl<QComboBox>(1370)->currentData().toString());
    // Surrounding spaces are trimmed, so an authority path typed as " /etc/ssl/mysql-ca.pem " is
    // stored without them.
    mysql.ssl_ca = wiz_text(ctrl<QLineEdit>(1371)->text().trimmed());
}

template <class t_converter>
int sql_settings_page2<t_converter>::on_back() {
    store();
    // Back names the MS SQL page (104) itself rather than leaving the choice open.
    return 104;
}

template <class t_converter>
int sql_settings_page2<t_converter>::on_next() {
    store();
    try {
        // On success, 0 lets the wizard move on, to the databases page in the direct order.
        env_.engine.connect_mysql(t_converter::instance());
        return 0;
    } catch (const sql_auth_not_supported_exception& failure) {
        shell().error(failure.message);
        shell().display_help(1018);
    } catch (const tk_exception& failure) {
        shell().error(wiz_mysql_text(failure, false));
        // Only the low 16 bits are compared. In the tests, a connection failure with error 1249
        // shows help 1018, while 1045 and 2003 show no help.
        int number = failure.code & 0xFFFF;
        if (number == 1249 || number == 1250) shell().display_help(1018);
    }
    // -1 keeps the page after either error box, so the user can correct the settings and press
    // Next again.
    return -1;
}

template <class t_converter>
void sql_settings_page2<t_converter>::on_help() {
    shell().display_help(1011);
}

template class sql_settings_page2<vexo_convertor>;
