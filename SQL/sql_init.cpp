/*
 * Builds the column definitions and index clauses of a CREATE TABLE statement for one table.
 * sql_schema_initializer validates column names when it is built, keeping each destination column
 * at the same position as its source column. Its get_init_chunks then plans descriptions and
 * generated columns, picks each type, shortens the row where needed and writes one definition per
 * column. That call also sets the auto-increment column's name, which sql_indexes_initializer
 * copies when it is built, so the index initializer must be built after the schema's chunks. The
 * index initializer maps key columns to destination names, drops indexes the server would refuse,
 * and adds an index for an auto-increment column that leads none.
 */
#include "sql_init.h"

#include <algorithm>

#include "sql_engine.h"
#include "sql_expressions.h"
#include "sql_types.h"
#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "udb_custom_conversion.h"

namespace {

// A column that MySQL cannot index without a prefix length: BLOB and TEXT types. A GUID column
// is BINARY(16) and can be indexed.
bool is_unindexable(uint16_t vartype, uint32_t size, uint32_t reserved) {
    // A BLOB marked with sql_guid_mark in `reserved` is a GUID column (BINARY(16)) and takes a
    // key; any other BLOB does not.
    if (vartype == VT_BLOB) return reserved != sql_guid_mark;
    if (vartype == VT_BLOB_OBJECT) return true;
    // A string of size 0 has no bound and one above 255 is written as TEXT, so neither takes a key
    // without a prefix.
    return vartype == VT_BSTR && (size == 0 || size > 255);
}

}  // namespace

// ---- sql_schema_initializer --------------------------------------------------------------

sql_schema_initializer::sql_schema_initializer(const std::string& table_name, const udb_schema& source_fields,
                                               const udb_indexes& source_indexes, std::string& auto_column_name)
    : sql_schema_initializer(sql_engine::instance().dialect(), table_name, source_fields, source_indexes,
                             auto_column_name) {}

// Each source field is copied, renamed only when the validator refuses its name, and pushed in
// source order. Later code indexes schema_ and source_fields_ by the same position and relies on
// this.
sql_schema_initializer::sql_schema_initializer(const sql_dialect& dialect, const std::string& table_name,
                                               const udb_schema& source_fields, const udb_indexes& source_indexes,
                                               std::string& auto_column_name)
    : dialect_(dialect),
      table_name_(table_name),
      schema_(std::make_unique<udb_schema>(true)),
      auto_column_name_(auto_column_name),
      source_indexes_(source_indexes),
      validator_(dialect.create_fn_validator(source_fields)),
      source_fields_(source_fields) {
    trace(2, "sql_schema_initializer::ctor");
    for (const t_ftd* source : source_fields_) {
        const bool b_refused = !validator_->is_acceptable(source->name);
        std::string name = b_refused ? validator_->get_safe_name(source->name) : source->name;
        auto field = std::make_unique<t_ftd>(*source);
        field->name = name;
        trace(2, "GOT FIELD: name=%s, type=%d, flags=%d", name.c_str(), field->vartype,
              static_cast<int>(field->reserved));
        schema_->push_back(std::move(field));
        // Only replaced names go into generated_names and names_map. A name that is kept maps to
        // itself and needs no entry.
        if (b_refused) {
            trace(2, "Store generated column name '%s'", name.c_str());
            validator_->generated_names.push_back(name);
            validator_->names_map.add(source->name, name);
        }
        // Every name, kept or generated, is recorded as taken so that later columns are checked
        // against it.
        validator_->taken_names.push_back(name);
    }
}

sql_schema_initializer::~sql_schema_initializer() = default;

// Integer types of every width and VT_BOOL qualify. Every other type, such as floating point,
// strings or dates, is refused, and its column is written without AUTO_INCREMENT.
bool sql_schema_initializer::can_have_auto_num(const t_ftd& field) {
    trace(1, "sql_schema_initializer::can_have_auto_num");
    switch (field.vartype) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_BOOL:
        case VT_I8:
        case VT_UI8: return true;
        default: return false;
    }
}

bool sql_schema_initializer::can_have_def_value(const t_ftd& field) {
    trace(1, "sql_schema_initializer::can_have_def_value");
    if (field.b_auto) {
        trace(2, "WARNING: auto_increment columns cannot have default value!");
        return false;
    }
    // Unlike is_unindexable, this has no GUID exception: a GUID column (VT_BLOB) takes no default
    // either.
    if (field.vartype == VT_BLOB || field.vartype == VT_BLOB_OBJECT) return false;
    if (field.vartype == VT_BSTR && (field.size == 0 || field.size > 255)) return false;
    return true;
}

void sql_schema_initializer::fit_row(std::vector<std::string>& types) const {
    // The server refuses a table whose row could pass 65,535 bytes: its widest VARCHAR columns
    // that no key uses become TEXT (or MEDIUMTEXT) until it fits. Values stay as they are.
    auto total = [&] {
        // The total is recomputed on every pass, because each column turned into TEXT changes its
        // own row bytes.
        uint64_t bytes = 0;
        for (size_t column_idx = 0; column_idx < types.size(); ++column_idx)
            bytes += sql_row_bytes((*schema_)[column_idx], types[column_idx]);
        return bytes;
    };
    while (total() > 65535) {
        // types.size() marks that no candidate has been found yet.
        size_t widest = types.size();
        uint32_t widest_bytes = 0;
        for (size_t column_idx = 0; column_idx < types.size(); ++column_idx) {
            // rfind from position 0 is a starts-with test. A column already turned into TEXT no
            // longer matches, so each pass takes a different column and the loop ends.
            if (types[column_idx].rfind("VARCHAR(", 0) != 0) continue;
            // The index lookup uses the source name, as the source indexes hold source names. A
            // column in any index is skipped, because a TEXT column would lose its key.
            if (source_indexes_.is_idx_field(source_fields_[column_idx].name, false)) continue;
            const uint32_t bytes = sql_row_bytes((*schema_)[column_idx], types[column_idx]);
            if (bytes > widest_bytes) {
                widest = column_idx;
                widest_bytes = bytes;
            }
        }
        // When no VARCHAR column outside a key remains, the types stay as they are, even if the
        // row is still too long.
        if (widest == types.size()) return;  // the server will say what it refuses
        // The column's own row bytes decide the form. For example, a column counted at 70,000
        // bytes becomes MEDIUMTEXT, and one at 40,000 becomes TEXT.
        types[widest] = widest_bytes <= 65535 ? "TEXT" : "MEDIUMTEXT";
        trace(2, "Column '%s' becomes %s: the row is too long", (*schema_)[widest].name.c_str(), types[widest].c_str());
    }
}

void sql_schema_initializer::plan_details() {
    const sql_dialect& engine = dialect_;
    for (size_t column_idx = 0; column_idx < schema_->size(); ++column_idx) {
        t_ftd& field = (*schema_)[column_idx];
        const t_ftd& source = source_fields_[column_idx];
        // The details are reset on every column before the version check, so on older servers
        // every column ends with no comment and no computed expression.
        field.computed.clear();
        field.computed_persisted = false;
        field.comment.clear();
        // Older servers keep neither: their tables stay as they have always been written.
        if (!engine.keeps_every_type()) continue;
        const std::string object = "column '" + field.name + "'";

        field.comment = tk_utf8_prefix(source.comment, sql_dialect::column_comment_limit);
        // The cut is made in UTF-8 characters. A result shorter in bytes than the source means
        // characters were dropped, and the notice gives the source's length in characters.
        if (field.comment.size() < source.comment.size())
            notices_.push_back({object,
                                "keeps the first " + std::to_string(sql_dialect::column_comment_limit) + " of the " +
                                    std::to_string(tk_utf8_length(source.comment)) +
                                    " characters of its description, the server's limit",
                                udb_notice_kind::other});

        // Columns that are not computed need nothing more; their description has already been
        // handled.
        if (source.computed.empty()) continue;
        const bool in_primary_key = source_indexes_.is_idx_field(source.name, true);
        std::string why_plain;
        // Three outcomes give a plain column: the server has no generated columns, the server
        // builds no primary key on a generated column, or translation fails. Each leads to the
        // notice at the end of the loop.
        if (!engine.generated_columns()) {
            why_plain = engine.describe() + " has no generated columns";
        } else if (in_primary_key && !engine.primary_key_on_generated()) {
            why_plain = "it is part of the primary key, which " + engine.describe() + " builds on no generated column";
        } else {
            // The server builds a primary key, and on some servers any index, only on a stored
            // column.
            const bool b_stored =
                source.computed_persisted || in_primary_key ||
                (!engine.indexes_virtual_columns() && source_indexes_.is_idx_field(source.name, false));
            sql_table_expression expression =
                sql_translate_table_expression(source.computed, engine, source_fields_, *schema_,
                                               b_stored ? tsql_use::stored_column : tsql_use::virtual_column, &source);
            bool b_made_stored = false;
            // A virtual column whose expression does not translate is retried as STORED. Only if
            // that succeeds is the stored expression used, with a notice carrying the reason the
            // virtual form failed.
            if (!expression.ok && !b_stored) {
                // Where SQL Server would stop with an error when it reads a row, a column computed
                // when the row is written stops the same rows from being written.
                sql_table_expression stored = sql_translate_table_expression(
                    source.computed, engine, source_fields_, *schema_, tsql_use::stored_column, &source);
                if (stored.ok) {
                    // Every value SQL Server can read arrives and is computed alike: a note.
                    notices_.push_back({object,
                                        "is STORED (computed when a row is written) where the source computes it when "
                                        "a row is read: " +
                                            expression.reason,
                                        udb_notice_kind::other, true});
                    expression = std::move(stored);
                    b_made_stored = true;
                }
            }
            if (expression.ok) {
                field.computed = expression.sql;
                // The column is stored if it had to be stored from the start or if the retry made
                // it stored.
                field.computed_persisted = b_stored || b_made_stored;
                continue;
            }
            why_plain = expression.reason;
        }
        // The notice carries the source expression, because the destination keeps no expression
        // for this column.
        notices_.push_back({object,
                            "is a plain column holding the computed values, not computed by the server: " + why_plain +
                                "; its expression: " + source.computed,
                            udb_notice_kind::other});
    }
}

void sql_schema_initializer::note_other_forms(const std::vector<std::string>& declared,
                                              const std::vector<std::string>& types) {
    // What each source type becomes when the destination has no type of its own for it; every
    // value arrives, in the form said.
    struct other_form {
        const char* source_type;
        const char* values;
    };
    static constexpr other_form forms[] = {
        {"datetimeoffset",
         "its values are texts with their offset ('2024-05-01 10:00:00.1234567 +02:00'), as MySQL "
         "has no type that keeps an offset"},
        {"sql_variant", "each value is the text of its value; the type each value had is not kept"},
        {"uniqueidentifier",
         "each value is its 16 bytes in the order its text writes them (HEX() gives its 32 digits "
         "back)"},
        {"xml", "its values are their text, as MySQL has no XML type"},
        {"timestamp", "its values are kept, but the server does not change them when a row changes"},
        {"rowversion", "its values are kept, but the server does not change them when a row changes"},
        {"hierarchyid", "its values are SQL Server's binary form of them"},
        {"geometry", "its values are SQL Server's binary form of them"},
        {"geography", "its values are SQL Server's binary form of them"},
    };
    // Both sizes bound the loop, so a `types` shorter than the schema stops it early. `declared`
    // is indexed the same way and must be as long as `types`.
    for (size_t column_idx = 0; column_idx < schema_->size() && column_idx < types.size(); ++column_idx) {
        const t_ftd& source = source_fields_[column_idx];
        const t_ftd& field = (*schema_)[column_idx];
        // Generated columns and columns a custom conversion rule takes get no note, because their
        // written type is not the plain mapping of the source type.
        if (!field.computed.empty() || udb_custom_conversion::is_acceptable1(field)) continue;
        const std::string object = "column '" + field.name + "'";
        const std::string native = source.native_type;
        // A type that differs from its declared one was changed by fit_row. That note replaces the
        // form note, hence the continue.
        if (types[column_idx] != declared[column_idx]) {
            notices_.push_back({object,
                                "(" + (native.empty() ? declared[column_idx] : native) + ") is " + types[column_idx] +
                                    ", not " + declared[column_idx] +
                                    ": the row would pass the server's 65,535 bytes; its values are kept",
                                udb_notice_kind::type, true});
            continue;
        }
        // The native type name must match exactly, and only the first matching form gives a note.
        for (const other_form& form : forms) {
            if (native != form.source_type) continue;
            notices_.push_back(
                {object, "(" + native + ") is " + types[column_idx] + ": " + form.values, udb_notice_kind::type, true});
            break;
        }
    }
}

void sql_schema_initializer::get_init_chunks(std::vector<std::string>& chunks) {
    TK_MAIL_ASSERT(schema_);
    trace(2, "sql_schema_initializer::(n_columns=%d)", static_cast<int>(schema_->size()));
    const sql_dialect& engine = dialect_;
    // The auto-increment name and the notices are reset on each call, but `chunks` is only
    // appended to. A caller that calls twice must empty it first.
    auto_column_name_.clear();
    notices_.clear();
    plan_details();
    std::vector<std::string> types;
    for (const t_ftd* field : *schema_)
        types.push_back(udb_custom_conversion::is_acceptable1(*field) ? udb_custom_conversion::handle1(*field)
                                                                      : sql_column_type(*field, engine));
    // The types are copied before fit_row so that note_other_forms can tell which columns fit_row
    // changed.
    const std::vector<std::string> declared = types;
    if (engine.keeps_every_type()) fit_row(types);
    note_other_forms(declared, types);

    for (size_t column_idx = 0; column_idx < schema_->size(); ++column_idx) {
        const t_ftd& field = (*schema_)[column_idx];
        const t_ftd& source = source_fields_[column_idx];
        const std::string& type = types[column_idx];
        std::string chunk = engine.quote_name(field.name) + " " + type;
        // A custom conversion's type is written without a collation clause.
        if (!udb_custom_conversion::is_acceptable1(field)) chunk += sql_collation_clause(field, engine);
        if (!field.computed.empty()) {
            // The server computes the values: no NULL rule (MariaDB takes none), default or
            // AUTO_INCREMENT.
            chunk += " AS (" + field.computed + (field.computed_persisted ? ") STORED" : ") VIRTUAL");
            chunk += sql_column_comment_clause(field, engine);
            chunks.push_back(std::move(chunk));
            continue;
        }

        // Auto-increment and primary-key columns are always NOT NULL, whatever the source says.
        bool b_not_null = field.b_not_null || field.b_auto || source_indexes_.is_idx_field(source.name, true);
        // Before 3.23.2 every indexed column is also made NOT NULL.
        if (!b_not_null && engine.version < sql_ver_3_23_2)
            b_not_null = source_indexes_.is_idx_field(source.name, false);
        if (b_not_null) chunk += " NOT NULL";

        // Today's servers take a default wherever the column can have one; older ones only on
        // the columns of can_have_def_value.
        if (!field.b_auto) {
            std::string not_kept;
            std::string def = sql_default_text(field, type, engine, not_kept);
            // Only older servers apply can_have_def_value. A "NULL" default or an empty one stays,
            // and a dropped default is reported as not kept.
            if (!engine.keeps_every_type() && !can_have_def_value(field) && !def.empty() && def != "NULL") {
                def.clear();
                not_kept = "a " + type + " column takes none on " + engine.describe();
            }
            trace(1, "got def value: %s", def.c_str());
            if (!def.empty()) chunk += " DEFAULT " + def;
            if (!not_kept.empty())
                notices_.push_back(
                    {"column '" + field.name + "'", "keeps no default: " + not_kept, udb_notice_kind::default_value});
        }
        // A column flagged b_auto whose type cannot carry AUTO_INCREMENT is written without it,
        // and also without a default, because of the check above. It does not count as the
        // auto-increment column.
        if (field.b_auto && can_have_auto_num(field)) {
            if (!auto_column_name_.empty()) throw tk_mail_assertion("sql_init", 98);
            auto_column_name_ = field.name;
            chunk += " AUTO_INCREMENT";
        }
        chunk += sql_column_comment_clause(field, engine);
        chunks.push_back(std::move(chunk));
    }
}

// ---- sql_indexes_initializer --------------------------------------------------------------

sql_indexes_initializer::sql_indexes_initializer(const udb_schema& schema, const udb_indexes& source_indexes,
                                                 const std::string& auto_column_name, const t_names_map& names_map)
    : sql_indexes_initializer(sql_engine::instance().dialect(), schema, source_indexes, auto_column_name, names_map) {}

sql_indexes_initializer::sql_indexes_initializer(const sql_dialect& dialect, const udb_schema& schema,
                                                 const udb_indexes& source_indexes, const std::string& auto_column_name,
                                                 const t_names_map& names_map)
    : dialect_(dialect), auto_column_name_(auto_column_name), schema_(schema), names_map_(names_map) {
    trace(1, "sql_indexes_initializer::ctor");
    // The validator is built from the source indexes, and each accepted or generated name is added
    // to its taken names in turn, so later indexes are checked against earlier ones.
    std::unique_ptr<udb_validator> validator = dialect_.create_in_validator(source_indexes);
    for (const udb_index& source : source_indexes) {
        const bool b_refused = !validator->is_acceptable(source.name);
        std::string name = b_refused ? validator->get_safe_name(source.name) : source.name;
        std::vector<std::string> fields;
        fields.reserve(source.fields.size());
        // Key columns are mapped to destination column names here, so every later lookup in
        // schema_ uses destination names.
        for (const std::string& column : source.fields) fields.push_back(map_column(column));
        udb_index& index = indexes_.emplace_back(name, source.b_unique, source.b_primary, std::move(fields));
        index.descending = source.descending;
        index.filter = source.filter;
        index.included = source.included;
        if (b_refused) {
            trace(2, "Store generated index name '%s'", name.c_str());
            validator->generated_names.push_back(name);
            // A renamed notice is recorded only when the generated name actually differs from the
            // source's.
            if (name != source.name)
                renamed_.push_back({"index '" + source.name + "'", "is named '" + name + "'", udb_notice_kind::name});
        }
        validator->taken_names.push_back(name);
    }
}

void sql_indexes_initializer::note_details(const udb_index& index, bool written_unique) {
    const std::string object = "index '" + index.name + "'";
    if (!index.filter.empty()) {
        // A filtered unique index written as non-unique is reported as a key notice, because it
        // accepts duplicates the source refused. A filtered index that kept its uniqueness, such
        // as a primary key, is reported as an index notice.
        if (index.b_unique && !written_unique)
            notices_.push_back({object,
                                "is a plain index over every row, without its filter " + index.filter +
                                    ": its rows need not be unique outside the filter",
                                udb_notice_kind::key});
        else
            notices_.push_back(
                {object, "covers every row, without its filter " + index.filter, udb_notice_kind::index});
    }
    if (!index.included.empty()) {
        std::string columns;
        for (const std::string& column : index.included) columns += (columns.empty() ? "" : ", ") + column;
        notices_.push_back({object,
                            "is created without its included columns (" + columns + "), which the server has not",
                            udb_notice_kind::index});
    }
    // Any one descending part makes the notice apply to the whole index.
    const bool has_descending =
        std::find(index.descending.begin(), index.descending.end(), true) != index.descending.end();
    if (has_descending && !dialect_.descending_indexes())
        notices_.push_back({object, "is created ascending: " + dialect_.describe() + " keeps no descending key parts",
                            udb_notice_kind::index});
}

std::string sql_indexes_initializer::map_column(const std::string& column) const {
    // Columns that differ only in case (Name and NAME) are different columns: an exact match
    // decides first, the lookup without case only for a name that matches no column exactly.
    if (auto exact = names_map_.find(column); exact != names_map_.end()) return exact->second;
    // A column kept under its own name is returned unchanged.
    for (const t_ftd* field : schema_)
        if (field->name == column) return column;
    return names_map_.get_mapped_name(column, false);
}

void sql_indexes_initializer::get_init_chunks(std::vector<std::string>& chunks) {
    trace(1, "sql_indexes_initializer::get_init_chunks(n_indexes=%d)", static_cast<int>(indexes_.size()));
    const sql_dialect& engine = dialect_;
    const uint32_t key_limit = engine.key_limit();
    const size_t index_limit = engine.index_limit();
    // Stays true until a written index whose first column is the auto-increment column is found.
    bool b_auto_unindexed = true;
    size_t considered = 0;
    // The outputs are reset on each call, but `chunks` is appended to.
    written_ = udb_indexes();
    dropped_.clear();
    notices_.clear();
    // Older servers' indexes stay as they have always been written.
    const bool keeps_details = engine.keeps_every_type();

    for (const udb_index& index : indexes_) {
        // The limit counts considered indexes, not written ones. An index dropped later for a BLOB
        // column or for its key size still uses a slot, while one with too many columns does not.
        // An index with no fields also takes a slot but writes nothing.
        if (considered >= index_limit) {
            dropped_.emplace_back(index.name, "the table has more indexes than the server allows");
            continue;
        }
        trace(2, "Process index '%s'", index.name.c_str());
        if (index.fields.size() > sql_max_index_columns) {
            trace(2, "Max number of indexes has been reached");
            dropped_.emplace_back(index.name, "it has more than 16 columns");
            continue;
        }
        ++considered;
        if (index.fields.empty()) continue;  // nothing to write

        // A filtered UNIQUE index holds its rows apart only within its filter; over every row
        // it would refuse rows the source holds.
        const bool unique = index.b_unique && !(keeps_details && !index.filter.empty() && !index.b_primary);
        const bool descending = keeps_details && engine.descending_indexes();
        std::string clause;
        // PRIMARY KEY is written without a name.
        if (index.b_primary)
            clause = "PRIMARY KEY";
        else
            clause = (unique ? "UNIQUE " : "INDEX ") + engine.quote_name(index.name);
        clause += " (";
        std::string abandoned;
        uint32_t key_size = 0;
        bool hashed = false;
        for (size_t column_idx = 0; column_idx < index.fields.size(); ++column_idx) {
            const std::string& column = index.fields[column_idx];
            if (column_idx > 0) clause += ", ";
            trace(1, "Process idx.field %s", column.c_str());
            clause += engine.quote_name(column);
            if (descending && column_idx < index.descending.size() && index.descending[column_idx]) clause += " DESC";
            const t_ftd& field = schema_.get_field(column);
            if (engine.keeps_every_type()) {
                // Today's servers: every type but TEXT and BLOB takes a key, of up to 3,072 bytes.
                const std::string type = sql_column_type(field, engine);
                if (sql_is_long_type(type)) {
                    trace(2, "Indexes on BLObs are not allowed");
                    abandoned = "its column '" + column + "' is a " + type + " column";
                    break;
                }
                // On today's servers the key size is the sum of sql_key_bytes over the columns,
                // compared with key_limit after each column.
                key_size += sql_key_bytes(field, type);
            } else {
                if (is_unindexable(field.vartype, field.size, field.reserved)) {
                    trace(2, "Indexes on BLObs are not allowed");
                    abandoned = "its column '" + column + "' becomes a BLOB or TEXT column";
                    break;
                }
                // On older servers a column counts its declared size. For example, two
                // VARCHAR(200) columns against a limit of 256 reach 200, then 400, and the index
                // is dropped at the second column.
                key_size += field.vartype == VT_BLOB ? 16 : field.size;  // a GUID column holds 16 bytes
            }
            if (key_size > key_limit) {
                // MariaDB keeps a longer unique key as a hash of its columns (from 10.4).
                if (engine.keeps_every_type() && engine.mariadb && engine.version >= sql_pack_version(10, 4, 0) &&
                    unique && !index.b_primary) {
                    // A hashed key goes on adding columns and ends with USING HASH instead of
                    // being dropped.
                    hashed = true;
                    continue;
                }
                trace(2, "Index is too big");
                abandoned = "its key is longer than the server's limit of " + std::to_string(key_limit) + " bytes";
                break;
            }
        }
        if (!abandoned.empty()) {
            dropped_.emplace_back(index.name, abandoned);
            continue;
        }
        clause += hashed ? ") USING HASH" : ")";
        chunks.push_back(std::move(clause));
        // The written copy records the uniqueness that was actually written, which can differ from
        // the source's.
        written_.push_back(index);
        written_.back().b_unique = unique;
        if (keeps_details) note_details(index, unique);
        // The server accepts an auto-increment column only when it leads an index that exists,
        // so only a written index whose first column it is covers it.
        if (b_auto_unindexed && !auto_column_name_.empty() && tk_iequal(index.fields.front(), auto_column_name_)) {
            trace(2, "Got index for auto_increment field");
            b_auto_unindexed = false;
        }
    }

    if (!auto_column_name_.empty() && b_auto_unindexed) {
        trace(2, "Creating index for auto-field");
        // The validator is built over the validated indexes, so a name already used by an index is
        // seen as duplicated. The column's own name is used when it is acceptable and free, and a
        // generated one otherwise.
        std::unique_ptr<udb_validator> validator = dialect_.create_in_validator(indexes_);
        std::string name = auto_column_name_;
        if (!validator->is_acceptable(name) || validator->is_duplicated(name)) name = validator->get_safe_name(name);
        chunks.push_back("INDEX " + engine.quote_name(name) + " (" + engine.quote_name(auto_column_name_) + ")");
        written_.push_back(udb_index(name, false, false, {auto_column_name_}));
    }
}
