-- Source database of the end-to-end tests of hostile input: names MySQL cannot hold, a value
-- crafted to end its string early for a client that reads the script in GBK, keys that differ
-- only in accents.
CREATE DATABASE hostile
GO
USE hostile
GO
-- Characters outside the Basic Multilingual Plane in the table, column and index names.
CREATE TABLE dbo.[party😀] (
  id int NOT NULL CONSTRAINT [PK_party😀] PRIMARY KEY,
  [guest🎉] nvarchar(20) NULL
)
GO
INSERT INTO dbo.[party😀] (id, [guest🎉]) VALUES (1, N'🎂 cake')
GO
-- U+6E3F ends in the byte 0xBF, a lead byte in GBK: before an escaping backslash it makes one
-- GBK character of the two, and the apostrophe after them ends the string.
CREATE TABLE dbo.crafted (
  id int NOT NULL PRIMARY KEY,
  v nvarchar(100) NOT NULL
)
GO
INSERT INTO dbo.crafted (id, v) VALUES (1, N'渿''; DROP TABLE victim; -- '), (2, N'渿\'), (3, N'plain ''quoted''')
GO
CREATE TABLE dbo.victim (
  id int NOT NULL PRIMARY KEY
)
GO
INSERT INTO dbo.victim (id) VALUES (1)
GO
-- Distinct for SQL Server (accent-sensitive), equal for a collation that ignores accents.
CREATE TABLE dbo.accents (
  word nvarchar(10) COLLATE Latin1_General_CI_AS NOT NULL CONSTRAINT PK_accents PRIMARY KEY
)
GO
INSERT INTO dbo.accents (word) VALUES (N'resume'), (N'résumé')
GO
