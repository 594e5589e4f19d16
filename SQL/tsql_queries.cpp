// Queries of views: FROM with joins, derived tables and APPLY, subqueries, common table
// expressions, set operators; the names of a query resolved in the one relation that has them.
// And the translator's public functions.
#include <algorithm>
#include <set>

#include "tsql_translator.h"

namespace tsql_detail {

namespace {

// Every refusal in this file goes through here; run_guarded catches the tsql_refused and turns its
// message into the translation's reason.
[[noreturn]] void refuse(const std::string& reason) { throw tsql_refused(reason); }

// Picks the minimum that matches the destination (the MariaDB one when dialect.mariadb is set,
// otherwise the MySQL one) and compares it with dialect.version. Both sides are packed by
// sql_pack_version, so a plain integer comparison orders them; on MySQL 8.0.14, at_least(d,
// pack(10,2,1), pack(8,0,1)) compares 8.0.14 with 8.0.1 and is true.
bool at_least(const sql_dialect& dialect, uint32_t mariadb, uint32_t mysql) {
    return dialect.version >= (dialect.mariadb ? mariadb : mysql);
}

// Whether a query reads `name` in a FROM (a common table expression that reads itself).
bool reads_name(const tsql_query& query, const std::string& name);

// Only tables named without a schema can be the common table expression, matched without regard to
// ASCII case. Derived tables and both sides of a join are searched, but a subquery in a condition
// or the select list is not, so a self-reference made only there does not count as recursion.
bool ref_reads_name(const tsql_table_ref& ref, const std::string& name) {
    switch (ref.kind) {
        case tsql_table_ref::kind_t::table: return ref.schema.empty() && tsql_lower(ref.name) == tsql_lower(name);
        case tsql_table_ref::kind_t::derived: return reads_name(*ref.query, name);
        case tsql_table_ref::kind_t::join: return ref_reads_name(*ref.left, name) || ref_reads_name(*ref.right, name);
    }
    // Reached only if ref.kind holds a value outside the enumeration; it keeps the function from
    // ending without a return.
    return false;
}

// Looks at the FROM items of every SELECT joined by set operators; the WITH list of a nested query
// is not searched.
bool reads_name(const tsql_query& query, const std::string& name) {
    for (const tsql_select& select : query.selects)
        for (const std::unique_ptr<tsql_table_ref>& ref : select.from)
            if (ref_reads_name(*ref, name)) return true;
    return false;
}

}  // namespace

// For a base table, a missing table_column callback means every column is taken on trust, under
// its own name and with an unknown type. With the callback, nullopt means the table has no such
// column. For a CTE or derived table, a column is matched by ASCII-insensitive name. Any name is
// accepted when the relation's columns are unknown, and none outside the list when they are known.
std::optional<relation_column> translator::find_column(const relation& from, const std::string& column) {
    if (from.base) {
        if (!names_.table_column) return relation_column{column, column, {}};
        const std::optional<tsql_column> found = names_.table_column(from.schema, from.name, column);
        if (!found) return std::nullopt;
        return relation_column{column, found->name, found->type};
    }
    for (const relation_column& own : from.columns)
        if (tsql_lower(own.name) == tsql_lower(column)) return own;
    if (!from.columns_known) return relation_column{column, column, {}};
    return std::nullopt;
}

// Used to expand '*'. nullopt means the column list cannot be known: a CTE or derived table with
// unknown columns, a missing table_columns callback, or a table the callback does not list. Each
// listed entry gives the source name, the destination name and the type.
std::optional<std::vector<relation_column>> translator::columns_of(const relation& from) {
    if (!from.base) {
        if (!from.columns_known) return std::nullopt;
        return from.columns;
    }
    if (!names_.table_columns) return std::nullopt;
    const std::optional<tsql_column_list> listed = names_.table_columns(from.schema, from.name);
    if (!listed) return std::nullopt;
    std::vector<relation_column> columns;
    for (const auto& [name, column] : *listed) columns.push_back({name, column.name, column.type});
    return columns;
}

// ctes_ is a stack of the common table expressions in view. Those of this query are pushed as they
// are annotated and trimmed away at the end, so nested queries see them and queries outside do
// not. The columns returned are those of the first SELECT, with types merged over every later
// SELECT of a set operation.
query_columns translator::annotate_query(tsql_query& query, scope* outer, bool b_nested) {
    if (!b_view_) refuse("subqueries are not supported");  // SQL Server takes none in a table's expressions
    const size_t ctes_before = ctes_.size();
    // The version check applies only when this query has its own WITH; nested WITH lists are
    // checked when their own query is annotated.
    if (!query.ctes.empty() && !at_least(dialect_, sql_pack_version(10, 2, 1), sql_pack_version(8, 0, 1)))
        refuse("common table expressions need MariaDB 10.2.1 or MySQL 8.0");
    // One flag per CTE, in the order of query.ctes, keyed by the query's address; print_query
    // reads it to choose WITH RECURSIVE. The tree must therefore stay in place between annotation
    // and printing.
    std::vector<bool>& recursive = recursive_ctes_[&query];
    for (tsql_cte& cte : query.ctes) {
        cte_info info;
        info.name = cte.name;
        const bool b_recursive = reads_name(*cte.query, cte.name);
        query_columns columns;
        if (b_recursive) {
            if (!at_least(dialect_, sql_pack_version(10, 2, 2), sql_pack_version(8, 0, 1)))
                refuse("recursive common table expressions need MariaDB 10.2.2 or MySQL 8.0");
            if (!cte.query->ctes.empty()) refuse("a recursive common table expression with its own WITH");
            // The anchor gives the columns the recursive part reads.
            columns = annotate_select(cte.query->selects[0], nullptr, true);
            info.b_recursive = true;
        } else {
            columns = annotate_query(*cte.query, nullptr, true);
        }
        // A written column list must match the query's column count when that count is known. It
        // renames both the name and the destination, and makes the columns known even when the
        // query's were not. WITH c (a, b) AS (SELECT * FROM t), with t's columns unknown, gives
        // two columns a and b of unknown type.
        if (!cte.columns.empty()) {
            if (columns.known && columns.columns.size() != cte.columns.size())
                refuse("the common table expression '" + cte.name + "' names " + std::to_string(cte.columns.size()) +
                       " columns for " + std::to_string(columns.columns.size()));
            columns.columns.resize(cte.columns.size());
            for (size_t column_idx = 0; column_idx < cte.columns.size(); ++column_idx)
                columns.columns[column_idx].name = columns.columns[column_idx].dest = cte.columns[column_idx];
            columns.known = true;
        }
        info.columns = columns.columns;
        info.columns_known = columns.known;
        // Pushed only after its own body is annotated, so a non-recursive CTE cannot read itself.
        // Each later CTE and the main SELECTs can read it.
        ctes_.push_back(info);
        // The recursive SELECTs now find the CTE by name with the anchor's columns. The recursion
        // hazard has no node and is not caught on write, so it ends up as a view notice.
        if (b_recursive) {
            for (size_t select_idx = 1; select_idx < cte.query->selects.size(); ++select_idx)
                annotate_select(cte.query->selects[select_idx], nullptr, true);
            add_hazard(hazard_kind::recursion, nullptr, false);
        }
        recursive.push_back(b_recursive);
    }
    query_columns output;
    for (size_t select_idx = 0; select_idx < query.selects.size(); ++select_idx) {
        tsql_select& select = query.selects[select_idx];
        // With more than one SELECT, TOP or ORDER BY on any of them is refused, including the
        // first.
        if (query.selects.size() > 1 && (select.top || !select.order_by.empty()))
            refuse("TOP in a UNION is not supported");
        if (select_idx > 0) {
            const std::string& op = query.operators[select_idx - 1];
            // Only EXCEPT and INTERSECT need the version check; UNION and UNION ALL pass on any
            // destination.
            if ((op == "EXCEPT" || op == "INTERSECT") &&
                !at_least(dialect_, sql_pack_version(10, 3, 0), sql_pack_version(8, 0, 31)))
                refuse("EXCEPT and INTERSECT need MariaDB 10.3 or MySQL 8.0.31");
        }
        // SELECTs after the first are printed as nested, so their items carry the column names of
        // the source (see print_select).
        query_columns columns = annotate_select(select, outer, b_nested || select_idx > 0);
        if (select_idx == 0) {
            output = std::move(columns);
            continue;
        }
        // Unknown columns on either side make the whole output unknown. The first SELECT's columns
        // are kept as they are but no longer count.
        if (!columns.known || !output.known) {
            output.known = false;
            continue;
        }
        if (columns.columns.size() != output.columns.size())
            refuse("the queries of a UNION give different numbers of columns");
        // Column i of the result takes the type SQL Server gives the pair; every later SELECT is
        // folded in one after another.
        for (size_t column_idx = 0; column_idx < columns.columns.size(); ++column_idx)
            output.columns[column_idx].type =
                tsql_result_type(output.columns[column_idx].type, columns.columns[column_idx].type);
    }
    // Drops this query's CTEs, and any a nested call left on the stack, from ctes_.
    ctes_.resize(ctes_before);
    return output;
}

// The scope is owned by select_scopes_ and keyed by the select's address, so print_select can
// reinstall it. The steps run in SQL Server's order: FROM builds the relations, then the select
// list, WHERE, GROUP BY, HAVING and ORDER BY resolve in them. b_aggregates_ allows aggregates only
// in the select list, HAVING and ORDER BY.
query_columns translator::annotate_select(tsql_select& select, scope* outer, bool b_nested) {
    auto own_scope = std::make_unique<scope>();
    scope& own = *own_scope;
    own.outer = outer;
    select_scopes_[&select] = std::move(own_scope);
    scope* const saved_scope = scope_;
    const bool saved_aggregates = b_aggregates_;
    // FROM is annotated before scope_ points at the new scope, so the relations exist before any
    // name of the select list is looked up. ON conditions set scope_ themselves.
    for (std::unique_ptr<tsql_table_ref>& ref : select.from) annotate_table_ref(*ref, own);
    scope_ = &own;
    query_columns output;
    std::vector<std::string>& item_names = item_names_[&select];
    b_aggregates_ = true;
    for (tsql_select_item& item : select.items) {
        tsql_node& value = *item.value;
        // An unqualified '*' takes every relation of FROM and prints as '*'. t.* matches the
        // relation whose alias, or name without an alias, is t. dbo.t.* matches a base table with
        // that schema and name whatever its alias. Each qualified form prints with the matching
        // relation's printed qualifier.
        if (value.kind == tsql_node_kind::star) {
            std::vector<const relation*> relations;
            if (value.parts.empty()) {
                value.resolved = "*";
                for (const relation& from : own.relations) relations.push_back(&from);
                if (relations.empty()) refuse("'*' without a FROM");
            } else {
                const std::string& qualifier = value.parts.back();
                const std::string schema = value.parts.size() == 2 ? value.parts[0] : std::string();
                for (const relation& from : own.relations) {
                    const bool b_match = schema.empty() ? tsql_lower(from.qualifier) == tsql_lower(qualifier)
                                                        : from.base && tsql_lower(from.schema) == tsql_lower(schema) &&
                                                              tsql_lower(from.name) == tsql_lower(qualifier);
                    if (b_match) relations.push_back(&from);
                }
                // Exactly one relation must match; both no match and an ambiguous qualifier are
                // refused.
                if (relations.size() != 1) refuse("the name '" + qualifier + ".*' names no table of the view");
                value.resolved = relations[0]->printed + ".*";
            }
            // Expands to the columns of each matched relation in FROM order. One relation with
            // unknown columns makes the output unknown, but the remaining relations' columns are
            // still appended.
            for (const relation* from : relations) {
                const std::optional<std::vector<relation_column>> columns = columns_of(*from);
                if (!columns) {
                    output.known = false;
                    continue;
                }
                output.columns.insert(output.columns.end(), columns->begin(), columns->end());
            }
            // The empty entry keeps item_names aligned with select.items by index; print_select
            // relies on that.
            item_names.emplace_back();
            continue;
        }
        annotate(value);
        if (is_predicate(value)) refuse("a condition in the select list");
        relation_column column;
        column.type = value.type;
        // The output name is the alias, or else the last part of a column reference; any other
        // unaliased expression has an empty name.
        column.name = item.alias;
        if (column.name.empty() && value.kind == tsql_node_kind::name) column.name = value.parts.back();
        column.dest = column.name;
        // The view's own columns keep a column's destination name where no alias is written.
        if (!b_nested && item.alias.empty() && value.kind == tsql_node_kind::name) {
            if (auto found = column_dest_.find(&value); found != column_dest_.end()) column.dest = found->second;
        }
        output.columns.push_back(column);
        // Only nested SELECTs record names for print_select to write as aliases; at the top level
        // nothing beyond a written alias is printed.
        item_names.push_back(b_nested ? column.name : std::string());
    }
    b_aggregates_ = false;
    if (select.where) {
        annotate(*select.where);
        if (!is_predicate(*select.where)) refuse("a value where SQL Server takes a condition");
    }
    for (tsql_node_ptr& group : select.group_by) annotate(*group);
    b_aggregates_ = true;
    if (select.having) {
        annotate(*select.having);
        if (!is_predicate(*select.having)) refuse("a value where SQL Server takes a condition");
    }
    // ORDER BY is accepted only with TOP or TOP ... PERCENT; without either it is refused.
    if (!select.order_by.empty() && !select.top && !select.top_percent) refuse("ORDER BY without TOP");
    // ORDER BY may name the select list's output columns. own.aliases holds them, and b_order_by
    // is set only while the ORDER BY items are annotated.
    own.aliases = output.columns;
    own.b_order_by = true;
    for (tsql_order_item& item : select.order_by) annotate(*item.value);
    own.b_order_by = false;
    // Restores the caller's state, because this runs nested inside subqueries and the CTEs of an
    // enclosing annotation.
    b_aggregates_ = saved_aggregates;
    scope_ = saved_scope;
    return output;
}

void translator::annotate_table_ref(tsql_table_ref& ref, scope& own) {
    switch (ref.kind) {
        case tsql_table_ref::kind_t::table: {
            // The qualifier other names use is the alias, or the table's own name when there is
            // none.
            const std::string qualifier = ref.alias.empty() ? ref.name : ref.alias;
            // A common table expression of a query around, by its name.
            if (ref.schema.empty()) {
                // Searched from the innermost WITH outward, so the nearest CTE of a name shadows
                // outer ones and any table of that name. A schema-qualified name is never a CTE.
                for (auto cte = ctes_.rbegin(); cte != ctes_.rend(); ++cte) {
                    if (tsql_lower(cte->name) != tsql_lower(ref.name)) continue;
                    relation from;
                    from.qualifier = qualifier;
                    from.printed = quote(qualifier);
                    from.columns = cte->columns;
                    from.columns_known = cte->columns_known;
                    // A CTE prints under its own name, keeps its alias and is not added to
                    // references, since it is no table of the destination.
                    table_sql_[&ref] = quote(cte->name) + (ref.alias.empty() ? "" : " AS " + quote(ref.alias));
                    own.relations.push_back(std::move(from));
                    return;
                }
            }
            std::string dest = ref.name;
            // With a table callback, a table it does not map is refused. Without one, the
            // destination name is the name as written.
            if (names_.table) {
                const std::optional<std::string> found = names_.table(ref.schema, ref.name);
                if (!found)
                    refuse("the table '" + (ref.schema.empty() ? "" : ref.schema + ".") + ref.name +
                           "' is not converted");
                dest = *found;
            }
            const std::pair<std::string, std::string> reference{ref.schema, ref.name};
            // references lists each (schema, name) once, as written, in the order first read.
            if (std::find(references.begin(), references.end(), reference) == references.end())
                references.push_back(reference);
            relation from;
            from.qualifier = qualifier;
            from.schema = ref.schema;
            from.name = ref.name;
            from.base = true;
            // Column references and t.* print this qualifier: the alias when written, otherwise
            // the destination's table name.
            from.printed = quote(ref.alias.empty() ? dest : ref.alias);
            table_sql_[&ref] = quote(dest) + (ref.alias.empty() ? "" : " AS " + quote(ref.alias));
            own.relations.push_back(std::move(from));
            return;
        }
        // Derived tables and joins are handled below the switch.
        case tsql_table_ref::kind_t::derived:
        case tsql_table_ref::kind_t::join: break;
    }
    if (ref.kind == tsql_table_ref::kind_t::derived) {
        if (!at_least(dialect_, sql_pack_version(10, 2, 0), sql_pack_version(5, 7, 7)))
            refuse("derived tables in a view need MariaDB 10.2 or MySQL 5.7.7");
        // A derived table reads no name of the query around it, but APPLY's (own.outer is set
        // for the right side of an APPLY only).
        query_columns columns = annotate_query(*ref.query, own.outer, true);
        // Derived column aliases need known columns of the same count. The printed derived table
        // carries no column list; instead the first SELECT's item_names are overwritten. (SELECT
        // x, y FROM t) AS d (a, b) then prints its items as x AS a, y AS b.
        if (!ref.column_aliases.empty()) {
            if (!columns.known || columns.columns.size() != ref.column_aliases.size())
                refuse("the derived table '" + ref.alias + "' names " + std::to_string(ref.column_aliases.size()) +
                       " columns for another number");
            std::vector<std::string>& names = item_names_[&ref.query->selects[0]];
            for (size_t column_idx = 0; column_idx < ref.column_aliases.size(); ++column_idx) {
                columns.columns[column_idx].name = columns.columns[column_idx].dest = ref.column_aliases[column_idx];
                if (column_idx < names.size()) names[column_idx] = ref.column_aliases[column_idx];
            }
        }
        // A derived table is never base; its columns come from the query and may be unknown.
        relation from;
        from.qualifier = ref.alias;
        from.printed = quote(ref.alias);
        from.columns = std::move(columns.columns);
        from.columns_known = columns.known;
        own.relations.push_back(std::move(from));
        return;
    }
    // The left side is annotated first so its relations are in own.relations before an APPLY's
    // right side copies them.
    annotate_table_ref(*ref.left, own);
    const bool b_apply = ref.join == "CROSS APPLY" || ref.join == "OUTER APPLY";
    if (b_apply) {
        if (dialect_.mariadb) refuse("APPLY needs LATERAL, which MariaDB does not have");
        if (dialect_.version < sql_pack_version(8, 0, 14)) refuse("APPLY needs LATERAL, which MySQL has from 8.0.14");
        if (ref.right->kind != tsql_table_ref::kind_t::derived) refuse("APPLY of something other than a query");
        // The right side reads the left's names.
        scope lateral;
        lateral.relations = own.relations;
        lateral.outer = own.outer;
        scope* const saved_outer = own.outer;
        own.outer = &lateral;
        annotate_table_ref(*ref.right, own);
        own.outer = saved_outer;
    } else {
        annotate_table_ref(*ref.right, own);
    }
    // The ON condition resolves in the whole scope built so far, with scope_ switched only for
    // this call, and must be a condition rather than a value.
    if (ref.on) {
        scope* const saved_scope = scope_;
        scope_ = &own;
        annotate(*ref.on);
        scope_ = saved_scope;
        if (!is_predicate(*ref.on)) refuse("a value where SQL Server takes a condition");
    }
}

// Subqueries are refused outside views. For IN (SELECT ...) and ALL/ANY the left value is
// annotated first, in the current scope, and must not itself be a condition.
void translator::annotate_subquery(tsql_node& node) {
    if (!b_view_) refuse("subqueries are not supported");
    if (node.kind == tsql_node_kind::in_query || node.kind == tsql_node_kind::quantified) {
        annotate(*node.args[0]);
        if (is_predicate(*node.args[0])) refuse("a condition where SQL Server takes a value");
    }
    // Saved because annotate_select inside the nested query sets b_aggregates_ to its own values
    // before restoring it.
    const bool saved_aggregates = b_aggregates_;
    // scope_ becomes the subquery's outer scope, so its names can refer to the query around it.
    const query_columns columns = annotate_query(*node.query, scope_, true);
    b_aggregates_ = saved_aggregates;
    if (node.kind == tsql_node_kind::exists) return;
    // EXISTS takes any columns. Every other form needs exactly one column when the count is known;
    // with unknown columns the type stays unknown and no check is made.
    if (columns.known && columns.columns.size() != 1)
        refuse("a subquery of more than one column where one value is taken");
    const tsql_data_type type = columns.known && !columns.columns.empty() ? columns.columns[0].type : tsql_data_type{};
    if (node.kind == tsql_node_kind::subquery) {
        node.type = type;
        return;
    }
    const tsql_data_type& value = node.args[0]->type;
    if (value.known() && type.known()) {
        // Values are comparable when both are texts, both exact numerics, the same base type, or
        // both temporal with neither a datetimeoffset. An int against a varchar subquery is
        // refused here.
        const bool b_comparable = (value.is_text() && type.is_text()) ||
                                  (value.is_exact_numeric() && type.is_exact_numeric()) ||
                                  (value.is_temporal() && type.is_temporal() &&
                                   value.base != tsql_base::datetimeoffset && type.base != tsql_base::datetimeoffset) ||
                                  value.base == type.base;
        if (!b_comparable) refuse("a comparison of " + value.describe() + " with a subquery of " + type.describe());
        // A text comparison is kept only on a destination where pads_comparisons holds, so
        // trailing blanks are ignored as they are in SQL Server.
        if (value.is_text() && !pads_comparisons())
            refuse("a text compared with a subquery on a server whose collations see trailing blanks");
    }
}

// A plain subquery and EXISTS print their query in parentheses. IN, ALL and ANY are handled below,
// and their result has comparison precedence.
printed translator::print_subquery(const tsql_node& node) {
    printed out;
    std::string query = print_query(*node.query, true);
    switch (node.kind) {
        case tsql_node_kind::subquery: out.sql = "(" + query + ")"; return out;
        case tsql_node_kind::exists: out.sql = "EXISTS (" + query + ")"; return out;
        default: break;
    }
    // The destination takes no LIMIT in IN, ALL and ANY: a derived table holds it.
    const bool b_limited = std::any_of(node.query->selects.begin(), node.query->selects.end(),
                                       [](const tsql_select& select) { return select.top.has_value(); });
    // When any SELECT has TOP, x IN (SELECT TOP 5 id FROM t) prints as x IN (SELECT * FROM (SELECT
    // id FROM t LIMIT 5) AS limited), with limited quoted.
    if (b_limited) query = "SELECT * FROM (" + query + ") AS " + quote("limited");
    // The left value is wrapped above comparison precedence, so a comparison or any lower operator
    // there gets parentheses.
    const std::string value = wrap(print_raw(*node.args[0]), prec_compare + 1);
    if (node.kind == tsql_node_kind::in_query)
        out.sql = value + (node.negated ? " NOT IN (" : " IN (") + query + ")";
    else
        out.sql = value + " " + node.text + " " + (node.parts[0] == "all" ? "ALL" : "ANY") + " (" + query + ")";
    out.prec = prec_compare;
    return out;
}

std::string translator::print_query(const tsql_query& query, bool b_nested) {
    std::string sql;
    if (!query.ctes.empty()) {
        const std::vector<bool>& recursive = recursive_ctes_[&query];
        // The destination marks recursion once on WITH, so one recursive CTE puts RECURSIVE before
        // the whole list. operator[] yields an empty list for a query that was never annotated.
        const bool b_recursive = std::find(recursive.begin(), recursive.end(), true) != recursive.end();
        sql = b_recursive ? "WITH RECURSIVE " : "WITH ";
        for (size_t cte_idx = 0; cte_idx < query.ctes.size(); ++cte_idx) {
            const tsql_cte& cte = query.ctes[cte_idx];
            if (cte_idx) sql += ", ";
            sql += quote(cte.name);
            if (!cte.columns.empty()) {
                sql += " (";
                for (size_t column_idx = 0; column_idx < cte.columns.size(); ++column_idx)
                    sql += (column_idx ? ", " : "") + quote(cte.columns[column_idx]);
                sql += ")";
            }
            sql += " AS (" + print_query(*cte.query, true) + ")";
        }
        sql += " ";
    }
    for (size_t select_idx = 0; select_idx < query.selects.size(); ++select_idx) {
        // operators[i - 1] joins selects[i - 1] and selects[i] and is printed as written.
        if (select_idx) sql += " " + query.operators[select_idx - 1] + " ";
        // Nesting is passed exactly as annotate_query passed it, so item_names line up with what
        // annotation recorded.
        sql += print_select(query.selects[select_idx], b_nested || select_idx > 0);
    }
    return sql;
}

std::string translator::print_select(const tsql_select& select, bool b_nested) {
    scope* const saved_scope = scope_;
    // at() requires that annotate_select has run on this very select; an unannotated one throws
    // std::out_of_range.
    scope_ = select_scopes_.at(&select).get();
    const std::vector<std::string>& item_names = item_names_[&select];
    std::string sql = "SELECT ";
    if (select.distinct) sql += "DISTINCT ";
    for (size_t item_idx = 0; item_idx < select.items.size(); ++item_idx) {
        const tsql_select_item& item = select.items[item_idx];
        if (item_idx) sql += ", ";
        const tsql_node& value = *item.value;
        if (value.kind == tsql_node_kind::star) {
            sql += value.resolved;
            continue;
        }
        sql += value.kind == tsql_node_kind::name ? print_raw(value).sql : print(value).sql;
        // A nested query names its columns as the source does, so that the query around finds them.
        std::string alias = item.alias;
        // Nested items use the name recorded at annotation (a derived table's column alias
        // overrides it). For an unaliased column, the alias is dropped when the destination column
        // already bears that name. Nested SELECT Name with destination column Name prints no AS,
        // whereas a destination column name_col prints AS Name.
        if (b_nested && item_idx < item_names.size() && !item_names[item_idx].empty()) {
            alias = item_names[item_idx];
            if (value.kind == tsql_node_kind::name && item.alias.empty()) {
                const auto dest = column_dest_.find(&value);
                if (dest != column_dest_.end() && dest->second == alias) alias.clear();
            }
        }
        if (!alias.empty()) sql += " AS " + quote(alias);
    }
    // Comma-separated FROM items are printed as separate items, just as they were read.
    for (size_t from_idx = 0; from_idx < select.from.size(); ++from_idx)
        sql += (from_idx ? ", " : " FROM ") + print_table_ref(*select.from[from_idx]);
    if (select.where) sql += " WHERE " + print(*select.where).sql;
    for (size_t group_idx = 0; group_idx < select.group_by.size(); ++group_idx)
        sql += (group_idx ? ", " : " GROUP BY ") + print_raw(*select.group_by[group_idx]).sql;
    if (select.having) sql += " HAVING " + print(*select.having).sql;
    for (size_t order_idx = 0; order_idx < select.order_by.size(); ++order_idx) {
        const tsql_order_item& item = select.order_by[order_idx];
        sql += (order_idx ? ", " : " ORDER BY ") + print_raw(*item.value).sql + (item.descending ? " DESC" : "");
    }
    // TOP n becomes LIMIT n at the end; TOP ... PERCENT adds nothing.
    if (select.top) sql += " LIMIT " + std::to_string(*select.top);
    scope_ = saved_scope;
    return sql;
}

std::string translator::print_table_ref(const tsql_table_ref& ref) {
    std::string sql;
    switch (ref.kind) {
        // at() requires that annotate_table_ref has stored this table's text.
        case tsql_table_ref::kind_t::table: sql = table_sql_.at(&ref); break;
        case tsql_table_ref::kind_t::derived:
            sql = "(" + print_query(*ref.query, true) + ") AS " + quote(ref.alias);
            break;
        case tsql_table_ref::kind_t::join: {
            sql = print_table_ref(*ref.left) + " ";
            // CROSS APPLY becomes CROSS JOIN LATERAL. OUTER APPLY becomes LEFT JOIN LATERAL, which
            // needs an ON, hence ON TRUE. Other joins print their keyword as written.
            if (ref.join == "CROSS APPLY")
                sql += "CROSS JOIN LATERAL " + print_table_ref(*ref.right);
            else if (ref.join == "OUTER APPLY")
                sql += "LEFT JOIN LATERAL " + print_table_ref(*ref.right) + " ON TRUE";
            else
                sql += ref.join + " " + print_table_ref(*ref.right);
            if (ref.on) sql += " ON " + print(*ref.on).sql;
            break;
        }
    }
    // A join written in parentheses is printed in parentheses, keeping its grouping.
    return ref.parenthesized ? "(" + sql + ")" : sql;
}

}  // namespace tsql_detail

namespace {

using namespace tsql_detail;

// Any refusal replaces the whole result, so fields filled before the throw (view columns,
// references) are discarded. Only the reason is set, and ok stays at its default. Exceptions other
// than tsql_refused propagate.
template <class Work>
tsql_translation run_guarded(Work work) {
    tsql_translation result;
    try {
        work(result);
        result.ok = true;
    } catch (const tsql_refused& refused) {
        result = tsql_translation();
        result.reason = refused.what();
    }
    return result;
}

// What a query reads, its common table expressions left out.
void collect_references(const tsql_query& query, std::vector<std::string> ctes,
                        std::vector<std::pair<std::string, std::string>>& references);

void collect_node(const tsql_node& node, const std::vector<std::string>& ctes,
                  std::vector<std::pair<std::string, std::string>>& references) {
    // A node's own subquery and every argument are walked; parts hold no table names.
    if (node.query) collect_references(*node.query, ctes, references);
    for (const tsql_node_ptr& arg : node.args) collect_node(*arg, ctes, references);
}

void collect_ref(const tsql_table_ref& ref, const std::vector<std::string>& ctes,
                 std::vector<std::pair<std::string, std::string>>& references) {
    switch (ref.kind) {
        case tsql_table_ref::kind_t::table: {
            // A table without a schema that matches a CTE name in scope is not read from the
            // database and is left out.
            if (ref.schema.empty())
                for (const std::string& cte : ctes)
                    if (tsql_lower(cte) == tsql_lower(ref.name)) return;
            const std::pair<std::string, std::string> reference{ref.schema, ref.name};
            if (std::find(references.begin(), references.end(), reference) == references.end())
                references.push_back(reference);
            return;
        }
        case tsql_table_ref::kind_t::derived: collect_references(*ref.query, ctes, references); return;
        case tsql_table_ref::kind_t::join:
            collect_ref(*ref.left, ctes, references);
            collect_ref(*ref.right, ctes, references);
            if (ref.on) collect_node(*ref.on, ctes, references);
            return;
    }
}

void collect_references(const tsql_query& query, std::vector<std::string> ctes,
                        std::vector<std::pair<std::string, std::string>>& references) {
    // ctes is a copy, so this query's CTE names vanish on return. Each name is added before its
    // own body is walked, which also leaves a CTE's self-reference out.
    for (const tsql_cte& cte : query.ctes) {
        ctes.push_back(cte.name);
        collect_references(*cte.query, ctes, references);
    }
    // FROM, the select list, WHERE and HAVING are walked; GROUP BY and ORDER BY are not.
    for (const tsql_select& select : query.selects) {
        for (const std::unique_ptr<tsql_table_ref>& ref : select.from) collect_ref(*ref, ctes, references);
        for (const tsql_select_item& item : select.items) collect_node(*item.value, ctes, references);
        if (select.where) collect_node(*select.where, ctes, references);
        if (select.having) collect_node(*select.having, ctes, references);
    }
}

// The notices of a view: each hazard's text once.
std::vector<std::string> notices_of(const std::vector<hazard>& hazards) {
    // Kept in the order each hazard text first occurs; repeats of a text are dropped.
    std::vector<std::string> notices;
    for (const hazard& found : hazards) {
        const std::string text = hazard_text(found.kind);
        if (std::find(notices.begin(), notices.end(), text) == notices.end()) notices.push_back(text);
    }
    return notices;
}

}  // namespace

tsql_translation tsql_translate_expression(std::string_view expression, const sql_dialect& dialect,
                                           const tsql_names& names, tsql_use use, const tsql_data_type& column_type) {
    return run_guarded([&](tsql_translation& result) {
        // Tokenizing refuses unreadable text before any parsing.
        tsql_parser parser(tsql_tokenize(expression));
        if (parser.at_end()) throw tsql_refused("the expression is empty");
        const tsql_node_ptr tree = parser.parse_expression();
        // Anything left after one whole expression is refused at that token.
        if (!parser.at_end()) parser.fail_here();
        // The final false marks this as no view, so annotate_query and annotate_subquery refuse
        // any subquery.
        translator printer(dialect, names, use, false);
        printer.annotate(*tree);
        // A default value with a known column type, and a value whose type is known or NULL, is
        // printed converted to the column's type; otherwise the value is printed as it is.
        const printed out =
            use == tsql_use::default_value && column_type.known() && (tree->type.known() || tree->type.is_null())
                ? printer.convert(*tree, column_type, false)
                : printer.print(*tree);
        // Where SQL Server stops with an error, the destination must refuse the same rows.
        for (const hazard& found : printer.hazards) {
            // A hazard is acceptable only when the destination refuses the same rows on write.
            // caught_on_write marks those for which that already holds.
            bool b_caught = found.caught_on_write;
            // A STORED column of an integer type refuses a value beyond its range itself, one of a
            // text type a text longer than its length.
            if (use == tsql_use::stored_column && found.node == tree.get() &&
                ((found.kind == hazard_kind::integer_overflow && column_type.is_integer()) ||
                 (found.kind == hazard_kind::text_overflow && column_type.is_text())))
                b_caught = true;
            // A virtual column checks nothing on write, so any hazard refuses it. Every other use
            // refuses only hazards that are not caught.
            if (use == tsql_use::virtual_column || !b_caught) throw tsql_refused(hazard_text(found.kind));
        }
        result.sql = out.sql;
        result.type = tree->type;
        result.deterministic = printer.deterministic;
    });
}

tsql_translation tsql_translate_view(std::string_view definition, const sql_dialect& dialect, const tsql_names& names) {
    return run_guarded([&](tsql_translation& result) {
        // Views are read from their CREATE VIEW text; the name's parts are consumed and not kept.
        tsql_parser parser(tsql_tokenize(definition));
        // CREATE [OR ALTER] VIEW [schema.]name [(columns)] [WITH attributes] AS
        parser.expect_word("create");
        if (parser.accept_word("or")) parser.expect_word("alter");
        parser.expect_word("view");
        parser.expect_name();
        while (parser.accept_symbol(".")) parser.expect_name();
        // A written column list goes into result.columns and later renames the output columns.
        if (parser.accept_symbol("(")) {
            do result.columns.push_back(parser.expect_name());
            while (parser.accept_symbol(","));
            parser.expect_symbol(")");
        }
        if (parser.accept_word("with")) {
            // Any names are accepted here without checking them.
            do parser.expect_name();  // SCHEMABINDING, ENCRYPTION, VIEW_METADATA: nothing for the destination
            while (parser.accept_symbol(","));
        }
        parser.expect_word("as");
        const std::unique_ptr<tsql_query> query = parser.parse_query();
        bool b_check_option = false;
        // WITH after the query can only start WITH CHECK OPTION, which is printed after the
        // translated query.
        if (parser.accept_word("with")) {
            parser.expect_word("check");
            parser.expect_word("option");
            b_check_option = true;
        }
        parser.accept_symbol(";");
        // Clauses the query parser stops before get a specific reason; anything else fails at the
        // first unread token.
        if (!parser.at_end()) {
            if (parser.is_word("for")) throw tsql_refused("FOR XML and FOR JSON are not supported");
            if (parser.is_word("option")) throw tsql_refused("query hints are not supported");
            if (parser.is_word("offset")) throw tsql_refused("OFFSET is not supported");
            parser.fail_here();
        }
        // Only the tables read are gathered: no annotation, printing or name mapping happens, and
        // output, sql and notices stay empty.
        if (names.references_only) {
            collect_references(*query, {}, result.references);
            return;
        }
        translator printer(dialect, names, tsql_use::check, true);
        // Annotation must run before printing, because print_query reads the scopes, table texts,
        // item names and recursion flags it records.
        query_columns columns = printer.annotate_query(*query, nullptr, false);
        result.sql = printer.print_query(*query, false);
        if (b_check_option) result.sql += " WITH CHECK OPTION";
        // As with a CTE's column list, the count must match when known; the listed names become
        // both name and destination.
        if (!result.columns.empty()) {
            if (columns.known && columns.columns.size() != result.columns.size())
                throw tsql_refused("the view names " + std::to_string(result.columns.size()) + " columns for " +
                                   std::to_string(columns.columns.size()));
            columns.columns.resize(result.columns.size());
            for (size_t column_idx = 0; column_idx < result.columns.size(); ++column_idx)
                columns.columns[column_idx].name = columns.columns[column_idx].dest = result.columns[column_idx];
            columns.known = true;
        }
        // With unknown columns the view's output list stays empty.
        if (columns.known)
            for (const relation_column& column : columns.columns)
                result.output.emplace_back(column.name, tsql_column{column.dest, column.type});
        // The translator's references include only base tables it annotated, never CTEs.
        result.references = printer.references;
        result.deterministic = printer.deterministic;
        // In a view, hazards do not refuse the translation; each kind becomes one notice text.
        result.notices = notices_of(printer.hazards);
    });
}
