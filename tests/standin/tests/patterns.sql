-- Names that are LIKE patterns, each next to a table such a pattern also matches; a database
-- collation of its own; a table one login may not read.
CREATE DATABASE patterns COLLATE Latin1_General_CS_AS
GO
USE patterns
GO
CREATE TABLE dbo.a1 (x int NULL, s nchar(2) NULL)
GO
CREATE TABLE dbo.[a[1]]] (
  id int NOT NULL CONSTRAINT [PK_a[1]]] PRIMARY KEY,
  v varchar(5) COLLATE Latin1_General_BIN2 NULL
)
GO
CREATE TABLE dbo.p_q (id int NOT NULL CONSTRAINT PK_p_q PRIMARY KEY)
GO
CREATE TABLE dbo.pxq (id int NOT NULL CONSTRAINT PK_pxq PRIMARY KEY)
GO
CREATE TABLE dbo.[x%y] (id int NULL)
GO
CREATE TABLE dbo.xzzy (id int NULL)
GO
CREATE TABLE [own[er].t (id int NULL)
GO
INSERT INTO dbo.pxq VALUES (1)
GO
DENY SELECT ON OBJECT::dbo.pxq TO reader
GO
