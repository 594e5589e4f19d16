/*
 * Implements the wizard frame. It keeps the pages in the order they were added and replaces
 * QWizard's own Back with go_back, which asks the page. It reapplies the Back/Next/Finish/Help
 * state whenever a page posts its buttons or the current id changes. Page handlers run through
 * guard, which stores the first exception that escapes, stops the timer and rejects the dialog;
 * run raises that exception again after exec returns, and done forces a Rejected result while one
 * is stored. Message boxes go through show_box on the user-interface thread, and a mutex guards
 * the error list.
 */
#include "wizard_shell.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>

#include "gui_thread.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "wizard_page.h"

wizard_shell::wizard_shell(const std::string& title, const QPixmap& icon, const QPixmap& watermark,
                           const QPixmap& header)
    : title_(title), icon_(icon), watermark_(watermark) {
    trace(1, "wizard_shell::ctor");
    setObjectName("wizard_shell");
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::HaveHelpButton | QWizard::NoBackButtonOnStartPage | QWizard::DisabledBackButtonOnLastPage);
    setPixmap(QWizard::LogoPixmap, header);
    // The folder name is appended directly to the text tk_program_folder returns; no separator is
    // added here.
    help_folder = QString::fromStdString(tk_program_folder()) + "vexowiz-help";

    // Back is answered by the page (on_back), not by the frame's history alone.
    QAbstractButton* back = button(QWizard::BackButton);
    // This string-based disconnect removes the frame's built-in link from Back to back().
    // Otherwise both handlers would run on one click, and the page's on_back answer could not hold
    // the wizard on its current page.
    disconnect(back, SIGNAL(clicked()), this, SLOT(back()));
    connect(back, &QAbstractButton::clicked, this, [this] { go_back(); });
    connect(this, &QWizard::helpRequested, this, [this] {
        if (wizard_page* page = current()) guard([page] { page->on_help(); });
    });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        // F1 opens help only under the same conditions as the Help button: the page has help and
        // the button is enabled.
        wizard_page* page = current();
        if (page && page->has_help() && button(QWizard::HelpButton)->isEnabled()) guard([page] { page->on_help(); });
    });
    // Each page change reapplies the stored button state to the page QWizard has just shown, after
    // QWizard has set its own buttons.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { on_page_changed(id); });
    // This is only the default interval; timer_start passes its own interval to QTimer::start,
    // which replaces it.
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] { on_tick(); });
}

wizard_shell::~wizard_shell() {
    trace(1, "wizard_shell::dtor");
    timer_stop();
    // The pages go first, in reverse order, while the frame is still whole. Removing the current
    // page makes the frame switch pages; nothing of this class may react to that any more.
    disconnect(this, &QWizard::currentIdChanged, this, nullptr);
    std::vector<wizard_page*> order;
    // Emptying pages_ first makes current() and page_by_id return null while the pages are removed
    // and deleted.
    order.swap(pages_);
    for (auto page = order.rbegin(); page != order.rend(); ++page) {
        removePage((*page)->dialog_id());
        delete *page;
    }
    clear_errors();
}

void wizard_shell::add_page(wizard_page* page) {
    setPage(page->dialog_id(), page);
    pages_.push_back(page);
    // The first page added becomes the start page; later pages do not move it.
    if (pages_.size() == 1) setStartId(page->dialog_id());
}

wizard_page* wizard_shell::page_by_id(int dialog_id) const {
    for (wizard_page* page : pages_)
        if (page->dialog_id() == dialog_id) return page;
    return nullptr;
}

// With no page shown, currentId is -1 and no page has that number, so this returns null.
wizard_page* wizard_shell::current() const { return page_by_id(currentId()); }

bool wizard_shell::is_initialized() const {
    trace(1, "wizard_shell::is_initialized");
    if (initialized_) {
        trace(1, "Singleton has been initialized");
        return true;
    }
    trace(1, "Before return false");
    return false;
}

void wizard_shell::mark_initialized() {
    // Only the first call has any effect. The window is centred on its current size: in an area of
    // 1920x1040 at the origin, a 600x400 window moves to (659, 319), because Qt takes the centre
    // as (959, 519).
    if (initialized_) return;
    setWindowTitle(QString::fromStdString(title_));
    setWindowIcon(QIcon(icon_));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    initialized_ = true;
}

bool wizard_shell::show_box(box_kind kind, const std::string& text, bool default_no) {
    // The whole body runs on the user-interface thread. Capturing by reference works because the
    // calling thread waits until the body has finished.
    return run_on_gui_thread([&]() -> bool {
        static const char* const suffixes[] = {"Error", "Message", "Question"};
        // The table follows the order of box_kind, so the enum's value indexes its own suffix.
        const char* suffix = suffixes[static_cast<int>(kind)];
        bool ready = initialized_;
        // Before initialization the caption is only the suffix, and the box has no parent window.
        QString caption = ready ? QString::fromStdString(title_) + suffix : QString(suffix);
        QString body = QString::fromStdString(text);
        // The hook replaces the box for every kind, and its answer is returned even for error and
        // message.
        if (box_hook) return box_hook(kind, caption, body);
        QMessageBox::Icon icon = kind == box_kind::error     ? QMessageBox::Critical
                                 : kind == box_kind::message ? QMessageBox::Information
                                                             : QMessageBox::Question;
        QMessageBox box(icon, caption, body, QMessageBox::NoButton, ready ? this : nullptr);
        if (kind == box_kind::question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(default_no ? QMessageBox::No : QMessageBox::Yes);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        // Error and message boxes offer only Ok, so they return false; only Yes on a question
        // returns true.
        return box.exec() == QMessageBox::Yes;
    });
}

void wizard_shell::error(const std::string& text) {
    trace(1, "wizard_shell::error(%s)", text.c_str());
    show_box(box_kind::error, text, false);
    // This second trace runs only after the box is closed, or after the hook returns.
    trace(3, "%s", text.c_str());
}

void wizard_shell::message(const std::string& text) {
    trace(1, "wizard_shell::message(%s)", text.c_str());
    show_box(box_kind::message, text, false);
    trace(3, "%s", text.c_str());
}

bool wizard_shell::question(const std::string& text, bool default_no) {
    trace(1, "wizard_shell::question(%s)", text.c_str());
    return show_box(box_kind::question, text, default_no);
}

void wizard_shell::enable_button(int control, bool enable) {
    trace(2, "wizard_shell::enable_button(%08X)", static_cast<unsigned>(control));
    // Any number other than the Help number maps to Cancel before the assertion checks it.
    QWizard::WizardButton which = control == button_help ? QWizard::HelpButton : QWizard::CancelButton;
    TK_MAIL_ASSERT(control == button_help || control == button_cancel);
    button(which)->setEnabled(enable);
}

void wizard_shell::display_help() {
    trace(1, "wizard_shell::display_help");
    display_help(0);
}

void wizard_shell::display_help(int context) {
    if (context != 0) trace(1, "wizard_shell::display_help(%d)", context);
    QFileInfo index(help_folder + "/index.html");
    if (!index.isFile() || !index.isReadable()) {
        error("Help file does not exist. Reinstall the program.");
        return;
    }
    // Context 0 opens index.html, and context 1200 opens the file 1200.html in the help folder.
    // Only index.html is checked for existence; the context page is not.
    QString page = context == 0 ? index.absoluteFilePath()
                                : QFileInfo(help_folder + "/" + QString::number(context) + ".html").absoluteFilePath();
    QUrl url = QUrl::fromLocalFile(page);
    // A desktop without a browser leaves help silently unavailable.
    if (help_opener)
        help_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void wizard_shell::timer_start(int interval_ms) {
    if (timer_.isActive()) throw tk_mail_assertion("g_wiz_sh", 210);
    timer_.start(interval_ms);
    // A start with a negative interval leaves the timer inactive, which this second check turns
    // into an assertion.
    if (!timer_.isActive()) throw tk_mail_assertion("g_wiz_sh", 218);
}

void wizard_shell::timer_stop() {
    if (timer_.isActive()) timer_.stop();
}

void wizard_shell::on_tick() {
    // Each tick goes to whichever page is current at that moment, through guard.
    if (wizard_page* page = current()) guard([page] { page->on_timer(progress_timer_id); });
}

int wizard_shell::run() {
    int result = exec();
    if (pending_) {
        std::exception_ptr failure = pending_;
        // The stored exception is cleared before it is raised, so a later run does not raise it
        // again.
        pending_ = nullptr;
        std::rethrow_exception(failure);
    }
    return result;
}

void wizard_shell::guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        // The wizard ends; the program entry reports the failure after the event loop returns.
        if (!pending_) pending_ = std::current_exception();
        timer_stop();
        // The qualified call reaches QDialog's implementation directly and skips this class's done
        // override. That is why the timer is stopped explicitly on the line above.
        QDialog::done(QDialog::Rejected);
    }
}

void wizard_shell::add_error(const std::string& text) {
    std::lock_guard lock(errors_mutex_);
    // Once max_errors texts are stored, each further text is dropped without notice.
    if (errors_.size() < max_errors) errors_.push_back(text);
}

std::vector<std::string> wizard_shell::errors() const {
    std::lock_guard lock(errors_mutex_);
    // Returns a copy taken under the lock, so a reader on another thread never sees the list
    // change underneath it.
    return errors_;
}

void wizard_shell::clear_errors() {
    std::lock_guard lock(errors_mutex_);
    errors_.clear();
}

void wizard_shell::reject() {
    // Cancel and Escape end up here. With no current page the wizard closes without asking.
    wizard_page* page = current();
    bool close = true;
    if (page) {
        close = false;
        guard([&] { close = page->on_cancel(); });
        if (pending_) return;  // the guard already closed the wizard
    }
    if (close) QWizard::reject();
}

bool wizard_shell::validateCurrentPage() {
    wizard_page* page = current();
    if (!page) return true;
    bool allowed = false;
    // A page whose validatePage throws is kept from moving: allowed stays false, and guard has
    // already rejected the dialog.
    guard([&] { allowed = page->validatePage(); });
    return allowed;
}

void wizard_shell::done(int result) {
    // A Finish that comes after an exception was stored still ends as Rejected (0).
    if (result != QDialog::Rejected && pending_) result = QDialog::Rejected;
    timer_stop();
    QWizard::done(result);
}

void wizard_shell::go_next() { next(); }

// Back asks the page. A result of -1 stays on the page, 0 means the preceding page of the fixed
// order, and any other value is a dialog number. For example, with visited pages 10, 20 and 30 and
// a result of 10, back() runs twice. A target that was never visited falls back to one ordinary
// Back step.
void wizard_shell::go_back() {
    wizard_page* page = current();
    if (!page) return;
    int result = -1;
    guard([&] { result = page->on_back(); });
    if (pending_ || result == -1) return;
    int target = result;
    if (result == 0) {
        // The preceding page of the fixed order.
        target = -1;
        // The loop starts at the second page, so the first page has no predecessor and its target
        // stays -1.
        for (size_t index = 1; index < pages_.size(); ++index)
            if (pages_[index] == page) target = pages_[index - 1]->dialog_id();
    }
    QList<int> visited = visitedIds();
    if (target == -1 || !visited.contains(target)) {
        back();
        return;
    }
    while (currentId() != target && visitedIds().size() > 1) back();
}

void wizard_shell::set_wizard_buttons(buttons state) {
    buttons_ = state;
    apply_buttons();
}

void wizard_shell::on_page_changed(int id) {
    (void)id;
    apply_buttons();
}

void wizard_shell::apply_buttons() {
    wizard_page* page = current();
    if (!page) return;
    bool back_on = buttons_ == buttons::back_next;
    // Next needs both the stored state and the page's own page_complete; next_only leaves Back
    // disabled, and none disables all three buttons.
    bool next_on = (buttons_ == buttons::back_next || buttons_ == buttons::next_only) && page->page_complete();
    bool finish_on = buttons_ == buttons::finish_only;
    button(QWizard::BackButton)->setEnabled(back_on);
    button(QWizard::NextButton)->setEnabled(next_on);
    button(QWizard::FinishButton)->setEnabled(finish_on);
    // Help is shown or hidden per page; its enabled state is left to enable_button.
    button(QWizard::HelpButton)->setVisible(page->has_help());
}
