// The dump-format page (102): which MySQL server the dump file is written for, its line breaks,
// and what it contains.
#pragma once

#include <cstdint>

#include "sql_dialect.h"
#include "wizard_env.h"
#include "wizard_page.h"

//! Server versions a dump file is written for: "new" servers (3.23.6 or higher), "old" ones, and
//! a current server (MySQL 5.7/8.x, MariaDB 10/11).
inline constexpr uint32_t wiz_dump_version_new = 0x03172C;  // 3.23.44
inline constexpr uint32_t wiz_dump_version_old = 0x031401;  // 3.20.1
//! Either of today's servers: MySQL 8.0.16 or MariaDB 10.2.1 and later.
inline constexpr uint32_t wiz_dump_version_current = sql_ver_any_today;

//! The choice "current server" is kept in the settings under this name (the settings record
//! itself knows only new and old).
inline constexpr const char* wiz_dump_current_value = "dmp_cur_ver";

class QComboBox;
class QWidget;

//! The control number of the date-narrowing choice on the MySQL page and the dump page.
inline constexpr int wiz_narrow_dates_control = 1342;

//! The date-narrowing choice both pages show: its items in the order of vxo_narrow_dates
//! (automatic, on, off), numbered `wiz_narrow_dates_control`.
QComboBox* wiz_narrow_dates_box(QWidget* parent);

template <class t_converter>
class sql_dump_page : public wizard_page {
public:
    explicit sql_dump_page(wizard_env& env);
    //! Keeps the "current server" choice in the settings.
    ~sql_dump_page() override;
    bool page_init() override;
    int on_next() override;
    int on_back() override;
    void on_help() override;

    //! True when the "current server" choice is selected (and stored).
    bool current_server() const { return current_; }

private:
    void store();

    wizard_env& env_;
    bool current_ = true;  //!< until the user chooses otherwise: a dump today's servers load
};
