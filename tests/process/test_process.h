// Running programs from tests and benchmarks: shell quoting, a command run with its streams
// captured, a file read whole. Header only; not thread-safe beyond what std::system is.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vxo_test {

//! The whole content of a file; "" when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

//! One shell word holding `text` exactly (single quotes; a quote inside is written '\'').
inline std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

//! What a program run wrote and how it ended.
struct run_result {
    std::string out, err;
    int status = -1;  //!< the exit status; -1 when the program did not exit normally
};

//! Runs a shell command line with standard input from /dev/null; its standard output and error
//! go to the files `stem`.out and `stem`.err, and are returned with the exit status.
inline run_result run_captured(const std::string& command, const std::string& stem) {
    const std::string out = stem + ".out", err = stem + ".err";
    const int raw = std::system((command + " >" + shell_quote(out) + " 2>" + shell_quote(err) + " </dev/null").c_str());
    return {slurp(out), slurp(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

}  // namespace vxo_test
