#include "tk_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tk_util.h"

std::atomic<int> tk_trace_detail::gate{INT_MAX};

tk_trace_logger::tk_trace_logger(std::string file_path, int level_threshold)
    : path(std::move(file_path)), threshold(level_threshold) {
    // Until the first line has emptied the file, every level gets through.
    if (instance_or_null() == this) tk_trace_detail::gate = INT_MIN;
}

tk_trace_logger::~tk_trace_logger() {
    if (instance_or_null() == this) tk_trace_detail::gate = INT_MAX;
    if (fd_ >= 0) ::close(fd_);
}

tk_trace_logger* tk_trace_logger::from_environment() {
    const char* file = std::getenv("VXO_TRACE");
    if (!file || !*file) return nullptr;
    int level = 3;
    if (const char* text = std::getenv("VXO_TRACE_LEVEL"); text && *text) level = std::atoi(text);
    if (tk_trace_logger* existing = instance_or_null()) return existing;
    auto* logger = new tk_trace_logger(file, level);
    logger->line_end = true;
    logger->line_break = "\n";
    return logger;
}

void tk_trace_logger::write(int level, const char* text) {
    if (!enabled) return;
    if (!started) {
        // The first call of the process starts the file afresh, whatever its level. The trace
        // names tables, servers and logins: it is a new file of the user's alone (an existing
        // file or a link of that name is replaced, never written through), or a device as it is.
        fd_ = tk_create_private_file(path);
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, O_APPEND);  // whole lines, whichever thread writes
        started = true;
        tk_trace_detail::gate = threshold;
    }
    if (level < threshold || fd_ < 0) return;
    // Lines go to the file created above, whatever is done to its name meanwhile.
    const int fd = ::dup(fd_);
    if (fd < 0) return;
    FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        ::close(fd);
        return;
    }
    if (time_stamp) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::fprintf(file, "%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec);
    }
    std::fputs(text, file);
    const size_t length = std::strlen(text);
    const bool ended = std::strcmp(line_break, "\n") == 0 && length > 0 && text[length - 1] == '\n';
    if (line_end && !ended) std::fputs(line_break, file);
    std::fclose(file);
}

void tk_trace_write(int level, const char* format, ...) {
    tk_trace_logger* logger = tk_trace_logger::instance_or_null();
    if (!logger || !logger->enabled) return;
    if (logger->started && level < logger->threshold) return;  // nothing to format
    try {
        va_list args;
        va_start(args, format);
        char small[512];
        va_list copy;
        va_copy(copy, args);
        int needed = std::vsnprintf(small, sizeof small, format, copy);
        va_end(copy);
        if (needed < 0) {
            va_end(args);
            return;
        }
        if (static_cast<size_t>(needed) < sizeof small) {
            va_end(args);
            logger->write(level, small);
            return;
        }
        std::vector<char> large(static_cast<size_t>(needed) + 1);
        std::vsnprintf(large.data(), large.size(), format, args);
        va_end(args);
        logger->write(level, large.data());
    } catch (...) {
        // Tracing never fails towards its caller.
    }
}

std::string tk_mask_secrets(const std::string& text) {
    // Attributes are NAME=VALUE separated by ';', values optionally in braces with "}}" inside.
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eq = text.find('=', pos);
        if (eq == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        std::string name = text.substr(pos, eq - pos);
        size_t value_end;
        if (eq + 1 < text.size() && text[eq + 1] == '{') {
            value_end = eq + 2;
            while (value_end < text.size()) {
                if (text[value_end] == '}') {
                    if (value_end + 1 < text.size() && text[value_end + 1] == '}') {
                        value_end += 2;
                        continue;
                    }
                    ++value_end;
                    break;
                }
                ++value_end;
            }
        } else {
            value_end = text.find(';', eq + 1);
            if (value_end == std::string::npos) value_end = text.size();
        }
        std::string key;
        for (char c : name) {
            if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        out += name;
        out += '=';
        if (key == "password" || key == "pwd")
            out += "***";
        else
            out.append(text, eq + 1, value_end - eq - 1);
        pos = value_end;
        if (pos < text.size() && text[pos] == ';') {
            out += ';';
            ++pos;
        }
    }
    return out;
}
