SELECT object_id, column_id, name, system_type_id, user_type_id, max_length, [precision], scale, collation_name, is_nullable, is_identity, is_computed, default_object_id FROM sys.columns
