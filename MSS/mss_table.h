// odb_table and mss_table: one SQL Server table as a conversion source.
//
// Construction opens the table's rows, describes the columns into the schema and reads the row
// count (not when opened with udb_open_uncounted). A table of SQL Server 2005 or later comes with its catalogue
// description (mss_catalog_table): its rows are read with an explicit list of every column the catalogue lists ("SELECT
// [a], [b] FROM [owner].[table]"), hidden and computed columns included, and the description gives every column its
// native type, default, identity, collation, computed expression and comment, and the table its CHECK constraints,
// comment, keys, indexes and the foreign keys that reference it. An older server's table is read with "SELECT *" and
// refined from sp_columns (default value, identity flag, decimal precision and scale) and INFORMATION_SCHEMA.COLUMNS
// (the collation of text columns), and its keys come from the catalogue procedures. The rows are then read with the
// cursor of odb_recordset: reset() executes the SELECT, five rows are fetched at a time, and the table ends where its
// rows end (`rec_count` is read once and serves progress only). prev() steps back one record so that the duplicate-key
// retry gets the same record again.
//
// The table shares its database's connection; while its rows are being read no other statement
// may run on that connection (the driver cannot run two at once). Used by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mss_catalog.h"
#include "mss_table_names.h"
#include "odb_recordset.h"
#include "ole_ptr.h"
#include "udb_relationship.h"

//! One step of a statistics histogram: the rows whose key lies after the step before and
//! below `high_key`, and those equal to it.
struct mss_histogram_step {
    int64_t high_key = 0;
    double range_rows = 0;
    double equal_rows = 0;
};

//! Up to `count` - 1 increasing keys that part a key's rows into `count` runs of about as many
//! rows, from its histogram (a step's range rows spread evenly over its keys). The statistics
//! may be older than the rows: rows of the table (`rows`) past those the histogram counts are
//! taken to lie evenly above its last key, up to the greatest key now (`bounds.second`). Empty
//! when the histogram tells nothing.
std::vector<int64_t> mss_histogram_boundaries(const std::vector<mss_histogram_step>& steps,
                                              std::pair<int64_t, int64_t> bounds, double rows, size_t count);

class odb_table : public odb_recordset {
public:
    odb_session_ptr session;
    udb_relationships* relationships;  //!< the database's foreign keys; borrowed
    //! The database's table names, which the foreign keys use; borrowed. Null: keys name their
    //! tables by their bare catalogue names.
    const mss_table_names* table_names;

    //! The columns the rows are read with: "*" or a list of bracketed names.
    std::string select_list;
    //! The row count is read with COUNT_BIG (SQL Server 2000 and later), which counts past
    //! 2,147,483,647 rows; with COUNT for SQL Server 7.0.
    bool count_big = true;

    //! REQUIRES: `full_name` is "[table]" or "[owner].[table]" with "]" doubled inside;
    //! `relationships_target` (and `names`, when given) outlive the table; `columns` is "*" or
    //! a list of column names quoted with mss_engine::bracket_name.
    odb_table(const std::string& full_name, const odb_session_ptr& session_ptr, int32_t mode,
              udb_relationships* relationships_target, const mss_table_names* names = nullptr,
              std::string columns = "*", bool use_count_big = true);

    //! Number of rows now ("SELECT COUNT_BIG(*) FROM" the full name).
    int64_t get_records_cnt();
    //! Reads the primary key and indexes into `indexes`, and the foreign keys that reference the
    //! table into `relationships`, their tables named as `table_names` lists them. Rows of a key
    //! name already collected extend that key, except a row whose (referencing, referenced)
    //! column pair the key already holds: reading a table again adds no columns.
    void init_indexes(const std::string& table, const std::string& owner);

    //! "... WHERE [k] >= from AND [k] < below ORDER BY [k]" from the next reset on.
    bool read_in_key_order(const std::string& column, std::optional<int64_t> from = std::nullopt,
                           std::optional<int64_t> below = std::nullopt) override;
    //! "SELECT MIN([k]), MAX([k])": SQL Server answers both from the ends of an index on the key.
    std::optional<std::pair<int64_t, int64_t>> key_bounds(const std::string& column) override;
    //! From the histogram of the index's statistics (DBCC SHOW_STATISTICS ... WITH HISTOGRAM,
    //! SQL Server 2005 and later); empty when the server gives none (no statistics, no right to
    //! see them, an older server).
    std::vector<int64_t> key_boundaries(const std::string& column, const std::string& index,
                                        std::pair<int64_t, int64_t> bounds, size_t count) override;

protected:
    void internal_initialize();

private:
    //! The text the rows are read with; the rowset runs it at each restart.
    std::shared_ptr<std::string> statement_;
};

class mss_table : public odb_table {
public:
    //! With `described` (the catalogue's description of this table, which must outlive the
    //! construction) the table is read and described from it; without, from the catalogue
    //! procedures.
    //! The columns whose values this login reads masked (Dynamic Data Masking without UNMASK):
    //! a copy of them cannot be vouched for.
    std::vector<std::string> masked_columns;

    //! `use_count_big` false for SQL Server 7.0, which has no COUNT_BIG.
    mss_table(const std::string& full_name, const odb_session_ptr& session_ptr, int32_t mode,
              udb_relationships* relationships_target, const mss_table_names* names = nullptr,
              const mss_catalog_table* described = nullptr, bool use_count_big = true);

    //! What the catalogue says is not read as SQL Server holds it, or left out (hidden
    //! definitions, masked values, internal graph columns, ...; see mss_catalog), handed out once.
    std::vector<udb_notice> take_notices() override;

    //! "[a], [b], ..." of every column the catalogue lists, in column order; "*" without columns.
    static std::string select_list_of(const mss_catalog_table& described);
    //! Refines the schema, and fills checks, comment, indexes and the foreign keys that
    //! reference the table, from its catalogue description. A description whose columns differ
    //! from the rows' columns raises tk_exception (level 0); a foreign key already collected
    //! (the table read again) is not added twice.
    void init_from_catalog(const mss_catalog_table& described);

    //! (table, owner) of the full name, brackets removed and "]]" read as "]"; the owner is
    //! empty for "[table]". A name not in brackets raises tk_mail_assertion.
    std::pair<std::string, std::string> split_tab_name() const;
    static std::pair<std::string, std::string> split_full_name(const std::string& full_name);
    //! Refines the schema from sp_columns. A catalogue that describes fewer columns than the
    //! table's rows have raises tk_exception (level 0).
    void init_schema();
    //! Gives every text column (char, varchar, nchar, nvarchar, text, ntext) its collation from
    //! INFORMATION_SCHEMA.COLUMNS, one query for the table, the names as string literals. When
    //! the query fails (an old server, a login denied the view) the collations stay empty and
    //! the table is read all the same; a lost connection still raises odb_exception.
    void init_collations(const std::string& table, const std::string& owner);

    //! A column default as the server reports it, read.
    struct default_value {
        t_def_kind kind = t_def_kind::value;
        ole_variant value;  //!< kind value: the value (VT_EMPTY: no usable value)
        std::string text;   //!< the expression without its outer parentheses
    };
    //! Reads the server's default text of a column of variant type `type`: "((0))" and "('abc')"
    //! are values of that type, "(N'abc')" the text abc, "(NULL)" an explicit NULL, "(getdate())"
    //! and the other clock functions the current time, "(newid())" a new GUID, and any other
    //! expression ("(user_name())", "((1)+(2))") an expression the caller reports.
    static default_value read_default(uint16_t type, const std::string& default_text);
    //! Gives the column its default from the server's default text (read_default); a text
    //! value longer than its column becomes an expression, which the caller reports.
    static void apply_default(t_ftd& field, const std::string& default_text);

private:
    std::vector<udb_notice> notices_;
};
