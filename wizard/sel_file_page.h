// The databases page (106): the MS SQL source database, the destination (MySQL database or dump
// file), and what is converted.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "wizard_env.h"
#include "wizard_page.h"

//! The destination edit's text for a proposal: the file-name part (no folder, no extension) when
//! direct, otherwise the proposal with its extension replaced by ".sql".
std::string wiz_dest_proposal(bool direct, const std::string& proposal);
//! The destination for a database chosen in the list: the name when direct; otherwise the folder
//! of `current_text` (or `home_folder` when it has none), the name and ".sql".
std::string wiz_dest_for_database(bool direct, const std::string& current_text, const std::string& database,
                                  const std::string& home_folder);
//! The user's home folder, ending with "/" ($HOME, or the password database's entry).
std::string wiz_home_folder();
//! A dump path as the run writes it: an absolute path as it is; "~/x" and a relative path are
//! taken from `home_folder` (which ends with "/"), never from the folder the program started in.
std::string wiz_full_dump_path(const std::string& path, const std::string& home_folder);
//! The path the save-file dialog returned: ".sql" is appended unless the path contains ".sql".
std::string wiz_browse_result(const std::string& chosen);

class sel_file_page : public wizard_page {
public:
    explicit sel_file_page(wizard_env& env);
    bool page_init() override;
    int on_next() override;
    int on_back() override;
    void on_help() override;

    //! Replaces the save-file dialog (tests): receives caption, start path and filters, returns the
    //! chosen path or an empty text.
    std::function<QString(const QString&, const QString&, const QString&)> save_file_hook;

private:
    void store();
    void browse();
    void on_select(int row);
    //! The checks of Next (steps 4 and 5); false keeps the page.
    bool check_destination();

    wizard_env& env_;
    bool filling_ = false;
};
