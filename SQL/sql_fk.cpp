/*
 * Writes, checks and reads back foreign keys for a MySQL destination. sql_fk_statements maps a
 * relationship's table and column names and builds the ALTER TABLE texts for a child index and a
 * constraint; its referential actions are split by whether they SET DEFAULT.
 * sql_database::create_relationships runs those statements for each key with FOREIGN_KEY_CHECKS
 * switched so that only keys touching tables kept on the server are checked against their rows,
 * and sends each failure to the error sink. check_merged_tables counts the rows of merged tables
 * that have no parent row. For reading, sql_read_foreign_keys queries information_schema and
 * sql_fk_parser parses an InnoDB table comment; both add named relationships without duplicates
 * through sql_add_read_relationship.
 */
#include "sql_fk.h"

#include <boost/regex.hpp>
#include <cstdio>

#include "sql_db.h"
#include "sql_exception.h"
#include "sql_util.h"
#include "tk_error_converter.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Joins the names, each quoted by the dialect, with ", "; an empty list gives an empty text.
std::string quoted_list(const sql_dialect& engine, const std::vector<std::string>& names) {
    std::string text;
    for (size_t position = 0; position < names.size(); ++position) {
        if (position) text += ", ";
        text += engine.quote_name(names[position]);
    }
    return text;
}

// A position past the end of the row reads as an empty text instead of failing.
std::string text_of(const udb_record& row, size_t position) {
    return position < row.size() ? row[position].to_string() : std::string();
}

// The foreign keys of one table from the catalogue, one row per column in key order. The
// referential actions are in REFERENTIAL_CONSTRAINTS from 5.1 on.
constexpr const char* catalogue_keys_5_1 =
    "SELECT k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
    "r.DELETE_RULE, r.UPDATE_RULE "
    "FROM information_schema.KEY_COLUMN_USAGE k "
    "JOIN information_schema.REFERENTIAL_CONSTRAINTS r "
    "ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
    "AND r.TABLE_NAME = k.TABLE_NAME "
    "WHERE k.TABLE_SCHEMA = '%DB%' AND k.TABLE_NAME = '%TABLE%' AND k.REFERENCED_TABLE_NAME IS NOT NULL "
    "ORDER BY k.CONSTRAINT_NAME, k.ORDINAL_POSITION";
// Before 5.1 there is no REFERENTIAL_CONSTRAINTS, so two empty columns keep the rules at positions
// 4 and 5; the reader then finds no actions.
constexpr const char* catalogue_keys_5_0 =
    "SELECT k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
    "'', '' "
    "FROM information_schema.KEY_COLUMN_USAGE k "
    "WHERE k.TABLE_SCHEMA = '%DB%' AND k.TABLE_NAME = '%TABLE%' AND k.REFERENCED_TABLE_NAME IS NOT NULL "
    "ORDER BY k.CONSTRAINT_NAME, k.ORDINAL_POSITION";

// The search resumes after the inserted text, so a replacement that contains `what` is not
// expanded again.
std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// --- statements -----------------------------------------------------------------------------

sql_fk_statements::sql_fk_statements(const sql_dialect& statement_dialect, const udb_names_map& names_map,
                                     const udb_relationship& relationship)
    : dialect(statement_dialect) {
    // Both tables and their columns are taken under the destination's mapped names, which are the
    // names the statements below must use.
    child = names_map.get_tn_mapped_name(relationship.fk_table, false);
    parent = names_map.get_tn_mapped_name(relationship.pk_table, false);
    for (const std::string& column : relationship.fk_flds)
        child_columns.push_back(names_map.get_fn_mapped_name(child, column, true));
    for (const std::string& column : relationship.pk_flds)
        parent_columns.push_back(names_map.get_fn_mapped_name(parent, column, true));
    // Only the actions the dialect can write are kept here; a SET DEFAULT clause is left out.
    actions = sql_fk_written_actions(dialect, relationship.fk_options);
}

namespace {

// The clauses of an action text ("ON DELETE CASCADE ON UPDATE SET NULL"), each with its action.
std::vector<std::string> action_clauses(const std::string& options) {
    std::vector<std::string> clauses;
    // Any text before the first "ON " is dropped. "ON DELETE CASCADE ON UPDATE SET NULL" gives "ON
    // DELETE CASCADE" and "ON UPDATE SET NULL".
    for (size_t at = options.find("ON "); at != std::string::npos;) {
        const size_t next = options.find(" ON ", at + 3);
        clauses.push_back(options.substr(at, next == std::string::npos ? std::string::npos : next - at));
        // next points at the space before "ON", so the next clause starts one character later.
        at = next == std::string::npos ? next : next + 1;
    }
    return clauses;
}

std::string joined_clauses(const sql_dialect& dialect, const std::string& options, bool written) {
    // A dialect that does not keep every type gets no actions at all, neither written nor dropped.
    if (!dialect.keeps_every_type()) return "";
    std::string out;
    for (const std::string& clause : action_clauses(options)) {
        const bool kept = clause.find("SET DEFAULT") == std::string::npos;
        // written selects the clauses without SET DEFAULT, and its opposite selects only those
        // with it. "ON DELETE SET DEFAULT ON UPDATE CASCADE" is written as "ON UPDATE CASCADE" and
        // dropped as "ON DELETE SET DEFAULT".
        if (kept != written) continue;
        if (!out.empty()) out += ' ';
        out += clause;
    }
    return out;
}

}  // namespace

std::string sql_fk_written_actions(const sql_dialect& dialect, const std::string& options) {
    return joined_clauses(dialect, options, true);
}

std::string sql_fk_dropped_actions(const sql_dialect& dialect, const std::string& options) {
    return joined_clauses(dialect, options, false);
}

// A plain index, neither unique nor named, on the child's key columns in key order.
std::string sql_fk_statements::add_index() const {
    const sql_dialect& engine = dialect;
    return "ALTER TABLE " + engine.quote_name(child) + " ADD INDEX (" + quoted_list(engine, child_columns) + ")";
}

std::string sql_fk_statements::add_constraint(const std::string& name) const {
    const sql_dialect& engine = dialect;
    std::string statement = "ALTER TABLE " + engine.quote_name(child) + " ADD CONSTRAINT ";
    // Without a name the clause is left out and the server names the constraint.
    if (!name.empty()) statement += engine.quote_name(name) + " ";
    statement += "FOREIGN KEY(" + quoted_list(engine, child_columns) + ") REFERENCES " + engine.quote_name(parent) +
                 "(" + quoted_list(engine, parent_columns) + ")";
    if (!actions.empty()) statement += " " + actions;
    return statement;
}

std::string sql_constraint_names::name_for(const std::string& source_name) {
    // An unnamed key stays unnamed and takes no place among the names already taken.
    if (source_name.empty()) return source_name;
    std::string name = validator_.is_acceptable(source_name) ? source_name : validator_.get_safe_name(source_name);
    if (name != source_name) trace(2, "Foreign key '%s' is written as '%s'", source_name.c_str(), name.c_str());
    // Each name given out is recorded in the validator's taken_names, including one kept as the
    // source wrote it.
    validator_.taken_names.push_back(name);
    return name;
}

// --- the direct writer's foreign keys -------------------------------------------------------

void sql_database::report_fk_error(const udb_relationship& relationship, const tk_exception& error) {
    trace(2, "Error while creating FK:\n%s\n", error.message.c_str());
    // An unnamed key is reported under its child table's name.
    const std::string context =
        relationship.name.empty() ? relationship.fk_table : "Foreign key '" + relationship.name + "'";
    // Why this key is not there, in the server's words or ours.
    const tk_exception report("Can't create foreign key: " + error.message, 0);
    // Without a sink, the failure only reaches the trace at level 3.
    if (fk_error_sink_)
        fk_error_sink_(context, report);
    else
        trace(3, "%s: %s", context.c_str(), report.message.c_str());
}

namespace {

bool same_names(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Names are compared pairwise without case and in order, so (a, b) differs from (b, a).
    if (a.size() != b.size()) return false;
    for (size_t position = 0; position < a.size(); ++position)
        if (!tk_iequal(a[position], b[position])) return false;
    return true;
}

// A key of `relationships` with the child, parent and columns of `statements` (names compared
// without case, columns in key order).
bool has_key(const udb_relationships& relationships, const sql_fk_statements& statements) {
    for (const udb_relationship& key : relationships)
        if (tk_iequal(key.fk_table, statements.child) && tk_iequal(key.pk_table, statements.parent) &&
            same_names(key.fk_flds, statements.child_columns) && same_names(key.pk_flds, statements.parent_columns))
            return true;
    return false;
}

}  // namespace

void sql_database::report_orphans(const udb_relationship& key) {
    // A row whose key columns are all set and whose parent row is not there (a column left
    // NULL is not checked by the key either).
    std::string condition;
    std::string match;
    // Pairs go only up to the shorter of the two column lists. With child (a, b) and parent (x,
    // y), the filter is "c.a IS NOT NULL AND c.b IS NOT NULL AND NOT EXISTS (... p.x = c.a AND p.y
    // = c.b)". The condition ends in " AND ", so the NOT EXISTS that follows completes it.
    for (size_t position = 0; position < key.fk_flds.size() && position < key.pk_flds.size(); ++position) {
        const std::string child = "c." + dialect_.quote_name(key.fk_flds[position]);
        condition += child + " IS NOT NULL AND ";
        if (position) match += " AND ";
        match += "p." + dialect_.quote_name(key.pk_flds[position]) + " = " + child;
    }
    // A key with no column pair has nothing to compare, and no query is sent.
    if (match.empty()) return;
    auto rows = query("SELECT COUNT(*) FROM " + dialect_.quote_name(key.fk_table) + " c WHERE " + condition +
                      "NOT EXISTS (SELECT 1 FROM " + dialect_.quote_name(key.pk_table) + " p WHERE " + match + ")");
    if (!rows) return;
    rows->reset();
    if (rows->is_eof() || !rows->get_item() || rows->get_item()->size() < 1) return;
    const std::string count = (*rows->get_item())[0].to_string();
    // The count is compared as text, so only a count of exactly "0" is silent.
    if (count == "0") return;
    const std::string context = key.name.empty() ? key.fk_table : "Foreign key '" + key.name + "'";
    const tk_exception orphans(count + " rows of the table '" + key.fk_table + "' refer to rows the table '" +
                                   key.pk_table +
                                   "' does not have (rows are merged without the keys' checks, and these found no "
                                   "parent row)",
                               0);
    if (fk_error_sink_)
        fk_error_sink_(context, orphans);
    else
        trace(3, "%s: %s", context.c_str(), orphans.message.c_str());
}

void sql_database::check_merged_tables() {
    // Only a dialect with direct foreign keys at 5.0 or later is checked; the keys are read back
    // from information_schema.
    if (!dialect_.direct_foreign_keys() || dialect_.version < sql_ver_5_0_0) return;
    for (const std::string& table : merged_tables) {
        if (!is_table_exist(table)) continue;
        // The keys the table has on the server, whatever the source or the table list says.
        udb_relationships keys;
        sql_read_foreign_keys(*this, table, keys);
        for (const udb_relationship& key : keys) {
            // A key whose parent table is not in the destination is skipped, since its query would
            // name a missing table.
            if (!is_table_exist(key.pk_table)) continue;
            report_orphans(key);
        }
    }
}

void sql_database::create_relationships(const udb_relationships& relationships) {
    trace(2, "sql_database::create_relationships");
    if (!dialect_.direct_foreign_keys()) {
        trace(2, "This version of MySQL doesn't support Foreign Keys");
        return;
    }
    // Reading the child tables adds their keys to this database's relationships: work on a copy
    // in case the list given is that one.
    const udb_relationships keys = relationships;
    query("SET FOREIGN_KEY_CHECKS = 0");
    // checks mirrors the session's setting after the statement above; set_checks sends a statement
    // only when the wanted value differs, so consecutive keys of the same kind cost nothing.
    bool checks = false;
    auto set_checks = [&](bool on) {
        if (on == checks) return;
        execute(on ? "SET FOREIGN_KEY_CHECKS = 1" : "SET FOREIGN_KEY_CHECKS = 0");
        checks = on;
    };
    try {
        for (const udb_relationship& relationship : keys) {
            try {
                trace(2, "Processing FK '%s'", relationship.name.c_str());
                const sql_fk_statements statements(dialect_, names_map, relationship);
                // This throw is caught per key below and reported; the other keys still run.
                if (!is_table_exist(statements.child))
                    throw tk_exception("the table '" + statements.child + "' is not in the destination", 0);
                // A table created in this run has the indexes of its plan; only a table found on
                // the server (one the run kept: skipped, or merged into) is read back.
                std::unique_ptr<udb_recordset> child_table;
                const udb_indexes* child_indexes = created_indexes(statements.child);
                // created_indexes gives null for a table this run did not create, which marks the
                // table as kept.
                const bool kept = child_indexes == nullptr;
                if (kept) {
                    child_table = get_table(statements.child, 0);
                    TK_MAIL_ASSERT(child_table);
                    child_indexes = &child_table->indexes;
                    // An earlier run (or the user) made this key already: nothing to add (rows
                    // merged into the table are checked against it by check_merged_tables).
                    if (has_key(this->relationships, statements)) {
                        trace(2, "Table '%s' has the key already", statements.child.c_str());
                        continue;
                    }
                }
                // The ADD INDEX is skipped when an index on these columns exists. If ADD INDEX
                // fails, only the trace shows it, and the constraint is still attempted.
                if (!child_indexes->has_index_on_fields(statements.child_columns)) {
                    try {
                        execute(statements.add_index());
                        // The next key on these columns finds the index.
                        for (auto& [table_name, table_indexes] : created_indexes_) {
                            if (!tk_iequal(table_name, statements.child)) continue;
                            table_indexes.push_back(udb_index("", false, false, statements.child_columns));
                            break;
                        }
                    } catch (const tk_exception& error) {
                        trace(2, "Error while creating index for FK:\n%s\n", error.message.c_str());
                    }
                } else {
                    trace(2, "Child index for table '%s' exists", statements.child.c_str());
                }
                if (!is_table_exist(statements.parent))
                    throw tk_exception("the table '" + statements.parent + "' is not in the destination", 0);
                // The rows of tables this run copied whole from the source meet their keys; a key
                // that involves a kept table (its child or its parent) is checked against the rows.
                set_checks(kept || created_indexes(statements.parent) == nullptr);
                const std::string key_name = constraint_names_.name_for(relationship.name);
                execute(statements.add_constraint(key_name));
                // The relationship is recorded under the name actually written, which may differ
                // from the source's.
                note_relationship_name(relationship, key_name);
            } catch (const tk_exception& error) {
                // A lost connection ends the whole loop, since the keys after it would fail too;
                // any other error is reported for this key alone.
                if (error.error_class == tk_error_class::connection_lost) throw;
                report_fk_error(relationship, error);
            }
        }
    } catch (...) {
        // The sink ended the run (the user aborted): the session gets its checks back first.
        try {
            // Any exception, whether a lost connection or one thrown by the sink, first restores
            // FOREIGN_KEY_CHECKS. A failure to restore is only traced, so the original exception
            // is still the one rethrown.
            execute("SET FOREIGN_KEY_CHECKS = 1");
        } catch (const tk_exception& error) {
            trace(2, "SET FOREIGN_KEY_CHECKS = 1 failed: %s", error.message.c_str());
        }
        throw;
    }
    query("SET FOREIGN_KEY_CHECKS = 1");
}

// --- reading foreign keys back --------------------------------------------------------------

void sql_add_read_relationship(udb_relationships& relationships, udb_relationship relationship,
                               const std::string& known_name) {
    // A relationship already present per relationships.find is dropped, so reading the same table
    // twice adds nothing.
    if (relationships.find(relationship)) {
        trace(2, "Duplicate relationship");
        return;
    }
    // The catalogue's name is kept only if the list accepts it; otherwise a name is generated for
    // the relationship.
    relationship.name = !known_name.empty() && relationships.is_acceptable_name(known_name)
                            ? known_name
                            : relationships.gen_relship_name(relationship);
    relationships.push_back(std::move(relationship));
}

sql_fk_parser::sql_fk_parser(const std::string& table_name, const std::string& comment)
    : table_name_(table_name), pieces_(tk_split(comment, ';')) {
    trace(2, "sql_fk_parser::ctor(%s)", table_name.c_str());
}

void sql_fk_parser::get_columns(const std::string& text, std::vector<std::string>& columns) {
    trace(1, "sql_fk_parser::get_columns");
    // Only text inside backticks is collected and appended to columns, so separators and spaces
    // between names are ignored. "`a`, `b``c`" gives "a" and "b`c".
    bool inside = false;
    std::string column;
    for (size_t position = 0; position < text.size(); ++position) {
        const char c = text[position];
        if (c != '`') {
            if (inside) column += c;
            continue;
        }
        if (inside && position + 1 < text.size() && text[position + 1] == '`') {
            column += '`';  // a backtick inside a name is written twice
            ++position;
            continue;
        }
        if (inside) {
            trace(1, "GOT FK COLUMN: %s", column.c_str());
            columns.push_back(column);
            column.clear();
        }
        // Each backtick that is not doubled switches between inside and outside a name; a closing
        // one has just pushed the name.
        inside = !inside;
    }
}

void sql_fk_parser::do_parse(udb_relationships& relationships) {
    trace(2, "sql_fk_parser::do_parse");
    // A piece reads like "(`parent_id`) REFER `shop/parent`(`id`) ON DELETE CASCADE". Group 1
    // holds the child columns, group 2 holds "shop/parent", group 3 holds the parent columns, and
    // group 4 holds the actions.
    static const boost::regex pattern("\\((.*)\\) REFER `(.*)`\\((.*)\\)(.*)", boost::regex::perl);
    // The first piece of an InnoDB comment is the free-space note.
    for (size_t piece_index = 1; piece_index < pieces_.size(); ++piece_index) {
        const std::string piece = tk_trim(pieces_[piece_index]);
        trace(1, "Got FK: %s", piece.c_str());
        boost::smatch match;
        // A piece that does not match is skipped with a trace; the remaining pieces are still
        // read.
        if (!boost::regex_match(piece, match, pattern)) {
            trace(2, "Invalid FK information (1)");
            continue;
        }
        const std::vector<std::string> reference = tk_split(tk_trim(match[2].str()), '/');
        // The reference must be exactly database/table, and only the table part (reference[1]) is
        // used as the parent.
        if (reference.size() != 2) {
            trace(2, "Invalid FK information (2)");
            continue;
        }
        std::vector<std::string> child_columns;
        std::vector<std::string> parent_columns;
        get_columns(tk_trim(match[1].str()), child_columns);
        get_columns(tk_trim(match[3].str()), parent_columns);
        sql_add_read_relationship(relationships, udb_relationship(table_name_, reference[1], std::move(child_columns),
                                                                  std::move(parent_columns), tk_trim(match[4].str())));
    }
}

void sql_read_foreign_keys(sql_database& database, const std::string& table, udb_relationships& relationships) {
    trace(1, "sql_read_foreign_keys(%s)", table.c_str());
    // Versions from 5.1 on read the rules from REFERENTIAL_CONSTRAINTS; older versions use the
    // query without them.
    std::string statement =
        database.dialect().version >= sql_pack_version(5, 1, 0) ? catalogue_keys_5_1 : catalogue_keys_5_0;
    // The names are escaped before replacement because they land inside quoted literals in the
    // query.
    statement = replace_all(statement, "%DB%", sql_escape_text(database.name));
    statement = replace_all(statement, "%TABLE%", sql_escape_text(table));
    auto rows = database.query(statement);
    if (!rows) return;

    struct key {
        std::string parent;
        std::vector<std::string> child_columns;
        std::vector<std::string> parent_columns;
        std::string options;
    };
    std::vector<std::pair<std::string, key>> keys;  // in the order the catalogue lists them
    for (rows->reset(); !rows->is_eof(); rows->next()) {
        const udb_record* row = rows->get_item();
        if (!row) continue;
        const std::string name = text_of(*row, 0);
        // A new key starts whenever the name changes. The query orders rows by name and ordinal
        // position, so each key's rows are adjacent and its columns are in key order.
        if (keys.empty() || keys.back().first != name) {
            key entry;
            entry.parent = text_of(*row, 2);
            // The actions the server takes without being told are not written.
            for (const auto& [position, label] : {std::pair<size_t, const char*>{4, "ON DELETE "}, {5, "ON UPDATE "}}) {
                const std::string rule = text_of(*row, position);
                // Empty rules (always empty before 5.1), RESTRICT and NO ACTION add nothing. A
                // DELETE_RULE of CASCADE with an UPDATE_RULE of RESTRICT gives "ON DELETE
                // CASCADE".
                if (rule.empty() || rule == "RESTRICT" || rule == "NO ACTION") continue;
                if (!entry.options.empty()) entry.options += " ";
                entry.options += label + rule;
            }
            keys.emplace_back(name, std::move(entry));
        }
        // Each row, including the first row of a key, adds one column pair.
        keys.back().second.child_columns.push_back(text_of(*row, 1));
        keys.back().second.parent_columns.push_back(text_of(*row, 3));
    }
    // Keys are added in catalogue order under their catalogue names, subject to the duplicate and
    // name checks of sql_add_read_relationship.
    for (auto& [name, entry] : keys)
        sql_add_read_relationship(relationships,
                                  udb_relationship(table, entry.parent, std::move(entry.child_columns),
                                                   std::move(entry.parent_columns), std::move(entry.options)),
                                  name);
}
