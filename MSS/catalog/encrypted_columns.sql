SELECT object_id, column_id, encryption_type FROM sys.columns WHERE encryption_type > 0
