-- Source of the date tests: datetime columns as a sample OLTP database keeps them (ModifiedDate
-- NOT NULL DEFAULT (getdate()), present values all at midnight), times of day kept on 1899-12-30,
-- 1899-12-30 as a date beside other dates, and key and index names longer than 64 characters.
CREATE DATABASE dates
GO
USE dates
GO
CREATE TABLE dbo.ProductModel (
  ProductModelID int NOT NULL CONSTRAINT PK_ProductModel_ProductModelID PRIMARY KEY,
  Name nvarchar(50) NOT NULL,
  SellStartDate datetime NOT NULL,
  ModifiedDate datetime NOT NULL CONSTRAINT DF_ProductModel_ModifiedDate DEFAULT (getdate())
)
GO
INSERT INTO dbo.ProductModel (ProductModelID, Name, SellStartDate, ModifiedDate) VALUES
  (1, N'Classic Vest', '2011-05-31', '2011-05-31'),
  (2, N'Cycling Cap', '2011-05-31', '2013-04-30'),
  (3, N'Full-Finger Gloves', '2012-05-30', '2014-02-08')
GO
-- StartTime: times of day alone, on day 0 of automation dates as clients without a time type kept
-- them; Opened: 1899-12-30 is a date like any other.
CREATE TABLE dbo.Shift (
  ShiftID tinyint NOT NULL CONSTRAINT PK_Shift_ShiftID PRIMARY KEY,
  StartTime datetime NOT NULL,
  Opened datetime NULL
)
GO
INSERT INTO dbo.Shift (ShiftID, StartTime, Opened) VALUES
  (1, '1899-12-30 07:00:00', '1899-12-30'),
  (2, '1899-12-30 15:00:00', '2008-04-30'),
  (3, '1899-12-30 23:00:00', NULL)
GO
CREATE TABLE dbo.ProductDescription (
  ProductDescriptionID int NOT NULL CONSTRAINT PK_ProductDescription_ProductDescriptionID PRIMARY KEY,
  Description nvarchar(400) NOT NULL
)
GO
INSERT INTO dbo.ProductDescription (ProductDescriptionID, Description) VALUES (3, N'Light-weight'), (4, N'Warm')
GO
-- Two foreign keys and two indexes whose names pass 64 characters.
CREATE TABLE dbo.ProductModelProductDescriptionCulture (
  ProductModelID int NOT NULL
    CONSTRAINT FK_ProductModelProductDescriptionCulture_ProductModel_ProductModelID
    REFERENCES dbo.ProductModel (ProductModelID),
  ProductDescriptionID int NOT NULL
    CONSTRAINT FK_ProductModelProductDescriptionCulture_ProductDescription_ProductDescriptionID
    REFERENCES dbo.ProductDescription (ProductDescriptionID),
  CultureID nchar(6) NOT NULL,
  CONSTRAINT PK_ProductModelProductDescriptionCulture PRIMARY KEY (ProductModelID, ProductDescriptionID, CultureID)
)
GO
CREATE INDEX IX_ProductModelProductDescriptionCulture_ProductDescriptionID_CultureID
  ON dbo.ProductModelProductDescriptionCulture (ProductDescriptionID, CultureID)
GO
CREATE INDEX IX_ProductModelProductDescriptionCulture_CultureID_ProductDescriptionID
  ON dbo.ProductModelProductDescriptionCulture (CultureID, ProductDescriptionID)
GO
INSERT INTO dbo.ProductModelProductDescriptionCulture (ProductModelID, ProductDescriptionID, CultureID) VALUES
  (1, 3, N'en'), (2, 4, N'fr')
GO
