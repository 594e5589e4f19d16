// sql_builder: the one place where the MySQL writers' statements are built. A table plan holds
// what CREATE TABLE needs (column definitions, index clauses, table options) and writes it on one
// line (the direct writer) or over several lines (a dump); the insert builder writes the rows of
// a table as one INSERT each or several to a statement.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql_dialect.h"
#include "sql_fk.h"
#include "sql_types.h"
#include "udb_batch.h"
#include "udb_record.h"
#include "udb_table_plan.h"

//! A MySQL table as the writers create it (see udb_table_plan), with the pieces of its CREATE
//! TABLE statement in the plan's dialect.
class sql_table_plan : public udb_table_plan {
public:
    sql_dialect dialect;
    std::vector<std::string> column_chunks;  //!< one column definition per column
    std::vector<std::string> index_chunks;   //!< one clause per written index
    std::vector<std::string> check_chunks;   //!< one CONSTRAINT ... CHECK (...) per created constraint
    std::string auto_column;                 //!< the AUTO_INCREMENT column's name, or empty
    std::string table_options;               //!< "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4", "TYPE=MyISAM"

    //! "CREATE TABLE name (...) options": the column, index and CHECK chunks separated by ", "
    //! on one line when `line_break` is null; otherwise the name and "(" on the first line, each
    //! chunk on a line of its own after two blanks (lines but the last ending with ","), then ")"
    //! and the options, and " COMMENT='...'" with the table's description when it has one.
    //! No closing ";".
    std::string create_statement(const char* line_break = nullptr) const;
    //! The same with `table_comment` as the table's COMMENT in place of its description.
    std::string create_statement(const char* line_break, std::string_view table_comment) const;
};

//! Plans a table for the dialect: column names validated, column definitions and index clauses
//! within the server's limits (an index the server would refuse is left out and noted), the
//! index the AUTO_INCREMENT column needs, and the table type: InnoDB when the dialect's InnoDB
//! flag is set (for the direct writer only above 3.23.34, for a dump from 3.23.6), MyISAM
//! otherwise, with the dialect's character set.
//! On today's servers also what `details` holds: the table's description (cut to the server's
//! limit, with a notice), and each CHECK constraint, created where the server enforces them and
//! its condition translates (named by `constraint_names`, so that no two constraints of the
//! database share a name; null: the source's names), otherwise a notice naming it, the reason
//! and its condition.
std::unique_ptr<sql_table_plan> sql_plan_table(const sql_dialect& dialect, const std::string& name,
                                               const udb_schema& schema, const udb_indexes& indexes, bool for_dump,
                                               const udb_table_details& details = {},
                                               sql_constraint_names* constraint_names = nullptr);

//! The rows of one table as statements: INSERT statements of one or several rows, and the text
//! and statement of LOAD DATA LOCAL. Values are written for the column of the same position in
//! the dialect (sql_append_literal); what the target does not keep of a value is noted once per
//! column (take_notices). A generated column (non-empty `computed`, see udb_table_plan) gets no
//! value: the server computes it, and refuses one written to it; the record's value at its
//! position is passed over. REQUIRES: `columns` outlives the builder and is complete when it is
//! made.
class sql_insert_builder {
public:
    sql_insert_builder(const sql_dialect& dialect, const std::string& table, const udb_schema& columns);

    //! "INSERT INTO `table` VALUES", the same for every row; with the list of the columns that
    //! take values ("INSERT INTO `t` (`a`, `c`) VALUES") when the table has generated columns.
    const std::string& head() const { return head_; }
    //! Appends "(v1, v2, ...)" for a record with one value per column (by position), leaving out
    //! the generated columns' positions.
    //! REQUIRES: record.size() == number of columns (tk_mail_assertion otherwise).
    void append_values(std::string& out, const udb_record& record);
    //! One INSERT of one row: head() and its values.
    std::string insert(const udb_record& record);

    //! The rows of the batch as LOAD DATA text (tab between fields, line feed after each row, \N
    //! for NULL, backslash escapes), so that every value is stored exactly as its INSERT literal
    //! would store it. False (and `text` unspecified) when a value has no such form (a NULL for a
    //! NOT NULL column, which its INSERT replaces by the column's default; a number that is no
    //! numeric literal; a row of another size): the caller then uses INSERT.
    bool load_text(const udb_batch& batch, std::string& text);
    //! The LOAD DATA LOCAL statement of the table: its columns in order, BIT columns through user
    //! variables (LOAD DATA would store the text's bytes in a BIT column), and a user variable
    //! that nothing reads at each generated column's position (its field in the text is \N).
    std::string load_statement() const;

    //! What the target did not keep of the values written so far, once per column; emptied.
    //! `again`: a later value's change is noted again (each batch prepared ahead carries its
    //! own, and the writer says each once).
    std::vector<udb_notice> take_notices(bool again = false);

private:
    void note(size_t column, sql_value_change change);

    sql_dialect dialect_;
    std::string table_;
    std::string head_;
    const udb_schema& columns_;
    std::vector<bool> noticed_;
    std::vector<bool> generated_;                    //!< per column: the server computes it
    std::vector<sql_temporal_form> temporal_forms_;  //!< per column: how its dates are written
    std::string scratch_;                            //!< a date's text while a row is built
    std::vector<udb_notice> notices_;
};
