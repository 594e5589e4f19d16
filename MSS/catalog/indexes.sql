SELECT object_id, index_id, name, type, is_unique, is_primary_key, is_disabled, is_hypothetical FROM sys.indexes WHERE index_id > 0
