/*
 * Serves one SQL Server client connection over TDS from the in-memory catalogue. A session runs
 * the PRELOGIN exchange and an optional TLS handshake, then LOGIN7 (server, contained or NTLM
 * Windows logins), then reads batch, RPC, attention and transaction-manager packets until the
 * client leaves. Batch text is tokenized and parsed into a short list of statements (SELECT, EXEC,
 * USE, SET, DBCC SHOW_STATISTICS and transaction words), and execute turns each into TDS tokens
 * appended to io_.out, which end_message sends. Per-session state (current database, user,
 * TEXTSIZE, database access list, prepared statement handles) lives in the session, while
 * single-user database seats are shared between sessions through server_config. like_match gives
 * the LIKE pattern matching the catalogue procedures use.
 */
#include "standin_session.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "standin_lexer.h"
#include "standin_ntlm.h"
#include "standin_sysviews.h"
#include "standin_tls.h"
#include "standin_wire.h"

namespace standin {

// A version text in SQL Server's form; when it is the configured text, server_property reads
// "16.0.1000.6" after the " - " and takes major version 16 from it.
const char* const default_version_text =
    "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64) \n\tOct  8 2022 05:58:25 \n\tCopyright (C) 2022 "
    "Microsoft Corporation\n\tDeveloper Edition (64-bit) on Linux (Debian GNU/Linux 12 (bookworm)) <X64>";

// The same form for the Azure service: server_property would read "12.0.2000.8" and major version
// 12, so ProductMajorVersion answers 12.
const char* const azure_version_text =
    "Microsoft SQL Azure (RTM) - 12.0.2000.8 \n\tSep  3 2024 10:41:59 \n\tCopyright (C) 2022 Microsoft Corporation\n";

// Gives session_id the single-user seat of `db`: emplace inserts only when no session holds `db`,
// so the result is true for a fresh seat or for one this same session already holds, and false
// when another session holds it. The lock is needed because sessions of different connections call
// this concurrently.
bool single_user_seats::take(const database_def* db, int session_id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto [at, taken] = holders_.emplace(db, session_id);
  return taken || at->second == session_id;
}

// Frees every seat session_id holds, in any database; erase hands back the next iterator, so the
// loop keeps a valid position while removing entries.
void single_user_seats::release(int session_id) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto at = holders_.begin(); at != holders_.end();)
    at = at->second == session_id ? holders_.erase(at) : std::next(at);
}

namespace {

// Serializes log lines of concurrent sessions so their text does not interleave on std::cerr.
std::mutex log_mutex;

// SQL Server's message numbers and texts.
constexpr int err_login_failed = 18456;
constexpr int err_cannot_open_db = 4060;
constexpr int err_no_access = 916;
constexpr int err_untrusted_domain = 18452;
constexpr int err_invalid_object = 208;
constexpr int err_no_procedure = 2812;
constexpr int err_syntax = 102;
constexpr int err_unclosed_quote = 105;
constexpr int err_no_database = 911;
constexpr int err_invalid_column = 207;
constexpr int err_not_a_parameter = 8145;
constexpr int err_missing_parameter = 201;
constexpr int err_qualifier = 15250;
constexpr int err_offline = 942;
constexpr int err_single_user = 924;
constexpr int err_restoring = 927;
constexpr int err_unknown_function = 195;
constexpr int err_internal_graph_column = 13908;
constexpr int err_azure_use = 40508;

// Current-command codes of DONE tokens.
constexpr uint16_t cmd_select = 0xC1;
constexpr uint16_t cmd_exec = 0xE0;
constexpr uint16_t cmd_set = 0xB9;

// Thrown by check_attention while rows are being written and the client has sent an attention; run
// catches it, clears the flag and answers with a DONE carrying the attention flag.
struct request_cancelled {};

// An error reported to the client as an ERROR token; number, state and severity go to
// write_message as they are, and it is thrown from parsing or execution and caught by run_batch,
// run_rpc or run_in_proc.
struct statement_error {
  int number;
  uint8_t state;
  uint8_t severity;
  std::string text;
};

// One argument of an EXEC statement or an RPC; `null` starts true, so a value that was never read
// stays NULL.
struct param {
  std::string name;  // "@table_name", lower case; empty for a positional argument
  bool null = true;
  std::string value;  // UTF-8
};

// One item of a SELECT list: `kind` chooses how run_select or send_selected builds its column,
// `text` holds the column name, literal or function argument, and `alias` becomes the column name
// sent (empty when none was given).
struct select_item {
  enum kind_t {
    version,
    spid,
    servername,
    trancount,
    dbname,
    number,
    string,
    star,
    count,
    column,
    textsize,        // @@TEXTSIZE
    serverproperty,  // SERVERPROPERTY('text'), or CAST(SERVERPROPERTY('text') AS cast_type)
    has_perms,       // HAS_PERMS_BY_NAME(NULL, 'DATABASE', 'text')
    min_of,          // MIN(column)
    max_of           // MAX(column)
  } kind;
  std::string text;
  std::string alias;
  bool national = false;
  bool big = false;       // COUNT_BIG(*): bigint
  std::string cast_type;  // "int", "nvarchar", "varchar"; empty: the function's own type
  // The length used when a CAST names its target type without "(n)".
  int32_t cast_length = 30;
};

// One condition of a WHERE: `column op constant`, or HAS_DBACCESS(column) = 1.
struct condition {
  std::string column;
  std::string op;  // "=", "<>", "<", ">", "<=", ">="
  std::string value;
  // Set from the token kind, so the constant 5 is numeric while '5' is not, and chosen_rows
  // refuses the quoted form for table columns.
  bool numeric = false;  // the constant is a number
  bool has_dbaccess = false;
};

struct order_item {
  std::string column;
  bool descending = false;
};

// One parsed statement; `kind` picks the branch of execute, `name` holds the dotted parts of a
// table, procedure or database, and `cmd` is the current-command code its DONE token carries.
struct statement {
  enum kind_t { select, exec, use, noop, textsize, histogram } kind = noop;
  int64_t number = 0;  // SET TEXTSIZE n
  std::vector<select_item> items;
  std::vector<std::string> name;  // FROM table or procedure, as dotted parts
  bool has_from = false;
  std::vector<condition> where;  // joined by AND
  std::vector<order_item> order_by;
  std::vector<param> params;
  uint16_t cmd = cmd_set;
};

// Holds the token text that error 102 quotes; run_batch and run_in_proc turn it into "Incorrect
// syntax near '...'".
struct syntax_error {
  std::string near;
};

// Result-set columns start nullable; the integer types get their fixed byte sizes (int 4, smallint
// 2, tinyint 1) whatever `length` says, while every other type keeps `length`.
column_def make_column(std::string name, sql_type type, int32_t length = 0) {
  column_def c;
  c.name = std::move(name);
  c.type = type;
  c.length = length;
  c.nullable = true;
  if (type == sql_type::int_) c.length = 4;
  if (type == sql_type::smallint) c.length = 2;
  if (type == sql_type::tinyint) c.length = 1;
  return c;
}
// A sysname column is sent as nvarchar(128).
column_def sysname_col(std::string name) { return make_column(std::move(name), sql_type::nvarchar, 128); }

// National text cells hold UTF-16LE bytes in `s`; ansi_cell below holds code page 1252 bytes, the
// form the varchar columns use.
cell text_cell(std::string_view utf8) {
  cell c;
  c.null = false;
  c.s = utf8_to_utf16le(utf8);
  return c;
}
cell ansi_cell(std::string_view utf8) {
  cell c;
  c.null = false;
  c.s = utf8_to_cp1252(utf8);
  return c;
}
cell int_cell(int64_t v) {
  cell c;
  c.null = false;
  c.i = v;
  return c;
}
cell null_cell() { return cell{}; }

// Joins name parts with dots for messages; the empty owner of "db..t" (parts db, "", t) comes back
// as "db..t".
std::string joined_name(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '.';
    out += parts[k];
  }
  return out;
}

// Long batch text is cut for the log: 5000 bytes print as their first 2000 followed by "...(5000
// bytes)".
std::string quote_for_log(const std::string& text) {
  return text.size() > 2000 ? text.substr(0, 2000) + "...(" + std::to_string(text.size()) + " bytes)" : text;
}

// Statement keywords: where a statement without a terminator ends.
bool starts_runtime_statement(const token& t) {
  static const char* const words[] = {"select",  "exec",     "execute", "use",    "set",    "begin",
                                      "commit",  "rollback", "insert",  "update", "delete", "if",
                                      "declare", "print",    "create",  "drop",   "dbcc"};
  if (t.kind != token::word) return false;
  for (const char* w : words)
    if (t.is_word(w)) return true;
  return false;
}

// A statement ends at the end of input, at a semicolon, or where a keyword starts the next
// statement, since T-SQL lets statements follow each other without terminators: in "USE db SELECT
// 1" the USE ends before SELECT.
bool at_statement_end(const token_reader& in) {
  const token& t = in.peek();
  return t.kind == token::end || t.is_punct(';') || starts_runtime_statement(t);
}

// The text an "Incorrect syntax near" message quotes; empty at the end of input.
std::string near_text(const token& t) {
  if (t.kind == token::end) return "";
  if (t.kind == token::string) return t.text;
  return t.text;
}

// Parses what follows EXEC: the procedure's dotted name, then arguments, named ("@x = value") or
// positional, separated by commas. A signed number, string, bracketed name, number, NULL, DEFAULT
// or bare word becomes a param; "EXEC sp_columns @table_name = 't', 'dbo'" gives name
// [sp_columns], one named and one positional argument.
void parse_exec_rest(token_reader& in, statement& s) {
  s.kind = statement::exec;
  s.cmd = cmd_exec;
  // EXEC @status = proc ...
  if (in.peek().kind == token::word && in.peek().text[0] == '@' && in.peek(1).is_punct('=')) {
    in.next();
    in.next();
  }
  // The name may have several parts, as in db.dbo.sp_tables; no name at all is a syntax error at
  // the next token.
  s.name = in.read_name_parts();
  if (s.name.empty()) throw syntax_error{near_text(in.peek())};
  while (!at_statement_end(in) || (in.peek().kind == token::word && in.peek().text[0] == '@')) {
    param p;
    if (in.peek().kind == token::word && in.peek().text[0] == '@' && in.peek(1).is_punct('=')) {
      p.name = lower_ascii(in.next().text);
      in.next();
    }
    const token& v = in.next();
    bool negative = false;
    const token* value = &v;
    // A sign must be followed by a number: "-5" gives the text "-5", "+5" gives "5", and "-x" is
    // an error near x.
    if (v.is_punct('-') || v.is_punct('+')) {
      negative = v.text == "-";
      value = &in.next();
      if (value->kind != token::number) throw syntax_error{near_text(*value)};
    }
    if (value->kind == token::string || value->kind == token::quoted_name || value->kind == token::number) {
      p.null = false;
      p.value = (negative ? "-" : "") + value->text;
    } else if (value->kind == token::word && value->is_word("null")) {
      p.null = true;
    } else if (value->kind == token::word && value->is_word("default")) {
      // DEFAULT gets a marker value so the push below drops the argument, leaving its formal
      // parameter unbound just as if it had been left out.
      p.null = true;
      p.value =
          "\x01"
          "default";
    } else if (value->kind == token::word) {
      // A bare word (a variable name or an unquoted identifier) passes through as text.
      p.null = false;
      p.value = value->text;
    } else {
      throw syntax_error{near_text(*value)};
    }
    // OUTPUT or OUT is accepted and ignored, since no output values are sent back for EXEC
    // statements.
    if (!in.accept_word("output")) in.accept_word("out");
    if (p.value !=
        "\x01"
        "default")
      s.params.push_back(p);
    if (!in.accept_punct(',')) break;
  }
  // Anything left before the statement end, such as two arguments without a comma between them, is
  // a syntax error at that token.
  if (!at_statement_end(in)) throw syntax_error{near_text(in.peek())};
}

// Reads the select list, then an optional FROM with its name, WHERE conditions joined by AND and
// ORDER BY. The check that table items have a FROM runs last, once the whole statement has been
// read.
void parse_select_rest(token_reader& in, statement& s) {
  s.kind = statement::select;
  s.cmd = cmd_select;
  do {
    // Initialized in field order: a column item, no text, no alias, not national, not bigint, no
    // cast type, cast length 30.
    select_item item{select_item::column, "", "", false, false, "", 30};
    const token& t = in.peek();
    if (t.is_punct('*')) {
      in.next();
      item.kind = select_item::star;
    } else if ((t.is_word("count") || t.is_word("count_big")) && in.peek(1).is_punct('(') && in.peek(2).is_punct('*') &&
               in.peek(3).is_punct(')')) {
      item.big = t.is_word("count_big");
      // Consumes the four tokens COUNT, "(", "*" and ")".
      for (int k = 0; k < 4; ++k) in.next();
      item.kind = select_item::count;
    } else if ((t.is_word("min") || t.is_word("max")) && in.peek(1).is_punct('(')) {
      item.kind = t.is_word("min") ? select_item::min_of : select_item::max_of;
      in.next();
      in.next();
      if (!in.peek().is_name()) throw syntax_error{near_text(in.peek())};
      // Only the last part is kept, so MIN(t.c) reads column c.
      item.text = in.read_name_parts().back();
      if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
    } else if (t.is_word("serverproperty") && in.peek(1).is_punct('(')) {
      in.next();
      in.next();
      if (in.peek().kind != token::string) throw syntax_error{near_text(in.peek())};
      item.kind = select_item::serverproperty;
      item.text = in.next().text;
      if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
    } else if (t.is_word("cast") && in.peek(1).is_punct('(') && in.peek(2).is_word("serverproperty")) {
      // CAST(SERVERPROPERTY('name') AS type[(n)])
      in.next();
      in.next();
      in.next();
      // The three tokens CAST, "(" and SERVERPROPERTY are consumed above; what follows must be "("
      // and a string naming the property.
      if (!in.accept_punct('(') || in.peek().kind != token::string) throw syntax_error{near_text(in.peek())};
      item.kind = select_item::serverproperty;
      item.text = in.next().text;
      if (!in.accept_punct(')') || !in.accept_word("as") || !in.peek().is_name())
        throw syntax_error{near_text(in.peek())};
      item.cast_type = lower_ascii(in.next().text);
      if (in.accept_punct('(')) {
        if (in.peek().kind != token::number) throw syntax_error{near_text(in.peek())};
        // CAST(SERVERPROPERTY('Edition') AS nvarchar(128)) stores 128 here.
        item.cast_length = std::atoi(in.next().text.c_str());
        if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
      }
      // Only these three target types are served; CAST(... AS bigint) fails near 'bigint'.
      if (item.cast_type != "int" && item.cast_type != "nvarchar" && item.cast_type != "varchar")
        throw syntax_error{item.cast_type};
      if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
    } else if (t.is_word("has_perms_by_name") && in.peek(1).is_punct('(')) {
      // HAS_PERMS_BY_NAME(NULL or 'database', 'DATABASE', 'permission')
      in.next();
      in.next();
      // The securable may be NULL or any string; its value is not kept, and has_permission answers
      // for the current database.
      const token& securable = in.next();
      if (!securable.is_word("null") && securable.kind != token::string) throw syntax_error{near_text(securable)};
      // The class argument must be the string 'DATABASE', compared case-insensitively.
      if (!in.accept_punct(',') || in.peek().kind != token::string || !iequal(in.next().text, "DATABASE"))
        throw syntax_error{near_text(in.peek())};
      if (!in.accept_punct(',') || in.peek().kind != token::string) throw syntax_error{near_text(in.peek())};
      item.kind = select_item::has_perms;
      item.text = in.next().text;
      if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
    } else if (t.kind == token::word && t.text.rfind("@@", 0) == 0) {
      // Only five @@ variables are recognized; any other, such as @@ROWCOUNT, is a syntax error
      // near its own name.
      std::string v = lower_ascii(t.text);
      in.next();
      if (v == "@@version")
        item.kind = select_item::version;
      else if (v == "@@spid")
        item.kind = select_item::spid;
      else if (v == "@@servername")
        item.kind = select_item::servername;
      else if (v == "@@trancount")
        item.kind = select_item::trancount;
      else if (v == "@@textsize")
        item.kind = select_item::textsize;
      else
        throw syntax_error{t.text};
    } else if (t.is_word("db_name") && in.peek(1).is_punct('(') && in.peek(2).is_punct(')')) {
      for (int k = 0; k < 3; ++k) in.next();
      item.kind = select_item::dbname;
    } else if (t.kind == token::number || ((t.is_punct('-') || t.is_punct('+')) && in.peek(1).kind == token::number)) {
      // For a signed number the sign token is consumed first; "+" adds nothing, so "SELECT -1"
      // stores "-1" and "SELECT +1" stores "1".
      std::string sign = t.kind == token::number ? "" : (in.next().text == "-" ? "-" : "");
      item.kind = select_item::number;
      item.text = sign + in.next().text;
    } else if (t.kind == token::string) {
      item.kind = select_item::string;
      item.text = t.text;
      item.national = t.national;
      in.next();
    } else if (t.is_name() && !t.is_word("from")) {
      auto parts = in.read_name_parts();
      item.kind = select_item::column;
      item.text = parts.back();
    } else {
      throw syntax_error{near_text(t)};
    }
    // An alias is a name or string after AS, or a bare quoted name or word that is neither FROM
    // nor a statement keyword: "SELECT 1 one" names the column one, while "SELECT 1 SELECT 2"
    // stays two statements.
    if (in.accept_word("as")) {
      if (!in.peek().is_name() && in.peek().kind != token::string) throw syntax_error{near_text(in.peek())};
      item.alias = in.next().text;
    } else if ((in.peek().kind == token::quoted_name || (in.peek().kind == token::word && !in.peek().is_word("from") &&
                                                         !starts_runtime_statement(in.peek())))) {
      item.alias = in.next().text;
    }
    s.items.push_back(item);
  } while (in.accept_punct(','));
  if (in.accept_word("from")) {
    s.has_from = true;
    s.name = in.read_name_parts();
    // A FROM name needs one to three parts and a non-empty last part, so "FROM a.b.c.d" and "FROM
    // db.." are syntax errors.
    if (s.name.empty() || s.name.size() > 3 || s.name.back().empty()) throw syntax_error{near_text(in.peek())};
    if (in.accept_word("where")) {
      do {
        condition c;
        if (!in.peek().is_name()) throw syntax_error{near_text(in.peek())};
        // HAS_DBACCESS(column) may stand on the left; its operator and constant are read like any
        // other, and select_sys_view honours only "= 1" and "= 0".
        if (in.peek().is_word("has_dbaccess") && in.peek(1).is_punct('(')) {
          in.next();
          in.next();
          if (!in.peek().is_name()) throw syntax_error{near_text(in.peek())};
          c.column = in.read_name_parts().back();
          if (!in.accept_punct(')')) throw syntax_error{near_text(in.peek())};
          c.has_dbaccess = true;
        } else {
          c.column = in.read_name_parts().back();
        }
        const token& op = in.next();
        static const char* const ops[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
        for (const char* o : ops)
          if (op.kind == token::punct && op.text == o) c.op = o == std::string("!=") ? "<>" : o;
        if (c.op.empty()) throw syntax_error{near_text(op)};
        std::string sign;
        // Only a minus before a number is taken as its sign: "c > -3" stores "-3".
        if (in.peek().is_punct('-') && in.peek(1).kind == token::number) sign = in.next().text;
        const token& value = in.next();
        if (value.kind != token::string && value.kind != token::number) throw syntax_error{near_text(value)};
        c.value = sign + value.text;
        c.numeric = value.kind == token::number;
        s.where.push_back(c);
      } while (in.accept_word("and"));
    }
    if (in.accept_word("order")) {
      if (!in.accept_word("by")) throw syntax_error{near_text(in.peek())};
      do {
        if (!in.peek().is_name()) throw syntax_error{near_text(in.peek())};
        order_item o;
        o.column = in.read_name_parts().back();
        // ASC is optional, and ascending is the default.
        if (in.accept_word("desc"))
          o.descending = true;
        else
          in.accept_word("asc");
        s.order_by.push_back(o);
      } while (in.accept_punct(','));
    }
  }
  if (!at_statement_end(in)) throw syntax_error{near_text(in.peek())};
  // Table items are checked only once FROM is known: "SELECT c" without FROM gives error 207,
  // while "SELECT *" or COUNT(*) without FROM is a syntax error near '*'.
  for (const auto& item : s.items) {
    bool needs_table = item.kind == select_item::star || item.kind == select_item::count ||
                       item.kind == select_item::column || item.kind == select_item::min_of ||
                       item.kind == select_item::max_of;
    if (needs_table && !s.has_from) {
      if (item.kind == select_item::column)
        throw statement_error{err_invalid_column, 1, 16, "Invalid column name '" + item.text + "'."};
      throw syntax_error{"*"};
    }
  }
}

// Splits a batch's tokens into statements; the first syntax error throws, so nothing of the batch
// runs. `first` lets a batch open with a bare procedure name ("sp_tables" alone), which is run as
// if EXEC preceded it.
std::vector<statement> parse_batch(const std::vector<token>& toks) {
  token_reader in(toks);
  std::vector<statement> out;
  bool first = true;
  while (!in.at_end()) {
    // Empty statements between semicolons are skipped.
    if (in.accept_punct(';')) continue;
    const token& t = in.peek();
    statement s;
    if (t.is_word("select")) {
      in.next();
      parse_select_rest(in, s);
    } else if (t.is_word("exec") || t.is_word("execute")) {
      in.next();
      parse_exec_rest(in, s);
    } else if (t.is_word("use")) {
      in.next();
      s.kind = statement::use;
      s.name = in.read_name_parts();
      // USE takes exactly one name part; "USE a.b" is an error.
      if (s.name.size() != 1) throw syntax_error{near_text(in.peek())};
      if (!at_statement_end(in)) throw syntax_error{near_text(in.peek())};
    } else if (t.is_word("set")) {
      in.next();
      if (at_statement_end(in)) throw syntax_error{near_text(in.peek())};
      if (in.peek().is_word("textsize")) {
        // SET TEXTSIZE n: what SELECT returns of the long types from now on.
        in.next();
        // A minus before the size gives a negative number, so SET TEXTSIZE -1 stores -1, which
        // execute turns into no limit.
        bool negative = in.accept_punct('-');
        if (in.peek().kind != token::number) throw syntax_error{near_text(in.peek())};
        s.kind = statement::textsize;
        s.number = std::atoll(in.next().text.c_str()) * (negative ? -1 : 1);
        s.cmd = cmd_set;
        if (!at_statement_end(in)) throw syntax_error{near_text(in.peek())};
        out.push_back(std::move(s));
        first = false;
        // continue skips the push at the end of the loop because `s` was already moved into `out`.
        continue;
      }
      while (!at_statement_end(in)) in.next();
      s.kind = statement::noop;
    } else if (t.is_word("dbcc")) {
      // DBCC SHOW_STATISTICS ('table', index) WITH HISTOGRAM: the table's name (a string, or a
      // name) in `name`, the index or statistics in `params`' one text.
      in.next();
      if (!in.accept_word("show_statistics") || !in.accept_punct('(')) throw syntax_error{near_text(in.peek())};
      // A quoted table argument such as 'dbo.t' is tokenized again and read as dotted parts, so
      // the quoted and bare forms give the same parts.
      auto name_of = [&in]() {
        if (in.peek().kind == token::string) {
          std::vector<token> inner = tokenize(in.next().text);
          token_reader parts(inner);
          return parts.read_name_parts();
        }
        return in.read_name_parts();
      };
      s.name = name_of();
      if (!in.accept_punct(',')) throw syntax_error{near_text(in.peek())};
      std::vector<std::string> target = name_of();
      // The index must be a single name, and the statement must end right after WITH HISTOGRAM.
      if (s.name.empty() || target.size() != 1 || !in.accept_punct(')') || !in.accept_word("with") ||
          !in.accept_word("histogram") || !at_statement_end(in))
        throw syntax_error{near_text(in.peek())};
      // The index name travels as the one param's value; show_histogram reads it from
      // params.front().
      param p;
      p.value = target.front();
      s.params.push_back(p);
      s.kind = statement::histogram;
    } else if (t.is_word("begin") || t.is_word("commit") || t.is_word("rollback")) {
      in.next();
      // BEGIN needs TRAN, TRANSACTION or WORK, while COMMIT and ROLLBACK may stand alone; no
      // transaction is kept, so all three become no-ops.
      if (!in.accept_word("tran") && !in.accept_word("transaction") && !in.accept_word("work") && t.is_word("begin"))
        throw syntax_error{near_text(t)};
      // An optional transaction name is consumed unless it begins the next statement.
      if (in.peek().is_name() && !starts_runtime_statement(in.peek())) in.next();
      s.kind = statement::noop;
    } else if (first && t.is_name() && !starts_runtime_statement(t)) {
      // Only the batch's first statement may be a bare procedure name; later ones need EXEC.
      parse_exec_rest(in, s);  // a procedure call without EXEC, first in its batch
    } else {
      throw syntax_error{near_text(t)};
    }
    out.push_back(std::move(s));
    first = false;
  }
  return out;
}

// sp_columns figures for one column: DATA_TYPE, PRECISION, LENGTH, SCALE, RADIX, SQL_DATA_TYPE,
// SQL_DATETIME_SUB, CHAR_OCTET_LENGTH and SS_DATA_TYPE. NULL is `no_value` here (-1 is a type).
constexpr int no_value = INT32_MIN;
// One column's sp_columns figures in result order; a field holding no_value is sent as NULL by
// opt_int.
struct column_figures {
  int data_type, precision, length, scale, radix, sql_data_type, datetime_sub, octet_length, ss_type;
};

// Chooses the ODBC figures per type; odbc3 changes only DATA_TYPE of datetime and smalldatetime.
// `frac` counts the fraction digits plus their point: scale 7 gives 8, so datetime2(7) reports
// precision 27, length 54; scale 0 gives 0, so time(0) reports 8 and 16.
column_figures figures_of(const column_def& c, bool odbc3) {
  const int null = no_value;
  bool n = c.nullable;
  int frac = c.scale > 0 ? c.scale + 1 : 0;
  switch (c.type) {
    case sql_type::bit: return {-7, 1, 1, null, null, -7, null, null, n ? 104 : 50};
    case sql_type::tinyint: return {-6, 3, 1, 0, 10, -6, null, null, n ? 38 : 48};
    case sql_type::smallint: return {5, 5, 2, 0, 10, 5, null, null, n ? 38 : 52};
    case sql_type::int_: return {4, 10, 4, 0, 10, 4, null, null, n ? 38 : 56};
    case sql_type::bigint: return {-5, 19, 8, 0, 10, -5, null, null, n ? 38 : 127};
    case sql_type::real: return {7, 24, 4, null, 2, 7, null, null, n ? 109 : 59};
    case sql_type::float_: return {6, 53, 8, null, 2, 6, null, null, n ? 109 : 62};
    case sql_type::money: return {3, 19, 21, 4, 10, 3, null, null, n ? 110 : 60};
    case sql_type::smallmoney: return {3, 10, 12, 4, 10, 3, null, null, n ? 110 : 122};
    // Length is precision plus 2: decimal(10,2) reports precision 10, length 12, scale 2.
    case sql_type::decimal: return {3, c.precision, c.precision + 2, c.scale, 10, 3, null, null, 106};
    case sql_type::numeric: return {2, c.precision, c.precision + 2, c.scale, 10, 2, null, null, 108};
    case sql_type::datetime: return {odbc3 ? 93 : 11, 23, 16, 3, null, 9, 3, null, n ? 111 : 61};
    case sql_type::smalldatetime: return {odbc3 ? 93 : 11, 16, 16, 0, null, 9, 3, null, n ? 111 : 58};
    // The date and time types of SQL Server 2008 reach sp_columns' down-level callers as nvarchar.
    case sql_type::date: return {-9, 10, 20, null, null, -9, null, 20, 39};
    case sql_type::time: return {-9, 8 + frac, 2 * (8 + frac), c.scale, null, -9, null, 2 * (8 + frac), 39};
    case sql_type::datetime2: return {-9, 19 + frac, 2 * (19 + frac), c.scale, null, -9, null, 2 * (19 + frac), 39};
    case sql_type::datetimeoffset:
      return {-9, 26 + frac, 2 * (26 + frac), c.scale, null, -9, null, 2 * (26 + frac), 39};
    case sql_type::char_: return {1, c.length, c.length, null, null, 1, null, c.length, 47};
    // Today's servers report the (max) types to sp_columns as the long types text, ntext and image.
    case sql_type::varchar:
      // A negative length marks varchar(max), which is reported with the text figures.
      if (c.length < 0) return {-1, 2147483647, 2147483647, null, null, -1, null, 2147483647, 35};
      return {12, c.length, c.length, null, null, 12, null, c.length, 39};
    case sql_type::nchar: return {-8, c.length, 2 * c.length, null, null, -8, null, 2 * c.length, 39};
    case sql_type::nvarchar:
      if (c.length < 0) return {-10, 1073741823, 2147483646, null, null, -10, null, 2147483646, 35};
      return {-9, c.length, 2 * c.length, null, null, -9, null, 2 * c.length, 39};
    case sql_type::text: return {-1, 2147483647, 2147483647, null, null, -1, null, 2147483647, 35};
    case sql_type::ntext: return {-10, 1073741823, 2147483646, null, null, -10, null, 2147483646, 35};
    case sql_type::image: return {-4, 2147483647, 2147483647, null, null, -4, null, 2147483647, 34};
    case sql_type::binary: return {-2, c.length, c.length, null, null, -2, null, c.length, 45};
    case sql_type::varbinary:
      if (c.length < 0) return {-4, 2147483647, 2147483647, null, null, -4, null, 2147483647, 34};
      return {-3, c.length, c.length, null, null, -3, null, c.length, 37};
    case sql_type::uniqueidentifier: return {-11, 36, 16, null, null, -11, null, null, 39};
    case sql_type::timestamp: return {-2, 8, 8, null, null, -2, null, 8, 45};
    case sql_type::xml: return {-10, 1073741823, 2147483646, null, null, -10, null, 2147483646, 35};
    case sql_type::sql_variant: return {-150, 8000, 8000, null, null, -150, null, null, 39};
  }
  // Reached only for a type value the switch does not list; every field is zero.
  return {};
}

// Turns the no_value marker into NULL, any other figure into an int cell.
cell opt_int(int v) { return v == no_value ? null_cell() : int_cell(v); }

// Case-insensitive ordering key; lower_ascii folds only ASCII letters, so other bytes order by
// their value.
std::string sort_key(std::string_view s) { return lower_ascii(s); }

// Declared here because masked_value in the session class uses it before its definition below.
std::vector<char32_t> code_points(std::string_view utf8);

// One connection's whole life: run drives the handshake and the request loop, and the members at
// the end carry the state requests share.
class session {
 public:
  session(int fd, const server_config& cfg, int id) : io_(fd), fd_(fd), cfg_(cfg), id_(id) {}

  // The give_back guard releases the single-user seats this session took when run returns by any
  // path, exceptions included. A cancelled request is answered and the loop reads on; a closed
  // connection ends the session quietly.
  void run() {
    struct give_back {
      const server_config& cfg;
      int id;
      ~give_back() {
        if (cfg.seats) cfg.seats->release(id);
      }
    } seats{cfg_, id_};
    try {
      if (!handshake()) return;
      uint8_t type;
      std::string payload;
      while (io_.read_message(type, payload)) {
        try {
          switch (type) {
            case pkt_batch: run_batch(payload); break;
            case pkt_rpc: run_rpc(payload); break;
            case pkt_attention: answer_attention(); break;
            case pkt_transaction: run_transaction(payload); break;
            // An unexpected packet type ends the session: returning leaves the read loop and the
            // connection.
            default: log("unexpected packet type " + std::to_string(type)); return;
          }
        } catch (const request_cancelled&) {
          // The attention flag is cleared before the answer so it does not cancel the next
          // request.
          io_.clear_attention();
          write_done(io_.out, 0xFD, done_attn, 0, 0, version_);
          io_.end_message();
        }
      }
    } catch (const connection_closed&) {
    }
  }

 private:
  // Logs only when the server runs verbose; the mutex keeps whole lines together.
  void log(const std::string& text) {
    if (!cfg_.verbose) return;
    std::lock_guard<std::mutex> lock(log_mutex);
    std::cerr << "mssql-standin[" << id_ << "]: " << text << std::endl;
  }

  // ---- login -----------------------------------------------------------------------------

  // Pre-login ENCRYPTION values.
  static constexpr uint8_t encrypt_off = 0, encrypt_on = 1, encrypt_not_sup = 2, encrypt_req = 3;

  // The server's ENCRYPTION answer to the client's, as SQL Server gives it: without a
  // certificate NOT_SUP; with one, OFF (only LOGIN7 encrypted) to a client that sends OFF, ON to
  // ON or REQ; a client that cannot encrypt is told REQ when encryption is forced, and left.
  uint8_t encryption_answer(uint8_t client) const {
    if (!cfg_.tls) return encrypt_not_sup;
    switch (client) {
      case encrypt_not_sup: return cfg_.force_encryption ? encrypt_req : encrypt_not_sup;
      case encrypt_off: return cfg_.force_encryption ? encrypt_on : encrypt_off;
      default: return encrypt_on;
    }
  }

  // The client's ENCRYPTION option of a PRELOGIN payload (NOT_SUP when it has none).
  static uint8_t client_encryption(const std::string& p) {
    // Walks the 5-byte option entries (token, big-endian offset, big-endian length) up to the 0xFF
    // terminator; token 1 is ENCRYPTION, and the low four bits of its first data byte give the
    // client's value. An entry whose offset lies past the payload is skipped, so a truncated
    // payload yields NOT_SUP.
    for (size_t at = 0; at + 5 <= p.size() && static_cast<uint8_t>(p[at]) != 0xFF; at += 5) {
      size_t off = (static_cast<uint8_t>(p[at + 1]) << 8) | static_cast<uint8_t>(p[at + 2]);
      size_t len = (static_cast<uint8_t>(p[at + 3]) << 8) | static_cast<uint8_t>(p[at + 4]);
      if (p[at] == 1 && len >= 1 && off < p.size()) return static_cast<uint8_t>(p[off]) & 0x0F;
    }
    return encrypt_not_sup;
  }

  // Order: read the first packet, refuse it under strict encryption, answer PRELOGIN, run TLS when
  // agreed, then read and check LOGIN7. A false result ends the session without a login.
  bool handshake() {
    uint8_t type;
    std::string payload;
    if (!io_.read_message(type, payload)) return false;
    // This test comes before the packet type is looked at, so any first packet in the clear is
    // refused on a strict listener.
    if (cfg_.strict_encryption) {
      // TDS 8.0: TLS comes first, and PRELOGIN travels inside it; a client that starts in the
      // clear is left without an answer.
      log("refused: a PRELOGIN in the clear on a listener that takes strict encryption only");
      return false;
    }
    if (type == pkt_prelogin) {
      uint8_t client = client_encryption(payload), answer = encryption_answer(client);
      // VERSION, ENCRYPTION, INSTOPT, THREADID, MARS off.
      static const unsigned char reply[] = {0x00, 0x00, 0x1A, 0x00, 0x06, 0x01, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00,
                                            0x21, 0x00, 0x01, 0x03, 0x00, 0x22, 0x00, 0x00, 0x04, 0x00, 0x22, 0x00,
                                            0x01, 0xFF, 0x10, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x02, 0x00, 0x00};
      // The fixed reply is copied, then its ENCRYPTION byte is set to the answer worked out above.
      io_.out.assign(reinterpret_cast<const char*>(reply), sizeof reply);
      io_.out[0x20] = static_cast<char>(answer);
      io_.end_message();
      log("pre-login encryption: client " + std::to_string(client) + ", server " + std::to_string(answer));
      // The REQ answer is sent first, so the client learns why before the connection closes.
      if (answer == encrypt_req) {
        log("refused: the client does not support encryption");
        return false;
      }
      // For OFF or ON the TLS handshake runs over the socket, and from then on the stream reads
      // and writes through TLS.
      if (answer != encrypt_not_sup) {
        tls_ = std::make_unique<tls_transport>(*cfg_.tls, fd_);
        std::string error;
        if (!tls_->handshake(io_, error)) {
          log(error);
          return false;
        }
        io_.use_transport(tls_.get());
      }
      if (!io_.read_message(type, payload)) return false;
      // ENCRYPT_OFF: the LOGIN7 packet came encrypted; the rest of the session is in the clear.
      if (answer == encrypt_off) io_.use_transport(nullptr);
    } else if (cfg_.force_encryption) {
      // A client that skips PRELOGIN never agrees to encryption, so it is refused when encryption
      // is forced.
      log("refused: LOGIN7 without pre-login while encryption is forced");
      return false;
    }
    // LOGIN7 must hold at least 94 bytes, so every fixed offset that login and login_string read
    // (up to byte 81) lies inside it.
    if (type != pkt_login7 || payload.size() < 94) {
      log("expected LOGIN7");
      return false;
    }
    return login(payload);
  }

  // Little-endian readers; callers check the bounds themselves.
  static uint32_t le32(const std::string& p, size_t at) {
    return static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8) |
           (static_cast<uint8_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 3])) << 24);
  }
  static uint16_t le16(const std::string& p, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8));
  }

  std::string login_string(const std::string& p, int slot, bool password = false) {
    // Slot n's offset and length in characters sit at 36+4n and 38+4n, so slot 1, the user name,
    // is read from 40 and 42; its bytes are twice the characters, and a string reaching past the
    // payload reads as empty.
    size_t off = le16(p, 36 + 4 * slot), chars = le16(p, 38 + 4 * slot);
    if (off + 2 * chars > p.size()) return "";
    std::string raw = p.substr(off, 2 * chars);
    if (password)
      for (char& b : raw) {
        // Undo the client's obfuscation: XOR 0xA5, then swap the nibbles.
        uint8_t x = static_cast<uint8_t>(b) ^ 0xA5;
        b = static_cast<char>(((x << 4) & 0xF0) | (x >> 4));
      }
    return utf16le_to_utf8(raw);
  }

  bool login(const std::string& p) {
    uint32_t client_version = le32(p, 4);
    // The client's TDS version picks the dialect: 0x74000004 gives tds74, 0x730B0003 gives tds73,
    // and anything below 0x72000000 is treated as 7.1.
    version_ = client_version >= 0x74000000   ? tds74
               : client_version >= 0x73000000 ? tds73
               : client_version >= 0x72000000 ? tds72
                                              : tds71;
    uint32_t packet_size = le32(p, 8);
    // A requested packet size outside 512..32767 falls back to 4096; 8000 is kept, 100 becomes
    // 4096.
    if (packet_size < 512 || packet_size > 32767) packet_size = 4096;
    std::string user = login_string(p, 1), password = login_string(p, 2, true), database = login_string(p, 8);
    std::string server_name = login_string(p, 4);
    char tds[16];
    // The client's TDS version as eight hex digits, for the log only.
    std::snprintf(tds, sizeof tds, "%08X", client_version);
    // TypeFlags (offset 26), bit 5: fReadOnlyIntent, the client's ApplicationIntent=ReadOnly
    // (MS-TDS 2.2.6.4 LOGIN7). The stand-in has no secondaries: it only says what was asked.
    const bool read_only_intent = (static_cast<uint8_t>(p[26]) & 0x20) != 0;
    log("login user=" + user + " database=" + database + " server=" + server_name + " tds=" + tds +
        (read_only_intent ? " intent=read-only" : ""));
    // With a gateway name set, the server name must equal it or begin with it followed by a dot:
    // for "srv", "SRV" and "srv.x" pass while "srv2" gets error 40532.
    if (!cfg_.gateway_name.empty() && !iequal(server_name, cfg_.gateway_name) &&
        !(server_name.size() > cfg_.gateway_name.size() &&
          iequal(server_name.substr(0, cfg_.gateway_name.size()), cfg_.gateway_name) &&
          server_name[cfg_.gateway_name.size()] == '.')) {
      // Azure SQL's gateway finds the logical server by the name the client gives.
      refuse_login(
          {{40532, "Cannot open server \"" + server_name + "\" requested by the login. The login failed.", 20}});
      return false;
    }
    // The SSPI field's byte offset and length sit at 78 and 80; a non-zero length means integrated
    // security.
    size_t sspi_at = le16(p, 78), sspi_len = le16(p, 80);
    if (sspi_len > 0) {
      // Integrated security: the SSPI field holds the client's first token instead of a name.
      if (sspi_at > p.size() || sspi_len > p.size() - sspi_at) return false;
      bool accepted = false;
      // windows_login returns false when the exchange itself failed and has already ended it; a
      // finished exchange with a login not accepted gets 18456.
      if (!windows_login(p.substr(sspi_at, sspi_len), user, accepted)) return false;
      if (!accepted) {
        refuse_login({{err_login_failed, "Login failed for user '" + user + "'.", 14}});
        return false;
      }
    } else if (!authenticate(user, password, database)) {
      refuse_login({{err_login_failed, "Login failed for user '" + user + "'.", 14}});
      return false;
    }
    // No database in LOGIN7 means master; find_database returns null for an unknown name, handled
    // below.
    db_ = cfg_.cat->find_database(database.empty() ? "master" : database);
    std::vector<login_error> refusal;
    // closed_database runs only for a database the login may open, so a login refused for access
    // takes no single-user seat.
    if (db_ && may_open(*db_)) {
      // A database that cannot be opened now says why before the login fails.
      if (std::optional<statement_error> closed = closed_database(*db_))
        refusal.push_back({closed->number, closed->text, closed->severity});
    }
    // For an offline database the client gets 942, 4060 and 18456 in that order; for an unknown or
    // forbidden one 4060 and 18456.
    if (!db_ || !may_open(*db_) || !refusal.empty()) {
      // SQL Server names the database, then reports the failed login as well.
      refusal.push_back({err_cannot_open_db,
                         "Cannot open database \"" + database + "\" requested by the login. The login failed.", 11});
      refusal.push_back({err_login_failed, "Login failed for user '" + user + "'.", 14});
      refuse_login(refusal);
      return false;
    }
    std::string& out = io_.out;
    // A successful login answers in one message: database ENVCHANGE and message 5701, collation
    // ENVCHANGE, language ENVCHANGE and message 5703, LOGINACK, packet-size ENVCHANGE and a final
    // DONE.
    write_envchange(out, 1, db_->name, "master");
    write_message(out, 5701, 2, 0, "Changed database context to '" + db_->name + "'.", "", version_);
    // Collation ENVCHANGE: its length 8 counts the type byte, the new value's length byte, five
    // collation bytes and the empty old value's length byte.
    put_u8(out, 0xE3);
    put_u16(out, 8);
    put_u8(out, 7);
    put_u8(out, 5);
    out.append(collation_bytes, 5);
    put_u8(out, 0);
    write_envchange(out, 2, "us_english", "");
    write_message(out, 5703, 1, 0, "Changed language setting to us_english.", "", version_);
    // LOGINACK: interface, TDS version (big-endian), program name, program version.
    std::string prog = "Microsoft SQL Server";
    put_u8(out, 0xAD);
    // LOGINACK length: 1 interface byte, 4 version bytes, the name's length byte, 2 bytes per name
    // character and 4 program-version bytes, 10 + 2n; the 20-character name gives 50.
    put_u16(out, static_cast<uint16_t>(10 + 2 * prog.size()));
    put_u8(out, 1);
    // The TDS version goes out big-endian here, unlike the other integers of the stream.
    for (int shift = 24; shift >= 0; shift -= 8) put_u8(out, static_cast<uint8_t>(version_ >> shift));
    put_b_varchar(out, prog);
    put_u8(out, 16);
    put_u8(out, 0);
    put_u8(out, 0x03);
    put_u8(out, 0xE8);
    // The packet size is announced, then set after end_message, so the login reply itself still
    // goes out in packets of the earlier size.
    write_envchange(out, 4, std::to_string(packet_size), "4096");
    write_done(out, 0xFD, done_final, 0, 0, version_);
    io_.end_message();
    io_.set_packet_size(packet_size);
    user_ = user;
    return true;
  }

  // A server given no logins at all takes every login.
  bool open_server() const { return cfg_.users.empty() && cfg_.contained_users.empty() && cfg_.windows_users.empty(); }

  // The databases --access allows the login `name` (all when it names none).
  void grant_access(const std::string& name) {
    // A login may be named by several --access entries; their databases accumulate in access_.
    for (const auto& [login, databases] : cfg_.database_access)
      if (iequal(login, name)) {
        access_limited_ = true;
        access_.insert(access_.end(), databases.begin(), databases.end());
      }
  }

  // Whether `user` with `password` may log in asking for `database` (empty: none named), and
  // which databases the login may open.
  bool authenticate(const std::string& user, const std::string& password, const std::string& database) {
    // Server logins match the name case-insensitively and the password exactly.
    bool accepted = open_server();
    for (const auto& [name, pass] : cfg_.users)
      if (iequal(name, user) && pass == password) accepted = true;
    if (accepted) {
      grant_access(user);
      return true;
    }
    // A contained database's user is known only inside that database: a login that names no
    // database, or another one, is looked up among the server's logins and fails there.
    for (const auto& c : cfg_.contained_users)
      if (iequal(c.name, user) && c.password == password && !database.empty() && iequal(c.database, database)) {
        access_limited_ = true;
        access_ = {c.database, "master"};
        return true;
      }
    return false;
  }

  // A Windows login over NTLM: answers the NEGOTIATE in `token` with an SSPI token holding the
  // CHALLENGE, reads the AUTHENTICATE (packet type 0x11) and checks it against --windows-user.
  // Sets `user` to DOMAIN\NAME and `accepted`; returns false when the exchange itself fails.
  bool windows_login(const std::string& token, std::string& user, bool& accepted) {
    // Any token other than an NTLM NEGOTIATE, such as a Kerberos one, is refused with 18452.
    if (!ntlm_exchange::is_negotiate(token)) {
      log("SSPI token is not an NTLM NEGOTIATE");
      refuse_login({{err_untrusted_domain,
                     "Login failed. The login is from an untrusted domain and cannot be used "
                     "with Integrated authentication.",
                     14}});
      return false;
    }
    ntlm_exchange ntlm;
    std::string challenge = ntlm.challenge();
    // The CHALLENGE goes in an SSPI token of its own message; the client's AUTHENTICATE then
    // arrives as an SSPI packet.
    put_u8(io_.out, 0xED);  // SSPI token
    put_u16(io_.out, static_cast<uint16_t>(challenge.size()));
    io_.out += challenge;
    io_.end_message();
    uint8_t type;
    std::string payload;
    if (!io_.read_message(type, payload)) return false;
    if (type != pkt_sspi || !ntlm.read_authenticate(payload)) {
      log("expected an NTLM AUTHENTICATE");
      return false;
    }
    user = ntlm.domain() + "\\" + ntlm.user();
    log("windows login " + user);
    accepted = open_server();
    // Each configured Windows login is compared by name and its password checked against the NTLM
    // response; any match accepts.
    for (const auto& [name, pass] : cfg_.windows_users)
      if (iequal(name, user) && ntlm.verify(pass)) accepted = true;
    if (accepted) grant_access(user);
    return true;
  }

  //! Whether the logged-in principal may open `db` (by login, USE or a name of three parts).
  bool may_open(const database_def& db) const {
    // A login without --access limits may open every database.
    if (!access_limited_) return true;
    return std::any_of(access_.begin(), access_.end(), [&](const std::string& name) { return iequal(name, db.name); });
  }

  //! The error of a USE (or another reach into `db`) that the login may not make.
  statement_error access_refused(const database_def& db) const {
    return statement_error{err_no_access, 1, 14,
                           "The server principal \"" + user_ + "\" is not able to access the database \"" + db.name +
                               "\" under the current security context."};
  }

  //! Why `db` cannot be opened now (offline, restoring, or single-user and held by another
  //! session), as SQL Server says it; nothing when it can. Takes the database's single-user seat.
  std::optional<statement_error> closed_database(const database_def& db) {
    if (db.state == "OFFLINE")
      return statement_error{err_offline, 4, 14, "Database '" + db.name + "' cannot be opened because it is offline."};
    if (db.state == "RESTORING")
      return statement_error{err_restoring, 2, 14,
                             "Database '" + db.name + "' cannot be opened. It is in the middle of a restore."};
    // The seat is asked for only once the database is online; it stays held until run's guard
    // releases it when the session ends, and asking again from the same session succeeds.
    if (db.single_user && cfg_.seats && !cfg_.seats->take(&db, id_))
      return statement_error{err_single_user, 1, 14,
                             "Database '" + db.name + "' is already open and can only have one user at a time."};
    return std::nullopt;
  }

  struct login_error {
    int number;
    std::string text;
    uint8_t severity;
  };

  // Sends every error as an ERROR token and then a DONE with the error flag, all in one message;
  // the caller returns false, which ends the session.
  void refuse_login(const std::vector<login_error>& errors) {
    for (const auto& e : errors) {
      log("login refused: " + e.text);
      write_message(io_.out, e.number, 1, e.severity, e.text, "", version_);
    }
    write_done(io_.out, 0xFD, done_error, 0, 0, version_);
    io_.end_message();
  }

  // An attention arriving between requests: nothing is running, so it is acknowledged at once with
  // an attention DONE.
  void answer_attention() {
    log("attention");
    io_.clear_attention();
    write_done(io_.out, 0xFD, done_attn, 0, 0, version_);
    io_.end_message();
  }

  // ---- requests --------------------------------------------------------------------------

  size_t skip_all_headers(const std::string& payload) {
    // ALL_HEADERS exists only from TDS 7.2; its first four bytes give its total length including
    // themselves, and a length past the payload skips the whole payload.
    if (version_ < tds72 || payload.size() < 4) return 0;
    uint32_t total = le32(payload, 0);
    return total <= payload.size() ? total : payload.size();
  }

  // Transaction-manager requests are answered without keeping any transaction; a missing request
  // code reads as 0.
  void run_transaction(const std::string& payload) {
    size_t at = skip_all_headers(payload);
    uint16_t request = at + 2 <= payload.size() ? le16(payload, at) : 0;
    log("transaction request " + std::to_string(request));
    std::string& out = io_.out;
    static const char descriptor[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // Request 5 gets ENVCHANGE type 8 with the descriptor as new value and an empty old one; 7 and
    // 8 get types 9 and 10 with an empty new value and the descriptor as old one. Length 11 is the
    // type byte, two length bytes and 8 descriptor bytes. Any other request gets only the DONE.
    if (request == 5 || request == 7 || request == 8) {
      uint8_t type = request == 5 ? 8 : request == 7 ? 9 : 10;
      put_u8(out, 0xE3);
      put_u16(out, 11);
      put_u8(out, type);
      if (type == 8) {
        put_u8(out, 8);
        out.append(descriptor, 8);
        put_u8(out, 0);
      } else {
        put_u8(out, 0);
        put_u8(out, 8);
        out.append(descriptor, 8);
      }
    }
    write_done(out, 0xFD, done_final, 0, 0, version_);
    io_.end_message();
  }

  // Runs a SQL batch: the whole text is parsed first, so a syntax error in its last statement
  // keeps the earlier ones from running, then the statements run in order.
  void run_batch(const std::string& payload) {
    // After the headers the payload is the batch text in UTF-16LE.
    std::string text = utf16le_to_utf8(std::string_view(payload).substr(skip_all_headers(payload)));
    log("batch: " + quote_for_log(text));
    std::vector<statement> statements;
    try {
      std::vector<token> toks = tokenize(text);
      statements = parse_batch(toks);
    } catch (const lex_error& e) {
      fail_request(statement_error{err_unclosed_quote, 1, 15, "Unclosed quotation mark after the character string ''."},
                   false);
      return;
    } catch (const syntax_error& e) {
      fail_request(statement_error{err_syntax, 1, 15, "Incorrect syntax near '" + e.near + "'."}, false);
      return;
    } catch (const statement_error& e) {
      fail_request(e, false);
      return;
    }
    // A batch of nothing but whitespace or semicolons still gets one final DONE.
    if (statements.empty()) {
      write_done(io_.out, 0xFD, done_final, 0, 0, version_);
      io_.end_message();
      return;
    }
    // Each statement's DONE carries MORE except the last one's; an execution error stops the
    // batch, and the results already written go out in the same message, ahead of the error.
    for (size_t k = 0; k < statements.size(); ++k) {
      bool more = k + 1 < statements.size();
      try {
        execute(statements[k], more);
      } catch (const statement_error& e) {
        fail_request(e, false);
        return;
      }
    }
    io_.end_message();
  }

  // Writes the ERROR token and a DONE with the error flag (0xFD in a batch, 0xFE for an RPC,
  // naming `proc`), then ends the message.
  void fail_request(const statement_error& e, bool in_rpc, const std::string& proc = "") {
    log("error " + std::to_string(e.number) + ": " + e.text);
    write_message(io_.out, e.number, e.state, e.severity, e.text, proc, version_);
    write_done(io_.out, in_rpc ? 0xFE : 0xFD, done_error, 0, 0, version_);
    io_.end_message();
  }

  // Runs one statement, writing its tokens to io_.out; `more` puts the MORE flag on its DONE when
  // further statements follow.
  void execute(const statement& s, bool more) {
    uint16_t more_flag = more ? done_more : 0;
    switch (s.kind) {
      case statement::noop: write_done(io_.out, 0xFD, more_flag, s.cmd, 0, version_); return;
      case statement::use: {
        // USE checks in order: the database exists, the login may open it, Azure forbids
        // switching, and it is open now; the first failing check gives the error.
        database_def* db = cfg_.cat->find_database(s.name[0]);
        if (!db)
          throw statement_error{
              err_no_database, 1, 16,
              "Database '" + s.name[0] + "' does not exist. Make sure that the name is entered correctly."};
        if (!may_open(*db)) throw access_refused(*db);
        // Azure SQL Database: one database a connection.
        if (cfg_.engine_edition == 5 && db != db_)
          throw statement_error{err_azure_use, 1, 16,
                                "USE statement is not supported to switch between databases. Use a new connection to "
                                "connect to a different database."};
        if (std::optional<statement_error> closed = closed_database(*db)) throw *closed;
        // The old name becomes the ENVCHANGE's old value.
        std::string old = db_->name;
        db_ = db;
        write_envchange(io_.out, 1, db_->name, old);
        write_message(io_.out, 5701, 1, 0, "Changed database context to '" + db_->name + "'.", "", version_);
        write_done(io_.out, 0xFD, more_flag, 0xE2, 0, version_);
        return;
      }
      case statement::select: run_select(s, more_flag); return;
      case statement::textsize:
        // 0 gives back the default (4 KB); a negative size is no limit.
        textsize_ = s.number == 0 ? 4096 : s.number < 0 ? -1 : s.number;
        write_done(io_.out, 0xFD, more_flag, s.cmd, 0, version_);
        return;
      case statement::exec: run_procedure(s.name, s.params, more, false); return;
      case statement::histogram: show_histogram(s, more_flag); return;
    }
  }

  // DBCC SHOW_STATISTICS ... WITH HISTOGRAM of an index whose first column is an integer: up to
  // 200 steps, as SQL Server answers (RANGE_HI_KEY, RANGE_ROWS, EQ_ROWS, DISTINCT_RANGE_ROWS,
  // AVG_RANGE_ROWS), made from the rows as they are (the server's may be older than its rows).
  void show_histogram(const statement& s, uint16_t more_flag) {
    // Permission is checked before the table lookup; the index is found by name
    // case-insensitively, the last match winning, and a missing or empty index gives error 2767.
    check_select_permission(s.name);
    table_def* t = resolve_table(s.name);
    const index_def* index = nullptr;
    for (const index_def& candidate : t->indexes)
      if (iequal(candidate.name, s.params.front().value)) index = &candidate;
    if (!index || index->columns.empty())
      throw statement_error{2767, 1, 16,
                            "Could not locate statistics '" + s.params.front().value + "' in the system catalogs."};
    // The index's first column must be an integer one, or integer_column_named raises a syntax
    // error.
    const size_t k = integer_column_named(*t, index->columns.front().name);
    std::vector<int64_t> keys;
    keys.reserve(t->row_count());
    // NULL keys are left out of the histogram.
    for (uint64_t r = 0; r < t->row_count(); ++r) {
      const cell v = value_at(*t, k, r);
      if (!v.null) keys.push_back(v.i);
    }
    std::sort(keys.begin(), keys.end());
    column_def high = t->columns[k];
    high.name = "RANGE_HI_KEY";
    high.nullable = true;
    high.identity = false;
    const std::vector<column_def> cols = {
        high, make_column("RANGE_ROWS", sql_type::real), make_column("EQ_ROWS", sql_type::real),
        make_column("DISTINCT_RANGE_ROWS", sql_type::bigint), make_column("AVG_RANGE_ROWS", sql_type::real)};
    auto real_cell = [](double value) {
      cell c;
      c.null = false;
      c.f = static_cast<float>(value);
      return c;
    };
    std::vector<std::vector<cell>> rows;
    // Up to 200 steps; fewer keys give one step per key, and an empty table gives no rows.
    const size_t steps = std::min<size_t>(200, keys.size());
    size_t at = 0;  // the first key not in a step yet
    for (size_t step = 1; step <= steps; ++step) {
      // Each step ends at the last key of its share: 1000 keys give step 1 the keys up to index 4.
      // With keys 1,1,2,3,3,3 step 1 reaches index 0, grows to 1 over the equal key, and sends hi
      // 1 with EQ_ROWS 2; steps 2, 5 and 6 fall inside earlier steps and are skipped.
      size_t last = keys.size() * step / steps - 1;  // the step's high key is the last of its share
      if (last < at) continue;
      while (last + 1 < keys.size() && keys[last + 1] == keys[last]) ++last;
      const int64_t hi = keys[last];
      size_t equal_from = last;
      while (equal_from > at && keys[equal_from - 1] == hi) --equal_from;
      size_t distinct = 0;
      for (size_t n = at; n < equal_from; ++n)
        if (n == at || keys[n] != keys[n - 1]) ++distinct;
      // AVG_RANGE_ROWS is range rows per distinct value, or 1 when the range holds none.
      const double range_rows = static_cast<double>(equal_from - at);
      rows.push_back({int_cell(hi), real_cell(range_rows), real_cell(static_cast<double>(last + 1 - equal_from)),
                      int_cell(static_cast<int64_t>(distinct)),
                      real_cell(distinct ? range_rows / static_cast<double>(distinct) : 1)});
      at = last + 1;
    }
    send_rows(cols, rows, 0xFD, more_flag);
  }

  // ---- SELECT ----------------------------------------------------------------------------

  table_def* resolve_table(const std::vector<std::string>& parts) {
    // Accepts t, owner.t and db.owner.t; an empty first part (".owner.t") keeps the current
    // database, and an unknown database or table gives error 208 naming the full name.
    database_def* db = db_;
    if (parts.size() == 3 && !parts[0].empty()) db = cfg_.cat->find_database(parts[0]);
    std::string owner = parts.size() >= 2 ? parts[parts.size() - 2] : "";
    table_def* t = db ? db->find_table(owner, parts.back()) : nullptr;
    if (!t) throw statement_error{err_invalid_object, 1, 16, "Invalid object name '" + joined_name(parts) + "'."};
    return t;
  }

  // A DENY SELECT on the object for this login (or public) in the database the name is in.
  void check_select_permission(const std::vector<std::string>& parts) {
    // A missing database returns quietly here and is reported by the lookup that follows; an
    // absent or empty owner part means dbo.
    database_def* db = parts.size() == 3 && !parts[0].empty() ? cfg_.cat->find_database(parts[0]) : db_;
    if (!db) return;
    std::string owner = parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    for (const denied_select& d : db->denied) {
      if (!iequal(d.owner, owner) || !iequal(d.object, parts.back())) continue;
      if (!iequal(d.principal, "public") && !iequal(d.principal, user_)) continue;
      // Denials on INFORMATION_SCHEMA views name the database mssqlsystemresource, where those
      // views live, rather than the user database.
      bool system_view = iequal(owner, "INFORMATION_SCHEMA");
      throw statement_error{229, 5, 14,
                            "The SELECT permission was denied on the object '" + d.object + "', database '" +
                                (system_view ? std::string("mssqlsystemresource") : db->name) + "', schema '" +
                                d.owner + "'."};
    }
  }

  static bool is_columns_view(const std::vector<std::string>& parts) {
    return parts.size() >= 2 && iequal(parts[parts.size() - 2], "INFORMATION_SCHEMA") &&
           iequal(parts.back(), "COLUMNS");
  }

  // INFORMATION_SCHEMA.COLUMNS: a column of each table per row, in catalogue order, of the
  // database named or the current one; WHERE compares columns with constants as the
  // case-insensitive collation does.
  void select_columns_view(const statement& s, uint16_t more_flag, uint8_t done_token) {
    database_def* db = s.name.size() == 3 && !s.name[0].empty() ? cfg_.cat->find_database(s.name[0]) : db_;
    if (!db) throw statement_error{err_invalid_object, 1, 16, "Invalid object name '" + joined_name(s.name) + "'."};
    std::vector<column_def> view{sysname_col("TABLE_CATALOG"),
                                 sysname_col("TABLE_SCHEMA"),
                                 sysname_col("TABLE_NAME"),
                                 sysname_col("COLUMN_NAME"),
                                 make_column("ORDINAL_POSITION", sql_type::int_),
                                 make_column("COLUMN_DEFAULT", sql_type::nvarchar, 4000),
                                 make_column("IS_NULLABLE", sql_type::varchar, 3),
                                 sysname_col("DATA_TYPE"),
                                 make_column("CHARACTER_MAXIMUM_LENGTH", sql_type::int_),
                                 sysname_col("COLLATION_NAME")};
    auto view_column = [&](const std::string& name) { return column_named(view, name); };
    std::vector<std::pair<size_t, std::string>> conditions;
    for (const auto& c : s.where) {
      // Only "=" is served here, and HAS_DBACCESS is refused.
      if (c.op != "=" || c.has_dbaccess)
        throw statement_error{err_syntax, 1, 15, "Incorrect syntax near '" + c.op + "'."};
      // An unknown column name throws 207 before any row is built.
      conditions.emplace_back(view_column(c.column), c.value);
    }
    std::vector<std::vector<cell>> rows;
    std::vector<std::string> texts;
    for (const auto& t : db->tables) {
      for (size_t k = 0; k < t->columns.size(); ++k) {
        const column_def& c = t->columns[k];
        bool national = c.type == sql_type::nchar || c.type == sql_type::nvarchar || c.type == sql_type::ntext;
        bool text = is_char_type(c.type) || national;
        std::optional<int64_t> max_length;
        // CHARACTER_MAXIMUM_LENGTH: text and image 2147483647, ntext 1073741823, xml -1, the
        // character and binary types their declared length, every other type NULL.
        if (c.type == sql_type::text || c.type == sql_type::image)
          max_length = 2147483647;
        else if (c.type == sql_type::ntext)
          max_length = 1073741823;
        else if (c.type == sql_type::xml)
          max_length = -1;
        else if (text || c.type == sql_type::binary || c.type == sql_type::varbinary)
          max_length = c.length;
        // The text form of each value serves WHERE; ORDINAL_POSITION compares as its decimal text,
        // so "= 3" matches the third column.
        texts = {db->name,
                 t->owner,
                 t->name,
                 c.name,
                 std::to_string(k + 1),
                 c.has_default ? c.default_text : "",
                 c.nullable ? "YES" : "NO",
                 type_name(c.type),
                 max_length ? std::to_string(*max_length) : "",
                 text ? (c.collation.empty() ? db->collation : c.collation) : ""};
        bool wanted = true;
        // iequal compares whole strings case-insensitively, without the trailing-blank trimming
        // the sys views apply.
        for (const auto& [column, value] : conditions) wanted = wanted && iequal(texts[column], value);
        if (!wanted) continue;
        rows.push_back({text_cell(texts[0]), text_cell(texts[1]), text_cell(texts[2]), text_cell(texts[3]),
                        int_cell(static_cast<int64_t>(k + 1)), c.has_default ? text_cell(c.default_text) : null_cell(),
                        ansi_cell(texts[6]), text_cell(texts[7]), max_length ? int_cell(*max_length) : null_cell(),
                        text ? text_cell(texts[9]) : null_cell()});
      }
    }
    send_selected(s, view, rows, more_flag, done_token);
  }

  static bool is_sys_view(const std::vector<std::string>& parts) {
    return parts.size() >= 2 && iequal(parts[parts.size() - 2], "sys");
  }

  // Whether the login may open `db_name`: a login limited by --access (or a contained user) its
  // databases and master; any other login every database.
  bool has_dbaccess(const std::string& db_name) const {
    const database_def* db = cfg_.cat->find_database(db_name);
    return db && may_open(*db);
  }

  // SELECT columns FROM sys.view [WHERE ...] [ORDER BY ...]: the view of the current database
  // (or the one a three-part name gives), filtered, ordered and picked.
  void select_sys_view(const statement& s, uint16_t more_flag, uint8_t done_token) {
    // The view comes from build_sys_view for the database the name gives, with the session's VIEW
    // DEFINITION right, engine edition and current database in the context; it is filtered row by
    // row, stable-sorted, then passed to send_selected.
    database_def* db = s.name.size() == 3 && !s.name[0].empty() ? cfg_.cat->find_database(s.name[0]) : db_;
    sys_rowset view;
    view_context context;
    context.definitions_visible = !lacks_view_definition();
    context.engine_edition = cfg_.engine_edition;
    context.session_db = db_;
    // An unknown database or a sys view name build_sys_view does not know gives error 208.
    if (!db || !build_sys_view(s.name.back(), *cfg_.cat, *db, context, view))
      throw statement_error{err_invalid_object, 1, 16, "Invalid object name '" + joined_name(s.name) + "'."};
    auto view_column = [&](const std::string& name) { return column_named(view.columns, name); };
    std::vector<std::pair<size_t, const condition*>> conditions;
    for (const auto& c : s.where) conditions.emplace_back(view_column(c.column), &c);
    auto compare = [&](size_t k, const cell& v, const std::string& constant, bool constant_numeric) {
      // Numbers compare as numbers; text as a case-insensitive collation compares it, trailing
      // blanks ignored.
      const column_def& col = view.columns[k];
      // A numeric column compared with a numeric constant compares as 64-bit integers; every other
      // pairing compares lower-cased text with trailing blanks dropped, so 'ABC  ' equals 'abc'.
      if (rowset_numeric(col) && constant_numeric) {
        long long a = v.i, b = std::atoll(constant.c_str());
        return a < b ? -1 : a > b ? 1 : 0;
      }
      std::string a = lower_ascii(rowset_text(col, v)), b = lower_ascii(constant);
      while (!a.empty() && a.back() == ' ') a.pop_back();
      while (!b.empty() && b.back() == ' ') b.pop_back();
      return a < b ? -1 : a > b ? 1 : 0;
    };
    std::vector<std::vector<cell>> rows;
    for (auto& row : view.rows) {
      bool wanted = true;
      for (const auto& [k, c] : conditions) {
        if (!wanted) break;
        if (c->has_dbaccess) {
          // HAS_DBACCESS(name) = 1 keeps rows whose database the login may open and = 0 the
          // others; any other operator or a non-numeric constant drops every row.
          bool access = !row[k].null && has_dbaccess(rowset_text(view.columns[k], row[k]));
          wanted = c->op == "=" && c->numeric && std::atoll(c->value.c_str()) == (access ? 1 : 0);
          continue;
        }
        // NULL satisfies no comparison, so the row is dropped.
        if (row[k].null) {
          wanted = false;
          continue;
        }
        int cmp = compare(k, row[k], c->value, c->numeric);
        const std::string& op = c->op;
        wanted = op == "="    ? cmp == 0
                 : op == "<>" ? cmp != 0
                 : op == "<"  ? cmp < 0
                 : op == ">"  ? cmp > 0
                 : op == "<=" ? cmp <= 0
                              : cmp >= 0;
      }
      if (wanted) rows.push_back(std::move(row));
    }
    std::vector<std::pair<size_t, bool>> order;
    for (const auto& o : s.order_by) order.emplace_back(view_column(o.column), o.descending);
    // The sort is stable, so rows equal on every ORDER BY column keep the view's order.
    if (!order.empty())
      std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<cell>& a, const std::vector<cell>& b) {
        for (const auto& [k, descending] : order) {
          int cmp;
          if (a[k].null || b[k].null)
            cmp = a[k].null == b[k].null ? 0 : a[k].null ? -1 : 1;  // NULL first, as SQL Server sorts
          else if (rowset_numeric(view.columns[k]))
            cmp = a[k].i < b[k].i ? -1 : a[k].i > b[k].i ? 1 : 0;
          else
            cmp = sort_key(rowset_text(view.columns[k], a[k])).compare(sort_key(rowset_text(view.columns[k], b[k])));
          // The first column that differs decides; DESC flips its comparison, which also moves
          // NULLs last.
          if (cmp != 0) return descending ? cmp > 0 : cmp < 0;
        }
        return false;
      });
    send_selected(s, view.columns, rows, more_flag, done_token);
  }

  // The position of the column `name` among `columns`; error 207 when there is none.
  static size_t column_named(const std::vector<column_def>& columns, const std::string& name) {
    // Case-insensitive lookup; the first matching column wins.
    for (size_t k = 0; k < columns.size(); ++k)
      if (iequal(columns[k].name, name)) return k;
    throw statement_error{err_invalid_column, 1, 16, "Invalid column name '" + name + "'."};
  }

  // The select list of `s` over `rows` of a view with `columns`: COUNT(*), or the columns it
  // names (* for all of them, each under its alias).
  void send_selected(const statement& s, const std::vector<column_def>& columns,
                     const std::vector<std::vector<cell>>& rows, uint16_t more_flag, uint8_t done_token) {
    // COUNT(*) is served only as the whole select list; next to other items it reaches the syntax
    // error below.
    if (s.items.size() == 1 && s.items[0].kind == select_item::count) {
      std::vector<column_def> cols{count_column(s.items[0])};
      send_rows(cols, {{int_cell(static_cast<int64_t>(rows.size()))}}, done_token, more_flag);
      return;
    }
    std::vector<column_def> cols;
    std::vector<size_t> map;
    for (const auto& item : s.items) {
      if (item.kind == select_item::star) {
        for (size_t k = 0; k < columns.size(); ++k) {
          cols.push_back(columns[k]);
          map.push_back(k);
        }
      } else if (item.kind == select_item::column) {
        size_t k = column_named(columns, item.text);
        cols.push_back(columns[k]);
        if (!item.alias.empty()) cols.back().name = item.alias;
        map.push_back(k);
      } else {
        // Constants, functions, MIN and MAX cannot be taken from a view.
        throw statement_error{err_syntax, 1, 15, "Incorrect syntax near 'FROM'."};
      }
    }
    std::vector<std::vector<cell>> picked;
    picked.reserve(rows.size());
    for (const auto& row : rows) {
      picked.emplace_back();
      for (size_t k : map) picked.back().push_back(row[k]);
    }
    send_rows(cols, picked, done_token, more_flag);
  }

  void run_select(const statement& s, uint16_t more_flag, uint8_t done_token = 0xFD) {
    if (s.has_from) {
      // The permission check comes before the object is looked up, so a denied name reports 229
      // rather than 208.
      check_select_permission(s.name);
      if (is_columns_view(s.name)) {
        // ORDER BY is refused for INFORMATION_SCHEMA.COLUMNS.
        if (!s.order_by.empty())
          throw statement_error{err_syntax, 1, 15, "Incorrect syntax near 'ORDER' (not served for this view)."};
        select_columns_view(s, more_flag, done_token);
        return;
      }
      if (is_sys_view(s.name)) {
        select_sys_view(s, more_flag, done_token);
        return;
      }
      table_def* t = resolve_table(s.name);
      // MIN and MAX of integer columns, as from the ends of an index (no WHERE).
      if (!s.items.empty() && s.where.empty() &&
          std::all_of(s.items.begin(), s.items.end(), [](const select_item& item) {
            return item.kind == select_item::min_of || item.kind == select_item::max_of;
          })) {
        select_bounds(*t, s, more_flag, done_token);
        return;
      }
      // Rows of a key range in key order: WHERE and ORDER BY on integer columns.
      std::vector<uint64_t> chosen;
      // WHERE or ORDER BY makes chosen_rows pick the row numbers first; otherwise rows stream in
      // table order.
      const bool filtered = !s.where.empty() || !s.order_by.empty();
      if (filtered) chosen = chosen_rows(*t, s);
      bool only_count = s.items.size() == 1 && s.items[0].kind == select_item::count;
      if (only_count) {
        std::vector<column_def> cols{count_column(s.items[0])};
        // An unfiltered count comes from row_count without reading any row.
        const uint64_t counted = filtered ? chosen.size() : t->row_count();
        send_rows(cols, {{int_cell(static_cast<int64_t>(counted))}}, done_token, more_flag);
        return;
      }
      std::vector<column_def> cols;
      std::vector<int> map;
      for (const auto& item : s.items) {
        if (item.kind == select_item::star) {
          for (size_t k = 0; k < t->columns.size(); ++k) {
            // HIDDEN columns are read by name only; a column set stands for its sparse columns.
            if (t->left_out_of_star(k)) continue;
            cols.push_back(t->columns[k]);
            map.push_back(static_cast<int>(k));
          }
        } else if (item.kind == select_item::column) {
          int idx = t->find_column(item.text);
          if (idx < 0) throw statement_error{err_invalid_column, 1, 16, "Invalid column name '" + item.text + "'."};
          // Graph type 1 marks an internal graph column, which may not be named in a select list.
          if (t->columns[idx].graph_type == 1)
            throw statement_error{err_internal_graph_column, 1, 16,
                                  "Cannot access internal graph column '" + t->columns[idx].name + "'."};
          cols.push_back(t->columns[idx]);
          if (!item.alias.empty()) cols.back().name = item.alias;
          map.push_back(idx);
        } else {
          throw statement_error{err_syntax, 1, 15, "Incorrect syntax near 'FROM'."};
        }
      }
      stream_table(*t, cols, map, more_flag, done_token, filtered ? &chosen : nullptr);
      return;
    }
    std::vector<column_def> cols;
    std::vector<cell> row;
    for (const auto& item : s.items) {
      switch (item.kind) {
        case select_item::version: {
          // The @@VERSION column is at least 300 characters wide, wider when the version text is
          // longer.
          int32_t len = std::max<int32_t>(300, static_cast<int32_t>(cfg_.version_text.size()));
          cols.push_back(make_column(item.alias, sql_type::nvarchar, len));
          row.push_back(text_cell(cfg_.version_text));
          break;
        }
        case select_item::spid:
          cols.push_back(make_column(item.alias, sql_type::smallint));
          // The session id reported is 55 whatever this connection's id is.
          row.push_back(int_cell(55));
          break;
        case select_item::trancount:
          cols.push_back(make_column(item.alias, sql_type::int_));
          row.push_back(int_cell(0));
          break;
        case select_item::servername:
          cols.push_back(make_column(item.alias, sql_type::nvarchar, 128));
          row.push_back(text_cell("STANDIN"));
          break;
        case select_item::dbname:
          cols.push_back(make_column(item.alias, sql_type::nvarchar, 128));
          row.push_back(text_cell(db_->name));
          break;
        case select_item::textsize:
          cols.push_back(make_column(item.alias, sql_type::int_));
          row.push_back(int_cell(textsize_ < 0 ? 2147483647 : textsize_));
          break;
        case select_item::has_perms:
          cols.push_back(make_column(item.alias, sql_type::int_));
          row.push_back(int_cell(has_permission(item.text) ? 1 : 0));
          break;
        case select_item::serverproperty: {
          std::optional<std::string> value = server_property(item.text);
          if (item.cast_type == "int") {
            cols.push_back(make_column(item.alias, sql_type::int_));
            row.push_back(value ? int_cell(std::atoll(value->c_str())) : null_cell());
          } else if (!item.cast_type.empty()) {
            bool national = item.cast_type == "nvarchar";
            cols.push_back(
                make_column(item.alias, national ? sql_type::nvarchar : sql_type::varchar, item.cast_length));
            std::string text = value ? value->substr(0, static_cast<size_t>(item.cast_length)) : "";
            row.push_back(!value ? null_cell() : national ? text_cell(text) : ansi_cell(text));
          } else {
            // The function's own type: sql_variant, of an int or nvarchar base.
            cols.push_back(make_column(item.alias, sql_type::sql_variant, 8016));
            cell v = null_cell();
            if (value) {
              // A value of digits only gets an int base type: EngineEdition "3" is int 3, while
              // ProductVersion "16.0.1000.6" holds dots and stays nvarchar.
              bool number = !value->empty() && value->find_first_not_of("0123456789") == std::string::npos;
              v = number ? int_cell(std::atoll(value->c_str())) : text_cell(*value);
              v.vtype = number ? sql_type::int_ : sql_type::nvarchar;
              // The nvarchar base's length is the UTF-16 byte length, kept within 2..8000.
              if (!number) v.vlength = static_cast<uint16_t>(std::min<size_t>(std::max<size_t>(v.s.size(), 2), 8000));
            }
            row.push_back(v);
          }
          break;
        }
        case select_item::number: {
          column_def c = make_column(item.alias, sql_type::int_);
          c.nullable = false;
          literal lit{literal::integer, item.text, false};
          if (item.text.find_first_of(".eE") != std::string::npos) {
            c.type = sql_type::float_;
            lit.kind = literal::floating;
          }
          cell v;
          // A true result here marks a failed conversion: "3000000000" does not fit int and is
          // retried as bigint, a value beyond bigint gives error 8115, and text with ".", "e" or
          // "E" is tried as float first.
          if (convert_literal(c, lit, date_order::mdy, v)) {
            c.type = sql_type::bigint;
            if (convert_literal(c, lit, date_order::mdy, v))
              throw statement_error{8115, 2, 16, "Arithmetic overflow error converting expression to data type int."};
          }
          cols.push_back(c);
          row.push_back(v);
          break;
        }
        case select_item::string: {
          column_def c = make_column(item.alias, item.national ? sql_type::nvarchar : sql_type::varchar, 1);
          c.nullable = false;
          cell v = item.national ? text_cell(item.text) : ansi_cell(item.text);
          // The declared length counts characters, half the bytes of a national string; '' still
          // gets length 1.
          c.length = std::max<int32_t>(1, static_cast<int32_t>(item.national ? v.s.size() / 2 : v.s.size()));
          cols.push_back(c);
          row.push_back(v);
          break;
        }
        default: break;
      }
    }
    send_rows(cols, {row}, done_token, more_flag);
  }

  void check_attention() {
    // Polled between rows, so an attention stops a long result at a row boundary.
    if (io_.attention()) throw request_cancelled{};
  }

  static column_def count_column(const select_item& item) {
    return make_column(item.alias, item.big ? sql_type::bigint : sql_type::int_);
  }

  // True when --no-view-definition names this login, compared case-insensitively.
  bool lacks_view_definition() const {
    return std::any_of(cfg_.no_view_definition.begin(), cfg_.no_view_definition.end(),
                       [&](const std::string& name) { return iequal(name, user_); });
  }

  // HAS_PERMS_BY_NAME on the current database: UNMASK for sa (sysadmin) and the principals given
  // GRANT UNMASK; VIEW DEFINITION for every login not named by --no-view-definition; SELECT for
  // all.
  bool has_permission(const std::string& permission) const {
    // UNMASK for sa and for principals the current database grants it to; VIEW DEFINITION unless
    // withheld; SELECT for all; any other permission, such as 'ALTER', answers false.
    if (iequal(permission, "UNMASK"))
      return iequal(user_, "sa") || std::any_of(db_->unmask.begin(), db_->unmask.end(),
                                                [&](const std::string& p) { return iequal(p, user_); });
    if (iequal(permission, "VIEW DEFINITION")) return !lacks_view_definition();
    return iequal(permission, "SELECT");
  }

  // SERVERPROPERTY: EngineEdition, ProductVersion and ProductMajorVersion follow the version text
  // ("... - 16.0.1000.6 ..."); NULL for a property the stand-in does not know. A server before
  // SQL Server 2000 has no SERVERPROPERTY; ProductMajorVersion exists from SQL Server 2012.
  std::optional<std::string> server_property(const std::string& name) const {
    const std::string& text = cfg_.version_text;
    // The version is the word after " - ", up to a blank, tab, newline or "(": for the default
    // text "16.0.1000.6", whose atoi gives major 16.
    size_t dash = text.find(" - ");
    std::string version;
    if (dash != std::string::npos) {
      size_t from = text.find_first_not_of(' ', dash + 3);
      size_t to = from == std::string::npos ? from : text.find_first_of(" \t\n(", from);
      if (from != std::string::npos) version = text.substr(from, to == std::string::npos ? to : to - from);
    }
    int major = std::atoi(version.c_str());
    // Majors 1 to 7 have no SERVERPROPERTY; a text without a number gives 0 and raises nothing.
    if (major > 0 && major < 8)
      throw statement_error{err_unknown_function, 1, 15,
                            "'SERVERPROPERTY' is not a recognized built-in function name."};
    if (iequal(name, "EngineEdition")) return std::to_string(cfg_.engine_edition);
    if (iequal(name, "ProductVersion")) return version.empty() ? std::nullopt : std::optional<std::string>(version);
    if (iequal(name, "ProductMajorVersion"))
      return major >= 11 ? std::optional<std::string>(std::to_string(major)) : std::nullopt;
    if (iequal(name, "Edition"))
      return cfg_.engine_edition == 5 || cfg_.engine_edition == 8 ? "SQL Azure" : "Developer Edition (64-bit)";
    return std::nullopt;
  }

  // The types SET TEXTSIZE bounds: varchar(max), nvarchar(max), varbinary(max), text, ntext, image.
  static bool is_long_type(const column_def& c) {
    // The (max) forms are the ones with a negative length.
    return c.type == sql_type::text || c.type == sql_type::ntext || c.type == sql_type::image ||
           ((c.type == sql_type::varchar || c.type == sql_type::nvarchar || c.type == sql_type::varbinary) &&
            c.length < 0);
  }

  // Cuts a long value to TEXTSIZE bytes, as the server returns it (whole UTF-16 units for the
  // national types).
  void cut_to_textsize(const column_def& c, cell& v) const {
    // Cuts to TEXTSIZE bytes; national values lose an odd last byte so whole UTF-16 units stay:
    // TEXTSIZE 5 keeps 4 bytes, two characters.
    if (v.null || textsize_ < 0 || v.s.size() <= static_cast<size_t>(textsize_)) return;
    size_t keep = static_cast<size_t>(textsize_);
    if (c.type == sql_type::nvarchar || c.type == sql_type::ntext) keep &= ~static_cast<size_t>(1);
    v.s.resize(keep);
  }

  // The value a login without UNMASK reads of a masked column (Dynamic Data Masking): default()
  // XXXX for text (fewer for a shorter column), 0 for numbers, 1900-01-01 for dates and times, one
  // zero byte for binary values; email() the first character and "XXX@XXXX.com"; partial(p, "pad",
  // s) the first p and last s characters around the padding; random(a, b) a (the lower bound).
  static cell masked_value(const column_def& c, const cell& v) {
    // Text values are masked per function on their code points and re-encoded for the column;
    // binary values become one zero byte; every other type gets a literal converted to the
    // column's type.
    if (v.null) return v;
    const std::string function = lower_ascii(c.masking_function);
    const bool national = c.type == sql_type::nchar || c.type == sql_type::nvarchar || c.type == sql_type::ntext;
    const bool text = is_char_type(c.type) || national;
    cell out;
    if (text) {
      std::vector<char32_t> chars = code_points(national ? utf16le_to_utf8(v.s) : cp1252_to_utf8(v.s));
      std::string masked;
      if (function.starts_with("email")) {
        if (!chars.empty()) append_utf8(masked, chars[0]);
        masked += "XXX@XXXX.com";
      } else if (function.starts_with("partial")) {
        // partial(prefix, "padding", suffix)
        size_t open = function.find('('), quote = function.find('"'), close_quote = function.rfind('"');
        int prefix = std::atoi(function.c_str() + open + 1);
        int suffix = std::atoi(function.c_str() + function.find(',', close_quote) + 1);
        std::string padding = c.masking_function.substr(quote + 1, close_quote - quote - 1);
        for (int k = 0; k < prefix && k < static_cast<int>(chars.size()); ++k) append_utf8(masked, chars[k]);
        masked += padding;
        for (size_t k = chars.size() > static_cast<size_t>(suffix) ? chars.size() - suffix : 0; k < chars.size(); ++k)
          append_utf8(masked, chars[k]);
      } else {
        masked = "XXXX";
        // default() gives XXXX, shortened for a column under 4 characters: char(2) gets "XX".
        if (c.length > 0 && c.length < 4) masked.resize(static_cast<size_t>(c.length));
      }
      out.null = false;
      out.s = national ? utf8_to_utf16le(masked) : utf8_to_cp1252(masked);
      return out;
    }
    if (is_binary_type(c.type)) {
      out.null = false;
      out.s = std::string(1, '\0');
      return out;
    }
    literal value{literal::integer, "0", false};
    if (function.starts_with("random"))
      value.text = std::to_string(std::atoll(function.c_str() + function.find('(') + 1));
    if (c.type == sql_type::datetime || c.type == sql_type::smalldatetime || is_date_type(c.type))
      value = literal{literal::string, "1900-01-01 00:00:00", false};
    if (c.type == sql_type::uniqueidentifier)
      value = literal{literal::string, "00000000-0000-0000-0000-000000000000", false};
    column_def target = c;
    target.nullable = true;
    // A value that cannot take the column's type becomes NULL.
    if (convert_literal(target, value, date_order::ymd, out)) out = cell{};
    return out;
  }

  static bool integer_column(const column_def& c) {
    return c.type == sql_type::tinyint || c.type == sql_type::smallint || c.type == sql_type::int_ ||
           c.type == sql_type::bigint;
  }

  static cell value_at(const table_def& t, size_t column_idx, uint64_t row_idx) {
    return t.value_at(column_idx, row_idx);
  }

  // The position of an integer column of `t` that a WHERE or ORDER BY names; other columns are
  // not served.
  static size_t integer_column_named(const table_def& t, const std::string& name) {
    // Only tinyint, smallint, int and bigint columns may be filtered, ordered, counted by MIN/MAX
    // or made a histogram; other types give a syntax error naming that limit.
    const int idx = t.find_column(name);
    if (idx < 0) throw statement_error{err_invalid_column, 1, 16, "Invalid column name '" + name + "'."};
    if (!integer_column(t.columns[idx]))
      throw statement_error{err_syntax, 1, 15,
                            "Incorrect syntax near 'WHERE' (the stand-in filters and orders tables only by integer "
                            "columns)."};
    return static_cast<size_t>(idx);
  }

  // The rows a WHERE of integer comparisons chooses, in the order ORDER BY gives (NULL first, as
  // SQL Server sorts; rows of equal keys in table order).
  static std::vector<uint64_t> chosen_rows(const table_def& t, const statement& s) {
    std::vector<std::pair<size_t, const condition*>> tests;
    // Every condition must compare an integer column with a number; string constants and
    // HAS_DBACCESS are refused before any row is read.
    for (const condition& c : s.where) {
      if (!c.numeric || c.has_dbaccess)
        throw statement_error{err_syntax, 1, 15,
                              "Incorrect syntax near 'WHERE' (the stand-in compares table columns only with numbers)."};
      tests.emplace_back(integer_column_named(t, c.column), &c);
    }
    std::vector<std::pair<size_t, bool>> order;
    for (const order_item& o : s.order_by) order.emplace_back(integer_column_named(t, o.column), o.descending);
    std::vector<uint64_t> chosen;
    // Rows are tested in table order, each against all conditions, stopping at the first that
    // fails; NULL fails every comparison.
    for (uint64_t r = 0; r < t.row_count(); ++r) {
      bool wanted = true;
      for (const auto& [k, c] : tests) {
        const cell v = value_at(t, k, r);
        const int64_t constant = std::atoll(c->value.c_str());
        wanted = wanted && !v.null &&
                 (c->op == "="    ? v.i == constant
                  : c->op == "<>" ? v.i != constant
                  : c->op == "<"  ? v.i < constant
                  : c->op == ">"  ? v.i > constant
                  : c->op == "<=" ? v.i <= constant
                                  : v.i >= constant);
        if (!wanted) break;
      }
      if (wanted) chosen.push_back(r);
    }
    if (order.empty()) return chosen;
    // Sort keys made once per row: (NULL, value) of each ORDER BY column.
    const size_t parts = order.size();
    // Sort keys are read once per row into a flat array, row n's part p at n*parts+p, instead of
    // fetching values on every comparison.
    std::vector<std::pair<bool, int64_t>> keys(chosen.size() * parts);
    for (size_t n = 0; n < chosen.size(); ++n)
      for (size_t part = 0; part < parts; ++part) {
        const cell v = value_at(t, order[part].first, chosen[n]);
        keys[n * parts + part] = {v.null, v.null ? 0 : v.i};
      }
    auto less = [&](size_t a, size_t b) {
      for (size_t part = 0; part < parts; ++part) {
        const auto& [x_null, x] = keys[a * parts + part];
        const auto& [y_null, y] = keys[b * parts + part];
        const int cmp = x_null || y_null ? (x_null == y_null ? 0 : x_null ? -1 : 1) : (x < y ? -1 : x > y ? 1 : 0);
        if (cmp != 0) return order[part].second ? cmp > 0 : cmp < 0;
      }
      return false;
    };
    std::vector<size_t> positions(chosen.size());
    for (size_t n = 0; n < positions.size(); ++n) positions[n] = n;
    // Already-ordered rows skip the sort, as when ORDER BY follows an identity column filled in
    // insert order.
    if (!std::is_sorted(positions.begin(), positions.end(), less))
      std::stable_sort(positions.begin(), positions.end(), less);
    std::vector<uint64_t> sorted;
    sorted.reserve(chosen.size());
    for (size_t n : positions) sorted.push_back(chosen[n]);
    return sorted;
  }

  // SELECT MIN(c), MAX(c) ... of integer columns: one row, NULL where the table has no value.
  void select_bounds(const table_def& t, const statement& s, uint16_t more_flag, uint8_t done_token) {
    std::vector<column_def> cols;
    std::vector<cell> row;
    for (const select_item& item : s.items) {
      const size_t k = integer_column_named(t, item.text);
      column_def c = t.columns[k];
      c.name = item.alias;
      c.nullable = true;
      c.identity = false;
      cols.push_back(c);
      cell best = null_cell();
      for (uint64_t r = 0; r < t.row_count(); ++r) {
        const cell v = value_at(t, k, r);
        if (v.null) continue;
        if (best.null || (item.kind == select_item::min_of ? v.i < best.i : v.i > best.i)) best = v;
      }
      row.push_back(best);
    }
    send_rows(cols, {row}, done_token, more_flag);
  }

  // Writes the table's rows, or the chosen row numbers in their order, under one metadata token,
  // then a DONE with the row count; masking and TEXTSIZE apply per column.
  void stream_table(const table_def& t, const std::vector<column_def>& cols, const std::vector<int>& map,
                    uint16_t more_flag, uint8_t done_token, const std::vector<uint64_t>* chosen = nullptr) {
    result_layout layout(cols, version_, t.owner, t.name);
    layout.write_metadata(io_.out);
    std::vector<cell> scratch, picked(cols.size());
    // Values the session may not see as stored: masked columns (a login without UNMASK) and the
    // long types past TEXTSIZE.
    std::vector<bool> masked(map.size()), cut(map.size());
    bool changes = false;
    for (size_t k = 0; k < map.size(); ++k) {
      const column_def& c = t.columns[map[k]];
      // Masking applies to a masked column whenever this login lacks UNMASK.
      masked[k] = !c.masking_function.empty() && !has_permission("UNMASK");
      cut[k] = textsize_ >= 0 && is_long_type(c);
      changes = changes || masked[k] || cut[k];
    }
    // With every column in table order and nothing masked or cut, rows are written as fetched with
    // no copy into `picked`.
    bool identity_map = map.size() == t.columns.size() && !changes;
    for (size_t k = 0; identity_map && k < map.size(); ++k) identity_map = map[k] == static_cast<int>(k);
    const uint64_t rows = chosen ? chosen->size() : t.row_count();
    const auto started = std::chrono::steady_clock::now();
    for (uint64_t r = 0; r < rows; ++r) {
      const std::vector<cell>& row = t.fetch_row(chosen ? (*chosen)[r] : r, scratch);
      if (identity_map) {
        layout.write_row(io_.out, row);
      } else {
        for (size_t k = 0; k < map.size(); ++k) {
          picked[k] = row[map[k]];
          if (masked[k]) picked[k] = masked_value(t.columns[map[k]], picked[k]);
          if (cut[k]) cut_to_textsize(t.columns[map[k]], picked[k]);
        }
        layout.write_row(io_.out, picked);
      }
      // flush_some and check_attention after every row let a large result leave in packets as it
      // grows and let an attention stop it between rows.
      io_.flush_some();
      check_attention();
      // Pacing is checked every 64 rows, after rows 64, 128 and so on.
      if (cfg_.rows_per_second > 0 && r % 64 == 63) pace(r + 1, started);
    }
    write_done(io_.out, done_token, done_count | more_flag, cmd_select, rows, version_);
  }

  // Holds the rows back while more than `sent` rows would pass the rate the server was given
  // (--rows-per-second): it sleeps, so a throttled source costs no processor time.
  void pace(uint64_t sent, std::chrono::steady_clock::time_point started) const {
    // At 1000 rows per second, 64 rows are due 0.064 s after the start; the session sleeps until
    // then if it is early and does not wait when it is late.
    const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(sent) / cfg_.rows_per_second));
    if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
  }

  // Writes a result built in memory: metadata, each row with attention polling, then a DONE with
  // the count; done_token chooses DONE, DONEPROC or DONEINPROC.
  void send_rows(const std::vector<column_def>& cols, const std::vector<std::vector<cell>>& rows, uint8_t done_token,
                 uint16_t more_flag) {
    result_layout layout(cols, version_);
    layout.write_metadata(io_.out);
    for (const auto& row : rows) {
      layout.write_row(io_.out, row);
      io_.flush_some();
      check_attention();
    }
    write_done(io_.out, done_token, done_count | more_flag, cmd_select, rows.size(), version_);
  }

  // ---- RPC -------------------------------------------------------------------------------

  struct reader {
    // Reads a payload from `at`; once a read runs past the end, `ok` stays false and every later
    // read returns 0 or an empty string.
    const std::string& p;
    size_t at;
    bool ok = true;
    bool has(size_t n) {
      if (at + n > p.size()) ok = false;
      return ok;
    }
    uint8_t u8() { return has(1) ? static_cast<uint8_t>(p[at++]) : 0; }
    uint16_t u16() {
      if (!has(2)) return 0;
      uint16_t v = le16(p, at);
      at += 2;
      return v;
    }
    uint32_t u32() {
      if (!has(4)) return 0;
      uint32_t v = le32(p, at);
      at += 4;
      return v;
    }
    uint64_t u64() {
      uint64_t lo = u32();
      // A 64-bit value as two little-endian halves, low first.
      return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    std::string bytes(size_t n) {
      if (!has(n)) return "";
      std::string v = p.substr(at, n);
      at += n;
      return v;
    }
  };

  // Reads one parameter value as text; NULL leaves `out.null` set.
  bool read_param_value(reader& r, param& out) {
    // Turns one typed RPC value into text: integers as signed decimal, character data as UTF-8; a
    // NULL value returns true with out.null still set, and a type not listed returns false.
    uint8_t type = r.u8();
    auto int_text = [&](int len) {
      int64_t v = 0;
      std::string b = r.bytes(len);
      for (int k = len - 1; k >= 0 && r.ok; --k) v = (v << 8) | static_cast<uint8_t>(b[k]);
      // Sign extension from `len` bytes: FF FF read as two bytes gives -1.
      if (len < 8) v = (v << (64 - 8 * len)) >> (64 - 8 * len);  // sign-extend
      out.null = false;
      out.value = std::to_string(v);
    };
    switch (type) {
      case 0x30:
        int_text(1);
        // 0x30 is read as an unsigned byte: FF gives 255, not -1.
        out.value = std::to_string(std::stoll(out.value) & 0xFF);
        return r.ok;
      case 0x32: int_text(1); return r.ok;
      case 0x34: int_text(2); return r.ok;
      case 0x38: int_text(4); return r.ok;
      case 0x7F: int_text(8); return r.ok;
      case 0x26:
      case 0x68: {
        // The maximum-length byte is skipped; an actual length of 0 means NULL.
        r.u8();
        uint8_t len = r.u8();
        if (len) int_text(len);
        // A one-byte 0x26 value is unsigned too: FF gives 255.
        if (type == 0x26 && len == 1 && !out.null) out.value = std::to_string(std::stoll(out.value) & 0xFF);
        return r.ok;
      }
      case 0xE7:
      case 0xA7:
      case 0xEF:
      case 0xAF: {
        uint16_t max = r.u16();
        // The five collation bytes are skipped; wide types decode as UTF-16LE, the others as code
        // page 1252.
        r.bytes(5);
        bool wide = type == 0xE7 || type == 0xEF;
        std::string data;
        if (max == 0xFFFF) {  // PLP
          // A PLP total of all ones means NULL; otherwise chunks are read until a zero-length one
          // ends the value.
          uint64_t total = r.u64();
          if (total == ~0ULL) return r.ok;
          for (;;) {
            uint32_t chunk = r.u32();
            if (chunk == 0 || !r.ok) break;
            data += r.bytes(chunk);
          }
        } else {
          uint16_t len = r.u16();
          // A length of 0xFFFF means NULL.
          if (len == 0xFFFF) return r.ok;
          data = r.bytes(len);
        }
        out.null = false;
        out.value = wide ? utf16le_to_utf8(data) : cp1252_to_utf8(data);
        return r.ok;
      }
      case 0x63:
      case 0x23: {
        // The 4-byte maximum length and the collation are skipped; a value length of all ones
        // means NULL.
        r.u32();
        r.bytes(5);
        uint32_t len = r.u32();
        if (len == 0xFFFFFFFF) return r.ok;
        std::string data = r.bytes(len);
        out.null = false;
        out.value = type == 0x63 ? utf16le_to_utf8(data) : cp1252_to_utf8(data);
        return r.ok;
      }
      default: return false;
    }
  }

  // Reads the procedure (by name or by numeric id) and its parameters, logs the call, then
  // dispatches to sp_executesql, the prepare family or the catalogue procedures; every error is
  // answered as an RPC error naming the procedure.
  void run_rpc(const std::string& payload) {
    reader r{payload, skip_all_headers(payload)};
    uint16_t name_len = r.u16();
    std::string proc_name;
    // A name length of 0xFFFF means a numeric procedure id follows: id 10 is sp_executesql, id 20
    // is logged as "proc#20".
    if (name_len == 0xFFFF) {
      uint16_t id = r.u16();
      static const char* const by_id[] = {"",
                                          "sp_cursor",
                                          "sp_cursoropen",
                                          "sp_cursorprepare",
                                          "sp_cursorexecute",
                                          "sp_cursorprepexec",
                                          "sp_cursorunprepare",
                                          "sp_cursorfetch",
                                          "sp_cursoroption",
                                          "sp_cursorclose",
                                          "sp_executesql",
                                          "sp_prepare",
                                          "sp_execute",
                                          "sp_prepexec",
                                          "sp_prepexecrpc",
                                          "sp_unprepare"};
      proc_name = id < 16 ? by_id[id] : "proc#" + std::to_string(id);
    } else {
      proc_name = utf16le_to_utf8(r.bytes(2 * static_cast<size_t>(name_len)));
    }
    r.u16();  // option flags
    std::vector<param> params;
    // Parameters are read until the payload ends or a batch separator byte starts another call.
    while (r.ok && r.at < payload.size()) {
      uint8_t first = static_cast<uint8_t>(payload[r.at]);
      if (first == 0x80 || first == 0xFF) break;  // a further RPC in the same request is not supported
      param p;
      uint8_t chars = r.u8();
      // The one-byte name length counts characters; names are lower-cased to match the formal
      // names of bind_args.
      p.name = lower_ascii(utf16le_to_utf8(r.bytes(2 * static_cast<size_t>(chars))));
      r.u8();  // status flags
      // An unreadable or unsupported value stops the call with error 8016, counting parameters
      // from 1.
      if (!read_param_value(r, p)) {
        fail_request(statement_error{8016, 1, 16,
                                     "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol "
                                     "stream is incorrect. Parameter " +
                                         std::to_string(params.size() + 1) + " (\"" + p.name +
                                         "\"): Data type is not supported by the stand-in."},
                     true, proc_name);
        return;
      }
      params.push_back(p);
    }
    std::string logged = "rpc: " + proc_name;
    for (const auto& p : params)
      logged += " " + (p.name.empty() ? "?" : p.name) + "=" + (p.null ? "NULL" : "'" + quote_for_log(p.value) + "'");
    log(logged);
    std::vector<token> toks;
    std::vector<std::string> parts;
    try {
      // The name is split into dotted parts; a name that cannot be tokenized is used whole.
      toks = tokenize(proc_name);
      token_reader in(toks);
      parts = in.read_name_parts();
    } catch (const lex_error&) {
    }
    if (parts.empty()) parts.push_back(proc_name);
    try {
      if (iequal(parts.back(), "sp_executesql")) {
        run_executesql(params);
        return;
      }
      std::string lower = lower_ascii(parts.back());
      if (lower == "sp_prepare" || lower == "sp_prepexec" || lower == "sp_execute" || lower == "sp_unprepare") {
        run_prepared(lower, params);
        return;
      }
      // run_procedure writes its rows, return status and DONEPROC; end_message then sends them.
      run_procedure(parts, params, false, true);
      io_.end_message();
    } catch (const statement_error& e) {
      fail_request(e, true, proc_name);
    }
  }

  // Statements run inside a procedure (sp_executesql, sp_prepexec, sp_execute): each result ends
  // with DONEINPROC.
  void run_in_proc(const std::string& text) {
    // Parse errors become statement_error here so the RPC caller reports them with fail_request as
    // RPC errors. SELECTs end in DONEINPROC with MORE, since the procedure's own tokens follow.
    std::vector<statement> statements;
    try {
      statements = parse_batch(tokenize(text));
    } catch (const lex_error&) {
      throw statement_error{err_unclosed_quote, 1, 15, "Unclosed quotation mark after the character string ''."};
    } catch (const syntax_error& e) {
      throw statement_error{err_syntax, 1, 15, "Incorrect syntax near '" + e.near + "'."};
    }
    for (const auto& s : statements) {
      if (s.kind == statement::select)
        run_select(s, done_more, 0xFF);
      else if (s.kind == statement::exec)
        run_procedure(s.name, s.params, true, true);
      else
        execute(s, true);
    }
  }

  static void require_plain(const std::vector<param>& params, size_t statement_idx) {
    // The statement is the parameter at statement_idx (0 for sp_executesql, 2 for sp_prepare and
    // sp_prepexec); it must be present and non-NULL, and any parameter after it is refused with
    // 8180.
    if (params.size() <= statement_idx || params[statement_idx].null)
      throw statement_error{err_missing_parameter, 4, 16,
                            "Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'."};
    if (params.size() > statement_idx + 1)
      throw statement_error{
          8180, 1, 16, "Statement(s) could not be prepared: statement parameters are not supported by the stand-in."};
  }

  // RETURNVALUE of an int output parameter (the handle of a prepared statement).
  void write_return_handle(const std::string& name, int32_t handle) {
    // RETURNVALUE of an int output parameter: ordinal 0, the client's name, status 1, a user type
    // of 4 bytes from TDS 7.2 or 2 before, flags, then a 4-byte int value.
    std::string& out = io_.out;
    put_u8(out, 0xAC);
    put_u16(out, 0);  // ordinal
    put_b_varchar(out, name);
    put_u8(out, 1);  // output parameter
    if (version_ >= tds72)
      put_u32(out, 0);
    else
      put_u16(out, 0);
    put_u16(out, 0x0009);
    put_u8(out, 0x26);
    put_u8(out, 4);
    put_u8(out, 4);
    put_u32(out, static_cast<uint32_t>(handle));
  }

  void run_executesql(const std::vector<param>& params) {
    // Order of the reply: the statements' results, return status 0, then a final DONEPROC, all in
    // one message.
    require_plain(params, 0);
    run_in_proc(params[0].value);
    write_return_status(io_.out, 0);
    write_done(io_.out, 0xFE, done_final, cmd_exec, 0, version_);
    io_.end_message();
  }

  // sp_prepare / sp_prepexec / sp_execute / sp_unprepare: what SQLPrepare and SQLExecute send.
  void run_prepared(const std::string& proc, const std::vector<param>& params) {
    // sp_prepare stores the text under a new handle, sp_prepexec stores and runs it, sp_execute
    // runs a stored text, sp_unprepare drops it; an unknown handle gives 8179. The reply is return
    // status, the handle for the two prepare forms, then DONEPROC.
    int32_t handle = 0;
    std::string text;
    if (proc == "sp_prepare" || proc == "sp_prepexec") {
      require_plain(params, 2);
      // Handles start at 1 and grow for the life of the session; a dropped handle is not reused.
      handle = next_handle_++;
      prepared_[handle] = params[2].value;
      text = params[2].value;
    } else {
      if (params.empty() || params[0].null)
        throw statement_error{8179, 1, 16, "Could not find prepared statement with handle 0."};
      // A non-numeric handle parses as 0 and is reported as not found.
      handle = std::atoi(params[0].value.c_str());
      auto it = prepared_.find(handle);
      if (it == prepared_.end())
        throw statement_error{8179, 1, 16, "Could not find prepared statement with handle " + params[0].value + "."};
      if (proc == "sp_unprepare") {
        prepared_.erase(it);
      } else {
        if (params.size() > 1)
          throw statement_error{8180, 1, 16, "Statement parameters are not supported by the stand-in."};
        text = it->second;
      }
    }
    if (proc == "sp_prepexec" || proc == "sp_execute") run_in_proc(text);
    write_return_status(io_.out, 0);
    // The handle goes back under the name the client gave its first parameter.
    if (proc == "sp_prepare" || proc == "sp_prepexec") write_return_handle(params[0].name, handle);
    write_done(io_.out, 0xFE, done_final, cmd_exec, 0, version_);
    io_.end_message();
  }

  // ---- procedures --------------------------------------------------------------------------

  struct proc_args {
    std::vector<std::optional<std::string>> values;
    std::vector<std::string> names;
    // Looks a formal name up exactly; the formals are lower case and bind_args lower-cases
    // nothing, so callers pass lower-case names. An unknown name returns a shared empty value.
    const std::optional<std::string>& operator[](const char* name) const {
      for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return values[k];
      static const std::optional<std::string> none;
      return none;
    }
  };

  proc_args bind_args(const std::string& proc, const std::vector<std::string>& formal,
                      const std::vector<param>& actual) {
    proc_args args;
    args.names = formal;
    args.values.resize(formal.size());
    size_t positional = 0;
    for (const auto& p : actual) {
      size_t idx = formal.size();
      if (p.name.empty()) {
        idx = positional++;
        if (idx >= formal.size())
          throw statement_error{8144, 2, 16, "Procedure or function " + proc + " has too many arguments specified."};
      } else {
        for (size_t k = 0; k < formal.size(); ++k)
          if (iequal(formal[k], p.name)) idx = k;
        if (idx == formal.size())
          throw statement_error{err_not_a_parameter, 2, 16, p.name + " is not a parameter for procedure " + proc + "."};
      }
      // A NULL argument leaves its formal unbound; a later argument for the same formal overwrites
      // an earlier one.
      if (!p.null) args.values[idx] = p.value;
    }
    return args;
  }

  void require(const proc_args& args, const char* name, const std::string& proc) {
    // An argument that is missing or NULL gives error 201 naming it.
    if (!args[name])
      throw statement_error{
          err_missing_parameter, 4, 16,
          "Procedure or function '" + proc + "' expects parameter '" + name + "', which was not supplied."};
  }

  void check_qualifier(const proc_args& args, const char* name, database_def* db) {
    const auto& q = args[name];
    // A qualifier that is absent or empty passes; any other must name the current database,
    // case-insensitively, or error 15250 follows.
    if (q && !q->empty() && !iequal(*q, db->name))
      throw statement_error{
          err_qualifier, 1, 16,
          "The database name component of the object qualifier must be the name of the current database."};
  }

  void run_procedure(const std::vector<std::string>& parts, const std::vector<param>& params, bool more, bool via_rpc) {
    // A three-part name runs the procedure with db_ set to the named database; db_ is restored
    // after success and after any error, so the session's database does not change.
    database_def* saved = db_;
    if (parts.size() == 3 && !parts[0].empty()) {
      db_ = cfg_.cat->find_database(parts[0]);
      if (!db_) {
        db_ = saved;
        throw statement_error{
            err_no_database, 1, 16,
            "Database '" + parts[0] + "' does not exist. Make sure that the name is entered correctly."};
      }
    }
    try {
      std::string proc = lower_ascii(parts.back());
      if (proc == "sp_databases" && cfg_.engine_edition == 5)
        // Azure SQL Database has no sp_databases.
        throw statement_error{err_no_procedure, 62, 16, "Could not find stored procedure 'sp_databases'."};
      if (proc == "sp_databases")
        sp_databases(params);
      else if (proc == "sp_tables")
        sp_tables(params);
      else if (proc == "sp_columns")
        sp_columns(params);
      else if (proc == "sp_pkeys")
        sp_pkeys(params);
      else if (proc == "sp_fkeys")
        sp_fkeys(params);
      else if (proc == "sp_statistics")
        sp_statistics(params);
      else
        throw statement_error{err_no_procedure, 62, 16,
                              "Could not find stored procedure '" + joined_name(parts) + "'."};
    } catch (...) {
      db_ = saved;
      throw;
    }
    db_ = saved;
    write_return_status(io_.out, 0);
    // Return status 0 and DONEPROC close each procedure; MORE marks that further statements
    // follow.
    write_done(io_.out, 0xFE, (more ? done_more : 0), cmd_exec, 0, version_);
    (void)via_rpc;
  }

  void send_proc_rows(const std::vector<column_def>& cols, const std::vector<std::vector<cell>>& rows) {
    // Procedure results end in DONEINPROC with MORE, since return status and DONEPROC follow.
    send_rows(cols, rows, 0xFF, done_more);
  }

  void sp_databases(const std::vector<param>& params) {
    // No formal parameters, so any argument is an error: positional ones are too many, named ones
    // are not parameters.
    bind_args("sp_databases", {}, params);
    std::vector<column_def> cols{sysname_col("DATABASE_NAME"), make_column("DATABASE_SIZE", sql_type::int_),
                                 make_column("REMARKS", sql_type::varchar, 254)};
    std::vector<const database_def*> dbs;
    // A login limited to some databases sees none here, as a least-privilege login on a real server.
    if (!access_limited_)
      for (const auto& db : cfg_.cat->databases) dbs.push_back(db.get());
    std::sort(dbs.begin(), dbs.end(), [](auto* a, auto* b) { return sort_key(a->name) < sort_key(b->name); });
    std::vector<std::vector<cell>> rows;
    for (const auto* db : dbs) {
      uint64_t rows_held = 0;
      for (const auto& t : db->tables) rows_held += t->generated ? 0 : t->rows.size();
      // DATABASE_SIZE is 8192 plus one per 16 script rows; 32000 rows give 10192, and generated
      // tables count nothing.
      rows.push_back({text_cell(db->name), int_cell(static_cast<int64_t>(8192 + rows_held / 16)), null_cell()});
    }
    send_proc_rows(cols, rows);
  }

  // Tables of the current database whose owner and name match the patterns, in catalogue order.
  std::vector<const table_def*> matching_tables(const std::optional<std::string>& owner,
                                                const std::optional<std::string>& name, bool pattern) {
    // A missing owner or name matches every table; with `pattern` the values are LIKE patterns,
    // otherwise exact names compared case-insensitively. The result is sorted by owner, then name,
    // ignoring ASCII case.
    std::vector<const table_def*> out;
    for (const auto& t : db_->tables) {
      auto matches = [&](const std::optional<std::string>& want, const std::string& have) {
        if (!want) return true;
        return pattern ? like_match(*want, have) : iequal(*want, have);
      };
      if (matches(owner, t->owner) && matches(name, t->name)) out.push_back(t.get());
    }
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) {
      return std::make_pair(sort_key(a->owner), sort_key(a->name)) <
             std::make_pair(sort_key(b->owner), sort_key(b->name));
    });
    return out;
  }

  void sp_tables(const std::vector<param>& params) {
    auto args = bind_args("sp_tables",
                          {"@table_name", "@table_owner", "@table_qualifier", "@table_type", "@fusepattern"}, params);
    std::vector<column_def> cols{sysname_col("TABLE_QUALIFIER"), sysname_col("TABLE_OWNER"), sysname_col("TABLE_NAME"),
                                 make_column("TABLE_TYPE", sql_type::varchar, 32),
                                 make_column("REMARKS", sql_type::varchar, 254)};
    std::vector<std::vector<cell>> rows;
    const auto& qualifier = args["@table_qualifier"];
    bool empty_name = !args["@table_name"] || args["@table_name"]->empty();
    bool empty_owner = !args["@table_owner"] || args["@table_owner"]->empty();
    // Qualifier "%" with no table name or owner asks for the list of databases, sorted
    // case-insensitively.
    if (qualifier && *qualifier == "%" && empty_name && empty_owner) {  // the list of databases
      std::vector<std::string> names;
      for (const auto& db : cfg_.cat->databases) names.push_back(db->name);
      std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return sort_key(a) < sort_key(b); });
      for (const auto& n : names) rows.push_back({text_cell(n), null_cell(), null_cell(), null_cell(), null_cell()});
      send_proc_rows(cols, rows);
      return;
    }
    bool wanted = true;
    if (const auto& types = args["@table_type"]) {
      // "'TABLE','VIEW'": only user tables exist here.
      wanted = false;
      std::string list = *types;
      // `pos <= size` lets the last item be read: "'TABLE','VIEW'" gives TABLE and VIEW with
      // quotes and blanks trimmed, so tables are wanted; "'VIEW'" alone lists nothing.
      for (size_t pos = 0; pos <= list.size();) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(pos, comma - pos);
        item.erase(0, item.find_first_not_of(" '\""));
        item.erase(item.find_last_not_of(" '\"") + 1);
        if (iequal(item, "TABLE")) wanted = true;
        pos = comma + 1;
      }
    }
    // A qualifier is a LIKE pattern against the current database's name; a mismatch lists nothing.
    if (qualifier && !qualifier->empty() && !like_match(*qualifier, db_->name)) wanted = false;
    // @fusepattern "0" turns patterns off; absent or any other value keeps LIKE matching.
    bool pattern = !args["@fusepattern"] || *args["@fusepattern"] != "0";
    if (wanted)
      for (const auto* t : matching_tables(args["@table_owner"], args["@table_name"], pattern))
        rows.push_back(
            {text_cell(db_->name), text_cell(t->owner), text_cell(t->name), ansi_cell("TABLE"), null_cell()});
    send_proc_rows(cols, rows);
  }

  void sp_columns(const std::vector<param>& params) {
    auto args = bind_args(
        "sp_columns", {"@table_name", "@table_owner", "@table_qualifier", "@column_name", "@odbcver", "@fusepattern"},
        params);
    require(args, "@table_name", "sp_columns");
    check_qualifier(args, "@table_qualifier", db_);
    // @odbcver "3" gives the ODBC 3 date type codes; any other value the older ones.
    bool odbc3 = args["@odbcver"] && *args["@odbcver"] == "3";
    bool pattern = !args["@fusepattern"] || *args["@fusepattern"] != "0";
    std::vector<column_def> cols{sysname_col("TABLE_QUALIFIER"),
                                 sysname_col("TABLE_OWNER"),
                                 sysname_col("TABLE_NAME"),
                                 sysname_col("COLUMN_NAME"),
                                 make_column("DATA_TYPE", sql_type::smallint),
                                 sysname_col("TYPE_NAME"),
                                 make_column("PRECISION", sql_type::int_),
                                 make_column("LENGTH", sql_type::int_),
                                 make_column("SCALE", sql_type::smallint),
                                 make_column("RADIX", sql_type::smallint),
                                 make_column("NULLABLE", sql_type::smallint),
                                 make_column("REMARKS", sql_type::varchar, 254),
                                 make_column("COLUMN_DEF", sql_type::nvarchar, 4000),
                                 make_column("SQL_DATA_TYPE", sql_type::smallint),
                                 make_column("SQL_DATETIME_SUB", sql_type::smallint),
                                 make_column("CHAR_OCTET_LENGTH", sql_type::int_),
                                 make_column("ORDINAL_POSITION", sql_type::int_),
                                 make_column("IS_NULLABLE", sql_type::varchar, 254),
                                 make_column("SS_DATA_TYPE", sql_type::tinyint)};
    std::vector<std::vector<cell>> rows;
    for (const auto* t : matching_tables(args["@table_owner"], args["@table_name"], pattern)) {
      for (size_t k = 0; k < t->columns.size(); ++k) {
        const column_def& c = t->columns[k];
        if (args["@column_name"] &&
            !(pattern ? like_match(*args["@column_name"], c.name) : iequal(*args["@column_name"], c.name)))
          continue;
        column_figures f = figures_of(c, odbc3);
        // An alias type's name is shown instead of its base type; the (max) types are named text,
        // ntext and image, and an identity column gets " identity", as in "int identity".
        std::string type = c.alias_name.empty() ? type_name(c.type) : c.alias_name;
        if (c.type == sql_type::varchar && c.length < 0) type = "text";
        if (c.type == sql_type::nvarchar && c.length < 0) type = "ntext";
        if (c.type == sql_type::varbinary && c.length < 0) type = "image";
        if (c.identity) type += " identity";
        rows.push_back({text_cell(db_->name), text_cell(t->owner), text_cell(t->name), text_cell(c.name),
                        int_cell(f.data_type), text_cell(type), opt_int(f.precision), opt_int(f.length),
                        opt_int(f.scale), opt_int(f.radix), int_cell(c.nullable ? 1 : 0), null_cell(),
                        c.has_default ? text_cell(c.default_text) : null_cell(), opt_int(f.sql_data_type),
                        opt_int(f.datetime_sub), opt_int(f.octet_length), int_cell(static_cast<int64_t>(k + 1)),
                        ansi_cell(c.nullable ? "YES" : "NO"), int_cell(f.ss_type)});
      }
    }
    send_proc_rows(cols, rows);
  }

  void sp_pkeys(const std::vector<param>& params) {
    // Names here match exactly, not as patterns; each primary key column gives a row with KEY_SEQ
    // counted from 1.
    auto args = bind_args("sp_pkeys", {"@table_name", "@table_owner", "@table_qualifier"}, params);
    require(args, "@table_name", "sp_pkeys");
    check_qualifier(args, "@table_qualifier", db_);
    std::vector<column_def> cols{sysname_col("TABLE_QUALIFIER"),
                                 sysname_col("TABLE_OWNER"),
                                 sysname_col("TABLE_NAME"),
                                 sysname_col("COLUMN_NAME"),
                                 make_column("KEY_SEQ", sql_type::smallint),
                                 sysname_col("PK_NAME")};
    std::vector<std::vector<cell>> rows;
    for (const auto* t : matching_tables(args["@table_owner"], args["@table_name"], false)) {
      const index_def* pk = t->primary_key();
      if (!pk) continue;
      for (size_t k = 0; k < pk->columns.size(); ++k)
        rows.push_back({text_cell(db_->name), text_cell(t->owner), text_cell(t->name), text_cell(pk->columns[k].name),
                        int_cell(static_cast<int64_t>(k + 1)), text_cell(pk->name)});
    }
    send_proc_rows(cols, rows);
  }

  void sp_fkeys(const std::vector<param>& params) {
    auto args = bind_args("sp_fkeys",
                          {"@pktable_name", "@pktable_owner", "@pktable_qualifier", "@fktable_name", "@fktable_owner",
                           "@fktable_qualifier"},
                          params);
    // At least one of the two table names must be given, or error 15252 follows.
    if (!args["@pktable_name"] && !args["@fktable_name"])
      throw statement_error{15252, 1, 16, "The primary key table name or the foreign key table name must be given."};
    check_qualifier(args, "@pktable_qualifier", db_);
    check_qualifier(args, "@fktable_qualifier", db_);
    std::vector<column_def> cols{sysname_col("PKTABLE_QUALIFIER"),
                                 sysname_col("PKTABLE_OWNER"),
                                 sysname_col("PKTABLE_NAME"),
                                 sysname_col("PKCOLUMN_NAME"),
                                 sysname_col("FKTABLE_QUALIFIER"),
                                 sysname_col("FKTABLE_OWNER"),
                                 sysname_col("FKTABLE_NAME"),
                                 sysname_col("FKCOLUMN_NAME"),
                                 make_column("KEY_SEQ", sql_type::smallint),
                                 make_column("UPDATE_RULE", sql_type::smallint),
                                 make_column("DELETE_RULE", sql_type::smallint),
                                 sysname_col("FK_NAME"),
                                 sysname_col("PK_NAME"),
                                 make_column("DEFERRABILITY", sql_type::smallint)};
    struct fk_row {
      std::string fk_owner, fk_table;
      size_t seq;
      std::vector<cell> cells;
    };
    std::vector<fk_row> found;
    // An empty owner matches any owner, while a given table name must match exactly, ignoring
    // case.
    auto owner_ok = [](const std::optional<std::string>& want, const std::string& have) {
      return !want || want->empty() || iequal(*want, have);
    };
    auto name_ok = [](const std::optional<std::string>& want, const std::string& have) {
      return !want || iequal(*want, have);
    };
    for (const auto& holder : db_->tables) {
      if (!name_ok(args["@fktable_name"], holder->name) || !owner_ok(args["@fktable_owner"], holder->owner)) continue;
      for (const auto& fk : holder->foreign_keys) {
        if (!name_ok(args["@pktable_name"], fk.ref_table) || !owner_ok(args["@pktable_owner"], fk.ref_owner)) continue;
        for (size_t k = 0; k < fk.columns.size(); ++k)
          found.push_back({holder->owner,
                           holder->name,
                           k + 1,
                           {text_cell(db_->name), text_cell(fk.ref_owner), text_cell(fk.ref_table),
                            text_cell(fk.ref_columns[k]), text_cell(db_->name), text_cell(holder->owner),
                            text_cell(holder->name), text_cell(fk.columns[k]), int_cell(static_cast<int64_t>(k + 1)),
                            // Only CASCADE (0) is told apart: every other action reads 1, as today's servers answer.
                            int_cell(fk.on_update == ref_action::cascade ? 0 : 1),
                            int_cell(fk.on_delete == ref_action::cascade ? 0 : 1), text_cell(fk.name),
                            text_cell(fk.ref_index), int_cell(7)}});  // 7 = SQL_NOT_DEFERRABLE
      }
    }
    // Ordered by FKTABLE_QUALIFIER, FKTABLE_OWNER, FKTABLE_NAME, KEY_SEQ.
    std::stable_sort(found.begin(), found.end(), [](const fk_row& a, const fk_row& b) {
      return std::make_tuple(sort_key(a.fk_owner), sort_key(a.fk_table), a.seq) <
             std::make_tuple(sort_key(b.fk_owner), sort_key(b.fk_table), b.seq);
    });
    std::vector<std::vector<cell>> rows;
    for (auto& f : found) rows.push_back(std::move(f.cells));
    send_proc_rows(cols, rows);
  }

  void sp_statistics(const std::vector<param>& params) {
    auto args = bind_args("sp_statistics",
                          {"@table_name", "@table_owner", "@table_qualifier", "@index_name", "@is_unique", "@accuracy"},
                          params);
    // Names match exactly; @is_unique "Y" keeps unique indexes only, and @index_name is a LIKE
    // pattern.
    require(args, "@table_name", "sp_statistics");
    check_qualifier(args, "@table_qualifier", db_);
    bool unique_only = args["@is_unique"] && iequal(*args["@is_unique"], "Y");
    std::vector<column_def> cols{sysname_col("TABLE_QUALIFIER"),
                                 sysname_col("TABLE_OWNER"),
                                 sysname_col("TABLE_NAME"),
                                 make_column("NON_UNIQUE", sql_type::smallint),
                                 sysname_col("INDEX_QUALIFIER"),
                                 sysname_col("INDEX_NAME"),
                                 make_column("TYPE", sql_type::smallint),
                                 make_column("SEQ_IN_INDEX", sql_type::smallint),
                                 sysname_col("COLUMN_NAME"),
                                 make_column("COLLATION", sql_type::char_, 1),
                                 make_column("CARDINALITY", sql_type::int_),
                                 make_column("PAGES", sql_type::int_),
                                 make_column("FILTER_CONDITION", sql_type::varchar, 128)};
    std::vector<std::vector<cell>> rows;
    for (const auto* t : matching_tables(args["@table_owner"], args["@table_name"], false)) {
      // Row counts above int's range are capped; PAGES is count/40 + 1, so 1000 rows give 26.
      int64_t count = static_cast<int64_t>(std::min<uint64_t>(t->row_count(), 2147483647));
      int64_t pages = count / 40 + 1;
      // The table's own statistics come first (TYPE 0), then the indexes ordered by NON_UNIQUE,
      // TYPE, INDEX_NAME and SEQ_IN_INDEX.
      rows.push_back({text_cell(db_->name), text_cell(t->owner), text_cell(t->name), null_cell(), null_cell(),
                      null_cell(), int_cell(0), null_cell(), null_cell(), null_cell(), int_cell(count), int_cell(pages),
                      null_cell()});
      std::vector<const index_def*> indexes;
      for (const auto& idx : t->indexes)
        if ((!unique_only || idx.unique) && (!args["@index_name"] || like_match(*args["@index_name"], idx.name)))
          indexes.push_back(&idx);
      std::stable_sort(indexes.begin(), indexes.end(), [](const index_def* a, const index_def* b) {
        // Unique indexes come first, clustered (TYPE 1) before the others (TYPE 3), then by name
        // ignoring case.
        return std::make_tuple(!a->unique, a->clustered ? 1 : 3, sort_key(a->name)) <
               std::make_tuple(!b->unique, b->clustered ? 1 : 3, sort_key(b->name));
      });
      for (const auto* idx : indexes)
        for (size_t k = 0; k < idx->columns.size(); ++k)
          rows.push_back({text_cell(db_->name), text_cell(t->owner), text_cell(t->name), int_cell(idx->unique ? 0 : 1),
                          text_cell(t->name), text_cell(idx->name), int_cell(idx->clustered ? 1 : 3),
                          int_cell(static_cast<int64_t>(k + 1)), text_cell(idx->columns[k].name),
                          ansi_cell(idx->columns[k].descending ? "D" : "A"),
                          idx->unique ? int_cell(count) : null_cell(), idx->clustered ? int_cell(pages) : null_cell(),
                          null_cell()});
    }
    send_proc_rows(cols, rows);
  }

  tds_stream io_;
  int fd_;
  std::unique_ptr<tls_transport> tls_;  // the TLS session, while one carries the packets
  const server_config& cfg_;
  int id_;
  // The dialect before LOGIN7 sets it from the client's version.
  uint32_t version_ = tds74;
  // Null until login sets it; every request after login may rely on it.
  database_def* db_ = nullptr;
  std::string user_;
  int64_t textsize_ = -1;            // SET TEXTSIZE in bytes; -1: no limit (see the README)
  bool access_limited_ = false;      // the login may open only the databases in access_
  std::vector<std::string> access_;  // (its own database and master for a contained user)
  // Statement text of each prepared handle, kept for the life of the session.
  std::map<int32_t, std::string> prepared_;
  int32_t next_handle_ = 1;
};

// Each element is one UTF-16 unit, so a character outside the Basic Multilingual Plane takes two
// elements.
std::vector<char32_t> code_points(std::string_view utf8) {
  std::string u16 = utf8_to_utf16le(utf8);
  std::vector<char32_t> out;
  for (size_t k = 0; k + 1 < u16.size(); k += 2)
    out.push_back(static_cast<uint8_t>(u16[k]) | (static_cast<uint8_t>(u16[k + 1]) << 8));
  return out;
}

// Folds only ASCII letters, so LIKE ignores case for A-Z alone.
char32_t fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Matches one pattern element at p[pi] against c; advances pi past the element.
bool match_one(const std::vector<char32_t>& p, size_t& pi, char32_t c) {
  if (p[pi] == '_') {
    ++pi;
    return true;
  }
  if (p[pi] == '[') {
    size_t close = pi + 1;
    if (close < p.size() && p[close] == '^') ++close;
    if (close < p.size() && p[close] == ']') ++close;  // "[]]" holds a ]
    while (close < p.size() && p[close] != ']') ++close;
    if (close < p.size()) {
      size_t k = pi + 1;
      bool negate = p[k] == '^';
      if (negate) ++k;
      bool hit = false;
      for (; k < close; ++k) {
        // A range needs members on both sides of "-", so a trailing "-" as in "[a-]" is a member
        // itself.
        if (k + 2 < close && p[k + 1] == '-') {
          hit = hit || (fold(c) >= fold(p[k]) && fold(c) <= fold(p[k + 2]));
          k += 2;
        } else {
          hit = hit || fold(c) == fold(p[k]);
        }
      }
      pi = close + 1;
      return hit != negate;
    }
  }
  return fold(p[pi++]) == fold(c);
}

// Whether every "[" that opens a set has its "]" (a set's first "]", after an optional "^", is
// one of its characters).
bool sets_closed(const std::vector<char32_t>& p) {
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] != '[') continue;
    size_t close = k + 1;
    if (close < p.size() && p[close] == '^') ++close;
    if (close < p.size() && p[close] == ']') ++close;
    while (close < p.size() && p[close] != ']') ++close;
    if (close >= p.size()) return false;
    k = close;
  }
  return true;
}

}  // namespace

bool like_match(std::string_view pattern, std::string_view text) {
  // Backtracking match: "%" records where it stands, and on a mismatch the pattern resumes after
  // the last "%" with one more character taken by it. "a%c" against "abc": a matches, % records, c
  // fails on b, % takes b, c matches, and the pattern is used up.
  std::vector<char32_t> p = code_points(pattern), t = code_points(text);
  if (!sets_closed(p)) return false;  // a "[" without its "]" matches nothing
  size_t pi = 0, ti = 0, star_p = std::string::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '%') {
      star_p = ++pi;
      star_t = ti;
      continue;
    }
    size_t next = pi;
    if (pi < p.size() && match_one(p, next, t[ti])) {
      pi = next;
      ++ti;
      continue;
    }
    // Without an earlier "%" a mismatch ends the match.
    if (star_p == std::string::npos) return false;
    pi = star_p;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

// Serves one accepted connection on the calling thread; it returns when the client leaves or the
// session ends it.
void serve_connection(int fd, const server_config& config, int connection_id) {
  session s(fd, config, connection_id);
  s.run();
}

}  // namespace standin
