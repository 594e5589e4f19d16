// Shared pieces of the wizard's tests and of the screenshot program: the Qt application on the
// offscreen platform, an engine that needs no server, and a fixture holding one wizard run.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wizard_engine.h"
#include "wizard_main.h"
#include "wizard_page.h"

//! Creates the application object once (offscreen unless QT_QPA_PLATFORM says otherwise).
void wiz_test_app();

//! Runs `action` on the first visible dialog named `name` once it appears (polling every 10 ms,
//! giving up after `timeout_ms`).
void wiz_when_dialog(const QString& name, std::function<void(QDialog*)> action, int timeout_ms = 10000);

//! An engine without servers: each operation does what the test configured.
//! Tells the run's observers that every listed table was copied whole (no rows), as a real run
//! that reaches its end does; for fake conversions that follow only the counters.
void fake_tables_done(vexo_convertor& converter);

class fake_engine : public wizard_engine {
public:
    std::function<void()> mssql_connect;  //!< throws to refuse; default connects
    std::vector<std::string> databases{"master", "Northwind", "pubs", "shop"};
    std::function<void()> mysql_connect;  //!< throws to refuse
    std::set<std::string> existing;       //!< MySQL databases that exist
    std::vector<std::string> deleted;     //!< databases dropped through the wizard
    std::vector<std::string> tables{"orders", "Customers", "items", "alpha"};
    std::vector<std::string> foreign;                 //!< tables of an existing destination the source lacks
    uint32_t version = 0;                             //!< last server version set
    std::function<void(vexo_convertor&)> conversion;  //!< the run; default: returns at once

    void connect_mssql(vexo_convertor&) override;
    std::vector<std::string> list_databases(vexo_convertor&) override { return databases; }
    void connect_mysql(vexo_convertor&) override;
    void check_mysql_db_name(vexo_convertor&, const std::string&) override {}
    bool is_mysql_base_exist(vexo_convertor&, const std::string& name) override { return existing.count(name) > 0; }
    void del_mysql_base(vexo_convertor&, const std::string& name) override { deleted.push_back(name); }
    void claim_mysql_base(vexo_convertor&, const std::string&) override {}
    void check_dump_destination(const std::string&) override {}
    std::vector<std::string> foreign_tables(vexo_convertor&) override { return foreign; }
    std::vector<std::string> get_all_tables(vexo_convertor&) override { return tables; }
    void set_server_version(vexo_convertor&, uint32_t packed) override { version = packed; }
    void run(vexo_convertor& converter) override;
};

//! A message box the wizard showed.
struct shown_box {
    wizard_shell::box_kind kind;
    std::string caption;
    std::string text;
};

//! One wizard run over an engine, with its settings in a private folder. Message boxes are
//! recorded and answered from `answers` (No when empty); help pages and ends of the process are
//! recorded instead of happening.
class wizard_harness {
public:
    explicit wizard_harness(wizard_engine& engine);
    ~wizard_harness();

    //! Builds the program and shows the wizard on its first page.
    void start();
    //! Ends the program (saving settings) and builds it again over the same settings folder.
    void restart();
    void stop();

    wizard_shell& shell() const { return *program->shell; }
    vexo_convertor& converter() const { return *program->converter; }
    int current() const;
    //! Presses a frame button and lets queued work run.
    void press(int which);
    void next();
    void back();
    //! Waits (processing events) until `done` holds or the time is up.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

    template <class T = QWidget>
    T* ctrl(int page, int control) const {
        return program->shell->page_by_id(page)->ctrl<T>(control);
    }

    wizard_engine& engine;
    std::unique_ptr<wizard_program> program;
    std::vector<shown_box> boxes;
    std::deque<bool> answers;
    std::vector<QUrl> helps;
    std::vector<int> endings;
    std::filesystem::path config;
};
