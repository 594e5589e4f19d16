// How the wizard presents the errors of the engine: the internal-error dialog, the Continue/Abort
// dialog, the frame's error box, and the list of errors for the finish page.
#pragma once

#include <functional>
#include <string>

#include "error_handler.h"

//! The error handler's presenter in the wizard. Called on the thread that met the error (usually
//! the conversion worker); every dialog is shown on the user-interface thread, and the caller
//! waits for the user's answer. While the frame is closing (Cancel during a conversion) nothing
//! is shown and a level-0 error is answered with "Abort".
class wizard_presenter : public error_presenter {
public:
    //! dlg_error_ex with the description; the handler ends the process afterwards.
    void internal_error(const std::string& description) override;
    //! dlg_error_continue unless `suppressed`; its check box becomes `suppressed`. False for Abort.
    bool error_continue(const std::string& message, bool& suppressed) override;
    //! The frame's error box unless `suppressed`.
    void error_stop(const std::string& message, bool suppressed) override;
    //! Appends to the frame's error list when the frame exists and is initialized (at most 20).
    void collect(const std::string& message) override;
    //! Ends the process with the status (or calls `ending` when set, for tests).
    [[noreturn]] void end_process(int status) override;

    //! Replaces ending the process; must not return (tests throw).
    std::function<void(int)> ending;
};
