/*
 * Runs the mssql-standin binary as a child process for tests. spawn forks, sends the child's
 * standard error to a file of its own in the work directory and execs the binary; standin_process
 * reads the "port=N" line from a pipe on the child's standard output, and stop sends SIGTERM and
 * reaps the child. run_standin_to_exit waits instead for a server that should fail at start.
 * prepare_odbc_environment and standin_connection_string set up FreeTDS ODBC to reach the child on
 * loopback.
 */
#include "standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace standin {

namespace {

std::string unique_stderr_path() {
  // The atomic counter gives distinct names to the threads of one process and the pid separates
  // processes: dir/standin-4242-0.err, then dir/standin-4242-1.err.
  static std::atomic<int> counter{0};
  return standin_work_dir() + "/standin-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".err";
}

std::string read_file(const std::string& path) {
  // A missing or unreadable file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t spawn(const std::vector<std::string>& args, int stdout_fd, const std::string& stderr_path) {
  std::vector<std::string> full{VXO_STANDIN_PATH};
  full.insert(full.end(), args.begin(), args.end());
  // argv points into full and is built before fork, so the child only opens, redirects and execs;
  // argument 0 is VXO_STANDIN_PATH.
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (stdout_fd >= 0) dup2(stdout_fd, 1);
    execv(argv[0], argv.data());
    // Status 127 when execv fails; _exit skips the copied parent's atexit handlers and stream
    // flushes.
    _exit(127);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 when the child ended on a signal, else its exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string standin_work_dir() {
  std::string dir = VXO_STANDIN_WORK_DIR;
  // The mkdir result is ignored, so an existing directory is fine.
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string standin_sample_script() { return std::string(VXO_STANDIN_SAMPLES_DIR) + "/shop.sql"; }

standin_process::standin_process(const std::vector<std::string>& args) {
  stderr_path_ = unique_stderr_path();
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  // --port=0 comes first and the test's arguments follow it.
  std::vector<std::string> full{"--port=0"};
  full.insert(full.end(), args.begin(), args.end());
  pid_ = spawn(full, out[1], stderr_path_);
  // With its write end closed here, the parent reads end-of-file once the child exits or closes
  // standard output without writing a line.
  close(out[1]);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads until a newline, end-of-file or the 30-second deadline, with the time left worked out
  // again on each pass.
  while (line.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t got = read(out[0], buf, sizeof buf);
    if (got <= 0) break;
    line.append(buf, static_cast<size_t>(got));
  }
  close(out[0]);  // nothing else is printed on standard output
  // rfind(..., 0) tests for the prefix only; stop reaps the child before the throw.
  if (line.rfind("port=", 0) != 0) {
    stop();
    throw std::runtime_error("mssql-standin did not start: " + error_output());
  }
  // "port=40123\n" gives 40123, since atoi stops at the newline.
  port_ = std::atoi(line.c_str() + 5);
}

standin_process::~standin_process() { stop(); }

void standin_process::send_signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int standin_process::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a stopped process takes SIGTERM only once it runs again
    status_ = wait_status(pid_);
    pid_ = -1;
  }
  return status_;
}

std::string standin_process::error_output() const { return read_file(stderr_path_); }

int run_standin_to_exit(const std::vector<std::string>& args, std::string& error_output) {
  std::string path = unique_stderr_path();
  pid_t pid = spawn(args, -1, path);
  // A server that starts would run until stopped; give it 30 seconds to fail.
  for (int k = 0; k < 300; ++k) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      error_output = read_file(path);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  wait_status(pid);
  error_output = read_file(path);
  return -2;
}

std::string tds_driver_path() {
  const char* over = std::getenv("VXO_TDS_DRIVER");
  // An empty VXO_TDS_DRIVER falls back to the default path, as an unset one does.
  return over && *over ? over : "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";
}

void prepare_odbc_environment() {
  static bool done = false;
  // Only the first call writes the files and sets the variables.
  if (done) return;
  done = true;
  std::string dir = standin_work_dir() + "/odbc";
  mkdir(dir.c_str(), 0755);
  // CTest runs many test processes at once, and each writes these files: a file is written under
  // a name of its own and renamed into place, so a reader never sees it empty or half written.
  auto write_atomically = [](const std::string& path, const std::string& text) {
    // The pid in the temporary name keeps concurrent processes from sharing one file, and rename
    // replaces the target in one step.
    std::string temporary = path + "." + std::to_string(getpid());
    {
      std::ofstream out(temporary, std::ios::trunc);
      out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
  };
  write_atomically(dir + "/odbcinst.ini",
                   "[FreeTDS]\nDescription = FreeTDS ODBC driver\nDriver = " + tds_driver_path() + "\n");
  write_atomically(dir + "/odbc.ini", "");
  write_atomically(dir + "/freetds.conf", "[global]\n\ttds version = auto\n");
  setenv("ODBCSYSINI", dir.c_str(), 1);
  // A bare file name, taken with ODBCSYSINI as its directory.
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  setenv("FREETDSCONF", (dir + "/freetds.conf").c_str(), 1);
}

namespace {
// Wraps a value in braces and doubles each '}', so "a}b" becomes "{a}}b}".
std::string brace(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}
}  // namespace

std::string standin_connection_string(int port, const std::string& database, const std::string& user,
                                      const std::string& password, const std::string& tds_version) {
  std::string cs = "DRIVER=" + brace("FreeTDS") + ";SERVER=" + brace("127.0.0.1") +
                   ";PORT=" + brace(std::to_string(port)) + ";UID=" + brace(user) + ";PWD=" + brace(password) +
                   ";TDS_Version=" + brace(tds_version) + ";ClientCharset=" + brace("UTF-8");
  // DATABASE is left out entirely when no database is named.
  if (!database.empty()) cs += ";DATABASE=" + brace(database);
  // FreeTDS 1.3.17 keeps the closing brace of a brace-quoted value that ends the string, so the
  // string always ends with a separator.
  return cs + ";";
}

}  // namespace standin
