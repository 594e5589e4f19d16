// The stand-in as today's servers and logins are: what the server says it is, what a login
// without VIEW DEFINITION or UNMASK sees, TEXTSIZE, graph, sparse and shipped tables, databases
// that cannot be opened and a listener that takes strict encryption only (tests/e2e/realservers.sql),
// asked through unixODBC and the FreeTDS driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "odbc_client.h"
#include "standin_process.h"

namespace standin {
namespace {

const std::string script = std::string(VXO_STANDIN_TESTS_DIR) + "/../../e2e/realservers.sql";

std::unique_ptr<standin_process> start(std::vector<std::string> options) {
  options.push_back("--script=" + script);
  options.push_back("--user=sa:Secret1");
  options.push_back("--user=reader:Reader1");
  return std::make_unique<standin_process>(options);
}

std::unique_ptr<odbc_session> open(const standin_process& server, const std::string& db, const std::string& user) {
  auto s = std::make_unique<odbc_session>();
  if (!s->connect(standin_connection_string(server.port(), db, user, user == "sa" ? "Secret1" : "Reader1")))
    ADD_FAILURE() << "connect failed: " << describe(s->diagnostics);
  return s;
}

// The first value of the first row, or the native error of a refusal ("error 13908").
std::string first(odbc_session& s, const std::string& sql) {
  std::vector<odbc_result> results;
  if (!SQL_SUCCEEDED(s.exec(sql, results)))
    return "error " + std::to_string(s.diagnostics.empty() ? 0 : s.diagnostics[0].native);
  for (const odbc_result& r : results)
    if (!r.rows.empty() && !r.rows[0].empty()) return r.rows[0][0].value_or("NULL");
  return "no rows";
}

TEST(StandinToday, WhatASessionSeesFollowsItsLoginAndSettings) {
  auto server = start({"--no-view-definition=reader"});
  auto sa = open(*server, "long", "sa");
  auto reader = open(*server, "masked", "reader");
  ASSERT_TRUE(sa && reader);
  std::string graph_id = first(*sa, "SELECT name FROM today.sys.columns WHERE graph_type = 1");
  ASSERT_EQ(graph_id.rfind("graph_id_", 0), 0u) << graph_id;
  struct test_case {
    odbc_session* session;
    std::string sql;
    std::string expected;
  };
  const test_case cases[] = {
      // TEXTSIZE: bytes of the long types; 0 gives back 4096.
      {sa.get(), "SELECT @@TEXTSIZE", "2147483647"},
      {sa.get(), "SET TEXTSIZE 10 SELECT body FROM dbo.documents", "0123456789"},
      {sa.get(), "SET TEXTSIZE 5 SELECT wide FROM dbo.documents", "\xC3\xA9\xE2\x82\xAC"},  // two UTF-16 units
      {sa.get(), "SET TEXTSIZE 3 SELECT blob FROM dbo.documents", "787978"},
      {sa.get(), "SET TEXTSIZE 0 SELECT @@TEXTSIZE", "4096"},
      {sa.get(), "SELECT COUNT_BIG(*) FROM dbo.documents", "1"},
      {sa.get(), "SELECT CAST(SERVERPROPERTY('EngineEdition') AS int)", "3"},
      {sa.get(), "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))", "16.0.1000.6"},
      // Graph: the internal column is refused by name, left out of SELECT *.
      {sa.get(), "SELECT " + graph_id + " FROM today.dbo.person", "error 13908"},
      {sa.get(), "SELECT * FROM today.dbo.person",
       "{\"type\":\"node\",\"schema\":\"dbo\",\"table\":\"person\",\"id\":0}"},
      // A column set stands for its sparse columns in SELECT *.
      {sa.get(), "SELECT extras FROM today.dbo.settings", "<color>red</color>"},
      {sa.get(), "SELECT is_ms_shipped FROM today.sys.objects WHERE name = 'MSreplication_subscriptions'", "1"},
      {sa.get(), "SELECT type FROM today.sys.indexes WHERE name = 'NCCI_facts'", "6"},
      {sa.get(), "SELECT type FROM today.sys.indexes WHERE object_id > 0 AND name = 'IX_sessions_token'", "7"},
      // Masked values, and the permissions that decide them.
      {reader.get(), "SELECT email FROM dbo.contacts", "aXXX@XXXX.com"},
      {reader.get(), "SELECT phone FROM dbo.contacts", "XXXX"},
      {reader.get(), "SELECT HAS_PERMS_BY_NAME(NULL, 'DATABASE', 'UNMASK')", "0"},
      {sa.get(), "SELECT email FROM masked.dbo.contacts", "ann@example.org"},
      {sa.get(), "SELECT HAS_PERMS_BY_NAME(NULL, 'DATABASE', 'UNMASK')", "1"},
      // Definitions of a login without VIEW DEFINITION read NULL.
      {reader.get(), "SELECT definition FROM least.sys.default_constraints", "NULL"},
      {reader.get(), "SELECT filter_definition FROM least.sys.indexes WHERE has_filter = 1", "NULL"},
      {sa.get(), "SELECT filter_definition FROM least.sys.indexes WHERE has_filter = 1", "([closed]=(0))"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(first(*c.session, c.sql), c.expected);
  }
}

TEST(StandinToday, AzureSaysWhatItIs) {
  auto server = start({"--edition=azure-sql-database"});
  auto s = open(*server, "least", "sa");
  ASSERT_TRUE(s);
  EXPECT_EQ(first(*s, "SELECT @@VERSION").rfind("Microsoft SQL Azure (RTM) - 12.0.2000.8", 0), 0u);
  EXPECT_EQ(first(*s, "SELECT CAST(SERVERPROPERTY('EngineEdition') AS int)"), "5");
  EXPECT_EQ(first(*s, "SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS int)"), "12");
  EXPECT_EQ(first(*s, "EXEC sp_databases"), "error 2812");
  EXPECT_EQ(first(*s, "USE today"), "error 40508");
  std::vector<odbc_result> listed;
  ASSERT_TRUE(SQL_SUCCEEDED(s->exec("SELECT name FROM sys.databases ORDER BY name", listed)));
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(listed[0].rows.size(), 2u);
  EXPECT_EQ(listed[0].rows[0][0], "least");
  EXPECT_EQ(listed[0].rows[1][0], "master");
  // SQL Server 7.0 has no SERVERPROPERTY.
  auto old = start({"--version-text=Microsoft SQL Server  7.00 - 7.00.623 (Intel X86)"});
  auto seven = open(*old, "least", "sa");
  EXPECT_EQ(first(*seven, "SELECT CAST(SERVERPROPERTY('EngineEdition') AS int)"), "error 195");
}

TEST(StandinToday, DatabasesThatCannotBeOpenedAndStrictListeners) {
  struct test_case {
    std::string state;
    std::vector<long> natives;
  };
  const test_case cases[] = {
      {"offline", {942, 4060, 18456}},
      {"restoring", {927, 4060, 18456}},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.state);
    auto server = start({"--database-state=closed:" + c.state});
    odbc_session s;
    EXPECT_FALSE(s.connect(standin_connection_string(server->port(), "closed", "sa", "Secret1")));
    std::vector<long> natives;
    for (const odbc_diag& d : s.diagnostics)
      if (d.native != 0) natives.push_back(d.native);
    // The driver orders the records its own way.
    std::sort(natives.begin(), natives.end());
    EXPECT_EQ(natives, c.natives) << describe(s.diagnostics);
  }
  // Single user: the first session holds it until it leaves.
  auto server = start({"--database-state=closed:single-user"});
  {
    auto holder = open(*server, "closed", "sa");
    odbc_session second;
    EXPECT_FALSE(second.connect(standin_connection_string(server->port(), "closed", "sa", "Secret1")));
    EXPECT_EQ(second.diagnostics.empty() ? 0 : second.diagnostics[0].native, 924) << describe(second.diagnostics);
  }
  odbc_session after;
  bool connected = false;
  // The holder's connection ends on the server shortly after the client closes it.
  for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
    connected = after.connect(standin_connection_string(server->port(), "closed", "sa", "Secret1"));
    if (!connected) usleep(100000);
  }
  EXPECT_TRUE(connected) << describe(after.diagnostics);

  // Strict encryption only: a PRELOGIN in the clear gets no answer.
  auto strict = start({"--strict-encryption"});
  odbc_session clear;
  EXPECT_FALSE(clear.connect(standin_connection_string(strict->port(), "least", "sa", "Secret1")));
  bool eof = false;
  for (const odbc_diag& d : clear.diagnostics) eof = eof || d.native == 20017;
  EXPECT_TRUE(eof) << describe(clear.diagnostics);
}

}  // namespace
}  // namespace standin
