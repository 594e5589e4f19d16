-- The source of the fault tests: one table whose rows the stand-in generates
-- (--generate=faults.dbo.big:ROWS), long enough that a fault lands in the middle of its copy,
-- and a small table after it (tables go in name order).
CREATE DATABASE faults
GO
USE faults
GO
CREATE TABLE dbo.big (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(40) NOT NULL,
  code varchar(12) NULL,
  amount money NULL,
  created datetime NULL
)
GO
CREATE TABLE dbo.small (
  id int NOT NULL PRIMARY KEY
)
GO
INSERT INTO dbo.small (id) VALUES (1), (2), (3)
GO
