// VXOAGENT run as a user runs it, against the SQL Server stand-in and the tests' private MariaDB
// server: every console line, the exit status, and what arrives in MariaDB (rows compared value by
// value with the source, tables, columns, keys, indexes and foreign keys in information_schema).
#include <gtest/gtest.h>
#include <mysql.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

const auto* const environment = testing::AddGlobalTestEnvironment(new servers);

class agent_e2e : public fixture {
protected:
    // --- comparison with the source --------------------------------------------------------
    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    static std::string number_text(const std::string& text, int digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, std::strtod(text.c_str(), nullptr));
        return buffer;
    }
    //! "yyyy-mm-dd hh:mm:ss[.fff]" with the fraction rounded to the second, half up, as the
    //! converter prints dates.
    static std::string rounded_datetime(const std::string& text) {
        std::tm fields{};
        if (text.size() < 19 || !strptime(text.substr(0, 19).c_str(), "%Y-%m-%d %H:%M:%S", &fields)) return text;
        double fraction = text.size() > 19 ? std::strtod(text.c_str() + 19, nullptr) : 0.0;
        time_t seconds = timegm(&fields) + (fraction >= 0.5 ? 1 : 0);
        std::tm out{};
        gmtime_r(&seconds, &out);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &out);
        return buffer;
    }
    //! The time of day of a time ("hh:mm:ss[.f]") or date-and-time text, rounded to the second.
    static std::string rounded_time(const std::string& text) {
        std::string time = text.size() >= 19 && text[4] == '-' ? text.substr(11) : text;
        int hours = 0, minutes = 0;
        double seconds = 0;
        if (std::sscanf(time.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return text;
        int total = hours * 3600 + minutes * 60 + static_cast<int>(seconds + 0.5);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", total / 3600 % 24, total / 60 % 60, total % 60);
        return buffer;
    }
    //! A date and time or time text with its fraction cut (or padded) to `digits` digits.
    static std::string with_fraction(const std::string& text, unsigned digits) {
        const size_t point = text.find('.');
        std::string whole = text.substr(0, point);
        std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
        fraction.resize(digits, '0');
        return whole + "." + fraction;
    }
    static std::string decimal_text(std::string text) {
        if (text.find('.') != std::string::npos) {
            while (!text.empty() && text.back() == '0') text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
        }
        if (text.empty() || text == "-0") text = "0";
        if (text.rfind("-.", 0) == 0) text.insert(1, "0");
        if (text.rfind('.', 0) == 0) text.insert(0, "0");
        return text;
    }
    //! One value of each side in a form both share, chosen by the destination column's type.
    static cell normalise(const cell& value, const MYSQL_FIELD& field, bool from_source, SQLSMALLINT source_type) {
        if (!value) return value;
        std::string text = *value;
        switch (field.type) {
            case MYSQL_TYPE_DATE: return from_source ? text.substr(0, 10) : text;
            case MYSQL_TYPE_TIME:
                if (!from_source) return text;
                if (field.decimals == 0) return rounded_time(text);
                // A time of day on the automation zero date keeps its fraction to the column's digits.
                return with_fraction(text.size() >= 19 && text[4] == '-' ? text.substr(11) : text, field.decimals);
            case MYSQL_TYPE_DATETIME:
                if (!from_source) return text;
                // Today's servers keep the fraction to the column's digits (1899-12-30 is a date like
                // any other).
                return field.decimals == 0 ? rounded_datetime(text) : with_fraction(text, field.decimals);
            case MYSQL_TYPE_FLOAT: return number_text(text, 6);
            case MYSQL_TYPE_DOUBLE: return number_text(text, 15);
            case MYSQL_TYPE_NEWDECIMAL: return decimal_text(text);
            case MYSQL_TYPE_BIT: return from_source ? text : std::string(text.empty() || text[0] == 0 ? "0" : "1");
            default: break;
        }
        const bool binary =
            field.charsetnr == 63 && (field.type == MYSQL_TYPE_BLOB || field.type == MYSQL_TYPE_STRING ||
                                      field.type == MYSQL_TYPE_VAR_STRING || field.type == MYSQL_TYPE_LONG_BLOB);
        if (binary) {
            if (!from_source) return hex(text);
            if (source_type == SQL_GUID) {
                text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
                std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            }
            return text;
        }
        return text;
    }
    //! Every row of the source table (owner.table) compared with the destination table, as sorted
    //! lists of values.
    static void compare_rows(const std::string& source_db, const std::string& source_table, const std::string& dest_db,
                             const std::string& dest_table, const std::string& source_columns = "*",
                             const std::string& dest_columns = "*", int source_port = 0) {
        SCOPED_TRACE(source_table + " -> " + dest_db + "." + dest_table);
        standin::odbc_session session;
        if (source_port == 0) source_port = servers::source->port();
        ASSERT_TRUE(session.connect(standin::standin_connection_string(source_port, source_db, "sa", "Secret1")))
            << standin::describe(session.diagnostics);
        std::vector<standin::odbc_result> source;
        session.exec("SELECT " + source_columns + " FROM " + source_table, source);
        ASSERT_EQ(source.size(), 1u) << standin::describe(session.diagnostics);
        result_set dest = mysql_query("SELECT " + dest_columns + " FROM `" + dest_table + "`", dest_db.c_str());
        ASSERT_EQ(dest.fields.size(), source[0].columns.size());
        std::vector<row> source_rows, dest_rows;
        for (const auto& r : source[0].rows) {
            row n;
            for (size_t i = 0; i < r.size(); ++i)
                n.push_back(normalise(r[i], dest.fields[i], true, source[0].columns[i].type));
            source_rows.push_back(std::move(n));
        }
        for (const auto& r : dest.rows) {
            row n;
            for (size_t i = 0; i < r.size(); ++i) n.push_back(normalise(r[i], dest.fields[i], false, 0));
            dest_rows.push_back(std::move(n));
        }
        std::sort(source_rows.begin(), source_rows.end());
        std::sort(dest_rows.begin(), dest_rows.end());
        ASSERT_EQ(dest_rows.size(), source_rows.size());
        // One failure per column, naming the first differing value and how many differ.
        for (size_t column = 0; column < dest.names.size(); ++column) {
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < source_rows.size(); ++i)
                if (dest_rows[i][column] != source_rows[i][column] && differing++ == 0) first = i;
            if (differing)
                ADD_FAILURE() << "column " << dest.names[column] << ": " << differing << " of " << source_rows.size()
                              << " values differ; first: " << dest_rows[first][column].value_or("NULL")
                              << " (destination) vs " << source_rows[first][column].value_or("NULL") << " (source)";
        }
    }

    //! The tables of the test database and the destination names they get.
    static const std::vector<std::pair<std::string, std::string>>& conv_tables() {
        static const std::vector<std::pair<std::string, std::string>> tables = {
            {"dbo.codes", "codes"},         {"dbo.customers", "customers"},
            {"dbo.empty_one", "empty_one"}, {"[dbo].[line/items]", "line_items"},
            {"dbo.orders", "orders"},       {"dbo.zero_identity", "zero_identity"}};
        return tables;
    }
    //! How the test database's datetime columns arrive: as the source declares them (a source of
    //! SQL Server 2008 or later), narrowed on today's server (SQL Server 2000), narrowed in the
    //! classic forms (a server of unknown or old version).
    enum class dates { kept, narrowed, narrowed_classic };
    //! The agent's lines for the test database.
    static std::string conv_output(dates arrive = dates::kept) {
        std::string out =
            "Converting database conv(6 tables)\n"
            "Converting table codes(3 records)\n"
            "Converting table customers(3 records)\n"
            "Converting table empty_one(0 records)\n"
            "Converting table line/items(3 records)\n"
            "Note: line/items: table 'line/items' is named 'line_items'\n";
        // The classic forms take no reserved word as a name.
        if (arrive == dates::narrowed_classic) out += "Note: line/items: column 'blob' is named 'blob00000'\n";
        out += "Converting table orders(3 records)\n";
        const std::string fraction = arrive == dates::narrowed ? "(3)" : "";
        if (arrive != dates::kept)
            out += "Note: orders: column 'shipped_on' is DATE, not DATETIME" + fraction +
                   ": every value it holds is a date at midnight\n"
                   "Note: orders: column 'slot' is TIME" +
                   fraction + ", not DATETIME" + fraction +
                   ": every value it holds is a time of day alone (on day 0, 1899-12-30)\n";
        return out + "Converting table zero_identity(3 records)\n";
    }
    static void compare_conv(const std::string& dest_db, int source_port = 0) {
        for (const auto& [source_name, dest_name] : conv_tables()) {
            compare_rows("conv", source_name, dest_db, dest_name, "*", "*", source_port);
        }
    }

    //! The structure of the converted test database, from information_schema.
    static void check_conv_structure(const std::string& db, bool with_indexes = true, bool narrowed = false) {
        const std::string where = " WHERE table_schema = '" + db + "'";
        EXPECT_EQ(
            schema_lines("SELECT table_name, column_name, column_type, is_nullable, extra FROM "
                         "information_schema.columns" +
                         where +
                         " AND table_name IN ('orders', 'customers') "
                         "ORDER BY table_name, ordinal_position"),
            (std::vector<std::string>{"customers|id|int(11)|NO|auto_increment", "customers|name|varchar(40)|NO|",
                                      "customers|email|varchar(60)|YES|", "customers|rating|tinyint(3) unsigned|YES|",
                                      "customers|balance|decimal(19,4)|NO|", "orders|order_id|int(11)|NO|",
                                      // datetime keeps its milliseconds on today's servers, also when narrowed to TIME
                                      "orders|customer_id|int(11)|NO|", "orders|placed|datetime(3)|NO|",
                                      narrowed ? "orders|shipped_on|date|YES|" : "orders|shipped_on|datetime(3)|YES|",
                                      narrowed ? "orders|slot|time(3)|YES|" : "orders|slot|datetime(3)|YES|",
                                      "orders|note|longtext|YES|"}));
        std::vector<std::string> indexes = schema_lines(
            "SELECT table_name, index_name, non_unique, GROUP_CONCAT(column_name ORDER BY seq_in_index) FROM "
            "information_schema.statistics" +
            where + " GROUP BY table_name, index_name, non_unique ORDER BY 1, 2");
        if (with_indexes) {
            EXPECT_EQ(indexes, (std::vector<std::string>{
                                   "codes|PRIMARY|0|code",  // case-sensitive as in the source
                                   "customers|IX_customers_name|1|name", "customers|PRIMARY|0|id",
                                   "customers|UQ_customers_email|0|email", "empty_one|PRIMARY|0|id",
                                   "line_items|PRIMARY|0|order_id,line_no", "orders|customer_id|1|customer_id",
                                   "orders|PRIMARY|0|order_id", "zero_identity|PRIMARY|0|id"}));
            EXPECT_EQ(schema_lines("SELECT constraint_name, table_name, referenced_table_name FROM "
                                   "information_schema.referential_constraints WHERE constraint_schema = '" +
                                   db + "' ORDER BY 1"),
                      (std::vector<std::string>{"FK_line_items_orders|line_items|orders",
                                                "FK_orders_customers|orders|customers"}));
        } else {
            // Only the identity column keeps an index: AUTO_INCREMENT needs one.
            EXPECT_EQ(indexes, (std::vector<std::string>{"customers|id|1|id", "zero_identity|id|1|id"}));
            EXPECT_EQ(schema_lines("SELECT constraint_name FROM information_schema.referential_constraints WHERE "
                                   "constraint_schema = '" +
                                   db + "'"),
                      std::vector<std::string>{});
        }
    }
};

TEST_F(agent_e2e, converts_the_test_database_into_a_new_server_database) {
    drop("e2e_conv");
    run_result result = agent(direct_args("conv", "e2e_conv"));
    EXPECT_EQ(result.out, conv_output());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dest_tables("e2e_conv"),
              (std::vector<std::string>{"codes", "customers", "empty_one", "line_items", "orders", "zero_identity"}));
    compare_conv("e2e_conv");
    check_conv_structure("e2e_conv");
    // Values that differ only in case stay apart under the key; the identity value 0 kept its row.
    EXPECT_EQ(mysql_query("SELECT code FROM codes ORDER BY BINARY code", "e2e_conv").rows,
              (std::vector<row>{{"ABC"}, {"abc"}, {"xyz"}}));
    EXPECT_EQ(mysql_query("SELECT id, label FROM zero_identity ORDER BY id", "e2e_conv").rows,
              (std::vector<row>{{"0", "zero"}, {"1", "one"}, {"2", "two"}}));
}

// SQL Server 2000 has no catalogue views: its tables are read through the catalogue procedures
// and "SELECT *", and convert as a current server's do.
TEST_F(agent_e2e, a_sql_server_2000_database_converts_through_the_catalogue_procedures) {
    standin::standin_process old_server(
        {"--script=" + std::string(VXO_E2E_DIR) + "/conv.sql", "--user=sa:Secret1",
         "--version-text=Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05"});
    drop("e2e_conv2000");
    std::vector<std::string> args = direct_args("conv", "e2e_conv2000");
    for (std::string& arg : args)
        if (arg.starts_with("--mssqlh=")) arg = "--mssqlh=127.0.0.1," + std::to_string(old_server.port());
    run_result result = agent(args);
    // SQL Server 2000 had no date or time type: columns of dates alone or times alone narrow.
    EXPECT_EQ(result.out, conv_output(dates::narrowed));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    compare_conv("e2e_conv2000", old_server.port());
    check_conv_structure("e2e_conv2000", true, true);
    drop("e2e_conv2000");
}

// A temporal table's period columns are HIDDEN: "SELECT *" leaves them out, the catalogue lists
// them, and they are converted with their values.
TEST_F(agent_e2e, hidden_columns_convert_with_their_values) {
    standin::standin_process schema_server(
        {"--script=" + std::string(VXO_E2E_DIR) + "/schema.sql", "--user=sa:Secret1"});
    drop("e2e_hidden");
    const std::string list = work_dir() + "/tables.txt";
    std::ofstream(list) << "prices\n";
    std::vector<std::string> args = direct_args("schemaobjs", "e2e_hidden", {"--tab_file=" + list});
    for (std::string& arg : args)
        if (arg.starts_with("--mssqlh=")) arg = "--mssqlh=127.0.0.1," + std::to_string(schema_server.port());
    run_result result = agent(args);
    EXPECT_EQ(result.err, "");
    // The period columns are datetime2(7); the notice of the seventh digit names the end of the
    // period (9999-12-31 23:59:59.9999999), so it was read and written. The start holds the time
    // of loading, whose seventh digit may be 0: it is not said then.
    EXPECT_NE(result.out.find("Converting table prices(2 records)\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("column 'ValidTo' keeps six digits"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(schema_lines("SELECT column_name FROM information_schema.columns WHERE table_schema = 'e2e_hidden' AND "
                           "table_name = 'prices' ORDER BY ordinal_position"),
              (std::vector<std::string>{"id", "amount", "ValidFrom", "ValidTo"}));
    const std::string columns = "id, amount, ValidFrom, ValidTo";
    compare_rows("schemaobjs", "dbo.prices", "e2e_hidden", "prices", columns, columns, schema_server.port());
    drop("e2e_hidden");
}

// What a database holds beside its tables' columns and keys arrives: CHECK constraints enforced,
// computed columns as generated columns with the same values, alias types as their base types,
// descriptions as comments, index order, views with their rows; what cannot follow is named. The
// same through a dump for a current server loaded by the mariadb client.
TEST_F(agent_e2e, the_whole_schema_arrives) {
    standin::standin_process schema_server(
        {"--script=" + std::string(VXO_E2E_DIR) + "/schema.sql", "--user=sa:Secret1"});
    const std::string source_host = "--mssqlh=127.0.0.1," + std::to_string(schema_server.port());
    auto from_schema_server = [&](std::vector<std::string> args) {
        for (std::string& arg : args)
            if (arg.starts_with("--mssqlh=")) arg = source_host;
        return args;
    };
    const std::string dump = work_dir() + "/schema.sql";
    run_result dumped = agent(from_schema_server(dump_args("schemaobjs", dump, {"--mysqlv=10.11.6"})));
    EXPECT_EQ(dumped.status, 1) << dumped.out;
    for (const std::string database : {"e2e_schema", "e2e_schema_dump"}) {
        SCOPED_TRACE(database);
        if (database == "e2e_schema") {
            drop(database);
            run_result result = agent(from_schema_server(direct_args("schemaobjs", database)));
            EXPECT_EQ(result.err, "");
            // The filtered index, the included columns, the CHECK with soundex and the seventh
            // digit of the temporal columns are said; the run ends with status 1 for them.
            EXPECT_EQ(result.status, 1) << result.out;
            for (const char* line : {
                     "orders: CHECK constraint 'CK_orders_note_sound' is not created: the function 'soundex' has no "
                     "equivalent; its condition: (soundex([note])<>'Z000')\n",
                     "orders: index 'IX_orders_open' covers every row, without its filter ([discount] IS NULL)\n",
                     "orders: column 'net' is STORED (computed when a row is written) where the source computes it "
                     "when a row is read: SQL Server stops with an arithmetic overflow error where money passes its "
                     "range, where the server computes the larger number\n",
                     "Created view dbo.v_orders\nCreated view dbo.v_big_orders\n"
                     "The view 'dbo.v_order_lines' is not converted: APPLY needs LATERAL, which MariaDB does not "
                     "have.\n"
                     "Created view dbo.v_totals\n"
                     "The view 'dbo.v_totals' differs from SQL Server's: SQL Server stops with an arithmetic overflow "
                     "error where a sum passes the range of its type, where the server gives the larger sum.\n"
                     "The function 'dbo.fn_net' is not converted.\n"
                     "The sequence 'dbo.seq_order_no' is not converted.\n"
                     "The trigger 'dbo.tr_orders_touch' is not converted.\n"
                     "The procedure 'dbo.usp_orders_of' is not converted.\n",
                 })
                EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
            // Merged into the tables it made, a second run creates nothing and says nothing of
            // what creating them would lose.
            run_result merged = agent(from_schema_server(direct_args("schemaobjs", database, {"--mode=3"})));
            EXPECT_EQ(merged.out.find("covers every row"), std::string::npos) << merged.out;
            EXPECT_EQ(merged.out.find("is not created"), std::string::npos) << merged.out;
            // The rows there already are said once for the table, not once a row.
            EXPECT_NE(merged.out.find("rows were not added: a row of the same key is in the table already"),
                      std::string::npos)
                << merged.out;
            EXPECT_EQ(merged.out.find("record #"), std::string::npos) << merged.out;
        } else {
            load_dump(dump, database);
        }
        const std::string in = " WHERE table_schema = '" + database + "'";
        EXPECT_EQ(schema_lines("SELECT constraint_name FROM information_schema.check_constraints WHERE "
                               "constraint_schema = '" +
                               database + "' ORDER BY constraint_name"),
                  (std::vector<std::string>{"CK_orders_code_digits", "CK_orders_code_len", "CK_orders_qty",
                                            "CK__orders__B19F60ED"}));
        // Each CHECK refuses what breaks it; a row that keeps them all is taken.
        const struct {
            const char* values;
            bool taken;
        } rows[] = {
            {"(10, 1, 'A900', 1, 1.00, NULL, '2024-05-01', NULL, '1', NULL)", true},
            {"(11, 1, 'A900', 0, 1.00, NULL, '2024-05-01', NULL, '1', NULL)", false},  // qty > 0
            {"(12, 1, 'A9  ', 1, 1.00, NULL, '2024-05-01', NULL, '1', NULL)", false},  // len(code) >= 3
            {"(13, 1, 'B900', 1, 1.00, NULL, '2024-05-01', NULL, '1', NULL)", false},  // code LIKE 'A[0-9]%'
            {"(14, 1, 'Ax00', 1, 1.00, NULL, '2024-05-01', NULL, '1', NULL)", false},  // code LIKE 'A[0-9]%'
            {"(15, 1, 'A900', 1, 1.00, -1.5, '2024-05-01', NULL, '1', NULL)", false},  // discount >= $-1
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.values);
            bool taken = true;
            try {
                mysql_exec(
                    "INSERT INTO orders (id, customer_id, code, qty, price, discount, placed, note, contact, "
                    "label) VALUES " +
                        std::string(r.values),
                    database.c_str());
            } catch (const std::runtime_error& refused) {
                taken = false;
                EXPECT_NE(std::string(refused.what()).find("CONSTRAINT"), std::string::npos) << refused.what();
            }
            EXPECT_EQ(taken, r.taken);
        }
        mysql_exec("DELETE FROM orders WHERE id >= 10", database.c_str());
        // Computed columns: generated, STORED for PERSISTED, with the values SQL Server computed.
        EXPECT_EQ(
            schema_lines("SELECT column_name, extra, column_comment FROM information_schema.columns" + in +
                         " AND table_name = 'orders' AND (extra <> '' OR column_comment <> '') ORDER BY "
                         "ordinal_position"),
            (std::vector<std::string>{"qty||Number of items", "price||Price of one item", "total|STORED GENERATED|",
                                      "tag|VIRTUAL GENERATED|", "net|STORED GENERATED|"}));
        compare_rows("schemaobjs", "dbo.orders", database, "orders", "id, total, tag, net", "id, total, tag, net",
                     schema_server.port());
        // Alias types are their base types with their size and nullability; the table's
        // description is its comment; the descending index part stays descending.
        EXPECT_EQ(schema_lines("SELECT table_name, column_name, column_type, is_nullable FROM "
                               "information_schema.columns" +
                               in + " AND column_name IN ('name', 'phone', 'contact', 'label') ORDER BY 1, 2"),
                  (std::vector<std::string>{"customers|name|varchar(30)|YES", "customers|phone|varchar(20)|NO",
                                            "orders|contact|varchar(20)|NO", "orders|label|varchar(30)|YES"}));
        EXPECT_EQ(
            schema_lines("SELECT table_comment FROM information_schema.tables" + in + " AND table_name = 'orders'"),
            std::vector<std::string>{"Orders placed by customers"});
        EXPECT_EQ(schema_lines("SELECT column_name, collation FROM information_schema.statistics" + in +
                               " AND index_name = 'IX_orders_placed_desc' ORDER BY seq_in_index"),
                  (std::vector<std::string>{"placed|D", "id|A"}));
        // The views, the second reading the first, give the rows SQL Server's would.
        EXPECT_EQ(schema_lines("SELECT id, code, HEX(customer) FROM `" + database + "`.v_big_orders ORDER BY id"),
                  (std::vector<std::string>{"1|A100|416E6E", "2|A205|416E6E", "3|A310|426F62"}));
        EXPECT_EQ(schema_lines("SELECT customer_id, qty FROM `" + database + "`.v_totals ORDER BY customer_id"),
                  (std::vector<std::string>{"1|9", "2|2"}));
        EXPECT_EQ(schema_lines("SELECT table_name FROM information_schema.views" + in + " ORDER BY 1"),
                  (std::vector<std::string>{"v_big_orders", "v_orders", "v_totals"}));
        drop(database);
    }
}

TEST_F(agent_e2e, sample_database_converts_without_an_error_line) {
    drop("e2e_shop");
    run_result result = agent(direct_args("shop", "e2e_shop"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0) << result.out;
    const std::vector<std::pair<std::string, std::string>> tables = {{"dbo.Categories", "Categories"},
                                                                     {"dbo.Suppliers", "Suppliers"},
                                                                     {"dbo.Products", "Products"},
                                                                     {"dbo.Regions", "Regions"},
                                                                     {"sales.Customers", "Customers"},
                                                                     {"sales.Orders", "Orders"},
                                                                     {"sales.[Order Details]", "Order Details"},
                                                                     {"dbo.Warehouses", "Warehouses"},
                                                                     {"dbo.Stock", "Stock"}};
    for (const auto& [source_name, dest_name] : tables) compare_rows("shop", source_name, "e2e_shop", dest_name);
    // The test's ODBC client cannot read the sql_variant column back from the stand-in (the
    // driver does not return), so that one column is left out of the comparison.
    compare_rows("shop", "sales.Shipments", "e2e_shop", "Shipments",
                 "ShipmentID, OrderID, [LineNo], TrackingNo, Label, Payload, Checksum",
                 "ShipmentID, OrderID, `LineNo`, TrackingNo, Label, Payload, Checksum");
    // Every foreign key of the script (ten, two of them unnamed there).
    EXPECT_EQ(schema_lines("SELECT COUNT(*) FROM information_schema.referential_constraints WHERE constraint_schema "
                           "= 'e2e_shop'"),
              std::vector<std::string>{"10"});
}

// Tables converted two at a time, each pair on connections of their own, give the same database as
// one at a time: every table's definition, rows and foreign keys, and the same lines.
// Parallel workers read the rows on connections of their own, but the catalogue of the database
// is read once: a worker shares what the run's source read when it opened.
TEST_F(agent_e2e, parallel_workers_read_the_catalogue_once) {
    standin::standin_process logged({"--script=" + standin::standin_sample_script(), "--user=sa:Secret1", "--verbose"});
    drop("e2e_jobs_catalogue");
    std::vector<std::string> args = direct_args("shop", "e2e_jobs_catalogue", {"--jobs=3"});
    for (std::string& arg : args)
        if (arg.starts_with("--mssqlh=")) arg = "--mssqlh=127.0.0.1," + std::to_string(logged.port());
    run_result result = agent(args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::string log = logged.error_output();
    size_t asked = 0;
    for (size_t at = log.find("system_type_id, user_type_id"); at != std::string::npos;
         at = log.find("system_type_id, user_type_id", at + 1))
        ++asked;
    EXPECT_EQ(asked, 1u) << log;
    drop("e2e_jobs_catalogue");
}

TEST_F(agent_e2e, two_jobs_give_the_same_database_as_one) {
    std::map<std::string, run_result> runs;
    for (const char* jobs : {"1", "2"}) {
        const std::string db = std::string("e2e_jobs") + jobs;
        drop(db);
        runs[jobs] = agent(direct_args("shop", db, {std::string("--jobs=") + jobs}));
        EXPECT_EQ(runs[jobs].status, 0) << runs[jobs].out;
        EXPECT_EQ(runs[jobs].err, "");
    }
    // The lines are the same, though a table's line may come while another table is copied.
    auto sorted_lines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted_lines(runs["2"].out), sorted_lines(runs["1"].out));
    const std::vector<std::string> tables = dest_tables("e2e_jobs1");
    ASSERT_EQ(dest_tables("e2e_jobs2"), tables);
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(mysql_query("SHOW CREATE TABLE `" + table + "`", "e2e_jobs2").rows,
                  mysql_query("SHOW CREATE TABLE `" + table + "`", "e2e_jobs1").rows);
        const std::string all_rows = "SELECT * FROM `" + table + "` ORDER BY 1, 2";
        EXPECT_EQ(mysql_query(all_rows, "e2e_jobs2").rows, mysql_query(all_rows, "e2e_jobs1").rows);
    }
    for (const char* db : {"e2e_jobs1", "e2e_jobs2"}) drop(db);
}

TEST_F(agent_e2e, every_mode_with_and_without_an_existing_database) {
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string db = "e2e_mode" + std::to_string(mode);
        const bool merge = mode == 3;
        std::vector<std::string> options = {"--mode=" + std::to_string(mode)};
        // A destination that does not exist is created whatever the mode.
        drop(db);
        run_result fresh = agent(direct_args("conv", db, options));
        EXPECT_EQ(fresh.out, conv_output());
        EXPECT_EQ(fresh.err, "");
        EXPECT_EQ(fresh.status, 0);
        compare_conv(db);

        // An existing destination: a table the conversion does not touch, and one it does.
        drop(db);
        mysql_exec("CREATE DATABASE `" + db + "`");
        mysql_exec("CREATE TABLE keep_me (k int)", db.c_str());
        mysql_exec("INSERT INTO keep_me VALUES (7)", db.c_str());
        if (merge) {
            // Merging appends to tables of the same structure: create them empty, add one row.
            std::vector<std::string> definitions_only = options;
            definitions_only.push_back("--tab_def");
            run_result definitions = agent(direct_args("conv", db, definitions_only));
            EXPECT_EQ(definitions.status, 0) << definitions.out;
        } else {
            mysql_exec("CREATE TABLE zero_identity (id int, label varchar(10))", db.c_str());
        }
        mysql_exec("INSERT INTO zero_identity VALUES (100, 'hundred')", db.c_str());
        run_result existing = agent(direct_args("conv", db, options));
        EXPECT_EQ(existing.err, "");
        EXPECT_EQ(existing.status, 0) << existing.out;
        std::string expected_out = conv_output();
        if (mode == 2) expected_out.erase(expected_out.find("Converting table zero_identity"));  // skipped silently
        // Mode 0, named: what the source does not have is dropped with the database, and said.
        if (mode == 0)
            expected_out =
                "The database 'e2e_mode0' holds tables that SQL Server's 'conv' does not have: keep_me; "
                "they are dropped with it (--mode=0).\n" +
                expected_out;
        EXPECT_EQ(existing.out, expected_out);
        std::vector<std::string> tables = dest_tables(db);
        const bool kept = std::find(tables.begin(), tables.end(), "keep_me") != tables.end();
        EXPECT_EQ(kept, mode != 0);
        // The table whose name had to be replaced is the one the earlier run made, not a second one.
        EXPECT_EQ(std::count_if(tables.begin(), tables.end(),
                                [](const std::string& name) { return name.rfind("line_items", 0) == 0; }),
                  1);
        if (merge) compare_rows("conv", "dbo.[line/items]", db, "line_items");
        auto zero_rows = mysql_query("SELECT id FROM zero_identity ORDER BY id", db.c_str()).rows;
        switch (mode) {
            case 0:
            case 1: EXPECT_EQ(zero_rows, (std::vector<row>{{"0"}, {"1"}, {"2"}})); break;
            case 2: EXPECT_EQ(zero_rows, (std::vector<row>{{"100"}})); break;
            case 3: EXPECT_EQ(zero_rows, (std::vector<row>{{"0"}, {"1"}, {"2"}, {"100"}})); break;
        }
        compare_rows("conv", "dbo.orders", db, "orders");
        drop(db);
    }
}

TEST_F(agent_e2e, table_definitions_only_skipped_indexes_and_a_table_list) {
    drop("e2e_def");
    run_result definitions = agent(direct_args("conv", "e2e_def", {"--tab_def"}));
    EXPECT_EQ(definitions.out, conv_output());
    EXPECT_EQ(definitions.status, 0);
    EXPECT_EQ(schema_lines("SELECT SUM(table_rows) FROM information_schema.tables WHERE table_schema = 'e2e_def'"),
              std::vector<std::string>{"0"});

    drop("e2e_noidx");
    run_result no_indexes = agent(direct_args("conv", "e2e_noidx", {"--skip_idx"}));
    EXPECT_EQ(no_indexes.out, conv_output());
    EXPECT_EQ(no_indexes.err, "");
    EXPECT_EQ(no_indexes.status, 0);
    check_conv_structure("e2e_noidx", false);
    compare_conv("e2e_noidx");

    drop("e2e_list");
    std::string list = work_dir() + "/tables.txt";
    std::ofstream(list, std::ios::binary) << "zero_identity\r\n\r\nnosuch\ncodes\n";
    run_result listed = agent(direct_args("conv", "e2e_list", {"--tab_file=" + list}));
    EXPECT_EQ(listed.out,
              "Converting database conv(3 tables)\nConverting table zero_identity(3 records)\n"
              "Converting table codes(3 records)\n");
    EXPECT_EQ(listed.err, "Table nosuch not exists\n");
    EXPECT_EQ(listed.status, 1);  // ran to its end, but a listed table was not converted
    EXPECT_EQ(dest_tables("e2e_list"), (std::vector<std::string>{"codes", "zero_identity"}));
    compare_rows("conv", "dbo.zero_identity", "e2e_list", "zero_identity");
    compare_rows("conv", "dbo.codes", "e2e_list", "codes");
    for (const char* db : {"e2e_def", "e2e_noidx", "e2e_list"}) drop(db);
}

TEST_F(agent_e2e, dump_files_in_each_form) {
    const std::string dir = work_dir();
    const std::string default_form = dir + "/default.sql", old_form = dir + "/old.sql", new_form = dir + "/new.sql",
                      current = dir + "/current.sql";
    // Without a version the dump is for today's servers, with line feeds: it loads as it is.
    std::ofstream(default_form) << "stale content";  // an existing file is replaced
    run_result plain = agent(dump_args("conv", default_form));
    EXPECT_EQ(plain.out, conv_output());
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
    std::string text = slurp(default_form);
    EXPECT_EQ(text.rfind("# File name: " + default_form + "\n", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\nCREATE TABLE `orders` (\n"), std::string::npos);
    EXPECT_NE(text.find(") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"), std::string::npos);
    EXPECT_EQ(text.find("stale content"), std::string::npos);
    load_dump(default_form, "e2e_dump_default");
    compare_conv("e2e_dump_default");
    drop("e2e_dump_default");

    // The oldest form when its version is named.
    run_result old = agent(dump_args("conv", old_form, {"--mysqlv=3.20.1"}));
    EXPECT_EQ(old.status, 0);
    text = slurp(old_form);
    EXPECT_NE(text.find("\nCREATE TABLE orders (\n"), std::string::npos);  // bare names
    EXPECT_NE(text.find(") TYPE=MyISAM;\n"), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO zero_identity VALUES(0, 'zero');\n"), std::string::npos);

    run_result v3 = agent(dump_args("conv", new_form, {"--mysqlv=3.23.44"}));
    EXPECT_EQ(v3.status, 0);
    text = slurp(new_form);
    EXPECT_NE(text.find("\nCREATE TABLE `orders` (\n"), std::string::npos);
    EXPECT_NE(text.find("ALTER TABLE `orders` CHANGE `shipped_on` `shipped_on` DATE;\n"), std::string::npos);

    // A dump for a current server loads into MariaDB as it is, keys on case-sensitive text included.
    std::string list = dir + "/dump_tables.txt";
    std::ofstream(list) << "codes\ncustomers\norders\nline/items\nzero_identity\nempty_one\n";
    run_result v10 = agent(dump_args("conv", current, {"--mysqlv=10.11.6", "--tab_file=" + list}));
    EXPECT_EQ(v10.err, "");
    EXPECT_EQ(v10.status, 0);
    drop("e2e_dump");
    mysql_exec("CREATE DATABASE e2e_dump");
    // The password reaches the client in an option file, never on its command line.
    const std::string options = dir + "/client.cnf";
    servers::mysql.write_client_options(options);
    std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " e2e_dump <" + shell_quote(current) +
                       " 2>" + shell_quote(dir + "/load.err");
    ASSERT_EQ(std::system(load.c_str()), 0) << slurp(dir + "/load.err");
    compare_conv("e2e_dump");
    // A source of SQL Server 2008 or later keeps its datetime columns.
    EXPECT_EQ(schema_lines("SELECT data_type FROM information_schema.columns WHERE table_schema = 'e2e_dump' AND "
                           "table_name = 'orders' AND column_name IN ('shipped_on', 'slot') ORDER BY column_name"),
              (std::vector<std::string>{"datetime", "datetime"}));
    EXPECT_EQ(schema_lines("SELECT COUNT(*) FROM information_schema.referential_constraints WHERE "
                           "constraint_schema = 'e2e_dump'"),
              std::vector<std::string>{"2"});
    drop("e2e_dump");

    // A dump that cannot be written whole ends the run as a failure, never as a shortened file
    // reported as done; a device named as the destination is written to, not deleted.
    run_result full = agent(dump_args("conv", "/dev/full"));
    // Where the first write fails depends on how much the file's buffer holds.
    EXPECT_EQ(full.out.rfind("Converting database conv(6 tables)\n", 0), 0u) << full.out;
    EXPECT_TRUE(full.out.ends_with("Cannot write the dump file '/dev/full': No space left on device\n")) << full.out;
    EXPECT_EQ(full.err, "");
    EXPECT_EQ(full.status, 255);
    struct stat device {};
    EXPECT_EQ(stat("/dev/full", &device), 0);
}

// Each key keeps its referential actions, directly and through a dump for a current server, and
// they act as in the source; SET DEFAULT, which the server has not, is said and left out.
TEST_F(agent_e2e, foreign_keys_keep_their_actions) {
    const std::string dump = work_dir() + "/fkeys.sql";
    drop("e2e_fkeys");
    run_result direct = agent(direct_args("fkeys", "e2e_fkeys"));
    run_result dumped = agent(dump_args("fkeys", dump, {"--mysqlv=10.11.6"}));
    drop("e2e_fkeys_dump");
    mysql_exec("CREATE DATABASE e2e_fkeys_dump");
    const std::string options = work_dir() + "/client.cnf";
    servers::mysql.write_client_options(options);
    const std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " e2e_fkeys_dump <" +
                             shell_quote(dump) + " >" + shell_quote(work_dir() + "/fkeys.out") + " 2>&1";
    ASSERT_EQ(std::system(load.c_str()), 0) << slurp(work_dir() + "/fkeys.out");
    for (const auto& [db, result] : {std::pair{"e2e_fkeys", &direct}, std::pair{"e2e_fkeys_dump", &dumped}}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(result->status, 1) << result->out;
        EXPECT_NE(result->out.find("Error:\nForeign key 'FK_defaulting_parent': ON DELETE SET DEFAULT is written as NO "
                                   "ACTION: the server has no SET DEFAULT\n"),
                  std::string::npos)
            << result->out;
        EXPECT_EQ(
            schema_lines("SELECT constraint_name, delete_rule, update_rule FROM "
                         "information_schema.referential_constraints WHERE constraint_schema = '" +
                         std::string(db) + "' ORDER BY 1"),
            (std::vector<std::string>{"FK_cascading_parent|CASCADE|CASCADE", "FK_defaulting_parent|RESTRICT|RESTRICT",
                                      "FK_nulling_parent|SET NULL|RESTRICT", "FK_plain_parent|RESTRICT|RESTRICT"}));
        mysql_exec("DELETE FROM parent WHERE id = 1", db);
        EXPECT_EQ(schema_lines(std::string("SELECT id, parent_id FROM `") + db + "`.cascading"),
                  std::vector<std::string>{"2|2"});
        EXPECT_EQ(
            schema_lines(std::string("SELECT id, IFNULL(parent_id, 'null') FROM `") + db + "`.nulling ORDER BY id"),
            (std::vector<std::string>{"1|null", "2|2"}));
        drop(db);
    }
}

// Rows the server refuses go to the rejects file, each as an INSERT after the table, record and
// reason; once what was in their way is mended, the file loads them as it is.
TEST_F(agent_e2e, refused_rows_go_to_a_rejects_file_that_loads_once_mended) {
    const std::string db = "e2e_rejects";
    drop(db);
    const std::string list = work_dir() + "/rejects_tables.txt";
    std::ofstream(list) << "zero_identity\n";
    ASSERT_EQ(agent(direct_args("conv", db, {"--tab_def", "--tab_file=" + list})).status, 0);
    // Merging repairs no key: the source's row 1 is refused as a duplicate of this one.
    mysql_exec("INSERT INTO zero_identity VALUES (1, 'in the way')", db.c_str());
    const std::string rejects = work_dir() + "/rejects.sql";
    run_result merged = agent(direct_args("conv", db, {"--mode=3", "--tab_file=" + list, "--rejects=" + rejects}));
    EXPECT_EQ(merged.status, 1) << merged.out;
    // Said once for the table; the row is in the file with its record number.
    EXPECT_NE(merged.out.find("zero_identity: 1 row was not added: a row of the same key is in the table already (the "
                              "rows there are kept as they are; the rows not added are in the rejects file)"),
              std::string::npos)
        << merged.out;
    const std::string text = slurp(rejects);
    EXPECT_NE(text.find("\n-- zero_identity, record #2: Duplicate entry '1' for key 'PRIMARY'\n"
                        "INSERT INTO `zero_identity` VALUES(1, 'one');\n"),
              std::string::npos)
        << text;
    size_t inserts = 0;
    for (size_t at = text.find("INSERT INTO"); at != std::string::npos; at = text.find("INSERT INTO", at + 1))
        ++inserts;
    EXPECT_EQ(inserts, 1U) << text;
    struct stat info {};
    ASSERT_EQ(::stat(rejects.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);  // it holds rows of the source

    mysql_exec("DELETE FROM zero_identity WHERE id = 1", db.c_str());
    const std::string options = work_dir() + "/client.cnf";
    servers::mysql.write_client_options(options);
    const std::string load = "mariadb --defaults-extra-file=" + shell_quote(options) + " " + db + " <" +
                             shell_quote(rejects) + " >" + shell_quote(work_dir() + "/replay.out") + " 2>&1";
    ASSERT_EQ(std::system(load.c_str()), 0) << slurp(work_dir() + "/replay.out");
    compare_rows("conv", "dbo.zero_identity", db, "zero_identity");

    // A run without refusals says so in the file.
    drop(db);
    EXPECT_EQ(agent(direct_args("conv", db, {"--rejects=" + rejects})).status, 0);
    EXPECT_NE(slurp(rejects).find("\n-- No row was refused.\n"), std::string::npos);
    drop(db);
}

// Without --mode a database holding a table the source does not have is left as it is and the
// table is named; --mode=0 replaces it and says what it dropped. A database holding only what the
// source has (an earlier run's, its replaced names included) is replaced without being told.
TEST_F(agent_e2e, a_database_holding_foreign_tables_is_replaced_only_when_told) {
    drop("e2e_keep");
    mysql_exec("CREATE DATABASE e2e_keep");
    mysql_exec("CREATE TABLE important (id INT PRIMARY KEY, note VARCHAR(20))", "e2e_keep");
    mysql_exec("INSERT INTO important VALUES (1, 'keep me')", "e2e_keep");
    const std::string foreign =
        "The database 'e2e_keep' holds tables that SQL Server's 'conv' does not have: important";

    run_result refused = agent(direct_args("conv", "e2e_keep"));
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, foreign + ". Give --mode=0 to replace it, or choose --mode=1..3 or another database.\n");
    EXPECT_EQ(dest_tables("e2e_keep"), std::vector<std::string>{"important"});
    EXPECT_EQ(schema_lines("SELECT HEX(note) FROM e2e_keep.important"), std::vector<std::string>{"6B656570206D65"});

    run_result replaced = agent(direct_args("conv", "e2e_keep", {"--mode=0"}));
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.out, foreign + "; they are dropped with it (--mode=0).\n" + conv_output());
    compare_conv("e2e_keep");

    run_result again = agent(direct_args("conv", "e2e_keep"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, conv_output());
    compare_conv("e2e_keep");
    drop("e2e_keep");
}

// Errors before the conversion: a refused command line ends with 2 before anything is connected, a
// server or a database that cannot be used with 255; each is said on standard error.
TEST_F(agent_e2e, errors_before_the_conversion_are_said_on_standard_error) {
    const std::string dir = work_dir();
    mkdir((dir + "/folder").c_str(), 0755);
    const std::string read_only = dir + "/read_only.sql";
    std::ofstream(read_only) << "x";
    chmod(read_only.c_str(), 0444);
    const std::string in_use = dir + "/in_use.sql";
    std::vector<std::string> wrong_password = direct_args("conv", "e2e_never");
    wrong_password[3] = "--mssqlp=wrong";
    std::vector<std::string> wrong_mysql = direct_args("conv", "e2e_never");
    wrong_mysql.back() = "--mysqlp=wrong";
    const std::string source_at = "SQL Server at 127.0.0.1:" + std::to_string(servers::source->port());
    struct {
        std::vector<std::string> arguments;
        bool unprivileged;
        int status;
        std::string err;
    } cases[] = {
        // The command line: refused before anything is connected.
        {direct_args("conv", "e2e_never", {"--port=0"}), false, 2,
         "Invalid MySQL port: give a whole number from 1 to 65535\n"},
        {direct_args("conv", "e2e_never", {"--port=abc"}), false, 2,
         "Invalid MySQL port: give a whole number from 1 to 65535\n"},
        {dump_args("conv", dir + "/folder"), false, 2, "Destination name should specify a file, not folder.\n"},
        {dump_args("conv", read_only), true, 2, "Destination name specifies an existing read-only file.\n"},
        {dump_args("conv", dir + "/no/such/folder/x.sql"), false, 2,
         "Destination path does not exist: '" + dir +
             "/no/such/folder/'.\nPlease verify the correct path was given.\n"},
        {dump_args("conv", in_use, {"--mysqlv=8.x"}), false, 2, "Invalid MySQL server version\n"},
        // The servers: one error on standard error, nothing converted.
        {wrong_password, false, 255,
         "Error:\n" + source_at +
             " refused the login 'sa': Invalid user name or password. Check the login and password (--mssqlu, "
             "--mssqlp).\n"},
        {wrong_mysql, false, 255,
         "Error:\nMySQL at " + servers::mysql.host + ":" + std::to_string(servers::mysql.port) +
             " refused the login '" + servers::mysql.user + "': Access denied for user '" + servers::mysql.user +
             "'@'" + servers::mysql.host +
             "' (using password: YES). Check the user and password (--mysqlu, --mysqlp) and the user's rights.\n"},
        {direct_args("nosuch", "e2e_never"), false, 255,
         // The beginning of the line: the databases the login may open follow.
         "The MS SQL server " + source_at.substr(source_at.find("127.")) +
             " has no database 'nosuch' that the login 'sa' may open (Cannot open database \"nosuch\" requested by "
             "the login. The login failed.). The databases it may open: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        run_result result = agent(c.arguments, c.unprivileged);
        EXPECT_EQ(result.out, "");
        if (c.err.ends_with("\n"))
            EXPECT_EQ(result.err, c.err);
        else
            EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
        EXPECT_EQ(result.status, c.status);
    }
    EXPECT_EQ(slurp(read_only), "x");
    EXPECT_EQ(dest_tables("e2e_never"), std::vector<std::string>{});
}

}  // namespace
