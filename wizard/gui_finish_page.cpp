/*
 * Builds the wizard's last page and fills it from the run log and the shell's errors each time the
 * page is entered. The constructor lays out the labels, a hidden read-only error box and two
 * hidden tables, and numbers each one so that page_init can find it again through ctrl. page_init
 * picks one of three headline texts, fills the labels and both tables, and shows each part only
 * when it has something to show. fit_rows bounds each table's height by its rows. The event filter
 * reacts to the error box's first focus, and save_report writes the run log's report to a file the
 * user picks.
 */
#include "gui_finish_page.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "tk_trace.h"
#include "vexo_convertor.h"
#include "wizard_run_log.h"

gui_finish_page::gui_finish_page(wizard_env& env)
    : wizard_page(116, kind::exterior, {}, {}, false, wizard_shell::buttons::finish_only) {
    (void)env;
    trace(2, "gui_finish_page::ctor");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(number(new QLabel("Conversion is Completed", this), 1313));
    auto* result = number(new QLabel(this), 1314);
    result->setWordWrap(true);
    layout->addWidget(result);
    // Where a dump went, whole: the user may have typed a relative name.
    auto* written = number(new QLabel(this), 1355);
    written->setWordWrap(true);
    written->setTextInteractionFlags(Qt::TextSelectableByMouse);
    written->hide();
    layout->addWidget(written);
    // How the run ended, in words, and its totals.
    auto* outcome = number(new QLabel(this), 1353);
    outcome->setWordWrap(true);
    QFont strong = outcome->font();
    strong.setBold(true);
    outcome->setFont(strong);
    outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(outcome);
    auto* totals = number(new QLabel(this), 1354);
    totals->setWordWrap(true);
    totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(totals);
    auto* box = number(new QPlainTextEdit(this), 1016);
    box->setReadOnly(true);
    box->hide();
    // The filter lets eventFilter catch the first FocusIn of this box.
    box->installEventFilter(this);
    // It gives way to the tables below at the wizard's size, and takes what a larger window gives.
    box->setMinimumHeight(48);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    layout->addWidget(box, 3);
    // The comparison of each table with its copy, when the user asked for it.
    auto* checked = number(new QTableWidget(0, 4, this), 1350);
    checked->setHorizontalHeaderLabels({"Table", "Source rows", "Copied rows", "Verification"});
    checked->setEditTriggers(QAbstractItemView::NoEditTriggers);
    checked->verticalHeader()->hide();
    checked->horizontalHeader()->setStretchLastSection(true);
    checked->setWordWrap(false);
    // Every row is kept one text line tall, with word wrap off, so the heights that fit_rows adds
    // up are predictable.
    checked->verticalHeader()->setDefaultSectionSize(checked->fontMetrics().height() + 6);
    checked->hide();
    checked->setMinimumHeight(40);
    layout->addWidget(checked, 1);
    // The source's views and other objects that are not tables: created, or not and why.
    auto* objects = number(new QTableWidget(0, 4, this), 1352);
    objects->setHorizontalHeaderLabels({"Object", "Name", "Result", "Reason"});
    objects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    objects->verticalHeader()->hide();
    objects->horizontalHeader()->setStretchLastSection(true);
    // One line a row: a long reason is read whole in its tip.
    objects->setWordWrap(false);
    objects->verticalHeader()->setDefaultSectionSize(objects->fontMetrics().height() + 6);
    objects->hide();
    objects->setMinimumHeight(40);
    layout->addWidget(objects, 1);
    auto* save = number(new QPushButton("&Save report...", this), 1351);
    layout->addWidget(save, 0, Qt::AlignLeft);
    // The click runs save_report; page_init shows the button only when the run log has a report.
    on_click(1351, [this] { save_report(); });
}

std::string gui_finish_page::verification_text(const verify_result& result) {
    // A difference carries its own message. An equal result also says whether values were
    // compared: equal with values_compared false gives "as many rows (values not compared)".
    if (!result.equal) return result.message;
    return result.values_compared ? "equal" : "as many rows (values not compared)";
}

void gui_finish_page::save_report() {
    const QString caption = "Save Report";
    const QString filters = "Report page (*.html);;Report data (*.json)";
    // The proposed name is the source database's name plus "-report.html", so a source "sales"
    // proposes "sales-report.html".
    const QString start = wiz_qstr(wiz_converter().src + "-report.html");
    // A set hook replaces the native dialog and gets the same caption, proposed name and filters.
    // An empty result from either one means cancelled, and nothing is written.
    const QString chosen = save_file_hook ? save_file_hook(caption, start, filters)
                                          : QFileDialog::getSaveFileName(this, caption, start, filters);
    if (chosen.isEmpty()) return;
    // The run log returns an empty string on success, or words for the failure, which are then
    // shown as an error.
    const std::string failure = wiz_run_log().save_report(wiz_text(chosen));
    if (!failure.empty()) shell().error("The report could not be saved: " + failure);
}

bool gui_finish_page::page_init() {
    trace(2, "gui_finish_page::page_init");
    QFont bold("Verdana", 10);
    bold.setBold(true);
    ctrl(1313)->setFont(bold);
    // The run has ended, so Cancel and Help are turned off and only Finish is left.
    shell().enable_button(wizard_shell::button_cancel, false);
    shell().enable_button(wizard_shell::button_help, false);
    // Errors come first: with any error the headline is error_text and the box lists the errors,
    // even when objects were also left unconverted.
    std::vector<std::string> errors = shell().errors();
    auto* box = ctrl<QPlainTextEdit>(1016);
    if (!errors.empty()) {
        trace(2, "Display errors");
        ctrl<QLabel>(1314)->setText(error_text);
        box->show();
        QString text;
        for (std::string error : errors) {
            // Line breaks inside one error become spaces, so the only breaks in the box are the
            // blank-line separators; errors "a\nb" and "c" give "a b\n\nc\n\n".
            for (char& c : error)
                if (c == '\n' || c == '\r') c = ' ';
            text += wiz_qstr(error) + "\n\n";  // each error followed by an empty line
        }
        box->setPlainText(text);
        box->setReadOnly(true);
    } else if (wiz_run_log().anything_not_converted()) {
        // Never "successfully" while something is left out.
        trace(2, "Display partial-message");
        ctrl<QLabel>(1314)->setText(partial_text);
        box->hide();
    } else {
        trace(2, "Display success-message");
        ctrl<QLabel>(1314)->setText(success_text);
        box->hide();
    }
    const vexo_convertor& converter = wiz_converter();
    auto* written = ctrl<QLabel>(1355);
    written->setText(wiz_qstr("The dump file: " + converter.dest));
    // The dump path is shown only for a dump run that has a destination; sel_file_page::store has
    // already made that path absolute.
    written->setVisible(!converter.direct && !converter.dest.empty());
    const std::string outcome = wiz_run_log().outcome();
    ctrl<QLabel>(1353)->setText(wiz_qstr(outcome));
    // Each label is hidden when the run log gives it nothing, so no empty bold line is left on the
    // page.
    ctrl<QLabel>(1353)->setVisible(!outcome.empty());
    const std::string totals = wiz_run_log().totals();
    ctrl<QLabel>(1354)->setText(wiz_qstr(totals));
    ctrl<QLabel>(1354)->setVisible(!totals.empty());
    const std::vector<verify_result> verifications = wiz_run_log().verifications();
    auto* checked = ctrl<QTableWidget>(1350);
    // The row count is set first and then every cell is replaced, so entering the page again
    // leaves no rows from earlier.
    checked->setRowCount(static_cast<int>(verifications.size()));
    for (int row = 0; row < static_cast<int>(verifications.size()); ++row) {
        const verify_result& result = verifications[static_cast<size_t>(row)];
        const std::string cells[] = {result.table, std::to_string(result.source_rows), std::to_string(result.dest_rows),
                                     verification_text(result)};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(wiz_qstr(cells[column]));
            item->setToolTip(item->text());  // a long difference is read whole here
            checked->setItem(row, column, item);
        }
    }
    // fit_rows runs after the items are set, because it measures their texts and row heights.
    fit_rows(*checked);
    checked->setVisible(!verifications.empty());

    const std::vector<wizard_run_log::object_line> objects = wiz_run_log().objects();
    auto* listed = ctrl<QTableWidget>(1352);
    listed->setRowCount(static_cast<int>(objects.size()));
    for (int row = 0; row < static_cast<int>(objects.size()); ++row) {
        const wizard_run_log::object_line& object = objects[static_cast<size_t>(row)];
        const std::string cells[] = {object.kind, object.name, object.result, object.reason};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(wiz_qstr(cells[column]));
            item->setToolTip(item->text());  // a long reason is read whole here
            listed->setItem(row, column, item);
        }
    }
    fit_rows(*listed);
    listed->setVisible(!objects.empty());
    // The Save button follows has_report, so save_report can only be reached when there is a
    // report to write.
    ctrl(1351)->setVisible(wiz_run_log().has_report());
    return true;
}

void gui_finish_page::fit_rows(QTableWidget& table) {
    table.resizeColumnsToContents();
    table.horizontalHeader()->setStretchLastSection(true);
    // At the wizard's size as high as its first rows (then it scrolls), so that the page keeps its
    // size; a larger window shows more of them, up to all.
    const int frame = table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth() +
                      (table.horizontalScrollBar() ? table.horizontalScrollBar()->sizeHint().height() : 0);
    int first_rows = frame, all_rows = frame;
    for (int row = 0; row < table.rowCount(); ++row) {
        // With 20-pixel rows and a 40-pixel frame, five rows give a minimum of 80 and a maximum of
        // 140; an empty table gets the frame height for both.
        if (row < 2) first_rows += table.rowHeight(row);
        all_rows += table.rowHeight(row);
    }
    table.setMinimumHeight(first_rows);
    table.setMaximumHeight(all_rows);
}

bool gui_finish_page::eventFilter(QObject* watched, QEvent* event) {
    // Only the first FocusIn of the box named "1016", the number the error box was given, does
    // anything here.
    if (event->type() == QEvent::FocusIn && !focused_once_ && watched == findChild<QPlainTextEdit*>("1016")) {
        focused_once_ = true;
        trace(1, "gui_finish_page::on_eb_focus");
        auto* box = static_cast<QPlainTextEdit*>(watched);
        QTextCursor cursor = box->textCursor();
        // The cursor moves to the end so the last errors are in view, and then focus passes to
        // Finish. focused_once_ stops this from happening again when the user clicks back into the
        // box.
        cursor.movePosition(QTextCursor::End);
        box->setTextCursor(cursor);
        box->ensureCursorVisible();
        if (QAbstractButton* finish = shell().button(QWizard::FinishButton)) finish->setFocus();
    }
    // The event always goes on to the base filter; nothing is swallowed here.
    return wizard_page::eventFilter(watched, event);
}
