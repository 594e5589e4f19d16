// Splits T-SQL text (UTF-8) into tokens: names, strings, numbers, binary literals, punctuation
// and the GO batch separator. Comments and blanks are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct token {
  enum kind_t { word, quoted_name, string, number, binary, punct, go, end } kind = end;
  std::string text;       //!< word as written; name without its brackets; string/binary value; punct
  bool national = false;  //!< N'...'
  bool money = false;     //!< a number written as money ($20.00)
  int line = 0;
  size_t begin = 0;  //!< offset of the token's first character in the text

  bool is_word(std::string_view keyword) const;  //!< a bare word equal to `keyword`, any case
  bool is_punct(char c) const { return kind == punct && text.size() == 1 && text[0] == c; }
  bool is_name() const { return kind == word || kind == quoted_name; }
};

struct lex_error {
  int line;
  std::string reason;
};

//! Tokenises `text`; lines count from `first_line`. A token list always ends with an `end` token.
//! Throws lex_error for an unterminated string, name or comment.
std::vector<token> tokenize(std::string_view text, int first_line = 1);

}  // namespace standin

namespace standin {

//! A cursor over a token list with the helpers both the script reader and the statement reader use.
class token_reader {
 public:
  explicit token_reader(const std::vector<token>& tokens) : tokens_(tokens) {}

  const token& peek(size_t ahead = 0) const {
    size_t at = pos_ + ahead;
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
  }
  const token& next() {
    const token& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool accept_word(std::string_view keyword) {
    if (!peek().is_word(keyword)) return false;
    next();
    return true;
  }
  bool accept_punct(char c) {
    if (!peek().is_punct(c)) return false;
    next();
    return true;
  }
  bool at_end() const { return peek().kind == token::end; }
  size_t position() const { return pos_; }
  void seek(size_t pos) { pos_ = pos; }

  //! Reads a dotted name: `a`, `[a].[b]`, `db..t`; the parts as written, empty for a skipped part.
  //! Returns an empty list when the next token is not a name.
  std::vector<std::string> read_name_parts() {
    std::vector<std::string> parts;
    if (!peek().is_name()) return parts;
    parts.push_back(next().text);
    while (peek().is_punct('.')) {
      next();
      if (peek().is_name())
        parts.push_back(next().text);
      else
        parts.push_back("");
    }
    return parts;
  }

 private:
  const std::vector<token>& tokens_;
  size_t pos_ = 0;
};

}  // namespace standin
