// Starting and stopping a SQL Server stand-in from a test or a benchmark.
//
//   standin_process server({"--script=" + standin_sample_script(), "--user=sa:Secret1"});
//   std::string cs = standin_connection_string(server.port(), "shop", "sa", "Secret1");
//
// The server listens on a free port of 127.0.0.1 (--port=0); the port is read from the first
// line of its standard output. The destructor stops it with SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace standin {

class standin_process {
 public:
  //! Starts mssql-standin with --port=0 and `args`. Throws std::runtime_error (with the server's
  //! standard error) when it does not come up within 30 seconds.
  explicit standin_process(const std::vector<std::string>& args);
  ~standin_process();
  standin_process(const standin_process&) = delete;
  standin_process& operator=(const standin_process&) = delete;

  int port() const { return port_; }
  //! Sends `signal` to the server while it runs: SIGSTOP freezes it (its connections stay open
  //! and nothing answers), SIGCONT lets it go on, SIGKILL ends it at once (its connections break).
  void send_signal(int signal);
  //! Stops the server with SIGTERM (a frozen server is let go on first) and returns its exit
  //! status (0 is a clean stop; -1 if it ended on a signal). Further calls return the same status.
  int stop();
  //! What the server wrote to standard error so far.
  std::string error_output() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int status_ = -1;
  std::string stderr_path_;
};

//! Runs mssql-standin with `args` and waits for it to end (it must fail at start for that);
//! returns its exit status and fills `error_output` with its standard error.
int run_standin_to_exit(const std::vector<std::string>& args, std::string& error_output);

//! The sample database script of the repository.
std::string standin_sample_script();
//! A writable directory in the build tree for files the tests make.
std::string standin_work_dir();

//! Prepares the environment of this process for the FreeTDS ODBC driver: a private odbcinst.ini
//! (ODBCSYSINI) naming the driver "FreeTDS", and a private freetds.conf (FREETDSCONF), both in
//! the work directory. Idempotent; call before the first ODBC handle is made.
void prepare_odbc_environment();

//! The path of the FreeTDS ODBC driver (VXO_TDS_DRIVER overrides the Debian path).
std::string tds_driver_path();

//! An ODBC connection string for a stand-in on `port`. Every value is brace-quoted.
std::string standin_connection_string(int port, const std::string& database, const std::string& user,
                                      const std::string& password, const std::string& tds_version = "7.4");

}  // namespace standin
