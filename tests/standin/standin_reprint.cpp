/*
 * Re-prints a token range of a CHECK, computed-column or index-filter expression as the catalogue
 * text, and works out its type, by recursive descent. run enters condition, which descends through
 * conjunction, negation, predicate, sum, product and unary to primary. Each level returns a node
 * carrying the printed text, its type and two flags, arithmetic with its precedence and
 * disjunction, which the caller reads to decide where parentheses go. Result types come from
 * combine for arithmetic, from call and cast_type for functions and casts, and from widen for
 * CASE. A syntax error or an unknown column throws reprint_error with the line of the token being
 * read.
 */
#include "standin_reprint.h"

#include <algorithm>

namespace standin {

namespace {

// bit counts with the integer types here, so combine treats bit + int as integer arithmetic giving
// int.
bool is_integer(sql_type t) {
  return t == sql_type::bit || t == sql_type::tinyint || t == sql_type::smallint || t == sql_type::int_ ||
         t == sql_type::bigint;
}
// The char types that is_char_type reports plus nchar and nvarchar; any of them on either side
// makes combine produce a string type.
bool is_text(sql_type t) { return is_char_type(t) || t == sql_type::nchar || t == sql_type::nvarchar; }

// Precision and scale of a number type seen as decimal.
void as_decimal(const column_def& c, int& p, int& s) {
  // Integers get the digit count of their range with scale 0 and the money types four decimals;
  // decimal and numeric keep their own precision and scale. Example: smallint gives (5,0) and
  // smallmoney gives (10,4).
  switch (c.type) {
    case sql_type::bit:
    case sql_type::tinyint: p = 3, s = 0; return;
    case sql_type::smallint: p = 5, s = 0; return;
    case sql_type::int_: p = 10, s = 0; return;
    case sql_type::bigint: p = 19, s = 0; return;
    case sql_type::money: p = 19, s = 4; return;
    case sql_type::smallmoney: p = 10, s = 4; return;
    default: p = c.precision, s = c.scale; return;
  }
}

// The type of `a op b` for numbers and strings, by SQL Server's rules (simplified where they
// need the values: a decimal that would pass 38 digits keeps at least 6 for its scale).
column_def combine(const column_def& a, const column_def& b, char op) {
  // Concatenation adds the lengths, a (max) operand (length -1) keeps the result (max), and the
  // sum is capped at 4000 national or 8000 otherwise. Example: varchar(5000)+varchar(5000) gives
  // varchar(8000), and varchar(10)+nvarchar(20) gives nvarchar(30).
  if (is_text(a.type) || is_text(b.type)) {
    bool national = is_nchar_type(a.type) || is_nchar_type(b.type);
    int32_t length = a.length < 0 || b.length < 0 ? -1 : a.length + b.length;
    int32_t limit = national ? 4000 : 8000;
    if (length > limit) length = limit;
    return make_type(national ? sql_type::nvarchar : sql_type::varchar, length);
  }
  // A float or real on either side makes the whole result float with precision 53, whatever the
  // other operand is.
  if (a.type == sql_type::float_ || b.type == sql_type::float_ || a.type == sql_type::real || b.type == sql_type::real)
    return make_type(sql_type::float_, 8, 53);
  bool a_money = a.type == sql_type::money || a.type == sql_type::smallmoney;
  bool b_money = b.type == sql_type::money || b.type == sql_type::smallmoney;
  // Money paired with money or an integer stays money(19,4). Money paired with a decimal falls
  // through to the decimal rules below, where as_decimal sees it as (19,4).
  if ((a_money && (b_money || is_integer(b.type))) || (b_money && is_integer(a.type)))
    return make_type(sql_type::money, 8, 19, 4);
  // Two integers give bigint when either is bigint, otherwise int, so tinyint + smallint is int.
  if (is_integer(a.type) && is_integer(b.type)) {
    if (a.type == sql_type::bigint || b.type == sql_type::bigint) return make_type(sql_type::bigint, 8, 19);
    return make_type(sql_type::int_, 4, 10);
  }
  int p1, s1, p2, s2;
  as_decimal(a, p1, s1);
  as_decimal(b, p2, s2);
  int p, s;
  // Multiplication example: decimal(5,2)*decimal(4,1) gives p = 5+4+1 = 10 and s = 2+1 = 3, so
  // numeric(10,3).
  if (op == '*') {
    p = p1 + p2 + 1, s = s1 + s2;
  } else if (op == '/') {
    s = std::max(6, s1 + p2 + 1);
    p = p1 - s1 + s2 + s;
  } else {
    s = std::max(s1, s2);
    p = std::max(p1 - s1, p2 - s2) + s + 1;
  }
  // Past 38 digits the scale gives up the excess but keeps at least 6, or less if it had less.
  // Example: p = 45, s = 20 gives s = max(min(20,6), 20-7) = 13 and p = 38.
  if (p > 38) {
    s = std::max(std::min(s, 6), s - (p - 38));
    p = 38;
  }
  return make_type(sql_type::numeric, 0, static_cast<uint8_t>(p), static_cast<uint8_t>(s));
}

// One parsed sub-expression: its catalogue text, its type, and flags that tell an enclosing
// operator whether to bracket it.
struct node {
  std::string text;
  column_def type;
  bool arithmetic = false;  // a binary arithmetic operation: parenthesised when nested
  int precedence = 0;       // of that operation: 1 for + and -, 2 for *, / and %
  // Set when the text is an OR at its top level, including an expanded IN or NOT BETWEEN, so an
  // AND around it wraps it in parentheses.
  bool disjunction = false;
};

class printer {
 public:
  // Reads tokens [from, to) of toks against the columns of t. The vector and table are held by
  // reference and must outlive the printer.
  printer(const std::vector<token>& toks, size_t from, size_t to, const table_def& t)
      : toks_(toks), pos_(from), end_(to), table_(t) {}

  // The whole range must be one condition. Leftover tokens fail with the first unread token, and
  // the result gets the outer parentheses the catalogue stores.
  reprinted run() {
    node n = condition();
    if (pos_ < end_) fail("Incorrect syntax near '" + toks_[pos_].text + "'");
    return reprinted{"(" + n.text + ")", n.type};
  }

 private:
  // The reported line is that of the current token, clamped to the last token of the range so that
  // a failure after the last token still has a line.
  [[noreturn]] void fail(const std::string& reason) const {
    throw reprint_error{toks_[std::min(pos_, end_ > 0 ? end_ - 1 : 0)].line, reason};
  }
  // Past the end of the range this returns a shared default-constructed token, so lookahead never
  // reads tokens outside [from, to).
  const token& peek(size_t ahead = 0) const {
    static const token none;
    return pos_ + ahead < end_ ? toks_[pos_ + ahead] : none;
  }
  // Never moves past the end of the range; at the end it keeps returning the default token from
  // peek.
  const token& next() {
    const token& t = peek();
    if (pos_ < end_) ++pos_;
    return t;
  }
  // These helpers advance only on a match, so a failed accept leaves the position unchanged for
  // the next alternative.
  bool accept_word(const char* w) {
    if (!peek().is_word(w)) return false;
    ++pos_;
    return true;
  }
  bool accept_punct(char c) {
    if (!peek().is_punct(c)) return false;
    ++pos_;
    return true;
  }
  void expect_punct(char c) {
    if (!accept_punct(c)) fail(std::string("expected '") + c + "'");
  }

  // Every condition result has type bit with length 1 and precision 1; this is the type run
  // reports for a CHECK or filter.
  static node boolean(std::string text) {
    node n;
    n.text = std::move(text);
    n.type = make_type(sql_type::bit, 1, 1);
    return n;
  }

  // OR binds loosest. Each OR result is flagged as a disjunction so that an enclosing AND brackets
  // it, and the operands are joined without extra parentheses.
  node condition() {
    node left = conjunction();
    while (accept_word("or")) {
      node right = conjunction();
      left = boolean(left.text + " OR " + right.text);
      left.disjunction = true;
    }
    return left;
  }

  // Only disjunction operands are parenthesised. Example: (a=1 OR b=2) AND c=3 prints as ([a]=(1)
  // OR [b]=(2)) AND [c]=(3), while a=1 AND b=2 AND c=3 needs none.
  node conjunction() {
    node left = negation();
    while (accept_word("and")) {
      node right = negation();
      auto part = [](const node& n) { return n.disjunction ? "(" + n.text + ")" : n.text; };
      left = boolean(part(left) + " AND " + part(right));
    }
    return left;
  }

  // NOT nests by recursion and is printed without parentheses around its operand, so NOT NOT x
  // gives NOT NOT x.
  node negation() {
    if (accept_word("not")) return boolean("NOT " + negation().text);
    return predicate();
  }

  // Used wherever an arithmetic result becomes an operand of a comparison, LIKE, IN, BETWEEN or
  // the left side of another operator. Example: a+b=c prints as ([a]+[b])=[c].
  static std::string operand(const node& n) { return n.arithmetic ? "(" + n.text + ")" : n.text; }

  // Parses a sum and then an optional comparison, IS [NOT] NULL, LIKE, IN or BETWEEN. With none of
  // these, the sum itself is returned, e.g. a bare bit column or function call used as a
  // condition.
  node predicate() {
    node left = sum();
    const token& t = peek();
    // Each entry is compared with the whole punctuation token text, so "<=" must reach here as one
    // token. Comparisons are printed without spaces, and != becomes <>.
    static const char* const comparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    for (const char* op : comparisons)
      if (t.kind == token::punct && t.text == op) {
        next();
        node right = sum();
        return boolean(operand(left) + (std::string(op) == "!=" ? "<>" : op) + operand(right));
      }
    if (accept_word("is")) {
      bool negated = accept_word("not");
      if (!accept_word("null")) fail("expected NULL after IS");
      return boolean(operand(left) + (negated ? " IS NOT NULL" : " IS NULL"));
    }
    bool negated = false;
    // NOT here needs two-token lookahead. It is taken only when LIKE, IN or BETWEEN follows, so
    // any other NOT is left in place and run later reports it as incorrect syntax.
    if (peek().is_word("not") && (peek(1).is_word("like") || peek(1).is_word("in") || peek(1).is_word("between"))) {
      next();
      negated = true;
    }
    if (accept_word("like")) {
      node pattern = sum();
      return boolean(operand(left) + (negated ? " not like " : " like ") + operand(pattern));
    }
    // IN is expanded into comparisons. Example: x IN (1,2) gives [x]=(1) OR [x]=(2), flagged as a
    // disjunction; NOT IN gives [x]<>(1) AND [x]<>(2), which needs no flag.
    if (accept_word("in")) {
      expect_punct('(');
      std::string out;
      do {
        node item = sum();
        if (!out.empty()) out += negated ? " AND " : " OR ";
        out += operand(left) + (negated ? "<>" : "=") + operand(item);
      } while (accept_punct(','));
      expect_punct(')');
      node n = boolean(out);
      n.disjunction = !negated;
      return n;
    }
    // The bounds are read as sums, so the AND between them is consumed here and not taken as a
    // conjunction. BETWEEN becomes >= AND <=, and NOT BETWEEN becomes < OR >, flagged as a
    // disjunction.
    if (accept_word("between")) {
      node low = sum();
      if (!accept_word("and")) fail("expected AND in BETWEEN");
      node high = sum();
      if (negated) {
        node n = boolean(operand(left) + "<" + operand(low) + " OR " + operand(left) + ">" + operand(high));
        n.disjunction = true;
        return n;
      }
      return boolean(operand(left) + ">=" + operand(low) + " AND " + operand(left) + "<=" + operand(high));
    }
    if (negated) fail("expected LIKE, IN or BETWEEN after NOT");
    return left;
  }

  // A binary operation: a nested operation on the left is parenthesised, one on the right only
  // where the order needs it ((([a]+[b])+[c]), ([a]+[b]*[c]), ([a]-([b]-[c]))).
  static node binary(const node& left, char op, const node& right, int precedence) {
    node n;
    // The right operand is wrapped when its precedence is equal or lower, which keeps a-(b-c)
    // distinct from (a-b)-c. A same-precedence right operand is wrapped even for + and *, e.g.
    // a+(b+c) gives [a]+([b]+[c]).
    bool wrap_right = right.arithmetic && right.precedence <= precedence;
    n.text = operand(left) + op + (wrap_right ? "(" + right.text + ")" : right.text);
    n.type = combine(left.type, right.type, op);
    n.arithmetic = true;
    n.precedence = precedence;
    return n;
  }

  // The loop builds a left-deep tree, so a-b-c reads as (a-b)-c and prints as ([a]-[b])-[c].
  node sum() {
    node left = product();
    while (peek().is_punct('+') || peek().is_punct('-')) {
      char op = next().text[0];
      left = binary(left, op, product(), 1);
    }
    return left;
  }

  node product() {
    node left = unary();
    while (peek().is_punct('*') || peek().is_punct('/') || peek().is_punct('%')) {
      char op = next().text[0];
      left = binary(left, op, unary(), 2);
    }
    return left;
  }

  node unary() {
    // A minus directly before a number literal is folded into it, so -5 prints as (-5) with the
    // number's own parentheses, not -(5).
    if (peek().is_punct('-') && peek(1).kind == token::number) {
      next();
      return number(next(), "-");
    }
    // Any other negation prefixes "-" and brackets an arithmetic operand. The result is marked
    // non-arithmetic so that enclosing operators do not bracket it again.
    if (accept_punct('-')) {
      node inner = unary();
      inner.text = "-" + operand(inner);
      inner.arithmetic = false;
      return inner;
    }
    // A leading unary plus is dropped from the text.
    accept_punct('+');
    return primary();
  }

  // The type comes from the literal's text. Money tokens give money(19,4) and an exponent gives
  // float. A dot gives numeric(whole+scale, scale), e.g. 12.345 gives numeric(5,3) and .5 gives
  // numeric(1,1). Plain integers of more than 9 characters are bigint, e.g. 1234567890, and
  // shorter ones int.
  node number(const token& t, const std::string& sign) {
    node n;
    std::string digits = sign + (t.money ? "$" : "") + t.text;
    if (t.money) {
      n.type = make_type(sql_type::money, 8, 19, 4);
    } else if (t.text.find_first_of("eE") != std::string::npos) {
      n.type = make_type(sql_type::float_, 8, 53);
    } else if (t.text.find('.') != std::string::npos) {
      size_t dot = t.text.find('.');
      int scale = static_cast<int>(t.text.size() - dot - 1);
      int whole = static_cast<int>(dot);
      n.type = make_type(sql_type::numeric, 0, static_cast<uint8_t>(std::max(1, whole + scale)),
                         static_cast<uint8_t>(scale));
    } else {
      n.type = t.text.size() > 9 ? make_type(sql_type::bigint, 8, 19) : make_type(sql_type::int_, 4, 10);
    }
    // Every number, signed or not, gets its own pair of parentheses, e.g. (-5) or ($10.50).
    n.text = "(" + digits + ")";
    return n;
  }

  // A ']' inside the name is doubled so the bracketed form reads back as the same name.
  static std::string bracketed(const std::string& name) {
    std::string out = "[";
    for (char c : name) out += c == ']' ? std::string("]]") : std::string(1, c);
    return out + "]";
  }

  // Embedded single quotes are doubled, and national strings keep their N prefix.
  static std::string quoted(const token& t) {
    std::string out = t.national ? "N'" : "'";
    for (char c : t.text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }

  // A type of CAST or CONVERT: [name](n), [name](p,s), [name](max).
  column_def cast_type(std::string& text) {
    const token& t = next();
    if (!t.is_name()) fail("expected a data type");
    std::string name = lower_ascii(t.text);
    static const std::pair<const char*, sql_type> types[] = {
        {"bit", sql_type::bit},
        {"tinyint", sql_type::tinyint},
        {"smallint", sql_type::smallint},
        {"int", sql_type::int_},
        {"bigint", sql_type::bigint},
        {"real", sql_type::real},
        {"float", sql_type::float_},
        {"money", sql_type::money},
        {"decimal", sql_type::decimal},
        {"numeric", sql_type::numeric},
        {"datetime", sql_type::datetime},
        {"smalldatetime", sql_type::smalldatetime},
        {"date", sql_type::date},
        {"time", sql_type::time},
        {"datetime2", sql_type::datetime2},
        {"char", sql_type::char_},
        {"varchar", sql_type::varchar},
        {"nchar", sql_type::nchar},
        {"nvarchar", sql_type::nvarchar},
        {"binary", sql_type::binary},
        {"varbinary", sql_type::varbinary},
        {"uniqueidentifier", sql_type::uniqueidentifier},
    };
    column_def c = make_type(sql_type::int_, 4, 10);
    bool found = false;
    for (const auto& [n, type] : types)
      if (name == n) {
        c.type = type;
        found = true;
      }
    if (!found) fail("Cannot find data type " + t.text);
    // The type is printed lower-case and bracketed whatever its spelling in the source, e.g.
    // CAST(x AS VARCHAR(10)) becomes CONVERT([varchar](10),...).
    text = bracketed(name);
    if (c.type == sql_type::decimal || c.type == sql_type::numeric) c.precision = 18;
    if (c.type == sql_type::time || c.type == sql_type::datetime2) c.scale = 7;
    if (c.type == sql_type::datetime) c.scale = 3;
    if (is_text(c.type) || c.type == sql_type::binary || c.type == sql_type::varbinary) c.length = 30;
    // (max) sets length -1. Otherwise the first number is the precision for decimal and numeric,
    // the scale for time and datetime2, and the length for anything else; a second number sets the
    // scale. Example: decimal(10,2) gives precision 10, scale 2, text [decimal](10,2).
    if (accept_punct('(')) {
      if (accept_word("max")) {
        c.length = -1;
        text += "(max)";
      } else {
        long first = std::atol(next().text.c_str());
        text += "(" + std::to_string(first);
        if (accept_punct(',')) {
          long second = std::atol(next().text.c_str());
          text += "," + std::to_string(second);
          c.scale = static_cast<uint8_t>(second);
        }
        text += ")";
        if (c.type == sql_type::decimal || c.type == sql_type::numeric)
          c.precision = static_cast<uint8_t>(first);
        else if (c.type == sql_type::time || c.type == sql_type::datetime2)
          c.scale = static_cast<uint8_t>(first);
        else
          c.length = static_cast<int32_t>(first);
      }
      expect_punct(')');
    }
    return c;
  }

  // Called with the name and '(' already consumed. CAST is rewritten as CONVERT([type],value);
  // CONVERT keeps an optional third style argument, and both take the cast type as their result
  // type.
  node call(const token& name) {
    std::string f = lower_ascii(name.text);
    node n;
    if (f == "cast") {
      node inner = condition();
      if (!accept_word("as")) fail("expected AS in CAST");
      std::string type_text;
      n.type = cast_type(type_text);
      expect_punct(')');
      n.text = "CONVERT(" + type_text + "," + inner.text + ")";
      return n;
    }
    if (f == "convert") {
      std::string type_text;
      n.type = cast_type(type_text);
      expect_punct(',');
      n.text = "CONVERT(" + type_text + "," + condition().text;
      if (accept_punct(',')) n.text += "," + condition().text;
      expect_punct(')');
      n.text += ")";
      return n;
    }
    // An empty argument list is accepted when ')' follows directly, as in getdate(); arguments are
    // joined with commas and no spaces.
    std::vector<node> args;
    if (!accept_punct(')')) {
      do {
        // DATEPART's first argument is a word (year, month, ...), not a column.
        if ((f == "datepart" || f == "datediff" || f == "dateadd" || f == "datename") && args.empty() &&
            peek().kind == token::word) {
          node part;
          part.text = lower_ascii(next().text);
          args.push_back(part);
          continue;
        }
        args.push_back(condition());
      } while (accept_punct(','));
      expect_punct(')');
    }
    // year(), month() and day() are kept as the DATEPART they stand for.
    bool date_part = (f == "year" || f == "month" || f == "day") && args.size() == 1;
    n.text = date_part ? "datepart(" + f + "," : f + "(";
    for (size_t k = 0; k < args.size(); ++k) n.text += (k ? "," : "") + args[k].text;
    n.text += ")";
    // Functions not listed take the type of their first argument, or int when there are no
    // arguments.
    const column_def first = args.empty() ? make_type(sql_type::int_, 4, 10) : args[0].type;
    if (f == "len" || f == "datalength" || f == "datepart" || f == "year" || f == "month" || f == "day" ||
        f == "charindex" || f == "datediff")
      n.type = make_type(sql_type::int_, 4, 10);
    else if (f == "getdate" || f == "getutcdate")
      n.type = make_type(sql_type::datetime, 8, 23, 3);
    else if (f == "sysdatetime" || f == "sysutcdatetime")
      n.type = make_type(sql_type::datetime2, 8, 27, 7);
    else if (f == "soundex")
      n.type = make_type(sql_type::varchar, 4);
    else if (f == "dateadd" && args.size() == 3)
      n.type = args[2].type;
    else
      n.type = first;  // upper, lower, ltrim, rtrim, isnull, coalesce, abs, round, left, right, substring
    return n;
  }

  // A word followed by '(' is treated as a call before the column lookup is tried, so a column
  // name directly followed by '(' is never read as a column.
  node primary() {
    const token& t = next();
    node n;
    if (t.kind == token::number) return number(t, "");
    // A string literal is typed varchar or nvarchar with the byte length of its token text, at
    // least 1, so '' is given length 1.
    if (t.kind == token::string) {
      n.text = quoted(t);
      n.type = make_type(t.national ? sql_type::nvarchar : sql_type::varchar,
                         std::max<int32_t>(1, static_cast<int32_t>(t.text.size())));
      return n;
    }
    // Binary constants print as 0x followed by two upper-case hex digits per byte and are typed
    // varbinary of their byte count, at least 1.
    if (t.kind == token::binary) {
      static const char digits[] = "0123456789ABCDEF";
      n.text = "0x";
      for (char b : t.text) {
        n.text += digits[static_cast<unsigned char>(b) >> 4];
        n.text += digits[static_cast<unsigned char>(b) & 15];
      }
      n.type = make_type(sql_type::varbinary, std::max<int32_t>(1, static_cast<int32_t>(t.text.size())));
      return n;
    }
    if (t.is_punct('(')) {
      n = condition();
      expect_punct(')');
      return n;
    }
    // A bare NULL is typed int; widen recognises NULL CASE branches by this exact text and skips
    // them.
    if (t.is_word("null")) {
      n.text = "NULL";
      n.type = make_type(sql_type::int_, 4, 10);
      return n;
    }
    if (t.is_word("case")) return case_expression();
    if (t.kind == token::word && peek().is_punct('(')) {
      next();
      return call(t);
    }
    // The printed name comes from the table's column, not from the token, so the catalogue text
    // keeps the column's declared spelling.
    if (t.is_name()) {
      int idx = table_.find_column(t.text);
      if (idx < 0) fail("Invalid column name '" + t.text + "'.");
      const column_def& c = table_.columns[idx];
      n.text = bracketed(c.name);
      n.type = c;
      return n;
    }
    fail("Incorrect syntax near '" + t.text + "'");
  }

  // The type of CASE: the first branch's, made long enough for every text branch (NULL
  // branches do not count).
  static void widen(column_def& type, const node& value, bool& typed) {
    // Only text branches are widened after the first typed one. A national branch makes the result
    // nvarchar, and the length grows to the longest branch, with (max) winning. Example: 'ab' and
    // N'abcd' give nvarchar(4).
    if (value.text == "NULL") return;
    if (!typed) {
      type = value.type;
      typed = true;
      return;
    }
    if (is_text(type.type) && is_text(value.type.type)) {
      if (is_nchar_type(value.type.type)) type.type = sql_type::nvarchar;
      if (type.length >= 0 && (value.type.length < 0 || value.type.length > type.length))
        type.length = value.type.length;
    }
  }

  node case_expression() {
    node n;
    n.text = "case";
    // A simple CASE's subject is read as a sum, so a comparison operator cannot start it.
    if (!peek().is_word("when")) n.text += " " + sum().text;
    bool typed = false;
    while (accept_word("when")) {
      n.text += " when " + condition().text;
      if (!accept_word("then")) fail("expected THEN");
      node value = condition();
      n.text += " then " + value.text;
      widen(n.type, value, typed);
    }
    if (accept_word("else")) {
      node value = condition();
      n.text += " else " + value.text;
      widen(n.type, value, typed);
    }
    if (!accept_word("end")) fail("expected END");
    n.text += " end";
    return n;
  }

  // Held by reference, like the table, for the printer's lifetime; pos_ advances through [pos_,
  // end_).
  const std::vector<token>& toks_;
  size_t pos_, end_;
  const table_def& table_;
};

}  // namespace

// Builds a printer over the range and runs it; a reprint_error thrown inside propagates to the
// caller.
reprinted reprint_expression(const std::vector<token>& toks, size_t from, size_t to, const table_def& t) {
  printer p(toks, from, to, t);
  return p.run();
}

}  // namespace standin
