// The waiting dialog (101): a small animation while a worker thread talks to MS SQL Server.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;

//! Shows "Connecting to MS SQL server. Please wait..." with eight pictures that change every
//! 500 milliseconds, while `job` runs on a worker thread. The worker closes the dialog when the
//! job ends, whatever its outcome, so the caller continues after the job has finished.
//! Threads: construct and call wait_for on the user-interface thread.
class wait_dialog : public QDialog {
public:
    explicit wait_dialog(QWidget* owner);

    //! Runs `job` on a worker thread while the dialog is shown modally; returns once the job has
    //! ended and its thread has been joined. An exception the job raised is raised again here.
    static void wait_for(QWidget* owner, std::function<void()> job);

    //! Number of the picture shown (502 to 509).
    int picture() const { return picture_; }
    //! Shows the next picture (the timer's step).
    void step();

private:
    QLabel* icon_;
    QTimer timer_;
    int picture_ = 502;
};
