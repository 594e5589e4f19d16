-- Source of the fidelity test: every SQL Server column type with its edge values, awkward
-- defaults, an identity that starts at 0, keys on sized columns and foreign keys with long names.
-- Nothing of it may change on the way to today's servers.
CREATE DATABASE fidelity
GO
USE fidelity
GO
CREATE TABLE dbo.numbers (
  id int NOT NULL PRIMARY KEY,
  b bit NULL, ti tinyint NULL, si smallint NULL, i int NULL, bi bigint NULL,
  r real NULL, f float NULL, m money NULL, sm smallmoney NULL,
  d38_0 decimal(38,0) NULL, d38_38 decimal(38,38) NULL, n18_4 numeric(18,4) NULL
)
GO
INSERT INTO dbo.numbers VALUES
  (1, 1, 255, 32767, 2147483647, 9223372036854775807, 3.4028235E38, 1.7976931348623157E308,
   922337203685477.5807, 214748.3647, 99999999999999999999999999999999999999,
   0.99999999999999999999999999999999999999, 99999999999999.9999),
  (2, 0, 0, -32768, -2147483648, -9223372036854775808, -1.401298E-45, 2.2250738585072014E-308,
   -922337203685477.5808, -214748.3648, -99999999999999999999999999999999999999,
   0.00000000000000000000000000000000000001, -0.0001),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (4, 0, 7, -7, 0, 0, 0.1, 4.9E-324, 0, 0.0001, 0, 0, 0)
GO
-- dt and sdt hold dates with times of day, so they stay DATETIME (no narrowing).
CREATE TABLE dbo.moments (
  id int NOT NULL PRIMARY KEY,
  dt datetime NULL, sdt smalldatetime NULL, d date NULL, t7 time(7) NULL, t0 time(0) NULL,
  dt2_7 datetime2(7) NULL, dt2_0 datetime2(0) NULL, dt2_3 datetime2(3) NULL, dto datetimeoffset(7) NULL
)
GO
INSERT INTO dbo.moments VALUES
  (1, '9999-12-31 23:59:59.997', '2079-06-06 23:59', '9999-12-31', '23:59:59.9999990', '23:59:59',
   '9999-12-31 23:59:59.9999990', '9999-12-31 23:59:59', '9999-12-31 23:59:59.999', '9999-12-31 23:59:59.9999999 +14:00'),
  (2, '1753-01-01 00:00:00', '1900-01-01', '0001-01-01', '00:00:00', '00:00:00',
   '0001-01-01 00:00:00', '0001-01-01 00:00:00', '0001-01-01 00:00:00', '0001-01-01 00:00:00 -14:00'),
  (3, '1999-12-31 23:59:59.997', '2000-01-01 00:00:29.999', '1899-12-30', '12:34:56.1234560', '12:34:56',
   '1899-12-30 00:00:00', '1899-12-30 08:30:00', '1899-12-30 23:59:59.999', '1899-12-30 08:30:00.1234567 +05:30'),
  (4, '2021-03-04 10:11:12.123', '2021-03-04 10:11', '2021-03-04', '10:11:12.1234560', '10:11:12',
   '2021-03-04 10:11:12.1234560', '2021-03-04 10:11:12', '2021-03-04 10:11:12.123', '2021-03-04 10:11:12.0000000 +00:00'),
  (5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)
GO
CREATE TABLE dbo.texts (
  id int NOT NULL PRIMARY KEY,
  c12 char(12) NULL, vc varchar(300) NULL, nc nchar(5) NULL, nvc nvarchar(450) NULL,
  vmax varchar(max) NULL, nvmax nvarchar(max) NULL, tx text NULL, ntx ntext NULL, x xml NULL
)
GO
INSERT INTO dbo.texts VALUES
  (1, 'it''s €', 'a\b' + CHAR(9) + 'c' + CHAR(10) + 'd' + CHAR(13) + CHAR(26) + '"é',
   N'😀x', N'a' + NCHAR(0) + N'b 😀 Ωmega ✓', 'café', N'ünïcödé 😀', 'plain text', N'ñandú', N'<a b="1">ü</a>'),
  (2, '', '', N'', N'', '', N'', '', N'', N'<e/>'),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (4, 'x', REPLICATE('v', 300), N'12345', REPLICATE(N'ж', 450),
   REPLICATE(CAST('m' AS varchar(max)), 2000000), REPLICATE(CAST(N'😀' AS nvarchar(max)), 1000000),
   'end', N'end', N'<big/>')
GO
CREATE TABLE dbo.bytes (
  id int NOT NULL PRIMARY KEY,
  b16 binary(16) NULL, vb64 varbinary(64) NULL, vbmax varbinary(max) NULL, img image NULL,
  g uniqueidentifier NULL, rv rowversion
)
GO
INSERT INTO dbo.bytes (id, b16, vb64, vbmax, img, g) VALUES
  (1, 0x00FF00FF00FF00FF00FF00FF00FF00FF, 0x00,
   0x000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF,
   0x5C27225C0D0A1A00, '6F9619FF-8B86-D011-B42D-00C04FC964FF'),
  (2, 0x00000000000000000000000000000000, 0x, 0x, 0x, '00000000-0000-0000-0000-000000000000'),
  (3, NULL, NULL, NULL, NULL, NULL),
  (4, 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF, CONVERT(varbinary(64), '0x5C00', 1),
   CONVERT(varbinary(max), REPLICATE(CAST('ab' AS varchar(max)), 1500000)), 0x01, 'FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF')
GO
CREATE TABLE dbo.variants (id int NOT NULL PRIMARY KEY, v sql_variant NULL)
GO
INSERT INTO dbo.variants VALUES (1, 42), (2, 123.45), (3, N'text é'), (4, NULL),
  (5, CAST('2020-01-02 03:04:05' AS datetime)), (6, CAST(9007199254740993 AS bigint))
GO
-- Keys on sized columns: a primary key on varchar(300), unique keys on binary columns and on two
-- varchar(255) columns, an index on nvarchar(450).
CREATE TABLE dbo.keyed (
  code varchar(300) NOT NULL CONSTRAINT PK_keyed PRIMARY KEY,
  b16 binary(16) NOT NULL CONSTRAINT UQ_keyed_b16 UNIQUE,
  vb varbinary(64) NULL CONSTRAINT UQ_keyed_vb UNIQUE,
  a varchar(255) NULL, b varchar(255) NULL,
  nv nvarchar(450) NULL,
  CONSTRAINT UQ_keyed_ab UNIQUE (a, b)
)
GO
CREATE INDEX IX_keyed_nv ON dbo.keyed (nv)
GO
INSERT INTO dbo.keyed VALUES
  (REPLICATE('k', 300), 0x0102030405060708090A0B0C0D0E0F10, 0x01, REPLICATE('a', 255), REPLICATE('b', 255), REPLICATE(N'ж', 450)),
  ('short', 0x00000000000000000000000000000000, NULL, 'a', 'b', N'n')
GO
-- Defaults SQL Server stores and the converter must keep; the identity column starts at 0.
CREATE TABLE dbo.defaulted (
  id int IDENTITY(0,1) NOT NULL CONSTRAINT PK_defaulted PRIMARY KEY,
  d_n nvarchar(10) NULL DEFAULT N'x',
  d_empty varchar(10) NULL DEFAULT '',
  d_null_i int NULL DEFAULT NULL,
  d_null_s varchar(10) NULL DEFAULT NULL,
  d_now datetime NULL DEFAULT getdate(),
  d_now2 datetime2(3) NULL DEFAULT sysdatetime(),
  d_ts datetime NULL DEFAULT CURRENT_TIMESTAMP,
  d_guid uniqueidentifier NULL DEFAULT newid(),
  d_undecided char(12) NULL DEFAULT 'UNDECIDED',
  d_num decimal(10,2) NULL DEFAULT 1.5,
  d_int int NOT NULL DEFAULT -1
)
GO
SET IDENTITY_INSERT dbo.defaulted ON
INSERT INTO dbo.defaulted (id, d_now, d_now2, d_ts, d_guid) VALUES
  (0, '2020-01-01 00:00:01', '2020-01-01 00:00:01', '2020-01-01 00:00:01', '00000000-0000-0000-0000-000000000001'),
  (1, '2020-01-01 00:00:02', '2020-01-01 00:00:02', '2020-01-01 00:00:02', '00000000-0000-0000-0000-000000000002'),
  (2, '2020-01-01 00:00:03', '2020-01-01 00:00:03', '2020-01-01 00:00:03', '00000000-0000-0000-0000-000000000003')
SET IDENTITY_INSERT dbo.defaulted OFF
GO
-- Two foreign-key names of more than 64 characters that share their first 64.
CREATE TABLE dbo.parent (id int NOT NULL PRIMARY KEY)
GO
CREATE TABLE dbo.child (
  id int NOT NULL PRIMARY KEY,
  p1 int NULL CONSTRAINT FK_child_parent_a_very_long_name_that_goes_well_past_sixty_four_characters_one REFERENCES dbo.parent (id),
  p2 int NULL CONSTRAINT FK_child_parent_a_very_long_name_that_goes_well_past_sixty_four_characters_two REFERENCES dbo.parent (id)
)
GO
INSERT INTO dbo.parent VALUES (1), (2)
INSERT INTO dbo.child VALUES (1, 1, 2), (2, NULL, 1)
GO
-- A seventh digit of a second, which today's servers do not keep: cut, never carried, and said.
CREATE DATABASE fidelity_cut
GO
USE fidelity_cut
GO
CREATE TABLE dbo.fine (id int NOT NULL PRIMARY KEY, t7 time(7) NULL, dt2 datetime2(7) NULL)
GO
INSERT INTO dbo.fine VALUES (1, '23:59:59.9999999', '9999-12-31 23:59:59.9999999'), (2, '10:00:00.1234567', '2020-01-01 00:00:00.0000001')
GO
