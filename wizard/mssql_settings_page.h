// The MS SQL connection page (104): server, authentication, login; Next connects behind the
// waiting dialog.
#pragma once

#include "wizard_env.h"
#include "wizard_page.h"

class mssql_settings_page : public wizard_page {
public:
    explicit mssql_settings_page(wizard_env& env);
    bool page_init() override;
    int on_next() override;
    int on_back() override;
    void on_help() override;

private:
    void store();
    //! Connects on a worker thread behind the waiting dialog; reports a failure; true when connected.
    bool connect();
    void select_authentication(bool windows);

    wizard_env& env_;
};
