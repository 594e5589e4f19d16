/*
 * Loads a T-SQL script into the in-memory catalog. load_script_text strips a UTF-8 mark, tokenizes
 * the text and runs a script_reader over the tokens, then assigns object ids in every database.
 * script_reader::run dispatches each statement to a reader for CREATE, ALTER TABLE, INSERT, USE,
 * SET, GRANT, DENY or EXEC and skips anything else. The reader keeps state across statements: the
 * current database, the DATEFORMAT order, the table with IDENTITY_INSERT on and foreign keys
 * waiting for their table. INSERT values, defaults and computed columns go through a small
 * constant-expression evaluator and convert_literal; generate_table marks a declared table as
 * generated.
 */
#include "standin_script.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "standin_lexer.h"
#include "standin_reprint.h"
#include "standin_session.h"

namespace standin {

namespace {

// Carries the script line and message; load_script_text turns it into a script_error with the file
// name.
struct parse_failure {
  int line;
  std::string reason;
};

// The statements the reader acts on; skipping an unknown statement stops at the next of these.
bool starts_statement(const token& t) {
  // GO and the end token count as statement starts too, so every skipping loop below stops at a
  // batch or input end.
  return t.kind == token::go || t.kind == token::end || t.is_word("create") || t.is_word("alter") ||
         t.is_word("insert") || t.is_word("use") || t.is_word("set") || t.is_word("deny") || t.is_word("exec") ||
         t.is_word("execute") || t.is_word("grant");
}

// Rebuilds SQL text from tokens, with a space only between two adjacent words. So "a + b" becomes
// a+b and GETDATE ( ) becomes getdate(); strings are re-quoted, quoted names bracketed and binary
// constants written as upper-case hex.
std::string render_tokens(const std::vector<token>& toks, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; ++k) {
    const token& t = toks[k];
    if (k > from && t.kind == token::word && toks[k - 1].kind == token::word) out += ' ';
    switch (t.kind) {
      case token::string: {
        out += t.national ? "N'" : "'";
        for (char c : t.text) out += c == '\'' ? std::string("''") : std::string(1, c);
        out += "'";
        break;
      }
      case token::quoted_name: out += "[" + t.text + "]"; break;
      case token::binary: {
        out += "0x";
        char hex[3];
        for (char c : t.text) {
          std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
          out += hex;
        }
        break;
      }
      case token::word: {
        // Function names are stored in lower case; keywords such as NULL keep their case.
        bool call = k + 1 < to && toks[k + 1].is_punct('(');
        out += call ? lower_ascii(t.text) : t.text;
        break;
      }
      default: out += t.text; break;
    }
  }
  return out;
}

// The current moment to 100 ns, as sysdatetime() gives it: local time, or UTC; with the offset
// from UTC appended for sysdatetimeoffset().
std::string now_text(bool utc, bool with_offset) {
  // The fraction is the nanoseconds divided by 100, padded to seven digits, so 123456789 ns gives
  // .1234567.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  if (utc)
    gmtime_r(&now.tv_sec, &parts);
  else
    localtime_r(&now.tv_sec, &parts);
  char buf[64];
  size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(buf + len, sizeof buf - len, ".%07ld", static_cast<long>(now.tv_nsec / 100));
  std::string out = buf;
  if (with_offset) {
    // tm_gmtoff is seconds east of UTC. Example: 3600 gives +01:00, and -16200 gives minutes =
    // -270 and so -04:30.
    long minutes = parts.tm_gmtoff / 60;
    std::snprintf(buf, sizeof buf, " %c%02ld:%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                  std::labs(minutes) % 60);
    out += buf;
  }
  return out;
}

// Writes 8-4-4-4-12 upper-case hex groups: the top 32 bits of high, its next 16, its low 16, then
// the top 16 bits of low and its remaining 48.
std::string guid_text(uint64_t high, uint64_t low) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return buf;
}

// Length of a string constant in the units its type counts: UTF-16 units for a national string,
// characters (one code-page byte each) otherwise.
size_t text_units(std::string_view utf8, bool national) {
  // Only lead bytes are counted. A 4-byte sequence counts 2 in a national string, as a surrogate
  // pair, and 1 otherwise, so "é" plus an emoji gives 3 units national and 2 otherwise.
  size_t units = 0;
  for (size_t pos = 0; pos < utf8.size(); ++pos) {
    unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += national && c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Cuts a string constant to `units` (see text_units). A national string cut inside a
// supplementary character keeps its high surrogate, as cutting UTF-16 does.
void cut_text(std::string& utf8, size_t units, bool national) {
  size_t taken = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[pos]);
    // The sequence length is read from the lead byte alone; the continuation bytes are assumed
    // well-formed.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t need = national && c >= 0xF0 ? 2 : 1;
    if (taken + need > units) {
      // A supplementary character with only one unit of room left is replaced by its high
      // surrogate, encoded with append_utf8. Example: U+1F600 gives 0xD800 + (0xF600 >> 10) =
      // 0xD83D.
      if (taken < units && need == 2 && pos + 3 < utf8.size()) {
        char32_t cp = ((c & 0x07) << 18) | ((utf8[pos + 1] & 0x3F) << 12) | ((utf8[pos + 2] & 0x3F) << 6) |
                      (utf8[pos + 3] & 0x3F);
        std::string high;
        append_utf8(high, 0xD800 + ((cp - 0x10000) >> 10));
        utf8.replace(pos, std::string::npos, high);
        return;
      }
      // Otherwise the text ends just before the character that does not fit, so a cut never splits
      // a UTF-8 sequence.
      utf8.resize(pos);
      return;
    }
    taken += need;
    pos += len;
  }
}

// A varchar constant seen as nvarchar: characters the code page lacks are already '?'.
std::string through_code_page(std::string_view utf8) { return cp1252_to_utf8(utf8_to_cp1252(utf8)); }

// Two upper-case hex digits per byte, with no prefix; cast_to adds 0x for style 1.
std::string hex_text(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char b : bytes) {
    out += digits[static_cast<unsigned char>(b) >> 4];
    out += digits[static_cast<unsigned char>(b) & 15];
  }
  return out;
}

// Reads statements into the catalog. Besides the main reader, short-lived readers are built over
// other token lists: one for an alias type's base text and one per computed-column evaluation.
class script_reader {
 public:
  // Starts in master; source_ may be empty for sub-readers that never keep module text or computed
  // sources.
  script_reader(catalog& cat, const std::vector<token>& toks, std::string_view source = {})
      : cat_(cat), toks_(toks), in_(toks), source_(source) {
    current_ = cat_.find_database("master");
  }

  //! Evaluates the expression of computed column `col` of `t` for `row` (whose other columns are
  //! filled) and stores it in `out`.
  static void compute_column(catalog& cat, database_def* db, date_order order, const table_def& t,
                             const column_def& col, std::vector<cell>& row, int line) {
    // The column's source text is tokenized again and read by a separate reader. row_table_ and
    // row_ point that reader at the row, so bare names resolve to its cells; date order and
    // database follow the inserting reader.
    std::vector<token> toks;
    try {
      toks = tokenize(col.computed_source, line);
    } catch (const lex_error& e) {
      throw parse_failure{line, e.reason};
    }
    script_reader eval(cat, toks);
    eval.current_ = db;
    eval.order_ = order;
    eval.row_table_ = &t;
    eval.row_ = &row;
    expr_value v = eval.read_expr();
    // A function without arguments, e.g. getdate(), comes back as a function literal and is called
    // here, so each row gets its own value.
    if (v.lit.kind == literal::function) v = eval.call_function(v.lit.text, line);
    cell value;
    auto error = eval.store(col, v, value);
    if (error) throw parse_failure{line, "computed column '" + col.name + "': " + *error};
    row[t.find_column(col.name)] = value;
  }

  // GO and ';' are separators only; every other token must start a statement that one of the
  // readers consumes or skips.
  void run() {
    while (!in_.at_end()) {
      const token& t = in_.peek();
      if (t.kind == token::go || t.is_punct(';')) {
        in_.next();
      } else if (t.is_word("create")) {
        read_create();
      } else if (t.is_word("alter")) {
        read_alter();
      } else if (t.is_word("insert")) {
        read_insert();
      } else if (t.is_word("use")) {
        // USE changes current_, which later statements use for unqualified names, alias types,
        // properties and permissions.
        in_.next();
        auto parts = in_.read_name_parts();
        if (parts.size() != 1) fail("USE needs a database name");
        current_ = cat_.find_database(parts[0]);
        if (!current_)
          fail("Database '" + parts[0] + "' does not exist. Make sure that the name is entered correctly.");
      } else if (t.is_word("set")) {
        read_set();
      } else if (t.is_word("deny")) {
        read_deny();
      } else if (t.is_word("grant")) {
        read_grant();
      } else if (t.is_word("exec") || t.is_word("execute")) {
        read_exec();
      } else {
        skip_statement();
      }
    }
  }

 private:
  // Failures point at the current token's line; fail_at points at a token saved earlier, e.g. the
  // start of a name.
  [[noreturn]] void fail(const std::string& reason) { throw parse_failure{in_.peek().line, reason}; }
  [[noreturn]] void fail_at(const token& t, const std::string& reason) { throw parse_failure{t.line, reason}; }

  // GO or the end of input is named as the end of the batch instead of by its token text.
  std::string near() const {
    const token& t = in_.peek();
    if (t.kind == token::end || t.kind == token::go) return "the end of the batch";
    return "'" + t.text + "'";
  }

  void expect_punct(char c) {
    if (!in_.accept_punct(c)) fail(std::string("expected '") + c + "' near " + near());
  }
  // The keyword is upper-cased only for the message; matching itself goes through accept_word.
  void expect_word(std::string_view w) {
    if (in_.accept_word(w)) return;
    std::string keyword(w);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fail("expected " + keyword + " near " + near());
  }
  std::string expect_name(const char* what) {
    if (!in_.peek().is_name()) fail(std::string("expected ") + what + " near " + near());
    check_name_length(in_.peek());
    return in_.next().text;
  }

  // Names are sysname, nvarchar(128).
  void check_name_length(const token& t) {
    // The limit is 128 UTF-16 units, i.e. 256 bytes of UTF-16LE, so supplementary characters count
    // twice.
    if (utf8_to_utf16le(t.text).size() > 2 * 128)
      fail_at(t, "The identifier that starts with '" + t.text.substr(0, 128) + "' is too long. Maximum length is 128.");
  }

  // The first token is consumed unconditionally, so a statement keyword at the start does not stop
  // the skip at once. The skip ends at GO, or at a statement keyword outside parentheses.
  void skip_statement() {
    in_.next();
    int depth = 0;
    while (!in_.at_end()) {
      const token& t = in_.peek();
      if (t.kind == token::go) break;
      if (depth == 0 && starts_statement(t)) break;
      if (t.is_punct('(')) ++depth;
      if (t.is_punct(')') && depth > 0) --depth;
      in_.next();
    }
  }

  // Consumes up to, not including, GO, so run then sees GO as a separator.
  void skip_batch() {
    while (!in_.at_end() && in_.peek().kind != token::go) in_.next();
  }

  // Skips balanced tokens up to a ',' or ')' at this level, or the end of the statement.
  void skip_element_rest() {
    // Stops at ',', ')' or ';' at depth 0, or at a statement start. Nested parentheses are passed
    // over by depth counting.
    int depth = 0;
    while (!in_.at_end()) {
      const token& t = in_.peek();
      if (t.kind == token::go) break;
      if (depth == 0 && (t.is_punct(',') || t.is_punct(')') || t.is_punct(';') || starts_statement(t))) break;
      if (t.is_punct('(')) ++depth;
      if (t.is_punct(')')) --depth;
      in_.next();
    }
  }

  // The opening '(' is required, and input ending before the matching ')' fails with "missing
  // ')'".
  void skip_parenthesised() {
    expect_punct('(');
    int depth = 1;
    while (depth > 0) {
      if (in_.at_end() || in_.peek().kind == token::go) fail("missing ')'");
      const token& t = in_.next();
      if (t.is_punct('(')) ++depth;
      if (t.is_punct(')')) --depth;
    }
  }

  // db.owner.table, owner.table or table; the owner defaults to dbo.
  table_def* read_table_ref(bool must_exist, std::string* owner_out = nullptr, std::string* name_out = nullptr,
                            database_def** db_out = nullptr) {
    // Each name token is checked for length. An empty owner, as in db..t, falls back to dbo, and
    // three parts name a database that must exist. A missing table returns null unless must_exist,
    // in which case it fails.
    const token& first = in_.peek();
    size_t start = in_.position();
    auto parts = in_.read_name_parts();
    if (parts.empty() || parts.size() > 3) fail("expected a table name near " + near());
    for (size_t k = start; k < in_.position(); ++k) check_name_length(toks_[k]);
    std::string table = parts.back();
    std::string owner = parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    database_def* db = current_;
    if (parts.size() == 3) {
      db = cat_.find_database(parts[0]);
      if (!db) fail_at(first, "Database '" + parts[0] + "' does not exist.");
    }
    if (owner_out) *owner_out = owner;
    if (name_out) *name_out = table;
    if (db_out) *db_out = db;
    table_def* t = db->find_table(owner, table);
    if (!t && must_exist) fail_at(first, "Invalid object name '" + owner + "." + table + "'.");
    return t;
  }

  // EXEC sp_addtype and sp_addextendedproperty are kept; other procedures are skipped.
  void read_exec() {
    size_t start = in_.position();
    in_.next();
    auto parts = in_.read_name_parts();
    std::string proc = parts.empty() ? "" : lower_ascii(parts.back());
    // The object's name arrives as a string constant, so it is tokenized again and read as
    // [owner.]table in the current database.
    if (proc == "sp_ms_marksystemobject") {
      // Marks a table as shipped by the system (sys.objects.is_ms_shipped), as SQL Server's own
      // components do with the tables they make in a user database.
      const token& at = in_.peek();
      if (at.kind != token::string) fail("sp_MS_marksystemobject needs the object's name as a string");
      std::vector<token> name_toks;
      try {
        name_toks = tokenize(in_.next().text, at.line);
      } catch (const lex_error& e) {
        throw parse_failure{e.line, e.reason};
      }
      token_reader names(name_toks);
      auto parts = names.read_name_parts();
      if (parts.empty() || parts.size() > 2) fail_at(at, "sp_MS_marksystemobject needs [owner.]table");
      table_def* t = current_->find_table(parts.size() == 2 ? parts[0] : "dbo", parts.back());
      if (!t) fail_at(at, "Invalid object name '" + at.text + "'.");
      t->shipped = true;
      return;
    }
    if (proc != "sp_addtype" && proc != "sp_addextendedproperty") {
      in_.seek(start);
      skip_statement();
      return;
    }
    // Arguments by position or by @name = value.
    std::vector<std::pair<std::string, std::optional<std::string>>> args;
    // No arguments are read when the next token starts a statement or is ';'.
    if (!starts_statement(in_.peek()) && !in_.peek().is_punct(';')) {
      do {
        std::string name;
        // A named argument is an @word directly followed by '='; its name is lower-cased for
        // matching with arg.
        if (in_.peek().kind == token::word && in_.peek().text[0] == '@' && in_.peek(1).is_punct('=')) {
          name = lower_ascii(in_.next().text);
          in_.next();
        }
        const token& v = in_.next();
        // Only the token text is kept, so strings lose their quotes. NULL becomes nullopt and any
        // other token kind fails.
        if (v.is_word("null"))
          args.emplace_back(name, std::nullopt);
        else if (v.kind == token::string || v.kind == token::number || v.is_name())
          args.emplace_back(name, v.text);
        else
          fail_at(v, "Incorrect syntax near '" + v.text + "'");
      } while (in_.accept_punct(','));
    }
    // A named argument matches by name. A positional one matches by its index in args against the
    // formal list. Example: EXEC sp_addtype 'ssn', 'varchar(11)', 'NOT NULL' gives @typename ssn,
    // @phystype varchar(11), @nulltype NOT NULL.
    auto arg = [&](const std::vector<const char*>& formal, const char* want) -> std::optional<std::string> {
      for (size_t k = 0; k < args.size(); ++k) {
        const std::string& name = args[k].first;
        if (name.empty() ? k < formal.size() && std::string(formal[k]) == want : name == want) return args[k].second;
      }
      return std::nullopt;
    };
    if (proc == "sp_addtype") {
      const std::vector<const char*> formal{"@typename", "@phystype", "@nulltype", "@owner"};
      auto name = arg(formal, "@typename"), phys = arg(formal, "@phystype"), nulls = arg(formal, "@nulltype");
      if (!name || !phys) fail("sp_addtype needs @typename and @phystype");
      std::string owner = arg(formal, "@owner").value_or("dbo");
      // The @nulltype value is matched without case against NOT NULL and NONULL; anything else, or
      // no value, leaves the type nullable.
      add_alias_type(owner, *name, *phys, nulls && (iequal(*nulls, "NOT NULL") || iequal(*nulls, "NONULL")));
      return;
    }
    const std::vector<const char*> formal{"@name",       "@value",      "@level0type", "@level0name",
                                          "@level1type", "@level1name", "@level2type", "@level2name"};
    auto name = arg(formal, "@name"), value = arg(formal, "@value");
    auto type1 = arg(formal, "@level1type"), type2 = arg(formal, "@level2type");
    if (!name) fail("sp_addextendedproperty needs @name");
    // Only properties of tables and their columns are kept (class 1 in the catalogue).
    if (!type1 || !iequal(*type1, "TABLE") || (type2 && !iequal(*type2, "COLUMN"))) return;
    extended_property p;
    p.name = *name;
    p.value = value.value_or("");
    p.owner = arg(formal, "@level0name").value_or("dbo");
    p.table = arg(formal, "@level1name").value_or("");
    p.column = type2 ? arg(formal, "@level2name").value_or("") : "";
    // The target must exist in the current database, and the column too when one is named; the
    // property is stored only after both checks pass.
    const table_def* t = current_->find_table(p.owner, p.table);
    if (!t || (!p.column.empty() && t->find_column(p.column) < 0))
      fail("Object is invalid. Extended properties are not permitted on '" + p.owner + "." + p.table +
           (p.column.empty() ? "" : "." + p.column) + "', or the object does not exist.");
    current_->properties.push_back(p);
  }

  // An alias type of the current database: `base` is the text of a system type ("varchar(11)").
  void add_alias_type(const std::string& owner, const std::string& name, const std::string& base, bool not_null) {
    // The base text is tokenized and read by a sub-reader sharing current_, so the base may itself
    // name an existing alias. Tokens left over after the type fail the call.
    if (current_->find_alias(owner, name)) fail("Type '" + name + "' already exists in the current database.");
    std::vector<token> toks;
    try {
      toks = tokenize(base, in_.peek().line);
    } catch (const lex_error& e) {
      throw parse_failure{e.line, e.reason};
    }
    script_reader sub(cat_, toks);
    sub.current_ = current_;
    alias_type a;
    a.owner = owner;
    a.name = name;
    sub.read_type(a.base);
    if (!sub.in_.at_end()) fail("'" + base + "' is not a system type");
    a.base.nullable = !not_null;
    // Ids follow the count of alias types already in the database, so the first is 257 and the
    // next 258.
    a.user_type_id = static_cast<int32_t>(257 + current_->alias_types.size());
    current_->alias_types.push_back(a);
  }

  // CREATE VIEW, PROCEDURE, FUNCTION, TRIGGER, SEQUENCE or SYNONYM (`create_at` is the CREATE
  // token): kept with the whole CREATE text up to the end of its batch.
  void read_module(size_t create_at) {
    // The catalogue type codes are two characters, padded with a space where needed ("V ", "P ").
    // Sequences and synonyms keep no definition.
    const token& kind = in_.next();
    module_def m;
    bool statement_only = false;
    if (kind.is_word("view"))
      m.type = "V ";
    else if (kind.is_word("procedure") || kind.is_word("proc"))
      m.type = "P ";
    else if (kind.is_word("function"))
      m.type = "FN";
    else if (kind.is_word("trigger"))
      m.type = "TR";
    else if (kind.is_word("sequence"))
      m.type = "SO", statement_only = true;
    else
      m.type = "SN", statement_only = true;
    const token& at = in_.peek();
    auto parts = in_.read_name_parts();
    if (parts.empty() || parts.size() > 3) fail("expected a name near " + near());
    m.name = parts.back();
    m.owner = parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    // A name is rejected when a module or a table of the same owner and name already exists,
    // compared without case.
    for (const auto& other : current_->modules)
      if (iequal(other.name, m.name) && iequal(other.owner, m.owner))
        fail_at(at, "There is already an object named '" + m.name + "' in the database.");
    if (current_->find_table(m.owner, m.name))
      fail_at(at, "There is already an object named '" + m.name + "' in the database.");
    // A trigger's parent table must already exist; its owner and name are stored with the module.
    if (m.type == "TR") {
      expect_word("on");
      std::string owner, table;
      read_table_ref(true, &owner, &table);
      m.parent_owner = owner;
      m.parent_table = table;
    }
    // Sequences and synonyms skip the rest of their statement unless the next token already starts
    // a new one.
    if (statement_only) {
      if (!starts_statement(in_.peek())) skip_statement();
    } else {
      // A function returning TABLE is inline (IF); returning @variable TABLE, multi-statement (TF).
      while (!in_.at_end() && in_.peek().kind != token::go) {
        const token& t = in_.next();
        if (m.type == "FN" && t.is_word("returns")) {
          if (in_.peek().is_word("table")) m.type = "IF";
          if (in_.peek().kind == token::word && in_.peek().text[0] == '@' && in_.peek(1).is_word("table"))
            m.type = "TF";
        }
      }
      // The definition is sliced from source_ by token offsets, from the CREATE token to the GO or
      // end token, with trailing whitespace trimmed; it needs the reader built with the script's
      // text.
      size_t begin = toks_[create_at].begin, end = in_.peek().begin;
      std::string_view text = source_.substr(begin, end - begin);
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
      m.definition = std::string(text);
    }
    current_->modules.push_back(m);
  }

  void read_create() {
    // The CREATE token's position is kept for read_module, whose kept text starts at CREATE.
    size_t create_at = in_.position();
    in_.next();
    // CREATE OR ALTER of a kind other than view, procedure, function or trigger skips the whole
    // batch.
    if (in_.accept_word("or")) {  // CREATE OR ALTER VIEW/PROCEDURE/...
      expect_word("alter");
      const token& what = in_.peek();
      if (what.is_word("view") || what.is_word("procedure") || what.is_word("proc") || what.is_word("function") ||
          what.is_word("trigger"))
        read_module(create_at);
      else
        skip_batch();
      return;
    }
    if (in_.accept_word("schema")) {
      std::string name = expect_name("a schema name");
      // An existing schema fails unless it is dbo, which may be created again without effect;
      // schema_id returning 0 means the name is unknown.
      if (current_->schema_id(name) != 0 && !iequal(name, "dbo"))
        fail("There is already an object named '" + name + "' in the database.");
      if (current_->schema_id(name) == 0) current_->schemas.push_back(name);
      if (in_.accept_word("authorization")) expect_name("an owner");
      return;
    }
    if (in_.accept_word("type")) {
      // CREATE TYPE [schema.]name FROM base [NULL | NOT NULL]; table types are skipped.
      auto parts = in_.read_name_parts();
      if (parts.empty() || parts.size() > 2) fail("expected a type name near " + near());
      // Without FROM this is a table type or other form; it is skipped and no alias is created.
      if (!in_.accept_word("from")) {
        if (!starts_statement(in_.peek())) skip_statement();
        return;
      }
      // The base is parsed once here to find where it ends, then re-rendered as text and parsed
      // again by add_alias_type, the same path sp_addtype takes.
      size_t from = in_.position();
      column_def scratch;
      read_type(scratch);
      std::string base = render_tokens(toks_, from, in_.position());
      bool not_null = false;
      if (in_.accept_word("not")) {
        expect_word("null");
        not_null = true;
      } else {
        in_.accept_word("null");
      }
      add_alias_type(parts.size() == 2 ? parts[0] : "dbo", parts.back(), base, not_null);
      return;
    }
    // Only the name and COLLATE are kept; any other database options are skipped.
    if (in_.accept_word("database")) {
      std::string name = expect_name("a database name");
      if (cat_.find_database(name)) fail("Database '" + name + "' already exists. Choose a different database name.");
      database_def& db = cat_.get_or_create(name);
      if (in_.accept_word("collate")) db.collation = expect_name("a collation name");
      skip_element_rest();
      return;
    }
    if (in_.accept_word("table")) {
      read_create_table();
      return;
    }
    // UNIQUE, CLUSTERED or NONCLUSTERED and COLUMNSTORE are taken in that order; if INDEX does not
    // follow, the position is restored.
    size_t save = in_.position();
    bool unique = in_.accept_word("unique");
    bool clustered = in_.accept_word("clustered");
    if (!clustered) in_.accept_word("nonclustered");
    const bool columnstore = in_.accept_word("columnstore");
    if (in_.accept_word("index")) {
      read_create_index(unique, clustered, columnstore);
      return;
    }
    in_.seek(save);
    const token& what = in_.peek();
    if (what.is_word("view") || what.is_word("procedure") || what.is_word("proc") || what.is_word("function") ||
        what.is_word("trigger") || what.is_word("sequence") || what.is_word("synonym")) {
      read_module(create_at);  // bodies run to the end of the batch
      return;
    }
    // save - 1 is the CREATE token itself, so skip_statement consumes CREATE and then the rest of
    // the statement.
    in_.seek(save - 1);
    skip_statement();
  }

  // AS NODE: the table gets its internal graph id (graph_id_ and 32 hex digits: bigint, hidden,
  // column 1) and the $node_id pseudo column ($node_id_ and the same digits: nvarchar(1000),
  // column 2) before its own columns, and a unique nonclustered index on the graph id (SQL
  // Server makes one when the table has none on $node_id).
  void make_node_table(table_def& t) {
    // The 32 digits join the last 16 characters of two system-made names, built with table and
    // owner swapped. Both columns go to the front, so the table's own columns start at index 2.
    auto hex16 = [](const std::string& name) { return name.substr(name.size() - 16); };
    const std::string digits =
        hex16(system_constraint_name("", t.name, "", t.owner)) + hex16(system_constraint_name("", t.owner, "", t.name));
    column_def graph_id;
    graph_id.name = "graph_id_" + digits;
    graph_id.type = sql_type::bigint;
    graph_id.length = 8;
    graph_id.nullable = false;
    graph_id.hidden = true;
    graph_id.graph_type = 1;
    column_def node_id;
    node_id.name = "$node_id_" + digits;
    node_id.type = sql_type::nvarchar;
    node_id.length = 1000;
    node_id.nullable = true;
    node_id.graph_type = 2;
    t.columns.insert(t.columns.begin(), {graph_id, node_id});
    index_def idx;
    idx.name = "GRAPH_UNIQUE_INDEX_" + digits;
    idx.unique = true;
    idx.columns.push_back(index_column{graph_id.name, false, false});
    t.indexes.push_back(idx);
    t.node = true;
  }

  // The table is built fully before it is added to the database, so an error leaves the catalog
  // without it. A table that already exists, or a # name, fails.
  void read_create_table() {
    std::string owner, name;
    database_def* db = nullptr;
    const token& at = in_.peek();
    if (read_table_ref(false, &owner, &name, &db))
      fail_at(at, "There is already an object named '" + name + "' in the database.");
    if (!name.empty() && name[0] == '#') fail_at(at, "temporary tables are not supported");
    auto table = std::make_unique<table_def>();
    table->owner = owner;
    table->name = name;
    table_def& t = *table;
    // Cleared so keys from an earlier statement are not applied to this table.
    pending_fks_.clear();
    expect_punct('(');
    do {
      // Allowed only after at least one column, so "()" still reaches the empty-table check below.
      if (in_.peek().is_punct(')') && !t.columns.empty()) break;  // a trailing comma, as SQL Server allows
      read_table_element(t);
    } while (in_.accept_punct(','));
    expect_punct(')');
    if (t.columns.empty()) fail_at(at, "a table needs at least one column");
    // Table options after the column list may come in any order and repeat; the loop ends at the
    // first token that starts none of them.
    for (;;) {
      if (in_.peek().is_word("as") && in_.peek(1).is_word("node")) {
        in_.next();
        in_.next();
        make_node_table(t);
      } else if (in_.peek().is_word("as") && in_.peek(1).is_word("edge")) {
        fail("edge tables are not served by the stand-in");
      } else if (in_.peek().is_word("with") && in_.peek(1).is_punct('(')) {
        // Table options: MEMORY_OPTIMIZED = ON is kept, the others (DURABILITY, SYSTEM_VERSIONING,
        // ...) are skipped.
        in_.next();
        size_t from = in_.position();
        skip_parenthesised();
        // MEMORY_OPTIMIZED = ON is found as three consecutive tokens anywhere inside the skipped
        // parentheses.
        for (size_t k = from; k + 2 < in_.position(); ++k)
          if (toks_[k].is_word("memory_optimized") && toks_[k + 1].is_punct('=') && toks_[k + 2].is_word("on"))
            t.memory_optimized = true;
      } else if (in_.peek().is_word("on") && !starts_statement(in_.peek(1))) {
        in_.next();  // ON filegroup or partition scheme
        in_.read_name_parts();
        if (in_.peek().is_punct('(')) skip_parenthesised();
      } else {
        break;
      }
    }
    // t stays valid after the move because the unique_ptr keeps the table's address.
    db->tables.push_back(std::move(table));
    // Foreign keys are checked once the table exists, so that a key may reference its own table.
    for (auto& pending : pending_fks_) add_foreign_key(*db, t, pending);
    pending_fks_.clear();
  }

  // The line of REFERENCES is stored so that a key failing later, once the table exists, reports
  // where it was written.
  struct pending_fk {
    foreign_key_def fk;
    int line;
  };

  // DEFAULT is not a start here; at table level it is reached only after CONSTRAINT name, through
  // read_table_constraint.
  bool at_constraint_start() const {
    const token& t = in_.peek();
    return t.is_word("constraint") || t.is_word("primary") || t.is_word("unique") || t.is_word("foreign") ||
           t.is_word("check") || t.is_word("index");
  }

  void read_table_element(table_def& t) {
    // Only the column list is read; PERIOD FOR stores nothing.
    if (in_.peek().is_word("period") && in_.peek(1).is_word("for")) {
      // PERIOD FOR SYSTEM_TIME (start, end): the columns say what they hold themselves.
      in_.next();
      in_.next();
      expect_name("SYSTEM_TIME");
      read_column_names();
      return;
    }
    if (at_constraint_start())
      read_table_constraint(t);
    else
      read_column(t);
  }

  // Multi-word names are normalised first. DOUBLE PRECISION becomes float and CHAR or CHARACTER
  // VARYING becomes varchar. NATIONAL with a second word becomes nvarchar when VARYING follows,
  // ntext for TEXT, and nchar otherwise.
  void read_type(column_def& col) {
    std::vector<std::string> parts = in_.read_name_parts();
    if (parts.empty()) fail("expected a data type near " + near());
    std::string name = lower_ascii(parts.back());
    if ((name == "double" && in_.accept_word("precision"))) name = "float";
    if ((name == "char" || name == "character") && in_.accept_word("varying")) name = "varchar";
    if (name == "national") {
      std::string second = lower_ascii(expect_name("a data type"));
      name = in_.accept_word("varying") ? "nvarchar" : second == "text" ? "ntext" : "nchar";
    }
    struct type_entry {
      const char* name;
      sql_type type;
      int32_t length;
      uint8_t precision, scale;
    };
    // clang-format off
    static const type_entry entries[] = {
        {"bit", sql_type::bit, 1, 1, 0}, {"tinyint", sql_type::tinyint, 1, 3, 0},
        {"smallint", sql_type::smallint, 2, 5, 0}, {"int", sql_type::int_, 4, 10, 0},
        {"integer", sql_type::int_, 4, 10, 0}, {"bigint", sql_type::bigint, 8, 19, 0},
        {"real", sql_type::real, 4, 24, 0}, {"float", sql_type::float_, 8, 53, 0},
        {"money", sql_type::money, 8, 19, 4}, {"smallmoney", sql_type::smallmoney, 4, 10, 4},
        {"decimal", sql_type::decimal, 0, 18, 0}, {"dec", sql_type::decimal, 0, 18, 0},
        {"numeric", sql_type::numeric, 0, 18, 0}, {"datetime", sql_type::datetime, 8, 23, 3},
        {"smalldatetime", sql_type::smalldatetime, 4, 16, 0}, {"date", sql_type::date, 3, 10, 0},
        {"time", sql_type::time, 5, 16, 7}, {"datetime2", sql_type::datetime2, 8, 27, 7},
        {"datetimeoffset", sql_type::datetimeoffset, 10, 34, 7}, {"char", sql_type::char_, 1, 0, 0},
        {"character", sql_type::char_, 1, 0, 0}, {"varchar", sql_type::varchar, 1, 0, 0},
        {"nchar", sql_type::nchar, 1, 0, 0}, {"nvarchar", sql_type::nvarchar, 1, 0, 0},
        {"sysname", sql_type::nvarchar, 128, 0, 0}, {"text", sql_type::text, -1, 0, 0},
        {"ntext", sql_type::ntext, -1, 0, 0}, {"image", sql_type::image, -1, 0, 0},
        {"binary", sql_type::binary, 1, 0, 0}, {"varbinary", sql_type::varbinary, 1, 0, 0},
        {"uniqueidentifier", sql_type::uniqueidentifier, 16, 0, 0}, {"timestamp", sql_type::timestamp, 8, 0, 0},
        {"rowversion", sql_type::timestamp, 8, 0, 0}, {"xml", sql_type::xml, -1, 0, 0},
        {"sql_variant", sql_type::sql_variant, 8016, 0, 0},
    };
    // clang-format on
    const type_entry* found = nullptr;
    // Without a size, char, varchar, nchar, nvarchar, binary and varbinary take length 1 from
    // these entries, and decimal and numeric precision 18, scale 0.
    for (const auto& e : entries)
      if (name == e.name) found = &e;
    // Aliases are looked up only when no system type matched. The owner is the next-to-last name
    // part when given, otherwise empty for find_alias.
    if (!found && current_) {
      std::string owner = parts.size() >= 2 ? parts[parts.size() - 2] : "";
      if (const alias_type* a = current_->find_alias(owner, parts.back())) {
        // The alias's system type with its size and nullability; the column may override the latter.
        col.type = a->base.type;
        col.length = a->base.length;
        col.precision = a->base.precision;
        col.scale = a->base.scale;
        col.nullable = a->base.nullable;
        col.alias_owner = a->owner;
        col.alias_name = a->name;
        col.user_type_id = a->user_type_id;
        return;
      }
    }
    if (!found) fail("Column, parameter, or variable: Cannot find data type " + parts.back() + ".");
    col.type = found->type;
    col.length = found->length;
    col.precision = found->precision;
    col.scale = found->scale;
    // sysname is NOT NULL by itself; a later NULL on the column can still change that.
    if (name == "sysname") col.nullable = false;
    if (col.type == sql_type::xml && in_.peek().is_punct('(')) {
      skip_parenthesised();  // a typed xml column: xml([CONTENT | DOCUMENT] schema_collection)
      return;
    }
    if (!in_.peek().is_punct('(')) return;
    in_.next();
    // Only these types accept a length; (max) is further limited to the three variable-length
    // ones.
    bool sized = col.type == sql_type::char_ || col.type == sql_type::varchar || col.type == sql_type::nchar ||
                 col.type == sql_type::nvarchar || col.type == sql_type::binary || col.type == sql_type::varbinary;
    if (in_.accept_word("max")) {
      if (col.type != sql_type::varchar && col.type != sql_type::nvarchar && col.type != sql_type::varbinary)
        fail("(max) is allowed for varchar, nvarchar and varbinary only");
      col.length = -1;
      expect_punct(')');
      return;
    }
    if (in_.peek().kind != token::number) fail("expected a size near " + near());
    long first = std::atol(in_.next().text.c_str());
    long second = -1;
    if (in_.accept_punct(',')) {
      if (in_.peek().kind != token::number) fail("expected a scale near " + near());
      second = std::atol(in_.next().text.c_str());
    }
    expect_punct(')');
    // Lengths run 1 to 8000, or 1 to 4000 for nchar and nvarchar, and a second number is refused,
    // e.g. varchar(10,2).
    if (sized) {
      long limit = col.type == sql_type::nchar || col.type == sql_type::nvarchar ? 4000 : 8000;
      if (first < 1 || first > limit || second >= 0) fail("invalid size for " + name);
      col.length = static_cast<int32_t>(first);
    } else if (col.type == sql_type::decimal || col.type == sql_type::numeric) {
      // Precision runs 1 to 38 and the scale may not exceed it; an omitted scale is 0, e.g.
      // decimal(10) gives (10,0).
      if (first < 1 || first > 38 || second > first) fail("invalid precision or scale for " + name);
      col.precision = static_cast<uint8_t>(first);
      col.scale = static_cast<uint8_t>(second < 0 ? 0 : second);
    } else if (col.type == sql_type::float_) {
      if (first < 1 || first > 53) fail("invalid precision for float");
      // float(1) to float(24) become real (4 bytes, precision 24); float(25) to float(53) stay
      // float.
      if (first <= 24) {
        col.type = sql_type::real;
        col.length = 4;
        col.precision = 24;
      }
    } else if (col.type == sql_type::time || col.type == sql_type::datetime2 || col.type == sql_type::datetimeoffset) {
      // Fractional seconds run 0 to 7 and set the scale.
      if (first < 0 || first > 7) fail("invalid fractional seconds precision");
      col.scale = static_cast<uint8_t>(first);
    } else {
      // Any other type with a size fails, e.g. int(4).
      fail("a size is not allowed for " + name);
    }
  }

  // DEFAULT expression: the text SQL Server stores for it, and the value a row that leaves the
  // column out gets. A function call alone (getdate(), newid()) is made anew for every row; any
  // other expression is evaluated here, once. A default the stand-in cannot evaluate keeps the
  // reason, and only a row that needs it fails.
  void read_default(column_def& col) {
    // On failure the position is rewound and the expression's shape is skipped: a parenthesised
    // group, or an optional sign and one token, or a word with an argument list. A punctuation or
    // end token there fails.
    size_t from = in_.position();
    col.has_default = true;
    col.default_value = literal{};
    col.default_error.clear();
    try {
      col.default_value = read_expr().lit;
    } catch (const parse_failure& e) {
      col.default_error = e.reason;
      in_.seek(from);
      if (in_.peek().is_punct('(')) {
        skip_parenthesised();
      } else {
        if (in_.peek().is_punct('-') || in_.peek().is_punct('+')) in_.next();
        const token& t = in_.next();
        if (t.kind == token::word && in_.peek().is_punct('('))
          skip_parenthesised();
        else if (t.kind == token::end || t.kind == token::go || t.kind == token::punct)
          fail_at(t, "expected a default value");
      }
    }
    size_t to = in_.position();
    // Drop redundant outer parentheses.
    while (to - from >= 2 && toks_[from].is_punct('(') && toks_[to - 1].is_punct(')')) {
      int depth = 0;
      bool wraps = true;
      for (size_t k = from; k < to - 1; ++k) {
        if (toks_[k].is_punct('(')) ++depth;
        if (toks_[k].is_punct(')')) --depth;
        if (depth == 0) wraps = false;
      }
      if (!wraps) break;
      ++from;
      --to;
    }
    // Numbers get two pairs of parentheses, everything else one; function names are lower case.
    size_t count = to - from;
    const token& first = toks_[from];
    bool signed_number =
        count == 2 && (first.is_punct('-') || first.is_punct('+')) && toks_[from + 1].kind == token::number;
    if ((count == 1 && first.kind == token::number) || signed_number)
      col.default_text = "((" + std::string(first.text == "-" ? "-" : "") + toks_[from + count - 1].text + "))";
    else if (count == 1 && first.is_word("null"))
      col.default_text = "(NULL)";
    else if (count == 1 && first.is_word("current_timestamp"))
      col.default_text = "(getdate())";
    else if (count == 1 && (first.is_word("user") || first.is_word("current_user") || first.is_word("session_user")))
      col.default_text = "(user_name())";
    else if (count == 1 && first.is_word("system_user"))
      col.default_text = "(suser_sname())";
    else
      col.default_text = "(" + render_tokens(toks_, from, to) + ")";
  }

  // The kind depends on the text only: an exponent means floating, a dot decimal, anything else
  // integer.
  static literal number_literal(const std::string& text) {
    literal lit;
    lit.text = text;
    lit.kind = text.find_first_of("eE") != std::string::npos ? literal::floating
               : text.find('.') != std::string::npos         ? literal::decimal
                                                             : literal::integer;
    return lit;
  }

  // Each name must exist and is stored in the table's spelling; ASC is the default, so only DESC
  // sets descending.
  std::vector<index_column> read_index_columns(table_def& t) {
    std::vector<index_column> cols;
    expect_punct('(');
    do {
      const token& at = in_.peek();
      index_column ic;
      ic.name = expect_name("a column name");
      int idx = t.find_column(ic.name);
      if (idx < 0) fail_at(at, "Column name '" + ic.name + "' does not exist in the target table or view.");
      ic.name = t.columns[idx].name;
      if (in_.accept_word("desc"))
        ic.descending = true;
      else
        in_.accept_word("asc");
      cols.push_back(ic);
    } while (in_.accept_punct(','));
    expect_punct(')');
    return cols;
  }

  std::vector<std::string> read_column_names() {
    std::vector<std::string> cols;
    expect_punct('(');
    do {
      cols.push_back(expect_name("a column name"));
    } while (in_.accept_punct(','));
    expect_punct(')');
    return cols;
  }

  bool has_clustered(const table_def& t) const {
    return std::any_of(t.indexes.begin(), t.indexes.end(), [](const index_def& i) { return i.clustered; });
  }

  // PRIMARY KEY or UNIQUE, at table level (`columns` read here) or column level (`column` given).
  void read_key(table_def& t, const std::string& constraint_name, const column_def* column) {
    // A key is clustered when CLUSTERED is written, or when it is a PRIMARY KEY without
    // NONCLUSTERED on a table with no clustered index yet. UNIQUE is nonclustered unless stated,
    // and HASH is read only after NONCLUSTERED.
    const token& at = in_.peek();
    index_def idx;
    idx.primary = in_.accept_word("primary");
    if (idx.primary)
      expect_word("key");
    else
      expect_word("unique");
    idx.unique = true;
    bool explicit_clustered = in_.accept_word("clustered");
    bool explicit_nonclustered = !explicit_clustered && in_.accept_word("nonclustered");
    if (explicit_nonclustered && in_.accept_word("hash")) idx.storage = index_storage::hash;
    // At column level without a list, the key is that column alone; at table level a list is
    // required.
    if (in_.peek().is_punct('(') || !column)
      idx.columns = read_index_columns(t);
    else
      idx.columns.push_back(index_column{column->name, false});
    if (idx.primary && t.primary_key())
      fail_at(at, "Cannot add multiple PRIMARY KEY constraints to table '" + t.name + "'.");
    idx.clustered = explicit_clustered || (idx.primary && !explicit_nonclustered && !has_clustered(t));
    if (explicit_clustered && has_clustered(t))
      fail_at(at, "Cannot create more than one clustered index on table '" + t.name + "'.");
    idx.constraint = true;
    idx.system_named = constraint_name.empty();
    // An unnamed key gets a system-made name from PK or UQ, the table, and owner plus the table's
    // current index count, which keeps names of successive keys apart.
    idx.name = constraint_name.empty() ? system_constraint_name(idx.primary ? "PK" : "UQ", t.name, "",
                                                                t.owner + "." + std::to_string(t.indexes.size()))
                                       : constraint_name;
    // Every primary key column becomes NOT NULL, even when it was declared NULL.
    if (idx.primary)
      for (auto& ic : idx.columns) t.columns[t.find_column(ic.name)].nullable = false;
    t.indexes.push_back(idx);
    skip_key_options();
  }

  // Takes WITH (...), WITH without parentheses up to ON, ',' or ')', and ON filegroup. ON DELETE
  // and ON UPDATE are left for the REFERENCES reader.
  void skip_key_options() {
    for (;;) {
      if (in_.accept_word("with")) {
        if (in_.peek().is_punct('('))
          skip_parenthesised();
        else
          skip_element_rest_until_on();
      } else if (in_.peek().is_word("on") && !in_.peek(1).is_word("delete") && !in_.peek(1).is_word("update")) {
        in_.next();
        in_.read_name_parts();
        if (in_.peek().is_punct('(')) skip_parenthesised();
      } else {
        return;
      }
    }
  }

  void skip_element_rest_until_on() {
    while (!in_.at_end() && !in_.peek().is_punct(',') && !in_.peek().is_punct(')') && !in_.peek().is_word("on") &&
           in_.peek().kind != token::go && !starts_statement(in_.peek()))
      in_.next();
  }

  // Consumes exactly one action; anything else fails.
  ref_action read_action() {
    if (in_.accept_word("cascade")) return ref_action::cascade;
    if (in_.accept_word("no")) {
      expect_word("action");
      return ref_action::no_action;
    }
    if (in_.accept_word("set")) {
      if (in_.accept_word("null")) return ref_action::set_null;
      expect_word("default");
      return ref_action::set_default;
    }
    fail("expected CASCADE, NO ACTION, SET NULL or SET DEFAULT near " + near());
  }

  // REFERENCES table [(columns)] [ON DELETE action] [ON UPDATE action] [NOT FOR REPLICATION]
  void read_references(const std::string& constraint_name, std::vector<std::string> columns) {
    // The referenced table need not exist yet, since a key may name its own table. The key is
    // queued in pending_fks_ and checked by add_foreign_key once the statement's table is in
    // place.
    int line = in_.peek().line;
    expect_word("references");
    foreign_key_def fk;
    fk.columns = std::move(columns);
    database_def* db = nullptr;
    read_table_ref(false, &fk.ref_owner, &fk.ref_table, &db);
    if (in_.peek().is_punct('(')) fk.ref_columns = read_column_names();
    for (;;) {
      if (in_.peek().is_word("on") && in_.peek(1).is_word("delete")) {
        in_.next();
        in_.next();
        fk.on_delete = read_action();
      } else if (in_.peek().is_word("on") && in_.peek(1).is_word("update")) {
        in_.next();
        in_.next();
        fk.on_update = read_action();
      } else if (in_.peek().is_word("not") && in_.peek(1).is_word("for")) {
        in_.next();
        in_.next();
        expect_word("replication");
      } else {
        break;
      }
    }
    fk.name = constraint_name;
    pending_fks_.push_back(pending_fk{fk, line});
  }

  // Runs after the table is in the database. Referencing columns take the table's spelling, and
  // the referenced table is looked up in the same database. Omitted referenced columns default to
  // that table's primary key. The column counts must match, and a unique index must cover exactly
  // the referenced columns.
  void add_foreign_key(database_def& db, table_def& t, pending_fk& pending) {
    foreign_key_def& fk = pending.fk;
    auto bad = [&](const std::string& reason) { throw parse_failure{pending.line, reason}; };
    for (auto& c : fk.columns) {
      int idx = t.find_column(c);
      if (idx < 0) bad("Foreign key references invalid column '" + c + "' in referencing table '" + t.name + "'.");
      c = t.columns[idx].name;
    }
    fk.system_named = fk.name.empty();
    // An unnamed key gets a system-made name from FK, the table, its first column, and owner plus
    // the key count.
    if (fk.name.empty())
      fk.name = system_constraint_name("FK", t.name, fk.columns.empty() ? "" : fk.columns[0],
                                       t.owner + "." + std::to_string(t.foreign_keys.size()));
    table_def* ref = db.find_table(fk.ref_owner, fk.ref_table);
    if (!ref)
      bad("Foreign key '" + fk.name + "' references invalid table '" + fk.ref_owner + "." + fk.ref_table + "'.");
    fk.ref_owner = ref->owner;
    fk.ref_table = ref->name;
    if (fk.ref_columns.empty()) {
      if (const index_def* pk = ref->primary_key())
        for (const auto& ic : pk->columns) fk.ref_columns.push_back(ic.name);
    }
    for (auto& c : fk.ref_columns) {
      int idx = ref->find_column(c);
      if (idx < 0)
        bad("Foreign key '" + fk.name + "' references invalid column '" + c + "' in referenced table '" + ref->name +
            "'.");
      c = ref->columns[idx].name;
    }
    if (fk.ref_columns.size() != fk.columns.size())
      bad("Number of referencing columns in foreign key differs from number of referenced columns, table '" + t.name +
          "'.");
    const index_def* target = ref->unique_index_on(fk.ref_columns);
    if (!target)
      bad("There are no primary or candidate keys in the referenced table '" + ref->name +
          "' that match the referencing column list in the foreign key '" + fk.name + "'.");
    fk.ref_index = target->name;
    t.foreign_keys.push_back(fk);
  }

  // Re-prints tokens [from, to) over `t`'s columns as SQL Server stores the expression.
  reprinted reprint(size_t from, size_t to, const table_def& t) {
    try {
      return reprint_expression(toks_, from, to, t);
    } catch (const reprint_error& e) {
      throw parse_failure{e.line, e.reason};
    }
  }

  // CHECK [NOT FOR REPLICATION] (condition), of the table or of `column`. An unnamed one gets
  // SQL Server's kind of name: CK__table__column__ and eight hex digits (no column part at
  // table level).
  void read_check(table_def& t, const std::string& constraint_name, const std::string& column = "") {
    // Only the expression inside the parentheses, from + 1 to the token before ')', is reprinted.
    // The constraint starts disabled under ALTER TABLE ... WITH NOCHECK ADD.
    expect_word("check");
    if (in_.accept_word("not")) {
      expect_word("for");
      expect_word("replication");
    }
    size_t from = in_.position();
    skip_parenthesised();
    check_def chk;
    chk.column = column;
    chk.system_named = constraint_name.empty();
    if (constraint_name.empty()) {
      chk.name = system_constraint_name("CK", t.name, column, t.owner + std::to_string(t.checks.size()));
      if (column.empty()) chk.name.resize(chk.name.size() - 8);
    } else {
      chk.name = constraint_name;
    }
    chk.expression = reprint(from + 1, in_.position() - 1, t).text;
    chk.disabled = adding_nocheck_;
    t.checks.push_back(chk);
  }

  // An optional CONSTRAINT name applies to whichever of PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK,
  // DEFAULT or INDEX follows.
  void read_table_constraint(table_def& t) {
    std::string name;
    if (in_.accept_word("constraint")) name = expect_name("a constraint name");
    const token& kind = in_.peek();
    if (kind.is_word("primary") || kind.is_word("unique")) {
      read_key(t, name, nullptr);
    } else if (kind.is_word("foreign")) {
      in_.next();
      expect_word("key");
      auto cols = read_column_names();
      read_references(name, cols);
    } else if (kind.is_word("check")) {
      read_check(t, name);
    } else if (kind.is_word("default")) {
      // ALTER TABLE ... ADD CONSTRAINT name DEFAULT expr FOR column
      in_.next();
      column_def scratch;
      read_default(scratch);
      expect_word("for");
      const token& at = in_.peek();
      std::string column = expect_name("a column name");
      int idx = t.find_column(column);
      if (idx < 0) fail_at(at, "Invalid column name '" + column + "'.");
      column_def& col = t.columns[idx];
      if (col.has_default) fail_at(at, "Column already has a DEFAULT bound to it.");
      col.has_default = true;
      col.default_text = scratch.default_text;
      col.default_value = scratch.default_value;
      col.default_error = scratch.default_error;
      col.default_name = name.empty() ? system_constraint_name("DF", t.name, col.name, t.owner) : name;
      col.default_system_named = name.empty();
    } else if (kind.is_word("index")) {
      // Inline index: INDEX name [UNIQUE] [CLUSTERED|NONCLUSTERED] (columns)
      in_.next();
      // UNIQUE, CLUSTERED or NONCLUSTERED, HASH and COLUMNSTORE are read in that order; a
      // clustered columnstore reads no column list.
      index_def idx;
      idx.name = expect_name("an index name");
      idx.unique = in_.accept_word("unique");
      idx.clustered = in_.accept_word("clustered");
      if (!idx.clustered) in_.accept_word("nonclustered");
      if (in_.accept_word("hash")) idx.storage = index_storage::hash;
      if (in_.accept_word("columnstore")) idx.storage = index_storage::columnstore;
      if (idx.storage == index_storage::columnstore && idx.clustered) {
        // A clustered columnstore index holds every column, none of them a key.
        for (const auto& c : t.columns) idx.columns.push_back(index_column{c.name, false, false});
      } else {
        idx.columns = read_index_columns(t);
      }
      t.indexes.push_back(idx);
      skip_key_options();
    } else {
      fail("expected a constraint near " + near());
    }
  }

  // Reads name, type or AS expression, then column options in any order until ',' ')' ';' or a
  // statement start.
  void read_column(table_def& t) {
    const token& at = in_.peek();
    column_def col;
    col.name = expect_name("a column name");
    if (t.find_column(col.name) >= 0)
      fail_at(at, "Column names in each table must be unique. Column name '" + col.name + "' in table '" + t.name +
                      "' is specified more than once.");
    if (in_.accept_word("as")) {
      read_computed(t, col);
    } else {
      read_type(col);
    }
    bool explicit_null = false;
    // A table allows one timestamp column, and it is always NOT NULL.
    if (col.type == sql_type::timestamp) {
      if (std::any_of(t.columns.begin(), t.columns.end(),
                      [](const column_def& c) { return c.type == sql_type::timestamp; }))
        fail_at(at, "A table can only have one timestamp column. Because table '" + t.name +
                        "' already has one, the column '" + col.name + "' cannot be added.");
      col.nullable = false;
    }
    // The column is added before its constraints are read. c is re-taken by index on each pass
    // instead of being held across the loop.
    t.columns.push_back(col);  // constraints below may refer to it
    size_t col_idx = t.columns.size() - 1;
    for (;;) {
      column_def& c = t.columns[col_idx];
      const token& tok = in_.peek();
      if (tok.is_word("collate")) {
        in_.next();
        if (!is_char_type(c.type) && c.type != sql_type::nchar && c.type != sql_type::nvarchar &&
            c.type != sql_type::ntext)
          fail_at(tok, std::string("Expression type ") + type_name(c.type) + " is invalid for COLLATE clause.");
        c.collation = expect_name("a collation name");
      } else if (tok.is_word("identity")) {
        in_.next();
        if (c.type != sql_type::int_ && c.type != sql_type::bigint && c.type != sql_type::smallint &&
            c.type != sql_type::tinyint &&
            !((c.type == sql_type::decimal || c.type == sql_type::numeric) && c.scale == 0))
          fail_at(
              tok,
              "Identity column '" + c.name +
                  "' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0.");
        c.identity = true;
        // IDENTITY makes the column NOT NULL unless NULL or NOT NULL came earlier; a NULL after
        // IDENTITY fails. Without parentheses, seed and increment keep column_def's defaults.
        if (!explicit_null) c.nullable = false;
        if (in_.accept_punct('(')) {
          // Both numbers may be signed, e.g. IDENTITY(-5, -1).
          c.seed = signed_integer();
          expect_punct(',');
          c.increment = signed_integer();
          expect_punct(')');
        }
      } else if (tok.is_word("not") && in_.peek(1).is_word("null")) {
        in_.next();
        in_.next();
        c.nullable = false;
        explicit_null = true;
      } else if (tok.is_word("not") && in_.peek(1).is_word("for")) {
        in_.next();
        in_.next();
        expect_word("replication");
      } else if (tok.is_word("null")) {
        in_.next();
        if (c.identity) fail_at(tok, "an identity column cannot allow NULL");
        c.nullable = true;
        explicit_null = true;
      } else if (tok.is_word("sparse")) {
        in_.next();
        c.sparse = true;
      } else if (tok.is_word("column_set")) {
        // COLUMN_SET FOR ALL_SPARSE_COLUMNS, on an xml column.
        in_.next();
        expect_word("for");
        expect_word("all_sparse_columns");
        if (c.type != sql_type::xml) fail_at(tok, "A column set must be of type xml.");
        c.column_set = true;
      } else if (tok.is_word("masked")) {
        // MASKED WITH (FUNCTION = 'default()')
        in_.next();
        expect_word("with");
        expect_punct('(');
        expect_word("function");
        expect_punct('=');
        if (in_.peek().kind != token::string) fail("expected the masking function as a string near " + near());
        c.masking_function = in_.next().text;
        expect_punct(')');
      } else if (tok.is_word("rowguidcol") || tok.is_word("filestream")) {
        in_.next();
      } else if (tok.is_word("persisted") && c.is_computed()) {
        in_.next();
        c.persisted = true;
      } else if (tok.is_word("hidden")) {
        in_.next();
        c.hidden = true;
      } else if (tok.is_word("generated") && in_.peek(1).is_word("always")) {
        // GENERATED ALWAYS AS ROW START | END [HIDDEN]: the period of a system-versioned table.
        in_.next();
        in_.next();
        expect_word("as");
        expect_word("row");
        if (!in_.accept_word("start")) expect_word("end");
        // ROW START stores 1 and ROW END 2; add_row uses this to fill the period values.
        c.generated_always = toks_[in_.position() - 1].is_word("start") ? 1 : 2;
      } else if (tok.is_word("constraint") || tok.is_word("default") || tok.is_word("primary") ||
                 tok.is_word("unique") || tok.is_word("references") || tok.is_word("foreign") || tok.is_word("check")) {
        std::string name;
        if (in_.accept_word("constraint")) name = expect_name("a constraint name");
        const token& kind = in_.peek();
        if (kind.is_word("default")) {
          in_.next();
          if (c.identity) fail_at(kind, "Defaults cannot be created on columns with an IDENTITY attribute.");
          read_default(c);
          c.default_name = name.empty() ? system_constraint_name("DF", t.name, c.name, t.owner) : name;
          c.default_system_named = name.empty();
          // WITH VALUES after a column default is recorded for ALTER TABLE ... ADD, which then
          // fills existing rows with the default.
          if (in_.accept_word("with")) {
            expect_word("values");
            with_values_ = true;
          }
        } else if (kind.is_word("primary") || kind.is_word("unique")) {
          // read_key gets a copy of the column; only its name is used, for the one-column key.
          column_def copy = c;
          read_key(t, name, &copy);
        } else if (kind.is_word("references") || kind.is_word("foreign")) {
          if (in_.accept_word("foreign")) expect_word("key");
          read_references(name, {c.name});
        } else if (kind.is_word("check")) {
          read_check(t, name, c.name);
        } else {
          fail("expected a constraint near " + near());
        }
      } else {
        break;
      }
    }
    // A column ends at ',' or ')' in CREATE TABLE, and with its statement in ALTER TABLE ... ADD.
    const token& end = in_.peek();
    // Any other token here means the column's options did not parse, e.g. a misspelt keyword.
    if (!end.is_punct(',') && !end.is_punct(')') && !end.is_punct(';') && !starts_statement(end))
      fail("Incorrect syntax near " + near() + " in the definition of column '" + t.columns[col_idx].name + "'");
  }

  // name AS expression [PERSISTED] ...: the expression as written (evaluated for every row) and as
  // SQL Server re-prints it; the column's type is the expression's.
  void read_computed(const table_def& t, column_def& col) {
    // The expression ends at a ',' or ')' at depth 0, or at PERSISTED, a constraint keyword, NOT
    // NULL or a statement start. It is reprinted for the catalogue text and type, and its raw
    // source is kept for evaluation on insert.
    size_t from = in_.position();
    int depth = 0;
    while (!in_.at_end()) {
      const token& tk = in_.peek();
      if (tk.kind == token::go) break;
      if (depth == 0 && (tk.is_punct(',') || tk.is_punct(')') || tk.is_word("persisted") || tk.is_word("constraint") ||
                         tk.is_word("primary") || tk.is_word("unique") || tk.is_word("check") ||
                         (tk.is_word("not") && in_.peek(1).is_word("null")) || starts_statement(tk)))
        break;
      if (tk.is_punct('(')) ++depth;
      if (tk.is_punct(')')) --depth;
      in_.next();
    }
    size_t to = in_.position();
    if (to == from) fail("expected an expression for computed column '" + col.name + "'");
    reprinted r = reprint(from, to, t);
    col.type = r.type.type;
    col.length = r.type.length;
    col.precision = r.type.precision;
    col.scale = r.type.scale;
    col.collation = r.type.collation;
    // A bit result is given length 1.
    if (col.type == sql_type::bit) col.length = 1;
    col.computed_definition = r.text;
    col.computed_source = std::string(source_.substr(toks_[from].begin, toks_[to].begin - toks_[from].begin));
  }

  int64_t signed_integer() {
    bool negative = in_.accept_punct('-');
    if (!negative) in_.accept_punct('+');
    if (in_.peek().kind != token::number) fail("expected a number near " + near());
    long long v = std::atoll(in_.next().text.c_str());
    return negative ? -v : v;
  }

  // Index names must be unique per table, compared without case; a second clustered index fails.
  void read_create_index(bool unique, bool clustered, bool columnstore) {
    const token& at = in_.peek();
    index_def idx;
    idx.name = expect_name("an index name");
    idx.unique = unique;
    idx.clustered = clustered;
    if (columnstore) idx.storage = index_storage::columnstore;
    expect_word("on");
    table_def* t = read_table_ref(true);
    for (const auto& existing : t->indexes)
      if (iequal(existing.name, idx.name))
        fail_at(at, "The operation failed because an index or statistics with name '" + idx.name +
                        "' already exists on table '" + t->name + "'.");
    if (clustered && has_clustered(*t))
      fail_at(at, "Cannot create more than one clustered index on table '" + t->name + "'.");
    // A clustered columnstore index takes every column of the table as a non-key column and reads
    // no column list.
    if (columnstore && clustered) {
      // A clustered columnstore index holds every column, none of them a key.
      for (const auto& c : t->columns) idx.columns.push_back(index_column{c.name, false, false});
      t->indexes.push_back(idx);
      if (!starts_statement(in_.peek()) && !in_.peek().is_punct(';')) skip_statement();
      return;
    }
    idx.columns = read_index_columns(*t);
    // Included columns follow the key columns and are marked included.
    if (in_.accept_word("include")) {
      const token& include_at = in_.peek();
      for (const auto& name : read_column_names()) {
        int col = t->find_column(name);
        if (col < 0) fail_at(include_at, "Column name '" + name + "' does not exist in the target table or view.");
        index_column ic;
        ic.name = t->columns[col].name;
        ic.included = true;
        idx.columns.push_back(ic);
      }
    }
    // The filter stops at WITH, ON, ';' or a statement start, and is reprinted over the table like
    // a CHECK.
    if (in_.accept_word("where")) {
      // The filter runs to WITH, ON (filegroup) or the end of the statement.
      size_t from = in_.position();
      while (!in_.at_end() && !starts_statement(in_.peek()) && !in_.peek().is_punct(';') &&
             !in_.peek().is_word("with") && !in_.peek().is_word("on"))
        in_.next();
      idx.filter = reprint(from, in_.position(), *t).text;
    }
    t->indexes.push_back(idx);
    // WITH (...), ON filegroup: the rest of the statement is skipped.
    if (!starts_statement(in_.peek()) && !in_.peek().is_punct(';')) skip_statement();
  }

  // Only ALTER TABLE is read; other ALTER statements are skipped whole.
  void read_alter() {
    in_.next();
    if (!in_.accept_word("table")) {
      skip_statement();
      return;
    }
    const token& at = in_.peek();
    std::string owner, name;
    database_def* db = nullptr;
    table_def* t = read_table_ref(false, &owner, &name, &db);
    if (!t)
      fail_at(at, "Cannot find the object \"" + name + "\" because it does not exist or you do not have permissions.");
    // WITH CHECK or WITH NOCHECK applies to this statement only and is reset at the end.
    adding_nocheck_ = false;
    if (in_.accept_word("with")) {
      if (!in_.accept_word("check")) {
        expect_word("nocheck");
        adding_nocheck_ = true;
      }
    }
    // NOCHECK CONSTRAINT disables and CHECK CONSTRAINT enables CHECK and FOREIGN KEY constraints.
    // ALL acts on every one only as a plain word; as a quoted name it is a constraint name, and an
    // unknown name fails.
    if ((in_.peek().is_word("nocheck") || in_.peek().is_word("check")) && in_.peek(1).is_word("constraint")) {
      // [NO]CHECK CONSTRAINT ALL | name [, ...]: disables or enables CHECK and FOREIGN KEY constraints.
      bool disable = in_.next().is_word("nocheck");
      in_.next();
      do {
        const token& at_name = in_.peek();
        std::string name = expect_name("a constraint name");
        bool all = at_name.kind == token::word && iequal(name, "all");
        bool found = false;
        for (auto& c : t->checks)
          if (all || iequal(c.name, name)) c.disabled = disable, found = true;
        for (auto& fk : t->foreign_keys)
          if (all || iequal(fk.name, name)) fk.disabled = disable, found = true;
        if (!found && !all) fail_at(at_name, "Constraint '" + name + "' does not exist.");
      } while (in_.accept_punct(','));
      return;
    }
    // Other alterations (DROP, ALTER COLUMN, ...) are skipped.
    if (!in_.accept_word("add")) {  // DROP, ALTER COLUMN, ...
      if (!starts_statement(in_.peek())) skip_statement();
      return;
    }
    pending_fks_.clear();
    do {
      if (at_constraint_start()) {
        read_table_constraint(*t);
      } else {
        // read_column appends, so the new column is at the old column count.
        size_t before = t->columns.size();
        with_values_ = false;
        read_column(*t);
        column_def& col = t->columns[before];
        // Rows already there get the default when the column is NOT NULL or WITH VALUES says so;
        // otherwise NULL.
        for (auto& row : t->rows) {
          cell value;
          if (col.type == sql_type::timestamp)
            value = next_rowversion(*db);
          else if (col.has_default && (!col.nullable || with_values_))
            fill_default(col, value, at.line);
          if (value.null && !col.nullable)
            fail_at(at,
                    "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition "
                    "specified.");
          row.push_back(value);
        }
      }
    } while (in_.accept_punct(','));
    // Keys added in this statement are checked only after all its elements, and start disabled
    // under WITH NOCHECK.
    for (auto& pending : pending_fks_) {
      add_foreign_key(*db, *t, pending);
      t->foreign_keys.back().disabled = adding_nocheck_;
    }
    pending_fks_.clear();
    adding_nocheck_ = false;
  }

  // A value of a constant expression: its literal, and the type CAST, CONVERT, CHAR(), NCHAR() or
  // a function gave it (a sql_variant column keeps that type; an untyped constant gets the type
  // SQL Server gives constants).
  struct expr_value {
    // lit holds the value as text. typed and type record a type given by CAST, CONVERT, CHAR,
    // NCHAR, a function or a column, and store uses it for sql_variant columns.
    literal lit;
    bool typed = false;
    column_def type;
    bool max = false;  // a string or binary of a (max) type: not cut at 8000 bytes
  };

  // A negative length, i.e. a (max) or unlimited type, marks the value so that concatenation and
  // REPLICATE do not cut it.
  static expr_value typed_value(literal lit, const column_def& type) {
    expr_value v;
    v.lit = std::move(lit);
    v.typed = true;
    v.type = type;
    v.max = type.length < 0;
    return v;
  }

  // The value of a function without arguments, made anew for every call.
  expr_value call_function(const std::string& f, int line) {
    if (f == "getdate" || f == "getutcdate")
      return typed_value(literal{literal::string, now_text(f == "getutcdate", false), false},
                         make_type(sql_type::datetime));
    if (f == "sysdatetime" || f == "sysutcdatetime")
      return typed_value(literal{literal::string, now_text(f == "sysutcdatetime", false), false},
                         make_type(sql_type::datetime2, 0, 0, 7));
    if (f == "sysdatetimeoffset")
      return typed_value(literal{literal::string, now_text(false, true), false},
                         make_type(sql_type::datetimeoffset, 0, 0, 7));
    if (f == "newid") {
      // Version 4: random, with the version and variant bits set.
      uint64_t high = (guid_random_() & ~0xF000ULL) | 0x4000ULL;
      uint64_t low = (guid_random_() & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
      return typed_value(literal{literal::string, guid_text(high, low), false}, make_type(sql_type::uniqueidentifier));
    }
    if (f == "newsequentialid") {
      // Increasing from a random start, one apart per call.
      if (sequential_high_ == 0) {
        sequential_high_ = (guid_random_() >> 8) << 32;
        sequential_low_ = 0x8C00000000000000ULL | (guid_random_() & 0xFFFFFFFFFFFFULL);
      }
      ++sequential_high_;
      return typed_value(literal{literal::string, guid_text(sequential_high_, sequential_low_), false},
                         make_type(sql_type::uniqueidentifier));
    }
    // User-name functions always return the national string dbo as nvarchar(128).
    if (f == "user_name" || f == "suser_sname" || f == "suser_name" || f == "current_user")
      return typed_value(literal{literal::string, "dbo", true}, make_type(sql_type::nvarchar, 128));
    throw parse_failure{line, "function " + f + "() is not supported by the stand-in"};
  }

  // Stores `v` in a cell of `col`. Returns an error text as convert_literal does.
  std::optional<std::string> store(const column_def& col, const expr_value& v, cell& out) {
    // A sql_variant column keeps the type a typed value carries. Everything else, and NULL, is
    // converted to the column's type by convert_literal.
    if (col.type == sql_type::sql_variant && v.typed && v.lit.kind != literal::null_value)
      return convert_variant(v.type, v.lit, order_, out);
    return convert_literal(col, v.lit, order_, out);
  }

  // Fills `out` with the value of `col`'s default for a new row.
  void fill_default(const column_def& col, cell& out, int line) {
    // A default that failed to evaluate when read fails only now, when a row actually needs it.
    if (!col.default_error.empty())
      throw parse_failure{line, "the default of column '" + col.name + "' cannot be evaluated: " + col.default_error};
    expr_value v;
    v.lit = col.default_value;
    if (v.lit.kind == literal::function) v = call_function(v.lit.text, line);
    auto error = store(col, v, out);
    if (error) throw parse_failure{line, "default of column '" + col.name + "': " + *error};
  }

  // One value of a VALUES list: DEFAULT or a constant expression.
  expr_value read_value(bool& is_default) {
    // DEFAULT counts as the keyword only when ',' or ')' follows; otherwise it is read as part of
    // an expression.
    is_default = false;
    if (in_.peek().is_word("default") && (in_.peek(1).is_punct(',') || in_.peek(1).is_punct(')'))) {
      in_.next();
      is_default = true;
      return expr_value{};
    }
    return read_expr();
  }

  // A constant expression: constants, NULL, unary minus, + on strings and binary values, CAST,
  // CONVERT, CHAR, NCHAR, REPLICATE and functions without arguments (getdate(), newid(), ...).
  expr_value read_expr() {
    // + and - bind loosest and associate left. + goes to add, which joins strings and binary
    // values and passes numbers to arith; - goes straight to arith.
    expr_value left = read_term();
    while (in_.peek().is_punct('+') || in_.peek().is_punct('-')) {
      const token& op = in_.next();
      expr_value right = read_term();
      left = op.text == "+" ? add(left, right, op) : arith(left, right, op);
    }
    return left;
  }

  expr_value read_term() {
    expr_value left = read_unary();
    while (in_.peek().is_punct('*') || in_.peek().is_punct('/') || in_.peek().is_punct('%')) {
      const token& op = in_.next();
      expr_value right = read_unary();
      left = arith(left, right, op);
    }
    return left;
  }

  // Strings, binary values, NULL and function literals are not numbers here.
  static bool is_number(const literal& lit) {
    return lit.kind == literal::integer || lit.kind == literal::decimal || lit.kind == literal::floating;
  }

  // A decimal text as an integer times 10^-scale.
  static void scaled(const std::string& text, __int128& value, int& scale) {
    value = 0;
    scale = 0;
    bool negative = false, fraction = false;
    for (char c : text) {
      if (c == '-') negative = true;
      if (c == '.') fraction = true;
      if (c < '0' || c > '9') continue;
      value = value * 10 + (c - '0');
      if (fraction) ++scale;
    }
    if (negative) value = -value;
  }

  // Example: value -5, scale 3 gives digits "5", padded to "0005", then "0.005" and "-0.005".
  static std::string scaled_text(__int128 value, int scale) {
    bool negative = value < 0;
    unsigned __int128 v = negative ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    if (scale) digits.insert(digits.end() - scale, '.');
    return (negative ? "-" : "") + digits;
  }

  static __int128 pow10(int n) {
    __int128 v = 1;
    while (n-- > 0) v *= 10;
    return v;
  }

  // -, *, / and % of numbers (and + when add() finds numbers): integers as integers (division
  // truncates, as SQL Server's int division does), decimals exactly, floats as double.
  expr_value arith(expr_value a, expr_value b, const token& op) {
    if (a.lit.kind == literal::function) a = call_function(a.lit.text, op.line);
    if (b.lit.kind == literal::function) b = call_function(b.lit.text, op.line);
    if (a.lit.kind == literal::null_value || b.lit.kind == literal::null_value) return expr_value{};
    if (!is_number(a.lit) || !is_number(b.lit))
      fail_at(op, "Operand data type " + std::string(a.lit.kind == literal::string ? "varchar" : "varbinary") +
                      " is invalid for " + op.text + " operator.");
    char o = op.text[0];
    expr_value v;
    // Any floating operand makes the result a double printed with 17 significant digits; division
    // or modulo by zero fails.
    if (a.lit.kind == literal::floating || b.lit.kind == literal::floating) {
      double x = std::strtod(a.lit.text.c_str(), nullptr), y = std::strtod(b.lit.text.c_str(), nullptr);
      if ((o == '/' || o == '%') && y == 0) fail_at(op, "Divide by zero error encountered.");
      double r = o == '+' ? x + y : o == '-' ? x - y : o == '*' ? x * y : o == '/' ? x / y : std::fmod(x, y);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", r);
      v.lit = literal{literal::floating, buf, false};
      return v;
    }
    __int128 x, y;
    int sx, sy;
    scaled(a.lit.text, x, sx);
    scaled(b.lit.text, y, sy);
    bool integer = a.lit.kind == literal::integer && b.lit.kind == literal::integer;
    if ((o == '/' || o == '%') && y == 0) fail_at(op, "Divide by zero error encountered.");
    int scale = std::max(sx, sy);
    __int128 r;
    // Scales are aligned first. Example: 1.5 + 2.25 gives x = 15 scaled to 150, y = 225, sum 375
    // at scale 2, i.e. 3.75.
    if (o == '+' || o == '-' || o == '%') {
      x *= pow10(scale - sx);
      y *= pow10(scale - sy);
      r = o == '+' ? x + y : o == '-' ? x - y : x % y;
    } else if (o == '*') {
      r = x * y;
      scale = sx + sy;
    } else if (integer) {
      r = x / y;
      scale = 0;
    } else {
      scale = std::max(6, sx);  // decimal division keeps at least six decimals
      // Example: 1.0/3 gives x = 10, sx = 1, y = 3, sy = 0 and scale 6, so r = 10 * 10^5 / 3 =
      // 333333, i.e. 0.333333.
      r = x * pow10(scale - sx + sy) / y;
    }
    v.lit = literal{integer ? literal::integer : literal::decimal, scaled_text(r, scale), false};
    if (integer) v.lit.text = scaled_text(r, 0);
    return v;
  }

  // The text of a value for comparisons and string functions.
  static std::string text_of(const expr_value& v) { return v.lit.text; }

  // Compares two values: numbers as numbers, anything else as text without case, trailing
  // blanks ignored. NULL on either side gives nullopt.
  std::optional<int> compare(const expr_value& a, const expr_value& b) {
    // NULL on either side gives nullopt, which the callers treat as unknown.
    if (a.lit.kind == literal::null_value || b.lit.kind == literal::null_value) return std::nullopt;
    if (is_number(a.lit) && is_number(b.lit)) {
      long double x = std::strtold(a.lit.text.c_str(), nullptr), y = std::strtold(b.lit.text.c_str(), nullptr);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    // Text comparison lower-cases ASCII letters and drops trailing spaces, so 'abc ' equals 'ABC'.
    std::string x = lower_ascii(text_of(a)), y = lower_ascii(text_of(b));
    while (!x.empty() && x.back() == ' ') x.pop_back();
    while (!y.empty() && y.back() == ' ') y.pop_back();
    return x < y ? -1 : x > y ? 1 : 0;
  }

  // A condition of CASE WHEN: comparisons, IS [NOT] NULL, [NOT] LIKE, NOT, AND, OR and
  // parentheses. Unknown (NULL) is nullopt.
  std::optional<bool> read_condition() {
    // Three-valued OR: true if either side is true, false only if both are known false, otherwise
    // unknown.
    std::optional<bool> left = read_conjunction();
    while (in_.accept_word("or")) {
      std::optional<bool> right = read_conjunction();
      if ((left && *left) || (right && *right))
        left = true;
      else if (left && right)
        left = false;
      else
        left = std::nullopt;
    }
    return left;
  }

  // Three-valued AND: false if either side is false, true only if both are true, otherwise
  // unknown.
  std::optional<bool> read_conjunction() {
    std::optional<bool> left = read_predicate();
    while (in_.accept_word("and")) {
      std::optional<bool> right = read_predicate();
      if ((left && !*left) || (right && !*right))
        left = false;
      else if (left && right)
        left = true;
      else
        left = std::nullopt;
    }
    return left;
  }

  std::optional<bool> read_predicate() {
    // NOT of unknown stays unknown.
    if (in_.accept_word("not")) {
      auto v = read_predicate();
      return v ? std::optional<bool>(!*v) : std::nullopt;
    }
    // A '(' may open a condition or an expression such as (1+2) > 3. A condition is tried first
    // and accepted only if its ')' is followed by THEN, AND, OR or ')'; any other outcome,
    // including a parse failure, rewinds and re-reads it as an expression.
    if (in_.peek().is_punct('(')) {
      // A parenthesised condition, or an expression that starts with a parenthesis.
      size_t save = in_.position();
      in_.next();
      try {
        auto v = read_condition();
        if (in_.accept_punct(')') && (in_.peek().is_word("then") || in_.peek().is_word("and") ||
                                      in_.peek().is_word("or") || in_.peek().is_punct(')')))
          return v;
      } catch (const parse_failure&) {
      }
      in_.seek(save);
    }
    expr_value left = read_expr();
    if (in_.accept_word("is")) {
      bool negated = in_.accept_word("not");
      expect_word("null");
      return (left.lit.kind == literal::null_value) != negated;
    }
    bool negated = in_.accept_word("not");
    // like_match takes the pattern first and the text second; NULL on either side is unknown.
    if (in_.accept_word("like")) {
      expr_value pattern = read_expr();
      if (left.lit.kind == literal::null_value || pattern.lit.kind == literal::null_value) return std::nullopt;
      return like_match(text_of(pattern), text_of(left)) != negated;
    }
    if (negated) fail("expected LIKE near " + near());
    // Any token is taken as the operator; one that is not a comparison fails only after the right
    // side has been read.
    const token& op = in_.next();
    expr_value right = read_expr();
    auto cmp = compare(left, right);
    if (!cmp) return std::nullopt;
    if (op.text == "=") return *cmp == 0;
    if (op.text == "<>" || op.text == "!=") return *cmp != 0;
    if (op.text == "<") return *cmp < 0;
    if (op.text == ">") return *cmp > 0;
    if (op.text == "<=") return *cmp <= 0;
    if (op.text == ">=") return *cmp >= 0;
    fail_at(op, "Incorrect syntax near '" + op.text + "'");
  }

  // CASE [value] WHEN ... THEN ... [ELSE ...] END, after CASE.
  expr_value read_case() {
    // Every branch is parsed even after a match, so the reader ends past END. The first match
    // wins, ELSE applies only when nothing matched, and with no match and no ELSE the result is
    // NULL.
    std::optional<expr_value> subject;
    if (!in_.peek().is_word("when")) subject = read_expr();
    std::optional<expr_value> result;
    while (in_.accept_word("when")) {
      bool hit;
      if (subject) {
        expr_value candidate = read_expr();
        auto cmp = compare(*subject, candidate);
        hit = cmp && *cmp == 0;
      } else {
        auto c = read_condition();
        hit = c && *c;
      }
      expect_word("then");
      expr_value value = read_expr();
      if (hit && !result) result = value;
    }
    if (in_.accept_word("else")) {
      expr_value value = read_expr();
      if (!result) result = value;
    }
    expect_word("end");
    return result.value_or(expr_value{});
  }

  // The value of column `name` of the row being computed.
  expr_value column_value(const token& name) {
    int idx = row_table_->find_column(name.text);
    if (idx < 0) fail_at(name, "Invalid column name '" + name.text + "'.");
    const column_def& col = row_table_->columns[idx];
    const cell& value = (*row_)[idx];
    if (value.null) return typed_value(literal{}, col);
    return typed_value(literal_of(col, value), col);
  }

  // Functions of one or more arguments for computed columns: len, upper, lower, ltrim, rtrim,
  // isnull, coalesce, abs, left, right, substring, datepart, year, month and day.
  std::optional<expr_value> call_with_arguments(const token& name) {
    static const char* const known[] = {"len",  "upper", "lower",     "ltrim",    "rtrim", "isnull", "coalesce", "abs",
                                        "left", "right", "substring", "datepart", "year",  "month",  "day"};
    std::string f = lower_ascii(name.text);
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return f == k; })) return std::nullopt;
    in_.next();
    in_.next();
    std::vector<expr_value> args;
    std::string part;
    // DATEPART's first argument is a part name such as hour or mi, read as a name before the date
    // expression.
    if (f == "datepart") {
      part = lower_ascii(expect_name("a date part"));
      expect_punct(',');
    }
    do {
      args.push_back(read_expr());
      if (args.back().lit.kind == literal::function) args.back() = call_function(args.back().lit.text, name.line);
    } while (in_.accept_punct(','));
    expect_punct(')');
    auto need = [&](size_t n) {
      if (args.size() != n) fail_at(name, "The " + f + " function requires " + std::to_string(n) + " argument(s).");
    };
    expr_value v;
    // ISNULL needs exactly two arguments and COALESCE any number. The first non-NULL argument
    // wins; when all are NULL the last one is returned.
    if (f == "isnull" || f == "coalesce") {
      if (f == "isnull") need(2);
      for (const auto& a : args)
        if (a.lit.kind != literal::null_value) return a;
      return args.back();
    }
    const expr_value& a = args[0];
    // For every other function a NULL first argument gives NULL.
    if (a.lit.kind == literal::null_value) return expr_value{};
    if (f == "len") {
      need(1);
      // Trailing spaces are not counted, and units follow text_units. LEN('ab  ') gives 2.
      std::string text = text_of(a);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      v.lit = literal{literal::integer, std::to_string(text_units(text, a.lit.national)), false};
      return v;
    }
    if (f == "upper" || f == "lower" || f == "ltrim" || f == "rtrim") {
      need(1);
      v = a;
      std::string& text = v.lit.text;
      // Only ASCII letters change case.
      if (f == "upper")
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (f == "lower") text = lower_ascii(text);
      if (f == "ltrim")
        text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
      if (f == "rtrim")
        while (!text.empty() && text.back() == ' ') text.pop_back();
      // A char or nchar result becomes varchar or nvarchar, since trimming may change its length.
      if (v.typed && (v.type.type == sql_type::char_ || v.type.type == sql_type::nchar))
        v.type.type = v.type.type == sql_type::char_ ? sql_type::varchar : sql_type::nvarchar;
      return v;
    }
    if (f == "abs") {
      need(1);
      v = a;
      // ABS removes a leading '-' from the text and keeps the literal's kind.
      if (!v.lit.text.empty() && v.lit.text[0] == '-') v.lit.text.erase(0, 1);
      return v;
    }
    if (f == "left" || f == "right" || f == "substring") {
      need(f == "substring" ? 3 : 2);
      std::optional<int64_t> first = integer_arg(args[1], name);
      std::optional<int64_t> count = f == "substring" ? integer_arg(args[2], name) : first;
      if (!first || !count) return expr_value{};
      std::string text = text_of(a);
      size_t units = text_units(text, a.lit.national);
      // Example: RIGHT('hello',2) gives start 4, end 6. out is cut to 5 units, "hello", and prefix
      // to 3, "hel", so the result is "lo". SUBSTRING('hello',0,3) clamps start to 1 and yields
      // "he".
      int64_t start = f == "left" ? 1 : f == "right" ? static_cast<int64_t>(units) - *count + 1 : *first;
      int64_t end = start + *count;  // exclusive, 1-based
      start = std::max<int64_t>(start, 1);
      std::string out = text;
      cut_text(out, static_cast<size_t>(std::max<int64_t>(end - 1, 0)), a.lit.national);
      std::string prefix = text;
      cut_text(prefix, static_cast<size_t>(start - 1), a.lit.national);
      v = a;
      v.lit.text = out.size() > prefix.size() ? out.substr(prefix.size()) : "";
      return v;
    }
    // Date parts: the argument read as datetime2(7).
    column_def moment = make_type(sql_type::datetime2, 0, 0, 7);
    cell c;
    if (auto error = convert_literal(moment, a.lit, order_, c)) fail_at(name, *error);
    int64_t y;
    unsigned m, d;
    civil_from_days(c.i, y, m, d);
    if (f != "datepart") part = f;
    int64_t seconds = c.t / 10000000;
    int64_t result;
    if (part == "year" || part == "yy" || part == "yyyy")
      result = y;
    else if (part == "quarter" || part == "qq" || part == "q")
      result = (m + 2) / 3;
    else if (part == "month" || part == "mm" || part == "m")
      result = m;
    else if (part == "day" || part == "dd" || part == "d")
      result = d;
    else if (part == "dayofyear" || part == "dy" || part == "y")
      result = c.i - days_from_civil(y, 1, 1) + 1;
    else if (part == "weekday" || part == "dw")
      result = (c.i + 1) % 7 + 1;  // 0001-01-01 was a Monday; Sunday is 1
    else if (part == "hour" || part == "hh")
      result = seconds / 3600;
    else if (part == "minute" || part == "mi" || part == "n")
      result = seconds / 60 % 60;
    else if (part == "second" || part == "ss" || part == "s")
      result = seconds % 60;
    else if (part == "millisecond" || part == "ms")
      result = c.t / 10000 % 1000;
    else
      fail_at(name, "'" + part + "' is not a recognized datepart option.");
    v.lit = literal{literal::integer, std::to_string(result), false};
    return v;
  }

  // Signs apply to the literal's text, and two minuses cancel: -(-5) gives 5. Plus leaves the text
  // as it is; a non-numeric operand fails with its type name.
  expr_value read_unary() {
    const token& t = in_.peek();
    if (!t.is_punct('-') && !t.is_punct('+')) return read_primary();
    in_.next();
    expr_value v = read_unary();
    if (v.lit.kind == literal::function) v = call_function(v.lit.text, t.line);
    const literal::kind_t k = v.lit.kind;
    if (k == literal::null_value) return v;
    if (k != literal::integer && k != literal::decimal && k != literal::floating) {
      std::string type = v.typed                ? type_name(v.type.type)
                         : k == literal::binary ? "varbinary"
                         : v.lit.national       ? "nvarchar"
                                                : "varchar";
      fail_at(t, "Operand data type " + type + " is invalid for " + (t.text == "-" ? "minus" : "plus") + " operator.");
    }
    if (t.text == "-") {
      std::string& text = v.lit.text;
      if (!text.empty() && text[0] == '-')
        text.erase(0, 1);
      else
        text.insert(0, "-");
    }
    return v;
  }

  expr_value read_primary() {
    const token& t = in_.peek();
    expr_value v;
    if (t.is_punct('(')) {
      in_.next();
      v = read_expr();
      expect_punct(')');
      return v;
    }
    if (t.kind == token::number) {
      v.lit = number_literal(in_.next().text);
      return v;
    }
    if (t.kind == token::string) {
      in_.next();
      v.lit = literal{literal::string, t.text, t.national};
      // A string constant longer than 8000 bytes is of a (max) type.
      v.max = text_units(t.text, t.national) > (t.national ? 4000u : 8000u);
      return v;
    }
    if (t.kind == token::binary) {
      in_.next();
      v.lit = literal{literal::binary, t.text, false};
      v.max = t.text.size() > 8000;
      return v;
    }
    if (t.is_word("null")) {
      in_.next();
      return v;
    }
    if (t.is_word("current_timestamp")) {
      in_.next();
      // CURRENT_TIMESTAMP becomes a getdate function literal, resolved when the value is stored.
      v.lit = literal{literal::function, "getdate", false};
      return v;
    }
    if (t.is_word("user") || t.is_word("current_user") || t.is_word("session_user") || t.is_word("system_user")) {
      in_.next();
      v.lit = literal{literal::function, t.is_word("system_user") ? "suser_sname" : "user_name", false};
      return v;
    }
    if (t.is_word("case")) {
      in_.next();
      return read_case();
    }
    // With a row in reach, named functions that take arguments are tried first. Any other name not
    // followed by '(' is a column of that row.
    if (row_ && t.kind == token::word && in_.peek(1).is_punct('(') && !t.is_word("cast") && !t.is_word("convert") &&
        !t.is_word("char") && !t.is_word("nchar") && !t.is_word("replicate")) {
      if (auto result = call_with_arguments(t)) return *result;
    }
    if (row_ && t.is_name() && !(t.kind == token::word && in_.peek(1).is_punct('('))) return column_value(in_.next());
    bool call = t.kind == token::word && in_.peek(1).is_punct('(');
    if (call && t.is_word("cast")) {
      in_.next();
      in_.next();
      expr_value inner = read_expr();
      expect_word("as");
      column_def type = read_cast_type();
      expect_punct(')');
      return cast_to(inner, type, 0, t);
    }
    if (call && t.is_word("convert")) {
      in_.next();
      in_.next();
      column_def type = read_cast_type();
      expect_punct(',');
      expr_value inner = read_expr();
      int64_t style = 0;
      if (in_.accept_punct(',')) {
        const token& at = in_.peek();
        // The style is any integer expression; NULL gives 0.
        style = integer_arg(read_expr(), at).value_or(0);
      }
      expect_punct(')');
      return cast_to(inner, type, style, t);
    }
    if (call && (t.is_word("char") || t.is_word("nchar"))) {
      in_.next();
      in_.next();
      const token& at = in_.peek();
      std::optional<int64_t> code = integer_arg(read_expr(), at);
      expect_punct(')');
      if (t.is_word("char")) {
        // A byte of the code page; NULL outside 0-255.
        if (!code || *code < 0 || *code > 255) return typed_value(literal{}, make_type(sql_type::char_, 1));
        return typed_value(literal{literal::string, cp1252_to_utf8(std::string(1, static_cast<char>(*code))), false},
                           make_type(sql_type::char_, 1));
      }
      // One UTF-16 unit, surrogates included. Above 0xFFFF the result is NULL: the collation
      // has no supplementary-character support.
      if (!code || *code < 0 || *code > 0xFFFF) return typed_value(literal{}, make_type(sql_type::nchar, 1));
      std::string text;
      append_utf8(text, static_cast<char32_t>(*code));
      return typed_value(literal{literal::string, text, true}, make_type(sql_type::nchar, 1));
    }
    if (call && t.is_word("replicate")) {
      in_.next();
      in_.next();
      expr_value text = read_expr();
      expect_punct(',');
      const token& at = in_.peek();
      std::optional<int64_t> count = integer_arg(read_expr(), at);
      expect_punct(')');
      return replicate(text, count, t);
    }
    // Any other word followed directly by ( ) becomes a function literal; call_function resolves
    // it, or fails, when the value is needed.
    if (call && in_.peek(2).is_punct(')')) {
      in_.next();
      in_.next();
      in_.next();
      v.lit = literal{literal::function, lower_ascii(t.text), false};
      return v;
    }
    // Reached for a name outside a computed column, or a call with arguments that none of the
    // forms above read.
    fail("Incorrect syntax near " + near() + ": only constants can be inserted");
  }

  // The type of CAST and CONVERT: without a length, the char and binary types are 30 long.
  column_def read_cast_type() {
    // A size was written when read_type's last token was ')'. varchar(max) also ends there and
    // keeps length -1.
    column_def type;
    read_type(type);
    bool sized = toks_[in_.position() - 1].is_punct(')');
    bool lengthy = type.type == sql_type::char_ || type.type == sql_type::varchar || type.type == sql_type::nchar ||
                   type.type == sql_type::nvarchar || type.type == sql_type::binary || type.type == sql_type::varbinary;
    if (lengthy && !sized) type.length = 30;
    return type;
  }

  // An integer argument: a number, a numeric string, or a binary constant read as a big-endian
  // integer (NCHAR(0xD83D)). NULL gives nullopt.
  std::optional<int64_t> integer_arg(const expr_value& v, const token& at) {
    // A binary value is read big-endian from its last 8 bytes. Up to 4 bytes it is sign-extended
    // as an int32, so 0xFFFFFFFF gives -1 and 0xD83D gives 55357.
    const literal& lit = v.lit;
    switch (lit.kind) {
      case literal::null_value: return std::nullopt;
      case literal::binary: {
        uint64_t n = 0;
        for (size_t k = lit.text.size() > 8 ? lit.text.size() - 8 : 0; k < lit.text.size(); ++k)
          n = (n << 8) | static_cast<unsigned char>(lit.text[k]);
        return static_cast<int64_t>(lit.text.size() <= 4 ? static_cast<int32_t>(n) : static_cast<int64_t>(n));
      }
      case literal::function: fail_at(at, "an integer is expected here, not " + lit.text + "()");
      default: break;
    }
    cell c;
    // Numbers and numeric strings go through conversion to bigint; a failing conversion fails here
    // with its message.
    auto error = convert_literal(make_type(sql_type::bigint, 8), lit, order_, c);
    if (error) fail_at(at, *error);
    return c.i;
  }

  // + of two values: strings (the result is nvarchar if either is) or binary values. Without a
  // (max) operand the result is cut at 8000 bytes, as SQL Server cuts it.
  expr_value add(const expr_value& a, const expr_value& b, const token& op) {
    // NULL on either side gives NULL; the result is (max) when either operand is.
    if (a.lit.kind == literal::null_value || b.lit.kind == literal::null_value) return expr_value{};
    expr_value v;
    v.max = a.max || b.max;
    if (a.lit.kind == literal::string && b.lit.kind == literal::string) {
      bool national = a.lit.national || b.lit.national;
      // When only one side is national, the varchar side first passes through the code page, so
      // characters the code page lacks are already '?'. The result is cut at 4000 units for
      // nvarchar or 8000 otherwise.
      std::string left = national && !a.lit.national ? through_code_page(a.lit.text) : a.lit.text;
      std::string right = national && !b.lit.national ? through_code_page(b.lit.text) : b.lit.text;
      v.lit = literal{literal::string, left + right, national};
      if (!v.max) cut_text(v.lit.text, national ? 4000 : 8000, national);
      return v;
    }
    // Numbers are added by arith; mixing a string with a number fails below.
    if (is_number(a.lit) && is_number(b.lit)) return arith(a, b, op);
    if (a.lit.kind == literal::binary && b.lit.kind == literal::binary) {
      v.lit = literal{literal::binary, a.lit.text + b.lit.text, false};
      if (!v.max && v.lit.text.size() > 8000) v.lit.text.resize(8000);
      return v;
    }
    fail_at(op, "the stand-in adds strings to strings and binary values to binary values only");
  }

  // REPLICATE: NULL for a negative count; without a (max) argument the result stops at 8000 bytes.
  expr_value replicate(const expr_value& text, std::optional<int64_t> count, const token& at) {
    expr_value v;
    if (text.lit.kind == literal::null_value || !count || *count < 0) return v;
    v.max = text.max;
    // A (max) value holds at most 2 GB.
    auto too_long = [&](uint64_t bytes, uint64_t copies) {
      if (bytes > 0 && copies > 2147483647ULL / bytes) fail_at(at, "REPLICATE would make a value of more than 2 GB");
    };
    // Without (max) the copies are capped just past 8000 bytes and then cut. Example: a 3-byte
    // piece repeated 10000 times gives 2667 copies, 8001 bytes, cut to 8000.
    if (text.lit.kind == literal::binary) {
      const std::string& piece = text.lit.text;
      uint64_t copies = piece.empty() ? 0 : static_cast<uint64_t>(*count);
      if (!v.max) copies = std::min<uint64_t>(copies, 8000 / std::max<size_t>(piece.size(), 1) + 1);
      too_long(piece.size(), copies);
      v.lit = literal{literal::binary, "", false};
      for (uint64_t k = 0; k < copies; ++k) v.lit.text += piece;
      if (!v.max && v.lit.text.size() > 8000) v.lit.text.resize(8000);
      return v;
    }
    literal piece = text.lit;
    // A number repeats as its text, so REPLICATE(12,3) gives '121212'.
    if (piece.kind == literal::integer || piece.kind == literal::decimal || piece.kind == literal::floating)
      piece = literal{literal::string, piece.text, false};  // a number repeats as its text
    if (piece.kind != literal::string)
      fail_at(at, "Argument data type is invalid for argument 1 of replicate function.");
    size_t units = text_units(piece.text, piece.national);
    size_t limit = v.max ? SIZE_MAX : piece.national ? 4000 : 8000;
    uint64_t copies = static_cast<uint64_t>(*count);
    // An empty string repeats to an empty string whatever the count.
    if (units == 0) copies = 0;
    if (!v.max) copies = std::min<uint64_t>(copies, limit / units + 1);
    too_long(piece.text.size(), copies);
    v.lit = literal{literal::string, "", piece.national};
    v.lit.text.reserve(piece.text.size() * copies);
    for (uint64_t k = 0; k < copies; ++k) v.lit.text += piece.text;
    if (!v.max) cut_text(v.lit.text, limit, piece.national);
    return v;
  }

  // CAST and CONVERT. Char and binary targets cut silently and pad char(n) and binary(n); style 1
  // reads and writes hexadecimal text with 0x, style 2 without. Other targets convert as an
  // INSERT into a column of the type would.
  expr_value cast_to(expr_value v, const column_def& type, int64_t style, const token& at) {
    // A sql_variant target keeps the value with its existing type.
    if (v.lit.kind == literal::function) v = call_function(v.lit.text, at.line);
    if (type.type == sql_type::sql_variant) return v;
    column_def target = type;
    // text, ntext, xml and image are treated as unlimited, and timestamp as binary(8).
    if (target.type == sql_type::text || target.type == sql_type::ntext || target.type == sql_type::xml)
      target.length = -1;
    if (target.type == sql_type::image) target.length = -1;
    if (target.type == sql_type::timestamp) target = make_type(sql_type::binary, 8);
    // NULL converts to a NULL typed with the target.
    if (v.lit.kind == literal::null_value) return typed_value(literal{}, target);
    const literal& lit = v.lit;
    const bool national_target = is_nchar_type(target.type);
    if (is_char_type(target.type) || national_target) {
      std::string text;
      if (lit.kind == literal::binary) {
        // Style 1 writes 0x plus hex digits and style 2 the digits alone. Otherwise nvarchar reads
        // the bytes as UTF-16LE and varchar as code-page bytes.
        if (style == 1 || style == 2) {
          text = (style == 1 ? "0x" : "") + hex_text(lit.text);
        } else if (national_target) {
          cell bytes;  // the bytes are UTF-16LE text; an odd last byte is dropped
          bytes.null = false;
          bytes.s = lit.text.substr(0, lit.text.size() & ~size_t{1});
          text = literal_of(make_type(sql_type::nvarchar, -1), bytes).text;
        } else {
          text = cp1252_to_utf8(lit.text);
        }
      } else {
        text = lit.text;
        if (lit.kind != literal::string) {
          // Numbers lose a leading '+' in their text.
          if (!text.empty() && text[0] == '+') text.erase(0, 1);
        } else if (national_target && !lit.national) {
          text = through_code_page(text);
        }
      }
      // Char targets cut to their length, and char(n) and nchar(n) pad with spaces. CAST('abc' AS
      // char(5)) gives 'abc  ', and CAST('abcdef' AS varchar(3)) gives 'abc'.
      if (target.length >= 0) {
        cut_text(text, static_cast<size_t>(target.length), national_target);
        if (target.type == sql_type::char_ || target.type == sql_type::nchar)
          text.append(static_cast<size_t>(target.length) - text_units(text, national_target), ' ');
      }
      return typed_value(literal{literal::string, text, national_target}, target);
    }
    if (is_binary_type(target.type)) {
      std::string bytes;
      bool from_integer = false;
      if (lit.kind == literal::binary) {
        bytes = lit.text;
      } else if (lit.kind == literal::string && (style == 1 || style == 2)) {
        // Hexadecimal text: style 1 with 0x in front, style 2 without; an even number of digits.
        const std::string& hex = lit.text;
        auto digit = [](char c) {
          return c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
        };
        bool prefixed = hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X');
        bool ok = prefixed == (style == 1) && hex.size() % 2 == 0;
        for (size_t k = prefixed ? 2 : 0; ok && k < hex.size(); k += 2) {
          int hi = digit(hex[k]), lo = digit(hex[k + 1]);
          ok = hi >= 0 && lo >= 0;
          bytes += static_cast<char>(hi * 16 + lo);
        }
        if (!ok)
          fail_at(at, "Error converting data type " + std::string(lit.national ? "nvarchar" : "varchar") + " to " +
                          type_name(target.type) + ".");
      } else if (lit.kind == literal::string) {
        // Without a style a string becomes its code-page bytes, or UTF-16LE for a national string.
        bytes = lit.national ? utf8_to_utf16le(lit.text) : utf8_to_cp1252(lit.text);
      } else if (lit.kind == literal::integer) {
        // An int is its four bytes, big-endian (a bigint constant its eight).
        cell c;
        if (convert_literal(make_type(sql_type::bigint, 8), lit, order_, c))
          fail_at(at, "Arithmetic overflow error converting expression to data type bigint.");
        // The integer is written big-endian in 4 bytes when it fits an int32, else 8. CAST(1 AS
        // binary(2)) keeps the low bytes 00 01, and CAST(1 AS binary(6)) pads on the left to 00 00
        // 00 00 00 01.
        int width = c.i >= INT32_MIN && c.i <= INT32_MAX ? 4 : 8;
        for (int k = width - 1; k >= 0; --k) bytes += static_cast<char>(static_cast<uint64_t>(c.i) >> (8 * k));
        from_integer = true;
      } else {
        fail_at(at, "the stand-in converts only strings, binary values and integers to " +
                        std::string(type_name(target.type)));
      }
      if (target.length >= 0) {
        size_t n = static_cast<size_t>(target.length);
        // An integer keeps its low bytes and is padded on the left; anything else keeps its
        // first bytes and binary(n) pads it on the right.
        if (bytes.size() > n) bytes = from_integer ? bytes.substr(bytes.size() - n) : bytes.substr(0, n);
        if (target.type == sql_type::binary && bytes.size() < n)
          bytes =
              from_integer ? std::string(n - bytes.size(), '\0') + bytes : bytes + std::string(n - bytes.size(), '\0');
      }
      return typed_value(literal{literal::binary, bytes, false}, target);
    }
    // Other targets convert through a nullable copy of the type, and the stored cell is rendered
    // back with literal_of so the text is the type's own form.
    column_def col = target;
    col.nullable = true;
    cell c;
    auto error = convert_literal(col, lit, order_, c);
    if (error) fail_at(at, *error);
    return typed_value(literal_of(col, c), target);
  }

  // Resolves the target columns, checks IDENTITY_INSERT, then reads DEFAULT VALUES or one or more
  // VALUES rows, each stored by add_row.
  void read_insert() {
    in_.next();
    in_.accept_word("into");
    const token& at = in_.peek();
    std::string owner, name;
    database_def* db = nullptr;
    table_def* t = read_table_ref(false, &owner, &name, &db);
    if (!t) fail_at(at, "Invalid object name '" + name + "'.");
    // Tables marked by generate_table accept no INSERT.
    if (t->generated) fail_at(at, "table '" + name + "' is generated");
    std::vector<int> targets;
    bool listed = false;
    if (in_.peek().is_punct('(')) {
      listed = true;
      for (const auto& c : read_column_names()) {
        int idx = t->find_column(c);
        if (idx < 0) fail_at(at, "Invalid column name '" + c + "'.");
        if (std::find(targets.begin(), targets.end(), idx) != targets.end())
          fail_at(at, "The column name '" + c +
                          "' is specified more than once in the SET clause or column list of an INSERT.");
        targets.push_back(idx);
      }
    } else {
      // Without a column list, identity, timestamp, computed, GENERATED ALWAYS, hidden and
      // server-made columns are left out, so values map onto the remaining columns in order.
      for (size_t k = 0; k < t->columns.size(); ++k) {
        const column_def& c = t->columns[k];
        if (!c.identity && c.type != sql_type::timestamp && !c.is_computed() && !c.generated_always && !c.hidden &&
            !c.is_server_made())
          targets.push_back(static_cast<int>(k));
      }
    }
    for (int idx : targets) {
      const column_def& c = t->columns[idx];
      // Listing the identity column requires IDENTITY_INSERT to be on for this table.
      if (c.identity && identity_insert_ != t)
        fail_at(at, "Cannot insert explicit value for identity column in table '" + t->name +
                        "' when IDENTITY_INSERT is set to OFF.");
    }
    bool identity_listed = false;
    for (int idx : targets) identity_listed = identity_listed || t->columns[idx].identity;
    // With IDENTITY_INSERT on and a column list, the identity column must be in the list.
    if (identity_insert_ == t && !identity_listed && listed) {
      bool has_identity =
          std::any_of(t->columns.begin(), t->columns.end(), [](const column_def& c) { return c.identity; });
      if (has_identity)
        fail_at(at, "Explicit value must be specified for identity column in table '" + t->name +
                        "' when IDENTITY_INSERT is set to ON.");
    }
    // DEFAULT VALUES passes no targets, so add_row fills every column as if left out.
    if (in_.accept_word("default")) {
      expect_word("values");
      std::vector<std::pair<expr_value, bool>> none;
      add_row(*db, *t, {}, none, at.line);
      return;
    }
    expect_word("values");
    do {
      int line = in_.peek().line;
      expect_punct('(');
      std::vector<std::pair<expr_value, bool>> values;
      do {
        bool is_default = false;
        expr_value v = read_value(is_default);
        values.emplace_back(std::move(v), is_default);
      } while (in_.accept_punct(','));
      expect_punct(')');
      if (values.size() != targets.size())
        throw parse_failure{
            line, values.size() > targets.size()
                      ? "There are more columns in the INSERT statement than values specified in the VALUES clause."
                      : "There are fewer columns in the INSERT statement than values specified in the VALUES clause."};
      add_row(*db, *t, targets, values, line);
    } while (in_.accept_punct(','));
  }

  // Explicit values are stored first; then columns left out are filled and NOT NULL is checked.
  // Column sets are built next and computed columns last, then the row is appended.
  void add_row(database_def& db, table_def& t, const std::vector<int>& targets,
               std::vector<std::pair<expr_value, bool>>& values, int line) {
    std::vector<cell> row(t.columns.size());
    std::vector<bool> given(t.columns.size(), false);
    auto bad = [&](const std::string& reason) { throw parse_failure{line, reason}; };
    for (size_t k = 0; k < targets.size(); ++k) {
      const column_def& col = t.columns[targets[k]];
      given[targets[k]] = true;
      expr_value& v = values[k].first;
      // A DEFAULT value marks the column as not given, so the second pass fills it like an omitted
      // column.
      if (values[k].second) {  // DEFAULT
        given[targets[k]] = false;
        continue;
      }
      if (col.type == sql_type::timestamp)
        bad("Cannot insert an explicit value into a timestamp column. Use INSERT with a column list to exclude the "
            "timestamp column, or insert a DEFAULT into the timestamp column.");
      if (col.is_computed() || col.is_server_made())
        bad("The column \"" + col.name +
            "\" cannot be modified because it is either a computed column or is the result of a UNION operator.");
      if (col.generated_always)
        bad("Cannot insert an explicit value into a GENERATED ALWAYS column in table '" + db.name + "." + t.owner +
            "." + t.name +
            "'. Use INSERT with a column list to exclude the GENERATED ALWAYS column, or insert a "
            "DEFAULT into GENERATED ALWAYS column.");
      if (v.lit.kind == literal::function) v = call_function(v.lit.text, line);
      auto error = store(col, v, row[targets[k]]);
      if (error) bad("column '" + col.name + "': " + *error);
      // An explicit identity value moves the counter past it in the increment's direction only.
      // With increment 1 and counter 5, inserting 10 makes the next 11, while inserting 3 leaves
      // 5.
      if (col.identity) {
        int64_t v = static_cast<int64_t>(
            col.type == sql_type::decimal || col.type == sql_type::numeric ? row[targets[k]].n : row[targets[k]].i);
        int64_t next = v + col.increment;
        if (!t.identity_started || (col.increment > 0 ? next > t.identity_next : next < t.identity_next))
          t.identity_next = next;
        t.identity_started = true;
      }
    }
    for (size_t k = 0; k < t.columns.size(); ++k) {
      const column_def& col = t.columns[k];
      cell& value = row[k];
      if (!given[k]) {
        // The first generated value is the seed; the value is stored in both i and n so decimal
        // identity columns read it too.
        if (col.identity) {
          if (!t.identity_started) {
            t.identity_next = col.seed;
            t.identity_started = true;
          }
          value.null = false;
          value.i = t.identity_next;
          value.n = t.identity_next;
          t.identity_next += col.increment;
        } else if (col.type == sql_type::timestamp) {
          value = next_rowversion(db);
        } else if (col.generated_always) {
          // A period starts when the row is written (UTC) and is open to the end of time.
          literal when{literal::string, col.generated_always == 1 ? load_time_ : "9999-12-31 23:59:59.9999999", false};
          if (auto error = convert_literal(col, when, date_order::ymd, value)) bad(*error);
        } else if (col.graph_type == 1) {
          value.null = false;
          value.i = static_cast<int64_t>(t.rows.size());
        } else if (col.graph_type == 2) {
          // The pseudo column's JSON: the node's table and its graph id.
          value.null = false;
          value.s = utf8_to_utf16le("{\"type\":\"node\",\"schema\":\"" + t.owner + "\",\"table\":\"" + t.name +
                                    "\",\"id\":" + std::to_string(t.rows.size()) + "}");
        } else if (col.has_default) {
          fill_default(col, value, line);
        }
      }
      // Computed columns are checked after they are computed, in the last pass.
      if (col.is_computed()) continue;  // computed below, once every other column has its value
      if (value.null && !col.nullable)
        bad("Cannot insert the value NULL into column '" + col.name + "', table '" + db.name + "." + t.owner + "." +
            t.name + "'; column does not allow nulls. INSERT fails.");
    }
    // One element per sparse column that is not NULL, with <, > and & escaped; no such column
    // leaves the set NULL.
    for (size_t k = 0; k < t.columns.size(); ++k) {
      if (!t.columns[k].column_set) continue;
      // The column set: an XML fragment of the row's sparse columns that are not NULL.
      std::string xml;
      bool any = false;
      for (size_t s = 0; s < t.columns.size(); ++s) {
        const column_def& sparse = t.columns[s];
        if (!sparse.sparse || row[s].null) continue;
        std::string text = literal_of(sparse, row[s]).text, escaped;
        for (char ch : text)
          escaped += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
        xml += "<" + sparse.name + ">" + escaped + "</" + sparse.name + ">";
        any = true;
      }
      row[k] = cell{};
      if (any) {
        row[k].null = false;
        row[k].s = utf8_to_utf16le(xml);
      }
    }
    // Computed columns are evaluated in table order; each sees the row as filled so far, so a
    // later computed column can read an earlier one.
    for (const auto& col : t.columns) {
      if (!col.is_computed()) continue;
      compute_column(cat_, &db, order_, t, col, row, line);
      if (row[t.find_column(col.name)].null && !col.nullable)
        bad("Cannot insert the value NULL into column '" + col.name + "', table '" + db.name + "." + t.owner + "." +
            t.name + "'; column does not allow nulls. INSERT fails.");
    }
    t.rows.push_back(std::move(row));
  }

  // The next rowversion of the database: its counter (@@DBTS) goes up by one for every row that
  // gets a rowversion, in whatever table; the value is the counter's 8 bytes, big-endian.
  static cell next_rowversion(database_def& db) {
    // The counter is incremented before use, so the first rowversion in a database is 00 00 00 00
    // 00 00 00 01.
    cell value;
    value.null = false;
    value.s.resize(8);
    ++db.rowversion;
    for (int b = 0; b < 8; ++b) value.s[b] = static_cast<char>(db.rowversion >> (8 * (7 - b)));
    return value;
  }

  // DATEFORMAT sets order_, which every later date conversion uses; IDENTITY_INSERT is tracked per
  // reader. Any other SET is skipped from its SET token.
  void read_set() {
    size_t start = in_.position();
    in_.next();
    if (in_.accept_word("dateformat")) {
      const token& v = in_.next();
      std::string f = lower_ascii(v.text);
      static const std::pair<const char*, date_order> orders[] = {{"mdy", date_order::mdy}, {"dmy", date_order::dmy},
                                                                  {"ymd", date_order::ymd}, {"ydm", date_order::ydm},
                                                                  {"myd", date_order::myd}, {"dym", date_order::dym}};
      for (const auto& [text, order] : orders)
        if (f == text) {
          order_ = order;
          return;
        }
      fail_at(v, "'" + v.text + "' is not a valid date format");
    }
    // Only one table may have IDENTITY_INSERT on at a time, and only a table with an identity
    // column; OFF clears it only for that same table.
    if (in_.accept_word("identity_insert")) {
      table_def* t = read_table_ref(true);
      if (in_.accept_word("on")) {
        if (identity_insert_ && identity_insert_ != t)
          fail("IDENTITY_INSERT is already ON for table '" + identity_insert_->name +
               "'. Cannot perform SET operation for table '" + t->name + "'.");
        if (std::none_of(t->columns.begin(), t->columns.end(), [](const column_def& c) { return c.identity; }))
          fail("Table '" + t->name + "' does not have the identity property. Cannot perform SET operation.");
        identity_insert_ = t;
      } else {
        expect_word("off");
        if (identity_insert_ == t) identity_insert_ = nullptr;
      }
      return;
    }
    in_.seek(start);
    skip_statement();
  }

  // GRANT UNMASK TO principal [, ...]: the principals read masked columns unmasked. Other grants
  // are skipped.
  void read_grant() {
    // Anything other than GRANT UNMASK TO is rewound and skipped; the listed principals are
    // appended to the current database.
    size_t start = in_.position();
    in_.next();
    if (!in_.accept_word("unmask") || !in_.accept_word("to")) {
      in_.seek(start);
      skip_statement();
      return;
    }
    do {
      current_->unmask.push_back(expect_name("a principal"));
    } while (in_.accept_punct(','));
  }

  // DENY SELECT ON [OBJECT::][owner.]object TO principal [, ...]: the object's SELECT fails for
  // those logins (public: all). Other permissions are not kept.
  void read_deny() {
    // Permissions up to ON are scanned, and SELECT anywhere among them is enough. The OBJECT::
    // prefix is optional, the owner defaults to dbo, and each principal gets its own entry.
    size_t start = in_.position();
    in_.next();
    bool select = false;
    while (!in_.at_end() && !in_.peek().is_word("on") && !starts_statement(in_.peek()))
      select = in_.next().is_word("select") || select;
    if (!select || !in_.accept_word("on")) {
      in_.seek(start);
      skip_statement();
      return;
    }
    if (in_.peek().is_word("object") && in_.peek(1).is_punct(':')) {
      in_.next();
      expect_punct(':');
      expect_punct(':');
    }
    std::vector<std::string> parts = in_.read_name_parts();
    if (parts.empty() || parts.size() > 2) fail("DENY needs an object name near " + near());
    expect_word("to");
    do {
      current_->denied.push_back({parts.size() == 2 ? parts[0] : "dbo", parts.back(), expect_name("a principal")});
    } while (in_.accept_punct(','));
    in_.accept_word("cascade");
  }

  // The catalog and tokens are held by reference and must outlive the reader; in_ walks toks_.
  catalog& cat_;
  const std::vector<token>& toks_;
  token_reader in_;
  std::string_view source_;               // the script's text, for what is kept as written
  const table_def* row_table_ = nullptr;  // computing a column: the table and the row
  const std::vector<cell>* row_ = nullptr;
  database_def* current_ = nullptr;
  // Dates in scripts are read month-day-year until SET DATEFORMAT changes it.
  date_order order_ = date_order::mdy;
  // The one table with IDENTITY_INSERT on, or null.
  table_def* identity_insert_ = nullptr;
  // Filled by read_references while a CREATE or ALTER TABLE is read, and drained once the table is
  // in place.
  std::vector<pending_fk> pending_fks_;
  bool with_values_ = false;  // the column just read has DEFAULT ... WITH VALUES
  // Set by ALTER TABLE ... WITH NOCHECK; while set, new CHECK and FOREIGN KEY constraints start
  // disabled.
  bool adding_nocheck_ = false;
  std::string load_time_ = now_text(true, false);  // ROW START of the rows a script writes  // ALTER TABLE ... WITH
                                                   // NOCHECK ADD: the constraints start disabled
  std::mt19937_64 guid_random_{std::random_device{}()};
  // sequential_high_ at 0 means newsequentialid has not been seeded yet.
  uint64_t sequential_high_ = 0, sequential_low_ = 0;
};

}  // namespace

// A UTF-8 byte-order mark is dropped first so that token offsets match the text kept for modules.
void load_script_text(catalog& cat, std::string_view text, const std::string& file) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 mark
  std::vector<token> toks;
  try {
    toks = tokenize(text);
  } catch (const lex_error& e) {
    throw script_error{file, e.line, e.reason};
  }
  try {
    script_reader reader(cat, toks, text);
    reader.run();
    // Object ids are assigned once, after every statement has run, in every database of the
    // catalog.
    for (auto& db : cat.databases) db->assign_object_ids();
  } catch (const parse_failure& e) {
    throw script_error{file, e.line, e.reason};
  }
}

// The file is read whole, in binary mode, and passed to load_script_text under its path.
void load_script_file(catalog& cat, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw script_error{path, 0, "cannot open the file"};
  std::ostringstream text;
  text << in.rdbuf();
  load_script_text(cat, text.str(), path);
}

// The option is DB.OWNER.TABLE:ROWS, split at the last ':'. The row count must be all digits, e.g.
// sales.dbo.orders:1000; the table must already be declared by a script.
void generate_table(catalog& cat, std::string_view option_value) {
  const std::string option(option_value);
  size_t colon = option_value.rfind(':');
  auto bad = [&](const std::string& reason) { throw script_error{"--generate=" + option, 0, reason}; };
  if (colon == std::string_view::npos) bad("expected DB.OWNER.TABLE:ROWS");
  std::string rows_text(option_value.substr(colon + 1));
  char* end = nullptr;
  unsigned long long rows = std::strtoull(rows_text.c_str(), &end, 10);
  if (rows_text.empty() || *end != '\0') bad("the row count is not a number");
  std::vector<token> toks;
  try {
    toks = tokenize(option_value.substr(0, colon));
  } catch (const lex_error& e) {
    bad(e.reason);
  }
  token_reader in(toks);
  auto parts = in.read_name_parts();
  if (parts.size() != 3 || !in.at_end()) bad("expected DB.OWNER.TABLE:ROWS");
  database_def* db = cat.find_database(parts[0]);
  if (!db) bad("database '" + parts[0] + "' is not declared by a script");
  table_def* t = db->find_table(parts[1], parts[2]);
  if (!t) bad("table '" + parts[1] + "." + parts[2] + "' is not declared by a script");
  // Existing rows are dropped, and key_columns marks each column that alone forms a unique index.
  t->rows.clear();
  t->generated = true;
  t->generated_rows = rows;
  t->key_columns.assign(t->columns.size(), false);
  for (const auto& idx : t->indexes)
    if (idx.unique && idx.columns.size() == 1) t->key_columns[t->find_column(idx.columns[0].name)] = true;
}

}  // namespace standin
