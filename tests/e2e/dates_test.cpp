// datetime columns on today's server (dates.sql). A source of SQL Server 2008 or later has date
// and time types: its datetime columns stay DATETIME(3) with every value as it is, 1899-12-30
// included, whatever their present values look like. A source of SQL Server 2000 had neither, so
// a datetime column holding only dates (or only times of day) is narrowed to DATE (or TIME) as
// before, and each narrowing is said on the console and in the run report. --narrow-dates=on|off
// decides either way. Directly and through a dump the mariadb client loads, read back with HEX().
// --verify finds every value equal either way. Names longer than the server takes (two foreign keys,
// two indexes) are shortened and said.
//
// What SQL Server does, from its documentation: "date (Transact-SQL)" and "time (Transact-SQL)":
// the date and time types came with SQL Server 2008 (10.0.x); "datetime (Transact-SQL)": datetime
// holds dates from 1753-01-01 through 9999-12-31, so 1899-12-30 is a date like any other (day 0 is
// a convention of automation dates and their clients, not of SQL Server).
#include <algorithm>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

const char* const sql_server_2019 =
    "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) \n\tSep 24 2019 13:48:23 \n\tCopyright (C) 2019 Microsoft "
    "Corporation\n\tDeveloper Edition (64-bit) on Linux (Ubuntu 18.04.3 LTS) <X64>";
const char* const sql_server_2000 = "Microsoft SQL Server  2000 - 8.00.760 (Intel X86) \n\tDec 17 2002 14:22:05";

class dates_e2e : public fixture {
protected:
    static void SetUpTestSuite() {
        for (const char* banner : {sql_server_2019, sql_server_2000})
            sources().push_back(std::make_unique<standin::standin_process>(
                std::vector<std::string>{"--script=" + std::string(VXO_E2E_DIR) + "/dates.sql", "--user=sa:Secret1",
                                         std::string("--version-text=") + banner}));
    }
    static void TearDownTestSuite() { sources().clear(); }
    static std::vector<std::unique_ptr<standin::standin_process>>& sources() {
        static std::vector<std::unique_ptr<standin::standin_process>> servers;
        return servers;
    }
    //! The arguments with the source server replaced by the stand-in of SQL Server 2000 or 2019.
    static std::vector<std::string> from(bool sql_2000, std::vector<std::string> args) {
        for (std::string& arg : args)
            if (arg.starts_with("--mssqlh="))
                arg = "--mssqlh=127.0.0.1," + std::to_string(sources()[sql_2000 ? 1 : 0]->port());
        return args;
    }
    //! The hexadecimal digits of a text, as HEX() gives them.
    static std::string hex(const std::string& text) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    static std::vector<std::string> notes(const std::string& out) {
        std::vector<std::string> lines;
        for (size_t at = out.find("Note: "); at != std::string::npos; at = out.find("Note: ", at + 1))
            lines.push_back(out.substr(at, out.find('\n', at) - at));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    //! The notes of names shortened, every run the same.
    static std::vector<std::string> name_notes() {
        const std::string table = "Note: ProductModelProductDescriptionCulture: ";
        return {
            table +
                "foreign key 'FK_ProductModelProductDescriptionCulture_ProductDescription_ProductDescriptionID' "
                "is named 'FK_ProductModelProductDescriptionCulture_ProductDescription_Pro'",
            table +
                "foreign key 'FK_ProductModelProductDescriptionCulture_ProductModel_ProductModelID' is named "
                "'FK_ProductModelProductDescriptionCulture_ProductModel_ProductMo'",
            table +
                "index 'IX_ProductModelProductDescriptionCulture_CultureID_ProductDescriptionID' is named "
                "'IX_ProductModelProductDescriptionCulture_CultureID_ProductDescr'",
            table +
                "index 'IX_ProductModelProductDescriptionCulture_ProductDescriptionID_CultureID' is named "
                "'IX_ProductModelProductDescriptionCulture_ProductDescriptionID_C'",
        };
    }
    static std::vector<std::string> date_notes() {
        return {
            "Note: ProductModel: column 'ModifiedDate' is DATE, not DATETIME(3): every value it holds is a date at "
            "midnight; its default getdate() gives the date without the time of day",
            "Note: ProductModel: column 'SellStartDate' is DATE, not DATETIME(3): every value it holds is a date at "
            "midnight",
            "Note: Shift: column 'Opened' is DATE, not DATETIME(3): every value it holds is a date at midnight",
            "Note: Shift: column 'StartTime' is TIME(3), not DATETIME(3): every value it holds is a time of day "
            "alone (on day 0, 1899-12-30)",
        };
    }
    static std::string value(const std::string& db, const std::string& statement) {
        const result_set result = mysql_query(statement, db.c_str());
        return result.rows.size() == 1 ? result.rows[0][0].value_or("NULL")
                                       : "(" + std::to_string(result.rows.size()) + " rows)";
    }

    //! What the converted database holds: the columns kept as the source declares them, or
    //! narrowed; every value read back byte for byte.
    static void check_database(const std::string& db, bool narrowed) {
        SCOPED_TRACE(db);
        EXPECT_EQ(schema_lines("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IFNULL(COLUMN_DEFAULT, '-') FROM "
                               "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                               db +
                               "' AND TABLE_NAME IN ('ProductModel', 'Shift') AND DATA_TYPE NOT IN ('int', "
                               "'tinyint', 'varchar') ORDER BY TABLE_NAME, ORDINAL_POSITION"),
                  narrowed
                      ? (std::vector<std::string>{"ProductModel|SellStartDate|date|-",
                                                  "ProductModel|ModifiedDate|date|curdate()",
                                                  "Shift|StartTime|time(3)|-", "Shift|Opened|date|NULL"})
                      : (std::vector<std::string>{"ProductModel|SellStartDate|datetime(3)|-",
                                                  "ProductModel|ModifiedDate|datetime(3)|current_timestamp(3)",
                                                  "Shift|StartTime|datetime(3)|-", "Shift|Opened|datetime(3)|NULL"}));
        struct value_case {
            const char* statement;
            const char* kept;      // as the source has it, DATETIME(3)
            const char* narrowed;  // DATE or TIME(3)
        } cases[] = {
            {"SELECT HEX(ModifiedDate) FROM ProductModel WHERE ProductModelID = 2", "2013-04-30 00:00:00.000",
             "2013-04-30"},
            {"SELECT HEX(SellStartDate) FROM ProductModel WHERE ProductModelID = 3", "2012-05-30 00:00:00.000",
             "2012-05-30"},
            {"SELECT HEX(StartTime) FROM Shift WHERE ShiftID = 1", "1899-12-30 07:00:00.000", "07:00:00.000"},
            {"SELECT HEX(StartTime) FROM Shift WHERE ShiftID = 3", "1899-12-30 23:00:00.000", "23:00:00.000"},
            // day 0 of automation dates is a date: never the zero date, never a time of day
            {"SELECT HEX(Opened) FROM Shift WHERE ShiftID = 1", "1899-12-30 00:00:00.000", "1899-12-30"},
            {"SELECT HEX(Opened) FROM Shift WHERE ShiftID = 2", "2008-04-30 00:00:00.000", "2008-04-30"},
        };
        for (const value_case& c : cases) {
            SCOPED_TRACE(c.statement);
            EXPECT_EQ(value(db, c.statement), hex(narrowed ? c.narrowed : c.kept));
        }
        EXPECT_EQ(value(db, "SELECT COUNT(*) FROM Shift WHERE Opened IS NULL"), "1");
        // A row added later: a DATETIME(3) column's default keeps the time of day.
        mysql_exec("INSERT INTO ProductModel (ProductModelID, Name, SellStartDate) VALUES (9, 'new', NOW())",
                   db.c_str());
        EXPECT_EQ(value(db, "SELECT COUNT(*) FROM ProductModel WHERE ProductModelID = 9 AND ModifiedDate IS NOT NULL"),
                  "1");
        // The shortened names are the keys' and indexes' names in the server.
        EXPECT_EQ(schema_lines("SELECT CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                               "CONSTRAINT_SCHEMA = '" +
                               db + "' ORDER BY 1"),
                  (std::vector<std::string>{"FK_ProductModelProductDescriptionCulture_ProductDescription_Pro",
                                            "FK_ProductModelProductDescriptionCulture_ProductModel_ProductMo"}));
        EXPECT_EQ(
            schema_lines("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + db +
                         "' AND TABLE_NAME = 'ProductModelProductDescriptionCulture' ORDER BY 1"),
            (std::vector<std::string>{"IX_ProductModelProductDescriptionCulture_CultureID_ProductDescr",
                                      "IX_ProductModelProductDescriptionCulture_ProductDescriptionID_C", "PRIMARY"}));
    }
};

TEST_F(dates_e2e, the_source_s_version_decides_and_the_option_overrides_directly_and_through_a_dump) {
    struct run_case {
        const char* what;
        bool sql_2000;
        const char* option;  // nullptr: none
        bool dump;
        bool narrowed;
    } cases[] = {
        {"2019", false, nullptr, false, false},
        {"2019 dump", false, nullptr, true, false},
        {"2000", true, nullptr, false, true},
        {"2000 dump", true, nullptr, true, true},
        {"2019 told on", false, "--narrow-dates=on", false, true},
        {"2019 told on, dump", false, "--narrow-dates=on", true, true},
        {"2000 told off", true, "--narrow-dates=off", false, false},
        {"2000 told off, dump", true, "--narrow-dates=off", true, false},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string db = "e2e_dates";
        drop(db);
        std::vector<std::string> more;
        if (c.option) more.push_back(c.option);
        run_result result;
        if (c.dump) {
            const std::string dump = work_dir() + "/dates.sql";
            more.push_back("--mysqlv=10.11.6");
            result = agent(from(c.sql_2000, dump_args("dates", dump, more)));
            load_dump(dump, db);
        } else {
            // Each table compared with its source, value by value, narrowed or not.
            more.push_back("--verify");
            result = agent(from(c.sql_2000, direct_args("dates", db, more)));
            EXPECT_NE(result.out.find("Verified table Shift: 3 rows, equal\n"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("Verified table ProductModel: 3 rows, equal\n"), std::string::npos) << result.out;
        }
        EXPECT_EQ(result.err, "");
        // Notes, not errors: the run is clean.
        EXPECT_EQ(result.out.find("Error"), std::string::npos) << result.out;
        EXPECT_EQ(result.status, 0) << result.out;
        std::vector<std::string> said = name_notes();
        if (c.narrowed)
            for (const std::string& note : date_notes()) said.push_back(note);
        std::sort(said.begin(), said.end());
        EXPECT_EQ(notes(result.out), said) << result.out;
        check_database(db, c.narrowed);
        drop(db);
    }
}

// Each narrowing and each name shortened is a change of its table in the run report.
TEST_F(dates_e2e, narrowings_and_names_are_changes_in_the_report) {
    const std::string db = "e2e_dates_report";
    drop(db);
    const std::string report = work_dir() + "/dates.json";
    run_result result = agent(from(true, direct_args("dates", db, {"--report=" + report})));
    EXPECT_EQ(result.status, 0) << result.out;
    const std::string text = slurp(report);
    for (const char* change : {
             "\"kind\": \"type\",\n          \"object\": \"column 'ModifiedDate'\",\n          \"text\": \"is DATE, "
             "not DATETIME(3): every value it holds is a date at midnight; its default getdate() gives the date "
             "without the time of day\"",
             "\"kind\": \"type\",\n          \"object\": \"column 'StartTime'\"",
             "\"kind\": \"name\",\n          \"object\": \"foreign key "
             "'FK_ProductModelProductDescriptionCulture_ProductModel_ProductModelID'\"",
             "\"kind\": \"name\",\n          \"object\": \"index "
             "'IX_ProductModelProductDescriptionCulture_CultureID_ProductDescriptionID'\"",
         })
        EXPECT_NE(text.find(change), std::string::npos) << change << "\n" << text;
    drop(db);
}

}  // namespace
