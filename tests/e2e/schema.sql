-- Fixture of the end-to-end schema tests (database schemaobjs): one object of each kind a
-- database holds beside plain tables, a few rows a table.
--
--   dbo.Phone, dbo.ShortName  alias types, by sp_addtype and by CREATE TYPE ... FROM
--   dbo.orders                CHECK constraints: column level (qty > 0, translates simply),
--                             table level with len(), with LIKE and a class [0-9], and one that
--                             cannot translate (soundex); an unnamed one gets a system name
--                             computed columns: persisted arithmetic, string +, isnull (money +
--                             money, computed when written: money's range stops the write)
--                             alias-typed columns (both kinds)
--                             descriptions on the table and two of its columns
--                             money constants ($20.00, $-1) and a trailing comma before ')'
--   IX_orders_placed_desc     an index with a DESC column
--   IX_orders_open            a filtered index (WHERE)
--   IX_orders_customer        an index with INCLUDE columns
--   dbo.prices                a temporal table: HIDDEN period columns ValidFrom and ValidTo
--   dbo.customers             the table the views join (with a foreign key from orders)
--   dbo.v_orders              a view reading a table
--   dbo.v_big_orders          a view reading the first view, with a join and an alias
--   dbo.v_order_lines         a view that cannot translate for MariaDB (CROSS APPLY: no LATERAL)
--   dbo.v_totals              a view with a CTE, whose SUM of int SQL Server stops at int's range
--   dbo.usp_orders_of         a procedure
--   dbo.fn_net                a scalar function
--   dbo.tr_orders_touch       a trigger on orders
--   dbo.seq_order_no          a sequence
CREATE DATABASE schemaobjs
GO
USE schemaobjs
GO
EXEC sp_addtype Phone, 'varchar(20)', 'NOT NULL'
GO
CREATE TYPE dbo.ShortName FROM nvarchar(30) NULL
GO
CREATE TABLE dbo.customers (
  id int NOT NULL CONSTRAINT PK_customers PRIMARY KEY,
  name dbo.ShortName,
  phone Phone,
)
GO
INSERT INTO dbo.customers VALUES (1, N'Ann', '555-0100'), (2, N'Bob', '555-0101'), (3, NULL, '555-0102')
GO
CREATE TABLE dbo.orders (
  id int NOT NULL CONSTRAINT PK_orders PRIMARY KEY,
  customer_id int NOT NULL CONSTRAINT FK_orders_customers REFERENCES dbo.customers (id),
  code varchar(10) NOT NULL,
  qty int NOT NULL CONSTRAINT CK_orders_qty CHECK (qty > 0),
  price money NOT NULL DEFAULT $20.00,
  discount money NULL,
  placed datetime NOT NULL,
  note nvarchar(40) NULL,
  contact Phone,
  label dbo.ShortName,
  total AS (qty * price) PERSISTED,
  tag AS (code + '-' + upper(label)),
  net AS (isnull(discount, 0) + price),
  CONSTRAINT CK_orders_code_len CHECK (len(code) >= 3),
  CONSTRAINT CK_orders_code_digits CHECK (code LIKE 'A[0-9]%'),
  CONSTRAINT CK_orders_note_sound CHECK (soundex(note) <> 'Z000'),
  CHECK (discount >= $-1),
)
GO
INSERT INTO dbo.orders (id, customer_id, code, qty, price, discount, placed, note, contact, label) VALUES
  (1, 1, 'A100', 2, $20.00, NULL, '2024-01-15 10:00:00', N'first', '555-0100', N'red'),
  (2, 1, 'A205', 1 + 2 * 3, 12.5, $-1, '2024-02-01 12:30:00', NULL, '555-0100', NULL),
  (3, 2, 'A310', 10 / 4, $5, 0.25, '2024-03-10 08:15:00', N'third', '555-0101', N'blue')
GO
CREATE INDEX IX_orders_placed_desc ON dbo.orders (placed DESC, id ASC)
CREATE NONCLUSTERED INDEX IX_orders_open ON dbo.orders (customer_id) WHERE discount IS NULL
CREATE INDEX IX_orders_customer ON dbo.orders (customer_id) INCLUDE (qty, price)
GO
EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'Orders placed by customers',
  @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'orders'
EXEC sp_addextendedproperty N'MS_Description', N'Number of items', N'SCHEMA', N'dbo', N'TABLE', N'orders',
  N'COLUMN', N'qty'
EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'Price of one item', @level0type = N'SCHEMA',
  @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'orders', @level2type = N'COLUMN',
  @level2name = N'price'
GO
CREATE TABLE dbo.prices (
  id int NOT NULL CONSTRAINT PK_prices PRIMARY KEY,
  amount decimal(10,2) NOT NULL,
  ValidFrom datetime2 GENERATED ALWAYS AS ROW START HIDDEN NOT NULL,
  ValidTo datetime2 GENERATED ALWAYS AS ROW END HIDDEN NOT NULL,
  PERIOD FOR SYSTEM_TIME (ValidFrom, ValidTo)
) WITH (SYSTEM_VERSIONING = ON (HISTORY_TABLE = dbo.prices_history))
GO
INSERT INTO dbo.prices (id, amount) VALUES (1, 9.99), (2, 19.50)
GO
CREATE VIEW dbo.v_orders
AS
SELECT id, customer_id, code, qty, price FROM dbo.orders
GO
CREATE VIEW dbo.v_big_orders AS
SELECT o.id, o.code, c.name AS customer
FROM dbo.v_orders AS o JOIN dbo.customers AS c ON c.id = o.customer_id
WHERE o.qty >= 2
GO
CREATE VIEW dbo.v_order_lines AS
SELECT o.id, x.n FROM dbo.orders AS o CROSS APPLY (SELECT o.qty AS n) AS x
GO
CREATE VIEW dbo.v_totals AS
WITH t AS (SELECT customer_id, SUM(qty) AS qty FROM dbo.orders GROUP BY customer_id)
SELECT customer_id, qty FROM t
GO
CREATE PROCEDURE dbo.usp_orders_of @customer int
AS
BEGIN
  SELECT id, code FROM dbo.orders WHERE customer_id = @customer;
END
GO
CREATE FUNCTION dbo.fn_net (@price money, @discount money)
RETURNS money
AS
BEGIN
  RETURN @price - isnull(@discount, 0);
END
GO
CREATE TRIGGER dbo.tr_orders_touch ON dbo.orders AFTER UPDATE
AS
BEGIN
  SET NOCOUNT ON;
END
GO
CREATE SEQUENCE dbo.seq_order_no AS int START WITH 100 INCREMENT BY 1
GO
