#include "copy_verifier.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "mss_table.h"
#include "ole_automation.h"
#include "sql_answer.h"
#include "sql_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

namespace {

constexpr int32_t source_open_mode = 1;
constexpr unsigned int no_such_table = 1146;  // ER_NO_SUCH_TABLE

// --- hashing -------------------------------------------------------------------------------

uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Two unrelated 64-bit hashes of the same bytes: FNV-1a (finished with a mix, whose low bits
// pick the bucket) and a word-at-a-time multiply-mix hash.
struct digest {
    uint64_t first = 0;
    uint64_t second = 0;

    digest& operator+=(const digest& other) {
        first += other.first;  // sums, not xor: two equal rows never cancel
        second += other.second;
        return *this;
    }
    friend bool operator==(const digest&, const digest&) = default;
};

digest hash_bytes(std::string_view bytes) {
    uint64_t fnv = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) fnv = (fnv ^ c) * 0x100000001b3ULL;
    uint64_t word_hash = 0x9e3779b97f4a7c15ULL ^ bytes.size();
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        word_hash = mix(word_hash ^ word) + 0x9e3779b97f4a7c15ULL;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    word_hash = mix(word_hash ^ tail ^ 0x5bd1e9955bd1e995ULL);
    return {mix(fnv), word_hash};
}

// A value's canonical text appended with its length first, so that no two rows of different
// values join into the same bytes.
void append_part(std::string& out, const std::string& canonical) {
    out += std::to_string(canonical.size());
    out += ':';
    out += canonical;
}

// --- canonical texts -----------------------------------------------------------------------

std::string number_of_double(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return std::string("n") + text;
}

// "hh:mm:ss.ffffff" or a date and time: the fraction's trailing zeros (and a bare point) go.
std::string trimmed_fraction(std::string text) {
    const size_t point = text.find('.');
    if (point == std::string::npos) return text;
    while (text.size() > point + 1 && text.back() == '0') text.pop_back();
    if (text.size() == point + 1) text.pop_back();
    return text;
}

// --- key ordering and display --------------------------------------------------------------

// Key parts in canonical form; numbers compare as numbers, everything else by its bytes.
using key_parts = std::vector<std::string>;

struct key_less {
    bool operator()(const key_parts& a, const key_parts& b) const {
        for (size_t part = 0; part < std::min(a.size(), b.size()); ++part) {
            const std::string& x = a[part];
            const std::string& y = b[part];
            if (x == y) continue;
            if (!x.empty() && !y.empty() && x[0] == 'n' && y[0] == 'n') {
                const long double nx = std::strtold(x.c_str() + 1, nullptr);
                const long double ny = std::strtold(y.c_str() + 1, nullptr);
                if (nx != ny) return nx < ny;
            }
            return x < y;
        }
        return a.size() < b.size();
    }
};

// A key value as the user reads it: numbers bare, NULL, printable texts quoted, other bytes in
// hexadecimal.
std::string key_value_text(const std::string& canonical) {
    if (canonical.empty() || canonical == "N") return "NULL";
    const std::string value = canonical.substr(1);
    if (canonical[0] == 'n') return value;
    bool printable = true;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) printable = false;
    if (canonical[0] == 's' && !printable) return "0x" + tk_hex(value.data(), value.size());
    std::string quoted = "'";
    for (char c : value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// One side of a table read through: every row's key and canonical row text.
using row_visitor = std::function<void(const key_parts& key, const std::string& row_text)>;

// The source table read row by row through the source engine.
class source_reader {
public:
    source_reader(udb_database& database, const std::string& entry)
        : table_(database.get_table(entry, source_open_mode)) {}

    udb_recordset& table() { return *table_; }

    void read(const std::vector<size_t>& key_columns, const row_visitor& visit) {
        table_->reset();
        std::string row_text;
        key_parts key(key_columns.size());
        for (; !table_->is_eof(); table_->next()) {
            const udb_record& record = *table_->get_item();
            row_text.clear();
            for (size_t column = 0; column < record.size(); ++column)
                append_part(row_text, verify_canonical_source(record[column]));
            for (size_t part = 0; part < key_columns.size(); ++part)
                key[part] = verify_canonical_source(record[key_columns[part]]);
            visit(key, row_text);
        }
    }

private:
    std::unique_ptr<udb_recordset> table_;
};

// The destination table read back from the server, streamed (mysql_use_result).
class dest_reader {
public:
    dest_reader(MYSQL* connection, const sql_dialect& dialect, const std::string& table)
        : connection_(connection), dialect_(dialect), table_(table) {}

    // False when the server has no such table; the column types otherwise.
    bool describe() {
        const std::string statement = "SELECT * FROM " + dialect_.quote_name(table_) + " LIMIT 0";
        sql_answer_scope answer;
        if (mysql_real_query(connection_, statement.data(), statement.size()) != 0) {
            if (mysql_errno(connection_) == no_such_table) return false;
            throw sql_exception(connection_);
        }
        MYSQL_RES* result = mysql_store_result(connection_);
        if (!result) throw sql_exception(connection_);
        const unsigned count = mysql_num_fields(result);
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned column = 0; column < count; ++column) {
            if (column) select_list_ += ", ";
            const std::string name =
                dialect_.quote_name(std::string_view(fields[column].name, fields[column].name_length));
            // A FLOAT column's text has six digits only (MariaDB): as a double the widened value
            // comes whole.
            if (fields[column].type == MYSQL_TYPE_FLOAT) {
                select_list_ += name + " * 1e0";
                types_.push_back(MYSQL_TYPE_DOUBLE);
            } else {
                select_list_ += name;
                types_.push_back(fields[column].type);
            }
        }
        mysql_free_result(result);
        return true;
    }
    size_t column_count() const { return types_.size(); }

    int64_t count_rows() {
        const std::string statement = "SELECT COUNT(*) FROM " + dialect_.quote_name(table_);
        sql_answer_scope answer;
        if (mysql_real_query(connection_, statement.data(), statement.size()) != 0) throw sql_exception(connection_);
        MYSQL_RES* result = mysql_store_result(connection_);
        if (!result) throw sql_exception(connection_);
        MYSQL_ROW row = mysql_fetch_row(result);
        const int64_t count = row && row[0] ? std::strtoll(row[0], nullptr, 10) : 0;
        mysql_free_result(result);
        return count;
    }

    void read(const std::vector<size_t>& key_columns, const row_visitor& visit) {
        const std::string statement = "SELECT " + select_list_ + " FROM " + dialect_.quote_name(table_);
        MYSQL_RES* result = nullptr;
        {
            sql_answer_scope answer;
            if (mysql_real_query(connection_, statement.data(), statement.size()) != 0)
                throw sql_exception(connection_);
            result = mysql_use_result(connection_);
            if (!result) throw sql_exception(connection_);
        }
        std::string row_text;
        key_parts key(key_columns.size());
        // Rows are streamed: each row must arrive within the time-out (the whole table may take
        // longer).
        auto fetch = [result] {
            sql_answer_scope answer;
            return mysql_fetch_row(result);
        };
        try {
            while (MYSQL_ROW values = fetch()) {
                const unsigned long* lengths = mysql_fetch_lengths(result);
                row_text.clear();
                for (size_t column = 0; column < types_.size(); ++column)
                    append_part(row_text, verify_canonical_dest(values[column], lengths[column], types_[column]));
                for (size_t part = 0; part < key_columns.size(); ++part) {
                    const size_t column = key_columns[part];
                    key[part] = verify_canonical_dest(values[column], lengths[column], types_[column]);
                }
                visit(key, row_text);
            }
        } catch (...) {
            mysql_free_result(result);
            throw;
        }
        // The end of the rows or a failure (a lost connection) on the way.
        const bool failed = mysql_errno(connection_) != 0;
        std::optional<sql_exception> error;
        if (failed) error.emplace(connection_);
        mysql_free_result(result);
        if (error) throw *error;
    }

private:
    MYSQL* connection_;
    const sql_dialect& dialect_;
    std::string table_;
    std::vector<int> types_;
    std::string select_list_;  //!< every column, in order, as it is read
};

// The columns of the key that names rows: the primary key, else the first unique index; empty
// when the table has neither (or a key column is not found).
std::vector<size_t> key_columns_of(const udb_recordset& table) {
    const udb_index* key = nullptr;
    for (const udb_index& index : table.indexes)
        if (index.b_primary) key = &index;
    if (!key)
        for (const udb_index& index : table.indexes)
            if (index.b_unique && !key) key = &index;
    std::vector<size_t> columns;
    if (!key) return columns;
    for (const std::string& name : key->fields) {
        size_t position = 0;
        while (position < table.schema.size() && !tk_iequal(table.schema[position].name, name)) ++position;
        if (position == table.schema.size()) return {};
        columns.push_back(position);
    }
    return columns;
}

std::string row_counts(const verify_result& result) {
    return "source " + std::to_string(result.source_rows) + " rows, destination " + std::to_string(result.dest_rows) +
           " rows";
}

}  // namespace

std::string verify_decimal_text(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t integer_start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    std::string_view integer = text.substr(integer_start, at - integer_start);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction_start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        fraction = text.substr(fraction_start, at - fraction_start);
    }
    if (at != text.size() || (integer.empty() && fraction.empty())) return std::string(text);
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (integer.empty() && fraction.empty()) return "0";  // -0.00 is 0
    std::string out = negative ? "-" : "";
    out += integer.empty() ? std::string_view("0") : integer;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::string verify_canonical_source(const ole_variant& value) {
    switch (value.get_vartype()) {
        case VT_EMPTY:
        case VT_NULL: return "N";
        case VT_BOOL: return value.get_int() != 0 ? "n1" : "n0";
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_I8: return "n" + std::to_string(value.get_int());
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_UI8: return "n" + std::to_string(value.get_uint64());
        case VT_R4:
        case VT_R8: return number_of_double(value.get_double());
        case VT_CY: return "n" + verify_decimal_text(ole_cy_to_string(value.get_cy()));
        case VT_DECIMAL: return "n" + verify_decimal_text(ole_decimal_to_string(value.get_decimal()));
        case VT_DATE: {
            const ole_systemtime& st = value.st;
            char text[64];
            // A time of day alone meets day 0 of automation dates, 1899-12-30: a datetime column
            // of such values may have become TIME, and a TIME value reads back without a date.
            if (st.wYear == 0 && st.wMonth == 0 && st.wDay == 0)
                std::snprintf(text, sizeof text, "d1899-12-30 %02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
            else
                std::snprintf(text, sizeof text, "d%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                              st.wHour, st.wMinute, st.wSecond);
            std::string out = text;
            std::snprintf(text, sizeof text, ".%07u", st.fraction_100ns);
            return trimmed_fraction(out + text);
        }
        case VT_BSTR: return "s" + value.get_text();
        case VT_BYTE_ARRAY: {
            const std::vector<uint8_t>& bytes = value.get_binary();
            return "s" + std::string(bytes.begin(), bytes.end());
        }
        default: return "s" + value.to_string();
    }
}

std::string verify_canonical_dest(const char* data, size_t length, int mysql_type) {
    if (!data) return "N";
    const std::string text(data, length);
    switch (mysql_type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: return "n" + verify_decimal_text(text);
        // The server writes the shortest text that reads back to the same double (a FLOAT column
        // is best read as a double: MariaDB writes six digits of it).
        case MYSQL_TYPE_FLOAT: return number_of_double(static_cast<double>(std::strtof(text.c_str(), nullptr)));
        case MYSQL_TYPE_DOUBLE: return number_of_double(std::strtod(text.c_str(), nullptr));
        case MYSQL_TYPE_BIT: {
            // The bits as bytes, most significant first.
            uint64_t number = 0;
            for (unsigned char c : text) number = (number << 8) | c;
            return "n" + std::to_string(number);
        }
        case MYSQL_TYPE_DATE: return "d" + text + " 00:00:00";
        case MYSQL_TYPE_TIME: return "d1899-12-30 " + trimmed_fraction(text);
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: return "d" + trimmed_fraction(text);
        default: return "s" + text;
    }
}

copy_verifier::copy_verifier(MYSQL* connection, const sql_dialect& dialect)
    : connection_(connection), dialect_(dialect) {}

namespace {

// Rows between two progress reports of a reading.
constexpr int64_t progress_rows = 10000;

// The ranges of the key space the source's sampled keys cut: range 0 lies below the first
// bound, range i from bound i-1 (included) to bound i.
class key_ranges {
public:
    explicit key_ranges(size_t sampled_keys) : sampled_keys_(std::max<size_t>(sampled_keys, 1)) {}
    // Sampling while the source is read: every key has the same chance to be kept (reservoir
    // sampling with a fixed seed, so that a run repeats itself).
    void sample(const key_parts& key) {
        ++seen_;
        if (sample_.size() < sampled_keys_) {
            sample_.push_back(key);
            return;
        }
        state_ += 0x9e3779b97f4a7c15ULL;
        const uint64_t pick = mix(state_) % seen_;
        if (pick < sampled_keys_) sample_[pick] = key;
    }
    void close() {
        std::sort(sample_.begin(), sample_.end(), key_less());
        sample_.erase(
            std::unique(sample_.begin(), sample_.end(),
                        [](const key_parts& a, const key_parts& b) { return !key_less()(a, b) && !key_less()(b, a); }),
            sample_.end());
    }
    size_t count() const { return sample_.size() + 1; }
    size_t of(const key_parts& key) const {
        return static_cast<size_t>(std::upper_bound(sample_.begin(), sample_.end(), key, key_less()) - sample_.begin());
    }

private:
    size_t sampled_keys_;
    std::vector<key_parts> sample_;
    uint64_t seen_ = 0;
    uint64_t state_ = 0x5bd1e9955bd1e995ULL;
};

// The rows of one side in the range being searched, the smallest keys first: once more than
// `limit` are held the largest goes, and every key from the smallest one that went is unknown.
struct held_rows {
    struct row {
        digest hash;
        int count = 0;
    };
    std::map<key_parts, row, key_less> rows;
    std::optional<key_parts> cut;  //!< keys from here on were not all held

    void add(const key_parts& key, const digest& hash, size_t limit) {
        if (cut && !key_less()(key, *cut)) return;
        auto [found, added] = rows.try_emplace(key, row{hash, 0});
        ++found->second.count;
        if (!added || rows.size() <= limit) return;
        auto last = std::prev(rows.end());
        cut = last->first;
        rows.erase(last);
    }
};

// The values of a row as their canonical texts (the parts append_part joined).
std::vector<std::string> row_parts(const std::string& row_text) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < row_text.size();) {
        const size_t colon = row_text.find(':', at);
        const size_t length = std::strtoull(row_text.c_str() + at, nullptr, 10);
        parts.push_back(row_text.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return parts;
}

}  // namespace

verify_result copy_verifier::verify_table(udb_database& source_db, const std::string& entry,
                                          const std::string& dest_table) {
    trace(2, "copy_verifier::verify_table(%s, %s)", entry.c_str(), dest_table.c_str());
    verify_result result;
    result.table = entry;
    result.dest_table = dest_table;
    result.values_compared = dialect_.keeps_every_type();

    source_reader source(source_db, entry);
    dest_reader dest(connection_, dialect_, dest_table);
    if (!dest.describe()) {
        result.message = "the copy differs: the destination has no table " + dialect_.quote_name(dest_table);
        return result;
    }
    const size_t source_columns = source.table().schema.size();
    if (dest.column_count() != source_columns) {
        result.message = "the copy differs: source " + std::to_string(source_columns) + " columns, destination " +
                         std::to_string(dest.column_count()) + " columns";
        return result;
    }

    // Each reading tells its progress every so many rows (and once at its end).
    int64_t expected = source.table().rec_count;
    auto counted = [this, &expected](const char* step, const row_visitor& visit) {
        auto rows = std::make_shared<int64_t>(0);
        if (progress) progress(step, 0, expected);
        return std::make_pair(
            row_visitor([this, step, rows, visit, &expected](const key_parts& key, const std::string& row_text) {
                visit(key, row_text);
                if (++*rows % progress_rows == 0 && progress) progress(step, *rows, expected);
            }),
            rows);
    };
    auto read_source = [&](const char* step, const std::vector<size_t>& key_columns, const row_visitor& visit) {
        auto [visitor, rows] = counted(step, visit);
        source.read(key_columns, visitor);
        if (progress && *rows % progress_rows != 0) progress(step, *rows, expected);
    };
    auto read_dest = [&](const char* step, const std::vector<size_t>& key_columns, const row_visitor& visit) {
        auto [visitor, rows] = counted(step, visit);
        dest.read(key_columns, visitor);
        if (progress && *rows % progress_rows != 0) progress(step, *rows, expected);
    };

    if (!result.values_compared) {
        // Values change by design here: the row counts are what can be compared.
        read_source("counting the source's rows", {},
                    [&](const key_parts&, const std::string&) { ++result.source_rows; });
        result.dest_rows = dest.count_rows();
        result.equal = result.source_rows == result.dest_rows;
        if (!result.equal) result.message = "the copy differs: " + row_counts(result);
        return result;
    }

    // First both digests, and a sample of the source's keys that cuts the key space into ranges.
    const std::vector<size_t> key_columns = key_columns_of(source.table());
    key_ranges ranges(range_keys);
    digest source_total, dest_total;
    read_source("reading the source", key_columns, [&](const key_parts& key, const std::string& row_text) {
        ++result.source_rows;
        source_total += hash_bytes(row_text);
        if (!key_columns.empty()) ranges.sample(key);
    });
    ranges.close();
    expected = result.source_rows;
    std::vector<digest> dest_ranges(ranges.count());
    read_dest("reading the copy", key_columns, [&](const key_parts& key, const std::string& row_text) {
        const digest row = hash_bytes(row_text);
        ++result.dest_rows;
        dest_total += row;
        if (!key_columns.empty()) dest_ranges[ranges.of(key)] += row;
    });
    result.equal = result.source_rows == result.dest_rows && source_total == dest_total;
    // Values a login reads masked are not the data: an equal copy of them proves nothing.
    if (const auto* server_table = dynamic_cast<const mss_table*>(&source.table());
        result.equal && server_table && !server_table->masked_columns.empty()) {
        const std::vector<std::string>& masked = server_table->masked_columns;
        std::string columns;
        for (const std::string& column : masked) columns += (columns.empty() ? "'" : ", '") + column + "'";
        result.equal = false;
        result.message = "the copy cannot be vouched for: the source's " +
                         std::string(masked.size() == 1 ? "column " : "columns ") + columns +
                         (masked.size() == 1 ? " is" : " are") + " read masked by this login (it lacks UNMASK)";
        return result;
    }
    if (result.equal) return result;
    result.message = "the copy differs: " + row_counts(result);
    if (key_columns.empty()) {
        result.message += "; no key to name rows";
        return result;
    }

    // The lowest range whose rows differ holds the smallest key that differs: the ranges below it
    // hold the same rows on both sides.
    std::vector<digest> source_ranges(ranges.count());
    read_source("finding the first difference", key_columns, [&](const key_parts& key, const std::string& row_text) {
        source_ranges[ranges.of(key)] += hash_bytes(row_text);
    });
    size_t lowest = 0;
    while (lowest < ranges.count() && source_ranges[lowest] == dest_ranges[lowest]) ++lowest;
    if (lowest == ranges.count()) return result;  // the rows changed between the readings

    // The rows of that range, the smallest keys of each side held; should there be more than
    // max_held_rows, the search goes on above the keys held until the first difference is found.
    const key_parts* first = nullptr;
    std::string what;
    held_rows source_held, dest_held;
    std::optional<key_parts> from;
    for (;;) {
        source_held = held_rows();
        dest_held = held_rows();
        auto hold = [&](held_rows& side) {
            return [&, held = &side](const key_parts& key, const std::string& row_text) {
                if (ranges.of(key) != lowest || (from && key_less()(key, *from))) return;
                held->add(key, hash_bytes(row_text), max_held_rows);
            };
        };
        read_source("finding the first difference", key_columns, hold(source_held));
        read_dest("finding the first difference", key_columns, hold(dest_held));
        // Every key below the first one left out on either side is known on both.
        std::optional<key_parts> known_below = source_held.cut;
        if (dest_held.cut && (!known_below || key_less()(*dest_held.cut, *known_below))) known_below = dest_held.cut;
        auto consider = [&](const key_parts& key, const char* why) {
            if (known_below && !key_less()(key, *known_below)) return;
            if (!first || key_less()(key, *first)) {
                first = &key;
                what = why;
            }
        };
        for (const auto& [key, row] : source_held.rows) {
            auto match = dest_held.rows.find(key);
            if (row.count > 1)
                consider(key, "repeated in the source");
            else if (match == dest_held.rows.end())
                consider(key, "missing in the destination");
            else if (match->second.count > 1)
                consider(key, "repeated in the destination");
            else if (!(match->second.hash == row.hash))
                consider(key, "values differ");
        }
        for (const auto& [key, row] : dest_held.rows) {
            if (source_held.rows.count(key)) continue;
            consider(key, row.count > 1 ? "repeated in the destination" : "not in the source");
        }
        if (first || !known_below) break;
        from = known_below;
    }
    if (!first) return result;  // the rows changed between the readings
    const key_parts first_key = *first;
    const udb_schema& schema = source.table().schema;
    for (size_t part = 0; part < key_columns.size(); ++part) {
        if (part) result.first_difference += ", ";
        result.first_difference += schema[key_columns[part]].name + "=" + key_value_text(first_key[part]);
    }

    if (what == "values differ") {
        // The row of that key once more on both sides: the columns that differ are named.
        auto equal_key = [&first_key](const key_parts& key) {
            return !key_less()(key, first_key) && !key_less()(first_key, key);
        };
        std::vector<std::string> source_values, dest_values;
        read_source("naming the column that differs", key_columns,
                    [&](const key_parts& key, const std::string& row_text) {
                        if (equal_key(key)) source_values = row_parts(row_text);
                    });
        read_dest("naming the column that differs", key_columns,
                  [&](const key_parts& key, const std::string& row_text) {
                      if (equal_key(key)) dest_values = row_parts(row_text);
                  });
        std::vector<std::string> differing;
        for (size_t column = 0; column < std::min(source_values.size(), dest_values.size()); ++column)
            if (source_values[column] != dest_values[column]) differing.push_back("'" + schema[column].name + "'");
        if (!differing.empty()) {
            what += differing.size() == 1 ? " in column " : " in columns ";
            for (size_t column = 0; column < differing.size(); ++column) {
                if (column == 5) {
                    what += ", ...";
                    break;
                }
                what += (column ? ", " : "") + differing[column];
            }
            result.first_column = schema[0].name;
            for (size_t column = 0; column < source_values.size() && column < dest_values.size(); ++column)
                if (source_values[column] != dest_values[column]) {
                    result.first_column = schema[column].name;
                    break;
                }
        }
    }
    result.message += "; first difference at key " + result.first_difference + " (" + what + ")";
    return result;
}
