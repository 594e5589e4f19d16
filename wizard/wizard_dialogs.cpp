/*
 * Builds the wizard's modal dialogs on a shared wiz_dialog base, which lays out a standard icon
 * beside the message label and leaves body_ open for each subclass's controls and button row. Each
 * subclass adds its buttons, wires each one to done() with its own result code, and sets the owner
 * as parent after the base is built. Captions take the frame's title when there is a frame, and
 * showing a dialog centres it on its owner or on the active window.
 */
#include "wizard_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "tk_bugreport.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "wizard_page.h"
#include "wizard_shell.h"

namespace {

QPushButton* add_button(QDialog* dialog, QHBoxLayout* row, const QString& text, int control) {
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(QString::number(control));
    // Without auto-default, Enter goes only to the button that a dialog marks as default, not to
    // whichever button has focus.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

}  // namespace

std::function<bool(const QUrl&)> dlg_error_ex::mail_opener;

wiz_dialog::wiz_dialog(int dialog_id, const QString& caption_suffix, bool caption_needs_frame, int icon,
                       const std::string& message)
    : QDialog(nullptr) {
    setObjectName(QString::number(dialog_id));
    setWindowTitle(caption(caption_suffix, caption_needs_frame));
    setModal(true);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    // The icon number is cast straight to a QStyle standard pixmap, so callers pass values such as
    // SP_MessageBoxWarning.
    picture->setPixmap(
        style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon), nullptr, this).pixmap(size, size));
    picture->setAlignment(Qt::AlignTop);
    text_ = new QLabel(QString::fromStdString(message), this);
    text_->setObjectName("1320");
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setMinimumWidth(320);
    text_->setWordWrap(true);
    top->addWidget(picture);
    top->addWidget(text_, 1);
    top->setSpacing(14);
    body_ = new QVBoxLayout(this);
    body_->addLayout(top);
}

QString wiz_dialog::caption(const QString& suffix, bool needs_frame) {
    wizard_shell* frame = wizard_shell::instance_or_null();
    bool ready = frame && frame->is_initialized();
    // For example, an error dialog shown before the frame is initialized gets "Error" from "
    // Error", and with an initialized frame titled "Wizard" it gets "Wizard Error".
    if (!ready && needs_frame) return suffix.trimmed();
    // With no frame the title part is empty, so the suffix keeps its leading space.
    return QString::fromStdString(frame ? frame->title() : std::string()) + suffix;
}

void wiz_dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        // Centring happens after the base show event, when the dialog's own size is known.
        move(owner->geometry().center() - rect().center());
    } else if (QWidget* active = QApplication::activeWindow(); active && active != this) {
        move(active->geometry().center() - rect().center());
    }
    raise();
    activateWindow();
}

overwrite_dlg2::overwrite_dlg2(int help_context, const std::string& message, QWidget* owner)
    : wiz_dialog(121, " Warning", false, QStyle::SP_MessageBoxWarning, message), help_context_(help_context) {
    trace(1, "overwrite_dlg2::overwrite_dlg2");
    // Passing the current flags keeps the dialog a separate window, because setParent with only a
    // parent would clear the window flags and embed the dialog in the owner.
    if (owner) setParent(owner, windowFlags());
    trace(1, "overwrite_dlg2::on_init");
    choices_ = new QButtonGroup(this);
    static const char* const labels[] = {"&Overwrite the entire database", "Overwrite existing &tables only",
                                         "&Skip existing tables", "&Merge"};
    auto* options = new QVBoxLayout;
    options->setContentsMargins(48, 6, 0, 6);
    for (int choice = 0; choice < 4; ++choice) {
        auto* radio = new QRadioButton(labels[choice], this);
        // The radio buttons get object names 1329 to 1332 and group ids 0 to 3, and these ids are
        // the mode values that accept stores.
        radio->setObjectName(QString::number(1329 + choice));
        choices_->addButton(radio, choice);
        options->addWidget(radio);
    }
    choices_->button(0)->setChecked(true);
    body_->addLayout(options);
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = add_button(this, row, "OK", 1);
    ok->setDefault(true);
    QPushButton* cancel = add_button(this, row, "Cancel", 2);
    QPushButton* help = add_button(this, row, "Help", 9);
    body_->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this, [this] { wizard_shell::instance().display_help(help_context_); });
    QApplication::beep();
}

void overwrite_dlg2::accept() {
    int choice = choices_->checkedId();
    // checkedId is -1 only when no button is checked, and the constructor checks button 0 first.
    if (choice < 0) throw tk_mail_assertion("over_dlg", 122);
    mode_ = choice;
    done(1);
}

dlg_error_ex::dlg_error_ex(const std::string& message, QWidget* owner)
    : wiz_dialog(114, " Error", true, QStyle::SP_MessageBoxCritical, message), message_(message) {
    trace(1, "dlg_error_ex::ctor");
    if (owner) setParent(owner, windowFlags());
    trace(1, "dlg_error_ex::on_init");
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* send = add_button(this, row, "Send bug", 1112);
    QPushButton* ok = add_button(this, row, "OK", 1);
    QPushButton* copy = add_button(this, row, "Copy to clipboard", 1108);
    send->setDefault(true);
    body_->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(QString::fromStdString(message_));
        // This code is distinct from OK's 1, so the caller can tell that the text was copied.
        done(1108);
    });
    connect(send, &QPushButton::clicked, this, [this] {
        wizard_shell* frame = wizard_shell::instance_or_null();
        std::string title = frame && frame->is_initialized() ? frame->title() : std::string();
        QUrl link(QString::fromStdString(tk_make_bug_report(title, message_).mailto_url()));
        // When a test sets mail_opener, it replaces the desktop handler. A failed open is only
        // traced, and the dialog still closes with 1112.
        bool sent = mail_opener ? mail_opener(link) : QDesktopServices::openUrl(link);
        if (!sent) trace(3, "No mail handler for the bug report");
        done(1112);
    });
}

dlg_error_continue::dlg_error_continue(const std::string& message, QWidget* owner)
    : wiz_dialog(115, " Error", true, QStyle::SP_MessageBoxCritical, message) {
    trace(1, "dlg_error_continue::ctor");
    if (owner) setParent(owner, windowFlags());
    trace(1, "dlg_error_continue::on_init");
    auto* quiet = new wiz_check_box("&Do not show this dialog box again", this);
    quiet->setObjectName("1222");
    body_->addWidget(quiet);
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* go_on = add_button(this, row, "Continue", 2);
    QPushButton* abort = add_button(this, row, "Abort", 1);
    // Continue is the default button, so Enter gives 2, just as Escape does.
    go_on->setDefault(true);
    body_->addLayout(row);
    connect(quiet, &QCheckBox::clicked, this, [this, quiet] {
        quiet->setChecked(!quiet->isChecked());
        suppressed_ = quiet->isChecked();
    });
    connect(go_on, &QPushButton::clicked, this, [this] { done(2); });
    connect(abort, &QPushButton::clicked, this, [this] { done(1); });
}
