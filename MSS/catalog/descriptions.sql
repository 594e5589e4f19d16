SELECT major_id, minor_id, value FROM sys.extended_properties WHERE class = 1 AND name = N'MS_Description'
