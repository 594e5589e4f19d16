-- The source of the interruption tests: a table whose rows the stand-in generates
-- (--generate=stop.dbo.big:ROWS), long enough that a signal lands in the middle of its copy, and
-- a small table after it (tables go in name order).
CREATE DATABASE stop
GO
USE stop
GO
CREATE TABLE dbo.big (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  amount money NULL
)
GO
CREATE TABLE dbo.small (
  id int NOT NULL PRIMARY KEY
)
GO
INSERT INTO dbo.small (id) VALUES (1), (2), (3)
GO
