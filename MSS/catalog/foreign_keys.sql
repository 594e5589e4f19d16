SELECT object_id, name, parent_object_id, referenced_object_id, delete_referential_action, update_referential_action, is_disabled FROM sys.foreign_keys
