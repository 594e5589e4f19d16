// sql_fk: foreign keys on the MySQL side. The statements that create a foreign key (shared by
// the direct writer and the dump writer), the parser that reads the foreign keys of an existing
// table from its InnoDB table comment (servers before 5.0), and the reader of the catalogue
// (information_schema) that replaces the comment from 5.0 on.
#pragma once

#include <string>
#include <vector>

#include "sql_dialect.h"
#include "udb_names_map.h"
#include "udb_relationship.h"
#include "udb_validator.h"

class sql_database;

//! One foreign key turned into destination names: the child and parent tables mapped through
//! the database's table map (case ignored), their columns through the field maps of the mapped
//! tables (case kept). Statements quote every name in the dialect given (backticks doubled
//! inside backticks).
struct sql_fk_statements {
    sql_dialect dialect;
    std::string child;
    std::string parent;
    std::vector<std::string> child_columns;
    std::vector<std::string> parent_columns;
    //! The key's actions as the server takes them (today's servers: sql_fk_written_actions).
    std::string actions;

    sql_fk_statements(const sql_dialect& dialect, const udb_names_map& names_map, const udb_relationship& relationship);
    //! "ALTER TABLE child ADD INDEX (c1, c2)", without a closing ";".
    std::string add_index() const;
    //! "ALTER TABLE child ADD CONSTRAINT name FOREIGN KEY(c1, c2) REFERENCES parent(p1, p2)",
    //! then the actions;
    //! a key without a name is written without one (the server then names it).
    std::string add_constraint(const std::string& name) const;
};

//! The actions of a key (udb_relationship::fk_options) a server of today takes: SET DEFAULT,
//! which InnoDB refuses, is left out (the server then does NO ACTION). "" on older servers, whose
//! keys keep the classic form.
std::string sql_fk_written_actions(const sql_dialect& dialect, const std::string& options);
//! The actions of a key that are not written ("ON DELETE SET DEFAULT"), "" when none.
std::string sql_fk_dropped_actions(const sql_dialect& dialect, const std::string& options);

//! Constraint names (foreign keys, CHECK constraints) as the server takes them: at most 64
//! characters and unique within the database (SQL Server allows 128 and keeps them apart per owner). A longer or
//! repeated name becomes a replacement by the rule of every other name (udb_validator::get_safe_name: cut, then
//! numbered). One per run and destination database.
class sql_constraint_names {
public:
    //! The name to write for a key's source name; an empty name stays empty (the server names it).
    std::string name_for(const std::string& source_name);

private:
    udb_validator validator_{sql_dialect::name_limit};
};

//! Reads the foreign keys listed in an InnoDB table comment: "free-space note; (`a`) REFER
//! `db/parent`(`id`) ON DELETE CASCADE; ...". Pieces that are not foreign keys are skipped.
class sql_fk_parser {
public:
    //! `table_name` is the child table whose comment this is.
    sql_fk_parser(const std::string& table_name, const std::string& comment);

    //! Adds every foreign key of the comment to `relationships`, named by gen_relship_name;
    //! a key equal to one already there is dropped.
    void do_parse(udb_relationships& relationships);

    //! Appends the backticked names of a column list ("`a`, `b`") to `columns`; characters
    //! outside backticks are ignored, a doubled backtick inside a name is one backtick.
    static void get_columns(const std::string& text, std::vector<std::string>& columns);

private:
    std::string table_name_;
    std::vector<std::string> pieces_;
};

//! Adds a foreign key read back from the server to `relationships`, unless an equal one is
//! there: under `known_name` when that is free, otherwise under a generated name.
void sql_add_read_relationship(udb_relationships& relationships, udb_relationship relationship,
                               const std::string& known_name = std::string());

//! Reads the foreign keys of `table` (the child) of the database from information_schema and
//! adds them to `relationships` (servers from 5.0). A failed query raises sql_exception.
void sql_read_foreign_keys(sql_database& database, const std::string& table, udb_relationships& relationships);
