-- Fixture of the views test (database pubs): the tables titleview reads and employee (whose
-- CK_emp_id matches letter classes), with their texts as Microsoft's public sample script
-- instpubs.sql writes them, and titleview as it writes it; a small data set of the project's own
-- making.
CREATE DATABASE pubs
GO
USE pubs
GO
execute sp_addtype id      ,'nvarchar(11)' ,'NOT NULL'
execute sp_addtype tid     ,'nvarchar(6)'  ,'NOT NULL'
execute sp_addtype empid   ,'nchar(9)'     ,'NOT NULL'
GO
CREATE TABLE authors
(
   au_id          id

         CHECK (au_id like '[0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]')

         CONSTRAINT UPKCL_auidind PRIMARY KEY CLUSTERED,

   au_lname       nvarchar(40)       NOT NULL,
   au_fname       nvarchar(20)       NOT NULL,

   phone          nchar(12)          NOT NULL

         DEFAULT ('UNKNOWN'),

   address        nvarchar(40)           NULL,
   city           nvarchar(20)           NULL,
   state          nchar(2)               NULL,

   zip            nchar(5)               NULL

         CHECK (zip like '[0-9][0-9][0-9][0-9][0-9]'),

   contract       bit               NOT NULL
)

GO

CREATE TABLE publishers
(
   pub_id         nchar(4)           NOT NULL

         CONSTRAINT UPKCL_pubind PRIMARY KEY CLUSTERED

         CHECK (pub_id in ('1389', '0736', '0877', '1622', '1756')
            OR pub_id like '99[0-9][0-9]'),

   pub_name       nvarchar(40)           NULL,
   city           nvarchar(20)           NULL,
   state          nchar(2)               NULL,

   country        nvarchar(30)           NULL

         DEFAULT('USA')
)

GO

CREATE TABLE titles
(
   title_id       tid

         CONSTRAINT UPKCL_titleidind PRIMARY KEY CLUSTERED,

   title          nvarchar(80)       NOT NULL,

   type           nchar(12)          NOT NULL

         DEFAULT ('UNDECIDED'),

   pub_id         nchar(4)               NULL

         REFERENCES publishers(pub_id),

   price          money                 NULL,
   advance        money                 NULL,
   royalty        int                   NULL,
   ytd_sales      int                   NULL,
   notes          nvarchar(200)          NULL,

   pubdate        datetime          NOT NULL

         DEFAULT (getdate())
)

GO

CREATE TABLE titleauthor
(
   au_id          id

         REFERENCES authors(au_id),

   title_id       tid

         REFERENCES titles(title_id),

   au_ord         tinyint               NULL,
   royaltyper     int                   NULL,


   CONSTRAINT UPKCL_taind PRIMARY KEY CLUSTERED(au_id, title_id)
)

GO

CREATE TABLE jobs
(
   job_id         smallint          IDENTITY(1,1)

         PRIMARY KEY CLUSTERED,

   job_desc       nvarchar(50)       NOT NULL

         DEFAULT 'New Position - title not formalized yet',

   min_lvl        tinyint           NOT NULL

         CHECK (min_lvl >= 10),

   max_lvl        tinyint           NOT NULL

         CHECK (max_lvl <= 250)
)

GO

CREATE TABLE employee
(
   emp_id         empid

         CONSTRAINT PK_emp_id PRIMARY KEY NONCLUSTERED

         CONSTRAINT CK_emp_id CHECK (emp_id LIKE
            '[A-Z][A-Z][A-Z][1-9][0-9][0-9][0-9][0-9][FM]' or
            emp_id LIKE '[A-Z]-[A-Z][1-9][0-9][0-9][0-9][0-9][FM]'),

   fname          nvarchar(20)       NOT NULL,
   minit          nchar(1)               NULL,
   lname          nvarchar(30)       NOT NULL,

   job_id         smallint          NOT NULL

         DEFAULT 1

         REFERENCES jobs(job_id),

   job_lvl        tinyint

         DEFAULT 10,

   pub_id         nchar(4)           NOT NULL

         DEFAULT ('9952')

         REFERENCES publishers(pub_id),

   hire_date      datetime          NOT NULL

         DEFAULT (getdate())
)

GO

CREATE VIEW titleview
AS
select title, au_ord, au_lname, price, ytd_sales, pub_id
from authors, titles, titleauthor
where authors.au_id = titleauthor.au_id
   AND titles.title_id = titleauthor.title_id

GO

insert authors
   values('409-56-7008', 'Bennet', 'Abraham', '415 658-9932',
   '6223 Bateman St.', 'Berkeley', 'CA', '94705', 1)
insert authors
   values('213-46-8915', 'Green', 'Marjorie', '415 986-7020',
   '309 63rd St. #411', 'Oakland', 'CA', '94618', 1)
insert authors
   values('267-41-2394', 'O''Leary', 'Michael', '408 286-2428',
   '22 Cleveland Av. #14', 'San Jose', 'CA', '95128', 1)
GO
insert publishers values('0736', 'New Moon Books', 'Boston', 'MA', 'USA')
insert publishers values('1389', 'Algodata Infosystems', 'Berkeley', 'CA', 'USA')
insert publishers values('9952', 'Scootney Books', 'New York', 'NY', 'USA')
GO
insert titles values ('BU1032', 'The Busy Executive''s Database Guide', 'business',
'1389', $19.99, $5000.00, 10, 4095,
'An overview of available database systems with emphasis on common business applications. Illustrated.',
'06/12/91')
insert titles values ('PS7777', 'Emotional Security: A New Algorithm', 'psychology',
'0736', $7.99, $4000.00, 10, 3336,
'Protecting yourself and your loved ones from undue emotional stress in the modern world. Use of computer and nutritional aids emphasized.',
'06/12/91')
insert titles (title_id, title, pub_id) values('MC3026',
'The Psychology of Computer Cooking', '0736')
GO
insert titleauthor values('409-56-7008', 'BU1032', 1, 60)
insert titleauthor values('213-46-8915', 'BU1032', 2, 40)
insert titleauthor values('213-46-8915', 'PS7777', 1, 100)
insert titleauthor values('267-41-2394', 'MC3026', 1, 100)
GO
insert jobs values ('New Hire - Job not specified', 10, 10)
GO
insert employee values ('PMA42628M', 'Paolo', 'M', 'Accorti', 1, 10, '0736', '08/27/92')
insert employee values ('A-C71970F', 'Aria', '', 'Cruz', 1, 10, '1389', '10/26/91')
GO
