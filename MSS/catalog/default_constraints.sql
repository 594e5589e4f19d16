SELECT parent_object_id, parent_column_id, definition FROM sys.default_constraints
