/*
 * Decides whether a name can be used for a MySQL database, table, field or index, and builds a
 * usable name when it cannot. Both families use udb_validator as their base, with a limit of 64.
 * The old rules accept ASCII letters, digits, '_', '$' and any non-ASCII byte, refuse digit-only
 * names and add the reserved words to taken_names. The new rules count UTF-8 characters, refuse
 * edge spaces and four-byte characters, and fill invalid_chars with a prefix of
 * sql_forbidden_chars whose length a flag picks. The tn, fn and in classes fill generated_names
 * from the names, schema fields or indexes given, and dn also refuses a leading digit.
 */
#include "sql_validators.h"

#include <algorithm>

#include "tk_trace.h"
#include "tk_util.h"

namespace {

// Both families pass this to udb_validator as the name limit; the new family also checks it
// against the UTF-8 character count.
constexpr uint32_t sql_name_max_len = 64;

// A letter or digit of the old rule: ASCII letters and digits, and every byte of a non-ASCII
// UTF-8 character.
bool is_old_alnum(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Every byte of 0x80 and above passes, so a multi-byte character is accepted byte by byte
    // without being decoded.
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool is_old_name_char(char c) { return is_old_alnum(c) || c == '_' || c == '$'; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Also true for an empty name, since all_of over nothing holds.
bool is_digits_only(const std::string& name) { return std::all_of(name.begin(), name.end(), is_decimal_digit); }

void append_names(std::vector<std::string>& list, const std::vector<std::string>& names) {
    list.insert(list.end(), names.begin(), names.end());
}

}  // namespace

// The static list is built once, on the first call, and the same vector is returned afterwards;
// all words are lower case.
const std::vector<std::string>& sql_reserved_words() {
    // clang-format off
    static const std::vector<std::string> words = {
        "add", "all", "alter", "and", "as", "asc", "between", "bigint", "binary", "blob", "both", "by",
        "cascade", "case", "char", "character", "change", "column", "columns", "constraint", "create",
        "cross", "current_date", "current_time", "current_timestamp", "database", "databases",
        "day_hour", "day_minute", "day_second", "dec", "decimal", "default", "delayed", "delete",
        "desc", "describe", "distinct", "distinctrow", "double", "drop", "else", "escaped",
        "enclosed", "explain", "exists", "fields", "float", "float4", "float8", "foreign", "from",
        "for", "grant", "group", "having", "high_priority", "hour_minute", "hour_second", "ignore",
        "in", "index", "infile", "inner", "insert", "insert_id", "int", "int1", "int2", "int3",
        "int4", "int8", "integer", "interval", "into", "if", "is", "join", "key", "keys", "kill",
        "last_insert_id", "leading", "left", "like", "lines", "limit", "load", "lock", "long",
        "longblob", "longtext", "low_priority", "match", "mediumblob", "mediumtext", "mediumint",
        "middleint", "minute_second", "natural", "numeric", "not", "null", "on", "optimize",
        "option", "optionally", "or", "order", "outer", "outfile", "partial", "precision",
        "primary", "procedure", "privileges", "read", "real", "regexp", "rename", "replace",
        "restrict", "returns", "revoke", "rlike", "select", "set", "show", "smallint", "soname",
        "sql_big_tables", "sql_big_selects", "sql_low_priority_updates", "sql_log_off",
        "sql_log_update", "sql_select_limit", "sql_small_result", "sql_big_result", "sql_warnings",
        "straight_join", "starting", "table", "tables", "terminated", "then", "tinyblob",
        "tinytext", "tinyint", "trailing", "to", "usage", "use", "using", "unique", "unlock",
        "unsigned", "update", "values", "varchar", "varying", "varbinary", "with", "write", "when",
        "where", "year_month", "zerofill"};
    // clang-format on
    return words;
}

// ---- old family ------------------------------------------------------------------------------

sql_old_validator::sql_old_validator() : udb_validator(sql_name_max_len) {
    trace(2, "sql_old_validator::ctor");
    // The reserved words join taken_names, so they are treated like names already in use.
    append_names(taken_names, sql_reserved_words());
}

bool sql_old_validator::is_acceptable(const std::string& name) {
    trace(2, "sql_old_validator::is_acceptable(%s)", name.c_str());
    // The base rules run first; the character and digit-only checks below only narrow what the
    // base accepts.
    if (!udb_validator::is_acceptable(name)) return false;
    for (char c : name) {
        if (!is_old_name_char(c)) {
            trace(2, "Name contains invalid symbol: '%c'", c);
            return false;
        }
    }
    if (is_digits_only(name)) {  // the empty name too
        trace(2, "Name consists of digits only");
        return false;
    }
    return true;
}

std::string sql_old_validator::get_safe_name(const std::string& name) {
    trace(2, "sql_old_validator::get_safe_name(%s)", name.c_str());
    std::string safe = name;
    // Each disallowed byte becomes '_' one for one, so the length is kept: "a-b c" gives "a_b_c".
    for (char& c : safe)
        if (!is_old_name_char(c)) c = '_';
    if (safe.empty())
        safe.push_back('_');  // no counter alone could make an empty name acceptable: digits only
    else if (is_digits_only(safe))
        safe[0] = '_';
    return udb_validator::get_safe_name(safe);
}

sql_old_dn_validator::sql_old_dn_validator() { trace(2, "sql_old_dn_validator::ctor"); }

bool sql_old_dn_validator::is_acceptable(const std::string& name) {
    trace(2, "sql_old_dn_validator::is_acceptable(%s)", name.c_str());
    // Adds a rule against a leading digit: "1abc" passes the old rule but not this one. The empty
    // check guards name[0].
    return sql_old_validator::is_acceptable(name) && !name.empty() && !is_decimal_digit(name[0]);
}

sql_old_tn_validator::sql_old_tn_validator(const std::vector<std::string>& names1,
                                           const std::vector<std::string>& names2) {
    trace(2, "sql_old_tn_validator::ctor");
    // names1 and then names2 are appended to generated_names; duplicates between the two lists are
    // kept.
    append_names(generated_names, names1);
    append_names(generated_names, names2);
}

sql_old_fn_validator::sql_old_fn_validator(const udb_schema& fields) {
    trace(2, "sql_old_fn_validator::ctor");
    // Only the name of each schema field is kept.
    for (const t_ftd* field : fields) generated_names.push_back(field->name);
}

sql_old_in_validator::sql_old_in_validator(const udb_indexes& indexes) {
    trace(2, "sql_old_in_validator::ctor");
    for (const udb_index& index : indexes) generated_names.push_back(index.name);
}

// ---- new family ------------------------------------------------------------------------------

sql_new_validator::sql_new_validator(bool b_long_set) : udb_validator(sql_name_max_len) {
    trace(2, "sql_new_validator::ctor");
    // The long set, used for table names, takes more of sql_forbidden_chars than the short set
    // used for field and index names; both are prefixes of the same array.
    size_t count = b_long_set ? sql_forbidden_long : sql_forbidden_short;
    invalid_chars.assign(sql_forbidden_chars, sql_forbidden_chars + count);
}

namespace {
// A character outside the Basic Multilingual Plane: four bytes in UTF-8, from a lead byte 0xF0.
bool is_four_byte_lead(char c) { return static_cast<unsigned char>(c) >= 0xF0; }

// Each such character becomes '_' (its continuation bytes go with it).
std::string without_four_byte_characters(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t pos = 0; pos < name.size(); ++pos) {
        if (!is_four_byte_lead(name[pos])) {
            out += name[pos];
            continue;
        }
        out += '_';
        while (pos + 1 < name.size() && (static_cast<unsigned char>(name[pos + 1]) & 0xC0) == 0x80) ++pos;
    }
    return out;
}
}  // namespace

bool sql_new_validator::is_acceptable(const std::string& name) {
    trace(2, "sql_new_validator::is_acceptable(%s)", name.c_str());
    size_t length = tk_utf8_length(name);
    // The length counts UTF-8 characters, not bytes, so 64 Cyrillic letters (128 bytes) pass this
    // check.
    if (length < 1 || length > sql_name_max_len) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    // MySQL names hold characters of the Basic Multilingual Plane only.
    if (std::any_of(name.begin(), name.end(), is_four_byte_lead)) return false;
    return udb_validator::is_acceptable(name);
}

std::string sql_new_validator::get_safe_name(const std::string& name) {
    trace(2, "sql_new_validator::get_safe_name(%s)", name.c_str());
    // Edge spaces are trimmed and four-byte characters replaced before the base builds its name,
    // matching two of the checks in is_acceptable.
    return udb_validator::get_safe_name(without_four_byte_characters(tk_trim(name)));
}

sql_new_tn_validator::sql_new_tn_validator(const std::vector<std::string>& names1,
                                           const std::vector<std::string>& names2)
    : sql_new_validator(true) {
    trace(2, "sql_new_tn_validator::ctor");
    append_names(generated_names, names1);
    append_names(generated_names, names2);
}

sql_new_fn_validator::sql_new_fn_validator(const udb_schema& fields) : sql_new_validator(false) {
    trace(2, "sql_new_fn_validator::ctor");
    for (const t_ftd* field : fields) generated_names.push_back(field->name);
}

sql_new_in_validator::sql_new_in_validator(const udb_indexes& indexes) : sql_new_validator(false) {
    trace(2, "sql_new_in_validator::ctor");
    for (const udb_index& index : indexes) generated_names.push_back(index.name);
}
