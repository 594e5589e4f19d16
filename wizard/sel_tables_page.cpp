/*
 * Builds the tables page, where the source database's tables are moved between an "available" list
 * and a "selected" list by four buttons and by double-click. Each time the page is shown,
 * page_init refills the available list from the engine and empties the selected list, so choices
 * from an earlier visit are dropped. Every move goes through move_selected, which keeps the target
 * list sorted through wiz_insert_sorted and leaves a current row behind in the source list.
 * on_next copies the selected list, in its sorted order, into the converter's `tables` and marks
 * that list as given.
 */
#include "sel_tables_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "tk_trace.h"
#include "vexo_convertor.h"

sel_tables_page::sel_tables_page(wizard_env& env)
    : wizard_page(122, kind::interior, "Step 4 of 5", "Select tables to convert", true,
                  wizard_shell::buttons::back_next),
      env_(env) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(number(new QLabel(this), 1337));
    auto* grid = new QGridLayout;
    auto* available = number(new QListWidget(this), 1317);
    auto* selected = number(new QListWidget(this), 1318);
    auto* available_label = number(new QLabel(this), 1334);
    auto* selected_label = number(new QLabel(this), 1312);
    available_label->setBuddy(available);
    selected_label->setBuddy(selected);
    grid->addWidget(available_label, 0, 0);
    grid->addWidget(selected_label, 0, 2);
    grid->addWidget(available, 1, 0);
    grid->addWidget(selected, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(number(new QPushButton("A&dd >", this), 1101));
    buttons->addWidget(number(new QPushButton("Add a&ll >", this), 1102));
    buttons->addSpacing(12);
    buttons->addWidget(number(new QPushButton("< &Remove", this), 1111));
    buttons->addWidget(number(new QPushButton("< Re&move all", this), 1110));
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    layout->addLayout(grid, 1);

    on_click(1101, [this] { on_add(); });
    on_click(1102, [this] { on_add_all(); });
    on_click(1111, [this] { on_delete(); });
    on_click(1110, [this] { on_del_all(); });
    // move_selected moves the current row, so the double-clicked item is made current first. The
    // call runs through shell().guard rather than being called directly.
    connect(available, &QListWidget::itemDoubleClicked, this, [this, available](QListWidgetItem* item) {
        available->setCurrentItem(item);
        shell().guard([this] { on_add(); });
    });
}

bool sel_tables_page::page_init() {
    ctrl<QLabel>(1337)->setText("Select MS SQL tables to convert into MySQL format.");
    ctrl<QLabel>(1334)->setText("&Available tables:");
    ctrl<QLabel>(1312)->setText("&Selected tables:");
    auto* available = ctrl<QListWidget>(1317);
    auto* selected = ctrl<QListWidget>(1318);
    std::vector<std::string> names;
    try {
        names = env_.engine.get_all_tables(wiz_converter());
    } catch (const tk_exception& failure) {
        // The page stays usable; the user may go back and choose another database.
        shell().error(wiz_mysql_text(failure, true));
    }
    // Both lists are cleared even when get_all_tables threw. `names` is then empty, so the page
    // shows two empty lists and no stale entries.
    available->clear();
    selected->clear();
    for (const std::string& name : names) wiz_insert_sorted(available, wiz_qstr(name));
    // The first table is made current so that Add works at once, without a click. An empty source
    // leaves the current row at -1.
    if (available->count() > 0) available->setCurrentRow(0);
    return true;
}

// takeItem hands the item over, so it is deleted once its text has been re-inserted sorted into
// `to`. The next current row in `from` is min(row, count-1). For example, moving row 2 of three
// rows leaves two, and min(2,1)=1 selects the new last row; moving row 1 of four keeps row 1,
// which is now the entry that followed.
bool sel_tables_page::move_selected(QListWidget* from, QListWidget* to) {
    int row = from->currentRow();
    if (row < 0) return false;
    QListWidgetItem* item = from->takeItem(row);
    wiz_insert_sorted(to, item->text());
    delete item;
    if (from->count() > 0) from->setCurrentRow(std::min(row, from->count() - 1));
    return true;
}

void sel_tables_page::focus_first(QListWidget* list) {
    list->setFocus();
    if (list->count() > 0) list->setCurrentRow(0);
}

void sel_tables_page::on_add() {
    trace(2, "sel_tables_page::on_add");
    auto* available = ctrl<QListWidget>(1317);
    // The page needs no focus change while entries remain; when the last available table has
    // moved, focus passes to the selected list's first entry.
    if (move_selected(available, ctrl<QListWidget>(1318)) && available->count() == 0)
        focus_first(ctrl<QListWidget>(1318));
}

void sel_tables_page::on_add_all() {
    trace(2, "sel_tables_page::on_add_all");
    auto* available = ctrl<QListWidget>(1317);
    auto* selected = ctrl<QListWidget>(1318);
    // Each pass makes row 0 current and moves it, so move_selected always finds a row, and the
    // loop ends when the list is empty.
    while (available->count() > 0) {
        available->setCurrentRow(0);
        move_selected(available, selected);
    }
    focus_first(selected);
}

void sel_tables_page::on_delete() {
    trace(2, "sel_tables_page::on_delete");
    auto* selected = ctrl<QListWidget>(1318);
    if (move_selected(selected, ctrl<QListWidget>(1317)) && selected->count() == 0)
        focus_first(ctrl<QListWidget>(1317));
}

void sel_tables_page::on_del_all() {
    trace(2, "sel_tables_page::on_del_all");
    auto* available = ctrl<QListWidget>(1317);
    auto* selected = ctrl<QListWidget>(1318);
    // This mirrors on_add_all, with the lists swapped: every selected entry goes back, sorted,
    // into the available list.
    while (selected->count() > 0) {
        selected->setCurrentRow(0);
        move_selected(selected, available);
    }
    focus_first(available);
}

int sel_tables_page::on_next() {
    auto* available = ctrl<QListWidget>(1317);
    auto* selected = ctrl<QListWidget>(1318);
    // The question is asked only when there were tables to choose and none were chosen. A source
    // without tables goes on silently. Answering No returns -1, which keeps the page.
    if (available->count() > 0 && selected->count() == 0 &&
        !shell().question("There are no tables selected. Continue anyway?", true))
        return -1;
    std::vector<std::string>& tables = wiz_converter().tables;
    // The old contents are cleared first, so tables stored by an earlier Next never survive into
    // this run's choice.
    tables.clear();
    for (int row = 0; row < selected->count(); ++row) tables.push_back(wiz_text(selected->item(row)->text()));
    // The selection is the list, also when it is empty: "Yes" to no table converts no table.
    wiz_converter().tables_listed = true;
    return 0;
}

// Help context 1017 is the one the help test expects for this page.
void sel_tables_page::on_help() { shell().display_help(1017); }
