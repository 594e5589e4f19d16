-- The source of the resume tests: a parent and a child with a foreign key and a view over both,
-- a table without a key, and a long table whose rows the stand-in generates
-- (--generate=resume.dbo.big:ROWS), so that a run can be stopped in the middle of its copy.
CREATE DATABASE resume
GO
USE resume
GO
CREATE TABLE dbo.customers (
  id int NOT NULL CONSTRAINT PK_customers PRIMARY KEY,
  name nvarchar(40) NOT NULL
)
GO
INSERT INTO dbo.customers (id, name) VALUES (1, N'Ada'), (2, N'Grace'), (3, N'Edsger')
GO
CREATE TABLE dbo.orders (
  id int NOT NULL CONSTRAINT PK_orders PRIMARY KEY,
  customer_id int NOT NULL CONSTRAINT FK_orders_customers REFERENCES dbo.customers (id),
  amount money NULL
)
GO
INSERT INTO dbo.orders (id, customer_id, amount) VALUES (10, 1, 12.5), (11, 2, 7), (12, 1, NULL), (13, 3, 1.25)
GO
CREATE VIEW dbo.v_orders AS
SELECT o.id, c.name, o.amount FROM dbo.orders AS o JOIN dbo.customers AS c ON c.id = o.customer_id
GO
CREATE TABLE dbo.notes (
  id int NULL,
  body nvarchar(40) NULL
)
GO
INSERT INTO dbo.notes (id, body) VALUES (1, N'one'), (2, N'two'), (3, N'three')
GO
CREATE TABLE dbo.big (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  amount money NULL
)
GO
