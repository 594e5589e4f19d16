// Reads T-SQL scripts (UTF-8) into a catalogue: CREATE DATABASE/USE, CREATE TABLE, ALTER TABLE ADD,
// CREATE INDEX, INSERT ... VALUES, SET DATEFORMAT and SET IDENTITY_INSERT. Everything else a
// generated or sample-database script holds (other SETs, IF ... DROP, views, procedures, functions,
// triggers, PRINT, EXEC) is skipped.
#pragma once

#include <string>
#include <string_view>

#include "standin_catalog.h"

namespace standin {

struct script_error {
  std::string file;
  int line;
  std::string reason;
};

//! Loads the script at `path` into `cat`. Throws script_error (file, line, reason) for a script it
//! cannot read; what was loaded before the error stays in `cat`.
void load_script_file(catalog& cat, const std::string& path);

//! Loads script text; `file` names it in errors.
void load_script_text(catalog& cat, std::string_view text, const std::string& file);

//! Declares that `db`.`owner`.`table` serves `rows` generated rows. Throws script_error (with line 0)
//! when the table was not declared by a script.
void generate_table(catalog& cat, std::string_view option_value);

}  // namespace standin
