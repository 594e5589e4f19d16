// The tables page (122): choose the tables of the source database to convert.
#pragma once

#include "wizard_env.h"
#include "wizard_page.h"

class QListWidget;

class sel_tables_page : public wizard_page {
public:
    explicit sel_tables_page(wizard_env& env);
    bool page_init() override;
    int on_next() override;
    int on_back() override { return 0; }
    void on_help() override;

    void on_add();
    void on_add_all();
    void on_delete();
    void on_del_all();

private:
    //! Moves the selected entry of `from` into `to`; false when `from` has no selected entry.
    bool move_selected(QListWidget* from, QListWidget* to);
    //! Focuses a list and selects its first entry.
    void focus_first(QListWidget* list);

    wizard_env& env_;
};
