-- Source of the foreign-key tests: a key for each referential action.
CREATE DATABASE fkeys
GO
USE fkeys
GO
CREATE TABLE dbo.parent (id int NOT NULL CONSTRAINT PK_parent PRIMARY KEY)
GO
INSERT INTO dbo.parent (id) VALUES (0), (1), (2)
GO
CREATE TABLE dbo.cascading (
  id int NOT NULL CONSTRAINT PK_cascading PRIMARY KEY,
  parent_id int NOT NULL CONSTRAINT FK_cascading_parent FOREIGN KEY REFERENCES dbo.parent (id)
    ON DELETE CASCADE ON UPDATE CASCADE
)
GO
INSERT INTO dbo.cascading (id, parent_id) VALUES (1, 1), (2, 2)
GO
CREATE TABLE dbo.nulling (
  id int NOT NULL CONSTRAINT PK_nulling PRIMARY KEY,
  parent_id int NULL CONSTRAINT FK_nulling_parent FOREIGN KEY REFERENCES dbo.parent (id) ON DELETE SET NULL
)
GO
INSERT INTO dbo.nulling (id, parent_id) VALUES (1, 1), (2, 2)
GO
CREATE TABLE dbo.defaulting (
  id int NOT NULL CONSTRAINT PK_defaulting PRIMARY KEY,
  parent_id int NOT NULL DEFAULT 0
    CONSTRAINT FK_defaulting_parent FOREIGN KEY REFERENCES dbo.parent (id) ON DELETE SET DEFAULT
)
GO
INSERT INTO dbo.defaulting (id, parent_id) VALUES (1, 2)
GO
CREATE TABLE dbo.plain (
  id int NOT NULL CONSTRAINT PK_plain PRIMARY KEY,
  parent_id int NOT NULL CONSTRAINT FK_plain_parent FOREIGN KEY REFERENCES dbo.parent (id)
)
GO
INSERT INTO dbo.plain (id, parent_id) VALUES (1, 2)
GO
