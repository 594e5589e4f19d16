// udb_table_plan: what a destination decided for one source table before any row moves.
#pragma once

#include <string>
#include <vector>

#include "udb_index.h"
#include "udb_names_map.h"
#include "udb_objects.h"
#include "udb_schema.h"

//! What a notice is about, decided where the notice is made (reports group by it).
enum class udb_notice_kind {
    other,
    type,           //!< a column's type or values change (fractions of a second cut or rounded)
    default_value,  //!< a column keeps no default
    index,          //!< an index or key is not created
    key,            //!< a primary key or unique index became a plain index
    name,           //!< a name was replaced by one the destination takes (said to observers only)
};

//! Something of the source the destination cannot keep as it is: a column whose type or values
//! the destination changes, an index or key it cannot create, a default it has no equivalent
//! for. `object` names it ("column 'born'", "index 'IX_name'"), `text` says what happens to it.
struct udb_notice {
    std::string object;
    std::string text;
    udb_notice_kind kind = udb_notice_kind::other;
    //! A note: the destination keeps every value, in another form (a GUID as its 16 bytes, an
    //! offset time as text). Said once and reported as a change, but no error of the run.
    bool note = false;

    friend bool operator==(const udb_notice&, const udb_notice&) = default;
};

//! What a source table has beside its columns and indexes, handed to the destination's plan.
struct udb_table_details {
    std::vector<udb_check> checks;  //!< the table's CHECK constraints
    std::string comment;            //!< the table's description; empty when it has none
};

//! The destination's decision for one table: its name, its columns (validated names, the
//! source's types and defaults), the indexes it creates (validated names, destination column
//! names), the replaced column names, and what it cannot keep. Engines derive from it to add
//! what they need to create the table (statements). A plan is a value once made: nothing changes
//! it while rows move, so workers may read it from any thread.
class udb_table_plan {
public:
    std::string name;  //!< destination table name
    //! Destination columns, owning. A destination that computes a column itself (a generated
    //! column) puts its own expression in that column's `computed` and writes rows without a
    //! value for it; a computed column of the source that it stores as a plain column (whose
    //! values are written) has an empty `computed`. `comment` is the description as the
    //! destination keeps it. (The base plan keeps the source's columns as they are.)
    udb_schema schema{true};
    udb_indexes indexes;     //!< the indexes created with the table
    t_names_map column_map;  //!< source column name -> replacement, for replaced names
    std::vector<udb_notice> notices;
    //! The table's description as the destination keeps it; empty when none is kept.
    std::string comment;

    udb_table_plan() = default;
    virtual ~udb_table_plan();
    udb_table_plan(const udb_table_plan&) = delete;
    udb_table_plan& operator=(const udb_table_plan&) = delete;
};
