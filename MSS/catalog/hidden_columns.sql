SELECT object_id, column_id FROM sys.columns WHERE is_hidden = 1
