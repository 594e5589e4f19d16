// sql_dialect: what the MySQL server a run writes for accepts, as one immutable value.
//
// Everything version-dependent that the writers produce follows from it: identifier quoting and
// the validator family (from 3.23.6), InnoDB and foreign keys (from 3.23.44), ENGINE= (from
// 4.0.18), character sets and the session sql_mode (from 4.1.1), utf8mb4 (from 5.5.3), and the
// type mapping that keeps every value of every column (from 5.6.4, and every MariaDB 10.x/11.x).
// The engine makes it when it connects (or when a front end names the version of a dump) and
// hands copies to everything that writes; nothing reads it from global state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "udb_index.h"
#include "udb_schema.h"
#include "udb_validator.h"

//! Server versions the dialect is decided on, packed as 0xMMmmpp.
inline constexpr uint32_t sql_ver_3_20_1 = 0x031401;  //!< the wizard's "old servers" dump
inline constexpr uint32_t sql_ver_3_23_2 = 0x031702;  //!< below: every indexed column NOT NULL
inline constexpr uint32_t sql_ver_3_23_5 = 0x031705;  //!< above: backticks, new validators
inline constexpr uint32_t sql_ver_3_23_6 = 0x031706;
inline constexpr uint32_t sql_ver_3_23_34 = 0x031722;  //!< the direct writer uses InnoDB above
inline constexpr uint32_t sql_ver_3_23_44 = 0x03172C;  //!< InnoDB flag, foreign keys
inline constexpr uint32_t sql_ver_4_0_18 = 0x040012;   //!< ENGINE= in place of TYPE=
inline constexpr uint32_t sql_ver_4_1_0 = 0x040100;    //!< refuses a non-empty password
inline constexpr uint32_t sql_ver_4_1_1 = 0x040101;    //!< character sets, session sql_mode
inline constexpr uint32_t sql_ver_5_0_0 = 0x050000;    //!< information_schema
inline constexpr uint32_t sql_ver_5_5_3 = 0x050503;    //!< utf8mb4
inline constexpr uint32_t sql_ver_5_6_4 = 0x050604;    //!< fractional seconds: every type kept
inline constexpr uint32_t sql_ver_10_0_0 = 0x0A0000;   //!< from here on only MariaDB
//! Not a version: a dump for whichever of today's servers loads it, MySQL from 8.0.16 or MariaDB
//! from 10.2.1 (the agent's dumps without --mysqlv, the wizard's "current" choice). Its dialect
//! is MySQL 8.0.16's, less what MariaDB does not take, with `any_server` set.
inline constexpr uint32_t sql_ver_any_today = 0x1000000;

//! Packs major, minor and patch as 0xMMmmpp.
constexpr uint32_t sql_pack_version(uint32_t major, uint32_t minor, uint32_t patch) {
    return (major << 16) | (minor << 8) | patch;
}

//! Puts a name in backticks, each backtick inside doubled, when `b_backticks`; otherwise
//! returns it bare (servers before 3.23.6 know no quoting).
std::string sql_quote_name(std::string_view name, bool b_backticks);

struct sql_dialect {
    uint32_t version = 0;  //!< 0xMMmmpp; 0: unknown (the agent's dumps), the oldest forms
    bool mariadb = false;  //!< the server is MariaDB (its version text says so, or 10.0 and later)
    bool innodb = false;   //!< tables are created with the InnoDB table type
    //! The output is a dump, which MySQL or MariaDB may load whatever version it names: where
    //! the two servers name a thing differently, each name goes in a comment only its server runs.
    bool dump = false;
    //! A dump for either of today's servers (sql_ver_any_today): what one of them does not take
    //! is not written (a primary key over a generated column), and where they name a thing
    //! differently each name goes in a comment only its server runs (as for every dump).
    bool any_server = false;

    //! The dialect of a server version; `version_text` (the server's own text, may be empty)
    //! tells MariaDB from MySQL, as does any version from 10.0 on.
    static sql_dialect of_version(uint32_t packed_version, bool b_innodb, std::string_view version_text = {});

    //! Names in backticks and the new validator family (version above 3.23.5).
    bool uses_backticks() const { return version > sql_ver_3_23_5; }
    //! A name quoted for this dialect (sql_quote_name).
    std::string quote_name(std::string_view name) const { return sql_quote_name(name, uses_backticks()); }
    //! "ENGINE=" from 4.0.18 on, "TYPE=" before.
    const char* table_type_keyword() const { return version >= sql_ver_4_0_18 ? "ENGINE=" : "TYPE="; }
    std::string table_type_clause(std::string_view type) const { return table_type_keyword() + std::string(type); }
    //! The character set of connections and new tables: "utf8mb4" from 5.5.3, "utf8" from
    //! 4.1.1, "" before (the server knows no character sets per table).
    std::string charset_name() const;
    //! Today's servers: every SQL Server type has an exact counterpart (fractional seconds,
    //! VARCHAR up to 65,535 bytes, BINARY and VARBINARY, keys of 3,072 bytes), and the session runs
    //! in strict mode.
    bool keeps_every_type() const { return version >= sql_ver_5_6_4; }
    //! The session sql_mode the direct writer runs under and dumps carry (from 4.1.1): the
    //! literals of sql_util are taken as written and an identity value 0 is kept as 0; on
    //! today's servers also strict, so that the server refuses a value rather than changes it, and
    //! a division by zero in a CHECK constraint or generated column stops the write.
    std::string session_sql_mode() const;
    //! NO_AUTO_VALUE_ON_ZERO is set for the session or the dump: an identity value 0 is stored
    //! as 0 and the column keeps AUTO_INCREMENT.
    bool keeps_identity_zero() const { return version >= sql_ver_4_1_1; }
    //! DEFAULT (expression): MariaDB 10.2.1, MySQL 8.0.13.
    bool expression_defaults() const {
        return mariadb ? version >= sql_pack_version(10, 2, 1) : version >= sql_pack_version(8, 0, 13);
    }
    //! DEFAULT on TEXT and BLOB columns: MariaDB 10.2.1 (MySQL only through an expression).
    bool long_column_defaults() const { return mariadb && version >= sql_pack_version(10, 2, 1); }
    //! Foreign keys from 3.23.44 on a direct connection (dumps write them from 3.23.6).
    bool direct_foreign_keys() const { return version >= sql_ver_3_23_44; }
    //! The server enforces CHECK constraints (MariaDB 10.2.1, MySQL 8.0.16; older servers read
    //! them and forget them).
    bool check_constraints() const {
        return mariadb ? version >= sql_pack_version(10, 2, 1) : version >= sql_pack_version(8, 0, 16);
    }
    //! Generated columns (AS (expression) VIRTUAL or STORED) with the expressions the translator
    //! writes: MariaDB 10.2, MySQL 5.7.6.
    bool generated_columns() const {
        return mariadb ? version >= sql_pack_version(10, 2, 0) : version >= sql_pack_version(5, 7, 6);
    }
    //! An index on a VIRTUAL column that is not the primary key: InnoDB on MySQL from 5.7.8 and
    //! every MariaDB that has generated columns; otherwise the column must be STORED.
    bool indexes_virtual_columns() const { return mariadb || (innodb && version >= sql_pack_version(5, 7, 8)); }
    //! A primary key over a generated column: MySQL (STORED columns); MariaDB builds none.
    bool primary_key_on_generated() const { return !mariadb && !any_server; }
    //! Key parts kept in descending order (DESC): MySQL 8.0, MariaDB 10.8; older servers read
    //! DESC and build the part ascending.
    bool descending_indexes() const {
        return mariadb ? version >= sql_pack_version(10, 8, 0) : version >= sql_pack_version(8, 0, 0);
    }
    //! Longest key in bytes, longest index, most indexes: InnoDB's limits on today's servers,
    //! the classic ones (500 and 31 from 3.23.6, 256 and 15 before) otherwise.
    uint32_t key_limit() const;
    size_t index_limit() const;
    //! The longest name of a table, column, index or constraint.
    static constexpr uint32_t name_limit = 64;
    //! The longest description (COMMENT) of a column and of a table, in characters.
    static constexpr size_t column_comment_limit = 1024;
    static constexpr size_t table_comment_limit = 2048;
    //! A short text for reports: "MySQL 3.23.44", "MariaDB 10.11.6", "MySQL of unknown version",
    //! "MySQL 8.0.16+/MariaDB 10.2.1+" (any_server).
    std::string describe() const;

    //! Validators of the family of the version (new from 3.23.6, old before); the caller owns
    //! each. Database name; table names of one conversion (both lists preloaded into
    //! generated_names, in order); column names of one table; index names of one table.
    std::unique_ptr<udb_validator> create_dn_validator() const;
    std::unique_ptr<udb_validator> create_tn_validator(const std::vector<std::string>& names1,
                                                       const std::vector<std::string>& names2) const;
    std::unique_ptr<udb_validator> create_fn_validator(const udb_schema& fields) const;
    std::unique_ptr<udb_validator> create_in_validator(const udb_indexes& indexes) const;
};
