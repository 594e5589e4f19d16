/*
 * Lets the user pick the source database and name the destination: a MySQL database for a direct
 * run, or a dump file path otherwise. The free functions take paths apart and rebuild them. They
 * propose a destination from the stored names, follow the selected database, and resolve a
 * relative dump path against the home folder. page_init lists the server's databases behind a
 * waiting dialog while filling_ keeps the selection handler quiet. store copies the choices into
 * the converter, and on_next checks them, asking before it replaces an existing database or file.
 */
#include "sel_file_page.h"

#include <pwd.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>

#include "error_handler.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"
#include "wait_dialog.h"
#include "wizard_dialogs.h"

namespace {

// Folder (with its final "/"), name and extension of a path, taken apart as written: a relative
// path stays relative.
struct path_parts {
    std::string folder, name, ext;
};

// "out/db.v1.sql" gives folder "out/", name "db.v1" and ext ".sql". A file whose only dot comes
// first, such as ".hidden", keeps the whole file as its name and has no extension.
path_parts split_path(const std::string& path) {
    path_parts parts;
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, name_start);
    std::string file = path.substr(name_start);
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.ext = file.substr(dot);
    }
    return parts;
}

}  // namespace

std::string wiz_dest_proposal(bool direct, const std::string& proposal) {
    path_parts parts = split_path(proposal);
    // A direct run drops both folder and extension, while a dump keeps the folder and always ends
    // in ".sql". So "dir/sales.bak" proposes "dir/sales.sql" for a dump and "sales" for a direct
    // run.
    if (direct) return parts.name;
    return parts.folder + parts.name + ".sql";
}

// Choosing a database replaces the file name but keeps the folder already typed. Text
// "dumps/a.sql" with database "crm" gives "dumps/crm.sql"; text "a.sql" gives the home folder plus
// "crm.sql".
std::string wiz_dest_for_database(bool direct, const std::string& current_text, const std::string& database,
                                  const std::string& home_folder) {
    if (direct) return database;
    path_parts parts = split_path(current_text);
    std::string folder = parts.folder.empty() ? home_folder : parts.folder;
    return folder + database + ".sql";
}

std::string wiz_home_folder() {
    std::string home;
    // HOME is used only when it is set and absolute. Otherwise the password entry of the real user
    // ID is used, and "/" when neither gives a folder.
    if (const char* variable = std::getenv("HOME"); variable && *variable == '/') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    if (home.empty()) home = "/";
    // The result always ends in "/", so callers can append a file name directly.
    if (home.back() != '/') home += '/';
    return home;
}

std::string wiz_full_dump_path(const std::string& path, const std::string& home_folder) {
    // Empty and absolute paths come back unchanged, while "~/x.sql" and "x.sql" both become the
    // home folder plus "x.sql".
    if (path.empty() || path[0] == '/') return path;
    if (path.rfind("~/", 0) == 0) return home_folder + path.substr(2);
    return home_folder + path;
}

std::string wiz_browse_result(const std::string& chosen) {
    // ".sql" anywhere in the path counts, not only at the end, so "a.sql.bak" is kept as chosen
    // and "a" becomes "a.sql".
    if (chosen.find(".sql") != std::string::npos) return chosen;
    return chosen + ".sql";
}

sel_file_page::sel_file_page(wizard_env& env)
    : wizard_page(106, kind::interior, "Step 3 of 5", "Select databases", true, wizard_shell::buttons::back_next),
      env_(env) {
    auto* layout = new QVBoxLayout(this);
    auto* list = number(new QListWidget(this), 1317);
    auto* list_label = new QLabel("M&S SQL database name:", this);
    list_label->setBuddy(list);
    layout->addWidget(list_label);
    layout->addWidget(list, 1);
    layout->addWidget(number(new wiz_check_box("&Convert table definitions only", this), 1228));
    layout->addWidget(number(new wiz_check_box("S&kip converting indexes", this), 1226));
    auto* dest_label = number(new QLabel("M&ySQL destination database name:", this), 1312);
    auto* dest = number(new QLineEdit(this), 1004);
    dest_label->setBuddy(dest);
    layout->addWidget(dest_label);
    auto* row = new QHBoxLayout;
    row->addWidget(dest, 1);
    // page_init hides Browse for a direct run, where the destination is a database name and not a
    // file.
    row->addWidget(number(new QPushButton("Browse...", this), 1104));
    layout->addLayout(row);

    on_click(1228, [this] { invert_chbox(1228); });
    on_click(1226, [this] { invert_chbox(1226); });
    on_click(1104, [this] { browse(); });
    // Selections made while page_init fills the list are ignored through filling_; all others run
    // on_select inside shell().guard.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_) shell().guard([this, row] { on_select(row); });
    });
}

bool sel_file_page::page_init() {
    trace(1, "sel_file_page::page_init");
    vexo_convertor& converter = wiz_converter();
    const bool direct = converter.direct;
    ctrl<QCheckBox>(1226)->setChecked(converter.skip_idx);
    ctrl<QCheckBox>(1228)->setChecked(converter.tab_def);
    // The label follows the mode: a database name for a direct run, a dump file path otherwise.
    ctrl<QLabel>(1312)->setText(direct ? "M&ySQL destination database name:" : "&Destination dump file path:");

    std::vector<std::string> names;
    wizard_engine& engine = env_.engine;
    // A listing failure goes to the error handler; if handle returns, the page opens with an empty
    // list.
    try {
        wait_dialog::wait_for(this, [&] {
            trace(2, "sel_file_page::animation::operator()");
            names = engine.list_databases(converter);
        });
    } catch (const tk_exception& failure) {
        error_handler::instance().handle(failure, 1);
    }

    auto* list = ctrl<QListWidget>(1317);
    filling_ = true;
    list->clear();
    // Names are inserted in sorted order. The selection is then cleared, so nothing is chosen
    // until the stored source is matched.
    for (const std::string& name : names) wiz_insert_sorted(list, wiz_qstr(name));
    list->setCurrentRow(-1);
    show_ctrl(1104, !direct);

    std::string proposal;
    const std::string& src = converter.src;
    const std::string& dest = converter.dest;
    if (!src.empty()) {
        // The stored source is looked up by prefix. Because filling_ is still set, the selections
        // below do not run on_select, so only the proposal sets the edit.
        int row = wiz_find_prefix(list, wiz_qstr(src));
        if (row < 0) {
            // When the source is not found, the first database is selected but no destination is
            // proposed.
            if (list->count() > 0) list->setCurrentRow(0);
        } else {
            list->setCurrentRow(row);
            // When the source is found, the stored destination is proposed if there is one, and
            // otherwise the source's own name.
            proposal = dest.empty() ? src : dest;
        }
    } else if (!dest.empty()) {
        proposal = dest;
    }
    // In a dump run, source "sales" with no stored destination fills in "sales.sql". With nothing
    // to propose, the edit keeps its text.
    if (!proposal.empty()) ctrl<QLineEdit>(1004)->setText(wiz_qstr(wiz_dest_proposal(direct, proposal)));
    filling_ = false;
    return true;
}

void sel_file_page::on_select(int row) {
    // row is -1 when the list is cleared or nothing is selected.
    if (row < 0) return;
    auto* list = ctrl<QListWidget>(1317);
    auto* edit = ctrl<QLineEdit>(1004);
    edit->setText(wiz_qstr(wiz_dest_for_database(wiz_converter().direct, wiz_text(edit->text()),
                                                 wiz_text(list->item(row)->text()), wiz_home_folder())));
}

void sel_file_page::browse() {
    auto* edit = ctrl<QLineEdit>(1004);
    QString caption = "Select Dump File";
    QString filters = "MySQL Dump Files (.sql) (*.sql);;All Files (*.*) (*)";
    QString start = edit->text();
    // The dialog does not confirm overwriting, because check_destination asks about an existing
    // file itself.
    QString chosen = save_file_hook ? save_file_hook(caption, start, filters)
                                    : QFileDialog::getSaveFileName(this, caption, start, filters, nullptr,
                                                                   QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    // ".sql" is appended unless the chosen path already contains it.
    edit->setText(wiz_qstr(wiz_browse_result(wiz_text(chosen))));
}

void sel_file_page::store() {
    vexo_convertor& converter = wiz_converter();
    converter.tab_def = ctrl<QCheckBox>(1228)->isChecked();
    converter.skip_idx = ctrl<QCheckBox>(1226)->isChecked();
    auto* list = ctrl<QListWidget>(1317);
    // With no selection, src is cleared, and on_next then refuses to go on.
    QListWidgetItem* item = list->currentRow() >= 0 ? list->item(list->currentRow()) : nullptr;
    if (!item) {
        trace(2, "Failed to exract select item from list");
        converter.src.clear();
    } else {
        converter.src = wiz_text(item->text());
    }
    converter.dest = wiz_text(ctrl<QLineEdit>(1004)->text());
    if (!converter.direct && !converter.dest.empty()) {
        // A relative dump path is taken from the home folder, and the edit shows the whole path
        // the run will write.
        converter.dest = wiz_full_dump_path(converter.dest, wiz_home_folder());
        ctrl<QLineEdit>(1004)->setText(wiz_qstr(converter.dest));
    }
}

int sel_file_page::on_back() {
    store();
    // Back returns to the same page that the connection page's Next leads to: 123 for a direct
    // run, 102 for a dump.
    return wiz_converter().direct ? 123 : 102;
}

int sel_file_page::on_next() {
    store();
    vexo_convertor& converter = wiz_converter();
    if (converter.src.empty()) {
        shell().message("You should enter MS SQL database name");
        return -1;
    }
    if (converter.dest.empty()) {
        shell().message(converter.direct ? "You should enter MySQL database name"
                                         : "You should enter MySQL dump file name");
        return -1;
    }
    // An exception from the destination checks is shown as a MySQL error and keeps the wizard on
    // this page.
    try {
        if (!check_destination()) return -1;
    } catch (const tk_exception& failure) {
        shell().error(wiz_mysql_text(failure, true));
        return -1;
    }
    return 0;
}

bool sel_file_page::check_destination() {
    vexo_convertor& converter = wiz_converter();
    const std::string& dest = converter.dest;
    if (converter.direct) {
        // The name is checked, then claimed, then tested for existence; only an existing database
        // leads to the dialog.
        env_.engine.check_mysql_db_name(converter, dest);
        env_.engine.claim_mysql_base(converter, dest);
        if (env_.engine.is_mysql_base_exist(converter, dest)) {
            trace(2, "MySQL DB exists...");
            std::string question =
                "The destination database already exists. Select one of the\noptions below. Click 'Help' button "
                "for more information.";
            // What the first choice would destroy that the source does not have is named.
            const std::vector<std::string> foreign = env_.engine.foreign_tables(converter);
            if (!foreign.empty())
                question +=
                    "\n\n" + converter.foreign_tables_text(foreign) + " 'Overwrite the entire database' drops them.";
            overwrite_dlg2 dialog(1014, question, this);
            // Only a result of 1 goes on. Mode 0 drops the destination database before the run,
            // and every chosen mode is stored with mode_chosen set.
            if (dialog.exec() != 1) return false;
            int mode = dialog.mode();
            if (mode == 0) env_.engine.del_mysql_base(converter, dest);
            converter.set_mode(mode);
            converter.mode_chosen = true;
        } else {
            trace(2, "Creating new MySQL DB...");
        }
        return true;
    }
    // For a dump, the destination is checked first, and an existing file then needs the user's yes
    // to go on.
    env_.engine.check_dump_destination(dest);
    // An existing file is replaced only by a complete dump, when the run has ended.
    if (tk_is_file_exist(dest, 0) && !shell().question("Destination file already exists. Overwrite?", true))
        return false;
    return true;
}

void sel_file_page::on_help() { shell().display_help(1016); }
