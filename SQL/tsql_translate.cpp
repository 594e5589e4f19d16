#include "tsql_translate.h"

tsql_translation tsql_translate_expression(std::string_view, const sql_dialect&, const tsql_names&) {
    tsql_translation result;
    result.reason = "expressions are not translated yet";
    return result;
}

tsql_translation tsql_translate_view(std::string_view, const sql_dialect&, const tsql_names&) {
    tsql_translation result;
    result.reason = "views are not translated yet";
    return result;
}
