// The finish page (116): success, or the list of errors the conversion met; the verification of
// each table, and the source's views and other objects that are not tables (created, or not and
// why: notes, which leave a run successful).
#pragma once

#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>

#include "verify_result.h"
#include "wizard_env.h"
#include "wizard_page.h"

class gui_finish_page : public wizard_page {
public:
    explicit gui_finish_page(wizard_env& env);
    bool page_init() override;
    //! The last column of the verification table: "equal", or what differs.
    static std::string verification_text(const verify_result& result);
    //! "Save report...": asks for a file (through the hook when set: caption, proposed name,
    //! filters) and writes the run's report there, HTML or JSON by the name.
    void save_report();
    std::function<QString(const QString&, const QString&, const QString&)> save_file_hook;

    static constexpr const char* success_text =
        "Wizard has converted your MS SQL database into\nMySQL data source successfully.\n\nClick 'Finish' to exit the "
        "wizard.";
    static constexpr const char* error_text =
        "There were some errors while converting the database.\nClick 'Finish' to exit the wizard.";
    //! No error, but something of the source is not in the destination (a view, a procedure).
    static constexpr const char* partial_text =
        "Wizard has converted your MS SQL database into\nMySQL data source, except what is listed below as not "
        "converted.\n\nClick 'Finish' to exit the wizard.";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    //! Columns fitted to their texts; the table at least as high as its first rows, at most as
    //! high as all of them.
    static void fit_rows(QTableWidget& table);

    bool focused_once_ = false;
};
