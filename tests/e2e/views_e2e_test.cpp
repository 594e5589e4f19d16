// The views of Microsoft's sample databases, as their public scripts write them (northwind.sql,
// pubs.sql: the scripts' tables and view texts over a data set of our own), converted by the agent
// into MariaDB and into a dump the mariadb client loads: every view is created and returns the rows
// SQL Server's would. The expected rows are worked out here from the data and SQL Server's
// documented semantics, never from the stand-in:
//
// - BETWEEN '19970101' And '19971231' reads both texts as datetime (SET DATEFORMAT, "CAST and
//   CONVERT": yyyymmdd is unseparated ISO): an order at 1997-12-31 00:00 is in it, one at 10:00 is
//   not.
// - ExtendedPrice = CONVERT(money, UnitPrice * Quantity * (1 - Discount) / 100) * 100: money *
//   smallint is money; 1 - Discount and everything after it is real, computed in single precision
//   ("Data type precedence": real above money); CONVERT to money rounds to four decimals ("CAST and
//   CONVERT", Truncating and rounding results). 1.05 * 6 at 15% off is 5.3550000496 as a real, so
//   5.36 (in double precision it would be 5.35).
// - AVG of money is money (19.50 for 18, 19, 10 and 31); SUM of money is money.
// - Each unqualified column is found in the one table of the FROM that has it (Order Details
//   Extended's Quantity and Discount, titleview's title, au_ord, au_lname, ...).
#include "e2e_fixture.h"

namespace e2e {
namespace {

// Checks, for each database a conversion produced, that every view exists and returns the expected
// rows.
class sample_views : public fixture {
protected:
    // Each view's rows as "a|b|c" lines; dates as DATETIME(3), whatever type their columns got.
    static void expect_views(const std::string& database, const char* source_db) {
        // The trace names source and destination, so failures of the direct run and the dump run
        // are told apart.
        SCOPED_TRACE(std::string(source_db) + " -> " + database);
        // Restricts information_schema queries to the database under test.
        const std::string in = " WHERE table_schema = '" + database + "'";
        // rows prefixes SELECT, and schema_lines gives each row as "a|b|c", with NULL written out.
        auto rows = [&](const std::string& select) { return schema_lines("SELECT " + select); };
        // Quotes database and view with backticks because most view names hold spaces:
        // at("Invoices") gives `e2e_views_northwind`.`Invoices`.
        auto at = [&](const char* view) { return "`" + database + "`.`" + std::string(view) + "`"; };
        // The cast prints every date with three fraction digits, such as "1997-12-31
        // 10:00:00.000", whichever type the conversion chose for the column.
        auto date = [](const char* column) { return "CAST(" + std::string(column) + " AS DATETIME(3))"; };
        // pubs has one view and one CHECK to test; the northwind checks below are skipped by the
        // return.
        if (std::string(source_db) == "pubs") {
            EXPECT_EQ(schema_lines("SELECT table_name FROM information_schema.views" + in),
                      std::vector<std::string>{"titleview"});
            // The O'Leary title has no price and no sales, so both read back as NULL.
            EXPECT_EQ(rows("title, au_ord, au_lname, price, ytd_sales, pub_id FROM " + at("titleview") +
                           " ORDER BY title, au_ord"),
                      (std::vector<std::string>{
                          "Emotional Security: A New Algorithm|1|Green|7.9900|3336|0736",
                          "The Busy Executive's Database Guide|1|Bennet|19.9900|4095|1389",
                          "The Busy Executive's Database Guide|2|Green|19.9900|4095|1389",
                          "The Psychology of Computer Cooking|1|O'Leary|NULL|NULL|0736",
                      }));
            // CK_emp_id: letters in classes on a case-insensitive collation.
            mysql_exec(
                "INSERT INTO employee (emp_id, fname, minit, lname, job_id, job_lvl, pub_id, hire_date) "
                "VALUES ('pxh22250m', 'Paul', 'X', 'Henriot', 1, 10, '0736', '1993-08-19')",
                database.c_str());
            // This id differs from the one just taken in its second character, a digit. The
            // lower-case id above must be accepted, while this one must be refused with
            // runtime_error.
            EXPECT_THROW(mysql_exec("INSERT INTO employee (emp_id, fname, minit, lname, job_id, job_lvl, pub_id, "
                                    "hire_date) VALUES ('P1H22250M', 'Paul', 'X', 'Henriot', 1, 10, '0736', "
                                    "'1993-08-19')",
                                    database.c_str()),
                         std::runtime_error);
            return;
        }
        // Exactly sixteen views, in the server's order: "Sales by Category" sorts before "Sales
        // Totals by Amount" because b comes before T when case is ignored.
        EXPECT_EQ(schema_lines("SELECT table_name FROM information_schema.views" + in + " ORDER BY 1"),
                  (std::vector<std::string>{
                      "Alphabetical list of products", "Category Sales for 1997", "Current Product List",
                      "Customer and Suppliers by City", "Invoices", "Order Details Extended", "Order Subtotals",
                      "Orders Qry", "Product Sales for 1997", "Products Above Average Price", "Products by Category",
                      "Quarterly Orders", "Sales by Category", "Sales Totals by Amount", "Summary of Sales by Quarter",
                      "Summary of Sales by Year"}));
        // Customers and suppliers in one list; the last column tells which table a row came from.
        EXPECT_EQ(rows("* FROM " + at("Customer and Suppliers by City") + " ORDER BY City, CompanyName"),
                  (std::vector<std::string>{
                      "Berlin|Alfreds Futterkiste|Maria Anders|Customers",
                      "London|Exotic Liquids|Charlotte Cooper|Suppliers",
                      "Luleå|Berglunds snabbköp|Christina Berglund|Customers",
                      "México D.F.|Ana Trujillo Emparedados y helados|Ana Trujillo|Customers",
                      "Tokyo|Tokyo Traders|Yoshi Nagase|Suppliers",
                  }));
        // "Discontinued + 0" reads the bit as a number. Chang, product 2, is sold in Invoices but
        // is absent here and in the next two lists.
        EXPECT_EQ(rows("ProductID, ProductName, SupplierID, CategoryID, QuantityPerUnit, UnitPrice, UnitsInStock, "
                       "UnitsOnOrder, ReorderLevel, Discontinued + 0, CategoryName FROM " +
                       at("Alphabetical list of products") + " ORDER BY ProductID"),
                  (std::vector<std::string>{
                      "1|Chai|1|1|10 boxes x 20 bags|18.0000|39|0|10|0|Beverages",
                      "3|Aniseed Syrup|1|2|12 - 550 ml bottles|10.0000|13|70|25|0|Condiments",
                      "4|Ikura|2|3|12 - 200 ml jars|31.0000|31|0|0|0|Seafood",
                  }));
        EXPECT_EQ(rows("* FROM " + at("Current Product List") + " ORDER BY ProductID"),
                  (std::vector<std::string>{"1|Chai", "3|Aniseed Syrup", "4|Ikura"}));
        // 10251 has no ShippedDate, so it reads back as NULL. 10250 is placed at 10:00 on
        // 1997-12-31 and 10252 at midnight, the two cases the BETWEEN bounds tell apart.
        EXPECT_EQ(
            rows("OrderID, CustomerID, EmployeeID, " + date("OrderDate") + ", " + date("RequiredDate") + ", " +
                 date("ShippedDate") +
                 ", ShipVia, Freight, ShipName, ShipAddress, ShipCity, ShipRegion, ShipPostalCode, ShipCountry, "
                 "CompanyName, Address, City, Region, PostalCode, Country FROM " +
                 at("Orders Qry") + " ORDER BY OrderID"),
            (std::vector<std::string>{
                "10248|ALFKI|1|1996-07-04 00:00:00.000|1996-08-01 00:00:00.000|1996-07-16 00:00:00.000|1|32.3800|"
                "Alfreds Futterkiste|Obere Str. 57|Berlin|NULL|12209|Germany|Alfreds Futterkiste|Obere Str. "
                "57|Berlin|NULL|12209|Germany",
                "10249|ANATR|2|1997-03-05 00:00:00.000|1997-04-02 00:00:00.000|1997-03-10 00:00:00.000|2|11.6100|Ana "
                "Trujillo Emparedados y helados|Avda. de la Constitución 2222|México D.F.|NULL|05021|Mexico|Ana "
                "Trujillo Emparedados y helados|Avda. de la Constitución 2222|México D.F.|NULL|05021|Mexico",
                "10250|ALFKI|1|1997-12-31 10:00:00.000|1998-01-28 00:00:00.000|1998-01-02 00:00:00.000|1|65.8300|"
                "Alfreds Futterkiste|Obere Str. 57|Berlin|NULL|12209|Germany|Alfreds Futterkiste|Obere Str. "
                "57|Berlin|NULL|12209|Germany",
                "10251|BERGS|2|1997-06-15 10:30:00.000|1997-07-13 00:00:00.000|NULL|2|41.3400|Berglunds "
                "snabbköp|Berguvsvägen  8|Luleå|NULL|S-958 22|Sweden|Berglunds snabbköp|Berguvsvägen  "
                "8|Luleå|NULL|S-958 22|Sweden",
                "10252|BERGS|1|1997-12-31 00:00:00.000|1998-01-14 00:00:00.000|1997-12-31 00:00:00.000|1|51.3000|"
                "Berglunds snabbköp|Berguvsvägen  8|Luleå|NULL|S-958 22|Sweden|Berglunds snabbköp|Berguvsvägen  "
                "8|Luleå|NULL|S-958 22|Sweden",
                "10253|ANATR|2|1997-10-01 00:00:00.000|1997-10-29 00:00:00.000|1997-10-09 00:00:00.000|2|58.1700|Ana "
                "Trujillo Emparedados y helados|Avda. de la Constitución 2222|México D.F.|NULL|05021|Mexico|Ana "
                "Trujillo Emparedados y helados|Avda. de la Constitución 2222|México D.F.|NULL|05021|Mexico",
            }));
        // AVG(UnitPrice) is money: 19.50; only Ikura is above it.
        EXPECT_EQ(rows("* FROM " + at("Products Above Average Price")), std::vector<std::string>{"Ikura|31.0000"});
        EXPECT_EQ(rows("CategoryName, ProductName, QuantityPerUnit, UnitsInStock, Discontinued + 0 FROM " +
                       at("Products by Category") + " ORDER BY CategoryName, ProductName"),
                  (std::vector<std::string>{
                      "Beverages|Chai|10 boxes x 20 bags|39|0",
                      "Condiments|Aniseed Syrup|12 - 550 ml bottles|13|0",
                      "Seafood|Ikura|12 - 200 ml jars|31|0",
                  }));
        // 10250 at 1997-12-31 10:00 is after '19971231'.
        EXPECT_EQ(rows("* FROM " + at("Quarterly Orders") + " ORDER BY CustomerID"),
                  (std::vector<std::string>{"ANATR|Ana Trujillo Emparedados y helados|México D.F.|Mexico",
                                            "BERGS|Berglunds snabbköp|Luleå|Sweden"}));
        // ExtendedPrice traced: 14.40 * 12 * (1 - 0) = 172.80, 9.80 * 10 * 0.85 = 83.30, and 24.80
        // * 9 * 0.95 = 212.04. 1.05 * 6 * 0.85 gives 5.36, because the real arithmetic rounds up.
        EXPECT_EQ(rows("Salesperson, OrderID, ShipperName, ProductID, ProductName, UnitPrice, Quantity, Discount, "
                       "ExtendedPrice, Freight, CustomerName, " +
                       date("OrderDate") + " FROM " + at("Invoices") + " ORDER BY OrderID, ProductID"),
                  (std::vector<std::string>{
                      "Nancy Davolio|10248|Speedy Express|1|Chai|14.4000|12|0|172.8000|32.3800|Alfreds "
                      "Futterkiste|1996-07-04 00:00:00.000",
                      "Nancy Davolio|10248|Speedy Express|3|Aniseed Syrup|9.8000|10|0.15|83.3000|32.3800|Alfreds "
                      "Futterkiste|1996-07-04 00:00:00.000",
                      "Andrew Fuller|10249|United Package|1|Chai|14.4000|40|0.25|432.0000|11.6100|Ana Trujillo "
                      "Emparedados y helados|1997-03-05 00:00:00.000",
                      "Andrew Fuller|10249|United Package|4|Ikura|24.8000|9|0.05|212.0400|11.6100|Ana Trujillo "
                      "Emparedados y helados|1997-03-05 00:00:00.000",
                      "Nancy Davolio|10250|Speedy Express|2|Chang|15.2000|35|0.25|399.0000|65.8300|Alfreds "
                      "Futterkiste|1997-12-31 10:00:00.000",
                      "Andrew Fuller|10251|United Package|3|Aniseed Syrup|9.8000|15|0.15|124.9500|41.3400|Berglunds "
                      "snabbköp|1997-06-15 10:30:00.000",
                      "Andrew Fuller|10251|United Package|4|Ikura|24.8000|6|0.05|141.3600|41.3400|Berglunds "
                      "snabbköp|1997-06-15 10:30:00.000",
                      "Nancy Davolio|10252|Speedy Express|3|Aniseed Syrup|1.0500|6|0.15|5.3600|51.3000|Berglunds "
                      "snabbköp|1997-12-31 00:00:00.000",
                      "Andrew Fuller|10253|United Package|4|Ikura|24.8000|120|0.1|2678.4000|58.1700|Ana Trujillo "
                      "Emparedados y helados|1997-10-01 00:00:00.000",
                  }));
        // The same ExtendedPrice values as in Invoices, without the order's and customer's
        // columns.
        EXPECT_EQ(rows("* FROM " + at("Order Details Extended") + " ORDER BY OrderID, ProductID"),
                  (std::vector<std::string>{
                      "10248|1|Chai|14.4000|12|0|172.8000",
                      "10248|3|Aniseed Syrup|9.8000|10|0.15|83.3000",
                      "10249|1|Chai|14.4000|40|0.25|432.0000",
                      "10249|4|Ikura|24.8000|9|0.05|212.0400",
                      "10250|2|Chang|15.2000|35|0.25|399.0000",
                      "10251|3|Aniseed Syrup|9.8000|15|0.15|124.9500",
                      "10251|4|Ikura|24.8000|6|0.05|141.3600",
                      "10252|3|Aniseed Syrup|1.0500|6|0.15|5.3600",
                      "10253|4|Ikura|24.8000|120|0.1|2678.4000",
                  }));
        // Each order's ExtendedPrice summed: 10248 is 172.80 + 83.30 = 256.10, and 10251 is 124.95
        // + 141.36 = 266.31.
        EXPECT_EQ(rows("* FROM " + at("Order Subtotals") + " ORDER BY OrderID"),
                  (std::vector<std::string>{"10248|256.1000", "10249|644.0400", "10250|399.0000", "10251|266.3100",
                                            "10252|5.3600", "10253|2678.4000"}));
        // Shipped in 1997: 10249, 10252 (at midnight on the 31st) and 10253.
        EXPECT_EQ(rows("* FROM " + at("Product Sales for 1997") + " ORDER BY CategoryName, ProductName"),
                  (std::vector<std::string>{"Beverages|Chai|432.0000", "Condiments|Aniseed Syrup|5.3600",
                                            "Seafood|Ikura|2890.4400"}));
        // Each category holds one product here, so its total equals its product's. Seafood is
        // 212.04 (10249) + 2678.40 (10253) = 2890.44.
        EXPECT_EQ(rows("* FROM " + at("Category Sales for 1997") + " ORDER BY CategoryName"),
                  (std::vector<std::string>{"Beverages|432.0000", "Condiments|5.3600", "Seafood|2890.4400"}));
        // Ordered in 1997: 10249, 10251, 10252 and 10253.
        EXPECT_EQ(rows("* FROM " + at("Sales by Category") + " ORDER BY CategoryID, ProductName"),
                  (std::vector<std::string>{"1|Beverages|Chai|432.0000", "2|Condiments|Aniseed Syrup|130.3100",
                                            "3|Seafood|Ikura|3031.8000"}));
        // Only order 10253, with a subtotal of 2678.40, appears.
        EXPECT_EQ(
            rows("SaleAmount, OrderID, CompanyName, " + date("ShippedDate") + " FROM " + at("Sales Totals by Amount") +
                 " ORDER BY OrderID"),
            std::vector<std::string>{"2678.4000|10253|Ana Trujillo Emparedados y helados|1997-10-09 00:00:00.000"});
        // Both views give the same rows here. 10251 is absent because it has no ShippedDate. Rows
        // are ordered by OrderID, so 10250, shipped in 1998, comes before 10252.
        for (const char* view : {"Summary of Sales by Quarter", "Summary of Sales by Year"})
            EXPECT_EQ(rows(date("ShippedDate") + ", OrderID, Subtotal FROM " + at(view) + " ORDER BY OrderID"),
                      (std::vector<std::string>{
                          "1996-07-16 00:00:00.000|10248|256.1000", "1997-03-10 00:00:00.000|10249|644.0400",
                          "1998-01-02 00:00:00.000|10250|399.0000", "1997-12-31 00:00:00.000|10252|5.3600",
                          "1997-10-09 00:00:00.000|10253|2678.4000"}))
                << view;
    }
};

TEST_F(sample_views, northwind_and_pubs_views_return_sql_server_s_rows) {
    // A server process started with both scripts, whose port is only known once it runs.
    standin::standin_process sample_server({"--script=" + std::string(VXO_E2E_DIR) + "/northwind.sql",
                                            "--script=" + std::string(VXO_E2E_DIR) + "/pubs.sql", "--user=sa:Secret1"});
    // The source host in "host,port" form, pointing at the port that server listens on.
    const std::string source_host = "--mssqlh=127.0.0.1," + std::to_string(sample_server.port());
    // Rewrites any --mssqlh= argument to point at this server; every other argument is kept.
    auto from_sample_server = [&](std::vector<std::string> args) {
        for (std::string& arg : args)
            if (arg.starts_with("--mssqlh=")) arg = source_host;
        return args;
    };
    // For each source database, a direct conversion and then a dump for 10.11.6 loaded by the
    // client; each result is checked with expect_views and then dropped.
    for (const char* source_db : {"northwind", "pubs"}) {
        const std::string direct = std::string("e2e_views_") + source_db;
        drop(direct);
        const run_result result = agent(from_sample_server(direct_args(source_db, direct)));
        // No object may be reported as not converted; a view refused by the conversion would show
        // up here before its rows are checked.
        EXPECT_EQ(result.out.find("is not converted:"), std::string::npos) << result.out;
        expect_views(direct, source_db);
        drop(direct);

        const std::string dump = work_dir() + "/" + source_db + ".sql";
        const run_result dumped = agent(from_sample_server(dump_args(source_db, dump, {"--mysqlv=10.11.6"})));
        EXPECT_EQ(dumped.out.find("is not converted:"), std::string::npos) << dumped.out;
        // The loaded copy gets its own name, such as e2e_views_pubs_dump, so it cannot be confused
        // with the direct one.
        const std::string loaded = direct + "_dump";
        load_dump(dump, loaded);
        expect_views(loaded, source_db);
        drop(loaded);
    }
}

}  // namespace
}  // namespace e2e
