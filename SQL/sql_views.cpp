/*
 * Creates a source database's views in the destination in the order they read each other, and
 * gives a reason for every view and every other object that is not created. A views_run reads each
 * definition once in references-only mode, then visits the views depth first so that each is
 * decided after the views it reads. decide resolves each read name to a converted table or to a
 * view already created, translates the definition, builds the CREATE VIEW statement and hands it
 * to the caller's create function. Only views it created get a destination name and output
 * columns, so views that read them can proceed. The free functions turn a table plan into the form
 * views name it by, and give the reasons for refusing views or other objects.
 */
#include "sql_views.h"

#include <cstddef>

#include "ole_types.h"
#include "sql_expressions.h"
#include "t_ftd.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

// An empty schema gives the bare name: ("dbo", "v1") gives "dbo.v1", and ("", "v1") gives "v1".
std::string full_name(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

// The views of one run: the definitions read once with every name kept (to learn what each view
// reads), then each view decided after the views it reads.
class views_run {
public:
    // Keeps pointers into `objects` and references to `context` and `create`, so all three must
    // outlive the run; sql_convert_views builds and runs it in one expression. The four vectors
    // run parallel to views_, indexed by view_idx.
    views_run(const std::vector<udb_object>& objects, const sql_views_context& context,
              const std::function<std::string(const sql_view_step&)>& create)
        : context_(context), create_(create) {
        for (const udb_object& object : objects)
            if (object.kind == udb_object_kind::view) views_.push_back(&object);
        read_.resize(views_.size());
        state_.resize(views_.size(), state::open);
        dest_.resize(views_.size());
        output_.resize(views_.size());
    }

    // The first pass must finish before any visit, because visit follows read_ to reach the views
    // a view reads. Views are visited in the order of `objects`, and steps_ grows in the order
    // decide runs, so a view's step comes after the steps of the views it reads.
    std::vector<sql_view_step> run() {
        for (size_t view_idx = 0; view_idx < views_.size(); ++view_idx) {
            const udb_object& view = *views_[view_idx];
            if (view.definition.empty()) continue;
            // Only what each view reads, to order them.
            tsql_names references_only;
            references_only.references_only = true;
            // Reading every view this way before deciding any gives the full dependency graph; the
            // full translation with resolved names waits until decide.
            read_[view_idx] = context_.translate(view.definition, context_.dialect, references_only);
        }
        for (size_t view_idx = 0; view_idx < views_.size(); ++view_idx) visit(view_idx);
        return std::move(steps_);
    }

private:
    enum class state { open, visiting, done };

    // SQL Server looks an unqualified name up in the schema of the view, then in dbo.
    std::vector<std::string> schemas_for(const std::string& schema, const udb_object& view) const {
        // An explicit schema is searched alone. For a view in "sales", an unqualified name is
        // tried in "sales" then "dbo"; for a view in "dbo", only "dbo" is tried.
        if (!schema.empty()) return {schema};
        std::vector<std::string> schemas{view.schema};
        if (!tk_iequal(view.schema, "dbo")) schemas.emplace_back("dbo");
        return schemas;
    }

    // A view never reads itself: a name equal to its own is a table's (whose owner the source may
    // not tell).
    std::optional<size_t> find_view(const std::string& schema, const std::string& name, const udb_object& view) const {
        // The outer loop runs over candidate schemas, so a view in the view's own schema wins over
        // one of the same name in dbo. A view is skipped by pointer identity, not by name.
        for (const std::string& candidate : schemas_for(schema, view))
            for (size_t view_idx = 0; view_idx < views_.size(); ++view_idx)
                if (views_[view_idx] != &view && tk_iequal(views_[view_idx]->schema, candidate) &&
                    tk_iequal(views_[view_idx]->name, name))
                    return view_idx;
        return std::nullopt;
    }

    // A table with an empty owner matches under any candidate schema, so the first such table with
    // the right name is taken however the reference is qualified.
    const sql_view_table* find_table(const std::string& schema, const std::string& name, const udb_object& view) const {
        for (const std::string& candidate : schemas_for(schema, view))
            for (const sql_view_table& table : context_.tables)
                if ((table.owner.empty() || tk_iequal(table.owner, candidate)) && tk_iequal(table.name, name))
                    return &table;
        return nullptr;
    }

    // The visiting state breaks cycles: when A reads B and B reads A, visit(A) reaches visit(B),
    // whose visit(A) returns at once. B is then decided while A has no destination, so B gets the
    // "not converted" reason, and so does A after it.
    void visit(size_t view_idx) {
        if (state_[view_idx] != state::open) return;  // decided, or a circle (which the view's check ends)
        state_[view_idx] = state::visiting;
        // A definition that failed to read has no references to follow; decide gives its reason.
        if (read_[view_idx].ok)
            for (const auto& [schema, name] : read_[view_idx].references)
                if (auto read_view = find_view(schema, name, *views_[view_idx])) visit(*read_view);
        decide(view_idx);
        state_[view_idx] = state::done;
    }

    // Why the view cannot be created from what it reads, "" when everything is there.
    std::string missing_reference(size_t view_idx) const {
        const udb_object& view = *views_[view_idx];
        for (const auto& [schema, name] : read_[view_idx].references) {
            if (auto read_view = find_view(schema, name, view)) {
                if (!dest_[*read_view])
                    return "it reads the view '" + udb_object_full_name(*views_[*read_view]) +
                           "', which is not converted";
                continue;
            }
            if (!find_table(schema, name, view))
                return "it reads '" + full_name(schema, name) + "', which this run does not convert";
        }
        return {};
    }

    void decide(size_t view_idx) {
        const udb_object& view = *views_[view_idx];
        // The step is added before any early return, so every visited view gets one step, whatever
        // the reason it stops.
        sql_view_step& step = steps_.emplace_back();
        step.view = view;
        if (view.definition.empty()) {
            step.reason = "its definition is not visible";
            return;
        }
        if (!read_[view_idx].ok) {
            step.reason = read_[view_idx].reason;
            return;
        }
        step.reason = missing_reference(view_idx);
        if (!step.reason.empty()) return;

        // These callbacks capture locals by reference and are used only by the translate call
        // below, while those locals are alive.
        tsql_names names;
        names.table = [&](const std::string& schema, const std::string& name) -> std::optional<std::string> {
            // missing_reference has already confirmed that every read view has a destination, so
            // this optional is set for views.
            if (auto read_view = find_view(schema, name, view)) return dest_[*read_view];
            if (const sql_view_table* table = find_table(schema, name, view)) return table->dest;
            return std::nullopt;
        };
        // The columns of a table, or of a view created before, as the translation of that view gave them.
        auto columns_of = [&](const std::string& schema, const std::string& name) -> const tsql_column_list* {
            if (auto read_view = find_view(schema, name, view)) return &output_[*read_view];
            if (const sql_view_table* table = find_table(schema, name, view)) return &table->columns;
            return nullptr;
        };
        names.table_column = [&](const std::string& schema, const std::string& name,
                                 const std::string& column) -> std::optional<tsql_column> {
            const tsql_column_list* columns = columns_of(schema, name);
            if (!columns) return std::nullopt;
            // Columns not known: every name kept, its type not known.
            if (columns->empty()) return tsql_column{column, {}};
            for (const auto& [source_name, dest_column] : *columns)
                if (tk_iequal(source_name, column)) return dest_column;
            return std::nullopt;
        };
        names.table_columns = [&](const std::string& schema,
                                  const std::string& name) -> std::optional<tsql_column_list> {
            const tsql_column_list* columns = columns_of(schema, name);
            // Unknown columns give nothing here, unlike table_column, since no list can be formed.
            if (!columns || columns->empty()) return std::nullopt;
            return *columns;
        };
        const tsql_translation translation = context_.translate(view.definition, context_.dialect, names);
        if (!translation.ok) {
            step.reason = translation.reason;
            return;
        }
        // claim_name runs only for views whose translation succeeded, so a view that fails earlier
        // claims no destination name.
        step.dest_name = context_.claim_name ? context_.claim_name(view) : view.name;
        // With replace set, destination name v1 and translated columns a and b, this gives "CREATE
        // OR REPLACE VIEW " + quoted v1 + " (" + quoted a + ", " + quoted b + ") AS " + the
        // translated SELECT; the quoting is the dialect's.
        step.statement = std::string("CREATE ") + (context_.replace ? "OR REPLACE " : "") + "VIEW " +
                         context_.dialect.quote_name(step.dest_name);
        if (!translation.columns.empty()) {
            std::string list;
            for (const std::string& column : translation.columns)
                list += (list.empty() ? "" : ", ") + context_.dialect.quote_name(column);
            step.statement += " (" + list + ")";
        }
        step.statement += " AS " + translation.sql;
        trace(3, "Creating view %s as %s", udb_object_full_name(view).c_str(), step.dest_name.c_str());
        step.notices = translation.notices;
        // create_ returns "" on success. dest_ and output_ are filled only then, so a view the
        // destination refused makes every view that reads it fail in missing_reference.
        step.reason = create_(step);
        step.converted = step.reason.empty();
        if (step.converted) {
            dest_[view_idx] = step.dest_name;
            output_[view_idx] = translation.output;
        }
    }

    const sql_views_context& context_;
    const std::function<std::string(const sql_view_step&)>& create_;
    std::vector<const udb_object*> views_;
    std::vector<tsql_translation> read_;  //!< each definition read with every name kept
    std::vector<state> state_;
    std::vector<std::optional<std::string>> dest_;  //!< the names of the views created
    std::vector<tsql_column_list> output_;          //!< the columns of the views created
    std::vector<sql_view_step> steps_;
};

}  // namespace

std::vector<sql_view_step> sql_convert_views(const std::vector<udb_object>& objects, const sql_views_context& context,
                                             const std::function<std::string(const sql_view_step& step)>& create) {
    return views_run(objects, context, create).run();
}

// For each field of the plan, the source name starts as the field's destination name. If a
// column_map entry maps some source name to that destination name, the source name is used
// instead; when several entries match, the last one wins. For example, the entry "select" ->
// "select00000" gives the field select00000 the key "select". Each column's type comes from
// sql_expression_type.
sql_view_table sql_view_table_of(const std::string& owner, const std::string& name, const udb_table_plan& plan) {
    sql_view_table table{owner, name, plan.name, {}};
    for (const t_ftd* field : plan.schema) {
        // The plan's columns carry their destination names; a replaced one is found by its source's.
        std::string source_name = field->name;
        for (const auto& [replaced, dest_name] : plan.column_map)
            if (dest_name == field->name) source_name = replaced;
        table.columns.emplace_back(source_name, tsql_column{field->name, sql_expression_type(*field)});
    }
    return table;
}

// The version check comes first, so a server before 5.0 gets "no views" even if it would also fail
// the type check.
std::string sql_views_refused(const sql_dialect& dialect) {
    if (dialect.version < sql_ver_5_0_0) return "the server has no views";
    if (!dialect.keeps_every_type()) return "views are created for servers from MySQL 5.6.4 on";
    return {};
}

std::string sql_object_not_converted_reason(udb_object_kind kind) {
    switch (kind) {
        case udb_object_kind::procedure:
        case udb_object_kind::function:
        case udb_object_kind::trigger: return "its T-SQL code is not translated";
        case udb_object_kind::sequence: return "sequences are not converted";
        case udb_object_kind::synonym: return "the server has no synonyms";
        case udb_object_kind::view: return "views are not converted";
        case udb_object_kind::foreign_key: return "the foreign key is not created";
        case udb_object_kind::other: break;
    }
    // Reached for udb_object_kind::other and for any value outside the listed enumerators.
    return "objects of this kind are not converted";
}
