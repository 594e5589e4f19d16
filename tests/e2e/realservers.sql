-- Fixture of the tests of today's servers and logins: one database a case.
--
--   least     what a SELECT-only login cannot see: defaults, a computed column, a CHECK, a
--             filtered unique index (its rows collide outside the filter), a view
--   today     today's table kinds: a memory-optimized table (hash primary key and hash index), a
--             columnstore index, a graph node table, sparse columns with a column set, and a
--             table shipped by the system
--   masked    masked columns (Dynamic Data Masking); the login reader has no UNMASK
--   long      long values: 70,000 bytes of varchar(max), 2.5 MB of nvarchar(max) and of
--             varbinary(max)
--   closed    a database the tests put offline, restoring or in single-user mode
CREATE DATABASE least
GO
USE least
GO
CREATE TABLE dbo.accounts (
  id int NOT NULL CONSTRAINT PK_accounts PRIMARY KEY,
  code varchar(10) NOT NULL,
  closed bit NOT NULL CONSTRAINT DF_accounts_closed DEFAULT 0,
  balance money NOT NULL CONSTRAINT DF_accounts_balance DEFAULT $0,
  doubled AS (balance * 2),
  CONSTRAINT CK_accounts_code CHECK (len(code) >= 2),
)
GO
CREATE UNIQUE INDEX UX_accounts_open_code ON dbo.accounts (code) WHERE closed = 0
GO
INSERT INTO dbo.accounts (id, code, closed, balance) VALUES (1, 'AA', 0, 10), (2, 'AA', 1, 20), (3, 'BB', 1, 30),
  (4, 'BB', 1, 40)
GO
CREATE VIEW dbo.v_open AS SELECT id, code FROM dbo.accounts WHERE closed = 0
GO
CREATE DATABASE today
GO
USE today
GO
CREATE TABLE dbo.sessions (
  id int NOT NULL CONSTRAINT PK_sessions PRIMARY KEY NONCLUSTERED HASH WITH (BUCKET_COUNT = 1024),
  token varchar(40) NOT NULL,
  INDEX IX_sessions_token HASH (token) WITH (BUCKET_COUNT = 1024)
) WITH (MEMORY_OPTIMIZED = ON, DURABILITY = SCHEMA_AND_DATA)
GO
INSERT INTO dbo.sessions (id, token) VALUES (1, 'alpha'), (2, 'beta'), (3, 'gamma')
GO
CREATE TABLE dbo.facts (
  id int NOT NULL CONSTRAINT PK_facts PRIMARY KEY,
  amount int NOT NULL,
)
GO
CREATE NONCLUSTERED COLUMNSTORE INDEX NCCI_facts ON dbo.facts (id, amount)
GO
INSERT INTO dbo.facts VALUES (1, 100), (2, 200)
GO
CREATE TABLE dbo.person (
  id int NOT NULL CONSTRAINT PK_person PRIMARY KEY,
  name nvarchar(50) NOT NULL,
) AS NODE
GO
INSERT INTO dbo.person (id, name) VALUES (1, N'Ann'), (2, N'Bob')
GO
CREATE TABLE dbo.settings (
  id int NOT NULL CONSTRAINT PK_settings PRIMARY KEY,
  color varchar(20) SPARSE NULL,
  size int SPARSE NULL,
  extras xml COLUMN_SET FOR ALL_SPARSE_COLUMNS,
)
GO
INSERT INTO dbo.settings (id, color, size) VALUES (1, 'red', NULL), (2, NULL, 42), (3, NULL, NULL)
GO
CREATE TABLE dbo.MSreplication_subscriptions (
  id int NOT NULL,
)
GO
EXEC sp_MS_marksystemobject 'dbo.MSreplication_subscriptions'
GO
CREATE DATABASE masked
GO
USE masked
GO
CREATE TABLE dbo.contacts (
  id int NOT NULL CONSTRAINT PK_contacts PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  email varchar(100) MASKED WITH (FUNCTION = 'email()') NOT NULL,
  phone varchar(20) MASKED WITH (FUNCTION = 'default()') NULL,
)
GO
INSERT INTO dbo.contacts VALUES (1, N'Ann', 'ann@example.org', '555-0100'), (2, N'Bob', 'bob@example.org', NULL)
GO
CREATE DATABASE long
GO
USE long
GO
CREATE TABLE dbo.documents (
  id int NOT NULL CONSTRAINT PK_documents PRIMARY KEY,
  body varchar(max) NULL,
  wide nvarchar(max) NULL,
  blob varbinary(max) NULL,
)
GO
INSERT INTO dbo.documents VALUES (1, REPLICATE(CAST('0123456789' AS varchar(max)), 7000),
  REPLICATE(CAST(N'é€' AS nvarchar(max)), 625000),
  CONVERT(varbinary(max), REPLICATE(CAST('xy' AS varchar(max)), 1250000)))
GO
CREATE DATABASE closed
GO
USE closed
GO
CREATE TABLE dbo.t (
  id int NOT NULL CONSTRAINT PK_t PRIMARY KEY,
)
GO
INSERT INTO dbo.t VALUES (1)
GO
