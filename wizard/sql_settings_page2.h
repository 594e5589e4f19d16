// The MySQL connection page (123): local or remote server, user and password; Next connects.
#pragma once

#include "wizard_env.h"
#include "wizard_page.h"

template <class t_converter>
class sql_settings_page2 : public wizard_page {
public:
    explicit sql_settings_page2(wizard_env& env);
    bool page_init() override;
    int on_next() override;
    int on_back() override;
    void on_help() override;

private:
    void store();
    void select_remote(bool remote);

    wizard_env& env_;
};
