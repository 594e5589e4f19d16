-- Source of the verification tests: a table without any key (two of its rows the same) and one
-- whose rows are named by a unique key alone.
CREATE DATABASE verify_src
GO
USE verify_src
GO
CREATE TABLE dbo.loose (n int NULL, t varchar(10) NULL)
GO
INSERT INTO dbo.loose (n, t) VALUES (1, 'a'), (1, 'a'), (2, NULL)
GO
CREATE TABLE dbo.unique_only (
  code varchar(5) NOT NULL CONSTRAINT UQ_unique_only_code UNIQUE,
  v int NULL
)
GO
INSERT INTO dbo.unique_only (code, v) VALUES ('a', 1), ('b', 2), ('c', 3)
GO
