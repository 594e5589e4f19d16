SELECT parent_object_id, name, definition, is_disabled FROM sys.check_constraints
