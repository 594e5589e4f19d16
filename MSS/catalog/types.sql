SELECT user_type_id, system_type_id, schema_id, name, max_length, [precision], scale, is_nullable, is_user_defined FROM sys.types
