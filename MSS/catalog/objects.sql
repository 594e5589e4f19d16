SELECT object_id, schema_id, name, type, parent_object_id FROM sys.objects WHERE is_ms_shipped = 0
