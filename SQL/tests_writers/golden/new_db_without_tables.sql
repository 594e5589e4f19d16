# File name: shop.sql
# Creation date: 03/04/2024
# Created by Tessivo 3.3 
# --------------------------------------------------
# More conversion tools at https://www.quorvane.example/
/*!40101 SET NAMES utf8 */;
/*!50503 SET NAMES utf8mb4 */;

#
# Dumping data for table 'customers'
#

LOCK TABLES `customers` WRITE;
INSERT INTO `customers` VALUES(1, 'O\'Brien\\x', 12.5, '2020-01-31');
INSERT INTO `customers` VALUES(2, "", NULL, NULL);
UNLOCK TABLES;

#
# Dumping data for table 'orders'
#

LOCK TABLES `orders` WRITE;
UNLOCK TABLES;

#
# Dumping data for table 'notes'
#

LOCK TABLES `notes` WRITE;
INSERT INTO `notes` VALUES(1, 'line1\nline2');
UNLOCK TABLES;
DELETE FROM notes WHERE cust = 0;

SET FOREIGN_KEY_CHECKS = 0;
ALTER TABLE `orders` ADD CONSTRAINT `FK_customers_orders` FOREIGN KEY(`cid`) REFERENCES `customers`(`id`);
ALTER TABLE `notes` ADD INDEX (`cust`);
ALTER TABLE `notes` ADD CONSTRAINT `FK_we``ird` FOREIGN KEY(`cust`) REFERENCES `customers`(`id`);
SET FOREIGN_KEY_CHECKS = 1;
