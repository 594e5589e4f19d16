/*
 * Turns T-SQL text into tokens in one forward pass. Each loop step skips a newline, blank or
 * comment, or reads one token, trying money, string, bracketed or quoted name, binary, number,
 * word and punctuation in that order. Earlier forms win: N' starts a string, not a word, and $5 is
 * a number, not a name. line and line_start advance at every newline, including those inside
 * comments, strings and names, so each token records its starting line and GO can check that it
 * opens its line. One end token is always appended last.
 */
#include "standin_lexer.h"

#include "standin_types.h"

namespace standin {

namespace {

// Bytes 0x80 and above count, so UTF-8 letters stay inside one word; @, # and $ let variables and
// temporary-table names read as words.
bool name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
         c == '#' || c == '$' || c >= 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool token::is_word(std::string_view keyword) const { return kind == word && iequal(text, keyword); }

std::vector<token> tokenize(std::string_view text, int first_line) {
  std::vector<token> out;
  int line = first_line;
  size_t pos = 0, line_start = 0;
  const size_t n = text.size();
  // Used only for GO: true when just spaces, tabs or CRs precede `at` on its line.
  auto only_blanks_since_line_start = [&](size_t at) {
    for (size_t k = line_start; k < at; ++k)
      if (text[k] != ' ' && text[k] != '\t' && text[k] != '\r') return false;
    return true;
  };
  while (pos < n) {
    char c = text[pos];
    if (c == '\n') {
      ++line;
      line_start = ++pos;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos;
      continue;
    }
    // Stops before the newline, so the newline branch still counts the line.
    if (c == '-' && pos + 1 < n && text[pos + 1] == '-') {
      while (pos < n && text[pos] != '\n') ++pos;
      continue;
    }
    if (c == '/' && pos + 1 < n && text[pos + 1] == '*') {
      int start_line = line, depth = 0;
      do {
        if (pos + 1 < n && text[pos] == '/' && text[pos + 1] == '*') {
          ++depth;
          pos += 2;
        } else if (pos + 1 < n && text[pos] == '*' && text[pos + 1] == '/') {
          --depth;
          pos += 2;
        } else {
          if (text[pos] == '\n') {
            ++line;
            line_start = pos + 1;
          }
          ++pos;
        }
      } while (depth > 0 && pos < n);
      if (depth > 0) throw lex_error{start_line, "unterminated comment"};
      continue;
    }
    token tok;
    tok.line = line;
    tok.begin = pos;
    // A money constant: $ with a number ($20.00, $-1); the sign belongs to the constant.
    if (c == '$' && pos + 1 < n) {
      size_t at = pos + 1;
      if ((text[at] == '-' || text[at] == '+') && at + 1 < n) ++at;
      if ((text[at] >= '0' && text[at] <= '9') || text[at] == '.') {
        tok.kind = token::number;
        tok.money = true;
        if (text[pos + 1] == '-') tok.text = "-";
        pos = at;
        while (pos < n && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) tok.text += text[pos++];
        out.push_back(std::move(tok));
        continue;
      }
    }
    // N is a string prefix only when a quote follows at once; otherwise it starts a word.
    bool national = (c == 'N' || c == 'n') && pos + 1 < n && text[pos + 1] == '\'';
    if (c == '\'' || national) {
      tok.kind = token::string;
      tok.national = national;
      pos += national ? 2 : 1;
      bool closed = false;
      while (pos < n) {
        // A doubled quote stands for one quote: 'it''s' yields it's. Newlines inside still advance
        // line.
        size_t quote = text.find('\'', pos);
        if (quote == std::string_view::npos) break;
        for (size_t k = pos; k < quote; ++k)
          if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
          }
        tok.text.append(text.substr(pos, quote - pos));
        pos = quote + 1;
        if (pos < n && text[pos] == '\'') {
          tok.text += '\'';
          ++pos;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) throw lex_error{tok.line, "unterminated string"};
      out.push_back(std::move(tok));
      continue;
    }
    if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      tok.kind = token::quoted_name;
      ++pos;
      bool closed = false;
      while (pos < n) {
        if (text[pos] == close) {
          // A doubled closing mark stands for one: [a]]b] yields a]b.
          if (pos + 1 < n && text[pos + 1] == close) {
            tok.text += close;
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        if (text[pos] == '\n') {
          ++line;
          line_start = pos + 1;
        }
        tok.text += text[pos++];
      }
      if (!closed) throw lex_error{tok.line, c == '[' ? "unterminated [name]" : "unterminated \"name\""};
      out.push_back(std::move(tok));
      continue;
    }
    // "0x" with no digits yields a binary token with empty text.
    if (c == '0' && pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
      tok.kind = token::binary;
      pos += 2;
      size_t start = pos;
      while (pos < n && hex_value(text[pos]) >= 0) ++pos;
      std::string_view hex = text.substr(start, pos - start);
      size_t k = 0;
      if (hex.size() % 2) tok.text += static_cast<char>(hex_value(hex[k++]));  // 0xABC = 0x0ABC
      for (; k + 1 < hex.size(); k += 2) tok.text += static_cast<char>(hex_value(hex[k]) * 16 + hex_value(hex[k + 1]));
      out.push_back(std::move(tok));
      continue;
    }
    // ".5" is a number. An exponent is taken only when digits follow, so "1e" gives number "1"
    // then word "e".
    if ((c >= '0' && c <= '9') || (c == '.' && pos + 1 < n && text[pos + 1] >= '0' && text[pos + 1] <= '9')) {
      tok.kind = token::number;
      size_t start = pos;
      while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos < n && text[pos] == '.') {
        ++pos;
        while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos;
      }
      if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
        size_t exp = pos + 1;
        if (exp < n && (text[exp] == '+' || text[exp] == '-')) ++exp;
        if (exp < n && text[exp] >= '0' && text[exp] <= '9') {
          pos = exp;
          while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos;
        }
      }
      tok.text = std::string(text.substr(start, pos - start));
      out.push_back(std::move(tok));
      continue;
    }
    if (name_char(static_cast<unsigned char>(c))) {
      size_t start = pos;
      while (pos < n && name_char(static_cast<unsigned char>(text[pos]))) ++pos;
      tok.kind = token::word;
      tok.text = std::string(text.substr(start, pos - start));
      // GO alone on its line (an optional count and comment may follow) ends a batch.
      if (iequal(tok.text, "go") && only_blanks_since_line_start(start)) {
        size_t k = pos;
        while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r')) ++k;
        while (k < n && text[k] >= '0' && text[k] <= '9') ++k;
        while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r')) ++k;
        if (k >= n || text[k] == '\n' || (text[k] == '-' && k + 1 < n && text[k + 1] == '-')) {
          tok.kind = token::go;
          pos = k;
        }
      }
      out.push_back(std::move(tok));
      continue;
    }
    tok.kind = token::punct;
    // At most one two-character operator can match, so "<>" is one token and a lone "<" falls back
    // to one character.
    static const char* const two_char[] = {"<=", ">=", "<>", "!=", "!<", "!>", "+=", "-=", "*=", "/="};
    tok.text = std::string(1, c);
    for (const char* op : two_char)
      if (pos + 1 < n && text[pos] == op[0] && text[pos + 1] == op[1]) tok.text = op;
    pos += tok.text.size();
    out.push_back(std::move(tok));
  }
  // The end token sits at offset n on the last line, so errors at end of input can still report a
  // line.
  token end;
  end.kind = token::end;
  end.line = line;
  end.begin = n;
  out.push_back(end);
  return out;
}

}  // namespace standin
