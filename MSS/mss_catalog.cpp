/*
 * Reads SQL Server's catalogue views through a runner that turns one SQL text into named columns
 * and text cells. It then joins those flat rows into one model per table: columns resolved to base
 * types, defaults, computed expressions, checks, indexes and the foreign keys that reference the
 * table. Notices record what cannot be carried over or is hidden from the login. The non-table
 * objects are listed separately with their definitions. mss_read_catalog fills mss_catalog_rows,
 * and the mss_catalog constructor then joins those rows by object id and column id. Queries that
 * need newer servers run only from the matching major version upward.
 */
#include "mss_catalog.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "mss_catalog_sql.h"
#include "odb_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

mss_catalog_runner mss_session_runner(const odb_session_ptr& session) {
    return [session](const std::string& sql) {
        // Each cell is read as text; callers parse numbers and flags themselves, and a null cell
        // keeps its is_null mark.
        odb_stmt_rowset rowset(session, [sql](SQLHSTMT stmt) { odb_exec_direct(stmt, sql); });
        mss_catalog_result result;
        // The column names come from the rowset's metadata, so named_columns can find them even
        // when no rows come back.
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
    // Holds a reference to the result and the view's name; both must outlive the object.
    named_columns(const mss_catalog_result& result, const char* view) : result_(result), view_(view) {}

    size_t operator[](const char* name) const {
        // The match ignores case, and the first match wins: with columns "SCHEMA_ID" and "name",
        // at["schema_id"] is 0. Readers look every column up before their row loop, so a missing
        // column fails even on an empty answer.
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
    // A row shorter than the column list reads as null past its end, so the readers give an empty
    // text, 0 or false there instead of indexing out of range.
    return position < row.size() ? row[position] : null_cell;
}

std::string text_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    return cell.is_null ? std::string() : cell.data;
}

bool is_null(const std::vector<odb_cell>& row, size_t position) { return cell_at(row, position).is_null; }

int32_t int_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    // Parses in base 10 and stops at the first character that is not a digit: "12abc" gives 12,
    // and text without leading digits gives 0.
    return cell.is_null ? 0 : static_cast<int32_t>(std::strtol(cell.data.c_str(), nullptr, 10));
}

bool flag_of(const std::vector<odb_cell>& row, size_t position) {
    const odb_cell& cell = cell_at(row, position);
    if (cell.is_null) return false;
    const std::string text = tk_trim(cell.data);
    // A flag is true for "true" in any case or for any nonzero integer: " 1 " is true, "False" is
    // false, and "yes" is false.
    return tk_iequal(text, "true") || std::strtol(text.c_str(), nullptr, 10) != 0;
}

// Runs one query; a refusal names the view that could not be read and keeps what the server
// said (its codes, SQLSTATE and error class).
mss_catalog_result run_query(const mss_catalog_runner& run, std::string_view sql, const char* view) {
    trace(2, "Reading the catalogue view %s", view);
    try {
        return run(std::string(sql));
    } catch (const odb_exception& failure) {
        // The copy keeps the server's codes, SQLSTATE and error class; only the message gains the
        // view's name.
        odb_exception named = failure;
        named.message = std::string("Could not read the catalogue view ") + view + ": " + failure.message;
        throw named;
    }
}

}  // namespace

// Runs the queries one after another, in a fixed order. Each block's answer is dropped once its
// rows have been copied out. The first failing query ends the whole read with its exception.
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
                     is_computed = at["is_computed"], default_object_id = at["default_object_id"];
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
            column.default_object_id = int_of(row, default_object_id);
            rows.columns.push_back(std::move(column));
        }
    }
    // The hidden pairs are sorted once, and each column is then found by binary search. Every
    // column gets is_hidden assigned, true only when its (object, column) pair is listed. Before
    // this version the query is not run and the field keeps its initial value.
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
    // A few columns of some tables, each by (object id, column id).
    auto mark_columns = [&](std::string_view sql, const char* view, const char* value_column,
                            const std::function<void(mss_cat_column&, int32_t)>& mark) {
        mss_catalog_result result = run_query(run, sql, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"];
        // The position 0 is a placeholder that is never read when there is no value column.
        const size_t value = value_column ? at[value_column] : 0;
        std::map<std::pair<int32_t, int32_t>, int32_t> found;
        for (const auto& row : result.rows)
            found[{int_of(row, object_id), int_of(row, column_id)}] = value_column ? int_of(row, value) : 1;
        for (mss_cat_column& column : rows.columns)
            if (auto hit = found.find({column.object_id, column.column_id}); hit != found.end())
                mark(column, hit->second);
    };
    if (major_version >= mss_catalog_column_sets_major)
        mark_columns(mss_catalog_sql_column_sets, "sys.columns (column sets)", nullptr,
                     [](mss_cat_column& column, int32_t) { column.is_column_set = true; });
    if (major_version >= mss_catalog_hidden_major)
        mark_columns(mss_catalog_sql_encrypted_columns, "sys.columns (encrypted)", "encryption_type",
                     [](mss_cat_column& column, int32_t type) { column.encryption_type = type; });
    if (major_version >= mss_catalog_graph_major)
        mark_columns(mss_catalog_sql_graph_columns, "sys.columns (graph)", "graph_type",
                     [](mss_cat_column& column, int32_t type) { column.graph_type = type; });
    if (major_version >= mss_catalog_hidden_major) {
        const char* view = "sys.masked_columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_masked_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"], function = at["masking_function"];
        for (const auto& row : result.rows)
            rows.masked.push_back({int_of(row, object_id), int_of(row, column_id), text_of(row, function)});
        // The permission query runs only when at least one masked column exists; otherwise
        // rows.unmask keeps its initial value.
        if (!rows.masked.empty()) {
            const char* permission = "HAS_PERMS_BY_NAME (UNMASK)";
            mss_catalog_result answer = run_query(run, mss_catalog_sql_unmask_permission, permission);
            named_columns unmask_at(answer, permission);
            const size_t has_unmask = unmask_at["has_unmask"];
            // UNMASK counts only when the first row reads exactly 1; an empty answer counts as no
            // permission.
            rows.unmask = !answer.rows.empty() && int_of(answer.rows[0], has_unmask) == 1;
        }
    }
    {
        const char* view = "sys.default_constraints";
        mss_catalog_result result = run_query(run, mss_catalog_sql_default_constraints, view);
        named_columns at(result, view);
        const size_t parent = at["parent_object_id"], column = at["parent_column_id"], definition = at["definition"];
        for (const auto& row : result.rows)
            rows.defaults.push_back(
                {int_of(row, parent), int_of(row, column), text_of(row, definition), is_null(row, definition)});
    }
    {
        const char* view = "sys.computed_columns";
        mss_catalog_result result = run_query(run, mss_catalog_sql_computed_columns, view);
        named_columns at(result, view);
        const size_t object_id = at["object_id"], column_id = at["column_id"], definition = at["definition"],
                     is_persisted = at["is_persisted"];
        for (const auto& row : result.rows)
            rows.computed.push_back({int_of(row, object_id), int_of(row, column_id), text_of(row, definition),
                                     flag_of(row, is_persisted), is_null(row, definition)});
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
            rows.checks.push_back({int_of(row, parent), text_of(row, name), text_of(row, definition),
                                   flag_of(row, is_disabled), is_null(row, definition)});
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
            rows.index_filters.push_back(
                {int_of(row, object_id), int_of(row, index_id), text_of(row, filter), is_null(row, filter)});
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
        for (const auto& row : result.rows)
            rows.modules.push_back({int_of(row, object_id), text_of(row, definition), is_null(row, definition)});
    }
    // The summary counts only four of the lists; the other lists are not traced.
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
    // The names keep the server's order, and a null name becomes an empty text.
    for (const auto& row : result.rows) names.push_back(text_of(row, name));
    return names;
}

std::string mss_referential_action(int32_t code) {
    // Codes 1 to 3 name an action; 0 and any other code fall to "NO ACTION".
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
// The lookup trims the type and ignores case. A type not in this table, such as the user-table
// code "U", leaves the object out of the list of non-table objects.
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

// The case-insensitive order used for checks, views and, through tk_icompare, for keys and
// objects.
bool name_less(const std::string& a, const std::string& b) { return tk_icompare(a, b) < 0; }

using column_key = std::pair<int32_t, int32_t>;  // (object id, column id)

// "'a', 'b'"
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    // With names a and b this gives "'a', 'b'"; an empty list gives an empty text. Quotes inside a
    // name are not doubled.
    for (const std::string& name : names) out += (out.empty() ? "'" : ", '") + name + "'";
    return out;
}

// "column 'a'" or "columns 'a', 'b'"
std::string named(const char* one, const char* many, const std::vector<std::string>& names) {
    // named("column", "columns", {"x"}) gives "column 'x'"; two names give "columns 'x', 'y'".
    return std::string(names.size() == 1 ? one : many) + " " + quoted_list(names);
}

// The internal columns of node and edge tables (sys.columns.graph_type): no query may read them.
// 2, 5 and 8 are the pseudo columns ($node_id, $from_id, $to_id) that show them as JSON text.
bool is_internal_graph_column(int32_t graph_type) {
    // Kinds 0, 2, 5 and 8 are kept as ordinary columns; only these five kinds are left out.
    return graph_type == 1 || graph_type == 3 || graph_type == 4 || graph_type == 6 || graph_type == 7;
}

// The index kinds of sys.indexes.type the destination cannot create.
const char* index_kind_name(int32_t type) {
    // Only kinds 3 to 6 are named. Kinds 1, 2 and 7, which the constructor accepts, get nullptr,
    // and so does any other kind, which the constructor rejects with its own wording.
    switch (type) {
        case 3: return "XML";
        case 4: return "spatial";
        case 5: return "clustered columnstore";
        case 6: return "nonclustered columnstore";
        default: return nullptr;
    }
}

// What one table's catalogue holds that is not read as SQL Server holds it.
struct table_findings {
    std::vector<std::string> hidden_defaults, hidden_computed, hidden_checks, hidden_filters;
    std::vector<std::string> graph_internal, column_sets, encrypted;
    std::vector<udb_notice> masked, clr, indexes;
};

// The GRANT that shows a table's definitions to a login.
std::string view_definition_grant(const mss_catalog_table& table) {
    // For owner dbo and table t this gives "GRANT VIEW DEFINITION ON [dbo].[t] TO the login's
    // user"; the brackets are added without escaping.
    return "GRANT VIEW DEFINITION ON " + std::string("[") + table.owner + "].[" + table.name + "] TO the login's user";
}

// "is" or "are", as the names are one or more.
const char* is_are(const std::vector<std::string>& names) { return names.size() == 1 ? "is" : "are"; }
// "its x is" or "their xs are".
std::string its(const std::vector<std::string>& names, const char* thing, const char* things) {
    // its({"a", "b"}, "filter", "filters") gives "their filters are"; a single name gives "its
    // filter is".
    return names.size() == 1 ? std::string("its ") + thing + " is" : std::string("their ") + things + " are";
}

// Builds the notices in a fixed order: defaults, computed columns, checks, filters, masked, graph,
// column sets, encrypted, CLR, indexes. Each group of hidden or left-out names becomes one notice;
// masked, CLR and index findings are already one notice each. For example, hidden defaults on a
// and b give the subject "columns 'a', 'b'" and a text starting "keep no default: their
// definitions are hidden from this login".
std::vector<udb_notice> notices_of(const mss_catalog_table& table, const table_findings& found) {
    std::vector<udb_notice> notices;
    const std::string hidden =
        " hidden from this login, which lacks VIEW DEFINITION on the table (" + view_definition_grant(table) + ")";
    const auto& defaults = found.hidden_defaults;
    if (!defaults.empty())
        notices.push_back({named("column", "columns", defaults),
                           std::string(defaults.size() == 1 ? "keeps" : "keep") +
                               " no default: " + its(defaults, "definition", "definitions") + hidden,
                           udb_notice_kind::default_value});
    const auto& computed = found.hidden_computed;
    if (!computed.empty())
        notices.push_back(
            {named("computed column", "computed columns", computed),
             std::string(computed.size() == 1 ? "is a plain column" : "are plain columns") +
                 " holding the values SQL Server computed: " + its(computed, "expression", "expressions") + hidden,
             udb_notice_kind::type});
    const auto& checks = found.hidden_checks;
    if (!checks.empty())
        notices.push_back(
            {named("CHECK constraint", "CHECK constraints", checks),
             std::string(is_are(checks)) + " not created: " + its(checks, "condition", "conditions") + hidden,
             udb_notice_kind::other});
    const auto& filters = found.hidden_filters;
    if (!filters.empty())
        notices.push_back({named("index", "indexes", filters),
                           std::string(filters.size() == 1 ? "covers" : "cover") +
                               " every row (a unique one as a plain index): " + its(filters, "filter", "filters") +
                               hidden,
                           udb_notice_kind::index});
    for (const udb_notice& notice : found.masked) notices.push_back(notice);
    const auto& graph = found.graph_internal;
    if (!graph.empty())
        notices.push_back({named("column", "columns", graph),
                           std::string(is_are(graph)) +
                               " left out: the node or edge table's internal graph columns, which no query may read "
                               "(the $node_id, $from_id and $to_id columns keep the graph's identities as text)",
                           udb_notice_kind::other});
    const auto& sets = found.column_sets;
    if (!sets.empty())
        notices.push_back({named("column set", "column sets", sets),
                           std::string(is_are(sets)) +
                               " left out: a column set repeats the table's sparse columns as XML, and the sparse "
                               "columns are copied",
                           udb_notice_kind::other});
    const auto& encrypted = found.encrypted;
    if (!encrypted.empty())
        notices.push_back({named("column", "columns", encrypted),
                           std::string(is_are(encrypted)) +
                               " not converted: Always Encrypted keeps the values encrypted, and only a driver that "
                               "holds the column master key (Microsoft's ODBC driver with ColumnEncryption=Enabled) "
                               "can read them; their ciphertext is not copied as if it were the data",
                           udb_notice_kind::other});
    for (const udb_notice& notice : found.clr) notices.push_back(notice);
    for (const udb_notice& notice : found.indexes) notices.push_back(notice);
    return notices;
}

}  // namespace

mss_catalog::mss_catalog(const mss_catalog_rows& rows) {
    trace(2, "mss_catalog::ctor");
    std::unordered_map<int32_t, std::string> schema_names;
    // A schema id that appears twice keeps its last name. The lookups through operator[] below
    // give an empty owner for an id that no schema row lists.
    for (const mss_cat_schema& schema : rows.schemas) schema_names[schema.schema_id] = schema.name;
    std::unordered_map<int32_t, const mss_cat_object*> objects_by_id;
    for (const mss_cat_object& object : rows.objects) objects_by_id[object.object_id] = &object;

    // The user tables, in the order the catalogue lists them; the model is looked up by name.
    std::unordered_map<int32_t, size_t> table_at;
    for (const mss_cat_object& object : rows.objects) {
        // Only user tables ("U") become table models; every other object id makes table_of return
        // null.
        if (!tk_iequal(tk_trim(object.type), "U")) continue;
        mss_catalog_table table;
        table.object_id = object.object_id;
        table.owner = schema_names[object.schema_id];
        table.name = object.name;
        // Pointers from table_of point into tables_. They stay valid because no table is added
        // after this loop.
        table_at[object.object_id] = tables_.size();
        // emplace keeps the first table of a duplicated (owner, name) pair for the exact lookup.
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
    std::map<column_key, const mss_cat_default*> defaults;
    for (const mss_cat_default& def : rows.defaults) defaults[{def.parent_object_id, def.parent_column_id}] = &def;
    std::map<column_key, const mss_cat_masked*> masked;
    for (const mss_cat_masked& column : rows.masked) masked[{column.object_id, column.column_id}] = &column;
    std::unordered_map<int32_t, table_findings> findings;  // by object id
    std::set<column_key> left_out;
    std::map<column_key, const mss_cat_computed*> computed;
    for (const mss_cat_computed& column : rows.computed) computed[{column.object_id, column.column_id}] = &column;
    std::map<column_key, std::string> descriptions;
    for (const mss_cat_description& description : rows.descriptions)
        descriptions[{description.major_id, description.minor_id}] = description.value;

    std::vector<const mss_cat_column*> columns;
    for (const mss_cat_column& column : rows.columns) columns.push_back(&column);
    // The stable sort by (object id, column id) makes columns reach each table in column order,
    // whatever order the view used.
    std::stable_sort(columns.begin(), columns.end(), [](const mss_cat_column* a, const mss_cat_column* b) {
        return std::make_pair(a->object_id, a->column_id) < std::make_pair(b->object_id, b->column_id);
    });
    std::map<column_key, std::string> column_names;
    for (const mss_cat_column* column : columns) {
        // Names are recorded before the filters, including left-out columns and columns of
        // non-tables, so index and key parts can still name them.
        column_names[{column->object_id, column->column_id}] = column->name;
        mss_catalog_table* table = table_of(column->object_id);
        if (table == nullptr) continue;
        table_findings& found = findings[column->object_id];
        const column_key key{column->object_id, column->column_id};
        // Columns no query reads, or that repeat others, or whose values cannot be read here.
        if (is_internal_graph_column(column->graph_type) || column->is_column_set || column->encryption_type > 0) {
            (column->is_column_set         ? found.column_sets
             : column->encryption_type > 0 ? found.encrypted
                                           : found.graph_internal)
                .push_back(column->name);
            // Indexes on these columns are dropped later with a notice, because the column they
            // need is not copied.
            left_out.insert(key);
            continue;
        }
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
        // A default or an expression whose row is not there, or whose text reads NULL, is hidden
        // from the login: never a column without them as if it had none.
        if (auto def = defaults.find(key); def != defaults.end() && !def->second->hidden)
            out.default_text = def->second->definition;
        else if (def != defaults.end() || column->default_object_id != 0)
            found.hidden_defaults.push_back(column->name);
        // A graph pseudo column is SQL Server's own: its text is kept as it reads.
        if (column->graph_type == 0) {
            // The same rule as defaults: an expression row marked hidden, or a computed column
            // without a row, lands in hidden_computed, and out.computed stays empty.
            auto expression = computed.find(key);
            if (expression != computed.end() && !expression->second->hidden) {
                out.computed = expression->second->definition;
                out.computed_persisted = expression->second->is_persisted;
            } else if (expression != computed.end() || column->is_computed) {
                found.hidden_computed.push_back(column->name);
            }
        }
        // CLR types (hierarchyid, geometry, geography, a user's own): system type 240.
        constexpr int32_t clr_system_type = 240;
        // An empty type name is reported as "a CLR type"; otherwise the notice names the resolved
        // type, e.g. "(geometry) is copied as bytes".
        if (column->system_type_id == clr_system_type)
            found.clr.push_back({"column '" + column->name + "'",
                                 "(" + (out.type_name.empty() ? std::string("a CLR type") : out.type_name) +
                                     ") is copied as bytes: the values are SQL Server's own binary form of a CLR "
                                     "type, which no MySQL type reads",
                                 udb_notice_kind::type});
        // Masking is reported only when the login lacks UNMASK; with UNMASK the column is read as
        // a plain column.
        if (auto mask = masked.find(key); mask != masked.end() && !rows.unmask) {
            out.masked = true;
            found.masked.push_back(
                {"column '" + column->name + "'",
                 "is read masked (MASKED WITH FUNCTION = '" + mask->second->masking_function +
                     "'): this login lacks UNMASK, so the copy would hold the masked values, not the data (GRANT "
                     "UNMASK TO the login's user)",
                 udb_notice_kind::type});
        }
        // Column descriptions are keyed by (object id, column id); minor id 0 is left for the
        // table's own description.
        if (auto description = descriptions.find(key); description != descriptions.end())
            out.comment = description->second;
        table->columns.push_back(std::move(out));
    }
    for (mss_catalog_table& table : tables_) {
        if (auto description = descriptions.find({table.object_id, 0}); description != descriptions.end())
            table.comment = description->second;
    }

    // Checks on non-tables are skipped. A hidden check becomes a notice instead of a check, and
    // the remaining checks are then sorted by name, ignoring case.
    for (const mss_cat_check& check : rows.checks) {
        mss_catalog_table* table = table_of(check.parent_object_id);
        if (table == nullptr) continue;
        if (check.hidden)
            findings[check.parent_object_id].hidden_checks.push_back(check.name);
        else
            table->checks.push_back({check.name, check.definition, check.is_disabled});
    }
    for (mss_catalog_table& table : tables_)
        std::stable_sort(table.checks.begin(), table.checks.end(),
                         [](const udb_check& a, const udb_check& b) { return name_less(a.name, b.name); });

    // Indexes: the primary key first, then unique before non-unique, clustered before the
    // others, then by name.
    std::map<column_key, const mss_cat_index_filter*> filters;  // (object id, index id)
    // Filters are keyed by (object id, index id), reusing the column key's pair type.
    for (const mss_cat_index_filter& filter : rows.index_filters)
        filters[{filter.object_id, filter.index_id}] = &filter;
    std::map<column_key, std::vector<const mss_cat_index_column*>> index_columns;
    for (const mss_cat_index_column& column : rows.index_columns)
        index_columns[{column.object_id, column.index_id}].push_back(&column);
    std::vector<const mss_cat_index*> indexes;
    for (const mss_cat_index& index : rows.indexes) {
        mss_catalog_table* table = table_of(index.object_id);
        if (table == nullptr) continue;
        // A hypothetical index (the tuning advisor's) is no index at all.
        if (index.is_hypothetical) {
            trace(2, "Hypothetical index %s of %s.%s left out", index.name.c_str(), table->owner.c_str(),
                  table->name.c_str());
            continue;
        }
        // Clustered, nonclustered and hash indexes (memory-optimized tables) are keys on rows;
        // the destination has no other kind.
        const char* kind = index_kind_name(index.type);
        std::string reason;
        // The first matching reason wins: disabled, then a named kind, then any kind other than 1,
        // 2 or 7. Kind 5 gives "(clustered columnstore) is not created: MySQL has no clustered
        // columnstore index; the table's rows are copied whole".
        if (index.is_disabled)
            reason = "is not created: it is disabled in SQL Server";
        else if (kind != nullptr)
            reason = std::string("(") + kind + ") is not created: MySQL has no " + kind + " index" +
                     (index.type == 5 ? "; the table's rows are copied whole" : "");
        else if (index.type != 1 && index.type != 2 && index.type != 7)
            reason = "(of kind " + std::to_string(index.type) + ") is not created: MySQL has no such index";
        if (!reason.empty()) {
            findings[index.object_id].indexes.push_back({"index '" + index.name + "'", reason, udb_notice_kind::index});
            continue;
        }
        indexes.push_back(&index);
    }
    // The primary key comes first, then unique before non-unique, clustered (kind 1) before the
    // rest, then by name. So a unique nonclustered "b" precedes a non-unique clustered "a".
    std::stable_sort(indexes.begin(), indexes.end(), [](const mss_cat_index* a, const mss_cat_index* b) {
        if (a->is_primary_key != b->is_primary_key) return a->is_primary_key;
        if (a->is_unique != b->is_unique) return a->is_unique;
        if ((a->type == 1) != (b->type == 1)) return a->type == 1;
        return name_less(a->name, b->name);
    });
    for (const mss_cat_index* index : indexes) {
        mss_catalog_table* table = table_of(index->object_id);
        // The parts are copied and sorted by key ordinal. Included columns, and parts with ordinal
        // 0, go to the included list rather than the key.
        std::vector<const mss_cat_index_column*> parts = index_columns[{index->object_id, index->index_id}];
        std::stable_sort(parts.begin(), parts.end(), [](const mss_cat_index_column* a, const mss_cat_index_column* b) {
            return a->key_ordinal < b->key_ordinal;
        });
        // A primary key is always marked unique, even if the view's unique flag reads false.
        udb_index out(index->name, index->is_unique || index->is_primary_key, index->is_primary_key, {});
        std::vector<bool> descending;
        std::vector<std::string> on_left_out;
        for (const mss_cat_index_column* part : parts) {
            const std::string& column = column_names[{part->object_id, part->column_id}];
            if (left_out.count({part->object_id, part->column_id})) on_left_out.push_back(column);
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
        // An index is dropped with a notice even when the left-out column is only an included one.
        if (!on_left_out.empty()) {
            findings[index->object_id].indexes.push_back({"index '" + index->name + "'",
                                                          "is not created: its " +
                                                              named("column", "columns", on_left_out) + " " +
                                                              is_are(on_left_out) + " left out",
                                                          udb_notice_kind::index});
            continue;
        }
        if (auto filter = filters.find({index->object_id, index->index_id}); filter != filters.end()) {
            // A filter that cannot be read is a filter still: the index is not written over
            // every row as if it had none.
            out.filter = filter->second->hidden ? mss_catalog_hidden_filter : filter->second->filter_definition;
            if (filter->second->hidden) findings[index->object_id].hidden_filters.push_back(index->name);
        }
        // An index whose name the table's index list refuses is skipped without a notice.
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
        // Keys to or from anything that is not a user table are skipped without a notice.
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
    // The stable sort orders keys by the referencing table's owner, then its name. Keys of the
    // same table keep the catalogue's order.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        int by_owner = tk_icompare(keys[a].fk_owner, keys[b].fk_owner);
        if (by_owner != 0) return by_owner < 0;
        return tk_icompare(keys[a].fk_table, keys[b].fk_table) < 0;
    });
    // table_of cannot return null here, because every key whose referenced table was missing was
    // skipped above.
    for (size_t key_idx : order) table_of(key_targets[key_idx])->referencing.push_back(std::move(keys[key_idx]));
    for (mss_catalog_table& table : tables_) {
        // Only tables with at least one finding get notices; the rest keep an empty list.
        if (auto found = findings.find(table.object_id); found != findings.end())
            table.notices = notices_of(table, found->second);
    }

    // The objects that are not tables, with their text where the login may see it.
    std::unordered_map<int32_t, const mss_cat_module*> modules;
    for (const mss_cat_module& module : rows.modules) modules[module.object_id] = &module;
    std::vector<std::string> hidden_views;
    for (const mss_cat_object& object : rows.objects) {
        udb_object out;
        if (!object_kind_of(object.type, out.kind)) continue;
        out.schema = schema_names[object.schema_id];
        out.name = object.name;
        // A trigger's parent reads as "schema.name"; when the parent object is not listed, no
        // parent is set.
        if (out.kind == udb_object_kind::trigger && object.parent_object_id != 0) {
            auto parent = objects_by_id.find(object.parent_object_id);
            if (parent != objects_by_id.end())
                out.parent = schema_names[parent->second->schema_id] + "." + parent->second->name;
        }
        if (auto module = modules.find(object.object_id); module != modules.end()) {
            out.definition = module->second->definition;
            // Only views with a hidden definition produce a notice; other kinds keep whatever
            // definition text came back.
            if (module->second->hidden && out.kind == udb_object_kind::view)
                hidden_views.push_back(udb_object_full_name(out));
        }
        objects.push_back(std::move(out));
    }
    if (!hidden_views.empty()) {
        std::sort(hidden_views.begin(), hidden_views.end(), name_less);
        notices.push_back({named("view", "views", hidden_views),
                           std::string(is_are(hidden_views)) +
                               " not converted: " + its(hidden_views, "definition", "definitions") +
                               " hidden from this login, which lacks VIEW DEFINITION (GRANT VIEW DEFINITION ON the "
                               "view, or on its schema, TO the login's user), unless created WITH ENCRYPTION",
                           udb_notice_kind::other});
    }
    // Objects are listed by schema, then by name, ignoring case in both, and keep the catalogue's
    // order between equal names.
    std::stable_sort(objects.begin(), objects.end(), [](const udb_object& a, const udb_object& b) {
        int by_schema = tk_icompare(a.schema, b.schema);
        if (by_schema != 0) return by_schema < 0;
        return tk_icompare(a.name, b.name) < 0;
    });
    trace(2, "Catalogue joined: %zu tables, %zu other objects", tables_.size(), objects.size());
}

const mss_catalog_table* mss_catalog::find_table(const std::string& owner, const std::string& name) const {
    // The exact lookup runs first. The scan then ignores case: owner "" with name "Orders" returns
    // the first table named orders in any schema.
    if (auto found = by_name_.find({owner, name}); found != by_name_.end()) return &tables_[found->second];
    // An owner the listing left empty matches any owner.
    for (const mss_catalog_table& table : tables_) {
        if ((owner.empty() || tk_iequal(table.owner, owner)) && tk_iequal(table.name, name)) return &table;
    }
    return nullptr;
}
