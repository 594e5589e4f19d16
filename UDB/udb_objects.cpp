/*
 * Turns an object kind into the word runs print, and an object into its qualified name.
 */
#include "udb_objects.h"

std::string_view udb_object_kind_name(udb_object_kind kind) {
    switch (kind) {
        case udb_object_kind::view: return "view";
        case udb_object_kind::procedure: return "procedure";
        case udb_object_kind::function: return "function";
        case udb_object_kind::trigger: return "trigger";
        case udb_object_kind::sequence: return "sequence";
        case udb_object_kind::synonym: return "synonym";
        case udb_object_kind::foreign_key: return "foreign key";
        case udb_object_kind::other: break;
    }
    // Reached by other and by any value outside the listed kinds.
    return "object";
}

std::string udb_object_full_name(const udb_object& object) {
    // No dot is added when schema is empty: schema "" and name "v1" give "v1".
    return object.schema.empty() ? object.name : object.schema + "." + object.name;
}
