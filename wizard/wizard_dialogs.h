// The wizard's dialogs outside the page flow: what to do with an existing MySQL database
// (overwrite_dlg2, 121), an internal error with copy and bug report (dlg_error_ex, 114), and a
// conversion error that asks Continue or Abort (dlg_error_continue, 115). Controls carry their
// numbers as object names; each dialog returns its result from exec().
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

class QLabel;
class QButtonGroup;
class QVBoxLayout;

//! Base of the three: caption, icon and message text (1320), centred and raised when shown.
class wiz_dialog : public QDialog {
public:
    wiz_dialog(int dialog_id, const QString& caption_suffix, bool caption_needs_frame, int icon,
               const std::string& message);

    //! The frame's title followed by the suffix; with caption_needs_frame only the suffix when the
    //! frame is not initialized.
    static QString caption(const QString& suffix, bool needs_frame);

protected:
    void showEvent(QShowEvent* event) override;
    QVBoxLayout* body_;
    QLabel* text_;
};

class overwrite_dlg2 : public wiz_dialog {
public:
    //! REQUIRES: the wizard frame exists (Help opens its help).
    overwrite_dlg2(int help_context, const std::string& message, QWidget* owner = nullptr);

    //! exec(): 1 for OK, 2 for Cancel.
    //! The chosen mode after OK: 0 overwrite the database, 1 overwrite tables, 2 skip, 3 merge.
    int mode() const { return mode_; }

    void accept() override;
    void reject() override { done(2); }

private:
    int help_context_;
    int mode_ = 0;
    QButtonGroup* choices_;
};

class dlg_error_ex : public wiz_dialog {
public:
    explicit dlg_error_ex(const std::string& message, QWidget* owner = nullptr);

    //! exec(): 1 for OK, 1108 after copying, 1112 after sending the bug report.
    void reject() override { done(1); }

    //! Opens the bug report's mailto: link; tests replace it. Default: the desktop's mail handler.
    static std::function<bool(const QUrl&)> mail_opener;

private:
    std::string message_;
};

class dlg_error_continue : public wiz_dialog {
public:
    explicit dlg_error_continue(const std::string& message, QWidget* owner = nullptr);

    //! exec(): 2 for "Continue", 1 for "Abort".
    bool suppressed() const { return suppressed_; }

    //! Escape and the window's close button mean "Continue" (the dialog's cancel button).
    void reject() override { done(2); }

private:
    bool suppressed_ = false;
};
