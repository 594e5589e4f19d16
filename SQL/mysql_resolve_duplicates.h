// mysql_resolve_duplicates: repairs a destination table whose rows are refused as duplicates
// (MySQL error 1062), or whose identity column starts at 0, so that the conversion loop can
// send the same row again. The first repair removes AUTO_INCREMENT from the identity column,
// the second turns the primary key and the unique indexes into plain indexes.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_dialect.h"
#include "tk_exception.h"
#include "udb_database.h"
#include "udb_record.h"
#include "udb_recordset.h"
#include "udb_table_plan.h"

//! One resolver per destination table (direct writer or dump), alive while its rows are copied.
//! The repairs are statements run through the database's `query` (written into a dump in dump
//! mode); a failed statement raises sql_exception to the caller. The table's schema and index
//! list are updated to match each repair. REQUIRES: the database and the table outlive the
//! resolver. Not shared between threads.
class mysql_resolve_duplicates {
public:
    //! Statements in the dialect given.
    mysql_resolve_duplicates(udb_database& database, udb_recordset& table, const sql_dialect& dialect);
    //! Statements in the dialect of the process's engine. REQUIRES: an sql_engine instance.
    mysql_resolve_duplicates(udb_database& database, udb_recordset& table);

    //! With the table's first row, before it is appended: an identity value 0 would be replaced
    //! by the next counter value, so the identity column loses AUTO_INCREMENT. Not when the
    //! session or the dump keeps an identity value 0 as it is (NO_AUTO_VALUE_ON_ZERO): the
    //! column keeps AUTO_INCREMENT there.
    void check_1st_rec(const udb_record& record);
    //! With the error of an append: true when it is a duplicate-key error (1062) that was
    //! repaired, so that the same row is to be appended again; the first such error removes
    //! AUTO_INCREMENT, the second turns the keys into plain indexes, the third is left to the
    //! error handler (and the count starts again). Any other error answers false and resets
    //! the count.
    bool handle_if(const tk_exception& error);
    //! Removes AUTO_INCREMENT from the identity column (nothing without one).
    void remove_auto_increment();
    //! Replaces the primary key and every unique index that holds no auto-increment column by a
    //! plain index on the same columns.
    void update_indexes();

    //! Where several writers fill one table, each with a resolver of its own: what another
    //! writer's resolver repaired already (AUTO_INCREMENT removed, the keys made plain) is taken
    //! as done here, so that a repair of this resolver does not make it again nor say it again.
    void repaired_elsewhere(bool auto_removed, bool keys_plain);
    //! The number of repairs made in the current run of duplicate errors (0 to 2).
    uint32_t attempts() const { return attempts_; }
    //! What the repairs changed that the source has: each key that is no longer unique, once.
    //! The list is emptied.
    std::vector<udb_notice> take_notices() { return std::move(notices_); }

private:
    sql_dialect dialect_;
    int32_t auto_field_ = -1;
    uint32_t attempts_ = 0;
    udb_recordset& table_;
    udb_database& database_;
    std::vector<udb_notice> notices_;
};
