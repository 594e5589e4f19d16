/*
 * Repairs a MySQL destination table so that a row refused as a duplicate, or an identity value of
 * 0, can be written again, by running ALTER TABLE statements through the database and keeping the
 * table's schema and index list in step. The constructor finds the auto-increment column once.
 * check_1st_rec looks at the first row, and handle_if counts duplicate-key errors in a run,
 * calling remove_auto_increment on the first and update_indexes on the second. update_indexes
 * clears the key flags it acts on and queues one notice per key made plain, collected by
 * take_notices.
 */
#include "mysql_resolve_duplicates.h"

#include "sql_engine.h"
#include "sql_types.h"
#include "sql_util.h"
#include "tk_trace.h"

namespace {

// Compared only with the low 16 bits of a tk_exception code whose high bits mark it as an SQL
// error.
constexpr int32_t duplicate_entry = 1062;

}  // namespace

// Delegates to the three-argument constructor with the dialect of the process-wide sql_engine
// instance.
mysql_resolve_duplicates::mysql_resolve_duplicates(udb_database& database, udb_recordset& table)
    : mysql_resolve_duplicates(database, table, sql_engine::instance().dialect()) {}

mysql_resolve_duplicates::mysql_resolve_duplicates(udb_database& database, udb_recordset& table,
                                                   const sql_dialect& dialect)
    : dialect_(dialect), table_(table), database_(database) {
    trace(2, "mysql_resolve_duplicates::ctor");
    // Only the first column flagged auto-increment is kept. Without one, auto_field_ stays -1, and
    // both check_1st_rec and remove_auto_increment then return at once.
    for (size_t position = 0; position < table_.schema.size(); ++position) {
        if (table_.schema[position].b_auto) {
            auto_field_ = static_cast<int32_t>(position);
            break;
        }
    }
}

void mysql_resolve_duplicates::check_1st_rec(const udb_record& record) {
    trace(2, "mysql_resolve_duplicates::check_1st_rec");
    if (auto_field_ < 0) {
        trace(2, "There's no auto_increment field");
        return;
    }
    // A record shorter than the schema has no value at the identity position and is left alone.
    if (static_cast<size_t>(auto_field_) >= record.size()) return;
    const udb_field& value = record[static_cast<size_t>(auto_field_)];
    // Only a number can be an identity value of 0.
    if (!is_numeric_type(value.get_vartype())) return;
    // Any numeric value that converts to 0 counts, so for example 0.0 as well as 0.
    if (value.to_long() == 0) {
        trace(2, "Got 0-value for auto_increment field");
        if (dialect_.keeps_identity_zero()) {
            trace(2, "The session keeps 0 as it is (NO_AUTO_VALUE_ON_ZERO)");
            return;
        }
        remove_auto_increment();
    }
}

// attempts_ is kept across calls. With two duplicate errors in a row it goes 0 to 1
// (AUTO_INCREMENT removed) and then 1 to 2 (keys made plain). A third duplicate, or any other
// error at any point, falls through, resets it to 0 and answers false.
bool mysql_resolve_duplicates::handle_if(const tk_exception& error) {
    trace(2, "mysql_resolve_duplicates::handle_if");
    // Both halves must match: the high bits must equal tk_sql_code_base, and the low 16 bits must
    // be 1062.
    const bool duplicate = (error.code & ~0xFFFF) == tk_sql_code_base && (error.code & 0xFFFF) == duplicate_entry;
    if (attempts_ < 2 && duplicate) {
        if (attempts_ == 0)
            remove_auto_increment();
        else
            update_indexes();
        ++attempts_;
        return true;
    }
    attempts_ = 0;
    return false;
}

// Clearing auto_field_ makes later calls to check_1st_rec and remove_auto_increment return early.
// Clearing both key flags sends every index down update_indexes' non-unique branch, so no
// statement and no notice follow.
void mysql_resolve_duplicates::repaired_elsewhere(bool auto_removed, bool keys_plain) {
    if (auto_removed && auto_field_ >= 0) {
        table_.schema[static_cast<size_t>(auto_field_)].b_auto = false;
        auto_field_ = -1;
    }
    if (keys_plain)
        for (udb_index& index : table_.indexes) {
            index.b_primary = false;
            index.b_unique = false;
        }
}

void mysql_resolve_duplicates::remove_auto_increment() {
    trace(2, "mysql_resolve_duplicates::remove_auto_increment");
    if (auto_field_ < 0) return;
    const sql_dialect& engine = dialect_;
    t_ftd& field = table_.schema[static_cast<size_t>(auto_field_)];
    trace(2, "Got auto_increment field '%s'", field.name.c_str());
    const std::string column = engine.quote_name(field.name);
    std::string statement = "ALTER TABLE " + engine.quote_name(table_.name);
    // With backtick quoting the column is redefined through CHANGE, which repeats the name as both
    // old and new name. Otherwise MODIFY takes the name once.
    if (engine.uses_backticks())
        statement += " CHANGE " + column + " " + column + " ";
    else
        statement += " MODIFY " + column + " ";
    // The definition repeats the column's type, NOT NULL, default and comment but leaves out
    // AUTO_INCREMENT. That omission is what the statement removes.
    const std::string type = sql_column_type(field, dialect_);
    statement += type;
    if (field.b_not_null) statement += " NOT NULL";
    std::string not_kept;
    if (const std::string default_value = sql_default_text(field, type, dialect_, not_kept); !default_value.empty())
        statement += " DEFAULT " + default_value;
    statement += sql_column_comment_clause(field, dialect_);  // CHANGE drops what it does not repeat
    database_.query(statement);
    // Cleared only after query returns, so a statement that raises leaves the schema still marking
    // the column auto-increment.
    field.b_auto = false;
}

void mysql_resolve_duplicates::update_indexes() {
    trace(2, "mysql_resolve_duplicates::update_indexes");
    trace(2, "Got %d indexes", static_cast<int>(table_.indexes.size()));
    const sql_dialect& engine = dialect_;
    const std::string table_name = engine.quote_name(table_.name);
    // For each index, three outcomes: an index holding an auto-increment column is passed over, a
    // primary key or unique index is dropped and recreated plain, and any other index is skipped.
    for (udb_index& index : table_.indexes) {
        bool has_auto = false;
        for (const std::string& column : index.fields)
            if (table_.schema.find_field(column) && table_.schema.is_field_auto(column)) has_auto = true;
        if (has_auto) {
            trace(2, "Skip index '%s', it contains auto increment field", index.name.c_str());
            continue;
        }
        if (index.b_primary) {
            trace(2, "Update primary key '%s'", index.name.c_str());
            database_.query("ALTER TABLE " + table_name + " DROP PRIMARY KEY");
        } else if (index.b_unique) {
            trace(2, "Update unique index '%s'", index.name.c_str());
            database_.query("ALTER TABLE " + table_name + " DROP INDEX " + engine.quote_name(index.name));
        } else {
            trace(2, "Skip non-unique index '%s'", index.name.c_str());
            continue;
        }
        std::string columns;
        for (size_t position = 0; position < index.fields.size(); ++position) {
            if (position) columns += ",";
            columns += engine.quote_name(index.fields[position]);
        }
        // No index name is given, so the server names the new index. For columns a and b with
        // backtick quoting the statement reads ALTER TABLE `t` ADD INDEX (`a`,`b`).
        const std::string statement = "ALTER TABLE " + table_name + " ADD INDEX (" + columns + ")";
        trace(2, "Updating query: %s", statement.c_str());
        database_.query(statement);
        // A change of the source's keys is never silent.
        notices_.push_back({std::string(index.b_primary ? "primary key '" : "unique index '") + index.name + "'",
                            "is a plain index now: the server took rows for duplicates of each other, and they "
                            "were kept",
                            udb_notice_kind::key});
        // The key is a plain index now; a later repair must not drop it again.
        index.b_primary = false;
        // Both flags are cleared only after the notice, because the notice's text reads b_primary
        // to choose its wording.
        index.b_unique = false;
    }
}
