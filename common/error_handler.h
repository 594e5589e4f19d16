// Error handling: every error of a run ends up here. The handler turns it into a message for the
// user (prefixed with the table and record it concerns), decides from its level whether the
// conversion may go on, and asks the front end to present it.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "tk_error_converter.h"
#include "tk_exception.h"
#include "tk_singl.h"

//! How a front end presents errors: the agent prints them on the console, the wizard shows its
//! dialogs and keeps a list for its finish page. Called on the thread that met the error.
class error_presenter {
public:
    virtual ~error_presenter() = default;
    //! A level-2 (internal) error; the handler ends the process with status 255 afterwards.
    virtual void internal_error(const std::string& description) = 0;
    //! A level-0 error. `suppressed` is the handler's quiet flag: when set on entry the presenter
    //! asks nothing; it may set it ("do not show this dialog box again"). Returns false when the
    //! user chose to abort the conversion.
    virtual bool error_continue(const std::string& message, bool& suppressed) = 0;
    //! A level-1 error (the conversion cannot go on). `suppressed` as above.
    virtual void error_stop(const std::string& message, bool suppressed) = 0;
    //! Every error message of levels 0 and 1, line feeds already turned into blanks.
    virtual void collect(const std::string& message) { (void)message; }
    //! A failure that is no error of the engine's family (a fault of a library the run uses)
    //! ended the run. Returns true when it was shown; false lets the handler present it as a
    //! level-1 error (the wizard).
    virtual bool unexpected(const std::string& description) {
        (void)description;
        return false;
    }
    //! Ends the process with a status (the agent exits; tests may throw instead).
    [[noreturn]] virtual void end_process(int status) = 0;
};

class error_handler : public tk_singl<error_handler> {
public:
    //! Registers the single instance and builds the message map from the table (the source-side
    //! table); the presenter must outlive the handler.
    error_handler(std::span<const tk_error_entry> table, error_presenter& presenter);
    ~error_handler();

    //! Adds a table (the MySQL table) to the message map.
    void load_err_map(std::span<const tk_error_entry> table);

    void set_context(const std::string& table);
    //! Context "%s, record #%d" with a 1-based record number.
    void set_context(const std::string& table, int64_t record_number);
    void clear_context();
    std::string context() const;
    //! The context text of a table and a 1-based record number: "table, record #7".
    static std::string record_context(const std::string& table, int64_t record_number);

    //! Sets the context and handles the error as one step, so that errors met by several
    //! threads at once are reported one after another, each with its own context (the workers
    //! of a conversion call this). Afterwards the context is the one given.
    void report(const std::string& context, const tk_exception& error, int ending);
    //! A failure that is no tk_exception ended the run: traced as "ERROR:\n%s" and shown by
    //! the presenter (the agent: on standard error), or as a level-1 error.
    void handle_unexpected(const std::string& description);

    //! Handles an error. `ending` is 1 when the caller is already ending the run (no abort needs
    //! to be signalled), 0 otherwise. Level 0 returns unless the user aborts (tk_final_exception);
    //! level 1 presents, marks the handler stopped() and raises tk_final_exception unless
    //! `ending` is 1 (the run then ends; the agent exits with status 255 afterwards); level 2
    //! presents and ends the process with status 255.
    void handle(const tk_exception& error, int ending);

    //! The user text for an error: the map's text for its code, or its own description.
    std::string user_text(const tk_exception& error) const;
    //! Number of level-0 and level-1 errors handled so far (the agent's exit status uses it).
    int32_t errors_handled() const;
    //! True once a level-1 error has been handled: the run cannot go on.
    bool stopped() const;
    bool quiet = false;

private:
    void handle_locked(const tk_exception& error, int ending);

    mutable std::recursive_mutex mutex_;  //!< the presenter may report again from inside a dialog
    bool stopped_ = false;
    tk_error_converter map_;
    error_presenter& presenter_;
    std::string context_;
    int32_t errors_ = 0;
};
