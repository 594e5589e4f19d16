// The welcome page (103): the conversion scenario, straight into a MySQL server or into a dump file.
#pragma once

#include "wizard_env.h"
#include "wizard_page.h"

class welcome_page : public wizard_page {
public:
    explicit welcome_page(wizard_env& env);
    bool page_init() override;
    int on_next() override;
    void on_help() override;

private:
    wizard_env& env_;
};
