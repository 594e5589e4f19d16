#include "mss_catalog.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "mss_catalog_sql.h"
#include "odb_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

mss_catalog_runner mss_session_runner(const odb_session_ptr& session) {
    return [session](const std::string& sql) {
        odb_stmt_rowset rowset(session, [sql](SQLHSTMT stmt) { odb_exec_direct(stmt, sql); });
        mss_catalog_result result;
        for (const odb_column_info& column : rowset.columns) result.columns.push_back(column.name);
        while (rowset.next_row()) {
            std::vector<odb_cell> row(rowset.columns.size());
            for (size_t column_idx = 0; column_idx < row.size(); ++column_idx)
                rowset.read_cell(column_idx, odb_read_kind::text, row[column_idx]);
            result.rows.push_back(std::move(row));
        }
        return result;
    };
}

namespace {

// The columns of one answer, found by name. A column the reader needs and the answer lacks is
// an error that names the view: a server that answers differently must not be read wrongly.
class named_columns {
public:
    named_columns(const mss_catalog_result& result, const char* view) : result_(result), view_(view) {}

    size_t operator[](const char* name) const {
        for (size_t column_idx = 0; column_idx < result_.columns.size(); ++column_idx) {
            if (tk_iequal(result_.columns[column_idx], name)) return column_idx;
        }
        throw tk_exception(
            std::string("The catalogue view ") + view_ + " was answered without its column " + name + ".", 0);
    }

private:
    const mss_catalog_result& result_;
    const char* view_;
};

const odb_cell& cell_at(const std::vector<odb_cell>& row, size_t position) {
    static const odb_cell null_cell;
    return position < row.size() ? row[position] : null_cell;
}

std::string text_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    return cell.is_null ? std::string() : cell.data;
}

int32_t int_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    return cell.is_null ? 0 : static_cast<int32_t>(std::strtol(cell.data.c_str(), nullptr, 10));
}

bool flag_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    if (cell.is_null) return false;
    const std::string text = tk_trim(cell.data);
    return tk_iequal(text, "true") || std::strtol(text.c_str(), nullptr, 10) != 0;
}

// Runs one query; a refusal names the view that could not be read and keeps what the server
// said (its codes, SQLSTATE and error class).
mss_catalog_result run_query(const mss_catalog_runner& run, std::string_view sql, const char* view) {
    trace(2, "Reading the catalogue view %s", view);
    try {
        return run(std::string(sql));
    } catch (const odb_exception& failure) {
        odb_exception named = failure;
        named.message = std::string("Could not read the catalogue view ") + view + ": " + failure.message;
        throw named;
    }
}

}  // namespace

mss_catalog_rows mss_read_catalog(const mss_catalog_runner& run, int32_t major_version) {
    trace(2, "mss_read_catalog(major=%d)", major_version);
    mss_catalog_rows rows;
    {
        const char* view = "sys.schemas";
        mss_catalog_result result = run_query(run, mss_catalog_sql_schemas, view);
        named_columns at(result, view);
        const size_t schema_id = at["schema_id"], name = at["name"];
        for (const auto& row : result.rows) rows.schemas.push_back({int_of(row, schema_id), text_of(row, name)});
    }
    {
        const char* view = "sys.objects";
        mss_catalog_result result = run_query(run, mss_catalog_sql_objects, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], schema_id = at["schema_id"], name = at["name"], type = at["type"],
                     parent = at["parent_object_id"];
        for (const auto& row : result.rows)
            rows.objects.push_back({int_of(row, object_id), int_of(row, schema_id), text_of(row, name),
                                    tk_trim(text_of(row, type)), int_of(row, parent)});
    }
    {
        const char* view = "sys.types";
        mss_catalog_result result = run_query(run, mss_catalog_sql_types, view);
        named_columns at(result, view);
        const size_t user_type_id = at["user_type_id"], system_type_id = at["system_type_id"],
                     schema_id = at["schema_id"], name = at["name"], max_length = at["max_length"],
                     precision = at["precision"], scale = at["scale"], is_nullable = at["is_nullable"],
                     is_user_defined = at["is_user_defined"];
        for (const auto& row : result.rows)
            rows.types.push_back({int_of(row, user_type_id), int_of(row, system_type_id), int_of(row, schema_id),
                                  text_of(row, name), int_of(row, max_length), int_of(row, precision),
                                  int_of(row, scale), flag_of(row, is_nullable), flag_of(row, is_user_defined)});
    }
    {
        const char* view = "sys.columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"], name = at["name"],
                     system_type_id = at["system_type_id"], user_type_id = at["user_type_id"],
                     max_length = at["max_length"], precision = at["precision"], scale = at["scale"],
                     collation = at["collation_name"], is_nullable = at["is_nullable"], is_identity = at["is_identity"],
                     is_computed = at["is_computed"];
        for (const auto& row : result.rows) {
            mss_cat_column column;
            column.object_id = int_of(row, object_id);
            column.column_id = int_of(row, column_id);
            column.name = text_of(row, name);
            column.system_type_id = int_of(row, system_type_id);
            column.user_type_id = int_of(row, user_type_id);
            column.max_length = int_of(row, max_length);
            column.precision = int_of(row, precision);
            column.scale = int_of(row, scale);
            column.collation_name = text_of(row, collation);
            column.is_nullable = flag_of(row, is_nullable);
            column.is_identity = flag_of(row, is_identity);
            column.is_computed = flag_of(row, is_computed);
            rows.columns.push_back(std::move(column));
        }
    }
    if (major_version >= mss_catalog_hidden_major) {
        const char* view = "sys.columns (hidden)";
        mss_catalog_result result = run_query(run, mss_catalog_sql_hidden_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"];
        std::vector<std::pair<int32_t, int32_t>> hidden;
        for (const auto& row : result.rows) hidden.emplace_back(int_of(row, object_id), int_of(row, column_id));
        std::sort(hidden.begin(), hidden.end());
        for (mss_cat_column& column : rows.columns)
            column.is_hidden =
                std::binary_search(hidden.begin(), hidden.end(), std::make_pair(column.object_id, column.column_id));
    }
    {
        const char* view = "sys.default_constraints";
        mss_catalog_result result = run_query(run, mss_catalog_sql_default_constraints, view);
        named_columns at(result, view);
        const size_t parent = at["parent_object_id"], column = at["parent_column_id"], definition = at["definition"];
        for (const auto& row : result.rows)
            rows.defaults.push_back({int_of(row, parent), int_of(row, column), text_of(row, definition)});
    }
    {
        const char* view = "sys.computed_columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_computed_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"], definition = at["definition"],
                     is_persisted = at["is_persisted"];
        for (const auto& row : result.rows)
            rows.computed.push_back(
                {int_of(row, object_id), int_of(row, column_id), text_of(row, definition), flag_of(row, is_persisted)});
    }
    {
        const char* view = "sys.extended_properties";
        mss_catalog_result result = run_query(run, mss_catalog_sql_descriptions, view);
        named_columns at(result, view);
        const size_t major = at["major_id"], minor = at["minor_id"], value = at["value"];
        for (const auto& row : result.rows)
            rows.descriptions.push_back({int_of(row, major), int_of(row, minor), text_of(row, value)});
    }
    {
        const char* view = "sys.check_constraints";
        mss_catalog_result result = run_query(run, mss_catalog_sql_check_constraints, view);
        named_columns at(result, view);
        const size_t parent = at["parent_object_id"], name = at["name"], definition = at["definition"],
                     is_disabled = at["is_disabled"];
        for (const auto& row : result.rows)
            rows.checks.push_back(
                {int_of(row, parent), text_of(row, name), text_of(row, definition), flag_of(row, is_disabled)});
    }
    {
        const char* view = "sys.indexes";
        mss_catalog_result result = run_query(run, mss_catalog_sql_indexes, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], index_id = at["index_id"], name = at["name"], type = at["type"],
                     is_unique = at["is_unique"], is_primary_key = at["is_primary_key"],
                     is_disabled = at["is_disabled"], is_hypothetical = at["is_hypothetical"];
        for (const auto& row : result.rows)
            rows.indexes.push_back({int_of(row, object_id), int_of(row, index_id), text_of(row, name),
                                    int_of(row, type), flag_of(row, is_unique), flag_of(row, is_primary_key),
                                    flag_of(row, is_disabled), flag_of(row, is_hypothetical)});
    }
    {
        const char* view = "sys.index_columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_index_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], index_id = at["index_id"], column_id = at["column_id"],
                     key_ordinal = at["key_ordinal"], is_descending = at["is_descending_key"],
                     is_included = at["is_included_column"];
        for (const auto& row : result.rows)
            rows.index_columns.push_back({int_of(row, object_id), int_of(row, index_id), int_of(row, column_id),
                                          int_of(row, key_ordinal), flag_of(row, is_descending),
                                          flag_of(row, is_included)});
    }
    if (major_version >= mss_catalog_filters_major) {
        const char* view = "sys.indexes (filters)";
        mss_catalog_result result = run_query(run, mss_catalog_sql_index_filters, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], index_id = at["index_id"], filter = at["filter_definition"];
        for (const auto& row : result.rows)
            rows.index_filters.push_back({int_of(row, object_id), int_of(row, index_id), text_of(row, filter)});
    }
    {
        const char* view = "sys.foreign_keys";
        mss_catalog_result result = run_query(run, mss_catalog_sql_foreign_keys, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], name = at["name"], parent = at["parent_object_id"],
                     referenced = at["referenced_object_id"], on_delete = at["delete_referential_action"],
                     on_update = at["update_referential_action"], is_disabled = at["is_disabled"];
        for (const auto& row : result.rows)
            rows.foreign_keys.push_back({int_of(row, object_id), text_of(row, name), int_of(row, parent),
                                         int_of(row, referenced), int_of(row, on_delete), int_of(row, on_update),
                                         flag_of(row, is_disabled)});
    }
    {
        const char* view = "sys.foreign_key_columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_foreign_key_columns, view);
        named_columns at(result, view);
        const size_t constraint = at["constraint_object_id"], ordinal = at["constraint_column_id"],
                     parent_column = at["parent_column_id"], referenced_column = at["referenced_column_id"];
        for (const auto& row : result.rows)
            rows.foreign_key_columns.push_back({int_of(row, constraint), int_of(row, ordinal),
                                                int_of(row, parent_column), int_of(row, referenced_column)});
    }
    {
        const char* view = "sys.sql_modules";
        mss_catalog_result result = run_query(run, mss_catalog_sql_modules, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], definition = at["definition"];
        for (const auto& row : result.rows) rows.modules.push_back({int_of(row, object_id), text_of(row, definition)});
    }
    trace(2, "Catalogue: %zu objects, %zu columns, %zu indexes, %zu foreign keys", rows.objects.size(),
          rows.columns.size(), rows.indexes.size(), rows.foreign_keys.size());
    return rows;
}

std::vector<std::string> mss_read_databases(const mss_catalog_runner& run) {
    const char* view = "sys.databases";
    mss_catalog_result result = run_query(run, mss_catalog_sql_databases, view);
    named_columns at(result, view);
    const size_t name = at["name"];
    std::vector<std::string> names;
    for (const auto& row : result.rows) names.push_back(text_of(row, name));
    return names;
}

std::string mss_referential_action(int32_t code) {
    switch (code) {
        case 1: return "CASCADE";
        case 2: return "SET NULL";
        case 3: return "SET DEFAULT";
        default: return "NO ACTION";
    }
}

namespace {

// The kinds of objects that are not tables, by sys.objects type; other types (tables, keys,
// constraints, internal tables) are not listed as objects.
struct object_kind_entry {
    const char* type;
    udb_object_kind kind;
};
constexpr object_kind_entry object_kinds[] = {
    {"V", udb_object_kind::view},      {"P", udb_object_kind::procedure},  {"PC", udb_object_kind::procedure},
    {"X", udb_object_kind::procedure}, {"RF", udb_object_kind::procedure}, {"FN", udb_object_kind::function},
    {"IF", udb_object_kind::function}, {"TF", udb_object_kind::function},  {"FS", udb_object_kind::function},
    {"FT", udb_object_kind::function}, {"AF", udb_object_kind::function},  {"TR", udb_object_kind::trigger},
    {"TA", udb_object_kind::trigger},  {"SO", udb_object_kind::sequence},  {"SN", udb_object_kind::synonym},
};

bool object_kind_of(const std::string& type, udb_object_kind& kind) {
    const std::string code = tk_trim(type);
    for (const object_kind_entry& entry : object_kinds) {
        if (tk_iequal(code, entry.type)) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

bool name_less(const std::string& a, const std::string& b) { return tk_icompare(a, b) < 0; }

using column_key = std::pair<int32_t, int32_t>;  // (object id, column id)

}  // namespace

mss_catalog::mss_catalog(const mss_catalog_rows& rows) {
    trace(2, "mss_catalog::ctor");
    std::unordered_map<int32_t, std::string> schema_names;
    for (const mss_cat_schema& schema : rows.schemas) schema_names[schema.schema_id] = schema.name;
    std::unordered_map<int32_t, const mss_cat_object*> objects_by_id;
    for (const mss_cat_object& object : rows.objects) objects_by_id[object.object_id] = &object;

    // The user tables, in the order the catalogue lists them; the model is looked up by name.
    std::unordered_map<int32_t, size_t> table_at;
    for (const mss_cat_object& object : rows.objects) {
        if (!tk_iequal(tk_trim(object.type), "U")) continue;
        mss_catalog_table table;
        table.object_id = object.object_id;
        table.owner = schema_names[object.schema_id];
        table.name = object.name;
        table_at[object.object_id] = tables_.size();
        by_name_.emplace(std::make_pair(table.owner, table.name), tables_.size());
        tables_.push_back(std::move(table));
    }
    auto table_of = [&](int32_t object_id) -> mss_catalog_table* {
        auto found = table_at.find(object_id);
        return found == table_at.end() ? nullptr : &tables_[found->second];
    };

    // Columns, with their types resolved to the system type they are made of.
    std::unordered_map<int32_t, const mss_cat_type*> types_by_id;
    for (const mss_cat_type& type : rows.types) types_by_id[type.user_type_id] = &type;
    std::map<column_key, std::string> defaults;
    for (const mss_cat_default& def : rows.defaults)
        defaults[{def.parent_object_id, def.parent_column_id}] = def.definition;
    std::map<column_key, const mss_cat_computed*> computed;
    for (const mss_cat_computed& column : rows.computed) computed[{column.object_id, column.column_id}] = &column;
    std::map<column_key, std::string> descriptions;
    for (const mss_cat_description& description : rows.descriptions)
        descriptions[{description.major_id, description.minor_id}] = description.value;

    std::vector<const mss_cat_column*> columns;
    for (const mss_cat_column& column : rows.columns) columns.push_back(&column);
    std::stable_sort(columns.begin(), columns.end(), [](const mss_cat_column* a, const mss_cat_column* b) {
        return std::make_pair(a->object_id, a->column_id) < std::make_pair(b->object_id, b->column_id);
    });
    std::map<column_key, std::string> column_names;
    for (const mss_cat_column* column : columns) {
        column_names[{column->object_id, column->column_id}] = column->name;
        mss_catalog_table* table = table_of(column->object_id);
        if (table == nullptr) continue;
        mss_catalog_column out;
        out.name = column->name;
        // sysname and alias types carry the system type's id beside their own; that type's row
        // names the base type. A CLR type has no such row and keeps its own name.
        auto base = types_by_id.find(column->system_type_id);
        auto own = types_by_id.find(column->user_type_id);
        if (base != types_by_id.end())
            out.type_name = tk_lower(base->second->name);
        else if (own != types_by_id.end())
            out.type_name = tk_lower(own->second->name);
        out.max_length = column->max_length;
        out.precision = column->precision;
        out.scale = column->scale;
        out.is_nullable = column->is_nullable;
        out.is_identity = column->is_identity;
        out.is_hidden = column->is_hidden;
        out.collation = column->collation_name;
        const column_key key{column->object_id, column->column_id};
        if (auto def = defaults.find(key); def != defaults.end()) out.default_text = def->second;
        if (auto expression = computed.find(key); expression != computed.end()) {
            out.computed = expression->second->definition;
            out.computed_persisted = expression->second->is_persisted;
        }
        if (auto description = descriptions.find(key); description != descriptions.end())
            out.comment = description->second;
        table->columns.push_back(std::move(out));
    }
    for (mss_catalog_table& table : tables_) {
        if (auto description = descriptions.find({table.object_id, 0}); description != descriptions.end())
            table.comment = description->second;
    }

    for (const mss_cat_check& check : rows.checks) {
        if (mss_catalog_table* table = table_of(check.parent_object_id))
            table->checks.push_back({check.name, check.definition, check.is_disabled});
    }
    for (mss_catalog_table& table : tables_)
        std::stable_sort(table.checks.begin(), table.checks.end(),
                         [](const udb_check& a, const udb_check& b) { return name_less(a.name, b.name); });

    // Indexes: the primary key first, then unique before non-unique, clustered before the
    // others, then by name.
    std::map<column_key, std::string> filters;  // (object id, index id)
    for (const mss_cat_index_filter& filter : rows.index_filters)
        filters[{filter.object_id, filter.index_id}] = filter.filter_definition;
    std::map<column_key, std::vector<const mss_cat_index_column*>> index_columns;
    for (const mss_cat_index_column& column : rows.index_columns)
        index_columns[{column.object_id, column.index_id}].push_back(&column);
    std::vector<const mss_cat_index*> indexes;
    for (const mss_cat_index& index : rows.indexes) {
        mss_catalog_table* table = table_of(index.object_id);
        if (table == nullptr) continue;
        if (index.is_disabled || index.is_hypothetical || (index.type != 1 && index.type != 2)) {
            trace(2, "Index %s of %s.%s left out (type %d%s%s)", index.name.c_str(), table->owner.c_str(),
                  table->name.c_str(), index.type, index.is_disabled ? ", disabled" : "",
                  index.is_hypothetical ? ", hypothetical" : "");
            continue;
        }
        indexes.push_back(&index);
    }
    std::stable_sort(indexes.begin(), indexes.end(), [](const mss_cat_index* a, const mss_cat_index* b) {
        if (a->is_primary_key != b->is_primary_key) return a->is_primary_key;
        if (a->is_unique != b->is_unique) return a->is_unique;
        if ((a->type == 1) != (b->type == 1)) return a->type == 1;
        return name_less(a->name, b->name);
    });
    for (const mss_cat_index* index : indexes) {
        mss_catalog_table* table = table_of(index->object_id);
        std::vector<const mss_cat_index_column*> parts = index_columns[{index->object_id, index->index_id}];
        std::stable_sort(parts.begin(), parts.end(), [](const mss_cat_index_column* a, const mss_cat_index_column* b) {
            return a->key_ordinal < b->key_ordinal;
        });
        udb_index out(index->name, index->is_unique || index->is_primary_key, index->is_primary_key, {});
        std::vector<bool> descending;
        for (const mss_cat_index_column* part : parts) {
            const std::string& column = column_names[{part->object_id, part->column_id}];
            if (part->is_included_column || part->key_ordinal == 0) {
                out.included.push_back(column);
                continue;
            }
            out.fields.push_back(column);
            descending.push_back(part->is_descending_key);
        }
        // Every part ascending is told by an empty list, as the procedures give it.
        if (std::find(descending.begin(), descending.end(), true) != descending.end())
            out.descending = std::move(descending);
        if (auto filter = filters.find({index->object_id, index->index_id}); filter != filters.end())
            out.filter = filter->second;
        if (!table->indexes.is_acceptable_name(out.name)) continue;
        table->indexes.push_back(std::move(out));
    }

    // The foreign keys that reference each table, by the referencing table's owner and name,
    // then in the catalogue's order.
    std::map<int32_t, std::vector<const mss_cat_foreign_key_column*>> key_columns;
    for (const mss_cat_foreign_key_column& column : rows.foreign_key_columns)
        key_columns[column.constraint_object_id].push_back(&column);
    std::vector<mss_catalog_foreign_key> keys;
    std::vector<int32_t> key_targets;
    for (const mss_cat_foreign_key& key : rows.foreign_keys) {
        const mss_catalog_table* child = table_of(key.parent_object_id);
        mss_catalog_table* parent = table_of(key.referenced_object_id);
        if (child == nullptr || parent == nullptr) continue;
        mss_catalog_foreign_key out;
        out.name = key.name;
        out.fk_owner = child->owner;
        out.fk_table = child->name;
        out.pk_owner = parent->owner;
        out.pk_table = parent->name;
        out.on_delete = mss_referential_action(key.delete_referential_action);
        out.on_update = mss_referential_action(key.update_referential_action);
        std::vector<const mss_cat_foreign_key_column*> parts = key_columns[key.object_id];
        std::stable_sort(parts.begin(), parts.end(),
                         [](const mss_cat_foreign_key_column* a, const mss_cat_foreign_key_column* b) {
                             return a->constraint_column_id < b->constraint_column_id;
                         });
        for (const mss_cat_foreign_key_column* part : parts) {
            out.fk_columns.push_back(column_names[{key.parent_object_id, part->parent_column_id}]);
            out.pk_columns.push_back(column_names[{key.referenced_object_id, part->referenced_column_id}]);
        }
        // The referenced key: the primary key or unique index on exactly the referenced columns.
        for (const udb_index& index : parent->indexes) {
            if (!index.b_unique || index.fields.size() != out.pk_columns.size()) continue;
            if (!std::is_permutation(index.fields.begin(), index.fields.end(), out.pk_columns.begin(),
                                     [](const std::string& a, const std::string& b) { return tk_iequal(a, b); }))
                continue;
            out.pk_name = index.name;
            break;
        }
        keys.push_back(std::move(out));
        key_targets.push_back(key.referenced_object_id);
    }
    std::vector<size_t> order(keys.size());
    for (size_t key_idx = 0; key_idx < order.size(); ++key_idx) order[key_idx] = key_idx;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        int by_owner = tk_icompare(keys[a].fk_owner, keys[b].fk_owner);
        if (by_owner != 0) return by_owner < 0;
        return tk_icompare(keys[a].fk_table, keys[b].fk_table) < 0;
    });
    for (size_t key_idx : order) table_of(key_targets[key_idx])->referencing.push_back(std::move(keys[key_idx]));

    // The objects that are not tables, with their text where the login may see it.
    std::unordered_map<int32_t, const std::string*> modules;
    for (const mss_cat_module& module : rows.modules) modules[module.object_id] = &module.definition;
    for (const mss_cat_object& object : rows.objects) {
        udb_object out;
        if (!object_kind_of(object.type, out.kind)) continue;
        out.schema = schema_names[object.schema_id];
        out.name = object.name;
        if (out.kind == udb_object_kind::trigger && object.parent_object_id != 0) {
            auto parent = objects_by_id.find(object.parent_object_id);
            if (parent != objects_by_id.end())
                out.parent = schema_names[parent->second->schema_id] + "." + parent->second->name;
        }
        if (auto module = modules.find(object.object_id); module != modules.end()) out.definition = *module->second;
        objects.push_back(std::move(out));
    }
    std::stable_sort(objects.begin(), objects.end(), [](const udb_object& a, const udb_object& b) {
        int by_schema = tk_icompare(a.schema, b.schema);
        if (by_schema != 0) return by_schema < 0;
        return tk_icompare(a.name, b.name) < 0;
    });
    trace(2, "Catalogue joined: %zu tables, %zu other objects", tables_.size(), objects.size());
}

const mss_catalog_table* mss_catalog::find_table(const std::string& owner, const std::string& name) const {
    if (auto found = by_name_.find({owner, name}); found != by_name_.end()) return &tables_[found->second];
    // An owner the listing left empty matches any owner.
    for (const mss_catalog_table& table : tables_) {
        if ((owner.empty() || tk_iequal(table.owner, owner)) && tk_iequal(table.name, name)) return &table;
    }
    return nullptr;
}
