// sql_init: the pieces ("chunks") of a CREATE TABLE statement that both MySQL writers join:
// one column definition per column and one clause per usable index, with names valid for the
// server and within the server's limits. The writers only join the chunks.
//
// Names are written in backticks (backticks doubled) from 3.23.6 on, bare before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql_dialect.h"
#include "t_ftd.h"
#include "udb_index.h"
#include "udb_names_map.h"
#include "udb_schema.h"
#include "udb_table_plan.h"
#include "udb_validator.h"

//! Largest number of columns an index may have.
inline constexpr size_t sql_max_index_columns = 16;

//! Column definitions of one table, in the dialect given. Lives on the writer's stack for one
//! table plan.
class sql_schema_initializer {
public:
    //! Validates the column names (a refused name is replaced; a repeated name, ASCII case
    //! ignored, gets a numbered one) and builds the destination schema. `source_fields` and
    //! `source_indexes` must outlive the initializer; `auto_column_name` is emptied by
    //! get_init_chunks and then receives the auto-increment column's name.
    sql_schema_initializer(const sql_dialect& dialect, const std::string& table_name, const udb_schema& source_fields,
                           const udb_indexes& source_indexes, std::string& auto_column_name);
    //! The same in the dialect of the process's engine. REQUIRES: an sql_engine instance.
    sql_schema_initializer(const std::string& table_name, const udb_schema& source_fields,
                           const udb_indexes& source_indexes, std::string& auto_column_name);
    ~sql_schema_initializer();
    sql_schema_initializer(const sql_schema_initializer&) = delete;
    sql_schema_initializer& operator=(const sql_schema_initializer&) = delete;

    //! Appends one column definition per destination column: name, type (a custom conversion
    //! rule's type when one accepts the column), NOT NULL, DEFAULT and AUTO_INCREMENT. A second
    //! auto-increment column that can carry AUTO_INCREMENT raises tk_mail_assertion.
    //! On today's servers also each column's description (COMMENT, cut to the server's limit
    //! with a notice), and a computed column of the source becomes a generated column
    //! (`AS (expression) STORED` for a persisted one or one the server indexes only so, VIRTUAL
    //! otherwise) where the server has them and its expression translates; otherwise it is a
    //! plain column of its type, holding the values the rows carry, with a notice. The schema's
    //! `computed` is then the destination's expression of each generated column, empty for the
    //! others (see udb_table_plan).
    void get_init_chunks(std::vector<std::string>& chunks);

    //! Integer and boolean types can carry AUTO_INCREMENT.
    static bool can_have_auto_num(const t_ftd& field);
    //! False for auto-increment columns, binary columns and VT_BSTR of size 0 or above 255.
    static bool can_have_def_value(const t_ftd& field);

    //! The destination columns (validated names), in source order; owned by the initializer.
    udb_schema& schema() { return *schema_; }
    //! Hands the destination schema over to the caller (for the new recordset); the
    //! initializer must not be used for chunks afterwards.
    std::unique_ptr<udb_schema> take_schema() { return std::move(schema_); }
    //! After get_init_chunks: the defaults the target cannot keep, one per column.
    const std::vector<udb_notice>& notices() const { return notices_; }
    //! Source column name -> replacement, for the columns whose names were replaced.
    const t_names_map& names_map() const { return validator_->names_map; }
    const std::string& table_name() const { return table_name_; }

private:
    //! On today's servers: the widest VARCHAR columns no key uses become TEXT while the row is
    //! longer than the server's 65,535 bytes.
    void fit_row(std::vector<std::string>& types) const;
    //! A note for each column whose values arrive whole in another form than the source's type
    //! holds them (an offset time as text, a GUID as its bytes, ...), and for each column fit_row
    //! made a text column: `declared` are the types before fit_row, `types` after.
    void note_other_forms(const std::vector<std::string>& declared, const std::vector<std::string>& types);
    //! The description and the computed expression of each destination column as the target
    //! keeps them (from the source's), with notices for what it does not keep.
    void plan_details();

    sql_dialect dialect_;
    std::vector<udb_notice> notices_;
    std::string table_name_;
    std::unique_ptr<udb_schema> schema_;
    std::string& auto_column_name_;
    const udb_indexes& source_indexes_;
    std::unique_ptr<udb_validator> validator_;
    const udb_schema& source_fields_;
};

//! Index clauses of one table, in the dialect given. Lives on the writer's stack for one table
//! plan.
class sql_indexes_initializer {
public:
    //! Validates the index names and maps their columns to the destination names.
    //! `schema` and `names_map` (the schema initializer's) must outlive the initializer.
    sql_indexes_initializer(const sql_dialect& dialect, const udb_schema& schema, const udb_indexes& source_indexes,
                            const std::string& auto_column_name, const t_names_map& names_map);
    //! The same in the dialect of the process's engine. REQUIRES: an sql_engine instance.
    sql_indexes_initializer(const udb_schema& schema, const udb_indexes& source_indexes,
                            const std::string& auto_column_name, const t_names_map& names_map);

    //! Appends one clause per usable index: at most 31 indexes (15 before 3.23.6) are
    //! considered; an index of more than 16 columns, over a BLOB or TEXT column, or with a key
    //! larger than 500 (256 before 3.23.6) is dropped without an error. Then, when the
    //! auto-increment column leads no written index, an INDEX clause on it.
    //! On today's servers an index keeps its descending parts (DESC) where the server keeps
    //! them; a filtered index is created over every row (a filtered UNIQUE index as a plain
    //! index: its rows need not be unique outside the filter) and included columns are left
    //! out; each with a notice (notices()).
    void get_init_chunks(std::vector<std::string>& chunks);

    //! The indexes with validated names and mapped columns (in source order).
    const udb_indexes& indexes() const { return indexes_; }
    //! After get_init_chunks: the indexes the clauses create, the index added for the
    //! auto-increment column included.
    const udb_indexes& written_indexes() const { return written_; }
    //! After get_init_chunks: the source indexes that were not written, each with the reason.
    const std::vector<std::pair<std::string, std::string>>& dropped() const { return dropped_; }
    //! After get_init_chunks: what the written indexes do not keep of their source's.
    const std::vector<udb_notice>& notices() const { return notices_; }
    //! The index names replaced (too long, refused or taken), each a notice of kind name.
    const std::vector<udb_notice>& renamed() const { return renamed_; }

private:
    //! The destination name of a source key column.
    std::string map_column(const std::string& column) const;
    //! Notices for what the written index does not keep (filter, included columns, DESC).
    void note_details(const udb_index& index, bool written_unique);

    sql_dialect dialect_;
    udb_indexes indexes_;
    udb_indexes written_;
    std::vector<std::pair<std::string, std::string>> dropped_;
    std::vector<udb_notice> notices_;
    std::vector<udb_notice> renamed_;
    std::string auto_column_name_;
    const udb_schema& schema_;
    const t_names_map& names_map_;
};
