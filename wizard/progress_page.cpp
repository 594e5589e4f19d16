#include "progress_page.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

#include "error_handler.h"
#include "run_events.h"
#include "tk_threa.h"
#include "tk_trace.h"
#include "vexo_convertor.h"
#include "wizard_run_log.h"

int wiz_progress_position(int32_t table_index, int32_t table_count, int32_t record_no, int32_t table_records) {
    if (table_count <= 0) return 0;
    // 64 bits: record numbers times 100 do not fit in 32 bits for very large tables.
    int64_t position = int64_t{table_index} * 100 / table_count;
    if (table_records != 0) position += int64_t{record_no} * 100 / table_records / table_count;
    return static_cast<int>(position);
}

std::string wiz_progress_status(const std::string& table, bool tab_def, int32_t record_no, int32_t table_records) {
    if (table.empty()) return {};
    if (table_records == 0 || tab_def) return "Processing table '" + table + "'";
    return "Processing table '" + table + "' (record " + std::to_string(record_no) + " of " +
           std::to_string(table_records) + ")";
}

// The conversion on its own thread. The task ends when the run returns; every error the run lets
// out is handed to the error handler (or, for a fault outside the engine, ends the program).
class progress_page::worker : public tk_thread_holder {
public:
    explicit worker(wizard_env& env) : task_(env) {}
    ~worker() override { join(); }
    bool done() const { return task_.done.load(); }

protected:
    tk_task* make_task() override { return &task_; }

private:
    struct task : tk_task {
        explicit task(wizard_env& env) : env_(env) {}
        void run() override {
            vexo_convertor& converter = wiz_converter();
            try {
                env_.engine.run(converter);
            } catch (const tk_final_exception&) {
                // The user aborted; the handler has said everything.
            } catch (const tk_exception& failure) {
                try {
                    error_handler::instance().handle(failure, 1);
                } catch (const tk_final_exception&) {
                }
            } catch (const std::exception& failure) {
                wizard_shell::instance().error(failure.what());
                env_.presenter.end_process(255);
            }
            // A run that failed before its start marker still counts as ended.
            converter.finished.store(true);
            done.store(true);
        }
        wizard_env& env_;
        std::atomic<bool> done{false};
    };
    task task_;
};

progress_page::progress_page(wizard_env& env)
    : wizard_page(107, kind::interior, "Step 5 of 5", "Database conversion is in progress", true,
                  wizard_shell::buttons::none),
      env_(env) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* status = number(new QLabel(this), 1323);
    status->setMinimumWidth(360);
    layout->addWidget(status);
    auto* bar = number(new QProgressBar(this), 1321);
    bar->setRange(0, 100);
    layout->addWidget(bar);
    // How fast the current table goes and how long it still takes.
    auto* rate = number(new QLabel(this), 1324);
    layout->addWidget(rate);
    layout->addStretch();
}

progress_page::~progress_page() { stop_conversion(); }

bool progress_page::running() const { return worker_ && !worker_->done(); }

bool progress_page::page_complete() const { return worker_ && worker_->done(); }

bool progress_page::page_init() {
    trace(2, "progress_page::page_init");
    shell().set_wizard_buttons(wizard_shell::buttons::none);
    ctrl<QProgressBar>(1321)->setValue(0);
    ctrl<QLabel>(1323)->clear();
    ctrl<QLabel>(1324)->clear();
    rate_table_.clear();
    // Errors met before the conversion (a refused login that was corrected) are not its errors.
    shell().clear_errors();
    vexo_convertor& converter = wiz_converter();
    wiz_run_log().start(converter);
    converter.finished.store(false);
    converter.clear_stop();
    stop_conversion();
    worker_ = std::make_unique<worker>(env_);
    worker_->start();
    shell().timer_start(200);
    return true;
}

void progress_page::show_progress() {
    vexo_convertor& converter = wiz_converter();
    int32_t records = converter.table_records.load();
    ctrl<QProgressBar>(1321)->setValue(wiz_progress_position(converter.table_index.load(), converter.table_count.load(),
                                                             converter.record_no.load(), records));
    const int32_t record_no = converter.record_no.load();
    const std::string table = converter.cur_table();
    ctrl<QLabel>(1323)->setText(wiz_qstr(wiz_progress_status(table, converter.tab_def, record_no, records)));
    const auto now = std::chrono::steady_clock::now();
    if (table != rate_table_) {
        rate_table_ = table;
        rate_start_ = now;
        rate_first_record_ = record_no;
    }
    const double seconds = std::chrono::duration<double>(now - rate_start_).count();
    ctrl<QLabel>(1324)->setText(
        table.empty() || converter.tab_def || records == 0
            ? QString()
            : wiz_qstr(run_rate_text(record_no - rate_first_record_, records - rate_first_record_, seconds)));
}

void progress_page::on_timer(int timer_id) {
    if (timer_id != wizard_shell::progress_timer_id) return;
    if (!wiz_converter().finished.load()) {
        show_progress();
        return;
    }
    shell().timer_stop();
    if (worker_) worker_->join();
    // The report says how the run ended, with the status the agent would have given it.
    const vexo_convertor& converter = wiz_converter();
    const bool completed = converter.run_result == vxo_run_result::completed && !error_handler::instance().stopped();
    const bool errors = !shell().errors().empty();
    wiz_run_log().finish(completed, !completed ? 255 : errors ? 1 : 0);
    complete_changed();
    shell().go_next();
}

int progress_page::on_next() { return wiz_converter().finished.load() && !running() ? 0 : -1; }

bool progress_page::on_cancel() {
    if (!wizard_page::on_cancel()) return false;
    stop_conversion();
    return true;
}

void progress_page::stop_conversion() {
    if (!worker_) return;
    if (!worker_->done()) {
        if (wizard_shell* frame = wizard_shell::instance_or_null()) frame->closing.store(true);
        if (vexo_convertor* converter = vexo_convertor::instance_or_null()) converter->request_stop();
        // The worker may be waiting for the user-interface thread (a dialog it asked for).
        while (!worker_->done()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    }
    worker_->join();
    worker_.reset();
    if (wizard_shell* frame = wizard_shell::instance_or_null()) frame->timer_stop();
}

void progress_page::on_help() { shell().display_help(); }
