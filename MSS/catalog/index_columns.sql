SELECT object_id, index_id, column_id, key_ordinal, is_descending_key, is_included_column FROM sys.index_columns
