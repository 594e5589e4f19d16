// A stand-in for the view translator, so that the order, the names and the creation of views are
// tested apart from the translation itself. A definition names what it reads in braces:
//
//     CREATE VIEW dbo.v AS SELECT id FROM {dbo.customers} WHERE id > 1
//
// The result is the text after " AS " with each {schema.name} (or {name}) replaced by the quoted
// destination name the names callback gives, and a column list "CREATE VIEW v (a, b) AS" is
// the view's columns; a definition that mentions soundex is refused, as
// is one whose reference the callback does not know.
#pragma once

#include <string>
#include <string_view>

#include "tsql_translate.h"

inline tsql_translation fake_translate_view(std::string_view definition, const sql_dialect& dialect,
                                            const tsql_names& names) {
    tsql_translation result;
    const size_t as = definition.find(" AS ");
    if (as == std::string_view::npos) {
        result.reason = "no AS";
        return result;
    }
    if (definition.find("soundex") != std::string_view::npos) {
        result.reason = "the function 'soundex' has no equivalent";
        return result;
    }
    // "CREATE VIEW v (a, b) AS": the view's own column list.
    const std::string_view head = definition.substr(0, as);
    if (const size_t open = head.find('('); open != std::string_view::npos) {
        std::string column;
        for (char c : head.substr(open + 1)) {
            if (c == ',' || c == ')') {
                result.columns.push_back(column);
                column.clear();
            } else if (c != ' ') {
                column += c;
            }
        }
    }
    const std::string_view body = definition.substr(as + 4);
    std::string sql;
    size_t at = 0;
    while (at < body.size()) {
        const size_t open = body.find('{', at);
        if (open == std::string_view::npos) {
            sql += body.substr(at);
            break;
        }
        const size_t close = body.find('}', open);
        sql += body.substr(at, open - at);
        const std::string reference(body.substr(open + 1, close - open - 1));
        const size_t dot = reference.find('.');
        std::string schema = dot == std::string::npos ? std::string() : reference.substr(0, dot);
        std::string name = dot == std::string::npos ? reference : reference.substr(dot + 1);
        result.references.emplace_back(schema, name);
        std::string dest = name;
        if (names.table) {
            auto mapped = names.table(schema, name);
            if (!mapped) {
                result.references.clear();
                result.reason = "'" + reference + "' is not converted";
                return result;
            }
            dest = *mapped;
        }
        sql += dialect.quote_name(dest);
        at = close + 1;
    }
    result.ok = true;
    result.sql = sql;
    return result;
}
