/*
 * Builds the dump-format page and the date-narrowing box it shares with the MySQL page. The
 * "current server" choice is not part of dmp_options. The constructor loads it from the settings
 * key and the destructor saves it there. page_init loads every control from the converter's dump
 * options and from that flag. store runs on both Next and Back: it writes the controls back,
 * derives dmp_new_ver from the three version buttons, and tells the engine which server version
 * the dump is written for. The template is compiled here for vexo_convertor only.
 */
#include "sql_dump_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tk_regk.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

// The items must stay in the order of vxo_narrow_dates, because both pages cast the combo index to
// that enum and back. The object name is the control number, so each page's ctrl() lookup finds
// the box.
QComboBox* wiz_narrow_dates_box(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::number(wiz_narrow_dates_control));
    box->addItem("DATE or TIME for sources of SQL Server 2005 or older and old MySQL forms");
    box->addItem("DATE or TIME wherever every value allows it");
    box->addItem("datetime, as the source declares it");
    box->setToolTip(
        "A datetime column whose values are all dates at midnight (or all times of day) can become DATE (or "
        "TIME).\nSQL Server 2005 and older had no date or time type, so such columns held dates alone; from "
        "SQL Server 2008 on\na datetime column was chosen over date, and a later row may carry a time of day. "
        "Old MySQL servers and the\n\"new\" and \"old\" dump forms narrow as before.");
    return box;
}

template <class t_converter>
sql_dump_page<t_converter>::sql_dump_page(wizard_env& env)
    : wizard_page(102, kind::interior, "Step 2 of 5", "MySQL dump file settings", true,
                  wizard_shell::buttons::back_next),
      env_(env) {
    tk_regk key(vxo_settings_key);
    // The flag is loaded only when opening the key reports 0. Otherwise current_ keeps its
    // default, true.
    if (key.create() == 0) key.transfer(wiz_dump_current_value, current_, tk_regk::direction::load);

    auto* layout = new QVBoxLayout(this);
    auto* version_box = new QGroupBox("MySQL server version", this);
    auto* version_layout = new QVBoxLayout(version_box);
    auto* versions = new QButtonGroup(this);
    auto* current = number(new QRadioButton("c&urrent (MySQL 8.0.16 or later, MariaDB 10.2.1 or later)", this), 1333);
    auto* fresh = number(new QRadioButton("n&ew (3.23.6 or higher)", this), 1329);
    auto* old = number(new QRadioButton("&old (before 3.23.6)", this), 1330);
    // Each pair of choices has a QButtonGroup of its own. Picking a line break therefore leaves
    // the server version as it was, as the dump-page test checks.
    for (QRadioButton* radio : {current, fresh, old}) {
        versions->addButton(radio);
        version_layout->addWidget(radio);
    }
    auto* breaks_box = new QGroupBox("Line breaks", this);
    auto* breaks_layout = new QVBoxLayout(breaks_box);
    auto* breaks = new QButtonGroup(this);
    auto* windows = number(new QRadioButton("MS &Windows style (\\r\\n)", this), 1331);
    auto* unix_style = number(new QRadioButton("Uni&x style (\\n)", this), 1332);
    for (QRadioButton* radio : {windows, unix_style}) {
        breaks->addButton(radio);
        breaks_layout->addWidget(radio);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(version_box);
    row->addWidget(breaks_box);
    layout->addLayout(row);
    layout->addWidget(number(new wiz_check_box("&Add lock for write around 'INSERT' statements", this), 1202));
    layout->addWidget(number(new wiz_check_box("Insert 'CREATE &TABLE' statements", this), 1204));
    auto* create_db = number(new wiz_check_box("Insert 'CREATE &DATABASE' statement", this), 1203);
    // The left margin indents CREATE DATABASE under CREATE TABLE, the box whose state enables it.
    create_db->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(create_db);
    layout->addWidget(number(new wiz_check_box("Insert &comments", this), 1205));
    auto* dates_form = new QFormLayout;
    QComboBox* dates = wiz_narrow_dates_box(this);
    auto* dates_caption = new QLabel("Date colu&mns become:", this);
    dates_caption->setBuddy(dates);
    dates_form->addRow(dates_caption, dates);
    layout->addLayout(dates_form);
    layout->addStretch();

    on_click(1202, [this] { invert_chbox(1202); });
    on_click(1203, [this] { invert_chbox(1203); });
    on_click(1205, [this] { invert_chbox(1205); });
    // Toggling CREATE TABLE also enables or disables CREATE DATABASE. Per the dump-page test,
    // unticking it disables 1203 and ticking it enables 1203 again.
    on_click(1204, [this] { enable_ctrl(1203, invert_chbox(1204)); });
}

template <class t_converter>
sql_dump_page<t_converter>::~sql_dump_page() {
    tk_regk key(vxo_settings_key);
    // The key is reopened here so the last stored choice is written even if the page is destroyed
    // without another visit.
    if (key.create() == 0) key.transfer(wiz_dump_current_value, current_, tk_regk::direction::save);
}

template <class t_converter>
bool sql_dump_page<t_converter>::page_init() {
    trace(1, "sql_dump_page<t_converter>::page_init");
    const dmp_options& options = t_converter::instance().mysql.dump;
    // When dmp_new_ver is false the old button wins, whatever current_ holds. Otherwise current_
    // chooses between "current" and "new". Example: dmp_new_ver true and current_ false selects
    // 1329.
    int version = !options.dmp_new_ver ? 1330 : current_ ? 1333 : 1329;
    ctrl<QRadioButton>(version)->setChecked(true);
    // A dmp_line_br of 0 selects Windows line breaks; any other value selects Unix.
    ctrl<QRadioButton>(options.dmp_line_br == 0 ? 1331 : 1332)->setChecked(true);
    ctrl<QCheckBox>(1202)->setChecked(options.dmp_loc_wri);
    ctrl<QCheckBox>(1203)->setChecked(options.dmp_ins_db);
    ctrl<QCheckBox>(1204)->setChecked(options.dmp_ins_tab);
    ctrl<QCheckBox>(1205)->setChecked(options.dmp_ins_com);
    // The enabled state is set to match the stored CREATE TABLE flag, the same rule the click
    // handler keeps.
    ctrl(1203)->setEnabled(options.dmp_ins_tab);
    ctrl<QComboBox>(wiz_narrow_dates_control)->setCurrentIndex(static_cast<int>(t_converter::instance().narrow_dates));
    return true;
}

template <class t_converter>
void sql_dump_page<t_converter>::store() {
    t_converter& converter = t_converter::instance();
    dmp_options& options = converter.mysql.dump;
    options.dmp_loc_wri = ctrl<QCheckBox>(1202)->isChecked();
    options.dmp_ins_db = ctrl<QCheckBox>(1203)->isChecked();
    options.dmp_ins_tab = ctrl<QCheckBox>(1204)->isChecked();
    options.dmp_ins_com = ctrl<QCheckBox>(1205)->isChecked();
    // current_ is written before dmp_new_ver because it feeds it: "current" also counts as a new
    // server, since the settings record knows only new and old.
    current_ = ctrl<QRadioButton>(1333)->isChecked();
    options.dmp_new_ver = current_ || ctrl<QRadioButton>(1329)->isChecked();
    // The three buttons map to three engine versions. Current gives sql_ver_any_today, new gives
    // wiz_dump_version_new, and anything else gives wiz_dump_version_old.
    env_.engine.set_server_version(converter, current_              ? wiz_dump_version_current
                                              : options.dmp_new_ver ? wiz_dump_version_new
                                                                    : wiz_dump_version_old);
    options.dmp_line_br = ctrl<QRadioButton>(1331)->isChecked() ? 0 : 1;
    converter.narrow_dates = static_cast<vxo_narrow_dates>(ctrl<QComboBox>(wiz_narrow_dates_control)->currentIndex());
}

template <class t_converter>
int sql_dump_page<t_converter>::on_next() {
    store();
    // Next names the databases page (106) itself. The dump-order test expects 106 to follow this
    // page.
    return 106;
}

template <class t_converter>
int sql_dump_page<t_converter>::on_back() {
    // Back stores too, so choices made here survive a trip back to an earlier page.
    store();
    return 0;
}

template <class t_converter>
void sql_dump_page<t_converter>::on_help() {
    shell().display_help(1021);
}

// The member definitions live in this file, so only this explicit instantiation produces code for
// them; another converter type would not link.
template class sql_dump_page<vexo_convertor>;
