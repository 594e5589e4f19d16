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
-- Keys crowded at one end, two far away: ranges of equal width would leave nearly every row to
-- the first; the key's statistics part them evenly.
CREATE TABLE dbo.skewed (
  id int NOT NULL CONSTRAINT PK_skewed PRIMARY KEY,
  label varchar(20) NULL
)
GO
INSERT INTO dbo.skewed (id, label) VALUES (1, 'k1'), (2, 'k2'), (3, 'k3'), (4, 'k4'), (5, 'k5'), (6, 'k6'), (7, 'k7'), (8, 'k8'), (9, 'k9'), (10, 'k10'), (11, 'k11'), (12, 'k12'), (13, 'k13'), (14, 'k14'), (15, 'k15'), (16, 'k16'), (17, 'k17'), (18, 'k18'), (19, 'k19'), (20, 'k20'), (21, 'k21'), (22, 'k22'), (23, 'k23'), (24, 'k24'), (25, 'k25'), (26, 'k26'), (27, 'k27'), (28, 'k28'), (29, 'k29'), (30, 'k30'), (31, 'k31'), (32, 'k32'), (33, 'k33'), (34, 'k34'), (35, 'k35'), (36, 'k36'), (37, 'k37'), (38, 'k38'), (39, 'k39'), (40, 'k40'), (1000000000, 'k1000000000'), (1000000001, 'k1000000001')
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
