SELECT object_id, column_id FROM sys.columns WHERE is_column_set = 1
