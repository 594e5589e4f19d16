SELECT object_id, column_id, graph_type FROM sys.columns WHERE graph_type > 0
