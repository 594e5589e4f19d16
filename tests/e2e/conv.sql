-- Source database of the agent's end-to-end tests: date columns to narrow, a duplicate that
-- MySQL refuses, an identity value 0, indexes and foreign keys, a name MySQL refuses.
CREATE DATABASE conv
GO
USE conv
GO
CREATE TABLE dbo.customers (
  id int IDENTITY(1,1) NOT NULL CONSTRAINT PK_customers PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  email varchar(60) NULL,
  rating tinyint NULL DEFAULT 3,
  balance money NOT NULL DEFAULT 0,
  CONSTRAINT UQ_customers_email UNIQUE (email)
)
GO
CREATE INDEX IX_customers_name ON dbo.customers (name)
GO
SET IDENTITY_INSERT dbo.customers ON
INSERT INTO dbo.customers (id, name, email, rating, balance) VALUES
  (1, N'Ann', 'ann@example.com', 5, 10.5),
  (2, N'Bob ünï', 'bob@example.com', NULL, -3.25),
  (3, N'Cy''s', NULL, 1, 0)
SET IDENTITY_INSERT dbo.customers OFF
GO
CREATE TABLE dbo.orders (
  order_id int NOT NULL CONSTRAINT PK_orders PRIMARY KEY,
  customer_id int NOT NULL CONSTRAINT FK_orders_customers REFERENCES dbo.customers (id),
  placed datetime NOT NULL,
  shipped_on datetime NULL,
  slot datetime NULL,
  note text NULL
)
GO
-- placed: dates with times; shipped_on: dates at midnight only; slot: times of day only.
INSERT INTO dbo.orders (order_id, customer_id, placed, shipped_on, slot, note) VALUES
  (10, 1, '2021-03-04 10:11:12', '2021-03-05', '1899-12-30 08:30:00', 'first'),
  (11, 2, '2021-04-01 23:59:59', NULL, '1899-12-30 17:45:10', NULL),
  (12, 1, '2022-01-01 00:00:01', '2022-01-03', NULL, '')
GO
CREATE TABLE dbo.zero_identity (
  id int IDENTITY(0,1) NOT NULL CONSTRAINT PK_zero_identity PRIMARY KEY,
  label varchar(10) NOT NULL
)
GO
SET IDENTITY_INSERT dbo.zero_identity ON
INSERT INTO dbo.zero_identity (id, label) VALUES (0, 'zero'), (1, 'one'), (2, 'two')
SET IDENTITY_INSERT dbo.zero_identity OFF
GO
-- Different for the source, equal under a collation that ignores case: the key holds only where
-- the column keeps the source's case-sensitive collation.
CREATE TABLE dbo.codes (
  code varchar(10) COLLATE Latin1_General_CS_AS NOT NULL CONSTRAINT PK_codes PRIMARY KEY,
  meaning varchar(20) NULL
)
GO
INSERT INTO dbo.codes (code, meaning) VALUES ('abc', 'lower'), ('ABC', 'upper'), ('xyz', 'other')
GO
CREATE TABLE [dbo].[line/items] (
  order_id int NOT NULL,
  line_no smallint NOT NULL,
  qty decimal(9,2) NOT NULL,
  weight real NULL,
  ratio float NULL,
  flag bit NOT NULL DEFAULT 0,
  blob varbinary(16) NULL,
  CONSTRAINT PK_line_items PRIMARY KEY (order_id, line_no),
  CONSTRAINT FK_line_items_orders FOREIGN KEY (order_id) REFERENCES dbo.orders (order_id)
)
GO
INSERT INTO [dbo].[line/items] (order_id, line_no, qty, weight, ratio, flag, blob) VALUES
  (10, 1, 2.50, 1.25, 0.1, 1, 0x00FF10),
  (10, 2, 1.00, NULL, -1e300, 0, NULL),
  (11, 1, 99.99, 3.5, 1.0000000000000002, 1, 0x)
GO
CREATE TABLE dbo.empty_one (id int NOT NULL PRIMARY KEY, at datetime NULL)
GO
