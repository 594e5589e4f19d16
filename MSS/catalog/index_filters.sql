SELECT object_id, index_id, filter_definition FROM sys.indexes WHERE has_filter = 1
