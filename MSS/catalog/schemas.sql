SELECT schema_id, name FROM sys.schemas
