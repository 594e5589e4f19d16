/*
 * Starts the wizard: wizard_main builds the QApplication, the trace logger and the engine, then a
 * wizard_program whose constructor creates the error handler with the OLE DB and MySQL message
 * maps. It compares the run-time Qt version with the one the program was built with before any
 * page exists, then create_frame makes the converter and the shell with its eight pages, and the
 * shell's run gives the exit status. Failures before the frame exists go to a plain message box,
 * later ones to the handler or the frame's error box, and in each case the status stays 255.
 */
#include "wizard_main.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "gui_finish_page.h"
#include "mssql_settings_page.h"
#include "progress_page.h"
#include "sel_file_page.h"
#include "sel_tables_page.h"
#include "sql_dump_page.h"
#include "sql_settings_page2.h"
#include "tk_error_converter.h"
#include "tk_trace.h"
#include "welcome_page.h"
#include "wizard_images.h"

namespace {

// Splits a dotted version into its leading numbers and stops at the first character that is
// neither a digit nor a dot: "6.4.2" gives 6,4,2 and "6.4rc" gives 6,4. The appended "." pushes
// the last number. The result is padded with 0 to at least two entries so callers may index [0]
// and [1]: "6" gives 6,0 and "abc" gives 0,0.
std::vector<int> version_numbers(const std::string& text) {
    std::vector<int> numbers;
    int value = -1;
    for (char c : text + ".") {
        if (c >= '0' && c <= '9') {
            // -1 means no digit seen yet, so a part "0" still counts as a number.
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            if (value < 0) break;
            numbers.push_back(value);
            value = -1;
            if (c != '.') break;
        }
    }
    while (numbers.size() < 2) numbers.push_back(0);
    return numbers;
}

}  // namespace

bool wiz_qt_version_ok(const std::string& runtime, const std::string& required) {
    std::vector<int> have = version_numbers(runtime);
    std::vector<int> need = version_numbers(required);
    trace(1, "Qt version=%s", runtime.c_str());
    if (have[0] != need[0]) return false;  // another major version is another library
    // With the same major version, the run-time minor must be at least the built one: 6.2 against
    // 6.4 fails, 6.5 passes. Patch numbers are ignored.
    return have[1] >= need[1];
}

std::string wiz_qt_version_message(const std::string& runtime, const std::string& required) {
    std::vector<int> need = version_numbers(required);
    return "Incorrect version of the Qt libraries (" + runtime + "). Qt " + std::to_string(need[0]) + "." +
           std::to_string(need[1]) + "\nor later is required to proceed with the application.";
}

// env takes a reference to presenter, which is declared before env and is therefore already
// constructed.
wizard_program::wizard_program(wizard_engine& engine) : env{engine, presenter} {
    handler = std::make_unique<error_handler>(tk_oledb_messages(), presenter);
    handler->load_err_map(tk_mysql_messages());
}

void wizard_program::create_frame() {
    converter = std::make_unique<vexo_convertor>(vxo_front_end::wizard);
    shell = std::make_unique<wizard_shell>(tk_product_title(), wiz_image(wiz_icon_frame),
                                           wiz_image(wiz_bitmap_watermark), wiz_image(wiz_bitmap_header));
    shell->add_page(new welcome_page(env));
    shell->add_page(new mssql_settings_page(env));
    shell->add_page(new sql_dump_page<vexo_convertor>(env));
    shell->add_page(new sql_settings_page2<vexo_convertor>(env));
    shell->add_page(new sel_file_page(env));
    shell->add_page(new sel_tables_page(env));
    shell->add_page(new progress_page(env));
    shell->add_page(new gui_finish_page(env));
}

// Resets shell with its pages, then converter, then handler, which is the reverse of their
// creation, before presenter and env are destroyed.
wizard_program::~wizard_program() {
    shell.reset();
    converter.reset();
    handler.reset();
}

int wizard_main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("vexowiz");
    std::unique_ptr<tk_trace_logger> logger(tk_trace_logger::from_environment());
    wizard_engine engine;
    std::unique_ptr<wizard_program> program;
    try {
        // A failure here has no handler to report it, so it goes to a message box.
        program = std::make_unique<wizard_program>(engine);
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, "Error", QString::fromStdString(failure.what()));
        return 255;
    }
    int status = 255;
    try {
        // qVersion() is the library loaded at run time; QT_VERSION_STR is the headers compiled
        // against.
        if (!wiz_qt_version_ok(qVersion(), QT_VERSION_STR)) {
            QMessageBox::critical(nullptr, "Error",
                                  QString::fromStdString(wiz_qt_version_message(qVersion(), QT_VERSION_STR)));
            return 255;
        }
        program->create_frame();
        // status changes only when run returns, so any exception leaves 255.
        status = program->shell->run();
    } catch (const tk_exception& failure) {
        try {
            // A tk_final_exception thrown while handling is swallowed, and the status stays 255.
            program->handler->handle(failure, 1);
        } catch (const tk_final_exception&) {
        }
    } catch (const tk_final_exception&) {
    } catch (const std::exception& failure) {
        // shell is empty when the failure came before create_frame assigned it.
        if (program->shell)
            program->shell->error(failure.what());
        else
            QMessageBox::critical(nullptr, "Error", QString::fromStdString(failure.what()));
    }
    // Destroys the frame and pages while the QApplication, declared earlier, still exists.
    program.reset();
    return status;
}
