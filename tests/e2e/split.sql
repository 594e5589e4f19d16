-- The source of the tests of one table copied by several workers at once: a table whose rows the
-- stand-in generates (--generate=split.dbo.big:ROWS), keyed by one integer column; a small keyed
-- table whose rows the script inserts out of key order; a table without a key; and one keyed at
-- both ends of bigint.
CREATE DATABASE split
GO
USE split
GO
CREATE TABLE dbo.big (
  id int NOT NULL PRIMARY KEY,
  name varchar(24) NULL,
  amount int NULL
)
GO
CREATE TABLE dbo.keyed (
  id bigint NOT NULL PRIMARY KEY,
  label varchar(20) NOT NULL
)
GO
INSERT INTO dbo.keyed (id, label) VALUES (-5, 'minus five'), (40, 'forty'), (7, 'seven'), (12, 'twelve'),
  (1, 'one'), (33, 'thirty-three'), (20, 'twenty'), (2, 'two'), (35, 'thirty-five'), (27, 'twenty-seven'),
  (3, 'three'), (18, 'eighteen'), (30, 'thirty'), (9, 'nine'), (25, 'twenty-five'), (15, 'fifteen')
GO
CREATE TABLE dbo.heap (
  name varchar(20) NOT NULL,
  amount int NULL
)
GO
INSERT INTO dbo.heap (name, amount) VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4), ('e', 5), ('f', 6),
  ('g', 7), ('h', 8), ('i', 9), ('j', 10), ('k', 11), ('l', 12)
GO
-- Keys at both ends of bigint: the ranges between them are as wide as 64 bits allow.
CREATE TABLE dbo.extremes (
  id bigint NOT NULL PRIMARY KEY,
  label varchar(20) NULL
)
GO
INSERT INTO dbo.extremes (id, label) VALUES (9223372036854775807, 'greatest'), (-9223372036854775807, 'least'),
  (0, 'zero'), (-1, 'minus one'), (1, 'one'), (4611686018427387904, 'quarter'), (-4611686018427387904, NULL),
  (2, 'two'), (-2, 'minus two'), (100, 'hundred'), (-100, 'minus hundred'), (9223372036854775806, 'almost')
GO
