#include "wizard_run_log.h"

void wizard_run_log::clear() {
    std::lock_guard lock(mutex_);
    verifications_.clear();
}

void wizard_run_log::table_verified(const verify_result& result) {
    std::lock_guard lock(mutex_);
    verifications_.push_back(result);
}

std::vector<verify_result> wizard_run_log::verifications() const {
    std::lock_guard lock(mutex_);
    return verifications_;
}

wizard_run_log& wiz_run_log() {
    static wizard_run_log log;
    return log;
}
