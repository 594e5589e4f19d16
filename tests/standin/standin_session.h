// One client connection of the stand-in: pre-login, LOGIN7, then SQL batches, RPC requests and
// attention signals until the client leaves.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standin_catalog.h"

namespace standin {

class tls_context;

//! A database user with a password of its own: it logs in only to its database.
struct contained_user {
  std::string database, name, password;
};

//! The sessions that hold databases in single-user mode, one session a database; shared by every
//! connection thread.
class single_user_seats {
 public:
  //! Takes `db` for the session `session_id`; false when another session holds it.
  bool take(const database_def* db, int session_id);
  //! Gives back every database the session holds.
  void release(int session_id);

 private:
  std::mutex lock_;
  std::map<const database_def*, int> holders_;
};

struct server_config {
  const catalog* cat = nullptr;
  //! Logins accepted (name compared without case, password exactly). Empty: any login.
  std::vector<std::pair<std::string, std::string>> users;
  //! Logins limited to some databases (name without case -> the databases it may open); a login
  //! not named here may open every database. HAS_DBACCESS, sp_databases and the login's database
  //! follow it.
  std::vector<std::pair<std::string, std::vector<std::string>>> database_access;
  //! Users of contained databases (names compared without case).
  std::vector<contained_user> contained_users;
  //! Windows logins ("DOMAIN\NAME", compared without case) and their passwords, for NTLM.
  std::vector<std::pair<std::string, std::string>> windows_users;
  //! The certificate for TLS; none: the server does not support encryption.
  const tls_context* tls = nullptr;
  //! Refuses clients that do not support encryption and encrypts every session.
  bool force_encryption = false;
  std::string version_text;  //!< what SELECT @@VERSION answers
  bool verbose = false;      //!< log each statement on standard error
  //! The rows of a table go out no faster than this many a second on each connection (0: as
  //! fast as they can), so a benchmark can give the source a rate of its own.
  double rows_per_second = 0;
  //! SERVERPROPERTY('EngineEdition'): 3 (Enterprise, Developer), 5 Azure SQL Database, 8 Azure
  //! SQL Managed Instance.
  int engine_edition = 3;
  //! Logins that lack VIEW DEFINITION (names compared without case): the catalogue views show
  //! them NULL for the text of definitions.
  std::vector<std::string> no_view_definition;
  //! TDS 8.0 strict encryption only: the server expects TLS before any TDS packet and closes a
  //! connection that starts with a PRELOGIN in the clear.
  bool strict_encryption = false;
  single_user_seats* seats = nullptr;  //!< who holds the single-user databases
  //! A gateway's name (Azure SQL routes logins by the server name of LOGIN7): a login whose
  //! server name is neither this name nor begins with it and a dot is refused with 40532. Empty:
  //! any server name.
  std::string gateway_name;
};

//! Serves the client on `fd` until it disconnects; closes nothing (the caller owns `fd`).
//! Threads: one call per connection thread; the catalogue is shared read-only.
void serve_connection(int fd, const server_config& config, int connection_id);

//! SQL Server's LIKE on names: % any text, _ one character, [abc] [a-z] [^a] sets ("[[]", "[%]"
//! and "[_]" are the characters themselves; "]" outside a set is itself); ASCII letters match
//! without case; a "[" without its "]" matches nothing. Characters count as UTF-16 units.
bool like_match(std::string_view pattern, std::string_view text);

//! The @@VERSION text of a current SQL Server, answered when --version-text is not given.
extern const char* const default_version_text;
//! The @@VERSION text of Azure SQL Database and Managed Instance (--edition without --version-text).
extern const char* const azure_version_text;

}  // namespace standin
