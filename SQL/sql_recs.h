// sql_recs: tables of a MySQL server as recordsets. sql_recordset writes rows with INSERT and
// reads them back in pages of 256; sql_tmp_recordset holds the whole result of one statement;
// sql_limited_query fetches one page.
#pragma once

#include <mysql.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sql_builder.h"
#include "sql_rec.h"
#include "udb_recordset.h"
#include "udb_relationship.h"

class sql_database;

//! Rows per page of sql_recordset.
inline constexpr size_t sql_page_size = 256;

//! One page of a table: "SELECT * FROM table LIMIT offset,count" with its stored result.
//! REQUIRES: the connection outlives the query.
class sql_limited_query {
public:
    //! Runs the query; a failure raises sql_exception. `quoted_table` is already quoted.
    sql_limited_query(MYSQL* connection, const std::string& quoted_table, uint64_t offset, uint64_t count);
    ~sql_limited_query();
    sql_limited_query(const sql_limited_query&) = delete;
    sql_limited_query& operator=(const sql_limited_query&) = delete;

    //! Column descriptions of the result.
    unsigned int field_count() const;
    const MYSQL_FIELD* fields() const;
    //! Empties every slot of the page and fills the slots with the fetched rows, up to the size
    //! of the page. Returns the number of rows stored.
    size_t store_to(std::array<std::unique_ptr<sql_record>, sql_page_size>& page);

private:
    MYSQL* connection_;
    MYSQL_RES* result_ = nullptr;
};

//! One table of the server. Opened on an existing table, the schema (owning) and the indexes
//! are read from the server at construction and the foreign keys of the table (from 3.23.44)
//! are added to the relationships given; made for a table just created from a plan, schema and
//! indexes are the plan's and nothing is read. Rows are appended with INSERT (one row, or a
//! batch of rows in one transaction) and read in pages of 256; prev() steps back one row.
//! REQUIRES: the database outlives the recordset. Used by one thread at a time.
class sql_recordset : public udb_recordset {
public:
    sql_recordset(sql_database& database, const std::string& name, udb_relationships& relationships);
    //! The writer of a table created from `plan` (no rows yet).
    sql_recordset(sql_database& database, const udb_table_plan& plan);
    ~sql_recordset() override;

    //! One INSERT. With as many record values as schema columns the values go by position;
    //! otherwise by name with a column list: every schema column must have a value of its name
    //! (more values than columns), or every value a column of its name (fewer values). Generated
    //! columns get no value (the record's is passed over). A missing
    //! name raises the level-0 structure tk_exception and inserts nothing; a statement larger
    //! than the server's max_allowed_packet raises a level-0 tk_exception naming the table and
    //! the limit (nothing is shortened); a failed INSERT raises sql_exception.
    void append_record(const udb_record& record) override;
    //! The rows in one transaction, as INSERTs of many rows each (up to statement_budget bytes,
    //! always below the server's max_allowed_packet), with an explicit, checked COMMIT. Any
    //! refused statement, warning or failed commit rolls the transaction back and answers false
    //! (the caller then writes the rows one by one); a lost connection raises. Rows whose values
    //! do not match the columns by position also answer false.
    bool append_batch(const udb_batch& batch) override;
    //! Once the first batch has found LOAD DATA LOCAL available: the batch's LOAD DATA text,
    //! made by the reading thread with a builder of its own over a copy of the columns.
    void prepare_batch(udb_batch& batch) override;
    //! BEGIN and COMMIT around rows written one by one (a refused INSERT undoes only itself), so
    //! that they do not cost a commit each.
    void begin_single_rows() override;
    void end_single_rows() override;
    //! What the server does not keep of the values written (once per column), and what it said
    //! when the table was created.
    std::vector<udb_notice> take_notices() override;
    void add_notices(std::vector<udb_notice> notices) { notices_ = std::move(notices); }
    //! One INSERT of the record by position ("" for a record of another size).
    std::string row_statement(const udb_record& record) override;
    //! After the last row: the table's unfinished mark (sql_database::mark_unfinished) gives
    //! way to its description (`comment`, from the plan; empty when it has none); a failure
    //! raises sql_exception.
    void finish() override;
    //! The table carries the unfinished mark until finish().
    bool unfinished = false;
    //! Largest multi-row INSERT the batch writer sends (the server's limit may lower it).
    size_t statement_budget = 1024 * 1024;
    udb_record* get_item() override;
    bool is_eof() override;
    void next() override;
    //! Steps back one row so that the following next() delivers the same row again.
    void prev() override;
    void reset() override;

    //! SELECT COUNT(*) of the table.
    int64_t get_rec_count();

private:
    void initialize();
    void read_columns(const sql_limited_query& query);
    //! Defaults; a generated column is marked (`computed` not empty).
    void read_defaults();
    //! The expressions of the generated columns read_defaults marked.
    void read_generated();
    void read_indexes();
    void read_foreign_keys();
    void load_page(uint64_t offset);
    std::string quoted_name() const;

    //! The statements of a batch, committed; false when the server refused them (rolled back).
    bool write_batch(const udb_batch& batch);
    //! A notice about the values written, once.
    void say(const udb_notice& notice);
    sql_insert_builder& inserts();

    sql_database& database_;
    std::unique_ptr<sql_insert_builder> inserts_;
    std::string load_statement_;  //!< LOAD DATA LOCAL of the table, made at the first batch
    std::string batch_text_;      //!< the text of the batch being sent
    //! The reading thread's builder over its own copy of the columns, made by the writing thread
    //! before `ahead_on_` lets the reader use it; the reader alone uses it afterwards.
    udb_schema ahead_columns_{true};
    std::unique_ptr<sql_insert_builder> ahead_;
    std::atomic<bool> ahead_on_{false};
    std::set<std::string> said_;       //!< the value notices given, each once
    std::vector<udb_notice> notices_;  //!< said by the server at creation, until taken
    int64_t position_ = 0;
    size_t page_position_ = 0;
    udb_relationships& relationships_;
    std::array<std::unique_ptr<sql_record>, sql_page_size> page_;
};

//! The whole result of one statement, fetched at once. Read only: append_record is an internal
//! error; prev() does nothing.
class sql_tmp_recordset : public udb_recordset {
public:
    //! Takes over the result and frees it after reading every row. REQUIRES: a non-null result
    //! (otherwise tk_mail_assertion).
    explicit sql_tmp_recordset(MYSQL_RES* result);
    ~sql_tmp_recordset() override;

    void append_record(const udb_record& record) override;
    udb_record* get_item() override;
    bool is_eof() override;
    void next() override;
    void prev() override;
    void reset() override;

private:
    void initialize(MYSQL_RES* result);

    size_t position_ = 0;
    std::vector<std::unique_ptr<sql_record>> records_;
};
