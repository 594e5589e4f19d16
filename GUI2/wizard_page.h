// The page base of the wizard: the virtual operations every page may replace, the navigation
// protocol, and helpers for the page's controls (found by their control numbers).
#pragma once

#include <QCheckBox>
#include <QString>
#include <QWizardPage>
#include <functional>

#include "wizard_shell.h"

//! A check box that does not toggle by itself: the page's click handler calls
//! wizard_page::invert_chbox, so the state a handler sees is always the one it set.
class wiz_check_box : public QCheckBox {
public:
    explicit wiz_check_box(const QString& text, QWidget* parent = nullptr) : QCheckBox(text, parent) {}

protected:
    void nextCheckState() override {}
};

//! Base of every page. The page's id is its dialog number; its controls carry their control
//! numbers as object names ("1329"), so tests and helpers find them with ctrl<T>(number).
//!
//! Navigation results of on_next and on_back: 0 moves to the following (Next) or preceding (Back)
//! page of the fixed order, -1 keeps the current page, any other value is the dialog number of
//! the page to move to.
//! Threads: the user-interface thread only.
class wizard_page : public QWizardPage {
public:
    enum class kind { exterior, interior };

    wizard_page(int dialog_id, kind page_kind, const QString& header_title, const QString& header_subtitle,
                bool has_help, wizard_shell::buttons active_buttons);
    ~wizard_page() override;

    int dialog_id() const { return dialog_id_; }
    bool has_help() const { return has_help_; }
    kind page_kind() const { return kind_; }

    //! Fills the controls from the settings each time the page becomes active.
    virtual bool page_init() { return true; }
    //! The page is left; false keeps it.
    virtual bool on_kill_active() { return true; }
    //! Finish was pressed; false keeps the wizard open.
    virtual bool on_finish() { return true; }
    //! Help was pressed, or F1.
    virtual void on_help() {}
    virtual int on_next() { return 0; }
    virtual int on_back() { return 0; }
    //! Cancel was pressed; true closes the wizard. The default asks "Are you sure you want to
    //! exit the wizard?" with No as the default button.
    virtual bool on_cancel();
    //! A tick of the frame's timer while this page is shown.
    virtual void on_timer(int timer_id) { (void)timer_id; }
    //! Whether the frame may offer Next (the progress page says no while it runs).
    virtual bool page_complete() const { return true; }

    void show_ctrl(int control, bool show);
    //! Enabling also gives the control the keyboard focus.
    void enable_ctrl(int control, bool enable);
    //! Toggles a check box and returns its new state.
    bool invert_chbox(int control);
    //! Posts the page's button state to the frame, marks the frame initialized on the first
    //! activation of any page, then calls page_init.
    void OnSetActive();

    //! The control with a number. REQUIRES: it exists (tk_mail_assertion otherwise).
    template <class T = QWidget>
    T* ctrl(int control) const {
        T* found = findChild<T*>(QString::number(control));
        if (!found) throw_missing(control);
        return found;
    }

    wizard_shell& shell() const;

    //! The page the last Next resolved to (set by validatePage, read by nextId).
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    void cleanupPage() override {}
    bool isComplete() const override { return page_complete(); }

protected:
    //! Gives a widget its control number as object name and returns it.
    template <class T>
    T* number(T* widget, int control) {
        widget->setObjectName(QString::number(control));
        return widget;
    }
    //! Connects a button's click to a handler run through the frame's guard.
    void on_click(int control, std::function<void()> handler);
    //! The page after or before this one in the fixed order (-1 when none).
    int neighbour(int step) const;
    //! Tells the frame that page_complete changed.
    void complete_changed() { emit completeChanged(); }

private:
    [[noreturn]] static void throw_missing(int control);

    int dialog_id_;
    kind kind_;
    bool has_help_;
    wizard_shell::buttons buttons_;
    int next_target_ = 0;
};

//! Reads an edit text as UTF-8.
std::string wiz_text(const QString& text);
QString wiz_qstr(const std::string& text);
