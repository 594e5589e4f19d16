#!/usr/bin/env python3
"""Writes shop.sql, the sample database of the project (a small shop), to standard output.

The rows come from a seeded random generator, so the script is the same on every run:
    python3 samples/make_shop.py > samples/shop.sql
"""
import random

rnd = random.Random(20240611)
out = []
w = out.append


def q(s):
    return "'" + s.replace("'", "''") + "'"


def nq(s):
    return "N'" + s.replace("'", "''") + "'"


def inserts(table, columns, rows, per=50):
    for k in range(0, len(rows), per):
        w("INSERT INTO %s (%s) VALUES\n" % (table, ", ".join(columns)))
        w(",\n".join("  (" + ", ".join(r) + ")" for r in rows[k:k + per]))
        w("\nGO\n")


w("""-- Sample database of a small shop: catalogue, customers, orders, shipments and stock.
-- Loaded by the SQL Server stand-in of the tests (mssql-standin --script=samples/shop.sql).
-- Written by samples/make_shop.py; edit that generator, not this file.
SET NOCOUNT ON
GO
IF DB_ID(N'shop') IS NOT NULL DROP DATABASE shop
GO
CREATE DATABASE shop
GO
USE shop
GO
CREATE SCHEMA sales AUTHORIZATION dbo
GO

CREATE TABLE dbo.Categories (
  CategoryID int IDENTITY(1,1) NOT NULL,
  Name nvarchar(50) NOT NULL,
  Description ntext NULL,
  Picture image NULL,
  CONSTRAINT PK_Categories PRIMARY KEY CLUSTERED (CategoryID),
  CONSTRAINT UQ_Categories_Name UNIQUE NONCLUSTERED (Name)
)
GO
CREATE TABLE [dbo].[Suppliers] (
  [SupplierID] int IDENTITY(100,1) NOT NULL CONSTRAINT [PK_Suppliers] PRIMARY KEY,
  [CompanyName] nvarchar(80) COLLATE Latin1_General_CI_AS NOT NULL,
  [Country] char(2) NOT NULL CONSTRAINT [DF_Suppliers_Country] DEFAULT ('DE'),
  [Phone] varchar(24) NULL,
  [Rating] tinyint NULL DEFAULT 3,
  [Since] smalldatetime NULL,
  [LogoHash] varbinary(32) NULL
)
GO
CREATE TABLE "dbo"."Products" (
  "ProductID" "int" IDENTITY(1,1) NOT NULL,
  "SKU" char(12) NOT NULL,
  "Name" nvarchar(100) NOT NULL,
  "CategoryID" int NOT NULL,
  "SupplierID" int NULL,
  "UnitPrice" money NOT NULL CONSTRAINT "DF_Products_UnitPrice" DEFAULT (0),
  "Weight" real NULL,
  "Discontinued" bit NOT NULL DEFAULT ((0)),
  "Notes" text NULL,
  "Spec" xml NULL,
  "RowGuid" uniqueidentifier ROWGUIDCOL NOT NULL CONSTRAINT "DF_Products_RowGuid" DEFAULT (newid()),
  "Version" timestamp NOT NULL,
  CONSTRAINT "PK_Products" PRIMARY KEY CLUSTERED ("ProductID"),
  CONSTRAINT "UQ_Products_SKU" UNIQUE ("SKU"),
  CONSTRAINT "FK_Products_Categories" FOREIGN KEY ("CategoryID") REFERENCES "dbo"."Categories" ("CategoryID")
)
GO
ALTER TABLE dbo.Products WITH CHECK ADD CONSTRAINT FK_Products_Suppliers FOREIGN KEY (SupplierID)
  REFERENCES dbo.Suppliers (SupplierID) ON DELETE SET NULL
GO
ALTER TABLE dbo.Products CHECK CONSTRAINT FK_Products_Suppliers
GO
CREATE NONCLUSTERED INDEX IX_Products_Name ON dbo.Products (Name ASC) WITH (FILLFACTOR = 90) ON [PRIMARY]
GO

CREATE TABLE dbo.Regions (
  RegionID tinyint NOT NULL PRIMARY KEY,
  Name nvarchar(40) NOT NULL,
  Area float NULL
)
GO
CREATE TABLE sales.Regions (
  RegionCode char(3) NOT NULL PRIMARY KEY NONCLUSTERED,
  Name nvarchar(40) NOT NULL,
  Manager nvarchar(60) NULL,
  Target numeric(14,2) NOT NULL DEFAULT 0
)
GO
CREATE TABLE sales.Customers (
  CustomerID int IDENTITY(1,1) NOT NULL,
  Code varchar(10) NOT NULL,
  Name nvarchar(100) NOT NULL,
  Email varchar(120) NULL,
  RegionCode char(3) NULL REFERENCES sales.Regions (RegionCode),
  CreditLimit decimal(12,2) NOT NULL DEFAULT 1000,
  Balance smallmoney NULL,
  BirthDate date NULL,
  CreatedAt datetime NOT NULL DEFAULT getdate(),
  IsActive bit NOT NULL DEFAULT 1,
  Notes nvarchar(max) NULL,
  CONSTRAINT PK_Customers PRIMARY KEY (CustomerID),
  CONSTRAINT UQ_Customers_Code UNIQUE (Code)
)
GO
CREATE UNIQUE NONCLUSTERED INDEX UX_Customers_Email ON sales.Customers (Email)
GO
CREATE TABLE sales.Orders (
  OrderID int IDENTITY(1000,1) NOT NULL PRIMARY KEY,
  CustomerID int NOT NULL,
  OrderDate datetime2(3) NOT NULL,
  ShippedAt datetimeoffset(7) NULL,
  DeliveryWindow time(0) NULL,
  Status varchar(12) NOT NULL DEFAULT 'new' CHECK (Status IN ('new', 'paid', 'shipped', 'cancelled')),
  Freight money NULL DEFAULT 0,
  Comment nvarchar(200) NULL DEFAULT N'none',
  CONSTRAINT FK_Orders_Customers FOREIGN KEY (CustomerID) REFERENCES sales.Customers (CustomerID) ON DELETE CASCADE
)
GO
CREATE INDEX IX_Orders_Customer_Date ON sales.Orders (CustomerID, OrderDate DESC)
GO
CREATE TABLE sales.[Order Details] (
  OrderID int NOT NULL,
  [LineNo] smallint NOT NULL,
  ProductID int NOT NULL,
  Quantity smallint NOT NULL DEFAULT 1,
  UnitPrice money NOT NULL,
  Discount float NOT NULL DEFAULT 0,
  CONSTRAINT [PK_Order Details] PRIMARY KEY CLUSTERED (OrderID, [LineNo]),
  CONSTRAINT [FK_Order Details_Orders] FOREIGN KEY (OrderID) REFERENCES sales.Orders (OrderID) ON DELETE CASCADE,
  CONSTRAINT [FK_Order Details_Products] FOREIGN KEY (ProductID) REFERENCES dbo.Products (ProductID)
)
GO
CREATE TABLE sales.Shipments (
  ShipmentID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
  OrderID int NOT NULL,
  [LineNo] smallint NOT NULL,
  TrackingNo varchar(40) NULL,
  Label varchar(max) NULL,
  Payload varbinary(max) NULL,
  Checksum binary(16) NULL,
  Extra sql_variant NULL,
  CONSTRAINT FK_Shipments_Order_Details FOREIGN KEY (OrderID, [LineNo])
    REFERENCES sales.[Order Details] (OrderID, [LineNo])
)
GO
CREATE TABLE dbo.Warehouses (
  Code char(4) NOT NULL PRIMARY KEY,
  Name nvarchar(60) NOT NULL,
  City nchar(20) NULL,
  RegionID tinyint NULL FOREIGN KEY REFERENCES dbo.Regions (RegionID),
  Opened date NULL
)
GO
CREATE TABLE dbo.Stock (
  WarehouseCode char(4) NOT NULL,
  ProductID int NOT NULL,
  Quantity int NOT NULL DEFAULT 0,
  ReorderLevel numeric(9,3) NULL,
  Reserved bigint NOT NULL DEFAULT 0,
  LastCount datetime NULL,
  PRIMARY KEY (WarehouseCode, ProductID)
)
GO
ALTER TABLE dbo.Stock ADD CONSTRAINT FK_Stock_Warehouses FOREIGN KEY (WarehouseCode) REFERENCES dbo.Warehouses (Code),
  CONSTRAINT FK_Stock_Products FOREIGN KEY (ProductID) REFERENCES dbo.Products (ProductID)
GO
CREATE VIEW sales.OrderTotals AS
  SELECT o.OrderID, SUM(d.Quantity * d.UnitPrice) AS Total
  FROM sales.Orders o JOIN sales.[Order Details] d ON d.OrderID = o.OrderID
  GROUP BY o.OrderID
GO
CREATE PROCEDURE sales.CustomerOrders @CustomerID int AS
BEGIN
  SELECT * FROM sales.Orders WHERE CustomerID = @CustomerID
END
GO
""")

# Categories: explicit keys through IDENTITY_INSERT.
categories = ["Beverages", "Bakery", "Dairy", "Garden", "Hardware", "Stationery", "Toys", "Caf\u00e9 & Tea"]
w("SET IDENTITY_INSERT dbo.Categories ON\nGO\n")
rows = []
for i, name in enumerate(categories, 1):
    desc = "NULL" if i % 4 == 0 else nq("All about %s \u2013 chosen with care" % name.lower())
    pic = "NULL" if i % 3 == 0 else "0x" + "".join("%02X" % rnd.randrange(256) for _ in range(24))
    rows.append([str(i), nq(name), desc, pic])
inserts("dbo.Categories", ["CategoryID", "Name", "Description", "Picture"], rows)
w("SET IDENTITY_INSERT dbo.Categories OFF\nGO\n")

firsts = ["Anna", "Ben", "Carla", "David", "Eva", "Felix", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Lukas", "Mia",
          "Noah", "Olga", "Paul", "Rosa", "Sven", "Tara", "Ulf", "Vera", "Willi", "Zo\u00eb", "Ren\u00e9", "\u0141ukasz"]
lasts = ["Adler", "Becker", "Conti", "Dietz", "Engel", "Fischer", "G\u00fcnther", "Hahn", "Iversen", "Jung",
         "Kr\u00fcger", "Lang", "M\u00fcller", "Nowak", "O'Brien", "Peters", "Quast", "Richter", "Schulz", "Vogel"]
words = ["Alpine", "Brisk", "Cedar", "Delta", "Ember", "Fjord", "Granite", "Harbor", "Iris", "Juniper", "Kestrel",
         "Lumen", "Maple", "Nova", "Orchid", "Pioneer", "Quartz", "River", "Summit", "Tundra"]
countries = ["DE", "AT", "CH", "FR", "NL", "PL", "IT", "DK"]

rows = []
for i in range(20):
    name = "%s %s GmbH" % (rnd.choice(words), rnd.choice(["Trading", "Supply", "Foods", "Werk", "Handel"]))
    country = "NULL" if False else q(rnd.choice(countries))
    phone = "NULL" if i % 7 == 3 else q("+49 %d %07d" % (rnd.randrange(30, 999), rnd.randrange(10 ** 7)))
    rating = "NULL" if i % 5 == 4 else str(rnd.randrange(1, 6))
    since = q("%04d-%02d-%02d %02d:%02d:00" % (rnd.randrange(1995, 2020), rnd.randrange(1, 13), rnd.randrange(1, 29),
                                               rnd.randrange(24), rnd.randrange(60)))
    logo = "NULL" if i % 6 == 5 else "0x" + "".join("%02x" % rnd.randrange(256) for _ in range(rnd.randrange(4, 33)))
    rows.append([nq(name), country, phone, rating, since, logo])
# The first supplier leaves Country and Rating to their defaults.
rows[0] = [nq("Ember Handel GmbH"), "DEFAULT", q("+49 30 5550100"), "DEFAULT", q("1999-12-31 23:59:00"), "0x00FF"]
inserts("dbo.Suppliers", ["CompanyName", "Country", "Phone", "Rating", "Since", "LogoHash"], rows)

products = []
rows = []
for i in range(1, 201):
    cat = rnd.randrange(1, len(categories) + 1)
    name = "%s %s %d" % (rnd.choice(words), rnd.choice(["Mug", "Loaf", "Cheese", "Rake", "Drill", "Pen", "Kite",
                                                        "Blend", "Box", "Lamp"]), i)
    price = rnd.randrange(50, 250000) / 100
    products.append(price)
    supplier = "NULL" if i % 11 == 0 else str(100 + rnd.randrange(20))
    weight = "NULL" if i % 9 == 0 else "%.2f" % (rnd.randrange(5, 50000) / 100)
    notes = "NULL" if i % 3 else q("Keep dry. Batch %d, line %d." % (rnd.randrange(1000), i))
    spec = "NULL" if i % 4 else nq('<spec sku="P%05d"><colour>%s</colour><size unit="cm">%d</size></spec>'
                                   % (i, rnd.choice(["red", "blue", "gr\u00fcn"]), rnd.randrange(1, 200)))
    guid = "%08X-%04X-%04X-%04X-%012X" % (rnd.getrandbits(32), rnd.getrandbits(16), rnd.getrandbits(16),
                                           rnd.getrandbits(16), rnd.getrandbits(48))
    disc = "1" if i % 17 == 0 else "0"
    rows.append([q("P%05d-%s" % (i, rnd.choice(["A", "B", "C"]) * 5)), nq(name), str(cat), supplier, "%.2f" % price,
                 weight, disc, notes, spec, q(guid)])
inserts("dbo.Products", ["SKU", "Name", "CategoryID", "SupplierID", "UnitPrice", "Weight", "Discontinued", "Notes",
                         "Spec", "RowGuid"], rows)

inserts("dbo.Regions", ["RegionID", "Name", "Area"], [
    ["1", nq("North"), "1.25e5"], ["2", nq("South"), "98765.4321"], ["3", nq("East"), "NULL"],
    ["4", nq("West"), "0.5"], ["5", nq("\u00d6sterreich"), "83878.99"]])
inserts("sales.Regions", ["RegionCode", "Name", "Manager", "Target"], [
    [q("NOR"), nq("North sales"), nq("Greta Hahn"), "1250000.00"],
    [q("SOU"), nq("South sales"), "NULL", "980000.50"],
    [q("EXP"), nq("Export"), nq("Ren\u00e9 Conti"), "DEFAULT"]])

rows = []
for i in range(1, 301):
    first, last = rnd.choice(firsts), rnd.choice(lasts)
    code = "C%05d" % i
    email = "NULL" if i % 10 == 0 else q("%s.%s%d@example.com" % (first.lower().encode("ascii", "ignore").decode(),
                                                                  last.lower().replace("'", "").encode("ascii", "ignore").decode(), i))
    region = "NULL" if i % 8 == 0 else q(rnd.choice(["NOR", "SOU", "EXP"]))
    credit = "DEFAULT" if i % 3 == 0 else "%.2f" % (rnd.randrange(0, 5000000) / 100)
    balance = "NULL" if i % 6 == 0 else "%.4f" % (rnd.randrange(-500000, 20000000) / 10000)
    birth = "NULL" if i % 5 == 0 else q("%04d-%02d-%02d" % (rnd.randrange(1940, 2005), rnd.randrange(1, 13), rnd.randrange(1, 29)))
    created = q("%04d-%02d-%02dT%02d:%02d:%02d.%03d" % (rnd.randrange(2015, 2024), rnd.randrange(1, 13), rnd.randrange(1, 29),
                                                       rnd.randrange(24), rnd.randrange(60), rnd.randrange(60), rnd.randrange(1000)))
    active = "0" if i % 13 == 0 else "1"
    notes = "NULL" if i % 4 else nq("Prefers delivery after 18:00 \u2013 %s \u2713" % rnd.choice(["ring twice", "leave at door", "call first"]))
    rows.append([q(code), nq("%s %s" % (first, last)), email, region, credit, balance, birth, created, active, notes])
inserts("sales.Customers", ["Code", "Name", "Email", "RegionCode", "CreditLimit", "Balance", "BirthDate", "CreatedAt",
                            "IsActive", "Notes"], rows)

# Orders: dates in day/month/year form under SET DATEFORMAT dmy.
w("SET DATEFORMAT dmy\nGO\n")
rows = []
statuses = ["new", "paid", "shipped", "cancelled"]
order_lines = []
for i in range(1000):
    y, m, d = rnd.randrange(2019, 2024), rnd.randrange(1, 13), rnd.randrange(1, 29)
    h, mi, s, ms = rnd.randrange(24), rnd.randrange(60), rnd.randrange(60), rnd.randrange(1000)
    odate = q("%02d/%02d/%04d %02d:%02d:%02d.%03d" % (d, m, y, h, mi, s, ms))
    status = statuses[rnd.randrange(4)]
    shipped = "NULL"
    if status == "shipped":
        off = rnd.choice(["+01:00", "+02:00", "-05:00", "+05:30", "+00:00"])
        shipped = q("%04d-%02d-%02d %02d:%02d:%02d.%07d %s" % (y, m, min(d + 2, 28), rnd.randrange(24), rnd.randrange(60),
                                                              rnd.randrange(60), rnd.randrange(10 ** 7), off))
    window = "NULL" if i % 3 else q("%02d:%02d:00" % (rnd.randrange(8, 20), rnd.choice([0, 15, 30, 45])))
    freight = "DEFAULT" if i % 9 == 0 else ("NULL" if i % 23 == 0 else "%.2f" % (rnd.randrange(0, 9000) / 100))
    comment = "DEFAULT" if i % 2 else ("NULL" if i % 7 == 0 else nq(rnd.choice(["gift wrap", "urgent", "Geschenk \u2013 bitte ohne Rechnung", "it's fragile"])))
    rows.append([str(1 + rnd.randrange(300)), odate, shipped, window, q(status), freight, comment])
    order_lines.append(rnd.randrange(1, 5))
inserts("sales.Orders", ["CustomerID", "OrderDate", "ShippedAt", "DeliveryWindow", "Status", "Freight", "Comment"], rows, per=100)
w("SET DATEFORMAT mdy\nGO\n")

rows = []
details = []
for i, lines in enumerate(order_lines):
    order_id = 1000 + i
    for line in range(1, lines + 1):
        pid = rnd.randrange(1, 201)
        qty = "DEFAULT" if line == 1 and i % 5 == 0 else str(rnd.randrange(1, 20))
        disc = "DEFAULT" if rnd.random() < 0.6 else "%.2f" % rnd.choice([0.05, 0.1, 0.15, 0.25])
        rows.append([str(order_id), str(line), str(pid), qty, "%.2f" % products[pid - 1], disc])
        details.append((order_id, line))
inserts("sales.[Order Details]", ["OrderID", "[LineNo]", "ProductID", "Quantity", "UnitPrice", "Discount"], rows, per=100)

rows = []
for k in range(300):
    order_id, line = details[rnd.randrange(len(details))]
    tracking = "NULL" if k % 10 == 0 else q("TRK%012d" % rnd.randrange(10 ** 12))
    label = "NULL" if k % 4 else q(("Deliver to dock %d; " % rnd.randrange(1, 9)) * rnd.randrange(1, 6))
    payload = "NULL" if k % 3 else "0x" + "".join("%02X" % rnd.randrange(256) for _ in range(rnd.randrange(0, 48)))
    checksum = "NULL" if k % 5 == 0 else "0x" + "".join("%02X" % rnd.randrange(256) for _ in range(16))
    extra = ["NULL", str(rnd.randrange(1, 1000)), nq("fragile"), "12.50", q("box")][k % 5]
    rows.append([str(order_id), str(line), tracking, label, payload, checksum, extra])
inserts("sales.Shipments", ["OrderID", "[LineNo]", "TrackingNo", "Label", "Payload", "Checksum", "Extra"], rows)

inserts("dbo.Warehouses", ["Code", "Name", "City", "RegionID", "Opened"], [
    [q("BER1"), nq("Berlin Nord"), nq("Berlin"), "1", q("2010-04-01")],
    [q("MUC1"), nq("M\u00fcnchen S\u00fcd"), nq("M\u00fcnchen"), "2", q("20150901")],
    [q("HAM1"), nq("Hamburg Hafen"), nq("Hamburg"), "1", "NULL"],
    [q("VIE1"), nq("Wien"), "NULL", "5", q("2021-01-15")]])

rows = []
for code in ["BER1", "MUC1", "HAM1", "VIE1"]:
    for pid in range(1, 201):
        if rnd.random() < 0.5:
            continue
        qty = "DEFAULT" if pid % 19 == 0 else str(rnd.randrange(0, 5000))
        reorder = "NULL" if pid % 7 == 0 else "%.3f" % (rnd.randrange(0, 10 ** 6) / 1000)
        reserved = str(rnd.randrange(0, 10 ** 10))
        counted = "NULL" if pid % 5 == 0 else q("%04d%02d%02d %02d:%02d:%02d.%03d" % (rnd.randrange(2020, 2024), rnd.randrange(1, 13),
                                                                                   rnd.randrange(1, 29), rnd.randrange(24), rnd.randrange(60),
                                                                                   rnd.randrange(60), rnd.randrange(1000)))
        rows.append([q(code), str(pid), qty, reorder, reserved, counted])
inserts("dbo.Stock", ["WarehouseCode", "ProductID", "Quantity", "ReorderLevel", "Reserved", "LastCount"], rows, per=100)

import sys
sys.stdout.write("".join(out))
