// The progress page (107): runs the conversion on a worker thread and follows it on the frame's
// 200-millisecond timer.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "wizard_env.h"
#include "wizard_page.h"

//! The bar position: index*100/count, plus record*100/records/count when records is not 0
//! (integer divisions, each truncating); 0 when count is 0.
int wiz_progress_position(int32_t table_index, int32_t table_count, int32_t record_no, int32_t table_records);
//! The status text for the current table ("" when no table is set).
std::string wiz_progress_status(const std::string& table, bool tab_def, int32_t record_no, int32_t table_records);

class progress_page : public wizard_page {
public:
    explicit progress_page(wizard_env& env);
    //! Asks a running conversion to stop and waits for it.
    ~progress_page() override;

    bool page_init() override;
    void on_timer(int timer_id) override;
    int on_next() override;
    int on_back() override { return -1; }
    bool on_cancel() override;
    void on_help() override;
    bool page_complete() const override;

    //! One reading of the counters into the bar and the status text (what each tick does while
    //! the conversion runs).
    void show_progress();
    //! True while the conversion worker runs.
    bool running() const;

private:
    //! Asks the conversion to stop between records and waits for the worker, letting the
    //! user-interface thread answer the dialogs the worker waits on meanwhile.
    void stop_conversion();

    class worker;
    wizard_env& env_;
    //! The table the rate is measured on, when it was first seen and its record then.
    std::string rate_table_;
    std::chrono::steady_clock::time_point rate_start_{};
    int32_t rate_first_record_ = 0;
    std::unique_ptr<worker> worker_;
};
