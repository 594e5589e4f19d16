// The MySQL identifier rules: an old family for servers before 3.23.6, which know no quoted
// names, and a new family for later servers; one variant per kind of name. sql_engine's
// create_*_validator factories choose the family by the server version.
//
// Every validator has max_len 64. Users call is_acceptable; a refused name (or one that
// is_duplicated reports, where they ask) is replaced by get_safe_name. The users append every
// name they give out to taken_names and every replacement to generated_names.
#pragma once

#include <string>
#include <vector>

#include "udb_index.h"
#include "udb_schema.h"
#include "udb_validator.h"

//! The 167 words the old family refuses (compared with ASCII case ignored), in stored order.
const std::vector<std::string>& sql_reserved_words();

//! The 16 characters no new-family table or database name may contain (backtick, double quote,
//! apostrophe, ^ * # \ ; + | : < > ? . /); column and index names refuse only the first eight.
inline constexpr char sql_forbidden_chars[] = "`\"'^*#\\;+|:<>?./";
inline constexpr size_t sql_forbidden_short = 8;
inline constexpr size_t sql_forbidden_long = 16;

//! Old rule: letters and digits (ASCII, and every byte of a non-ASCII UTF-8 character), '_' and
//! '$'; not digits only; not a reserved word; at most 64 characters.
class sql_old_validator : public udb_validator {
public:
    sql_old_validator();
    bool is_acceptable(const std::string& name) override;
    //! Every other character becomes '_'; a digits-only name gets '_' as its first character
    //! (2005 -> _005); then the base makes it unique.
    std::string get_safe_name(const std::string& name) override;
};

//! Old database-name rule: the old rule, not empty, no leading decimal digit.
class sql_old_dn_validator : public sql_old_validator {
public:
    sql_old_dn_validator();
    bool is_acceptable(const std::string& name) override;
};

//! Old rule for table names; generated_names preloaded with both lists, first then second.
class sql_old_tn_validator : public sql_old_validator {
public:
    sql_old_tn_validator(const std::vector<std::string>& names1, const std::vector<std::string>& names2);
};

//! Old rule for column names; generated_names preloaded with the descriptors' names.
class sql_old_fn_validator : public sql_old_validator {
public:
    explicit sql_old_fn_validator(const udb_schema& fields);
};

//! Old rule for index names; generated_names preloaded with the indexes' names.
class sql_old_in_validator : public sql_old_validator {
public:
    explicit sql_old_in_validator(const udb_indexes& indexes);
};

//! New rule: 1 to 64 characters, no leading or trailing blank, none of the forbidden characters
//! (16-character set when `b_long_set`, else the first 8), not a taken name.
class sql_new_validator : public udb_validator {
public:
    explicit sql_new_validator(bool b_long_set);
    bool is_acceptable(const std::string& name) override;
    //! Trailing then leading blanks (0x20) removed, then the base makes it safe and unique.
    std::string get_safe_name(const std::string& name) override;
};

//! New rule for table names (16-character set); generated_names preloaded with both lists.
class sql_new_tn_validator : public sql_new_validator {
public:
    sql_new_tn_validator(const std::vector<std::string>& names1, const std::vector<std::string>& names2);
};

//! New rule for column names (8-character set); generated_names preloaded with the names.
class sql_new_fn_validator : public sql_new_validator {
public:
    explicit sql_new_fn_validator(const udb_schema& fields);
};

//! New rule for index names (8-character set); generated_names preloaded with the names.
class sql_new_in_validator : public sql_new_validator {
public:
    explicit sql_new_in_validator(const udb_indexes& indexes);
};
