/*
 * Shows the welcome page, where the user picks whether the conversion writes straight into a MySQL
 * server or into a dump file. Each time the page is shown, page_init sets the radio buttons from
 * the converter's direct flag, and on_next writes the choice back to that same flag.
 */
#include "welcome_page.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tk_trace.h"
#include "vexo_convertor.h"

welcome_page::welcome_page(wizard_env& env)
    : wizard_page(103, kind::exterior, {}, {}, true, wizard_shell::buttons::next_only), env_(env) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = number(new QLabel("Welcome to the Database\nConversion Wizard\n", this), 1337);
    auto* intro = new QLabel(
        "This wizard converts a MS SQL Server database into MySQL.\n"
        "Choose where the converted database goes:",
        this);
    intro->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(intro);
    layout->addSpacing(8);
    layout->addWidget(number(new QRadioButton("&Move to MySQL server directly", this), 1329));
    layout->addWidget(number(new QRadioButton("&Store into dump file", this), 1330));
    layout->addStretch();
}

bool welcome_page::page_init() {
    trace(2, "welcome_page::show");
    QFont bold("Verdana", 10);
    bold.setBold(true);
    ctrl(1337)->setFont(bold);
    bool direct = wiz_converter().direct;
    // Both radio buttons are children of the page, so Qt keeps only one of them checked, and
    // checking one clears the other.
    ctrl<QRadioButton>(direct ? 1329 : 1330)->setChecked(true);
    return true;
}

int welcome_page::on_next() {
    bool direct = ctrl<QRadioButton>(1329)->isChecked();
    wiz_converter().direct = direct;
    trace(1, "welcome_page::on_next");
    trace(1, "settind direct_mode to %d", direct ? 1 : 0);
    return 0;
}

void welcome_page::on_help() { shell().display_help(1013); }
