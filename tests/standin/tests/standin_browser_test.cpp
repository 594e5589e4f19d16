// FreeTDS finds a named instance through the browser service, which it always asks on UDP
// port 1434: the tests of this program take that port (CTest runs them one at a time).
#include <gtest/gtest.h>

#include "odbc_client.h"
#include "standin_process.h"

namespace standin {
namespace {

const std::string fixture_script = std::string(VXO_STANDIN_TESTS_DIR) + "/fixture.sql";

std::string instance_connection_string(const std::string& server) {
  return "DRIVER={FreeTDS};SERVER={" + server + "};UID={sa};PWD={Secret1};DATABASE={fixture};ClientCharset={UTF-8};";
}

TEST(StandinNamedInstance, FreeTdsFindsThePortThroughTheBrowser) {
  prepare_odbc_environment();
  standin_process server({"--script=" + fixture_script, "--user=sa:Secret1", "--instance=SQLEXPRESS"});
  odbc_session s;
  ASSERT_TRUE(s.connect(instance_connection_string("127.0.0.1\\SQLEXPRESS"))) << describe(s.diagnostics);
  std::vector<odbc_result> results;
  ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT c_int FROM all_types", results))) << describe(s.diagnostics);
  EXPECT_EQ(results.at(0).rows.at(0).at(0), std::optional<std::string>("-2147483648"));
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace standin
