-- Schema objects beside tables, for the catalogue-view tests of the stand-in: alias types,
-- computed columns, CHECK constraints, descriptions, modules, index details, hidden period
-- columns and the script forms of real databases' scripts.
CREATE DATABASE objects
GO
USE objects
GO
CREATE SCHEMA sales AUTHORIZATION dbo
GO
EXEC sp_addtype Code, 'varchar(11)', 'NOT NULL'
EXEC sp_addtype @typename = Amount, @phystype = 'decimal(9,2)'
CREATE TYPE sales.Label FROM nvarchar(50) NOT NULL
CREATE XML SCHEMA COLLECTION dbo.doc_schema AS N'<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"/>'
GO
CREATE TABLE dbo.items (
  id int NOT NULL PRIMARY KEY,
  code Code,
  label sales.Label NULL,
  qty int NOT NULL CHECK (qty > 0),
  price money NOT NULL DEFAULT $20.00,
  discount Amount,
  made datetime NOT NULL,
  doc xml(CONTENT dbo.doc_schema) NULL,
  total AS (qty * price) PERSISTED,
  tag AS (code + '-' + upper(label)),
  net AS isnull(discount, 0) + price,
  code_len AS len(code),
  made_year AS (year(made) + datepart(month, made) * 0),
  size AS (CASE WHEN qty >= 10 THEN 'big' WHEN qty IS NULL THEN NULL ELSE 'small' END),
  qty_text AS (CAST(qty AS varchar(10)) + 'x'),
  CONSTRAINT CK_items_code CHECK (code LIKE 'A[0-9]%' AND len(code) >= 3),
  CHECK (price BETWEEN 0 AND 1000 OR discount IN (1, 2)),
)
GO
INSERT INTO dbo.items (id, code, label, qty, price, discount, made) VALUES
  (1, 'A100', N'red', 2, $20.00, NULL, '2024-01-15 10:00:00'),
  (2, 'A205', NULL, 1 + 2 * 3, $-1, -(4), '2023-12-31 23:59:59'),
  (3, 'A310', N'blue', 10 / 4 + 10, 2.5, 0.25, '2024-03-10')
INSERT INTO dbo.items (id, code, qty, made) VALUES (4, 'A' + CHAR(0) + 'b', 7 % 4 - 1, '2024-02-29')
GO
ALTER TABLE dbo.items WITH NOCHECK ADD CONSTRAINT CK_items_made CHECK (made > '2000-01-01')
ALTER TABLE dbo.items NOCHECK CONSTRAINT CK_items_code
GO
CREATE INDEX IX_items_made ON dbo.items (made DESC, id)
CREATE UNIQUE NONCLUSTERED INDEX IX_items_code ON dbo.items (code) INCLUDE (qty, price) WHERE discount IS NOT NULL AND qty > 1
GO
EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'Items on sale', @level0type = N'SCHEMA',
  @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'items'
EXEC sp_addextendedproperty N'MS_Description', N'How many', N'SCHEMA', N'dbo', N'TABLE', N'items', N'COLUMN', N'qty'
GO
CREATE TABLE sales.prices (
  id int NOT NULL PRIMARY KEY,
  amount decimal(10,2) NOT NULL,
  ValidFrom datetime2 GENERATED ALWAYS AS ROW START HIDDEN NOT NULL,
  ValidTo datetime2(7) GENERATED ALWAYS AS ROW END HIDDEN NOT NULL,
  PERIOD FOR SYSTEM_TIME (ValidFrom, ValidTo)
) WITH (SYSTEM_VERSIONING = ON (HISTORY_TABLE = sales.prices_history))
GO
INSERT INTO sales.prices VALUES (1, 9.99)
GO
CREATE VIEW dbo.v_items AS SELECT id, code FROM dbo.items
GO
CREATE PROC sales.usp_items @id int AS SELECT id FROM dbo.items WHERE id = @id
GO
CREATE FUNCTION dbo.fn_scalar (@a int) RETURNS int AS BEGIN RETURN @a + 1 END
GO
CREATE FUNCTION dbo.fn_inline (@a int) RETURNS TABLE AS RETURN SELECT id FROM dbo.items WHERE qty > @a
GO
CREATE FUNCTION dbo.fn_multi () RETURNS @t TABLE (id int) AS BEGIN INSERT @t SELECT 1 RETURN END
GO
CREATE TRIGGER dbo.tr_items ON dbo.items AFTER INSERT AS SET NOCOUNT ON
GO
CREATE SEQUENCE dbo.seq_items START WITH 1
CREATE SYNONYM dbo.goods FOR dbo.items
GO
