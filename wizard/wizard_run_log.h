// What the wizard keeps of a conversion run for its finish page.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "run_events.h"
#include "run_report.h"

class vexo_convertor;

//! Follows the run the progress page starts: the verification of each table (when the user asked
//! for it), in the order the tables were compared, the views created and the objects that are not
//! tables and not converted, in the order told, and the run's report (run_report), which the
//! finish page saves on request. Callbacks come from the conversion's threads.
class wizard_run_log : public run_observer {
public:
    //! A new run of `converter`: the last one is forgotten, a new report follows this one.
    void start(vexo_convertor& converter);
    //! An error message of the run (the error presenter's collect), under the handler's context.
    void error_collected(const std::string& context, const std::string& message);
    //! The run has ended: its outcome and the status the agent would give it.
    void finish(bool completed, int exit_status);

    void table_verified(const verify_result& result) override;
    std::vector<verify_result> verifications() const;

    //! An object of the source that is not a table, as the finish page lists it.
    struct object_line {
        std::string kind;    //!< "view", "procedure", ...
        std::string name;    //!< "schema.name"
        std::string result;  //!< "created as NAME" or "not converted"
        std::string reason;  //!< why not; where a created view differs from SQL Server's
    };
    void view_created(const udb_object& view, const std::string& dest_name) override;
    void view_differs(const udb_object& view, const std::string& notice) override;
    void object_not_converted(const udb_object& object, const std::string& reason) override;
    //! The notes of a run are listed with the objects: a change by design or a column kept in
    //! another form (kind "change"), a name replaced (kind "name"); the table and the object,
    //! "note", and what happened.
    void changed(const std::string& table, const udb_notice& notice) override;
    void name_replaced(const std::string& table, const udb_notice& notice) override;
    std::vector<object_line> objects() const;
    //! The outcome in words and the totals of the last run (run_report); empty before a run.
    std::string outcome() const;
    std::string totals() const;
    //! True when the last run left something of the source out (run_report::anything_not_converted).
    bool anything_not_converted() const;
    //! Writes the report into `path` (HTML for a name ending in .html, JSON otherwise); "" when
    //! written, otherwise the file and the reason. No run yet: nothing is written.
    std::string save_report(const std::string& path) const;
    bool has_report() const;

private:
    mutable std::mutex mutex_;
    std::vector<verify_result> verifications_;
    std::vector<object_line> objects_;
    std::unique_ptr<run_report> report_;
    vexo_convertor* converter_ = nullptr;
};

//! The wizard's run log, for the life of the process.
wizard_run_log& wiz_run_log();
