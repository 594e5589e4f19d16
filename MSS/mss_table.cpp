/*
 * Reads one SQL Server table as a conversion source. odb_table runs the table's SELECT and closes
 * it at once, keeping only the column description, then counts the rows. It holds the SELECT text
 * in a shared string so that the text can later be rewritten to read a key range in key order.
 * key_bounds, key_boundaries and mss_histogram_boundaries choose boundaries that split the keys
 * into parts of about equal rows. mss_table completes the columns from a catalogue description
 * handed in or, without one, from sp_columns, INFORMATION_SCHEMA.COLUMNS and the catalogue
 * metadata rowsets; it adds indexes, and the foreign keys that reference the table, to the
 * relationship list the caller passes, and read_default sorts column defaults with the helpers in
 * the unnamed namespace.
 */
#include "mss_table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "mss_engine.h"
#include "odb_command.h"
#include "odb_exception.h"
#include "odb_meta_data.h"
#include "odb_record.h"
#include "ole_date.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "udb_database.h"

// The column list, the name list and the COUNT_BIG choice are set in the initializer list because
// internal_initialize and get_records_cnt read them. The relationship list must not be null
// (asserted). Rows are counted only when mode lacks udb_open_uncounted; otherwise rec_count keeps
// what the base class gave it.
odb_table::odb_table(const std::string& full_name, const odb_session_ptr& session_ptr, int32_t mode,
                     udb_relationships* relationships_target, const mss_table_names* names, std::string columns,
                     bool use_count_big)
    : odb_recordset(full_name),
      session(session_ptr),
      relationships(relationships_target),
      table_names(names),
      select_list(std::move(columns)),
      count_big(use_count_big) {
    trace(2, "odb_table::odb_table(%s)", full_name.c_str());
    TK_MAIL_ASSERT(!session.empty() && relationships != nullptr);
    internal_initialize();
    if ((mode & udb_open_uncounted) == 0) rec_count = get_records_cnt();
    trace(2, "Got %lld records", static_cast<long long>(rec_count));
}

void odb_table::internal_initialize() {
    trace(2, "odb_table::internal_initialize");
    trace(2, "Open rowset in read_only mode");
    // The rowset's statement function holds this string by pointer, so read_in_key_order can
    // change what the next reset runs without building a new rowset.
    statement_ = std::make_shared<std::string>("SELECT " + select_list + " FROM " + name);
    auto rows = std::make_unique<odb_stmt_rowset>(session,
                                                  [text = statement_](SQLHSTMT stmt) { odb_exec_direct(stmt, *text); });
    // The description is all that is needed now: the connection must be free for the catalogue
    // questions that follow, so the rows are fetched again by the first reset.
    rows->close();
    // The reference is taken before the rowset is moved into `rowset`, which then owns it, so the
    // columns can still be bound once initialize has laid out the accessor's bindings.
    odb_stmt_rowset& statement_rows = *rows;
    rowset = std::move(rows);
    initialize();
    // A table's rows are many: they are fetched in blocks into bound buffers.
    statement_rows.bind_columns(accessor.bindings);
}

// The count is read back through its text, so an empty result, or a value that is not a number,
// gives 0.
int64_t odb_table::get_records_cnt() {
    trace(2, "odb_table::get_records_cnt");
    odb_command command(session);
    std::unique_ptr<odb_rowset> rows;
    // COUNT fails (8115) past 2,147,483,647 rows.
    command.execute(std::string(count_big ? "SELECT COUNT_BIG(*) FROM " : "SELECT COUNT(*) FROM ") + name, &rows);
    odb_recordset result(std::move(rows));
    result.reset();
    if (result.is_eof()) return 0;
    udb_record& row = *result.get_item();
    return std::atoll(row[0].to_string().c_str());
}

// Rewrites the SELECT to read the half-open key range [from, below) in key order; either end may
// stay open. For example, from 100 and below 200 on column id give "... WHERE [id] >= 100 AND [id]
// < 200 ORDER BY [id]". It returns false and changes nothing when the rowset is not the statement
// rowset that internal_initialize built.
bool odb_table::read_in_key_order(const std::string& column, std::optional<int64_t> from,
                                  std::optional<int64_t> below) {
    auto* rows = dynamic_cast<odb_stmt_rowset*>(rowset.get());
    if (!rows || !statement_) return false;
    const std::string key = mss_engine::bracket_name(column);
    std::string text = "SELECT " + select_list + " FROM " + name;
    if (from) text += " WHERE " + key + " >= " + std::to_string(*from);
    if (below) text += std::string(from ? " AND " : " WHERE ") + key + " < " + std::to_string(*below);
    *statement_ = text + " ORDER BY " + key;
    // The next reset runs the new text.
    rows->close();
    return true;
}

// Gives the least and greatest key as 64-bit numbers read through their text. It gives nothing
// when the result has no row or when either aggregate is NULL, as MIN and MAX are on a table
// without rows.
std::optional<std::pair<int64_t, int64_t>> odb_table::key_bounds(const std::string& column) {
    const std::string key = mss_engine::bracket_name(column);
    odb_command command(session);
    std::unique_ptr<odb_rowset> rows;
    command.execute("SELECT MIN(" + key + "), MAX(" + key + ") FROM " + name, &rows);
    odb_recordset result(std::move(rows));
    result.reset();
    if (result.is_eof()) return std::nullopt;
    udb_record& row = *result.get_item();
    // Both VT_EMPTY and VT_NULL fall at or below VT_NULL, so either counts as no value.
    if (row.size() < 2 || row[0].get_vartype() <= VT_NULL || row[1].get_vartype() <= VT_NULL) return std::nullopt;
    return std::make_pair(static_cast<int64_t>(std::atoll(row[0].to_string().c_str())),
                          static_cast<int64_t>(std::atoll(row[1].to_string().c_str())));
}

// Each histogram step holds the rows strictly between the previous step's high key and its own
// (range_rows) and the rows equal to its high key (equal_rows). From these the function gives at
// most count - 1 boundaries, each the first key of the next part, rising, above bounds.first and
// not above bounds.second. Steps out of key order, negative row counts, no counted rows or a count
// below 2 give none.
std::vector<int64_t> mss_histogram_boundaries(const std::vector<mss_histogram_step>& steps,
                                              std::pair<int64_t, int64_t> bounds, double rows, size_t count) {
    // The steps in key order, from just below the least key; one more for rows added above the
    // last step since the statistics were made.
    std::vector<mss_histogram_step> all;
    double counted = 0;
    for (const mss_histogram_step& step : steps) {
        if (step.range_rows < 0 || step.equal_rows < 0 || (!all.empty() && step.high_key <= all.back().high_key))
            return {};
        all.push_back(step);
        counted += step.range_rows + step.equal_rows;
    }
    if (all.empty() || counted <= 0 || count < 2) return {};
    // Rows counted now beyond the histogram are taken to lie between the last step and the
    // greatest key. For example, steps summing 150 rows, 200 rows now and a greatest key above the
    // last step add a step of 50 range rows ending at that key.
    if (bounds.second > all.back().high_key && rows > counted) all.push_back({bounds.second, rows - counted, 0});
    // The larger total is used, so the targets reach every row the steps hold even when the
    // table's count is lower.
    const double total = std::max(rows, counted);
    std::vector<int64_t> boundaries;
    double before = 0;  // rows of the steps passed
    // long double keeps high_key + 1 and this - 1 from overflowing at the ends of int64. low is
    // the key just before the current step's range.
    long double low = static_cast<long double>(std::min(bounds.first, all.front().high_key)) - 1;
    size_t step_idx = 0;
    for (size_t part = 1; part < count; ++part) {
        // Take steps {100: 90 range, 10 equal} and {300: 90, 10}, bounds (1, 300), 200 rows and
        // count 4: the targets are 50, 100 and 150. For 50 the first range gives 1 + 50/90 * 99 =
        // 56. For 100 that range falls short, so the boundary is 101. For 150 the second step
        // gives 101 + 50/90 * 199 = 211.56, cut to 211. The boundaries are 56, 101 and 211.
        const double target = total * static_cast<double>(part) / static_cast<double>(count);
        // Passes every step whose rows end before the target; a step that reaches the target
        // exactly stays current.
        while (step_idx < all.size() && before + all[step_idx].range_rows + all[step_idx].equal_rows < target) {
            before += all[step_idx].range_rows + all[step_idx].equal_rows;
            low = static_cast<long double>(all[step_idx].high_key);
            ++step_idx;
        }
        // A target beyond the rows of all steps ends the list; this happens when rows exceed the
        // counted rows but no step was added for them.
        if (step_idx == all.size()) break;
        const mss_histogram_step& step = all[step_idx];
        long double key;
        if (before + step.range_rows >= target && step.range_rows > 0) {
            // Inside the step's range: its rows spread evenly over the keys after `low`.
            const long double share = (target - before) / step.range_rows;
            key = low + 1 + share * (static_cast<long double>(step.high_key) - low - 1);
        } else {
            // This case covers a step whose range rows fall short of the target or are zero: the
            // part then ends right after the high key.
            key = static_cast<long double>(step.high_key) + 1;  // the step's equal rows go before
        }
        // A key past INT64_MAX cannot be cast, so the list ends there.
        if (key > static_cast<long double>(INT64_MAX)) break;
        const auto boundary = static_cast<int64_t>(key);
        // A boundary that repeats or falls back is dropped, as when several targets land in one
        // step's equal rows, and so is one outside the bounds; fewer than count - 1 may therefore
        // come back.
        if (boundaries.empty() ? boundary > bounds.first : boundary > boundaries.back())
            if (boundary <= bounds.second) boundaries.push_back(boundary);
    }
    return boundaries;
}

// Reads the statistics of `index` with DBCC SHOW_STATISTICS, whose first three histogram columns
// are a step's high key, range rows and equal rows, and turns them into boundaries with
// mss_histogram_boundaries. The result is empty when the server sends no result set or a row has
// fewer than three columns.
std::vector<int64_t> odb_table::key_boundaries(const std::string& column, const std::string& index,
                                               std::pair<int64_t, int64_t> bounds, size_t count) {
    if (!count_big) return {};  // SQL Server 7.0 shows no histogram of its own
    odb_command command(session);
    std::unique_ptr<odb_rowset> rows;
    command.execute("DBCC SHOW_STATISTICS (" + mss_engine::string_literal(name) + ", " +
                        mss_engine::string_literal(index) + ") WITH HISTOGRAM",
                    &rows);
    if (!rows) return {};
    odb_recordset histogram(std::move(rows));
    std::vector<mss_histogram_step> steps;
    for (histogram.reset(); !histogram.is_eof(); histogram.next()) {
        const udb_record& row = *histogram.get_item();
        if (row.size() < 3) return {};
        if (row[0].get_vartype() <= VT_NULL) continue;  // the step of NULL keys
        // A NULL count is read as 0 rows.
        const auto number = [](const ole_variant& value) {
            return value.get_vartype() <= VT_NULL ? 0.0 : std::atof(value.to_string().c_str());
        };
        steps.push_back({std::atoll(row[0].to_string().c_str()), number(row[1]), number(row[2])});
    }
    trace(2, "The histogram of '%s' on [%s] has %zu steps", index.c_str(), column.c_str(), steps.size());
    // A negative rec_count counts as no rows, so the histogram's own total decides.
    return mss_histogram_boundaries(steps, bounds, static_cast<double>(std::max<int64_t>(rec_count, 0)), count);
}

// Reads the keys and indexes from the catalogue metadata rowsets in three passes. The primary key
// comes first, so the third pass can recognise its index and not add its columns again.
void odb_table::init_indexes(const std::string& table, const std::string& owner) {
    trace(2, "odb_table::init_indexes(%s,%s)", table.c_str(), owner.c_str());
    // 1. The primary key.
    {
        odb_pk_meta_data keys(session, table, owner);
        std::string key_name;
        std::vector<std::string> key_fields;
        for (keys.reset(); !keys.is_eof(); keys.next()) {
            udb_record& row = *keys.get_item();
            // Every row of the primary key must carry the same key name (asserted); its columns
            // come one per row, in the order the rowset gives them.
            std::string row_key = row[7].to_string();
            if (key_name.empty()) {
                key_name = row_key;
                trace(2, "Got pr.key: %s", key_name.c_str());
            } else {
                TK_MAIL_ASSERT(row_key == key_name);
            }
            key_fields.push_back(row[3].to_string());
        }
        if (!key_fields.empty()) indexes.push_back(udb_index(key_name, true, true, std::move(key_fields)));
    }
    // 2. The foreign keys of any table that reference this one.
    {
        // Tables are named as the database lists them: an owner's table that shares its name
        // with an earlier listed one goes by "owner.table".
        auto listed_name = [this](const udb_field& key_owner, const udb_field& key_table) {
            // Without a name list, the bare table name is used.
            if (table_names == nullptr) return key_table.to_string();
            return table_names->listed_name(key_owner.to_string(), key_table.to_string());
        };
        // Each row is one column pair of a key. The first row with a key's name makes the
        // relationship, and later rows add their pairs to it.
        odb_fk_meta_data keys(session, table, owner);
        for (keys.reset(); !keys.is_eof(); keys.next()) {
            udb_record& row = *keys.get_item();
            std::string fk_name = row[16].to_string();
            std::string pk_column = row[3].to_string();
            std::string fk_column = row[9].to_string();
            if (relationships->is_acceptable_name(fk_name)) {
                trace(2, "GOT FOREIGN KEY: %s", fk_name.c_str());
                // The arguments come in the order init_from_catalog uses: the key's name, the
                // referenced key's name, the referencing table, the referenced table, both column
                // lists, and the delete and update actions.
                relationships->push_back(udb_relationship(fk_name, row[15].to_string(), listed_name(row[7], row[8]),
                                                          listed_name(row[1], row[2]), {fk_column}, {pk_column},
                                                          udb_fk_actions(row[14].to_string(), row[13].to_string())));
                continue;
            }
            // A name the list does not accept joins the relationship of the same name, compared
            // without case; if no relationship has that name, the row adds nothing.
            for (udb_relationship& existing : *relationships) {
                if (!tk_iequal(existing.name, fk_name)) continue;
                // A column appears once in a key: a pair already held comes from reading the
                // same table again, and would give the key its columns twice.
                bool held = false;
                for (size_t column_idx = 0;
                     column_idx < existing.fk_flds.size() && column_idx < existing.pk_flds.size(); ++column_idx) {
                    if (tk_iequal(existing.fk_flds[column_idx], fk_column) &&
                        tk_iequal(existing.pk_flds[column_idx], pk_column)) {
                        held = true;
                        break;
                    }
                }
                if (held) {
                    trace(2, "Skip foreign key column pair already read: %s (%s, %s)", fk_name.c_str(),
                          fk_column.c_str(), pk_column.c_str());
                    break;
                }
                existing.pk_flds.push_back(pk_column);
                existing.fk_flds.push_back(fk_column);
                break;
            }
        }
    }
    // 3. The other indexes.
    {
        // There is one row per index column: a new name opens an index with its first column, and
        // a known name gets the column appended.
        odb_id_meta_data rows(session, table, owner);
        for (rows.reset(); !rows.is_eof(); rows.next()) {
            udb_record& row = *rows.get_item();
            std::string index_name = row[5].to_string();
            if (indexes.is_acceptable_name(index_name)) {
                trace(2, "Got index: %s", index_name.c_str());
                indexes.push_back(udb_index(index_name, row[7].to_bool(), row[6].to_bool(), {row[17].to_string()}));
            } else {
                udb_index& index = indexes.get_index(index_name);
                // The primary key's index already has all its columns from the first pass.
                if (index.b_primary) {
                    trace(2, "Skip Primary Key DoubleInitialization");
                    continue;
                }
                index.fields.push_back(row[17].to_string());
            }
        }
    }
}

// With a catalogue description, the columns are selected by name in the described order and
// everything else comes from the description. Without one, the table is read with "*" and
// described by the procedures; init_schema and init_collations then fill fields that the odb_table
// constructor has already described.
mss_table::mss_table(const std::string& full_name, const odb_session_ptr& session_ptr, int32_t mode,
                     udb_relationships* relationships_target, const mss_table_names* names,
                     const mss_catalog_table* described, bool use_count_big)
    : odb_table(full_name, session_ptr, mode, relationships_target, names,
                described != nullptr ? select_list_of(*described) : "*", use_count_big) {
    trace(2, "mss_table::mss_table(%s)", full_name.c_str());
    if (described != nullptr) {
        init_from_catalog(*described);
        return;
    }
    init_schema();
    auto [table, owner] = split_tab_name();
    init_collations(table, owner);
    init_indexes(table, owner);
}

std::pair<std::string, std::string> mss_table::split_tab_name() const {
    trace(1, "mss_table::split_tab_name");
    std::pair<std::string, std::string> result = split_full_name(name);
    trace(1, "tab_name=%s, owner=%s", result.first.c_str(), result.second.c_str());
    return result;
}

// Splits "[owner].[table]" into {table, owner} and "[table]" into {table, ""}, undoing
// bracket_name's doubling: "[dbo].[a]]b]" gives {"a]b", "dbo"}. Any other form fails the
// assertions.
std::pair<std::string, std::string> mss_table::split_full_name(const std::string& full_name) {
    TK_MAIL_ASSERT(full_name.size() > 2 && full_name.front() == '[' && full_name.back() == ']');
    // Reads "[...]" from `pos`, a doubled "]]" standing for one "]"; returns the position after it.
    auto read_bracketed = [&full_name](size_t pos, std::string& out) {
        TK_MAIL_ASSERT(pos < full_name.size() && full_name[pos] == '[');
        out.clear();
        for (++pos; pos < full_name.size(); ++pos) {
            if (full_name[pos] == ']') {
                if (pos + 1 < full_name.size() && full_name[pos + 1] == ']') {
                    out += ']';
                    ++pos;
                    continue;
                }
                return pos + 1;
            }
            out += full_name[pos];
        }
        // Reached only when a name's opening bracket is never closed.
        TK_MAIL_ASSERT(false);
        return pos;
    };
    std::string first, second;
    size_t pos = read_bracketed(0, first);
    if (pos == full_name.size()) return {first, ""};
    TK_MAIL_ASSERT(full_name[pos] == '.');
    pos = read_bracketed(pos + 1, second);
    TK_MAIL_ASSERT(pos == full_name.size());
    return {second, first};
}

void mss_table::init_schema() {
    trace(2, "mss_table::init_schema");
    auto [table, owner] = split_tab_name();
    // sp_columns takes LIKE patterns: the names go as patterns that match themselves alone.
    std::string sql = "EXEC sp_columns @table_name=" + mss_engine::like_literal(table);
    if (!owner.empty()) sql += ", @table_owner=" + mss_engine::like_literal(owner);
    odb_command command(session);
    std::unique_ptr<odb_rowset> rows;
    command.execute(sql, &rows);
    odb_recordset result(std::move(rows));
    result.reset();
    // Walks the result until each schema column has been matched by one row, calling next after
    // every row, skipped ones included. A result that ends first raises tk_exception. The loop
    // counts rows, while each field is found by its name.
    for (size_t column_idx = 0; column_idx < schema.size(); result.next()) {
        if (result.is_eof())
            throw tk_exception("The catalogue describes " + std::to_string(column_idx) + " of the " +
                                   std::to_string(schema.size()) + " columns of table " + name + ".",
                               0);
        // sp_columns gives these columns by position: 1 owner, 2 table, 3 column, 5 type name, 6
        // precision, 7 length, 8 scale and 12 default.
        udb_record& row = *result.get_item();
        // Only this table's rows count, whatever else a server might answer.
        if (!tk_iequal(row[2].to_string(), table) || (!owner.empty() && !tk_iequal(row[1].to_string(), owner)))
            continue;
        ++column_idx;
        std::string column_name = row[3].to_string();
        std::string type_name = row[5].to_string();
        std::string column_def = row[12].to_string();
        int32_t length = row[7].to_long();
        int32_t scale = row[8].to_long();
        trace(1, "Got field name/type: %s/%s", column_name.c_str(), type_name.c_str());
        t_ftd& field = schema.get_field(column_name);
        if (!column_def.empty()) apply_default(field, column_def);
        // An identity column's type name ends in "identity", as in "int identity"; the 9
        // characters of " identity" are then cut from native_type.
        field.b_auto = type_name.ends_with("identity");
        // The catalogue names the type as declared (the driver's description calls a
        // smalldatetime "datetime").
        field.native_type = tk_lower(type_name);
        if (field.native_type.ends_with(" identity")) field.native_type.resize(field.native_type.size() - 9);
        if (field.vartype == VT_DATE) field.reserved = odb_date_kind_of(field.native_type);
        if (field.vartype == VT_DECIMAL) {
            // Decimal fields keep length and scale packed as length * 256 + scale. decimal(10,2)
            // has length 12, so it gives 12 * 256 + 2 = 3074.
            field.reserved = static_cast<uint32_t>(length) * 256 + static_cast<uint32_t>(scale);
            // LENGTH is the display length (precision + 2); the declared precision is PRECISION.
            field.native_length = static_cast<uint32_t>(row[6].to_long());
        }
        trace(1, ">>> reserved=%u", field.reserved);
    }
}

// Stores the default that read_default finds. A quoted default longer, in UTF-8 characters, than a
// sized text column keeps its text but becomes an expression with no value: a column of size 3
// defaulting to 'abcd' gets the expression.
void mss_table::apply_default(t_ftd& field, const std::string& default_text) {
    trace(1, "Got default string: %s", default_text.c_str());
    default_value def = read_default(field.vartype, default_text);
    // A default longer than its column would fail every row that takes it.
    if (def.kind == t_def_kind::value && field.vartype == VT_BSTR && field.size != 0 &&
        def.value.get_vartype() == VT_BSTR && tk_utf8_length(def.value.get_text()) > field.size) {
        trace(2, "Def.value '%s' is out of range", default_text.c_str());
        def = default_value{t_def_kind::expression, ole_variant(), def.text};
    }
    field.def_kind = def.kind;
    field.def_value = std::move(def.value);
    field.def_text = std::move(def.text);
    trace(1, "Got default variant: %s", field.def_value.to_string().c_str());
}

// Brackets each described column and joins them with ", ": columns a and b]c give "[a], [b]]c]".
// No columns give "*".
std::string mss_table::select_list_of(const mss_catalog_table& described) {
    std::string list;
    for (const mss_catalog_column& column : described.columns) {
        if (!list.empty()) list += ", ";
        list += mss_engine::bracket_name(column.name);
    }
    return list.empty() ? "*" : list;
}

// The rowset's description must match the catalogue column for column, by count and by name in
// order, or tk_exception is raised. Each field then takes its details from the catalogue in place
// of the procedures' answers.
void mss_table::init_from_catalog(const mss_catalog_table& described) {
    trace(2, "mss_table::init_from_catalog(%s)", name.c_str());
    if (described.columns.size() != schema.size())
        throw tk_exception("The catalogue describes " + std::to_string(described.columns.size()) +
                               " columns of table " + name + ", its rows have " + std::to_string(schema.size()) + ".",
                           0);
    for (size_t column_idx = 0; column_idx < schema.size(); ++column_idx) {
        const mss_catalog_column& column = described.columns[column_idx];
        t_ftd& field = schema[column_idx];
        if (field.name != column.name)
            throw tk_exception("The catalogue names column " + std::to_string(column_idx + 1) + " of table " + name +
                                   " " + column.name + ", its rows " + field.name + ".",
                               0);
        trace(1, "Got field name/type: %s/%s", column.name.c_str(), column.type_name.c_str());
        if (column.is_hidden) trace(2, "Column %s is hidden; it is read all the same", column.name.c_str());
        field.b_not_null = !column.is_nullable;
        field.b_auto = column.is_identity;
        if (!column.type_name.empty()) field.native_type = column.type_name;
        if (!column.default_text.empty()) apply_default(field, column.default_text);
        if (field.vartype == VT_DATE) field.reserved = odb_date_kind_of(field.native_type);
        if (field.vartype == VT_DECIMAL) {
            // The procedures' LENGTH, the display length (precision + 2), as older servers give it.
            field.reserved = static_cast<uint32_t>(column.precision + 2) * 256 + static_cast<uint32_t>(column.scale);
            field.native_length = static_cast<uint32_t>(column.precision);
        }
        field.collation = column.collation;
        field.computed = column.computed;
        field.computed_persisted = column.computed_persisted;
        field.comment = column.comment;
    }
    checks = described.checks;
    comment = described.comment;
    notices_ = described.notices;
    for (const mss_catalog_column& column : described.columns)
        if (column.masked) masked_columns.push_back(column.name);
    for (const udb_index& index : described.indexes) add_index(index);
    auto listed_name = [this](const std::string& owner, const std::string& table) {
        if (table_names == nullptr) return table;
        return table_names->listed_name(owner, table);
    };
    // Unlike in init_indexes, each described key arrives with all its column pairs at once, so no
    // pairs are merged here.
    for (const mss_catalog_foreign_key& key : described.referencing) {
        // A key already collected comes from reading the same table again.
        if (!relationships->is_acceptable_name(key.name)) continue;
        trace(2, "GOT FOREIGN KEY: %s", key.name.c_str());
        relationships->push_back(udb_relationship(key.name, key.pk_name, listed_name(key.fk_owner, key.fk_table),
                                                  listed_name(key.pk_owner, key.pk_table), key.fk_columns,
                                                  key.pk_columns, udb_fk_actions(key.on_delete, key.on_update)));
    }
}

// Hands over the notices taken from the description and keeps none, so a second call returns an
// empty list.
std::vector<udb_notice> mss_table::take_notices() { return std::exchange(notices_, {}); }

// Reads the collations from INFORMATION_SCHEMA.COLUMNS by column name. A query failing for any
// reason but a lost connection is only traced, and every field stays without a collation. The
// pairs are gathered before any is applied, so a failure partway applies none; names the schema
// lacks are skipped.
void mss_table::init_collations(const std::string& table, const std::string& owner) {
    trace(2, "mss_table::init_collations(%s,%s)", table.c_str(), owner.c_str());
    std::string sql = "SELECT COLUMN_NAME, COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = " +
                      mss_engine::string_literal(table);
    if (!owner.empty()) sql += " AND TABLE_SCHEMA = " + mss_engine::string_literal(owner);
    std::vector<std::pair<std::string, std::string>> found;
    try {
        odb_command command(session);
        std::unique_ptr<odb_rowset> rows;
        command.execute(sql, &rows);
        odb_recordset result(std::move(rows));
        for (result.reset(); !result.is_eof(); result.next()) {
            udb_record& row = *result.get_item();
            std::string collation = row[1].to_string();  // NULL for columns of other types
            if (!collation.empty()) found.emplace_back(row[0].to_string(), std::move(collation));
        }
    } catch (const odb_exception& failure) {
        if (failure.error_class == tk_error_class::connection_lost) throw;
        trace(1, "No collations for %s: %s", name.c_str(), failure.message.c_str());
        return;
    }
    for (const auto& [column, collation] : found) {
        if (!schema.find_field(column)) continue;
        t_ftd& field = schema.get_field(column);
        field.collation = collation;
        trace(1, "Got collation of %s: %s", column.c_str(), collation.c_str());
    }
}

namespace {

// The text without the parentheses that enclose all of it: "((0))" -> "0", "((1)+(2))" ->
// "(1)+(2)". Parentheses inside quoted text do not count.
std::string strip_outer_parentheses(std::string text) {
    // Each pass trims the text and strips one enclosing pair. It stops at text not opened and
    // closed by parentheses, at a pair that closes before the end ("(1)+(2)"), or at unbalanced
    // text.
    for (;;) {
        text = tk_trim(text);
        if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
        int depth = 0;
        bool quoted = false;
        for (size_t pos = 0; pos < text.size(); ++pos) {
            const char c = text[pos];
            // A doubled quote inside a string toggles twice, so it leaves the quoted state as it
            // was.
            if (c == '\'') quoted = !quoted;
            if (quoted) continue;
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0 && pos + 1 != text.size()) return text;  // "(a)+(b)"
        }
        if (depth != 0) return text;
        text = text.substr(1, text.size() - 2);
    }
}

// A quoted text 'abc' or N'abc' whose quotes enclose all of it; `out` gets the characters.
bool read_quoted(const std::string& text, std::string& out) {
    // For "N'it''s'" the N is passed over and out gets "it's". "'a'+'b'" is refused, because its
    // second quote ends the text before the end.
    size_t start = text.size() > 2 && (text[0] == 'N' || text[0] == 'n') && text[1] == '\'' ? 1 : 0;
    if (text.size() < start + 2 || text[start] != '\'' || text.back() != '\'') return false;
    out.clear();
    for (size_t pos = start + 1; pos + 1 < text.size(); ++pos) {
        if (text[pos] == '\'') {
            // A doubled quote whose second half would be the closing quote leaves nothing to close
            // the text, so it is refused.
            if (text[pos + 1] != '\'' || pos + 2 == text.size()) return false;  // a quote ends it early
            ++pos;
        }
        out += text[pos];
    }
    return true;
}

// [+-]digits[.digits][e[+-]digits]
bool is_number(const std::string& text) {
    // "-1.5e3", "+.5" and "5." are numbers; ".", "1e" and "1e+" are not. Digits before and after
    // the point count together.
    size_t pos = 0, digits = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) ++digits;
    if (pos < text.size() && text[pos] == '.')
        for (++pos; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) ++digits;
    if (digits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        size_t exponent = 0;
        for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) ++exponent;
        if (exponent == 0) return false;
    }
    return pos == text.size();
}

// The clock and identifier functions a target can follow: name (lower case, without "()").
struct function_default {
    const char* name;
    t_def_kind kind;
};
// Matched against the whole default in lower case with one trailing "()" removed, so "GETDATE()"
// and "getdate" both name the current time.
constexpr function_default function_defaults[] = {
    {"getdate", t_def_kind::current_time},     {"current_timestamp", t_def_kind::current_time},
    {"sysdatetime", t_def_kind::current_time}, {"getutcdate", t_def_kind::utc_time},
    {"sysutcdatetime", t_def_kind::utc_time},  {"newid", t_def_kind::new_guid},
    {"newsequentialid", t_def_kind::new_guid},
};

}  // namespace

// Sorts a default into NULL, a listed function, a literal with its value, or an expression. text
// always holds the default without its enclosing parentheses. NULL and the functions are tested
// before the literal forms; anything that is not quoted, a number or 0x hex is an expression.
mss_table::default_value mss_table::read_default(uint16_t type, const std::string& default_text) {
    trace(1, "mss_table::read_default(type=0x%08X, src='%s')", type, default_text.c_str());
    default_value result;
    result.text = strip_outer_parentheses(default_text);
    const std::string& text = result.text;
    if (tk_iequal(text, "NULL")) {
        result.kind = t_def_kind::null;
        return result;
    }
    std::string call = tk_lower(text);
    if (call.ends_with("()")) call.resize(call.size() - 2);
    for (const function_default& function : function_defaults) {
        if (call == function.name) {
            result.kind = function.kind;
            return result;
        }
    }
    std::string quoted;
    const bool is_quoted = read_quoted(text, quoted);
    const bool is_binary =
        text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::all_of(text.begin() + 2, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!is_quoted && !is_number(text) && !is_binary) {
        result.kind = t_def_kind::expression;
        return result;
    }
    const std::string& value_text = is_quoted ? quoted : text;
    // A date that ole_date cannot read leaves value empty, and the kind stays as it is.
    if (type == VT_DATE) {
        ole_date date(value_text);
        if (date.kind != 0) result.value = ole_variant(date.st);
        return result;
    }
    // A literal that cannot be converted to the column's type gets an empty value instead of
    // failing the table.
    try {
        result.value = ole_variant::from_string(value_text, type);
    } catch (const ole_type_exception&) {
        result.value = ole_variant();
    }
    return result;
}
