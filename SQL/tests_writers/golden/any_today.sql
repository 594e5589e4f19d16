# File name: shop.sql
# Creation date: 03/04/2024
# Created by Tessivo 3.3 
# --------------------------------------------------
# More conversion tools at https://www.quorvane.example/
/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */;
/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */;
/*!40101 SET NAMES utf8mb4 */;
/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO' */;
/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;

#
# Table structure for table 'customers'
#

DROP TABLE IF EXISTS `customers`;
CREATE TABLE `customers` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(50) NOT NULL DEFAULT 'abc',
  `balance` DECIMAL(18,4),
  `born` DATE,
  PRIMARY KEY (`id`),
  UNIQUE `UX_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

#
# Dumping data for table 'customers'
#

LOCK TABLES `customers` WRITE;
/*!40000 ALTER TABLE `customers` DISABLE KEYS */;
SET autocommit=0;
INSERT INTO `customers` VALUES(1, 'O\'Brien\\x', 12.5, '2020-01-31');
INSERT INTO `customers` VALUES(2, "", NULL, NULL);
/*!40000 ALTER TABLE `customers` ENABLE KEYS */;
COMMIT;
UNLOCK TABLES;

#
# Table structure for table 'orders'
#

DROP TABLE IF EXISTS `orders`;
CREATE TABLE `orders` (
  `id` INT NOT NULL,
  `cid` INT,
  `total` DOUBLE,
  PRIMARY KEY (`id`),
  INDEX `IX_orders_cid` (`cid`, `id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

#
# Dumping data for table 'orders'
#

LOCK TABLES `orders` WRITE;
UNLOCK TABLES;

#
# Table structure for table 'notes'
#

DROP TABLE IF EXISTS `notes`;
CREATE TABLE `notes` (
  `cust` INT,
  `body` LONGTEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

#
# Dumping data for table 'notes'
#

LOCK TABLES `notes` WRITE;
/*!40000 ALTER TABLE `notes` DISABLE KEYS */;
SET autocommit=0;
INSERT INTO `notes` VALUES(1, 'line1\nline2');
/*!40000 ALTER TABLE `notes` ENABLE KEYS */;
COMMIT;
UNLOCK TABLES;
DELETE FROM notes WHERE cust = 0;

SET FOREIGN_KEY_CHECKS = 0;
ALTER TABLE `orders` ADD CONSTRAINT `FK_customers_orders` FOREIGN KEY(`cid`) REFERENCES `customers`(`id`);
ALTER TABLE `notes` ADD INDEX (`cust`);
ALTER TABLE `notes` ADD CONSTRAINT `FK_we``ird` FOREIGN KEY(`cust`) REFERENCES `customers`(`id`);
SET FOREIGN_KEY_CHECKS = 1;

/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;
/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;
/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;
/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */;
/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */;
