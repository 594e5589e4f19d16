SELECT object_id, definition FROM sys.sql_modules
