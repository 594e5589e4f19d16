# File name: shop.sql
# Creation date: 03/04/2024
# Created by Tessivo 3.3 
# --------------------------------------------------
# More conversion tools at https://www.quorvane.example/
/*!40101 SET NAMES utf8 */;
/*!50503 SET NAMES utf8mb4 */;

DROP DATABASE IF EXISTS shop;
CREATE DATABASE shop;
USE shop;

#
# Table structure for table 'customers'
#

DROP TABLE IF EXISTS customers;
CREATE TABLE customers (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(50) NOT NULL DEFAULT 'abc',
  balance DECIMAL(18,4),
  born DATE,
  PRIMARY KEY (id),
  UNIQUE UX_name (name)
) TYPE=MyISAM;

#
# Dumping data for table 'customers'
#

LOCK TABLES customers WRITE;
INSERT INTO customers VALUES(1, 'O\'Brien\\x', 12.5, '2020-01-31');
INSERT INTO customers VALUES(2, "", NULL, NULL);
UNLOCK TABLES;

#
# Table structure for table 'orders'
#

DROP TABLE IF EXISTS orders;
CREATE TABLE orders (
  id INT NOT NULL,
  cid INT NOT NULL,
  total DOUBLE,
  PRIMARY KEY (id),
  INDEX IX_orders_cid (cid, id)
) TYPE=MyISAM;

#
# Dumping data for table 'orders'
#

LOCK TABLES orders WRITE;
UNLOCK TABLES;

#
# Table structure for table 'notes'
#

DROP TABLE IF EXISTS notes;
CREATE TABLE notes (
  cust INT,
  body LONGTEXT
) TYPE=MyISAM;

#
# Dumping data for table 'notes'
#

LOCK TABLES notes WRITE;
INSERT INTO notes VALUES(1, 'line1\nline2');
UNLOCK TABLES;
DELETE FROM notes WHERE cust = 0;
