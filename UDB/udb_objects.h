// udb_objects: what a source database holds beside its tables' columns and keys: CHECK
// constraints, and the objects that are not tables (views, procedures, functions, triggers,
// sequences, synonyms).
#pragma once

#include <string>
#include <string_view>
#include <vector>

//! A CHECK constraint of a table; a plain value.
struct udb_check {
    std::string name;         //!< constraint name as the source gives it
    std::string definition;   //!< the condition as the source stores it, in the source's language
    bool b_disabled = false;  //!< the source does not enforce it (NOCHECK)

    friend bool operator==(const udb_check&, const udb_check&) = default;
};

//! The kinds of objects that are not tables. A foreign key is one where a run leaves it out
//! (its `parent` is the child table).
enum class udb_object_kind { view, procedure, function, trigger, sequence, synonym, foreign_key, other };

//! "view", "procedure", "function", "trigger", "sequence", "synonym", "foreign key", "object".
std::string_view udb_object_kind_name(udb_object_kind kind);

struct udb_object;

//! "schema.name" of an object ("name" when it has no schema), as runs name it.
std::string udb_object_full_name(const udb_object& object);

//! An object of the source that is not a table; a plain value.
struct udb_object {
    udb_object_kind kind = udb_object_kind::other;
    std::string schema;      //!< the owner (schema) name
    std::string name;        //!< the object's name
    std::string parent;      //!< a trigger's table ("schema.table"); empty otherwise
    std::string definition;  //!< the source's text (CREATE VIEW ...); empty when not visible

    friend bool operator==(const udb_object&, const udb_object&) = default;
};
