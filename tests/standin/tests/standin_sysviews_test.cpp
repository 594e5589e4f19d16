// The stand-in's catalogue views, asked exactly the queries the source compiles in (MSS/catalog),
// through unixODBC and the FreeTDS driver.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "odbc_client.h"
#include "standin_process.h"

namespace standin {
namespace {

// Both directories come from compile-time macros. The scripts the server loads are under
// tests_dir, and the catalogue query files that query_text reads are under queries_dir.
const std::string tests_dir = VXO_STANDIN_TESTS_DIR;
const std::string queries_dir = VXO_CATALOG_QUERIES_DIR;

class sysviews_env : public ::testing::Environment {
 public:
  void SetUp() override {
    // The server runs fixture.sql and then objects.sql, which build the fixture and objects
    // databases the tests open. It also creates the sa login whose credentials open passes on each
    // connect.
    server = std::make_unique<standin_process>(std::vector<std::string>{
        "--script=" + tests_dir + "/fixture.sql", "--script=" + tests_dir + "/objects.sql", "--user=sa:Secret1"});
  }
  void TearDown() override {
    // The stop status must be 0. If it is not, the server's error output is printed with the
    // failure.
    EXPECT_EQ(server->stop(), 0) << server->error_output();
    server.reset();
  }
  // It is static so the free helper open can read the port without an instance. It stays null
  // until SetUp runs and is reset again in TearDown.
  static inline std::unique_ptr<standin_process> server;
};

// The environment is registered during static initialisation, and gtest takes ownership of the
// object. The returned pointer is kept only so that the call runs.
const auto* const env = ::testing::AddGlobalTestEnvironment(new sysviews_env);

// A failed connect records a non-fatal failure but still returns the session. The test then goes
// on, and its later queries fail with their own diagnostics.
std::unique_ptr<odbc_session> open(const std::string& db) {
  auto s = std::make_unique<odbc_session>();
  if (!s->connect(standin_connection_string(sysviews_env::server->port(), db, "sa", "Secret1")))
    ADD_FAILURE() << "connect failed: " << describe(s->diagnostics);
  return s;
}

// The whole file is read into a string. A missing or unreadable file yields an empty string, which
// the first test rejects with ASSERT_FALSE(sql.empty()).
std::string query_text(const std::string& file) {
  std::ifstream in(queries_dir + "/" + file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the first result set is returned. A failed exec is a non-fatal expectation that shows the
// SQL and the diagnostics. With no result sets, an empty odbc_result comes back, so callers loop
// over zero rows.
odbc_result ask(odbc_session& s, const std::string& sql) {
  std::vector<odbc_result> results;
  EXPECT_TRUE(SQL_SUCCEEDED(s.exec(sql, results))) << sql << "\n" << describe(s.diagnostics);
  return results.empty() ? odbc_result{} : results[0];
}

// A row as "column=value|..." over the columns named (NULL for NULL).
std::string row_text(const odbc_result& r, size_t row, const std::vector<std::string>& columns) {
  std::string out;
  for (const auto& c : columns) {
    // A separator goes before every column except the first. For columns {"name", "is_identity"}
    // on a row holding id and 1, the result is "name=id|is_identity=1".
    if (!out.empty()) out += '|';
    out += c + "=" + r.get(row, c).value_or("NULL");
  }
  return out;
}

// The values alone: "value|...".
std::string row_values(const odbc_result& r, size_t row, const std::vector<std::string>& columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += '|';
    // Values follow the order of columns, not the result's column order. This lets an expected
    // string be written against a chosen column list.
    out += r.get(row, c).value_or("NULL");
  }
  return out;
}

// The ids of the current database's objects by name ("dbo.all_types", "PK__...").
std::map<std::string, std::string> object_ids(odbc_session& s) {
  std::map<std::string, std::string> ids;
  odbc_result r = ask(s, query_text("objects.sql"));
  // Both values are dereferenced without a check, so every row must have a non-null name and
  // object_id. The map is keyed by the bare name, for example "all_types", and a name that appears
  // twice keeps the id of the last row.
  for (size_t k = 0; k < r.rows.size(); ++k) ids[*r.get(k, "name")] = *r.get(k, "object_id");
  return ids;
}

TEST(StandinSysViews, EveryCatalogueQueryOfTheSourceIsAnswered) {
  auto s = open("fixture");
  // Every listed file must be non-empty, execute without error and return exactly one result set.
  // ASSERT stops at the first file that fails, and SCOPED_TRACE names it.
  for (const char* file :
       {"check_constraints.sql", "columns.sql", "computed_columns.sql", "databases.sql", "default_constraints.sql",
        "descriptions.sql", "foreign_key_columns.sql", "foreign_keys.sql", "hidden_columns.sql", "index_columns.sql",
        "index_filters.sql", "indexes.sql", "modules.sql", "objects.sql", "schemas.sql", "types.sql"}) {
    SCOPED_TRACE(file);
    std::string sql = query_text(file);
    ASSERT_FALSE(sql.empty());
    std::vector<odbc_result> results;
    ASSERT_TRUE(SQL_SUCCEEDED(s->exec(sql, results))) << describe(s->diagnostics);
    ASSERT_EQ(results.size(), 1u);
  }
}

TEST(StandinSysViews, ColumnsCarrySqlServersTypeNumbers) {
  auto s = open("fixture");
  // at throws if the fixture has no all_types table, and gtest reports the exception as a failure
  // of this test.
  const std::string all_types = object_ids(*s).at("all_types");
  odbc_result r = ask(*s, query_text("columns.sql"));
  std::map<std::string, std::string> by_name;
  const std::vector<std::string> shown{"system_type_id", "user_type_id", "max_length",  "precision",  "scale",
                                       "collation_name", "is_nullable",  "is_identity", "is_computed"};
  // get returns an optional, which compares equal to the id string only for rows of all_types.
  // Other tables' columns are skipped.
  for (size_t k = 0; k < r.rows.size(); ++k)
    if (r.get(k, "object_id") == all_types) by_name[*r.get(k, "name")] = row_values(r, k, shown);
  // Each expected string follows the order of shown. For id, "56|56|4|10|0|NULL|0|0|0" reads as
  // system and user type 56, max_length 4, precision 10, scale 0, no collation, not nullable, not
  // identity and not computed.
  const std::pair<const char*, const char*> cases[] = {
      {"id", "56|56|4|10|0|NULL|0|0|0"},
      {"c_bit", "104|104|1|1|0|NULL|1|0|0"},
      {"c_bigint", "127|127|8|19|0|NULL|1|0|0"},
      {"c_money", "60|60|8|19|4|NULL|1|0|0"},
      {"c_decimal", "106|106|9|10|2|NULL|1|0|0"},
      {"c_numeric", "108|108|17|38|10|NULL|1|0|0"},
      {"c_time", "41|41|5|16|7|NULL|1|0|0"},
      {"c_datetime2", "42|42|7|23|3|NULL|1|0|0"},
      {"c_char", "175|175|10|0|0|SQL_Latin1_General_CP1_CI_AS|1|0|0"},
      {"c_nvarchar", "231|231|100|0|0|Latin1_General_CI_AS|1|0|0"},
      {"c_nvarchar_max", "231|231|-1|0|0|SQL_Latin1_General_CP1_CI_AS|1|0|0"},
      {"c_text", "35|35|16|0|0|SQL_Latin1_General_CP1_CI_AS|1|0|0"},
      {"c_image", "34|34|16|0|0|NULL|1|0|0"},
      {"c_varbinary_max", "165|165|-1|0|0|NULL|1|0|0"},
      {"c_guid", "36|36|16|0|0|NULL|1|0|0"},
      {"c_xml", "241|241|-1|0|0|NULL|1|0|0"},
      {"c_variant", "98|98|8016|0|0|NULL|1|0|0"},
      {"c_stamp", "189|189|8|0|0|NULL|0|0|0"},
  };
  for (const auto& [column, want] : cases) {
    SCOPED_TRACE(column);
    EXPECT_EQ(by_name[column], want);
  }
  // The identity column of another table.
  const std::string fixed = object_ids(*s).at("fixed_types");
  // Column 1 of fixed_types is the only column read, and it must be the identity column.
  r = ask(*s, "SELECT name, is_identity FROM sys.columns WHERE object_id = " + fixed + " AND column_id = 1");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(row_text(r, 0, {"name", "is_identity"}), "name=id|is_identity=1");
}

TEST(StandinSysViews, KeysIndexesAndForeignKeysJoinByTheirIds) {
  auto s = open("fixture");
  auto ids = object_ids(*s);
  // Objects: tables (U) and the constraints that belong to them.
  odbc_result objects = ask(*s, query_text("objects.sql"));
  std::map<std::string, std::string> kinds;
  // Each value joins the type, top or child, and the schema id. A parent_object_id of "0" counts
  // as top. For example, PK_key_varchar gives "PK/child/1". One-letter types come back padded to
  // two characters, as in "U ".
  for (size_t k = 0; k < objects.rows.size(); ++k)
    kinds[*objects.get(k, "name")] = *objects.get(k, "type") + "/" +
                                     (objects.get(k, "parent_object_id") == "0" ? "top" : "child") + "/" +
                                     *objects.get(k, "schema_id");
  EXPECT_EQ(kinds["all_types"], "U /top/1");
  // Only the type and the first separator are compared for twin. Its parent and schema are left
  // unchecked.
  EXPECT_EQ(kinds["twin"].substr(0, 3), "U /");
  EXPECT_EQ(kinds["PK_key_varchar"], "PK/child/1");
  EXPECT_EQ(kinds["UQ_key_varchar_a_b"], "UQ/child/1");
  EXPECT_EQ(kinds["FK_key_child_token"], "F /child/1");
  EXPECT_EQ(kinds["DF_defaults_word"], "D /child/1");
  odbc_result schemas = ask(*s, query_text("schemas.sql"));
  std::set<std::string> schema_rows;
  for (size_t k = 0; k < schemas.rows.size(); ++k)
    schema_rows.insert(*schemas.get(k, "schema_id") + "=" + *schemas.get(k, "name"));
  EXPECT_TRUE(schema_rows.count("1=dbo"));
  EXPECT_TRUE(schema_rows.count("5=other"));

  // Indexes: the clustered one is 1; a nonclustered primary key comes after it.
  odbc_result indexes = ask(*s, query_text("indexes.sql"));
  std::set<std::string> index_rows;
  for (size_t k = 0; k < indexes.rows.size(); ++k)
    if (indexes.get(k, "object_id") == ids.at("key_nvarchar"))
      index_rows.insert(row_text(indexes, k, {"index_id", "type", "is_unique", "is_primary_key"}));
  // key_nvarchar's clustered index is index 1 and is not the primary key. The unique primary key
  // is nonclustered and numbered 2 after it.
  EXPECT_EQ(index_rows, (std::set<std::string>{"index_id=1|type=1|is_unique=1|is_primary_key=0",
                                               "index_id=2|type=2|is_unique=1|is_primary_key=1"}));
  odbc_result heap = ask(*s, "SELECT index_id, type, name FROM sys.indexes WHERE object_id = " + ids.at("twin"));
  ASSERT_GE(heap.rows.size(), 1u);
  // Only the first row is compared. A heap has index_id 0, type 0 and a NULL name.
  EXPECT_EQ(row_text(heap, 0, {"index_id", "type", "name"}), "index_id=0|type=0|name=NULL") << "a heap";

  odbc_result index_columns = ask(*s, query_text("index_columns.sql"));
  std::set<std::string> key_columns;
  for (size_t k = 0; k < index_columns.rows.size(); ++k)
    if (index_columns.get(k, "object_id") == ids.at("key_varchar"))
      key_columns.insert(row_text(index_columns, k, {"index_id", "column_id", "key_ordinal", "is_descending_key"}));
  // Index 1 of key_varchar covers column 1. Index 2 covers columns 2 and 3, in that key order.
  EXPECT_EQ(key_columns, (std::set<std::string>{"index_id=1|column_id=1|key_ordinal=1|is_descending_key=0",
                                                "index_id=2|column_id=2|key_ordinal=1|is_descending_key=0",
                                                "index_id=2|column_id=3|key_ordinal=2|is_descending_key=0"}));

  // Foreign keys with their actions as the views number them (0 NO ACTION, 1 CASCADE).
  odbc_result fks = ask(*s, query_text("foreign_keys.sql"));
  std::map<std::string, std::string> fk_rows;
  for (size_t k = 0; k < fks.rows.size(); ++k)
    fk_rows[*fks.get(k, "name")] = row_text(fks, k,
                                            {"parent_object_id", "referenced_object_id", "delete_referential_action",
                                             "update_referential_action", "is_disabled"});
  const std::string child = ids.at("key_child");
  EXPECT_EQ(fk_rows["FK_key_child_token"],
            "parent_object_id=" + child + "|referenced_object_id=" + ids.at("key_varbinary") +
                "|delete_referential_action=0|update_referential_action=1|is_disabled=0");
  std::string ab_name;  // the long name of the key over (a, b)
  for (const auto& [name, row] : fk_rows)
    if (name.rfind("FK_key_child_a_b_", 0) == 0) ab_name = name;
  EXPECT_EQ(fk_rows[ab_name], "parent_object_id=" + child + "|referenced_object_id=" + ids.at("key_varchar") +
                                  "|delete_referential_action=1|update_referential_action=0|is_disabled=0");
  odbc_result fk_columns = ask(*s, query_text("foreign_key_columns.sql"));
  std::set<std::string> ab;
  const std::string ab_id = ids.at(ab_name);
  for (size_t k = 0; k < fk_columns.rows.size(); ++k)
    if (fk_columns.get(k, "constraint_object_id") == ab_id)
      ab.insert(row_text(fk_columns, k, {"constraint_column_id", "parent_column_id", "referenced_column_id"}));
  // Key column 1 maps parent column 3 to referenced column 2, and key column 2 maps parent column
  // 4 to referenced column 3.
  EXPECT_EQ(ab, (std::set<std::string>{"constraint_column_id=1|parent_column_id=3|referenced_column_id=2",
                                       "constraint_column_id=2|parent_column_id=4|referenced_column_id=3"}));

  odbc_result defaults = ask(*s, query_text("default_constraints.sql"));
  std::set<std::string> default_rows;
  for (size_t k = 0; k < defaults.rows.size(); ++k)
    if (defaults.get(k, "parent_object_id") == ids.at("defaults"))
      default_rows.insert(row_text(defaults, k, {"parent_column_id", "definition"}));
  // Only the presence of each row is checked, so defaults on other columns of the defaults table
  // do not fail the test.
  for (const char* want : {"parent_column_id=5|definition=('UNDECIDED')", "parent_column_id=6|definition=((0))",
                           "parent_column_id=7|definition=((-1))", "parent_column_id=10|definition=(getdate())"})
    EXPECT_TRUE(default_rows.count(want)) << want;
}

TEST(StandinSysViews, TypesListSystemAndAliasTypes) {
  auto s = open("fixture");
  odbc_result r = ask(*s, query_text("types.sql"));
  std::map<std::string, std::string> types;
  for (size_t k = 0; k < r.rows.size(); ++k)
    types[*r.get(k, "name")] =
        row_text(r, k, {"system_type_id", "user_type_id", "schema_id", "max_length", "is_nullable", "is_user_defined"});
  // sysname has its own user_type_id, 256, over system type 231, and unlike int it is not
  // nullable.
  EXPECT_EQ(types["int"], "system_type_id=56|user_type_id=56|schema_id=4|max_length=4|is_nullable=1|is_user_defined=0");
  EXPECT_EQ(types["sysname"],
            "system_type_id=231|user_type_id=256|schema_id=4|max_length=256|is_nullable=0|is_user_defined=0");
  // The first 36 characters cover just the two type ids. The rest of the timestamp row is not
  // compared.
  EXPECT_EQ(types["timestamp"].substr(0, 36), "system_type_id=189|user_type_id=189|");
  // The total count is a lower bound, so extra system or alias types still pass.
  EXPECT_GE(types.size(), 34u);
}

// WHERE with =, > and HAS_DBACCESS, ORDER BY, three-part names and bracketed names; errors as
// SQL Server words them.
TEST(StandinSysViews, FiltersOrdersAndNamesAsSqlServerDoes) {
  auto s = open("fixture");
  odbc_result dbs = ask(*s, query_text("databases.sql"));
  std::vector<std::string> names;
  // Only column 0 is read, and a NULL becomes an empty string.
  for (const auto& row : dbs.rows) names.push_back(row.at(0).value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"fixture", "master", "model", "msdb", "objects", "tempdb"}));

  // Bracketed, mixed-case names must resolve. The filter keeps databases with id above 4, and the
  // descending sort puts objects before fixture.
  odbc_result desc = ask(*s, "SELECT [name] FROM [SYS].[Databases] WHERE database_id > 4 ORDER BY name DESC");
  names.clear();
  for (const auto& row : desc.rows) names.push_back(row.at(0).value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"objects", "fixture"}));

  // A three-part name reads the objects database's catalogue from a session opened on fixture.
  odbc_result other = ask(*s, "SELECT name FROM objects.sys.objects WHERE type = 'U' ORDER BY name");
  ASSERT_FALSE(other.rows.empty());
  EXPECT_NE(other.get(0, "name"), std::nullopt);
  // The stored name is lower case, so a match on N'ALL_TYPES' shows that names compare without
  // regard to case.
  odbc_result mine = ask(*s, "SELECT name FROM sys.objects WHERE name = N'ALL_TYPES'");
  EXPECT_EQ(mine.rows.size(), 1u) << "names compare without case";

  std::vector<odbc_result> results;
  // Each failing query must return SQL_ERROR and leave its own native number in the first
  // diagnostic record.
  EXPECT_EQ(s->exec("SELECT name FROM sys.nothing", results), SQL_ERROR);
  EXPECT_EQ(s->diagnostics.at(0).native, 208);
  EXPECT_EQ(s->exec("SELECT nope FROM sys.objects", results), SQL_ERROR);
  EXPECT_EQ(s->diagnostics.at(0).native, 207);
}

// An explicit list of columns over a table, in any order, as the source reads rows.
TEST(StandinSysViews, ExplicitColumnListsReadTables) {
  auto s = open("fixture");
  // The columns are asked for in reverse of their id order. There is no ORDER BY, so the check
  // depends on rows coming back in stored order, with the second row being ("other", 2).
  odbc_result r = ask(*s, "SELECT [who], [id] FROM [other].[twin]");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.columns.at(0).name, "who");
  EXPECT_EQ(r.rows[1][0], std::optional<std::string>("other"));
  EXPECT_EQ(r.rows[1][1], std::optional<std::string>("2"));
}

// ---- schema objects (objects.sql) ------------------------------------------------------------

// Rows of `sql` as "v1|v2|..." over every column.
std::vector<std::string> rows_of(odbc_session& s, const std::string& sql) {
  odbc_result r = ask(s, sql);
  std::vector<std::string> out;
  for (const auto& row : r.rows) {
    std::string line;
    // Every column of every row is joined, and NULL values print as "NULL". For example, a row (1,
    // NULL, 4) becomes "1|NULL|4".
    for (size_t k = 0; k < row.size(); ++k) line += (k ? "|" : "") + row[k].value_or("NULL");
    out.push_back(line);
  }
  return out;
}

TEST(StandinSchemaObjects, AliasTypesAreListedAndColumnsCarryThem) {
  auto s = open("objects");
  // The aliases are ordered by user_type_id: Code over type 167 with length 11 and not nullable,
  // Amount over 106 with precision 9 and scale 2, and Label over 231 in schema 5.
  EXPECT_EQ(rows_of(*s,
                    "SELECT name, system_type_id, schema_id, max_length, [precision], scale, is_nullable FROM "
                    "sys.types WHERE is_user_defined = 1 ORDER BY user_type_id"),
            (std::vector<std::string>{"Code|167|1|11|0|0|0", "Amount|106|1|5|9|2|1", "Label|231|5|100|0|0|0"}));
  const std::string items = object_ids(*s).at("items");
  // code and label carry their alias ids, 257 and 259, as user_type_id, with the aliases' base
  // types as system_type_id.
  EXPECT_EQ(rows_of(*s, "SELECT name, system_type_id, user_type_id, is_nullable FROM sys.columns WHERE object_id = " +
                            items + " AND column_id <= 3 ORDER BY column_id"),
            (std::vector<std::string>{"id|56|56|0", "code|167|257|0", "label|231|259|1"}));
  // sp_columns names the alias; the wire carries the base type.
  odbc_result cols = ask(*s, "EXEC sp_columns @table_name = N'items', @column_name = N'code'");
  ASSERT_EQ(cols.rows.size(), 1u);
  EXPECT_EQ(cols.get(0, "TYPE_NAME"), std::optional<std::string>("Code"));
  EXPECT_EQ(cols.get(0, "DATA_TYPE"), std::optional<std::string>("12"));
  odbc_result code = ask(*s, "SELECT code FROM dbo.items");
  EXPECT_EQ(code.columns.at(0).type, SQL_VARCHAR);
  // The result column reports the base varchar with size 11, which matches Code's max_length in
  // sys.types.
  EXPECT_EQ(code.columns.at(0).size, 11u);
}

TEST(StandinSchemaObjects, ComputedColumnsAreComputedAndRePrinted) {
  auto s = open("objects");
  // Computed values must follow from the stored inputs, including NULL where an input is NULL. For
  // example, tag is NULL in rows 2 and 4.
  EXPECT_EQ(rows_of(*s, "SELECT id, total, tag, net, code_len, made_year, size, qty_text FROM dbo.items"),
            (std::vector<std::string>{
                "1|40.0000|A100-RED|20.0000|4|2024|small|2x", "2|-7.0000|NULL|-5.0000|4|2023|small|7x",
                "3|30.0000|A310-BLUE|2.7500|4|2024|big|12x", "4|40.0000|NULL|20.0000|3|2024|small|2x"}));
  const std::string items = object_ids(*s).at("items");
  EXPECT_EQ(rows_of(*s, "SELECT name, definition, is_persisted FROM sys.computed_columns WHERE object_id = " + items),
            (std::vector<std::string>{
                "total|([qty]*[price])|1",
                "tag|(([code]+'-')+upper([label]))|0",
                "net|(isnull([discount],(0))+[price])|0",
                "code_len|(len([code]))|0",
                "made_year|(datepart(year,[made])+datepart(month,[made])*(0))|0",
                "size|(case when [qty]>=(10) then 'big' when [qty] IS NULL then NULL else 'small' end)|0",
                "qty_text|(CONVERT([varchar](10),[qty])+'x')|0",
            }));
  // The seven columns flagged computed match the seven definitions above.
  EXPECT_EQ(rows_of(*s, "SELECT COUNT(*) FROM sys.columns WHERE is_computed = 1 AND object_id = " + items),
            (std::vector<std::string>{"7"}));
  // Each computed column travels as its expression's type.
  odbc_result r = ask(*s, "SELECT total, tag, code_len FROM dbo.items");
  // total multiplies qty by price, and it reaches the client as SQL_DECIMAL.
  EXPECT_EQ(r.columns.at(0).type, SQL_DECIMAL) << "money";
  EXPECT_EQ(r.columns.at(1).type, SQL_WVARCHAR);
  EXPECT_EQ(r.columns.at(2).type, SQL_INTEGER);
}

TEST(StandinSchemaObjects, CheckConstraintsAreRePrintedWithTheirState) {
  auto s = open("objects");
  const std::string items = object_ids(*s).at("items");
  odbc_result r = ask(*s, query_text("check_constraints.sql"));
  std::set<std::string> checks;
  for (size_t k = 0; k < r.rows.size(); ++k) {
    if (r.get(k, "parent_object_id") != items) continue;
    std::string name = *r.get(k, "name");
    // A system name ends in eight hex digits; its length is compared.
    if (name.rfind("CK__", 0) == 0) name = name.substr(0, name.rfind("__") + 2) + std::to_string(name.size());
    checks.insert(name + "|" + *r.get(k, "definition") + "|" + *r.get(k, "is_disabled"));
  }
  EXPECT_EQ(checks, (std::set<std::string>{
                        "CK__items__qty__24|([qty]>(0))|0",
                        "CK__items__19|([price]>=(0) AND [price]<=(1000) OR [discount]=(1) OR [discount]=(2))|0",
                        "CK_items_code|([code] like 'A[0-9]%' AND len([code])>=(3))|1",
                        "CK_items_made|([made]>'2000-01-01')|1",
                    }));
  // The qty check is tied to column 4 through parent_column_id.
  EXPECT_EQ(rows_of(*s, "SELECT parent_column_id FROM sys.check_constraints WHERE definition = N'([qty]>(0))'"),
            (std::vector<std::string>{"4"}));
}

TEST(StandinSchemaObjects, DescriptionsModulesAndIndexDetails) {
  auto s = open("objects");
  auto ids = object_ids(*s);
  EXPECT_EQ(rows_of(*s, query_text("descriptions.sql")),
            (std::vector<std::string>{ids.at("items") + "|0|Items on sale", ids.at("items") + "|4|How many"}));

  odbc_result objects = ask(*s, query_text("objects.sql"));
  std::map<std::string, std::string> kinds;
  for (size_t k = 0; k < objects.rows.size(); ++k)
    kinds[*objects.get(k, "name")] =
        *objects.get(k, "type") + "|" + *objects.get(k, "schema_id") + "|" + *objects.get(k, "parent_object_id");
  // Each value is type|schema_id|parent_object_id. Only the trigger has a parent, items. usp_items
  // is the only module in schema 5.
  const std::pair<const char*, std::string> modules[] = {
      {"v_items", "V |1|0"},  {"usp_items", "P |5|0"}, {"fn_scalar", "FN|1|0"}, {"fn_inline", "IF|1|0"},
      {"fn_multi", "TF|1|0"}, {"seq_items", "SO|1|0"}, {"goods", "SN|1|0"},     {"tr_items", "TR|1|" + ids.at("items")},
  };
  for (const auto& [name, want] : modules) EXPECT_EQ(kinds[name], want) << name;
  odbc_result defs = ask(*s, query_text("modules.sql"));
  std::map<std::string, std::string> texts;
  for (size_t k = 0; k < defs.rows.size(); ++k) texts[*defs.get(k, "object_id")] = *defs.get(k, "definition");
  // Eight objects are listed, but the sequence and the synonym add no rows, so six definitions
  // remain.
  EXPECT_EQ(texts.size(), 6u) << "sequences and synonyms have no module";
  EXPECT_EQ(texts[ids.at("v_items")], "CREATE VIEW dbo.v_items AS SELECT id, code FROM dbo.items");
  EXPECT_EQ(texts[ids.at("tr_items")], "CREATE TRIGGER dbo.tr_items ON dbo.items AFTER INSERT AS SET NOCOUNT ON");

  const std::string items = ids.at("items");
  // Only indexes above 1 are shown. IX_items_code alone has a filter, and its definition is
  // reprinted with brackets and parentheses.
  EXPECT_EQ(
      rows_of(*s, "SELECT name, index_id, has_filter, filter_definition FROM sys.indexes WHERE object_id = " + items +
                      " AND index_id > 1 ORDER BY index_id"),
      (std::vector<std::string>{"IX_items_made|2|0|NULL", "IX_items_code|3|1|([discount] IS NOT NULL AND [qty]>(1))"}));
  // The columns are index_id, index_column_id, column_id, key_ordinal, is_descending_key and
  // is_included_column. Index 2 keys column 7 descending, then column 1. Index 3 keys column 2 and
  // includes columns 4 and 5, which have key_ordinal 0. There is no ORDER BY.
  EXPECT_EQ(rows_of(*s,
                    "SELECT index_id, index_column_id, column_id, key_ordinal, is_descending_key, "
                    "is_included_column FROM sys.index_columns WHERE object_id = " +
                        items + " AND index_id > 1"),
            (std::vector<std::string>{"2|1|7|1|1|0", "2|2|1|2|0|0", "3|1|2|1|0|0", "3|2|4|0|0|1", "3|3|5|0|0|1"}));
}

TEST(StandinSchemaObjects, HiddenPeriodColumnsAreReadByNameOnly) {
  auto s = open("objects");
  odbc_result star = ask(*s, "SELECT * FROM sales.prices");
  // SELECT * leaves out the two period columns, so only id and amount come back.
  ASSERT_EQ(star.columns.size(), 2u);
  EXPECT_EQ(star.columns[1].name, "amount");
  odbc_result named = ask(*s, "SELECT id, ValidFrom, ValidTo FROM sales.prices");
  ASSERT_EQ(named.rows.size(), 1u);
  EXPECT_EQ(named.rows[0][2], std::optional<std::string>("9999-12-31 23:59:59.9999999"));
  // The timestamps compare as strings. The ISO format makes this ordering chronological, so the
  // check only requires a load time after the start of 2024.
  EXPECT_GE(named.rows[0][1].value_or(""), "2024-01-01") << "the time the row was loaded";
  const std::string prices = object_ids(*s).at("prices");
  // hidden_columns.sql must list exactly columns 3 and 4 of prices.
  EXPECT_EQ(rows_of(*s, query_text("hidden_columns.sql")), (std::vector<std::string>{prices + "|3", prices + "|4"}));
  odbc_result cols = ask(*s, "EXEC sp_columns @table_name = N'prices'");
  // sp_columns counts all four columns, including the two that SELECT * hides.
  EXPECT_EQ(cols.rows.size(), 4u);
}

// What today's servers answer to the catalogue procedures: the (max) types as the long types,
// SQL_DATA_TYPE always given.
TEST(StandinSchemaObjects, SpColumnsReportsMaxTypesAsLongTypes) {
  auto s = open("fixture");
  struct max_case {
    const char* column;
    const char* want;  // DATA_TYPE|TYPE_NAME|PRECISION|SQL_DATA_TYPE
  };
  const max_case cases[] = {
      {"c_varchar_max", "-1|text|2147483647|-1"},
      {"c_nvarchar_max", "-10|ntext|1073741823|-10"},
      {"c_varbinary_max", "-4|image|2147483647|-4"},
      {"c_text", "-1|text|2147483647|-1"},
      {"c_varchar", "12|varchar|50|12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // Each case makes one sp_columns call asking for ODBC 3 numbering. For c_varchar, the expected
    // values are DATA_TYPE 12, TYPE_NAME varchar, PRECISION 50 and SQL_DATA_TYPE 12.
    odbc_result r = ask(*s, std::string("EXEC sp_columns @table_name = N'all_types', @column_name = N'") + c.column +
                                "', @ODBCVer = 3");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(row_values(r, 0, {"DATA_TYPE", "TYPE_NAME", "PRECISION", "SQL_DATA_TYPE"}), c.want);
  }
}

}  // namespace
}  // namespace standin
