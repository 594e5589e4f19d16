-- Schema objects beside tables, for the catalogue-view tests of the stand-in.
CREATE DATABASE objects
GO
USE objects
GO
CREATE TABLE dbo.items (id int NOT NULL PRIMARY KEY, name nvarchar(50) NOT NULL)
INSERT INTO dbo.items VALUES (1, N'one'), (2, N'two')
GO
