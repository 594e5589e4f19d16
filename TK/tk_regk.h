// Settings store: one file per user in place of a registry key.
//
// The key path "Software\Quorvane\Tessivo" becomes $XDG_CONFIG_HOME/Quorvane/Tessivo/settings
// (default ~/.config). Values keep their names and their three kinds (flag, 32-bit integer,
// text). The file is written atomically (temporary file, rename) with mode 0600. A damaged or
// foreign file is reported once and left as it is: it is never overwritten. Secrets (passwords)
// never go into the file: transfer_secret keeps them in the desktop keyring where one is
// reachable, and otherwise does not keep them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class tk_regk {
public:
    enum class direction { load, save };

    explicit tk_regk(std::string key_path);
    ~tk_regk();

    //! Opens the key, creating it when absent. Returns 0 on success, otherwise an errno value;
    //! on failure the previously open key stays open.
    int create();
    //! Writes pending changes and closes the key; returns 0, or an errno value when the write
    //! failed. Closing a key that is not open returns 0.
    int close();
    bool is_open() const { return open_; }

    //! Transfers of one value in either direction. All return false at once when no key is open.
    //! On load, an absent value leaves the variable untouched and returns false. So does a stored
    //! value of the wrong kind (a text where a number is expected, a number that does not parse or
    //! does not fit 32 bits): it adds a line to warnings() and to the trace log, and the variable
    //! keeps its default.
    bool transfer(const char* name, int32_t& value, direction dir);
    bool transfer(const char* name, bool& value, direction dir);
    bool transfer(const char* name, std::string& value, direction dir);
    //! A secret text: kept in the desktop keyring when one is reachable, never in the file.
    bool transfer_secret(const char* name, std::string& value, direction dir);

    //! The file that holds the key's values.
    std::string file_path() const;
    //! Set when the file exists but could not be read as a settings file; it is then left alone.
    bool damaged() const { return damaged_; }
    //! One line per value of the wrong kind met on load since the key was opened, such as
    //! "Warning: setting 'dmp_line_br' holds "i:abc", not a number; its default is used.", with
    //! the value as the file writes it (no control characters).
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    struct stored {
        char kind;  // 'i' integer or flag, 's' text
        std::string text;
    };
    std::string key_path_;
    bool open_ = false;
    bool dirty_ = false;
    bool damaged_ = false;
    void warn(const char* name, const stored& value, const char* problem);
    std::map<std::string, stored> values_;
    std::vector<std::string> warnings_;
};

//! The configuration folder of the user ($XDG_CONFIG_HOME or ~/.config).
std::string tk_config_home();
