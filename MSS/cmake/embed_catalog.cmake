# Writes a C++ header that holds every catalogue query of a folder as a string constant:
# catalog/columns.sql becomes mss_catalog_sql_columns. Run as a script:
#   cmake -DCATALOG_DIR=<folder> -DOUTPUT=<header> -P embed_catalog.cmake
file(GLOB queries "${CATALOG_DIR}/*.sql")
list(SORT queries)
set(text "// Generated from MSS/catalog/*.sql at build time; edit the .sql files instead.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n\n")
foreach(query IN LISTS queries)
  get_filename_component(stem "${query}" NAME_WE)
  file(READ "${query}" sql)
  string(STRIP "${sql}" sql)
  if(sql MATCHES "\\)vxo_sql\"")
    message(FATAL_ERROR "${query} holds the raw string delimiter")
  endif()
  string(APPEND text "inline constexpr std::string_view mss_catalog_sql_${stem} = R\"vxo_sql(${sql})vxo_sql\";\n")
endforeach()
# Rewritten only when it changes, so that an unchanged header does not rebuild its users.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
