// udb_relationship and udb_relationships: foreign keys among the tables of a database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

//! One foreign key; a plain value.
struct udb_relationship {
    std::string name;                  //!< constraint name; empty until given or generated
    std::string pk_name;               //!< name of the referenced key, where known
    std::string fk_table;              //!< table holding the foreign key (child)
    std::string pk_table;              //!< referenced table (parent)
    std::string fk_options;            //!< text written after the REFERENCES clause, or empty
    std::vector<std::string> fk_flds;  //!< referencing columns, in key order
    std::vector<std::string> pk_flds;  //!< referenced columns, same order

    udb_relationship() = default;
    //! A key parsed back from a target database: no name, no key name.
    udb_relationship(std::string fk_table, std::string pk_table, std::vector<std::string> fk_flds,
                     std::vector<std::string> pk_flds, std::string fk_options);
    udb_relationship(std::string name, std::string pk_name, std::string fk_table, std::string pk_table,
                     std::vector<std::string> fk_flds, std::vector<std::string> pk_flds, std::string fk_options);

    //! Same tables (exact) and the same column sets (exact, equal sizes, order ignored);
    //! name, pk_name and fk_options take no part.
    bool operator==(const udb_relationship& other) const;
};

//! The referential actions of a key as written after its REFERENCES clause: "ON DELETE CASCADE
//! ON UPDATE SET NULL"; NO ACTION (the default) and an unknown action are left out.
std::string udb_fk_actions(const std::string& on_delete, const std::string& on_update);

//! The foreign keys of one database, in order; a vector of values.
class udb_relationships : public std::vector<udb_relationship> {
public:
    using std::vector<udb_relationship>::vector;

    //! The first key with this name (ASCII case ignored); a missing name raises
    //! tk_mail_assertion ("udb_rel" 122).
    const udb_relationship& get_index(std::string_view name) const;
    //! True when no key has this name yet (ASCII case ignored); true for any name when empty.
    bool is_acceptable_name(std::string_view name) const;
    //! True when some member is equal (operator==) to `relationship`.
    bool find(const udb_relationship& relationship) const;
    //! A name not yet used: "FK_" + pk_table + "_" + fk_table, extended while taken by the
    //! suffixes "_", "1", "_", "2", "_", "3", "_", "1", ... (accumulating). The collection is
    //! not changed; the caller stores the name and appends the key. Never shortened.
    std::string gen_relship_name(const udb_relationship& relationship) const;
};
