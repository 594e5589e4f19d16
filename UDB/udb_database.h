// udb_database: the engine-neutral face of one whole database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udb_index.h"
#include "udb_names_map.h"
#include "udb_objects.h"
#include "udb_recordset.h"
#include "udb_relationship.h"
#include "udb_schema.h"
#include "udb_table_plan.h"

//! Open modes a destination is opened with (interpreted by the implementation).
inline constexpr int32_t udb_mode_overwrite = 4;  //!< an existing database to be overwritten
inline constexpr int32_t udb_mode_keep = 8;       //!< tables kept; foreign keys not created
//! get_table of a source table whose rows were counted already: its rows are not counted again
//! (`rec_count` stays 0; counting reads a whole index).
inline constexpr int32_t udb_open_uncounted = 0x100;

//! A database: its name, its tables' names, the foreign keys among them and the names map.
//! Source and target engines implement it. Recordsets it returns belong to the caller.
//! Used by one thread at a time.
class udb_database {
public:
    int32_t mode;                     //!< open mode given by the creator
    std::string name;                 //!< database name (for a dump: the name written for)
    std::vector<std::string> tables;  //!< names of the tables held, filled by the implementation
    udb_names_map names_map;          //!< source-to-destination names of created tables
    udb_relationships relationships;  //!< foreign keys among the tables
    //! A source's objects that are not tables, in the source's order (filled when it opens).
    std::vector<udb_object> objects;

    udb_database(std::string name, int32_t mode);
    virtual ~udb_database();
    udb_database(const udb_database&) = delete;
    udb_database& operator=(const udb_database&) = delete;

    //! Creates a table from a source table's name, schema and the indexes to create (empty
    //! when indexes are not converted); returns the new table's recordset.
    virtual std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& schema,
                                                        const udb_indexes& indexes) = 0;
    //! Decides the destination table for a source table (name, schema, indexes to create)
    //! without writing anything: the destination schema and indexes under their final names
    //! and what the destination cannot keep. Records the replaced column names in `names_map`
    //! (the table's foreign keys need them). Base: the table as given, names unchanged.
    virtual std::unique_ptr<udb_table_plan> plan_table(const std::string& name, const udb_schema& schema,
                                                       const udb_indexes& indexes);
    //! The same with what the source table has beside columns and indexes (CHECK constraints,
    //! description), for a destination that keeps them. Base: plan_table without them.
    virtual std::unique_ptr<udb_table_plan> plan_table(const std::string& name, const udb_schema& schema,
                                                       const udb_indexes& indexes, const udb_table_details& details);
    //! Creates the planned table (in append mode an existing table is reused) and returns its
    //! recordset; the plan must have come from this database's plan_table (or that of a
    //! database of the same destination). Base: create_table of the plan's name, schema and
    //! indexes.
    virtual std::unique_ptr<udb_recordset> create_table(const udb_table_plan& plan);
    //! Base: removes the first name equal (ASCII case ignored) to `name` from `tables` and
    //! answers true; an unknown name raises tk_mail_assertion ("udb_db" 44). Overrides drop the
    //! table in the engine first, then call the base.
    virtual bool delete_tab(const std::string& name);
    //! A recordset for an existing table; the open mode is the implementation's.
    virtual std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t open_mode) = 0;
    //! A table of this plan was created through another handle of the same destination (a
    //! parallel worker's): it is listed here as if created here. Base: `tables` and the
    //! names map.
    virtual void adopt_table(const udb_table_plan& plan);
    //! Runs a statement; returns its rows when it has any (may be null). Base: not supported,
    //! raises tk_mail_assertion ("udb_db" 70).
    virtual std::unique_ptr<udb_recordset> query(const std::string& statement);
    //! Creates the foreign keys (base: nothing).
    virtual void create_relationships(const udb_relationships& relationships);
    //! The foreign keys create_relationships created (or wrote) under another name than the
    //! source's, each as a notice of kind name with the key's table (the source's `fk_table`);
    //! emptied by the call.
    std::vector<std::pair<std::string, udb_notice>> take_relationship_notices();

    //! True when `tables` holds the name (ASCII case ignored).
    bool is_table_exist(std::string_view name) const;
    //! True when the existing table was left unfinished by a run that ended before all its rows
    //! were written (base: never known, false).
    virtual bool is_table_unfinished(const std::string& name);

protected:
    //! Records that the key `relationship` was created as `dest_name` when that is not its name.
    void note_relationship_name(const udb_relationship& relationship, const std::string& dest_name);

private:
    std::vector<std::pair<std::string, udb_notice>> relationship_notices_;
};
