-- Fixture of the cluster tests (database clusterdb): tables with keys, a foreign key, an index,
-- descriptions, a view, a table without a primary key, and a table whose rows the stand-in
-- generates (--generate=clusterdb.dbo.events:ROWS) for batches that meet the write-set limits.
CREATE DATABASE clusterdb
GO
USE clusterdb
GO
CREATE TABLE dbo.customers (
  id int NOT NULL CONSTRAINT PK_customers PRIMARY KEY,
  name nvarchar(30) NOT NULL,
  email varchar(60) NULL CONSTRAINT UQ_customers_email UNIQUE
)
GO
INSERT INTO dbo.customers VALUES (1, N'Ann', 'ann@example.net'), (2, N'Björn', NULL), (3, N'Zoë', 'zoe@example.net')
GO
CREATE TABLE dbo.orders (
  id int NOT NULL CONSTRAINT PK_orders PRIMARY KEY,
  customer_id int NOT NULL CONSTRAINT FK_orders_customers REFERENCES dbo.customers (id),
  placed datetime NOT NULL,
  amount decimal(12,2) NOT NULL
)
GO
INSERT INTO dbo.orders VALUES (10, 1, '2024-01-15 10:00:00', 12.50), (11, 1, '2024-02-01 12:30:00', 7.25),
  (12, 3, '2024-03-10 08:15:00', 100.00)
GO
CREATE INDEX IX_orders_placed ON dbo.orders (placed)
GO
EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'Orders placed by customers',
  @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'orders'
EXEC sp_addextendedproperty N'MS_Description', N'Total of the order', N'SCHEMA', N'dbo', N'TABLE', N'orders',
  N'COLUMN', N'amount'
GO
CREATE TABLE dbo.notes (
  customer_id int NULL,
  body nvarchar(100) NULL
)
GO
INSERT INTO dbo.notes VALUES (1, N'first'), (1, N'first'), (NULL, N'orphan')
GO
CREATE TABLE dbo.events (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  code varchar(12) NULL,
  qty int NULL
)
GO
CREATE VIEW dbo.v_customer_totals
AS
SELECT c.name, o.amount FROM dbo.orders AS o JOIN dbo.customers AS c ON c.id = o.customer_id
GO
