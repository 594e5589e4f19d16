/*
 * Implements the catalogue's lookups and the rows of generated tables. A generated cell is a pure
 * function of the column definition, column index and row index, hashed through mix, so fetch_row
 * and value_at yield identical cells for a row without storing anything. Key and identity columns
 * count up instead, so they stay unique. assign_object_ids numbers tables and modules before their
 * constraints, and registers unseen owners as schemas, which fixes the ids schema_id later
 * reports.
 */
#include "standin_catalog.h"

#include <algorithm>
#include <cstdio>

namespace standin {

const char* const default_collation = "SQL_Latin1_General_CP1_CI_AS";

namespace {

uint64_t mix(uint64_t x) {  // splitmix64 finaliser: cheap, deterministic, well spread
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The seed parameter lets calls chain: system_constraint_name feeds each hash in as the seed for
// the next name, so all four names shape one value.
uint64_t fnv1a(std::string_view text, uint64_t h = 1469598103934665603ULL) {
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

const char* const words[] = {"alpha", "bravo", "delta", "gamma", "kilo", "lima", "oscar", "sierra", "tango", "zulu"};

// Text of a generated string value: at most `max_chars` characters (no limit when negative).
std::string generated_text(uint64_t row_idx, size_t col_idx, uint64_t k, int32_t max_chars, bool national) {
  char buf[64];
  // Row 3, column 2 with k % 10 == 4 gives "r3 c2 kilo".
  std::snprintf(buf, sizeof buf, "r%llu c%zu %s", static_cast<unsigned long long>(row_idx), col_idx, words[k % 10]);
  std::string text = buf;
  // Adds five UTF-8 bytes: a space, two for é and three for €.
  if (national) text += " \xC3\xA9\xE2\x82\xAC";  // "é€": both exist in CP1252 too
  // max_chars is compared with bytes. For "r3 c2 kilo é€" (16 bytes) a limit of 12 lands inside é,
  // so cut backs to 11; a limit of 13 lands on €'s lead byte and keeps é.
  if (max_chars >= 0 && text.size() > static_cast<size_t>(max_chars)) {
    // Cut on a character boundary (the tail holds the only multi-byte characters).
    size_t cut = static_cast<size_t>(max_chars);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

void generate_value(const column_def& col, size_t col_idx, uint64_t row_idx, bool key, cell& out) {
  out.null = false;
  // One hash per (row, column) pair drives every non-key value of that cell.
  uint64_t k = mix(row_idx * 1315423911ULL + col_idx);
  bool integer = col.type == sql_type::tinyint || col.type == sql_type::smallint || col.type == sql_type::int_ ||
                 col.type == sql_type::bigint || col.type == sql_type::decimal || col.type == sql_type::numeric;
  // Identity seed 100, increment 5, row 3 gives 115; with scale 2 the decimal form n becomes
  // 11500.
  if (col.identity || (key && integer)) {
    // Keys count up from the seed (1 for a key without identity), so they stay unique.
    out.i = (col.identity ? col.seed : 1) + static_cast<int64_t>(row_idx) * (col.identity ? col.increment : 1);
    out.n = static_cast<__int128>(out.i);
    for (int s = 0; s < col.scale; ++s) out.n *= 10;
    return;
  }
  // Checked after keys, so key columns are never null. Column 0 is null at rows 12, 25 and so on;
  // column 1 at rows 11, 24 and so on.
  if (col.nullable && (row_idx + col_idx) % 13 == 12) {
    out.null = true;
    return;
  }
  static const int64_t day_2000 = days_from_civil(2000, 1, 1);
  switch (col.type) {
    case sql_type::bit: out.i = k & 1; break;
    case sql_type::tinyint: out.i = k % 256; break;
    case sql_type::smallint: out.i = static_cast<int64_t>(k % 65536) - 32768; break;
    case sql_type::int_: out.i = static_cast<int32_t>(k); break;
    // k >> 1 is non-negative; subtracting INT64_MAX when the low bit is set yields negative values
    // too.
    case sql_type::bigint: out.i = static_cast<int64_t>(k >> 1) - static_cast<int64_t>(k & 1) * INT64_MAX; break;
    case sql_type::real: out.f = static_cast<float>(static_cast<int64_t>(k % 2000000) - 1000000) / 64.0f; break;
    case sql_type::float_:
      out.f = static_cast<double>(static_cast<int64_t>(k % 2000000000) - 1000000000) / 1024.0;
      break;
    case sql_type::money: out.i = static_cast<int64_t>(k % 20000000000ULL) - 10000000000LL; break;
    case sql_type::smallmoney: out.i = static_cast<int64_t>(k % 2000000000ULL) - 1000000000LL; break;
    case sql_type::decimal:
    case sql_type::numeric: {
      uint64_t limit = 1;
      // Precision is capped at 18 so the limit 10^18 still fits in uint64_t. Precision 5 gives
      // magnitudes below 100000, and the sign comes from k's top bit.
      for (int d = 0; d < std::min<int>(col.precision, 18); ++d) limit *= 10;
      out.n = static_cast<__int128>(k % limit) * ((k >> 63) ? -1 : 1);
      break;
    }
    case sql_type::datetime:
      // Dates fall within 9000 days from 2000-01-01.
      out.i = day_2000 + k % 9000;
      out.t = (k >> 20) % (300ULL * 86400);
      break;
    case sql_type::smalldatetime:
      out.i = day_2000 + k % 9000;
      out.t = (k >> 20) % 1440;
      break;
    case sql_type::date: out.i = day_2000 + k % 9000; break;
    case sql_type::time:
    case sql_type::datetime2:
    case sql_type::datetimeoffset: {
      uint64_t per_day = 86400;
      // per_day is 86400 × 10^scale; scale 3 gives 86,400,000 time steps.
      for (int s = 0; s < col.scale; ++s) per_day *= 10;
      out.i = col.type == sql_type::time ? 0 : day_2000 + k % 9000;
      out.t = static_cast<int64_t>((k >> 16) % per_day);
      if (col.type == sql_type::datetimeoffset)
        out.offset = static_cast<int16_t>(static_cast<int>((k >> 8) % 57) * 30 - 840);
      break;
    }
    case sql_type::char_:
    case sql_type::varchar:
    case sql_type::text:
      out.s = utf8_to_cp1252(generated_text(row_idx, col_idx, k, col.type == sql_type::text ? -1 : col.length, false));
      // char values are padded with spaces up to the declared length.
      if (col.type == sql_type::char_) out.s.resize(col.length, ' ');
      break;
    case sql_type::nchar:
    case sql_type::nvarchar:
    case sql_type::ntext:
      out.s = utf8_to_utf16le(generated_text(row_idx, col_idx, k, col.type == sql_type::ntext ? -1 : col.length, true));
      if (col.type == sql_type::nchar)
        while (out.s.size() < 2 * static_cast<size_t>(col.length)) out.s.append(" \0", 2);
      break;
    case sql_type::xml: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "<row n=\"%llu\"/>", static_cast<unsigned long long>(row_idx));
      out.s = utf8_to_utf16le(buf);
      break;
    }
    case sql_type::binary:
    case sql_type::varbinary:
    case sql_type::image: {
      // binary takes exactly the declared length. varbinary takes 1 to 16 bytes, capped by a
      // non-negative length. image is never capped.
      size_t len = col.type == sql_type::binary ? col.length : 1 + k % 16;
      if (col.length >= 0 && col.type != sql_type::image) len = std::min<size_t>(len, col.length);
      out.s.resize(len);
      for (size_t b = 0; b < len; ++b) out.s[b] = static_cast<char>(mix(k + b) & 0xFF);
      break;
    }
    case sql_type::uniqueidentifier:
      out.s.resize(16);
      // Bytes 0–7 are k, low byte first; bytes 8–15 are mix(k), low byte first.
      for (int b = 0; b < 16; ++b) out.s[b] = static_cast<char>((b < 8 ? k : mix(k)) >> (8 * (b % 8)));
      break;
    case sql_type::timestamp:
      out.s.resize(8);
      // Big-endian 8 bytes of row_idx + 0x7D1: row 0 ends in 07 D1.
      for (int b = 0; b < 8; ++b) out.s[b] = static_cast<char>((row_idx + 0x7D1) >> (8 * (7 - b)));
      break;
    case sql_type::sql_variant:
      // A sql_variant cell carries an int holding the row index.
      out.vtype = sql_type::int_;
      out.i = static_cast<int32_t>(row_idx);
      break;
  }
}

}  // namespace

// Linear scan; the first column whose name matches without case wins.
int table_def::find_column(std::string_view column) const {
  for (size_t k = 0; k < columns.size(); ++k)
    if (iequal(columns[k].name, column)) return static_cast<int>(k);
  return -1;
}

const index_def* table_def::primary_key() const {
  for (const auto& idx : indexes)
    if (idx.primary) return &idx;
  return nullptr;
}

// Matches on count and membership only, so column order does not matter; the first qualifying
// index in declaration order is returned.
const index_def* table_def::unique_index_on(const std::vector<std::string>& cols) const {
  for (const auto& idx : indexes) {
    if (!idx.unique || idx.columns.size() != cols.size()) continue;
    bool all = true;
    for (const auto& c : cols)
      all = all && std::any_of(idx.columns.begin(), idx.columns.end(),
                               [&](const index_column& ic) { return iequal(ic.name, c); });
    if (all) return &idx;
  }
  return nullptr;
}

// The returned reference points into rows or into scratch. It stays valid only until scratch is
// reused or the table changes. key_columns may be shorter than columns; missing entries count as
// not key.
const std::vector<cell>& table_def::fetch_row(uint64_t row_idx, std::vector<cell>& scratch) const {
  if (!generated) return rows[row_idx];
  scratch.resize(columns.size());
  for (size_t c = 0; c < columns.size(); ++c)
    generate_value(columns[c], c, row_idx, c < key_columns.size() && key_columns[c], scratch[c]);
  return scratch;
}

// Calls the same generate_value as fetch_row, so single values agree with whole rows.
cell table_def::value_at(size_t column_idx, uint64_t row_idx) const {
  if (!generated) return rows[row_idx][column_idx];
  cell out;
  generate_value(columns[column_idx], column_idx, row_idx, column_idx < key_columns.size() && key_columns[column_idx],
                 out);
  return out;
}

bool table_def::left_out_of_star(size_t column_idx) const {
  const column_def& c = columns[column_idx];
  if (c.hidden) return true;
  // Sparse columns are dropped only when some column of the table is a column set.
  return c.sparse && std::any_of(columns.begin(), columns.end(), [](const column_def& k) { return k.column_set; });
}

table_def* database_def::find_table(std::string_view owner, std::string_view table_name) const {
  // Unlike find_alias, an empty owner here means dbo, not any owner.
  std::string_view want_owner = owner.empty() ? std::string_view("dbo") : owner;
  for (const auto& t : tables)
    if (iequal(t->name, table_name) && iequal(t->owner, want_owner)) return t.get();
  return nullptr;
}

// An empty owner matches an alias of any owner; the first in list order is returned.
const alias_type* database_def::find_alias(std::string_view owner, std::string_view type_name) const {
  for (const auto& a : alias_types)
    if (iequal(a.name, type_name) && (owner.empty() || iequal(a.owner, owner))) return &a;
  return nullptr;
}

int32_t database_def::schema_id(std::string_view owner) const {
  static const char* const fixed[] = {"dbo", "guest", "INFORMATION_SCHEMA", "sys"};
  // Fixed schemas get 1 to 4. Listed schemas start at 5, so the second entry of schemas is 6.
  for (int32_t k = 0; k < 4; ++k)
    if (iequal(owner, fixed[k])) return k + 1;
  for (size_t k = 0; k < schemas.size(); ++k)
    if (iequal(schemas[k], owner)) return static_cast<int32_t>(k + 5);
  return 0;
}

// give only fills zero ids, so a rerun keeps existing ids and numbers only new objects. The first
// id is 245575913 and the next is 245607949.
void database_def::assign_object_ids() {
  // SQL Server's ids are large and spread out; any stable numbers serve.
  auto give = [&](int32_t& id) {
    if (id != 0) return;
    next_object_id = next_object_id == 0 ? 245575913 : next_object_id + 32036;
    id = next_object_id;
  };
  auto note_schema = [&](const std::string& owner) {
    // An owner schema_id does not know is appended, so first use decides its id.
    if (!owner.empty() && schema_id(owner) == 0) schemas.push_back(owner);
  };
  for (auto& t : tables) {
    note_schema(t->owner);
    give(t->object_id);
  }
  for (auto& m : modules) {
    note_schema(m.owner);
    give(m.object_id);
  }
  for (auto& t : tables) {
    for (auto& idx : t->indexes)
      if (idx.constraint) give(idx.object_id);
    for (auto& fk : t->foreign_keys) give(fk.object_id);
    for (auto& c : t->checks) give(c.object_id);
    for (auto& c : t->columns)
      if (c.has_default) give(c.default_object_id);
  }
}

catalog::catalog() {
  // The system databases every server has; they hold no user tables here.
  for (const char* name : {"master", "model", "msdb", "tempdb"}) get_or_create(name);
}

database_def* catalog::find_database(std::string_view db_name) const {
  for (const auto& db : databases)
    if (iequal(db->name, db_name)) return db.get();
  return nullptr;
}

database_def& catalog::get_or_create(std::string_view db_name) {
  // Matching ignores case, so "MASTER" returns the existing master rather than a second database.
  if (auto* db = find_database(db_name)) return *db;
  databases.push_back(std::make_unique<database_def>());
  databases.back()->name = std::string(db_name);
  return *databases.back();
}

// Prefix "PK" with table "OrderDetails" and no column gives "PK__OrderDet__" plus 16 hex digits.
// With a column, its first 8 characters and 8 hex digits follow instead.
std::string system_constraint_name(std::string_view prefix, std::string_view table, std::string_view column,
                                   std::string_view salt) {
  uint64_t h = fnv1a(salt, fnv1a(column, fnv1a(table, fnv1a(prefix))));
  char hex[20];
  std::string out(prefix);
  out += "__";
  out += table.substr(0, 8);
  out += "__";
  if (!column.empty()) {
    out += column.substr(0, 8);
    out += "__";
    // Only the low 32 bits of the hash are printed when a column name is present.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(h));
  } else {
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
  }
  out += hex;
  return out;
}

}  // namespace standin
