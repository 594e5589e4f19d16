// The wizard frame: one window with a header image, a watermark on the exterior pages,
// Back/Next/Finish/Cancel/Help buttons, the page order of the program, message boxes, help and
// the 200-millisecond progress timer.
#pragma once

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWizard>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tk_singl.h"

class wizard_page;

//! The wizard frame, a process-wide single instance (a second one is tk_mail_assertion naming
//! tk_singl line 35). Pages are added in their fixed order; their ids are their dialog numbers,
//! and navigation follows the pages' results (wizard_page::on_next / on_back).
//! Threads: everything belongs to the user-interface thread, except `error`, `message`,
//! `question`, `add_error` and `errors`, which any thread may call (a call from another thread
//! waits for the user-interface thread to show the box).
class wizard_shell : public QWizard, public tk_singl<wizard_shell> {
    Q_OBJECT

public:
    //! Frame buttons by their control numbers.
    static constexpr int button_cancel = 2;
    static constexpr int button_help = 9;
    //! The timer id the pages see in on_timer.
    static constexpr int progress_timer_id = 0x10000;
    //! At most this many error texts are kept for the finish page.
    static constexpr size_t max_errors = 20;

    wizard_shell(const std::string& title, const QPixmap& icon, const QPixmap& watermark, const QPixmap& header);
    ~wizard_shell() override;

    //! Adds a page after the others; its dialog number becomes its id. The frame does not take
    //! ownership of the page object's lifetime beyond Qt's parent (the entry destroys pages).
    void add_page(wizard_page* page);
    //! The pages in their fixed order.
    const std::vector<wizard_page*>& pages() const { return pages_; }
    //! The page with a dialog number, or null.
    wizard_page* page_by_id(int dialog_id) const;
    wizard_page* current() const;

    //! The frame's caption and the prefix of every message-box caption.
    const std::string& title() const { return title_; }

    //! True once the first page has been activated (caption and icon set).
    bool is_initialized() const;
    void mark_initialized();

    //! Message boxes: error icon and caption title+" Error" ("Error" before initialization), the
    //! information icon with " Message", and a Yes/No question with " Question" whose default
    //! button is No when `default_no`. Callable from any thread.
    void error(const std::string& text);
    void message(const std::string& text);
    bool question(const std::string& text, bool default_no = true);

    //! Enables or disables a frame button by its number (2 Cancel, 9 Help).
    void enable_button(int control, bool enable);

    //! Opens the default help topic, or the page of a help context number, in the desktop's
    //! browser. A missing help folder shows "Help file does not exist. Reinstall the program.".
    void display_help();
    void display_help(int context);

    //! Starts the progress timer (a second start while it runs is tk_mail_assertion g_wiz_sh 210);
    //! each tick goes to the current page's on_timer.
    void timer_start(int interval_ms);
    void timer_stop();
    bool timer_running() const { return timer_.isActive(); }

    //! Runs the wizard modally and returns its result (1 after Finish, 0 after Cancel). An
    //! exception that a page handler did not handle ends the wizard and is raised again here.
    int run();

    //! Errors collected during a conversion (at most max_errors; later ones are dropped).
    void add_error(const std::string& text);
    std::vector<std::string> errors() const;
    void clear_errors();

    //! Set while the wizard closes during a conversion: dialogs the conversion would show are
    //! answered with "abort" without asking.
    std::atomic<bool> closing{false};

    //! Runs a page handler; an exception it lets out ends the wizard (see run).
    void guard(const std::function<void()>& handler);

    //! Moves to the next page as Next does, or back as Back does.
    void go_next();
    void go_back();

    // ---- seams for tests and for the screenshot program --------------------------------------
    enum class box_kind { error, message, question };
    //! When set, message boxes are not shown: the hook receives kind, caption and text and returns
    //! the answer (true = Yes) on the user-interface thread.
    std::function<bool(box_kind, const QString& caption, const QString& text)> box_hook;
    //! When set, opens help pages in place of the desktop; returns whether it opened.
    std::function<bool(const QUrl&)> help_opener;
    //! The help folder (one HTML page per context number, index.html as the default topic).
    //! Default: the folder "vexowiz-help" beside the program.
    QString help_folder;

    void reject() override;
    bool validateCurrentPage() override;

    //! Applies a page's button state after the frame has updated its own (see OnSetActive).
    enum class buttons { next_only, back_next, finish_only, none };
    void set_wizard_buttons(buttons state);

protected:
    void done(int result) override;

private:
    void on_page_changed(int id);
    void apply_buttons();
    void on_tick();
    bool show_box(box_kind kind, const std::string& text, bool default_no);

    std::string title_;
    std::vector<wizard_page*> pages_;
    QTimer timer_;
    bool initialized_ = false;
    buttons buttons_ = buttons::back_next;
    mutable std::mutex errors_mutex_;
    std::vector<std::string> errors_;
    std::exception_ptr pending_;
    QPixmap icon_;
    QPixmap watermark_;

public:
    //! The watermark of the exterior pages (interior pages show the header picture instead).
    const QPixmap& watermark() const { return watermark_; }
};
