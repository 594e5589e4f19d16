/*
 * Runs a job on a worker thread behind a modal waiting dialog. wait_for creates the dialog and a
 * wait_task, starts a wait_holder that runs the task, and enters exec(). The task runs the job,
 * keeps any exception it raises, and then queues done(0) onto the dialog so that exec() returns.
 * The exception is raised again on the caller's thread only after the worker has been joined.
 */
#include "wait_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <exception>

#include "tk_threa.h"
#include "tk_trace.h"
#include "wizard_images.h"

namespace {

class wait_task : public tk_task {
public:
    wait_task(std::function<void()> job, QPointer<wait_dialog> dialog) : job_(std::move(job)), dialog_(dialog) {}

    void run() override {
        try {
            job_();
        } catch (...) {
            // The exception is kept rather than let out, so a failure reaches the caller through
            // wait_for instead of ending the worker thread.
            failure = std::current_exception();
        }
        // Queued: a job that ends before the dialog has appeared still closes it once it runs.
        QPointer<wait_dialog> dialog = dialog_;
        QMetaObject::invokeMethod(
            dialog.data(),
            [dialog] {
                // The QPointer check skips the call when the dialog no longer exists.
                if (dialog) dialog->done(0);
            },
            Qt::QueuedConnection);
    }

    std::exception_ptr failure;

private:
    std::function<void()> job_;
    QPointer<wait_dialog> dialog_;
};

class wait_holder : public tk_thread_holder {
public:
    explicit wait_holder(wait_task& task) : task_(task) {}
    ~wait_holder() override { join(); }

protected:
    tk_task* make_task() override { return &task_; }

private:
    wait_task& task_;
};

}  // namespace

wait_dialog::wait_dialog(QWidget* owner) : QDialog(owner) {
    setObjectName("101");
    setWindowTitle(" ");
    setModal(true);
    auto* layout = new QHBoxLayout(this);
    icon_ = new QLabel(this);
    icon_->setObjectName("1301");
    icon_->setPixmap(wiz_image(picture_));
    icon_->setFixedSize(36, 36);
    auto* text = new QLabel("Connecting to MS SQL server. Please wait...", this);
    layout->addWidget(icon_);
    layout->addWidget(text);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(14);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    timer_.start();
}

void wait_dialog::step() {
    // Cycles from 502 to 509: after 509 comes 502, and any other number steps up by one, so 504
    // becomes 505.
    picture_ = picture_ == 509 ? 502 : picture_ + 1;
    icon_->setPixmap(wiz_image(picture_));
}

void wait_dialog::wait_for(QWidget* owner, std::function<void()> job) {
    wait_dialog dialog(owner);
    wait_task task(std::move(job), QPointer<wait_dialog>(&dialog));
    {
        // The holder is declared after the task, so it is destroyed first, and its join ends the
        // worker before the task it runs goes away.
        wait_holder holder(task);
        holder.start();
        dialog.exec();
        dialog.timer_.stop();
    }  // joins the worker
    if (task.failure) std::rethrow_exception(task.failure);
}
