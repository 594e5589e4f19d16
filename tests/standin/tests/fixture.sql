-- Fixture of the stand-in's tests: one column of every type, NULLs, empty values, NOT NULL
-- (fixed-length) columns, awkward names and two tables of one name under different owners.
CREATE DATABASE fixture
GO
USE fixture
GO
CREATE TABLE dbo.all_types (
  id int NOT NULL PRIMARY KEY,
  c_bit bit NULL, c_tinyint tinyint NULL, c_smallint smallint NULL, c_int int NULL, c_bigint bigint NULL,
  c_real real NULL, c_float float NULL, c_money money NULL, c_smallmoney smallmoney NULL,
  c_decimal decimal(10,2) NULL, c_numeric numeric(38,10) NULL,
  c_datetime datetime NULL, c_smalldatetime smalldatetime NULL, c_date date NULL, c_time time(7) NULL,
  c_datetime2 datetime2(3) NULL, c_dto datetimeoffset(7) NULL,
  c_char char(10) NULL, c_varchar varchar(50) NULL, c_nchar nchar(5) NULL,
  c_nvarchar nvarchar(50) COLLATE Latin1_General_CI_AS NULL,
  c_text text NULL, c_ntext ntext NULL, c_image image NULL,
  c_varchar_max varchar(max) NULL, c_nvarchar_max nvarchar(max) NULL, c_varbinary_max varbinary(max) NULL,
  c_binary binary(4) NULL, c_varbinary varbinary(16) NULL, c_guid uniqueidentifier NULL,
  c_xml xml NULL, c_variant sql_variant NULL, c_stamp timestamp
)
GO
INSERT INTO dbo.all_types (id, c_bit, c_tinyint, c_smallint, c_int, c_bigint, c_real, c_float, c_money,
  c_smallmoney, c_decimal, c_numeric, c_datetime, c_smalldatetime, c_date, c_time, c_datetime2, c_dto,
  c_char, c_varchar, c_nchar, c_nvarchar, c_text, c_ntext, c_image, c_varchar_max, c_nvarchar_max,
  c_varbinary_max, c_binary, c_varbinary, c_guid, c_xml, c_variant)
VALUES
  (1, 1, 255, -7, -2147483648, 9007199254740993, 3.14, 0.1, 12.34,
   -5.5, 12345678.90, -1234567890123456789012345678.0123456789,
   '2020-02-29 13:45:30.123', '2020-02-29 13:45:00', '2020-02-29', '13:45:30.123456', '2020-02-29 13:45:30.12',
   '2020-02-29 13:45:30.5 +05:30',
   'abc', 'héllo Ωmega', N'xy', N'Ωmega ✓ 😀', 'long text', N'ñandú', 0x0001FEFF, 'max text', N'max ünïcode',
   0xDEADBEEF, 0x0102, 0xDEADBEEF, '6F9619FF-8B86-D011-B42D-00C04FC964FF', N'<a b="1">ü</a>', 42),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, 0, 0, 32767, 2147483647, -9223372036854775808, -1.5e-10, 1e300, -922337203685477.5808,
   214748.3647, -0.5, 0.0000000001,
   '1753-01-01 00:00:00', '1900-01-01', '1000-01-01', '00:00:00', '9999-12-31 23:59:59.999',
   '2020-01-01 00:30:00 -08:00',
   '', '', N'', N'', '', N'', 0x, '', N'', 0x, 0x, 0x, '00000000-0000-0000-0000-000000000000', N'<e/>',
   CAST('2020-02-29 13:45:30.5' AS datetime2(1)))
GO
-- NOT NULL columns travel as fixed-length types; the identity flag rides along.
CREATE TABLE dbo.fixed_types (
  id int IDENTITY(10,5) NOT NULL PRIMARY KEY,
  f_bit bit NOT NULL, f_tinyint tinyint NOT NULL, f_smallint smallint NOT NULL, f_bigint bigint NOT NULL,
  f_real real NOT NULL, f_float float NOT NULL, f_money money NOT NULL, f_smallmoney smallmoney NOT NULL,
  f_datetime datetime NOT NULL, f_smalldatetime smalldatetime NOT NULL
)
GO
INSERT INTO fixed_types (f_bit, f_tinyint, f_smallint, f_bigint, f_real, f_float, f_money, f_smallmoney,
  f_datetime, f_smalldatetime)
VALUES (1, 7, -300, 1234567890123, 0.5, -2.25, -92233720368.5477, 0.0001, '1999-12-31 23:59:59.997', '2079-06-06 23:59')
GO
CREATE TABLE [dbo].[odd ]]name] ([a col] int NOT NULL, [b]]] nvarchar(10) NULL DEFAULT N'it''s')
INSERT INTO [dbo].[odd ]]name] ([a col]) VALUES (1)
GO
CREATE TABLE dbo.twin (id int NOT NULL, who varchar(10) NOT NULL DEFAULT 'dbo')
CREATE TABLE other.twin (id int NOT NULL, who varchar(10) NOT NULL DEFAULT 'other', extra bit NULL)
INSERT INTO dbo.twin (id) VALUES (1)
INSERT INTO other.twin (id) VALUES (1), (2)
GO
CREATE TABLE dbo.big (id int NOT NULL PRIMARY KEY, code char(8) NOT NULL, qty int NULL, amount decimal(12,2) NULL,
  created datetime NULL, label nvarchar(40) NULL)
GO
-- Limits of the types: rows 1 and 2 the largest and smallest values, rows 3 and 4 the smallest
-- magnitudes; every byte value 0x00-0xFF is in c_binary or c_varbinary of some row.
CREATE TABLE dbo.extremes (
  id int NOT NULL PRIMARY KEY,
  c_dec38_0 decimal(38,0) NULL, c_dec38_38 decimal(38,38) NULL, c_num38_10 numeric(38,10) NULL,
  c_datetime datetime NULL, c_datetime2 datetime2(7) NULL, c_time time(7) NULL, c_date date NULL,
  c_dto datetimeoffset(7) NULL, c_money money NULL, c_smallmoney smallmoney NULL, c_float float NULL,
  c_real real NULL, c_bigint bigint NULL, c_binary binary(16) NULL, c_varbinary varbinary(64) NULL,
  c_guid uniqueidentifier NULL, c_version rowversion
)
GO
INSERT INTO dbo.extremes (id, c_dec38_0, c_dec38_38, c_num38_10, c_datetime, c_datetime2, c_time, c_date, c_dto,
  c_money, c_smallmoney, c_float, c_real, c_bigint, c_binary, c_varbinary, c_guid)
VALUES
  (1, 99999999999999999999999999999999999999, 0.99999999999999999999999999999999999999,
   9999999999999999999999999999.9999999999, '9999-12-31 23:59:59.997', '9999-12-31 23:59:59.9999999',
   '23:59:59.9999999', '9999-12-31', '9999-12-31 23:59:59.9999999 +14:00', 922337203685477.5807, 214748.3647,
   1.7976931348623157E308, 3.4028235E38, 9223372036854775807,
   0x000102030405060708090A0B0C0D0E0F,
   0x101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F,
   'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF'),
  (2, -99999999999999999999999999999999999999, -0.99999999999999999999999999999999999999,
   -9999999999999999999999999999.9999999999, '1753-01-01', '0001-01-01 00:00:00', '00:00:00', '0001-01-01',
   '0001-01-01 00:00:00 -14:00', -922337203685477.5808, -214748.3648, -1.7976931348623157E308, -3.4028235E38,
   -9223372036854775808,
   0x505152535455565758595A5B5C5D5E5F,
   0x606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F,
   '00000000-0000-0000-0000-000000000000'),
  (3, 0, 0.00000000000000000000000000000000000001, 0.0000000001, '1899-12-30', '1899-12-30 00:00:00.0000001',
   '00:00:00.0000001', '1899-12-30', '2020-06-15 12:00:00 -14:00', 0.0001, -0.0001, 2.2250738585072014E-308,
   1.401298E-45, 0,
   CONVERT(binary(16), 'A0A1A2A3A4A5A6A7A8A9AAABACADAEAF', 2),
   CONVERT(varbinary(64), '0xB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF', 1),
   '01234567-89AB-CDEF-0123-456789ABCDEF'),
  (4, -1, -0.00000000000000000000000000000000000001, -0.0000000001, NULL, NULL, NULL, NULL,
   '2020-06-15 12:00:00 +14:00', NULL, NULL, 4.9E-324, -0E0, NULL,
   0xF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF, 0x, NULL)
GO
-- smalldatetime rounds to the minute: seconds up to 29.998 down, from 29.999 up.
CREATE TABLE dbo.rounding (input varchar(30) NOT NULL PRIMARY KEY, minute smalldatetime NOT NULL)
INSERT INTO dbo.rounding VALUES
  ('2020-06-15 10:20:29.998', '2020-06-15 10:20:29.998'), ('2020-06-15 10:20:29.999', '2020-06-15 10:20:29.999'),
  ('2020-06-15 10:20:30', '2020-06-15 10:20:30'), ('2020-06-15 10:20:59.998', '2020-06-15 10:20:59.998'),
  ('2020-06-15 10:59:30', '2020-06-15 10:59:30'), ('2020-06-15 23:59:29.999', '2020-06-15 23:59:29.999'),
  ('2020-02-28 23:59:30', '2020-02-28 23:59:30'), ('2020-12-31 23:59:59.999', '2020-12-31 23:59:59.999'),
  ('1900-01-01 00:00:29.998', '1900-01-01 00:00:29.998'), ('2079-06-06 23:59:29.998', '2079-06-06 23:59:29.998')
GO
-- Values built from expressions: concatenation, CHAR, NCHAR (a surrogate pair from two halves),
-- REPLICATE, CONVERT of hexadecimal text, unary minus.
CREATE TABLE dbo.built (id int NOT NULL PRIMARY KEY, n nvarchar(20) NULL, v varchar(20) NULL,
  b varbinary(max) NULL, b16 binary(16) NULL, i int NULL, d decimal(5,1) NULL, long_n nvarchar(max) NULL)
INSERT INTO dbo.built VALUES
  (1, N'a' + NCHAR(0) + N'b', 'a' + CHAR(0) + 'b', CONVERT(varbinary(max), '0xDEADBEEF', 1),
   CONVERT(binary(16), 'DEADBEEF', 2), -(-5), -(1.5), REPLICATE(CAST(N'x' AS nvarchar(max)), 3000000)),
  (2, NCHAR(0xD83D) + NCHAR(0xDE00) + N'!', CHAR(128) + CHAR(255) + 'é', CONVERT(varbinary(2), '0xDEADBEEF', 1),
   CAST(0x0102 AS binary(4)), - 2147483648, -0.5, REPLICATE(N'ab', 5000)),
  (3, NCHAR(0x1F600), CHAR(256), CONVERT(varbinary(10), 'AB'), NULL, NULL, NULL, 'x' + NULL)
GO
-- Defaults as SQL Server stores them; rows 1 and 2 take every default.
CREATE TABLE dbo.defaults (
  id int NOT NULL PRIMARY KEY,
  d_null nvarchar(10) NULL DEFAULT NULL,
  d_national nvarchar(10) NULL DEFAULT N'x',
  d_empty varchar(10) NULL DEFAULT '',
  d_word varchar(10) NOT NULL CONSTRAINT DF_defaults_word DEFAULT 'UNDECIDED',
  d_zero int NOT NULL DEFAULT 0,
  d_minus int NULL DEFAULT -1,
  d_decimal decimal(5,1) NULL DEFAULT 1.5,
  d_getdate datetime NULL DEFAULT getdate(),
  d_current datetime NULL DEFAULT CURRENT_TIMESTAMP,
  d_sysdatetime datetime2(7) NULL DEFAULT sysdatetime(),
  d_utc datetime2(7) NULL DEFAULT SYSUTCDATETIME(),
  d_newid uniqueidentifier NULL DEFAULT newid(),
  d_sequential uniqueidentifier NOT NULL DEFAULT newsequentialid(),
  d_quote nvarchar(10) NULL DEFAULT (N'it''s'),
  d_wrapped int NULL DEFAULT ((7)),
  d_built varbinary(4) NULL DEFAULT CONVERT(varbinary(4), '0x0A0B', 1)
)
INSERT INTO dbo.defaults (id) VALUES (1), (2)
-- A nullable column added with a default leaves the rows there NULL, unless WITH VALUES.
ALTER TABLE dbo.defaults ADD d_later int NULL DEFAULT 5
ALTER TABLE dbo.defaults ADD d_later_filled int NULL DEFAULT 6 WITH VALUES
INSERT INTO dbo.defaults (id, d_null) VALUES (3, N'given')
GO
-- sql_variant with every base type the conversion reads.
CREATE TABLE dbo.variants (id int NOT NULL PRIMARY KEY, base varchar(30) NOT NULL, v sql_variant NULL)
INSERT INTO dbo.variants VALUES
  (1, 'int', 42), (2, 'bigint', CAST(9007199254740993 AS bigint)),
  (3, 'decimal(5,2)', CAST(123.45 AS decimal(5,2))), (4, 'float', CAST(0.1 AS float)),
  (5, 'money', CAST(12.34 AS money)), (6, 'nvarchar', N'text é'), (7, 'varchar', 'text é'),
  (8, 'datetime', CAST('2020-01-02 03:04:05' AS datetime)), (9, 'date', CAST('2020-01-02' AS date)),
  (10, 'varbinary', 0xDEADBEEF), (11, 'uniqueidentifier', CAST('6F9619FF-8B86-D011-B42D-00C04FC964FF' AS uniqueidentifier)),
  (12, 'bit', CAST(1 AS bit)), (13, 'NULL', NULL),
  (14, 'numeric', 123.45), (15, 'numeric(38,38)', CAST(-0.99999999999999999999999999999999999999 AS numeric(38,38))),
  (16, 'datetimeoffset(7)', CAST('2020-01-02 03:04:05.5 +05:30' AS datetimeoffset(7))),
  (17, 'tinyint', CAST(255 AS tinyint)), (18, 'smallint', CAST(-7 AS smallint)), (19, 'real', CAST(3.14 AS real)),
  (20, 'smallmoney', CAST(-5.5 AS smallmoney)), (21, 'smalldatetime', CAST('2020-01-02 03:04:29.999' AS smalldatetime)),
  (22, 'time(7)', CAST('13:45:30.1234567' AS time(7))), (23, 'datetime2(3)', CAST('2020-01-02 03:04:05.123' AS datetime2(3))),
  (24, 'char(5)', CAST('ab' AS char(5))), (25, 'nchar(3)', CAST(N'Ω' AS nchar(3))), (26, 'binary(4)', CAST(0x0102 AS binary(4))),
  (27, 'float extreme', -1.7976931348623157E308), (28, 'long nvarchar', REPLICATE(N'ab', 1000))
GO
-- Keys on long types and constraint names up to the 128-character limit.
CREATE TABLE dbo.key_varchar (code varchar(300) NOT NULL CONSTRAINT PK_key_varchar PRIMARY KEY,
  a varchar(255) NOT NULL, b varchar(255) NOT NULL, CONSTRAINT UQ_key_varchar_a_b UNIQUE (a, b))
CREATE TABLE dbo.key_nvarchar (name nvarchar(450) NOT NULL PRIMARY KEY NONCLUSTERED, hash binary(16) NOT NULL UNIQUE CLUSTERED)
CREATE TABLE dbo.key_binary (hash binary(16) NOT NULL CONSTRAINT PK_key_binary PRIMARY KEY,
  token varbinary(64) NOT NULL CONSTRAINT UQ_key_binary_token UNIQUE, name nvarchar(450) NULL CONSTRAINT UQ_key_binary_name UNIQUE)
CREATE TABLE dbo.key_varbinary (token varbinary(64) NOT NULL CONSTRAINT PK_key_varbinary PRIMARY KEY,
  code varchar(300) NULL CONSTRAINT UQ_key_varbinary_code UNIQUE)
CREATE TABLE dbo.key_child (
  id int NOT NULL PRIMARY KEY,
  code varchar(300) NULL, a varchar(255) NULL, b varchar(255) NULL, hash binary(16) NULL, token varbinary(64) NULL,
  name nvarchar(450) NULL,
  CONSTRAINT FK_key_child_code_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx FOREIGN KEY (code) REFERENCES dbo.key_varchar (code),
  CONSTRAINT FK_key_child_a_b_yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy FOREIGN KEY (a, b) REFERENCES dbo.key_varchar (a, b) ON DELETE CASCADE,
  CONSTRAINT [FK key child hash zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz] FOREIGN KEY (hash) REFERENCES dbo.key_binary (hash),
  CONSTRAINT FK_key_child_token FOREIGN KEY (token) REFERENCES dbo.key_varbinary (token) ON UPDATE CASCADE,
  CONSTRAINT FK_key_child_name FOREIGN KEY (name) REFERENCES dbo.key_nvarchar (name)
)
GO
