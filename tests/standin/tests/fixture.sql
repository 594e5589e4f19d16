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
   '', '', N'', N'', '', N'', 0x, '', N'', 0x, 0x, 0x, '00000000-0000-0000-0000-000000000000', N'<e/>', N'text')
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
