/*
 * Implements the page side of the wizard. Each page finds its controls by an object name equal to
 * their control number. When a page becomes active it posts its button state to the singleton
 * frame and marks the frame initialized. It turns the page's on_next result into the id that
 * QWizard later asks for through nextId. validatePage stores that target before QWizard calls
 * nextId, so the two must run in that order. Click handlers run through the frame's guard, so an
 * exception that escapes a handler ends the wizard.
 */
#include "wizard_page.h"

#include <QAbstractButton>
#include <QWizard>

#include "tk_exception.h"
#include "tk_trace.h"

// An exterior page takes the frame's watermark only if the frame already exists when the page is
// built; a page built before the frame gets none.
wizard_page::wizard_page(int dialog_id, kind page_kind, const QString& header_title, const QString& header_subtitle,
                         bool has_help, wizard_shell::buttons active_buttons)
    : dialog_id_(dialog_id), kind_(page_kind), has_help_(has_help), buttons_(active_buttons) {
    // The page's own object name is its dialog number, e.g. dialog 42 is named "42", so helpers
    // can find pages the same way they find controls.
    setObjectName(QString::number(dialog_id));
    if (page_kind == kind::interior) {
        setTitle(header_title);
        setSubTitle(header_subtitle);
    } else if (wizard_shell* frame = wizard_shell::instance_or_null()) {
        setPixmap(QWizard::WatermarkPixmap, frame->watermark());
    }
}

wizard_page::~wizard_page() = default;

wizard_shell& wizard_page::shell() const { return wizard_shell::instance(); }

void wizard_page::throw_missing(int control) {
    (void)control;
    throw tk_mail_assertion("g_wiz_pg", __LINE__);
}

bool wizard_page::on_cancel() {
    trace(2, "wizard_page::on_cancel");
    return shell().question("Are you sure you want to exit the wizard?", true);
}

void wizard_page::show_ctrl(int control, bool show) {
    trace(1, "wizard_page::show_ctrl(%d=%d)", control, show ? 1 : 0);
    ctrl(control)->setVisible(show);
}

void wizard_page::enable_ctrl(int control, bool enable) {
    trace(1, "wizard_page::enable_ctrl(%d=%d)", control, enable ? 1 : 0);
    QWidget* widget = ctrl(control);
    widget->setEnabled(enable);
    // Focus moves only when a control is enabled; disabling one leaves the focus where it was.
    if (enable) widget->setFocus();
}

bool wizard_page::invert_chbox(int control) {
    trace(1, "wizard_page::invert_chbox(%d)", control);
    auto* box = findChild<QCheckBox*>(QString::number(control));
    if (!box) throw tk_mail_assertion("g_wiz_pg", 122);
    // The box is flipped with setChecked, and the state is read back afterwards, so the caller
    // gets the state after the change.
    box->setChecked(!box->isChecked());
    return box->isChecked();
}

void wizard_page::OnSetActive() {
    trace(1, "wizard_page::OnSetActive");
    // Clearing the target stops a choice made on an earlier visit from steering nextId before this
    // visit's validatePage has run.
    next_target_ = 0;
    shell().set_wizard_buttons(buttons_);
    shell().mark_initialized();
    page_init();
}

void wizard_page::initializePage() {
    // QWizard calls this hook on every activation; the guard makes an exception in page_init end
    // the wizard instead of reaching the event loop.
    shell().guard([this] { OnSetActive(); });
}

// Finish pages skip on_next and on_kill_active. An on_next result of 0 resolves to the following
// page, -1 stays here, and any other value is used as is: a result of 7 makes nextId return 7.
bool wizard_page::validatePage() {
    if (isFinalPage()) return on_finish();
    int result = on_next();
    if (result == -1) return false;
    if (!on_kill_active()) return false;
    next_target_ = result == 0 ? neighbour(1) : result;
    return true;
}

int wizard_page::nextId() const {
    if (next_target_ != 0) return next_target_;
    return neighbour(1);
}

// Searches the frame's fixed order for this page. It returns -1 when there is no frame, the page
// is not registered, or the step leaves the list; for example, a step of 1 from the last page
// gives -1.
int wizard_page::neighbour(int step) const {
    wizard_shell* frame = wizard_shell::instance_or_null();
    if (!frame) return -1;
    const auto& order = frame->pages();
    for (size_t index = 0; index < order.size(); ++index) {
        if (order[index] != this) continue;
        long other = static_cast<long>(index) + step;
        if (other < 0 || other >= static_cast<long>(order.size())) return -1;
        return order[static_cast<size_t>(other)]->dialog_id();
    }
    return -1;
}

void wizard_page::on_click(int control, std::function<void()> handler) {
    auto* button = ctrl<QAbstractButton>(control);
    // The handler is copied into the lambda. Because the page is the connection's context, Qt
    // drops the connection when the page is destroyed.
    connect(button, &QAbstractButton::clicked, this, [this, handler] { shell().guard(handler); });
}

// toStdString and fromStdString convert through UTF-8, so the two helpers are inverses for valid
// text.
std::string wiz_text(const QString& text) { return text.toStdString(); }
QString wiz_qstr(const std::string& text) { return QString::fromStdString(text); }
