// mssql-standin: a SQL Server stand-in for the tests. Serves the databases of T-SQL scripts over
// TDS on the loopback interface.
//
//   mssql-standin --port=N --script=FILE [--script=FILE ...] [--user=NAME:PASSWORD ...]
//                 [--access=NAME:DB[,DB...] ...] [--contained-user=DB:NAME:PASSWORD ...]
//                 [--windows-user=DOMAIN\NAME:PASSWORD ...] [--tls-cert=FILE --tls-key=FILE]
//                 [--force-encryption] [--instance=NAME [--browser-port=N]]
//                 [--version-text=TEXT] [--edition=azure-sql-database|managed-instance]
//                 [--no-view-definition=NAME ...] [--database-state=DB:offline|restoring|single-user ...]
//                 [--strict-encryption] [--gateway-name=NAME] [--generate=DB.OWNER.TABLE:ROWS ...]
//                 [--rows-per-second=N] [--verbose]
//
// --port=0 picks a free port; the first line of standard output is then "port=N". SIGTERM or
// SIGINT ends it cleanly (exit status 0).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "standin_browser.h"
#include "standin_script.h"
#include "standin_session.h"
#include "standin_tls.h"

namespace {

// Printed after an unknown argument, or alone when --port is missing.
const char* const usage =
    "usage: mssql-standin --port=N --script=FILE [--script=FILE ...] [--user=NAME:PASSWORD ...]\n"
    "                     [--access=NAME:DB[,DB...] ...] [--contained-user=DB:NAME:PASSWORD ...]\n"
    "                     [--windows-user=DOMAIN\\NAME:PASSWORD ...] [--tls-cert=FILE --tls-key=FILE]\n"
    "                     [--force-encryption] [--instance=NAME [--browser-port=N]]\n"
    "                     [--version-text=TEXT] [--edition=azure-sql-database|managed-instance]\n"
    "                     [--no-view-definition=NAME ...] [--database-state=DB:offline|restoring|single-user ...]\n"
    "                     [--strict-encryption] [--gateway-name=NAME] [--generate=DB.OWNER.TABLE:ROWS ...]\n"
    "                     [--rows-per-second=N] [--verbose]\n";

// One accepted client: its socket, the thread serving it, and done, which that thread sets under
// the shared mutex once it has closed the socket, so the accept loop may join the thread and drop
// the entry.
struct connection {
  int fd;
  std::thread thread;
  bool done = false;
};

}  // namespace

// Parses the options into server_config, loads the scripts and then polls the listener, the signal
// descriptor and, with --instance, the browser socket until SIGTERM or SIGINT; exits 2 on a bad
// argument, 1 when setup fails, 0 after a clean stop.
int main(int argc, char** argv) {
  using namespace standin;
  long port = -1;
  std::vector<std::string> scripts, generates;
  std::string tls_cert, tls_key, instance;
  long browser_port = 1434;
  server_config config;
  // config keeps only a pointer to seats, so seats must outlive every connection thread; it does,
  // because every thread is joined before main returns.
  single_user_seats seats;
  config.seats = &seats;
  std::vector<std::pair<std::string, std::string>> database_states;
  bool version_given = false;
  for (int k = 1; k < argc; ++k) {
    std::string arg = argv[k];
    // Returns the text after `option` when the argument starts with it, else nullptr: "--port=0"
    // with "--port=" gives "0".
    auto value = [&](const char* option) -> const char* {
      size_t n = std::strlen(option);
      return arg.compare(0, n, option) == 0 ? argv[k] + n : nullptr;
    };
    if (const char* v = value("--port=")) {
      char* end = nullptr;
      port = std::strtol(v, &end, 10);
      // strtol stops at the first non-digit, so "80x" leaves end on 'x' and fails; empty text and
      // values outside 0..65535 fail too, and 0 asks the kernel for a free port.
      if (*v == '\0' || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "mssql-standin: bad port '" << v << "'\n";
        return 2;
      }
    } else if (const char* v = value("--script=")) {
      scripts.push_back(v);
    } else if (const char* v = value("--user=")) {
      std::string u = v;
      size_t colon = u.find(':');
      // Only the first colon splits, so "sa:a:b" gives the name "sa" and the password "a:b"; an
      // empty name is refused, an empty password is not.
      if (colon == std::string::npos || colon == 0) {
        std::cerr << "mssql-standin: --user needs NAME:PASSWORD\n";
        return 2;
      }
      config.users.emplace_back(u.substr(0, colon), u.substr(colon + 1));
    } else if (const char* v = value("--access=")) {
      std::string a = v;
      size_t colon = a.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == a.size()) {
        std::cerr << "mssql-standin: --access needs NAME:DB[,DB...]\n";
        return 2;
      }
      std::vector<std::string> databases{"master"};  // every login may open master
      // Splits at commas and skips empty items: "bob:shop,,hr," gives master, shop, hr. The loop
      // runs while at <= size so the item that ends at the string's end is still taken.
      for (size_t at = colon + 1; at <= a.size();) {
        size_t comma = std::min(a.find(',', at), a.size());
        if (comma > at) databases.push_back(a.substr(at, comma - at));
        at = comma + 1;
      }
      config.database_access.emplace_back(a.substr(0, colon), databases);
    } else if (const char* v = value("--contained-user=")) {
      std::string c = v;
      // The second colon is searched only when a first exists; an empty DB or NAME is refused, and
      // the password after the second colon may be empty or hold colons.
      size_t first = c.find(':'), second = first == std::string::npos ? first : c.find(':', first + 1);
      if (second == std::string::npos || first == 0 || second == first + 1) {
        std::cerr << "mssql-standin: --contained-user needs DB:NAME:PASSWORD\n";
        return 2;
      }
      config.contained_users.push_back(
          {c.substr(0, first), c.substr(first + 1, second - first - 1), c.substr(second + 1)});
    } else if (const char* v = value("--windows-user=")) {
      std::string w = v;
      size_t slash = w.find('\\'), colon = w.find(':');
      // The backslash must not be first and the first colon must lie at least two characters after
      // it, so DOMAIN and NAME are non-empty; the stored login keeps the whole "DOMAIN\NAME".
      if (slash == std::string::npos || slash == 0 || colon == std::string::npos || colon < slash + 2) {
        std::cerr << "mssql-standin: --windows-user needs DOMAIN\\NAME:PASSWORD\n";
        return 2;
      }
      config.windows_users.emplace_back(w.substr(0, colon), w.substr(colon + 1));
    } else if (const char* v = value("--instance=")) {
      instance = v;
      if (instance.empty() || instance.size() > 16) {
        std::cerr << "mssql-standin: --instance needs a name of 1 to 16 characters\n";
        return 2;
      }
    } else if (const char* v = value("--browser-port=")) {
      char* end = nullptr;
      browser_port = std::strtol(v, &end, 10);
      if (*v == '\0' || *end != '\0' || browser_port <= 0 || browser_port > 65535) {
        std::cerr << "mssql-standin: bad browser port '" << v << "'\n";
        return 2;
      }
    } else if (const char* v = value("--tls-cert=")) {
      tls_cert = v;
    } else if (const char* v = value("--tls-key=")) {
      tls_key = v;
    } else if (arg == "--force-encryption") {
      config.force_encryption = true;
    } else if (const char* v = value("--version-text=")) {
      config.version_text = v;
      version_given = true;
    } else if (const char* v = value("--edition=")) {
      std::string edition = v;
      if (edition == "azure-sql-database") {
        config.engine_edition = 5;
      } else if (edition == "managed-instance") {
        config.engine_edition = 8;
      } else {
        std::cerr << "mssql-standin: --edition takes azure-sql-database or managed-instance\n";
        return 2;
      }
    } else if (const char* v = value("--no-view-definition=")) {
      config.no_view_definition.push_back(v);
    } else if (const char* v = value("--database-state=")) {
      std::string d = v;
      // rfind lets the database name hold colons: "a:b:offline" names the database "a:b". With no
      // colon the state is empty and is refused.
      size_t colon = d.rfind(':');
      std::string state = colon == std::string::npos ? "" : d.substr(colon + 1);
      if (colon == 0 || (state != "offline" && state != "restoring" && state != "single-user")) {
        std::cerr << "mssql-standin: --database-state needs DB:offline, DB:restoring or DB:single-user\n";
        return 2;
      }
      database_states.emplace_back(d.substr(0, colon), state);
    } else if (arg == "--strict-encryption") {
      config.strict_encryption = true;
    } else if (const char* v = value("--gateway-name=")) {
      config.gateway_name = v;
    } else if (const char* v = value("--generate=")) {
      generates.push_back(v);
    } else if (const char* v = value("--rows-per-second=")) {
      char* end = nullptr;
      config.rows_per_second = std::strtod(v, &end);
      // !(x > 0) also refuses NaN, which compares false with everything; fractions such as "0.5"
      // are accepted.
      if (*v == '\0' || *end != '\0' || !(config.rows_per_second > 0)) {
        std::cerr << "mssql-standin: bad rows per second '" << v << "'\n";
        return 2;
      }
    } else if (arg == "--verbose") {
      config.verbose = true;
    } else {
      std::cerr << "mssql-standin: unknown argument '" << arg << "'\n" << usage;
      return 2;
    }
  }
  // --port is the only option that must be given.
  if (port < 0) {
    std::cerr << usage;
    return 2;
  }
  // An explicit --version-text wins; otherwise engine_edition 3 takes default_version_text and any
  // other edition takes azure_version_text.
  if (!version_given) config.version_text = config.engine_edition == 3 ? default_version_text : azure_version_text;
  // Refuses a certificate without a key or a key without a certificate, and --force-encryption
  // without both.
  if (tls_cert.empty() != tls_key.empty() || (config.force_encryption && tls_cert.empty())) {
    std::cerr << "mssql-standin: --tls-cert and --tls-key go together, and --force-encryption needs them\n";
    return 2;
  }
  std::unique_ptr<tls_context> tls;
  if (!tls_cert.empty()) {
    try {
      // A certificate or key that cannot be loaded surfaces as an exception and exit status 1; tls
      // lives in main, so config.tls stays valid for every thread.
      tls = std::make_unique<tls_context>(tls_cert, tls_key);
    } catch (const std::exception& e) {
      std::cerr << "mssql-standin: " << e.what() << "\n";
      return 1;
    }
    config.tls = tls.get();
  }

  catalog cat;
  try {
    // Scripts load in command-line order, and the --generate tables only after every script has
    // loaded.
    for (const auto& s : scripts) load_script_file(cat, s);
    for (const auto& g : generates) generate_table(cat, g);
  } catch (const script_error& e) {
    std::cerr << "mssql-standin: " << e.file;
    // A line of 0 or less is not printed, leaving "file: reason".
    if (e.line > 0) std::cerr << ":" << e.line;
    std::cerr << ": " << e.reason << "\n";
    return 1;
  }
  // Applied after the scripts have loaded, since the named database must already be in the
  // catalog; an unknown name ends with status 1.
  for (const auto& [name, state] : database_states) {
    database_def* db = cat.find_database(name);
    if (!db) {
      std::cerr << "mssql-standin: --database-state: no script declares the database '" << name << "'\n";
      return 1;
    }
    // single-user only sets the flag and leaves the state as it was; offline and restoring replace
    // the state with the upper-case text.
    if (state == "single-user")
      db->single_user = true;
    else
      db->state = state == "offline" ? "OFFLINE" : "RESTORING";
  }
  config.cat = &cat;

  // Signals are taken through a descriptor, so every thread runs with them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGPIPE);
  // Done before any thread starts, so every thread inherits the mask and none is interrupted by
  // these signals. SIGPIPE stays blocked so a write to a closed socket fails with EPIPE instead of
  // ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // SIGPIPE leaves the set before signalfd, so the descriptor reports only SIGTERM and SIGINT.
  sigdelset(&signals, SIGPIPE);
  int sig_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The failures of signalfd, socket, bind and listen share one report; errno names whichever call
  // failed last.
  if (sig_fd < 0 || listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0) {
    std::cerr << "mssql-standin: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  socklen_t len = sizeof addr;
  // With --port=0 the kernel chooses the port; getsockname reads it back, so "port=N" and the
  // browser answer carry the real port.
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  // A named instance is found through the browser service on UDP, which names the TCP port.
  std::unique_ptr<browser_service> browser;
  int browser_fd = -1;
  if (!instance.empty()) {
    browser = std::make_unique<browser_service>(instance, ntohs(addr.sin_port));
    browser_fd = browser_service::bind_socket(static_cast<int>(browser_port));
    if (browser_fd < 0) {
      std::cerr << "mssql-standin: cannot answer browser requests on UDP 127.0.0.1:" << browser_port << ": "
                << std::strerror(errno) << "\n";
      return 1;
    }
  }
  std::cout << "port=" << ntohs(addr.sin_port) << std::endl;  // flushed: tests wait for this line
  if (config.verbose) std::cerr << "mssql-standin: listening on 127.0.0.1:" << ntohs(addr.sin_port) << std::endl;

  std::mutex lock;
  std::list<connection> connections;
  int next_id = 1;
  for (;;) {
    // Fixed slots: 0 the listener, 1 the signals, 2 the browser; without a browser the count
    // passed to poll is 2, so the third slot is ignored.
    pollfd fds[3] = {{listener, POLLIN, 0}, {sig_fd, POLLIN, 0}, {browser_fd, POLLIN, 0}};
    if (poll(fds, browser_fd >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the signal descriptor ends the loop without reading the signal, and the
    // shutdown below follows with exit status 0.
    if (fds[1].revents) break;
    // Answers one browser datagram per wakeup on this thread, before any accept.
    if (browser_fd >= 0 && (fds[2].revents & POLLIN)) browser->serve_one(browser_fd);
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // TCP_NODELAY sends small TDS packets at once instead of holding them for Nagle's algorithm.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Held while reaping and appending; connection threads take the same mutex to set done, so
    // each done flag read here is settled.
    std::lock_guard<std::mutex> guard(lock);
    // Reap the threads of connections that have ended.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    // std::list keeps each element's address through push_back and through erasing other elements,
    // so the pointer c given to the thread stays valid.
    connections.push_back(connection{fd, {}, false});
    connection* c = &connections.back();
    int id = next_id++;
    // config and lock are captured by reference; both live in main until every thread is joined,
    // and id numbers connections from 1.
    c->thread = std::thread([c, &config, &lock, id] {
      serve_connection(c->fd, config, id);
      std::lock_guard<std::mutex> g(lock);
      // Closing and setting fd to -1 under the lock keeps the shutdown loop at exit from touching
      // a closed or reused descriptor.
      close(c->fd);
      c->fd = -1;
      c->done = true;
    });
  }

  // The listener closes first so that no new connection arrives while the threads are stopped.
  close(listener);
  if (browser_fd >= 0) close(browser_fd);
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& c : connections)
      if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);  // wakes the thread; it closes the socket itself
  }
  // Joined outside the lock, because each thread takes the lock as its last step and would wait
  // forever for it.
  for (auto& c : connections) c.thread.join();
  if (config.verbose) std::cerr << "mssql-standin: stopped" << std::endl;
  return 0;
}
