/*
 * Gives the wizard tests one QApplication on the offscreen platform, a harness that drives the
 * real wizard program, a fake engine whose optional hooks stand in for the server connections and
 * the run, and a helper that acts on a named dialog once it shows. The harness makes its own
 * config folder and points XDG_CONFIG_HOME at it when built. start then creates the program and
 * frame with hooks that record message boxes, help requests and process endings. restart is stop
 * followed by start over the same folder, so what the program saved there carries over to the next
 * run. The destructor stops the program and removes the folder.
 */
#include "wizard_test_support.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tk_exception.h"

namespace {

// The offscreen platform reports every window operation it lacks; those lines say nothing here.
void quiet_platform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only the offscreen plugin's unsupported-operation notices are dropped; every other message
    // is still formatted and written to stderr.
    if (text.startsWith("This plugin does not support")) return;
    QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
}

}  // namespace

// The static initializer runs once, so later calls return at once and the QApplication lives until
// the process ends. argc and argv are static because Qt requires them to stay valid for the
// application's lifetime. An offscreen platform is set only when QT_QPA_PLATFORM is unset, so
// another platform can still be chosen.
void wiz_test_app() {
    static QApplication* application = [] {
        qInstallMessageHandler(quiet_platform);
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "vexowiz-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}

// Polls every 10 ms. The timer is stopped before the action runs, because an action that waits
// runs nested events during which the timer would fire again. With timeout_ms 1000 it gives up on
// the 101st tick, when the count reaches 1010. Either way the timer deletes itself.
void wiz_when_dialog(const QString& name, std::function<void(QDialog*)> action, int timeout_ms) {
    auto* timer = new QTimer;
    // Held through a shared pointer because the lambda captures by value and is not mutable, so a
    // plain int could not be incremented.
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action, waited, timeout_ms] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->objectName() == name && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(dialog);
                return;
            }
        }
        if ((*waited += 10) > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Without a hook, the connection succeeds without doing anything.
void fake_engine::connect_mssql(vexo_convertor&) {
    if (mssql_connect) mssql_connect();
}

void fake_engine::connect_mysql(vexo_convertor&) {
    if (mysql_connect) mysql_connect();
}

// Reports every selected table as started with no rows and finished with default-constructed
// results.
void fake_tables_done(vexo_convertor& converter) {
    for (const std::string& table : converter.tables) {
        converter.events.table_started(table, 0);
        converter.events.table_finished(table, {});
    }
}

void fake_engine::run(vexo_convertor& converter) {
    // A run that reaches its end, unless the conversion says otherwise.
    converter.run_result = vxo_run_result::completed;
    // The hook may change run_result after it has been set to completed.
    if (conversion) conversion(converter);
}

wizard_harness::wizard_harness(wizard_engine& used_engine) : engine(used_engine) {
    wiz_test_app();
    char pattern[] = "/tmp/vexowiz-test-XXXXXX";
    // mkdtemp replaces the X characters in place and creates the folder, so each harness gets a
    // new, empty config folder.
    config = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // No desktop keyring in the tests: passwords are simply not kept.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

wizard_harness::~wizard_harness() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
}

void wizard_harness::start() {
    // Set again because another harness may have pointed the variable elsewhere since this one was
    // built.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    program = std::make_unique<wizard_program>(engine);
    // The throw unwinds out of the code that ended the process, so it does not go on as if the
    // process had kept running. The status is recorded first.
    program->presenter.ending = [this](int status) {
        endings.push_back(status);
        throw tk_exception("process ended", 1);
    };
    program->create_frame();
    wizard_shell& frame = *program->shell;
    // Records each box and answers it from the front of the queue; an empty queue answers false.
    frame.box_hook = [this](wizard_shell::box_kind kind, const QString& caption, const QString& text) {
        boxes.push_back({kind, caption.toStdString(), text.toStdString()});
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    };
    frame.help_opener = [this](const QUrl& url) {
        helps.push_back(url);
        return true;
    };
    const char* build = std::getenv("VXO_BUILD_DIR");
    if (build) frame.help_folder = QString(build) + "/bin/vexowiz-help";
    frame.show();
    QCoreApplication::processEvents();
}

void wizard_harness::stop() {
    // Hides the frame before the program is destroyed, then lets pending events run before any new
    // start.
    if (program && program->shell) program->shell->hide();
    program.reset();
    QCoreApplication::processEvents();
}

void wizard_harness::restart() {
    stop();
    start();
}

int wizard_harness::current() const { return program->shell->currentId(); }

// which must be a QWizard::WizardButton value. Processing events afterwards lets the page change
// finish before the caller reads current().
void wizard_harness::press(int which) {
    program->shell->button(static_cast<QWizard::WizardButton>(which))->click();
    QCoreApplication::processEvents();
}

void wizard_harness::next() { press(QWizard::NextButton); }
void wizard_harness::back() { press(QWizard::BackButton); }

// Processes events while polling and returns false if done is still false when the time runs out.
bool wizard_harness::wait_until(const std::function<bool()>& done, int timeout_ms) {
    return QTest::qWaitFor(done, timeout_ms);
}

// In sanitizer builds: the font library keeps caches for the life of the process, which the leak
// checker would report at exit; they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
