// The program entry of vexowiz and the objects one run of the wizard is made of.
#pragma once

#include <memory>
#include <string>

#include "error_handler.h"
#include "vexo_convertor.h"
#include "wizard_env.h"
#include "wizard_presenter.h"
#include "wizard_shell.h"

//! True when the Qt libraries found at run time (`runtime`, "6.4.2") are at least the major and
//! minor version the program was built with (`required`).
bool wiz_qt_version_ok(const std::string& runtime, const std::string& required);
//! The message shown when they are not.
std::string wiz_qt_version_message(const std::string& runtime, const std::string& required);

//! One run of the wizard: the error handler with both message maps, the converter (which loads the
//! settings), the frame and its eight pages. Destroyed in reverse: pages, frame, converter (which
//! saves the settings), error handler.
//! REQUIRES: a QApplication; no other converter, handler or frame exists.
class wizard_program {
public:
    //! Creates the error handler and loads its maps (the start of the program entry).
    explicit wizard_program(wizard_engine& engine);
    ~wizard_program();

    //! Creates the converter, the frame and the pages in their fixed order.
    void create_frame();

    template <class page_type>
    page_type* page(int dialog_id) const {
        return dynamic_cast<page_type*>(shell->page_by_id(dialog_id));
    }

    wizard_presenter presenter;
    wizard_env env;
    std::unique_ptr<error_handler> handler;
    std::unique_ptr<vexo_convertor> converter;
    std::unique_ptr<wizard_shell> shell;
};

//! The program entry: runs the wizard and returns the process's exit status (the wizard's result:
//! 1 after Finish, 0 after Cancel; 255 when the program cannot start or a failure ended it).
int wizard_main(int argc, char** argv);
