/*
 * Builds the four schema rowsets in memory. Each derived constructor fills restriction positions,
 * then internal_initialize picks a fixed column layout and runs one or two ODBC catalogue calls
 * through odb_stmt_rowset. It reads every cell as text and copies the wanted source columns into
 * rows sized to that layout, leaving other positions as default cells. The finished
 * odb_memory_rowset becomes the recordset's rowset before initialize() runs, so the restrictions
 * must be set before internal_initialize is called.
 */
#include "odb_meta_data.h"

#include <span>

#include "odb_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// One column of a published layout; its index in the array is the column's 0-based position in the
// rowset.
struct layout_column {
    const char* name;
    uint16_t dbtype;
};

// clang-format off
constexpr layout_column tables_layout[] = {
    {"TABLE_CATALOG", DBTYPE_WSTR}, {"TABLE_SCHEMA", DBTYPE_WSTR}, {"TABLE_NAME", DBTYPE_WSTR},
    {"TABLE_TYPE", DBTYPE_WSTR},    {"TABLE_GUID", DBTYPE_GUID},   {"DESCRIPTION", DBTYPE_WSTR},
    {"TABLE_PROPID", DBTYPE_UI4},   {"DATE_CREATED", DBTYPE_DBTIMESTAMP}, {"DATE_MODIFIED", DBTYPE_DBTIMESTAMP},
};

constexpr layout_column primary_keys_layout[] = {
    {"TABLE_CATALOG", DBTYPE_WSTR}, {"TABLE_SCHEMA", DBTYPE_WSTR}, {"TABLE_NAME", DBTYPE_WSTR},
    {"COLUMN_NAME", DBTYPE_WSTR},   {"COLUMN_GUID", DBTYPE_GUID},  {"COLUMN_PROPID", DBTYPE_UI4},
    {"ORDINAL", DBTYPE_UI4},        {"PK_NAME", DBTYPE_WSTR},
};

constexpr layout_column foreign_keys_layout[] = {
    {"PK_TABLE_CATALOG", DBTYPE_WSTR}, {"PK_TABLE_SCHEMA", DBTYPE_WSTR}, {"PK_TABLE_NAME", DBTYPE_WSTR},
    {"PK_COLUMN_NAME", DBTYPE_WSTR},   {"PK_COLUMN_GUID", DBTYPE_GUID},  {"PK_COLUMN_PROPID", DBTYPE_UI4},
    {"FK_TABLE_CATALOG", DBTYPE_WSTR}, {"FK_TABLE_SCHEMA", DBTYPE_WSTR}, {"FK_TABLE_NAME", DBTYPE_WSTR},
    {"FK_COLUMN_NAME", DBTYPE_WSTR},   {"FK_COLUMN_GUID", DBTYPE_GUID},  {"FK_COLUMN_PROPID", DBTYPE_UI4},
    {"ORDINAL", DBTYPE_UI4},           {"UPDATE_RULE", DBTYPE_WSTR},     {"DELETE_RULE", DBTYPE_WSTR},
    {"PK_NAME", DBTYPE_WSTR},          {"FK_NAME", DBTYPE_WSTR},         {"DEFERRABILITY", DBTYPE_I2},
};

// 25 entries; indexes_rows writes positions 0 to 9, 16, 17 and 20 to 23, and the rest stay default
// cells.
constexpr layout_column indexes_layout[] = {
    {"TABLE_CATALOG", DBTYPE_WSTR}, {"TABLE_SCHEMA", DBTYPE_WSTR}, {"TABLE_NAME", DBTYPE_WSTR},
    {"INDEX_CATALOG", DBTYPE_WSTR}, {"INDEX_SCHEMA", DBTYPE_WSTR}, {"INDEX_NAME", DBTYPE_WSTR},
    {"PRIMARY_KEY", DBTYPE_BOOL},   {"UNIQUE", DBTYPE_BOOL},       {"CLUSTERED", DBTYPE_BOOL},
    {"TYPE", DBTYPE_UI2},           {"FILL_FACTOR", DBTYPE_I4},    {"INITIAL_SIZE", DBTYPE_I4},
    {"NULLS", DBTYPE_I4},           {"SORT_BOOKMARKS", DBTYPE_BOOL}, {"AUTO_UPDATE", DBTYPE_BOOL},
    {"NULL_COLLATION", DBTYPE_I4},  {"ORDINAL_POSITION", DBTYPE_UI4}, {"COLUMN_NAME", DBTYPE_WSTR},
    {"COLUMN_GUID", DBTYPE_GUID},   {"COLUMN_PROPID", DBTYPE_UI4}, {"COLLATION", DBTYPE_I2},
    {"CARDINALITY", DBTYPE_UI4},    {"PAGES", DBTYPE_I4},          {"FILTER_CONDITION", DBTYPE_WSTR},
    {"INTEGRATED", DBTYPE_BOOL},
};
// clang-format on

std::vector<odb_column_info> describe_layout(std::span<const layout_column> layout) {
    // Every column is described as nullable, with size 128 for DBTYPE_WSTR and 4 for any other
    // type, GUID and timestamp included.
    std::vector<odb_column_info> columns;
    for (const layout_column& entry : layout) {
        odb_column_info column;
        column.name = entry.name;
        column.flags = odb_column_nullable;
        column.dbtype = entry.dbtype;
        column.size = entry.dbtype == DBTYPE_WSTR ? 128 : 4;
        columns.push_back(std::move(column));
    }
    return columns;
}

using row = std::vector<odb_cell>;

// The cell is marked non-null explicitly; every value these rows carry is text, numbers and
// booleans included.
odb_cell text_cell(std::string text) {
    odb_cell cell;
    cell.is_null = false;
    cell.data = std::move(text);
    return cell;
}

// A boolean as the text "1" or "0".
odb_cell bool_cell(bool value) { return text_cell(value ? "1" : "0"); }

// A position past the end of a short driver row yields a shared default cell instead of an
// out-of-range access; being static, the reference stays valid for the caller.
const odb_cell& at(const row& source, size_t position) {
    static const odb_cell null_cell;
    return position < source.size() ? source[position] : null_cell;
}

// A null cell and an empty text both give an empty string, so callers comparing with != treat them
// alike.
std::string text_at(const row& source, size_t position) {
    const odb_cell& cell = at(source, position);
    return cell.is_null ? std::string() : cell.data;
}

// Every row of a catalogue result, every column as text.
std::vector<row> read_all(odb_rowset& rowset) {
    std::vector<row> rows;
    // Each row is sized from the rowset's column count, and every cell is read with
    // odb_read_kind::text.
    while (rowset.next_row()) {
        row values(rowset.columns.size());
        for (size_t column_idx = 0; column_idx < values.size(); ++column_idx)
            rowset.read_cell(column_idx, odb_read_kind::text, values[column_idx]);
        rows.push_back(std::move(values));
    }
    return rows;
}

// A wide argument of a catalogue function: null when the restriction is empty.
struct wide_arg {
    std::u16string text;
    bool present = false;
    // The pointer points into `text`, so the wide_arg must live until the call returns; the
    // runners capture copies and are mutable because pointer() is non-const. Without a
    // restriction, the driver gets a null pointer with length 0.
    SQLWCHAR* pointer() { return present ? reinterpret_cast<SQLWCHAR*>(text.data()) : nullptr; }
    SQLSMALLINT length() const { return present ? static_cast<SQLSMALLINT>(text.size()) : 0; }
};

// Only a VT_BSTR restricts; an empty variant or any other type leaves `present` false.
wide_arg restriction_arg(const ole_variant& restriction) {
    wide_arg arg;
    if (restriction.get_vartype() == VT_BSTR) {
        arg.text = tk_to_utf16(restriction.get_text());
        arg.present = true;
    }
    return arg;
}

// The runner receives the statement handle. A failing catalogue call raises an odb_exception
// through odb_check, which leaves the rowset being built unfinished.
std::vector<row> run_catalogue(const odb_session_ptr& session, odb_stmt_rowset::runner run) {
    odb_stmt_rowset rowset(session, std::move(run));
    return read_all(rowset);
}

// A code outside 0 to 3 is passed through unchanged; for example, "1" becomes "NO ACTION".
std::string rule_text(const std::string& code) {
    // The referential actions as sp_fkeys numbers them.
    if (code == "0") return "CASCADE";
    if (code == "1") return "NO ACTION";
    if (code == "2") return "SET NULL";
    if (code == "3") return "SET DEFAULT";
    return code;
}

// The type restriction is both sent to SQLTablesW and checked again on each row. The owner is
// never sent, so it is only filtered here.
std::vector<row> tables_rows(const odb_session_ptr& session, const std::vector<ole_variant>& restrictions) {
    // The owner is a name, but SQLTables takes patterns: every owner is asked for and the rows
    // of other owners are passed over here.
    wide_arg type = restriction_arg(restrictions[3]);
    std::vector<row> source = run_catalogue(session, [type](SQLHSTMT stmt) mutable {
        odb_check(SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, type.pointer(), type.length()), SQL_HANDLE_STMT,
                  stmt);
    });
    // sp_tables: 0 TABLE_QUALIFIER, 1 TABLE_OWNER, 2 TABLE_NAME, 3 TABLE_TYPE, 4 REMARKS
    std::string wanted_owner = restrictions[1].get_vartype() == VT_BSTR ? restrictions[1].get_text() : std::string();
    // The wanted type is the same text that went to the driver; the two filters compare exact,
    // case-sensitive text.
    std::string wanted_type = type.present ? restrictions[3].get_text() : std::string();
    std::vector<row> rows;
    for (const row& in : source) {
        if (!wanted_type.empty() && text_at(in, 3) != wanted_type) continue;
        // For example, with owner "dbo", a row whose TABLE_OWNER is "sales" is skipped; an empty
        // owner keeps rows of every owner.
        if (!wanted_owner.empty() && text_at(in, 1) != wanted_owner) continue;
        row out(std::size(tables_layout));
        out[0] = at(in, 0);
        out[1] = at(in, 1);
        out[2] = at(in, 2);
        out[3] = at(in, 3);
        // REMARKS moves to DESCRIPTION at 5, while TABLE_GUID (4) and TABLE_PROPID and the two
        // dates (6 to 8) stay default.
        out[5] = at(in, 4);
        rows.push_back(std::move(out));
    }
    return rows;
}

// This call is shared by primary_keys_rows and indexes_rows; the catalogue argument is always
// null.
std::vector<row> primary_key_source(const odb_session_ptr& session, const ole_variant& owner_value,
                                    const ole_variant& table_value) {
    wide_arg owner = restriction_arg(owner_value);
    wide_arg table = restriction_arg(table_value);
    return run_catalogue(session, [owner, table](SQLHSTMT stmt) mutable {
        odb_check(SQLPrimaryKeysW(stmt, nullptr, 0, owner.pointer(), owner.length(), table.pointer(), table.length()),
                  SQL_HANDLE_STMT, stmt);
    });
}

std::vector<row> primary_keys_rows(const odb_session_ptr& session, const std::vector<ole_variant>& restrictions) {
    // sp_pkeys: 0 TABLE_QUALIFIER, 1 TABLE_OWNER, 2 TABLE_NAME, 3 COLUMN_NAME, 4 KEY_SEQ, 5 PK_NAME
    std::vector<row> rows;
    for (const row& in : primary_key_source(session, restrictions[1], restrictions[2])) {
        row out(std::size(primary_keys_layout));
        // The first four source columns map one to one; KEY_SEQ goes to ORDINAL (6) and PK_NAME to
        // 7, leaving COLUMN_GUID and COLUMN_PROPID default.
        for (size_t position = 0; position < 4; ++position) out[position] = at(in, position);
        out[6] = at(in, 4);
        out[7] = at(in, 5);
        rows.push_back(std::move(out));
    }
    return rows;
}

std::vector<row> foreign_keys_rows(const odb_session_ptr& session, const std::vector<ole_variant>& restrictions) {
    wide_arg owner = restriction_arg(restrictions[1]);
    wide_arg table = restriction_arg(restrictions[2]);
    std::vector<row> source = run_catalogue(session, [owner, table](SQLHSTMT stmt) mutable {
        // The owner and table go into the primary-key argument pair and the foreign-key arguments
        // are null, so the rows are the keys of other tables that reference this one.
        odb_check(SQLForeignKeysW(stmt, nullptr, 0, owner.pointer(), owner.length(), table.pointer(), table.length(),
                                  nullptr, 0, nullptr, 0, nullptr, 0),
                  SQL_HANDLE_STMT, stmt);
    });
    // sp_fkeys: 0 PKTABLE_QUALIFIER, 1 PKTABLE_OWNER, 2 PKTABLE_NAME, 3 PKCOLUMN_NAME,
    // 4 FKTABLE_QUALIFIER, 5 FKTABLE_OWNER, 6 FKTABLE_NAME, 7 FKCOLUMN_NAME, 8 KEY_SEQ,
    // 9 UPDATE_RULE, 10 DELETE_RULE, 11 FK_NAME, 12 PK_NAME, 13 DEFERRABILITY
    std::vector<row> rows;
    for (const row& in : source) {
        row out(std::size(foreign_keys_layout));
        for (size_t position = 0; position < 4; ++position) out[position] = at(in, position);
        // The source FK columns 4 to 7 shift to 6 to 9 because the layout puts PK_COLUMN_GUID and
        // PK_COLUMN_PROPID at 4 and 5; KEY_SEQ then lands at ORDINAL (12).
        out[6] = at(in, 4);
        out[7] = at(in, 5);
        out[8] = at(in, 6);
        out[9] = at(in, 7);
        out[12] = at(in, 8);
        // A null rule stays a default cell; any other value goes through rule_text, so "0" becomes
        // "CASCADE".
        if (!at(in, 9).is_null) out[13] = text_cell(rule_text(text_at(in, 9)));
        if (!at(in, 10).is_null) out[14] = text_cell(rule_text(text_at(in, 10)));
        // The source gives FK_NAME (11) before PK_NAME (12), while the layout puts PK_NAME at 15
        // and FK_NAME at 16, so they cross here.
        out[15] = at(in, 12);
        out[16] = at(in, 11);
        out[17] = at(in, 13);
        rows.push_back(std::move(out));
    }
    return rows;
}

std::vector<row> indexes_rows(const odb_session_ptr& session, const std::vector<ole_variant>& restrictions) {
    // The statistics rows do not say which index is the primary key: the key's name does.
    std::string key_name;
    // The table restriction for indexes sits at position 4, not 2 as in the other schemas.
    std::vector<row> keys = primary_key_source(session, restrictions[1], restrictions[4]);
    // PK_NAME is read from the first key row, since every row of one key carries the same name. It
    // stays empty when the table has no primary key, and then no index is marked PRIMARY_KEY.
    if (!keys.empty()) key_name = text_at(keys.front(), 5);

    wide_arg owner = restriction_arg(restrictions[1]);
    wide_arg table = restriction_arg(restrictions[4]);
    std::vector<row> source = run_catalogue(session, [owner, table](SQLHSTMT stmt) mutable {
        odb_check(SQLStatisticsW(stmt, nullptr, 0, owner.pointer(), owner.length(), table.pointer(), table.length(),
                                 SQL_INDEX_ALL, SQL_QUICK),
                  SQL_HANDLE_STMT, stmt);
    });
    // sp_statistics: 0 TABLE_QUALIFIER, 1 TABLE_OWNER, 2 TABLE_NAME, 3 NON_UNIQUE,
    // 4 INDEX_QUALIFIER, 5 INDEX_NAME, 6 TYPE, 7 SEQ_IN_INDEX, 8 COLUMN_NAME, 9 COLLATION,
    // 10 CARDINALITY, 11 PAGES, 12 FILTER_CONDITION
    std::vector<row> rows;
    for (const row& in : source) {
        std::string index_name = text_at(in, 5);
        std::string index_type = text_at(in, 6);
        // A row with a null INDEX_NAME or TYPE "0" (SQL_TABLE_STAT in ODBC) describes the table,
        // not an index.
        if (at(in, 5).is_null || index_type == "0") continue;  // the table statistics row
        row out(std::size(indexes_layout));
        out[0] = at(in, 0);
        out[1] = at(in, 1);
        out[2] = at(in, 2);
        // INDEX_CATALOG and INDEX_SCHEMA repeat the table's qualifier and owner.
        out[3] = at(in, 0);
        out[4] = at(in, 1);
        out[5] = at(in, 5);
        // Index names are compared case-insensitively; with an empty key name, the result is
        // always false.
        out[6] = bool_cell(!key_name.empty() && tk_iequal(index_name, key_name));
        // NON_UNIQUE "0" means unique, so UNIQUE is "1" for that row.
        out[7] = bool_cell(text_at(in, 3) == "0");
        // ODBC's TYPE 1 is SQL_INDEX_CLUSTERED; the other index types give "0".
        out[8] = bool_cell(index_type == "1");
        // Every index row gets the same TYPE text "1".
        out[9] = text_cell("1");
        out[16] = at(in, 7);
        out[17] = at(in, 8);
        std::string collation = text_at(in, 9);
        // "D" gives 2 and any other non-empty code, such as "A", gives 1; a null or empty
        // collation leaves position 20 a default cell.
        if (!collation.empty()) out[20] = text_cell(collation == "D" ? "2" : "1");
        out[21] = at(in, 10);
        out[22] = at(in, 11);
        out[23] = at(in, 12);
        rows.push_back(std::move(out));
    }
    return rows;
}

// Empty text gives an empty variant, which restriction_arg then treats as no restriction.
ole_variant restriction_value(const std::string& text) { return text.empty() ? ole_variant() : ole_variant(text); }

}  // namespace

// The restriction vector starts with restriction_count empty variants; each derived class passes a
// count above the highest position its schema reads.
odb_meta_data::odb_meta_data(const odb_session_ptr& session_ptr, size_t restriction_count)
    : odb_recordset(std::string()), restrictions(restriction_count), session(session_ptr) {
    trace(1, "odb_meta_data::ctor");
    TK_MAIL_ASSERT(!session.empty());
}

// The columns and rows are built first and moved into `rowset` only afterwards, so an exception
// from a catalogue call leaves `rowset` unassigned and skips initialize().
void odb_meta_data::internal_initialize(odb_schema schema) {
    trace(1, "odb_meta_data::internal_initialize");
    auto memory = std::make_unique<odb_memory_rowset>();
    switch (schema) {
        case odb_schema::tables:
            memory->columns = describe_layout(tables_layout);
            memory->rows = tables_rows(session, restrictions);
            break;
        case odb_schema::primary_keys:
            memory->columns = describe_layout(primary_keys_layout);
            memory->rows = primary_keys_rows(session, restrictions);
            break;
        case odb_schema::foreign_keys:
            memory->columns = describe_layout(foreign_keys_layout);
            memory->rows = foreign_keys_rows(session, restrictions);
            break;
        case odb_schema::indexes:
            memory->columns = describe_layout(indexes_layout);
            memory->rows = indexes_rows(session, restrictions);
            break;
    }
    rowset = std::move(memory);
    initialize();
}

// TABLE_TYPE is fixed to "TABLE", and the owner restricts only when it is not empty.
odb_tl_meta_data::odb_tl_meta_data(const odb_session_ptr& session_ptr, const std::string&, const std::string& owner)
    : odb_meta_data(session_ptr, 4) {
    trace(1, "odb_tl_meta_data::ctor");
    restrictions[1] = restriction_value(owner);
    restrictions[3] = ole_variant("TABLE");
    internal_initialize(odb_schema::tables);
}

// Position 1 holds the owner and position 2 the table.
odb_pk_meta_data::odb_pk_meta_data(const odb_session_ptr& session_ptr, const std::string& table,
                                   const std::string& owner)
    : odb_meta_data(session_ptr, 3) {
    trace(1, "odb_pk_meta_data::ctor(%s)", table.c_str());
    restrictions[1] = restriction_value(owner);
    restrictions[2] = ole_variant(table);
    internal_initialize(odb_schema::primary_keys);
}

// Only positions 1 and 2 are read; the other four stay empty.
odb_fk_meta_data::odb_fk_meta_data(const odb_session_ptr& session_ptr, const std::string& table,
                                   const std::string& owner)
    : odb_meta_data(session_ptr, 6) {
    trace(1, "odb_fk_meta_data::ctor(%s)", table.c_str());
    restrictions[1] = restriction_value(owner);
    restrictions[2] = ole_variant(table);
    internal_initialize(odb_schema::foreign_keys);
}

// The table goes to position 4, where indexes_rows reads it for both catalogue calls.
odb_id_meta_data::odb_id_meta_data(const odb_session_ptr& session_ptr, const std::string& table,
                                   const std::string& owner)
    : odb_meta_data(session_ptr, 5) {
    trace(1, "odb_id_meta_data::ctor(%s)", table.c_str());
    restrictions[1] = restriction_value(owner);
    restrictions[4] = ole_variant(table);
    internal_initialize(odb_schema::indexes);
}
