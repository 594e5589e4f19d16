SELECT object_id, column_id, masking_function FROM sys.masked_columns
