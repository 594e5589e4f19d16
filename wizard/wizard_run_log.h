// What the wizard keeps of a conversion run for its finish page.
#pragma once

#include <mutex>
#include <vector>

#include "run_events.h"

//! Follows the run the progress page starts: the verification of each table (when the user asked
//! for it), in the order the tables were compared. Callbacks come from the conversion's threads.
class wizard_run_log : public run_observer {
public:
    //! Forgets the last run (the progress page calls it before each run).
    void clear();
    void table_verified(const verify_result& result) override;
    std::vector<verify_result> verifications() const;

private:
    mutable std::mutex mutex_;
    std::vector<verify_result> verifications_;
};

//! The wizard's run log, for the life of the process.
wizard_run_log& wiz_run_log();
