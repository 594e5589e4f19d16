/*
 * Keeps the named settings of one key path in a text file under the user's configuration folder.
 * create reads the file into an in-memory map, the transfer overloads load values from or save
 * values into that map, and close writes the map back through a temporary file and a rename, only
 * when something changed and the file was read cleanly. The file holds a header line, then one
 * "name=kind:text" line per setting, with kind 'i' for a number or 's' for a text, and the text
 * escaped so it fits on one line. Secrets skip the file: with libsecret built in and a session bus
 * present they go to the keyring, otherwise they are not kept. A value that cannot be loaded adds
 * a warning line and leaves the caller's default in place.
 */
#include "tk_regk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tk_trace.h"
#include "tk_util.h"

#ifdef VXO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace {

constexpr const char* file_header = "# vexo settings 1";

// A backslash is doubled, and each control byte or DEL becomes \x with two upper-case digits, so a
// line feed is written \x0A and no value breaks its line.
std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reverses escape: a doubled backslash gives one backslash, and \x takes the next two characters
// as hex. Any other use of a backslash, or one too near the end, returns false, which create
// treats as a damaged file.
bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The key path "Software\Maker\Product" becomes the folder Maker/Product.
std::string key_folder(const std::string& key_path) {
    std::string folder;
    for (const std::string& part : tk_split(key_path, '\\')) {
        // Empty parts and "Software" are skipped wherever they appear, and a part that is exactly
        // "." or ".." is dropped as well.
        if (part.empty() || part == "Software") continue;
        if (part == "." || part == "..") continue;
        if (!folder.empty()) folder += '/';
        folder += part;
    }
    return folder;
}

#ifdef VXO_HAVE_LIBSECRET
const SecretSchema* secret_schema() {
    static const SecretSchema schema = {"org.vexo.Settings",
                                        SECRET_SCHEMA_NONE,
                                        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}
#endif

// A keyring is only tried inside a desktop session; without a session bus the library would try
// to start one.
bool keyring_reachable() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

}  // namespace

std::string tk_config_home() {
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME/.config is used, or
    // ./.config when HOME is unset or empty.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

tk_regk::tk_regk(std::string key_path) : key_path_(std::move(key_path)) {}

tk_regk::~tk_regk() { close(); }

// The key "Software\A\B" maps to <config home>/A/B/settings.
std::string tk_regk::file_path() const { return tk_config_home() + "/" + key_folder(key_path_) + "/settings"; }

int tk_regk::create() {
    std::string path = file_path();
    // Create the folders of the key, each private to the user.
    std::string folder = path.substr(0, path.rfind('/'));
    // Makes each prefix of the folder in turn, starting after the leading slash: /h, /h/.config,
    // /h/.config/A and so on. An existing folder is fine; any other failure returns its errno
    // before the object changes.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    std::map<std::string, stored> values;
    bool damaged = false;
    // A missing file is no error: the settings simply start empty.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string line;
        if (!std::getline(in, line) || line != file_header) {
            damaged = true;
        } else {
            while (std::getline(in, line)) {
                if (line.empty()) continue;
                size_t eq = line.find('=');
                // A line needs a name, '=', the kind 'i' or 's', then ':'; the shortest valid line
                // is "n=s:", with an empty text.
                if (eq == std::string::npos || line.size() < eq + 3 || line[eq + 2] != ':' ||
                    (line[eq + 1] != 'i' && line[eq + 1] != 's')) {
                    damaged = true;
                    break;
                }
                stored value{line[eq + 1], {}};
                if (!unescape(line.substr(eq + 3), value.text)) {
                    damaged = true;
                    break;
                }
                // A name that appears twice keeps its last value.
                values[line.substr(0, eq)] = value;
            }
        }
    }
    // A damaged file is reported, its values are dropped and damaged_ is set, so close will never
    // overwrite it.
    if (damaged) {
        std::fprintf(stderr, "Settings file %s is not a settings file of this program; it is left unchanged.\n",
                     path.c_str());
        values.clear();
    }
    // Pending changes of an earlier open are written first; the result of that write is not
    // checked here.
    close();
    values_ = std::move(values);
    warnings_.clear();
    damaged_ = damaged;
    open_ = true;
    dirty_ = false;
    return 0;
}

int tk_regk::close() {
    if (!open_) return 0;
    open_ = false;
    // open_ is cleared first, so the object counts as closed even if writing fails; dirty_ is
    // cleared before the write, so a failed write is not retried by a later close.
    if (!dirty_ || damaged_) return 0;
    dirty_ = false;
    std::string path = file_path();
    std::string temporary = path + ".tmp";
    // The settings go to a temporary file with mode 0600 first; the rename at the end swaps it in,
    // so the settings file only ever holds the whole old text or the whole new one.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return errno;
    std::ostringstream out;
    out << file_header << '\n';
    for (const auto& [name, value] : values_) out << name << '=' << value.kind << ':' << escape(value.text) << '\n';
    std::string text = out.str();
    size_t written = 0;
    // write may take only part of the text, so it loops; a zero result with no errno is reported
    // as EIO.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return error ? error : EIO;
        }
        written += static_cast<size_t>(n);
    }
    // The data reach the disk before the rename makes them the settings file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    return 0;
}

// Saving stores the number as decimal text and marks the map changed. Loading returns false and
// leaves value untouched when the name is missing; it does the same, adding a warning, when the
// kind is not 'i', the text is not wholly a number ("12x"), or the number falls outside int32
// ("3000000000").
bool tk_regk::transfer(const char* name, int32_t& value, direction dir) {
    if (!open_) return false;
    if (dir == direction::save) {
        values_[name] = {'i', std::to_string(value)};
        dirty_ = true;
        return true;
    }
    auto found = values_.find(name);
    if (found == values_.end()) return false;
    const stored& held = found->second;
    if (held.kind != 'i' || held.text.empty()) {
        warn(name, held, "not a number");
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(held.text.c_str(), &end, 10);
    if (!end || *end != '\0') {
        warn(name, held, "not a number");
        return false;
    }
    if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        warn(name, held, "a number out of range");
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool tk_regk::transfer(const char* name, bool& value, direction dir) {
    int32_t number = value ? 1 : 0;
    if (!transfer(name, number, dir)) return false;
    // Stored as 1 or 0; any nonzero number loads as true.
    if (dir == direction::load) value = number != 0;
    return true;
}

bool tk_regk::transfer(const char* name, std::string& value, direction dir) {
    if (!open_) return false;
    if (dir == direction::save) {
        values_[name] = {'s', value};
        dirty_ = true;
        return true;
    }
    auto found = values_.find(name);
    if (found == values_.end()) return false;
    // A text is returned as stored; a number entry under the name is refused with a warning.
    if (found->second.kind != 's') {
        warn(name, found->second, "not a text");
        return false;
    }
    value = found->second.text;
    return true;
}

void tk_regk::warn(const char* name, const stored& value, const char* problem) {
    // The value as the file writes it, cut after 40 characters: a warning stays one short line.
    std::string shown = escape(value.text);
    // The cut keeps 40 code points of the escaped text; the name and the value both pass through
    // tk_terminal_text, so they reach the terminal with their controls escaped.
    if (tk_utf8_length(shown) > 40) shown = tk_utf8_prefix(shown, 40) + "...";
    std::string line = std::string("Warning: setting '") + tk_terminal_text(name) + "' holds \"" + value.kind + ":" +
                       tk_terminal_text(shown) + "\", " + problem + "; its default is used.";
    // The line goes to the trace at level 3 and into warnings_, which create clears.
    trace(3, "%s", line.c_str());
    warnings_.push_back(std::move(line));
}

bool tk_regk::transfer_secret(const char* name, std::string& value, direction dir) {
    if (!open_) return false;
    // A secret never stays in the file, even one written there by another program.
    if (values_.erase(name)) dirty_ = true;
#ifdef VXO_HAVE_LIBSECRET
    // Only with a session bus; otherwise the call falls through to the no-keyring case below.
    if (keyring_reachable()) {
        GError* error = nullptr;
        if (dir == direction::save) {
            gboolean stored;
            // An empty value clears the keyring entry instead of storing an empty secret.
            if (value.empty()) {
                secret_password_clear_sync(secret_schema(), nullptr, &error, "key", key_path_.c_str(), "name", name,
                                           nullptr);
                stored = error == nullptr;
            } else {
                stored = secret_password_store_sync(secret_schema(), SECRET_COLLECTION_DEFAULT, name, value.c_str(),
                                                    nullptr, &error, "key", key_path_.c_str(), "name", name, nullptr);
            }
            if (error) g_error_free(error);
            return stored;
        }
        // Entries are found by the key path and the setting name; when there is no entry the
        // secret is null and the call returns false.
        gchar* secret = secret_password_lookup_sync(secret_schema(), nullptr, &error, "key", key_path_.c_str(), "name",
                                                    name, nullptr);
        if (error) g_error_free(error);
        if (!secret) return false;
        value = secret;
        // The library's copy is freed once its text has been copied into value.
        secret_password_free(secret);
        return true;
    }
#endif
    (void)value;
    (void)dir;
    // Without libsecret or a session bus nothing is kept: value is left untouched and false is
    // returned.
    trace(1, "No keyring: the secret value %s is not kept", name);
    return false;
}
