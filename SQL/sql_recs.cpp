/*
 * Reads MySQL tables page by page and writes rows into them. sql_limited_query runs one SELECT
 * with a LIMIT and turns its stored rows into sql_records. sql_recordset uses it to learn a
 * table's columns and to move a cursor over a page of sql_page_size rows, reloading the page when
 * the cursor leaves it; it also reads defaults, generated expressions, indexes and foreign keys.
 * Rows are written one at a time as INSERTs, or in batches as LOAD DATA LOCAL text (prepared ahead
 * by a reading thread when possible) or as multi-row INSERTs within the server's packet limit,
 * inside one transaction. sql_tmp_recordset holds every row of one result in memory and is
 * read-only.
 */
#include "sql_recs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "sql_answer.h"
#include "sql_db.h"
#include "sql_engine.h"
#include "sql_exception.h"
#include "sql_fk.h"
#include "sql_load.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"

namespace {

// Column flags of the client protocol.
constexpr unsigned int flag_not_null = 1;
constexpr unsigned int flag_auto_increment = 512;
// The character set number of binary strings (BINARY, VARBINARY, BLOB).
constexpr unsigned int charset_binary = 63;

// Lets a unique_ptr free a client-library result with mysql_free_result when it goes out of scope.
struct result_deleter {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using result_ptr = std::unique_ptr<MYSQL_RES, result_deleter>;

// The character and BLOB/TEXT types, whose reported length column_size turns from bytes into
// characters.
bool is_text_type(int mysql_type) {
    return mysql_type == MYSQL_TYPE_VARCHAR || mysql_type == MYSQL_TYPE_VAR_STRING || mysql_type == MYSQL_TYPE_STRING ||
           (mysql_type >= sql_type_tiny_blob && mysql_type <= sql_type_blob);
}

// Column lengths of text columns are reported in bytes (characters times the widest character
// of the column's character set); descriptors count characters.
// A LONGTEXT or LONGBLOB column is what an unlimited column (size 0) was created as, and reads
// back as size 0 so that a merge compares it with its source as unlimited.
uint32_t column_size(const MYSQL_FIELD& field) {
    unsigned long length = field.length;
    if (field.type >= sql_type_tiny_blob && field.type <= sql_type_blob && length >= 0xFFFFFFFFul) return 0;
    // For example a VARCHAR(50) in a character set whose char_maxlen is 4 reports length 200 and
    // reads back as 50. Binary strings and columns that report no character set keep their byte
    // count.
    if (is_text_type(field.type) && field.charsetnr != charset_binary && field.charsetnr != 0) {
        if (const MARIADB_CHARSET_INFO* charset = mariadb_get_charset_by_nr(field.charsetnr);
            charset && charset->char_maxlen > 1)
            length /= charset->char_maxlen;
    }
    // A length past 32 bits is clamped to 0xFFFFFFFF rather than wrapped.
    return length > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

// A position past the row's last cell gives an empty text, so a short row of a SHOW statement
// reads as empty instead of failing.
std::string cell_text(const udb_record& record, size_t position) {
    if (position >= record.size()) return std::string();
    return record[position].to_string();
}

}  // namespace

// --- sql_limited_query ----------------------------------------------------------------------

sql_limited_query::sql_limited_query(MYSQL* connection, const std::string& quoted_table, uint64_t offset,
                                     uint64_t count)
    : connection_(connection) {
    trace(1, "sql_database::sql_limited_query::sql_limited_query");
    // 64 bytes hold " LIMIT ", two numbers of at most 20 digits, the comma and the terminating
    // NUL.
    char limit[64];
    std::snprintf(limit, sizeof limit, " LIMIT %llu,%llu", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(count));
    const std::string statement = "SELECT * FROM " + quoted_table + limit;
    sql_answer_scope answer;  // the statement and its rows
    if (mysql_real_query(connection_, statement.data(), statement.size()) != 0) throw sql_exception(connection_);
    // mysql_store_result reads all rows of the page into client memory before returning; a null
    // result throws with the connection's error.
    result_ = mysql_store_result(connection_);
    if (!result_) throw sql_exception(connection_);
}

sql_limited_query::~sql_limited_query() {
    if (result_) mysql_free_result(result_);
}

unsigned int sql_limited_query::field_count() const { return mysql_num_fields(result_); }

const MYSQL_FIELD* sql_limited_query::fields() const { return mysql_fetch_fields(result_); }

// Every slot is cleared first, so the slots after the last row fetched stay null; is_eof relies on
// such a null slot to end the table. Returns the count stored, at most the page's size.
size_t sql_limited_query::store_to(std::array<std::unique_ptr<sql_record>, sql_page_size>& page) {
    trace(1, "sql_database::sql_limited_query::store_to");
    for (auto& slot : page) slot.reset();
    const unsigned int count = field_count();
    const MYSQL_FIELD* columns = fields();
    size_t stored = 0;
    while (stored < page.size()) {
        MYSQL_ROW row = mysql_fetch_row(result_);
        if (!row) break;
        // mysql_fetch_lengths gives the lengths of the row just fetched, so it is called once per
        // row.
        page[stored++] = std::make_unique<sql_record>(row, mysql_fetch_lengths(result_), columns, count);
    }
    return stored;
}

// --- sql_recordset --------------------------------------------------------------------------

sql_recordset::sql_recordset(sql_database& database, const std::string& name, udb_relationships& relationships)
    : udb_recordset(name, true), database_(database), relationships_(relationships) {
    trace(2, "sql_recordset::sql_recordset");
    // This constructor reads the table's description and first page from the server; the plan
    // constructor only copies a planned schema, indexes and comment and reads nothing.
    initialize();
}

sql_recordset::sql_recordset(sql_database& database, const udb_table_plan& plan)
    : udb_recordset(plan.name, true), database_(database), relationships_(database.relationships) {
    trace(2, "sql_recordset::sql_recordset(plan)");
    // Each column is copied, so the recordset's schema does not point into the plan.
    for (const t_ftd* field : plan.schema) schema.push_back(std::make_unique<t_ftd>(*field));
    indexes = plan.indexes;
    comment = plan.comment;
}

sql_recordset::~sql_recordset() = default;

std::string sql_recordset::quoted_name() const { return database_.dialect().quote_name(name); }

sql_insert_builder& sql_recordset::inserts() {
    // Built on first use from the schema as it then stands; every later insert and load text
    // reuses the same builder.
    if (!inserts_) inserts_ = std::make_unique<sql_insert_builder>(database_.dialect(), name, schema);
    return *inserts_;
}

void sql_recordset::initialize() {
    trace(1, "sql_recordset::initialize");
    for (auto& slot : page_) slot.reset();
    position_ = 0;
    page_position_ = 0;
    // The row count is taken once here; is_eof stops at it even if the table later holds more
    // rows.
    rec_count = get_rec_count();
    trace(1, "get_rec_count returns %lld", static_cast<long long>(rec_count));

    // The first page serves twice: its column descriptions build the schema, then its rows fill
    // page_.
    sql_limited_query first_page(database_.connection(), quoted_name(), 0, sql_page_size);
    read_columns(first_page);
    first_page.store_to(page_);

    // read_defaults must follow read_columns: it pairs SHOW COLUMNS rows with schema entries by
    // position, and it marks generated columns with "?" for read_generated to replace.
    read_defaults();
    // The information_schema query runs only when SHOW COLUMNS found a generated column.
    if (std::any_of(schema.begin(), schema.end(), [](const t_ftd* field) { return !field->computed.empty(); }))
        read_generated();
    read_indexes();
    // Foreign keys are read only from servers of version 3.23.44 on.
    if (database_.dialect().version >= sql_ver_3_23_44) read_foreign_keys();
}

void sql_recordset::read_columns(const sql_limited_query& query) {
    const unsigned int count = query.field_count();
    const MYSQL_FIELD* columns = query.fields();
    for (unsigned int column = 0; column < count; ++column) {
        const MYSQL_FIELD& field = columns[column];
        const std::string field_name(field.name, field.name_length);
        trace(2, "GOT FIELD: name=%s, type=%d, size=%d", field_name.c_str(), static_cast<int>(field.type),
              static_cast<int>(field.length));
        const unsigned int flags = sql_effective_flags(field);
        uint16_t vartype = get_variant_type(field.type, flags);
        uint32_t size = column_size(field);
        // reserved is set per type: 1 for DATETIME and TIMESTAMP, 2 for DATE, 3 for TIME, 2 for an
        // unsigned and 1 for a signed BIGINT, and precision with scale for decimals below; every
        // other type keeps 0.
        uint32_t reserved = 0;
        switch (field.type) {
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP: reserved = 1; break;
            case MYSQL_TYPE_DATE: reserved = 2; break;
            case MYSQL_TYPE_TIME: reserved = 3; break;
            case MYSQL_TYPE_LONGLONG: reserved = (flags & sql_flag_unsigned) ? 2 : 1; break;
            case MYSQL_TYPE_BIT:
                // A BIT(1) column is what a boolean column was created as.
                if (field.length == 1) vartype = VT_BOOL;
                break;
            default: break;
        }
        // A column whose variant type is binary but whose effective flags lack the binary flag is
        // a TEXT column, and reads as a string.
        if (is_binary_type(vartype) && !(flags & sql_flag_binary)) {
            trace(2, "Change type from BLOB to TEXT");
            vartype = VT_BSTR;
        }
        if (field.type == MYSQL_TYPE_DECIMAL || field.type == MYSQL_TYPE_NEWDECIMAL) {
            trace(1, "Scale/precision: (%d,%d)", static_cast<int>(field.decimals), static_cast<int>(field.length));
            // The display length holds the sign (not for unsigned columns) and the decimal point.
            long precision = static_cast<long>(field.length) - (field.decimals ? 2 : 1);
            if (flags & sql_flag_unsigned) ++precision;
            if (precision < 0) precision = 0;
            vartype = VT_DECIMAL;
            // Precision goes above the low byte and scale into it: DECIMAL(10,2) gives (10 << 8) |
            // 2 = 2562.
            reserved = (static_cast<uint32_t>(precision) << 8) | (field.decimals & 0xFF);
        }
        // Not-null and auto-increment are read from the server's raw flags, not from the effective
        // ones.
        auto& column_field = schema.push_back(
            std::make_unique<t_ftd>(size, field_name, vartype, (field.flags & flag_not_null) != 0,
                                    (field.flags & flag_auto_increment) != 0, ole_variant(), reserved));
        // A column with a fraction of a second takes values with as many digits: a DATETIME(3) as
        // what a datetime column became, any other as a datetime2 or time one.
        if (vartype == VT_DATE && field.decimals >= 1 && field.decimals <= 6) {
            if (field.type == MYSQL_TYPE_TIME)
                column_field.native_type = "time";
            else
                column_field.native_type = field.decimals == 3 ? "datetime" : "datetime2";
            column_field.time_digits = static_cast<uint8_t>(field.decimals);
        }
    }
}

void sql_recordset::read_defaults() {
    // SHOW COLUMNS lists the columns in table order, the same order the SELECT * descriptions gave
    // the schema; a null answer leaves every default unread.
    auto columns = database_.query("SHOW COLUMNS FROM " + quoted_name());
    if (!columns) return;
    size_t column = 0;
    for (columns->reset(); !columns->is_eof() && column < schema.size(); columns->next(), ++column) {
        const udb_record* row = columns->get_item();
        // A row with fewer than two cells is skipped, yet the column index still advances in the
        // loop header, keeping the pairing by position.
        if (!row || row->size() < 2) continue;
        t_ftd& field = schema[column];
        // A generated column ("VIRTUAL GENERATED", "STORED GENERATED") takes no values: its
        // expression marks it (read below).
        if (cell_text(*row, row->size() - 1).find("GENERATED") != std::string::npos) {
            field.computed = "?";
            continue;
        }
        // The second to last cell is the Default of SHOW COLUMNS.
        const std::string text = cell_text(*row, row->size() - 2);
        trace(2, "Got default value: %s", text.c_str());
        // An empty default on a nullable column is taken as no default: def_value stays as it was.
        if (!field.b_not_null && text.empty()) continue;
        trace(2, "Default value's type: %08X", field.vartype);
        // A missing or all-zero date default makes the column nullable with no default, instead of
        // parsing the zero date.
        if (field.vartype == VT_DATE && (text.empty() || text == "0000-00-00" || text == "0000-00-00 00:00:00")) {
            field.b_not_null = false;
            field.def_value.clear();
            continue;
        }
        // A quoted type is read from the text as a string variant; any other type is parsed into
        // its own variant type.
        const uint16_t type = ole_variant::is_quoted_type(field.vartype) ? uint16_t(VT_BSTR) : field.vartype;
        field.def_value = get_variant(type, text.data(), text.size());
    }
}

void sql_recordset::read_generated() {
    // Asks for the expressions of the current database's columns of this table; only columns that
    // read_defaults marked take one.
    auto rows = database_.query(
        "SELECT COLUMN_NAME, GENERATION_EXPRESSION FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = '" +
        sql_escape_text(name) + "'");
    if (!rows) return;
    for (rows->reset(); !rows->is_eof(); rows->next()) {
        const udb_record* row = rows->get_item();
        if (!row || row->size() < 2) continue;
        const std::string column = cell_text(*row, 0);
        for (t_ftd* field : schema)
            if (field->name == column && !field->computed.empty()) field->computed = cell_text(*row, 1);
    }
}

void sql_recordset::read_indexes() {
    auto rows = database_.query("SHOW INDEX FROM " + quoted_name());
    if (!rows) return;
    for (rows->reset(); !rows->is_eof(); rows->next()) {
        const udb_record* row = rows->get_item();
        if (!row || row->size() < 5) continue;
        // SHOW INDEX gives one row per column of each index: Non_unique in cell 1 (where "0" means
        // unique), Key_name in cell 2 and Column_name in cell 4.
        const bool unique = cell_text(*row, 1) == "0";
        const std::string key_name = cell_text(*row, 2);
        const bool primary = key_name == "PRIMARY";
        const std::string column = cell_text(*row, 4);
        trace(2, "Got index '%s' (primary=%d, unique=%d)", key_name.c_str(), primary ? 1 : 0, unique ? 1 : 0);
        // When is_acceptable_name accepts the key name, a new index starts with this column;
        // otherwise the column is appended to the index of that name, so the rows of a
        // multi-column index build one index in the order they come.
        if (indexes.is_acceptable_name(key_name))
            add_index(udb_index(key_name, unique, primary, {column}));
        else
            indexes.get_index(key_name).fields.push_back(column);
    }
}

void sql_recordset::read_foreign_keys() {
    const sql_dialect& engine = database_.dialect();
    if (engine.version >= sql_ver_5_0_0) {
        // The table comment no longer lists the foreign keys: the catalogue has them.
        sql_read_foreign_keys(database_, name, relationships_);
        return;
    }
    // Older servers give the foreign keys in the table comment, the last cell of SHOW TABLE
    // STATUS, which sql_fk_parser reads into relationships_.
    const std::string statement =
        "SHOW TABLE STATUS FROM " + engine.quote_name(database_.name) + "LIKE '" + get_safe_name_for_dump(name) + "'";
    auto rows = database_.query(statement);
    if (!rows) return;
    for (rows->reset(); !rows->is_eof(); rows->next()) {
        const udb_record* row = rows->get_item();
        // "_" and "%" of the name are wildcards of LIKE: only the table's own row counts.
        if (!row || row->size() == 0 || cell_text(*row, 0) != name) continue;
        sql_fk_parser parser(name, cell_text(*row, row->size() - 1));
        parser.do_parse(relationships_);
    }
}

// A null answer fails the assertion; an empty answer or an empty row counts as 0 rows, and atoll
// gives 0 for a text that is no number.
int64_t sql_recordset::get_rec_count() {
    trace(2, "sql_recordset::get_rec_count");
    auto rows = database_.query("SELECT COUNT(*) FROM " + quoted_name());
    TK_MAIL_ASSERT(rows);
    rows->reset();
    if (rows->is_eof()) return 0;
    const udb_record* row = rows->get_item();
    if (!row || row->size() == 0) return 0;
    return std::atoll((*row)[0].to_string().c_str());
}

// With as many fields as the schema, the cached builder makes the statement; otherwise columns are
// matched by name, and generated columns are left out for the server to fill.
void sql_recordset::append_record(const udb_record& record) {
    trace(1, "sql_recordset::append_record");
    static const char* const structure_error =
        "The structure of data source does not conform to the destination table. For more information see "
        "Troubleshooting article of the product documentation.";
    const sql_dialect& engine = database_.dialect();
    const size_t schema_size = schema.size();
    const size_t record_size = record.size();
    std::string statement;
    if (schema_size == record_size) {
        trace(1, "Sizes of schema and record are equal");
        statement = inserts().insert(record);
    } else {
        statement = "INSERT INTO " + quoted_name();
        std::string names;
        std::string values;
        auto add = [&](const t_ftd& column, const udb_field& value) {
            if (!names.empty()) {
                names += ", ";
                values += ", ";
            }
            names += engine.quote_name(column.name);
            sql_append_literal(values, value, column, &engine, nullptr);
        };
        // A longer record must hold every schema column by name and its extra fields are dropped;
        // a shorter record must have each of its fields in the schema, and the schema columns it
        // lacks are left to the server's defaults.
        if (schema_size < record_size) {
            trace(1, "Size of schema is less than size of record");
            for (const t_ftd* column : schema) {
                if (!column->computed.empty()) continue;  // the server computes it
                if (!record.find_field(column->name)) {
                    trace(1, "Field %s not found", column->name.c_str());
                    throw tk_exception(structure_error, 0);
                }
                add(*column, record.get_field(column->name));
            }
        } else {
            trace(1, "Size of record is less than size of schema");
            for (const auto& value : record.fields) {
                if (!schema.find_field(value->name)) {
                    trace(1, "Field %s not found", value->name.c_str());
                    throw tk_exception(structure_error, 0);
                }
                const t_ftd& column = schema.get_field(value->name);
                if (column.computed.empty()) add(column, *value);
            }
        }
        statement += "(" + names + ") VALUES( " + values + ")";
    }
    // A statement larger than the server accepts would be refused (or the connection dropped);
    // the row is reported instead, and no value is ever shortened to fit.
    const uint64_t limit = database_.max_statement_size();
    // The +1 leaves a byte beyond the statement's text: with a limit of 1048576, a statement of
    // 1048576 bytes is already reported.
    if (limit != 0 && statement.size() + 1 > limit) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "The row is too large for the MySQL server: its INSERT statement into table '%s' has %llu "
                      "bytes, more than the server's max_allowed_packet of %llu bytes. Raise max_allowed_packet "
                      "on the server to convert this row.",
                      name.c_str(), static_cast<unsigned long long>(statement.size()),
                      static_cast<unsigned long long>(limit));
        trace(3, "%s", text);
        tk_exception error(text, 0);
        // The too_large class lets a caller tell an oversize row from other failures.
        error.error_class = tk_error_class::too_large;
        throw error;
    }
    trace(2, "Run SQL query: %s\n", statement.c_str());
    database_.execute(statement);
    // Counted before the warning check: a row that drew a warning is in the table and stays
    // counted though an error follows.
    ++rec_count;
    // The row is in; what the server changed on the way is that row's error.
    if (std::optional<sql_exception> warning = database_.take_warning()) throw *warning;
}

bool sql_recordset::append_batch(const udb_batch& batch) {
    trace(1, "sql_recordset::append_batch(%zu rows)", batch.size());
    // An empty batch succeeds with nothing sent; a row whose field count differs from the schema
    // refuses the whole batch before anything is sent.
    if (batch.empty()) return true;
    for (const auto& row : batch.rows)
        if (row->size() != schema.size()) return false;
    try {
        if (!write_batch(batch)) return false;
    } catch (const tk_exception& error) {
        // The loss of the server, or of the table itself, is no refusal of these rows.
        if (error.error_class == tk_error_class::connection_lost) throw;
        if (error.error_class == tk_error_class::table_unusable) {
            database_.rollback();
            throw;
        }
        // Any other tk_exception rolls the transaction back and refuses the batch, so the caller
        // can write its rows another way.
        trace(2, "The batch was refused: %s", error.message.c_str());
        database_.rollback();
        return false;
    }
    // The count grows only once write_batch has committed the batch.
    rec_count += static_cast<int64_t>(batch.size());
    return true;
}

// Single-row appends between these two run in one transaction on this connection; COMMIT must
// follow BEGIN.
void sql_recordset::begin_single_rows() { database_.execute("BEGIN"); }

void sql_recordset::end_single_rows() { database_.execute("COMMIT"); }

// Runs on the reading thread. The acquire load pairs with the release store in write_batch, so
// ahead_ is fully built when the flag is seen. The text comes from ahead_, a builder over its own
// copies of the columns, and its notices travel with the batch.
void sql_recordset::prepare_batch(udb_batch& batch) {
    if (!ahead_on_.load(std::memory_order_acquire)) return;
    try {
        if (ahead_->load_text(batch, batch.text)) {
            batch.text_notices = ahead_->take_notices(true);
            return;
        }
    } catch (...) {
        // The writer meets the same value in its own way, and says what is wrong with it.
    }
    // An empty text makes write_batch build the text itself; ahead_'s notices for this batch are
    // dropped.
    batch.text.clear();
    ahead_->take_notices(true);
}

bool sql_recordset::write_batch(const udb_batch& batch) {
    // The LOAD DATA path: the text is the one prepare_batch filled, or one built now by inserts()
    // into batch_text_. When no text can be made, the INSERT path below runs instead.
    if (database_.local_load_available()) {
        if (!ahead_) {
            // From the next batch on, the reading thread makes the text while this one sends.
            for (const t_ftd* column : schema) ahead_columns_.push_back(std::make_unique<t_ftd>(*column));
            ahead_ = std::make_unique<sql_insert_builder>(database_.dialect(), name, ahead_columns_);
            ahead_on_.store(true, std::memory_order_release);
        }
        const bool prepared = !batch.text.empty();
        std::string& own_text = batch_text_;  // kept between batches: no new memory for each
        if (prepared || inserts().load_text(batch, own_text)) {
            const std::string& text = prepared ? batch.text : own_text;
            // The load statement is made once and reused for every batch.
            if (load_statement_.empty()) load_statement_ = inserts().load_statement();
            database_.execute("BEGIN");
            try {
                trace(2, "Run SQL query: %s (%zu rows)\n", load_statement_.c_str(), batch.size());
                // The hook sees the statement before it runs.
                if (database_.statement_hook) database_.statement_hook(load_statement_);
                sql_load_rows(database_.connection(), load_statement_, text);
                own_text.clear();
            } catch (const sql_exception& error) {
                database_.rollback();
                if (error.mysql_errno_value != 1148) throw;  // a server that refuses LOCAL: INSERT from now on
                database_.local_load_refused();
                // The reading thread stops preparing text, and the same batch is written once more
                // from the start.
                ahead_on_.store(false, std::memory_order_relaxed);
                return write_batch(batch);
            }
            // A warning (a duplicate key LOAD DATA skipped, a value changed): the rows go one by one.
            if (database_.has_warnings()) {
                database_.rollback();
                return false;
            }
            database_.execute("COMMIT");
            // Notices of a prepared text are said only once its rows are committed; text built by
            // inserts() reports through take_notices.
            if (prepared)
                for (const udb_notice& notice : batch.text_notices) say(notice);
            return true;
        }
    }
    // For example with a limit of 4194304, a statement grows to at most min(statement_budget,
    // 4193280) bytes; a limit of 1024 or less is used as it is, and a limit of 0 leaves
    // statement_budget alone.
    const uint64_t limit = database_.max_statement_size();
    // A statement stays below the server's packet limit (with room for the protocol's header).
    const size_t budget =
        limit != 0 ? std::min<uint64_t>(statement_budget, limit > 1024 ? limit - 1024 : limit) : statement_budget;
    sql_insert_builder& builder = inserts();
    database_.execute("BEGIN");
    std::string& statement = batch_text_;  // kept between batches: no new memory for each
    statement.clear();
    std::string values;
    size_t rows_in_statement = 0;
    auto send = [&] {
        trace(2, "Run SQL query: %.*s\n", 200, statement.c_str());
        database_.execute(statement);
        statement.clear();
        rows_in_statement = 0;
        return !database_.has_warnings();
    };
    for (const auto& row : batch.rows) {
        values.clear();
        builder.append_values(values, *row);
        // The statement is sent before the row that would carry it past the budget, comma and
        // extra byte included; a warning on any statement refuses the whole batch.
        if (rows_in_statement > 0 && statement.size() + 1 + values.size() + 1 > budget && !send()) {
            database_.rollback();
            return false;
        }
        // Each statement starts with the builder's head, and later rows follow after a comma.
        if (rows_in_statement == 0)
            statement = builder.head();
        else
            statement += ',';
        statement += values;
        ++rows_in_statement;
        // One row alone over the server's limit: it is reported when written alone.
        if (limit != 0 && statement.size() + 1 > limit) {
            database_.rollback();
            return false;
        }
    }
    // The last, partly filled statement is sent the same way.
    if (rows_in_statement > 0 && !send()) {
        database_.rollback();
        return false;
    }
    // A refused commit has rolled the transaction back: the rows go one by one.
    database_.execute("COMMIT");
    return true;
}

std::string sql_recordset::row_statement(const udb_record& record) {
    // Empty when the record's field count differs from the schema's: only full rows get a
    // statement from the cached builder.
    return record.size() == schema.size() ? inserts().insert(record) : std::string();
}

void sql_recordset::say(const udb_notice& notice) {
    // A notice is kept once per pair of object and text, joined by a newline, in the order first
    // said.
    if (said_.insert(notice.object + '\n' + notice.text).second) notices_.push_back(notice);
}

std::vector<udb_notice> sql_recordset::take_notices() {
    // The builder's notices are gathered first; ahead_'s reach the recordset only through the
    // batches it prepared.
    if (inserts_)
        for (const udb_notice& notice : inserts_->take_notices()) say(notice);
    std::vector<udb_notice> taken;
    taken.swap(notices_);
    return taken;
}

void sql_recordset::load_page(uint64_t offset) {
    // Each page is one new SELECT from the server, starting at the given row.
    sql_limited_query page_query(database_.connection(), quoted_name(), offset, sql_page_size);
    page_query.store_to(page_);
}

udb_record* sql_recordset::get_item() { return page_[page_position_].get(); }

// The end comes at the row count, or earlier at a null slot where the page ran out of rows.
bool sql_recordset::is_eof() { return position_ >= rec_count || !page_[page_position_]; }

void sql_recordset::reset() {
    position_ = 0;
    page_position_ = 0;
    // Every reset reads the first page from the server again.
    load_page(0);
}

void sql_recordset::next() {
    // Within a page only the slot moves; leaving the last slot loads the page again from the next
    // row, so with a page of N rows, moving on from slot N-1 puts row position_ + 1 into slot 0.
    if (page_position_ + 1 < sql_page_size) {
        ++page_position_;
    } else {
        load_page(static_cast<uint64_t>(position_) + 1);
        page_position_ = 0;
    }
    ++position_;
}

// At the first row nothing moves. At slot 0 the page is reloaded from the row before and the slot
// stays 0, so pages after a step back no longer start at multiples of the page size.
void sql_recordset::prev() {
    if (position_ <= 0) return;
    if (page_position_ > 0) {
        --page_position_;
    } else {
        // The row before the first of the page: the page is loaded again from that row, so that
        // the slot under the cursor is always the row of the position.
        load_page(static_cast<uint64_t>(position_) - 1);
    }
    --position_;
}

// --- sql_tmp_recordset ----------------------------------------------------------------------

sql_tmp_recordset::sql_tmp_recordset(MYSQL_RES* result) : udb_recordset(std::string(), true) {
    trace(1, "sql_tmp_recordset::sql_tmp_recordset");
    // Owned from the start, the result is freed when the constructor returns or unwinds; every row
    // has been copied into records_ by then.
    result_ptr owned(result);
    TK_MAIL_ASSERT(result);
    initialize(owned.get());
}

sql_tmp_recordset::~sql_tmp_recordset() = default;

void sql_tmp_recordset::initialize(MYSQL_RES* result) {
    trace(1, "sql_tmp_recordset::initialize");
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD* columns = mysql_fetch_fields(result);
    // Every row of the result is turned into an sql_record at once; the row count is the number
    // read.
    while (MYSQL_ROW row = mysql_fetch_row(result))
        records_.push_back(std::make_unique<sql_record>(row, mysql_fetch_lengths(result), columns, count));
    rec_count = static_cast<int64_t>(records_.size());
}

// The result is read-only: an append only fails the assertion.
void sql_tmp_recordset::append_record(const udb_record& /*record*/) { TK_MAIL_ASSERT(!"read-only result"); }

udb_record* sql_tmp_recordset::get_item() { return position_ < records_.size() ? records_[position_].get() : nullptr; }

bool sql_tmp_recordset::is_eof() { return position_ >= records_.size(); }

void sql_tmp_recordset::next() { ++position_; }

// Stepping back is not supported: the position stays where it is.
void sql_tmp_recordset::prev() {}

void sql_tmp_recordset::reset() { position_ = 0; }

// After the base finish, a table still marked unfinished gets its described comment, and the mark
// is cleared only once that ALTER TABLE has run without throwing.
void sql_recordset::finish() {
    udb_recordset::finish();
    if (!unfinished) return;
    // The unfinished mark gives way to the table's description.
    database_.execute("ALTER TABLE " + quoted_name() + " COMMENT=" + sql_comment_literal(comment));
    unfinished = false;
}
