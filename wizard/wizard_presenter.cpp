#include "wizard_presenter.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "error_handler.h"
#include "gui_thread.h"
#include "run_events.h"
#include "tk_trace.h"
#include "wizard_dialogs.h"
#include "wizard_run_log.h"
#include "wizard_shell.h"

namespace {

bool frame_closing() {
    wizard_shell* frame = wizard_shell::instance_or_null();
    return frame && frame->closing.load();
}

}  // namespace

void wizard_presenter::internal_error(const std::string& description) {
    run_on_gui_thread([&] {
        if (frame_closing()) return;
        dlg_error_ex dialog(description);
        dialog.exec();
    });
}

bool wizard_presenter::error_continue(const std::string& message, bool& suppressed) {
    if (suppressed) return true;
    bool quiet = suppressed;
    // The time the question waits for its answer is the user's, not the copy's.
    run_user_wait waiting;
    bool go_on = run_on_gui_thread([&]() -> bool {
        if (frame_closing()) return false;
        dlg_error_continue dialog(message);
        int answer = dialog.exec();
        quiet = dialog.suppressed();
        return answer != 1;
    });
    suppressed = quiet;
    return go_on;
}

void wizard_presenter::error_stop(const std::string& message, bool suppressed) {
    if (suppressed || frame_closing()) return;
    run_user_wait waiting;
    if (wizard_shell* frame = wizard_shell::instance_or_null()) {
        frame->error(message);
        return;
    }
    // Before the frame exists (program start) the message still reaches the user.
    run_on_gui_thread([&] { QMessageBox::critical(nullptr, "Error", QString::fromStdString(message)); });
}

void wizard_presenter::collect(const std::string& message) {
    // Called by the handler with its lock held: the context is the message's own.
    wiz_run_log().error_collected(error_handler::instance().context(), message);
    wizard_shell* frame = wizard_shell::instance_or_null();
    if (frame && frame->is_initialized()) frame->add_error(message);
}

void wizard_presenter::end_process(int status) {
    if (ending) ending(status);
    std::fflush(nullptr);
    std::_Exit(status);
}
