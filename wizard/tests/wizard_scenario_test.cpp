// Both scenarios from the welcome page to the finish page, through the real engine: the SQL
// Server stand-in as the source, the tests' MariaDB server as the target. They are skipped, with
// the reason, while the conversion is not available in the build or a server is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "mariadb_test_env.h"
#include "standin_process.h"
#include "wizard_test_support.h"

namespace {

const char* const not_available = "The conversion is not available in this build.";

class wizard_scenarios : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            mysql_env = mariadb_test_env::load();
        } catch (const std::exception& missing) {
            GTEST_SKIP() << missing.what();
        }
        standin::prepare_odbc_environment();
        server = std::make_unique<standin::standin_process>(
            std::vector<std::string>{"--script=" + standin::standin_sample_script(), "--user=sa:Secret1"});
        wizard = std::make_unique<wizard_harness>(engine);
        wizard->start();
        // A conversion error asks Continue/Abort: note its text and go on, so that the test
        // reports it instead of waiting for an answer.
        answer_errors.setInterval(50);
        QObject::connect(&answer_errors, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (!dialog || !dialog->isVisible()) continue;
                if (dialog->objectName() != "115" && dialog->objectName() != "114") continue;
                dialog_texts.push_back(dialog->findChild<QLabel*>("1320")->text().toStdString());
                dialog->findChild<QPushButton*>(dialog->objectName() == "115" ? "2" : "1")->click();
            }
        });
        answer_errors.start();
    }
    void TearDown() override {
        answer_errors.stop();
        EXPECT_EQ(dialog_texts, std::vector<std::string>{});
        wizard.reset();
        server.reset();
    }

    // Runs `statement` on the MariaDB server; returns the first column of the first row.
    std::string query(const std::string& statement, const char* database = nullptr) {
        MYSQL* mysql = mysql_env.connect(database);
        std::string value;
        if (mysql_query(mysql, statement.c_str()) == 0) {
            if (MYSQL_RES* result = mysql_store_result(mysql)) {
                if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) value = row[0];
                mysql_free_result(result);
            }
        } else {
            ADD_FAILURE() << statement << ": " << mysql_error(mysql);
        }
        mysql_close(mysql);
        return value;
    }

    // Welcome and MS SQL pages with SQL Server authentication against the stand-in.
    void through_source_pages(bool direct) {
        wizard->ctrl<QRadioButton>(103, direct ? 1329 : 1330)->click();
        wizard->next();
        ASSERT_EQ(wizard->current(), 104);
        wizard->ctrl<QRadioButton>(104, 1330)->click();
        wizard->ctrl<QLineEdit>(104, 1014)->setText(QString("127.0.0.1,%1").arg(server->port()));
        wizard->ctrl<QLineEdit>(104, 1012)->setText("sa");
        wizard->ctrl<QLineEdit>(104, 1013)->setText("Secret1");
        wizard->next();
        skip_if_unavailable();
        ASSERT_EQ(wizard->current(), direct ? 123 : 102) << (wizard->boxes.empty() ? "" : wizard->boxes.back().text);
    }

    void skip_if_unavailable() {
        for (const shown_box& box : wizard->boxes)
            if (box.text.find(not_available) != std::string::npos) GTEST_SKIP() << not_available;
        for (const std::string& error : wizard->shell().errors())
            if (error.find(not_available) != std::string::npos) GTEST_SKIP() << not_available;
    }

    // Databases page: the sample database and a destination; then every table; then the run.
    void through_conversion(const QString& dest, int& table_count) {
        ASSERT_EQ(wizard->current(), 106);
        skip_if_unavailable();
        auto* list = wizard->ctrl<QListWidget>(106, 1317);
        auto found = list->findItems("shop", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
        wizard->ctrl<QLineEdit>(106, 1004)->setText(dest);
        wizard->answers = {true};  // replace an old dump file
        wizard->next();
        skip_if_unavailable();
        ASSERT_EQ(wizard->current(), 122) << (wizard->boxes.empty() ? "" : wizard->boxes.back().text);
        table_count = wizard->ctrl<QListWidget>(122, 1317)->count();
        ASSERT_GT(table_count, 0);
        wizard->ctrl<QPushButton>(122, 1102)->click();
        wizard->next();
        ASSERT_TRUE(wizard->wait_until([&] { return wizard->current() == 116; }, 300000));
        skip_if_unavailable();
        EXPECT_EQ(wizard->shell().errors(), std::vector<std::string>{});
        wizard->press(QWizard::FinishButton);
        EXPECT_EQ(wizard->shell().result(), 1);
    }

    wizard_engine engine;
    QTimer answer_errors;
    std::vector<std::string> dialog_texts;
    mariadb_test_env mysql_env;
    std::unique_ptr<standin::standin_process> server;
    std::unique_ptr<wizard_harness> wizard;
};

TEST_F(wizard_scenarios, straight_into_the_mysql_server) {
    query("DROP DATABASE IF EXISTS wiz_shop_direct");
    through_source_pages(true);
    if (IsSkipped() || HasFatalFailure()) return;
    wizard->ctrl<QRadioButton>(123, 1330)->click();
    wizard->ctrl<QLineEdit>(123, 1014)->setText(QString::fromStdString(mysql_env.host));
    wizard->ctrl<QLineEdit>(123, 1015)->setText(QString::number(mysql_env.port));
    wizard->ctrl<QLineEdit>(123, 1012)->setText(QString::fromStdString(mysql_env.user));
    wizard->ctrl<QLineEdit>(123, 1013)->setText(QString::fromStdString(mysql_env.password));
    wizard->next();
    ASSERT_EQ(wizard->current(), 106) << (wizard->boxes.empty() ? "" : wizard->boxes.back().text);
    int table_count = 0;
    through_conversion("wiz_shop_direct", table_count);
    if (IsSkipped() || HasFatalFailure()) return;
    // Every table, and the sample database's view beside them.
    EXPECT_EQ(query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wiz_shop_direct' AND "
                    "table_type = 'BASE TABLE'"),
              std::to_string(table_count));
    EXPECT_EQ(
        query("SELECT GROUP_CONCAT(table_name) FROM information_schema.views WHERE table_schema = 'wiz_shop_direct'"),
        "OrderTotals");
    EXPECT_NE(query("SELECT SUM(table_rows) > 0 FROM information_schema.tables WHERE table_schema = "
                    "'wiz_shop_direct'"),
              "0");
    query("DROP DATABASE IF EXISTS wiz_shop_direct");
}

TEST_F(wizard_scenarios, into_a_dump_file_for_a_current_server) {
    through_source_pages(false);
    if (IsSkipped() || HasFatalFailure()) return;
    wizard->ctrl<QRadioButton>(102, 1333)->click();
    wizard->ctrl<QRadioButton>(102, 1332)->click();
    wizard->next();
    std::string dump = (wizard->config / "wiz_shop.sql").string();
    int table_count = 0;
    through_conversion(QString::fromStdString(dump), table_count);
    if (IsSkipped() || HasFatalFailure()) return;
    std::ostringstream text;
    text << std::ifstream(dump).rdbuf();
    EXPECT_NE(text.str().find("CREATE TABLE"), std::string::npos);
    EXPECT_NE(text.str().find("INSERT INTO"), std::string::npos);
    EXPECT_EQ(text.str().find('\r'), std::string::npos);

    // The dump loads into the MariaDB server.
    query("DROP DATABASE IF EXISTS wiz_shop_dump");
    query("CREATE DATABASE wiz_shop_dump");
    std::string client = std::system("command -v mariadb >/dev/null 2>&1") == 0 ? "mariadb" : "mysql";
    // The password goes through an option file, never onto a command line or into a message.
    const std::string options = dump + ".cnf";
    mysql_env.write_client_options(options);
    std::string command =
        client + " --defaults-extra-file='" + options + "' --protocol=TCP wiz_shop_dump < '" + dump + "'";
    int loaded = std::system(command.c_str());
    EXPECT_EQ(loaded, 0) << command;
    // Every table, and the sample database's view beside them.
    EXPECT_EQ(query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wiz_shop_dump' AND "
                    "table_type = 'BASE TABLE'"),
              std::to_string(table_count));
    EXPECT_EQ(
        query("SELECT GROUP_CONCAT(table_name) FROM information_schema.views WHERE table_schema = 'wiz_shop_dump'"),
        "OrderTotals");
    query("DROP DATABASE IF EXISTS wiz_shop_dump");
}

}  // namespace
