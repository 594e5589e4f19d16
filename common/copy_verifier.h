// Verification of a copy: a source table compared with its copy on a MySQL server, row count and
// every value, without holding either table in memory.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ole_variant.h"
#include "sql_dialect.h"
#include "udb_database.h"
#include "verify_result.h"

//! Compares source tables with their copies on a MySQL server.
//!
//! Every value is brought into one canonical text per kind on both sides (verify_canonical_*):
//! the source's as read through the source engine, the destination's as read back from the
//! server. A row is its values' canonical texts, length-prefixed; a table is its row count and
//! an order-independent digest (sums of two 64-bit hashes of each row). Reading the source also
//! samples its keys, which cut the key space into ranges of about equal rows; the destination's
//! digest is also kept per range. When the digests differ, the source's ranges are summed too,
//! and only the rows of the lowest range that differs are read again and held (the smallest
//! `max_held_rows` keys per side, the search going on above them while nothing differs there):
//! the smallest key that differs, whatever rows are missing, and for a row whose values differ
//! the columns, are named.
//!
//! REQUIRES: a connection on which the destination database is selected and no result is
//! pending; it and the source database outlive the verifier. Used by one thread at a time.
class copy_verifier {
public:
    copy_verifier(MYSQL* connection, const sql_dialect& dialect);

    //! Compares the source table `entry` with the destination table `dest_table`. Errors of
    //! either server raise (tk_exception, sql_exception); a destination without that table, or
    //! with another number of columns, is a difference.
    verify_result verify_table(udb_database& source, const std::string& entry, const std::string& dest_table);

    //! Rows held per side while looking for the first difference.
    size_t max_held_rows = 200000;
    //! Keys of the source sampled to cut the key space into ranges (one more range than keys).
    size_t range_keys = 4095;
    //! Told every 10,000 rows of each reading, and at its start and end: the reading ("reading
    //! the source", "reading the copy", "finding the first difference", ...), its rows so far and
    //! the rows expected (the source's count). It may raise to end the comparison.
    std::function<void(const std::string& step, int64_t rows, int64_t expected)> progress;

private:
    MYSQL* connection_;
    sql_dialect dialect_;
};

//! The canonical text of a source value (ole_variant), and of a destination value as the server
//! sent it in text form (`data` null for NULL) for a column of `mysql_type` (enum_field_types)
//! whose character set is `charsetnr`. Kinds: NULL "N"; numbers "n" (integers and decimals as
//! exact decimal text without superfluous zeros, floating-point values as "%.17g" of the double,
//! a float widened); dates and times "d" ("yyyy-mm-dd hh:mm:ss", "hh:mm:ss" for a time of day,
//! then "." and the fraction of a second without trailing zeros); texts and binary values "s"
//! and their bytes. The kind comes first, then the value.
std::string verify_canonical_source(const ole_variant& value);
std::string verify_canonical_dest(const char* data, size_t length, int mysql_type);

//! Exact decimal text ("+001.500" -> "1.5", "-0.00" -> "0", "12." -> "12"); a text that is no
//! plain decimal number comes back as it is.
std::string verify_decimal_text(std::string_view text);
