#include "tsql_parse.h"

#include <algorithm>
#include <array>

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_hex_digit(char ch) { return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
// Non-ASCII bytes belong to names: identifiers may be written in any script.
bool starts_word(char ch) { return is_letter(ch) || ch == '_' || ch == '#' || static_cast<unsigned char>(ch) >= 0x80; }
bool continues_word(char ch) { return starts_word(ch) || is_digit(ch) || ch == '@' || ch == '$'; }

int hex_value(char ch) {
    if (is_digit(ch)) return ch - '0';
    return (ch | 0x20) - 'a' + 10;
}

// A short piece of the text for a reason, cut at a character boundary.
std::string excerpt(std::string_view text, size_t offset) {
    std::string_view rest = text.substr(std::min(offset, text.size()));
    size_t length = std::min<size_t>(rest.size(), 20);
    while (length < rest.size() && (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) ++length;
    return std::string(rest.substr(0, length));
}

// A quoted piece of text: [name], "name" or 'text', the closing quote doubled inside.
size_t read_quoted(std::string_view text, size_t pos, char close, std::string& out, const char* what) {
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != close) {
            out += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == close) {
            out += close;
            ++pos;
        } else {
            return pos + 1;
        }
    }
    throw tsql_refused(std::string("a ") + what + " is not closed");
}

// Keywords that end an expression or a clause: a bare word among them is never a name.
constexpr std::array reserved_words = {
    "all",    "and",      "apply", "as",     "asc",       "between", "by",     "case", "collate", "cross",
    "desc",   "distinct", "else",  "end",    "escape",    "except",  "exists", "for",  "from",    "full",
    "group",  "having",   "in",    "inner",  "intersect", "into",    "is",     "join", "left",    "like",
    "not",    "null",     "on",    "option", "or",        "order",   "outer",  "over", "percent", "right",
    "select", "then",     "top",   "union",  "when",      "where",   "with",
};

}  // namespace

std::string tsql_lower(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
}

bool tsql_is_reserved(std::string_view word) {
    const std::string lower = tsql_lower(word);
    return std::find(reserved_words.begin(), reserved_words.end(), lower) != reserved_words.end();
}

std::vector<tsql_token> tsql_tokenize(std::string_view text) {
    std::vector<tsql_token> tokens;
    size_t pos = 0;
    while (true) {
        // Blanks and comments; block comments nest.
        while (pos < text.size()) {
            const char ch = text[pos];
            if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') {
                ++pos;
            } else if (text.substr(pos, 2) == "--") {
                pos = text.find('\n', pos);
                if (pos == std::string_view::npos) pos = text.size();
            } else if (text.substr(pos, 2) == "/*") {
                int depth = 0;
                do {
                    if (pos >= text.size()) throw tsql_refused("a comment is not closed");
                    if (text.substr(pos, 2) == "/*") {
                        ++depth;
                        pos += 2;
                    } else if (text.substr(pos, 2) == "*/") {
                        --depth;
                        pos += 2;
                    } else {
                        ++pos;
                    }
                } while (depth > 0);
            } else {
                break;
            }
        }
        tsql_token token;
        token.offset = pos;
        if (pos >= text.size()) {
            tokens.push_back(token);
            return tokens;
        }
        const char ch = text[pos];
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (ch == '[') {
            token.kind = tsql_token_kind::quoted_name;
            pos = read_quoted(text, pos, ']', token.text, "name in brackets");
        } else if (ch == '"') {
            token.kind = tsql_token_kind::quoted_name;
            pos = read_quoted(text, pos, '"', token.text, "quoted name");
        } else if (ch == '\'') {
            token.kind = tsql_token_kind::string;
            pos = read_quoted(text, pos, '\'', token.text, "string");
        } else if ((ch == 'N' || ch == 'n') && next == '\'') {
            token.kind = tsql_token_kind::string;
            token.national = true;
            pos = read_quoted(text, pos + 1, '\'', token.text, "string");
        } else if (ch == '0' && (next == 'x' || next == 'X')) {
            token.kind = tsql_token_kind::binary;
            size_t end = pos + 2;
            while (end < text.size() && is_hex_digit(text[end])) ++end;
            std::string_view digits = text.substr(pos + 2, end - pos - 2);
            // An odd number of digits has an implied leading zero.
            size_t digit_idx = 0;
            if (digits.size() % 2) token.text += static_cast<char>(hex_value(digits[digit_idx++]));
            for (; digit_idx < digits.size(); digit_idx += 2)
                token.text += static_cast<char>(hex_value(digits[digit_idx]) * 16 + hex_value(digits[digit_idx + 1]));
            pos = end;
        } else if (is_digit(ch) || (ch == '.' && is_digit(next)) || ch == '$') {
            token.kind = ch == '$' ? tsql_token_kind::money : tsql_token_kind::number;
            size_t end = ch == '$' ? pos + 1 : pos;
            const size_t start = end;
            // A money constant may carry its sign after the currency symbol: $-1.50.
            if (ch == '$' && end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
            while (end < text.size() && is_digit(text[end])) ++end;
            if (end < text.size() && text[end] == '.') {
                ++end;
                while (end < text.size() && is_digit(text[end])) ++end;
            }
            if (token.kind == tsql_token_kind::number && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
                size_t exponent = end + 1;
                if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
                if (exponent < text.size() && is_digit(text[exponent])) {
                    while (exponent < text.size() && is_digit(text[exponent])) ++exponent;
                    end = exponent;
                }
            }
            token.text = std::string(text.substr(start, end - start));
            if (token.text.empty() || token.text == "." || token.text == "-" || token.text == "+" ||
                token.text == "-." || token.text == "+.")
                throw tsql_refused("the text cannot be read at '" + excerpt(text, pos) + "'");
            pos = end;
        } else if (ch == '@') {
            size_t end = pos + 1;
            while (end < text.size() && continues_word(text[end])) ++end;
            throw tsql_refused("the variable '" + std::string(text.substr(pos, end - pos)) + "' has no equivalent");
        } else if (starts_word(ch)) {
            token.kind = tsql_token_kind::word;
            size_t end = pos + 1;
            while (end < text.size() && continues_word(text[end])) ++end;
            token.text = std::string(text.substr(pos, end - pos));
            pos = end;
        } else {
            token.kind = tsql_token_kind::symbol;
            static constexpr std::array two_char = {"<>", "!=", "<=", ">=", "!<", "!>"};
            const std::string_view pair = text.substr(pos, 2);
            if (std::find(two_char.begin(), two_char.end(), pair) != two_char.end()) {
                token.text = std::string(pair);
            } else if (std::string_view("+-*/%&|^~=<>(),.;").find(ch) != std::string_view::npos) {
                token.text = std::string(1, ch);
            } else {
                throw tsql_refused("the text cannot be read at '" + excerpt(text, pos) + "'");
            }
            pos += token.text.size();
        }
        tokens.push_back(std::move(token));
    }
}

const tsql_token& tsql_parser::peek(size_t ahead) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }

tsql_token tsql_parser::next() {
    tsql_token token = peek();
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return token;
}

bool tsql_parser::is_word(std::string_view word, size_t ahead) const {
    const tsql_token& token = peek(ahead);
    return token.kind == tsql_token_kind::word && tsql_lower(token.text) == word;
}

bool tsql_parser::is_symbol(std::string_view symbol, size_t ahead) const {
    const tsql_token& token = peek(ahead);
    return token.kind == tsql_token_kind::symbol && token.text == symbol;
}

bool tsql_parser::accept_word(std::string_view word) {
    if (!is_word(word)) return false;
    next();
    return true;
}

bool tsql_parser::accept_symbol(std::string_view symbol) {
    if (!is_symbol(symbol)) return false;
    next();
    return true;
}

void tsql_parser::expect_word(std::string_view word) {
    if (!accept_word(word)) fail_here();
}

void tsql_parser::expect_symbol(std::string_view symbol) {
    if (!accept_symbol(symbol)) fail_here();
}

bool tsql_parser::is_name(size_t ahead) const {
    const tsql_token& token = peek(ahead);
    return token.kind == tsql_token_kind::quoted_name ||
           (token.kind == tsql_token_kind::word && !tsql_is_reserved(token.text));
}

std::string tsql_parser::expect_name() {
    if (!is_name()) fail_here();
    return next().text;
}

void tsql_parser::fail_here() const {
    const tsql_token& token = peek();
    if (token.kind == tsql_token_kind::end) throw tsql_refused("the text ends early");
    std::string shown = token.text;
    if (token.kind == tsql_token_kind::quoted_name) shown = "[" + shown + "]";
    if (token.kind == tsql_token_kind::string) shown = "'" + shown + "'";
    if (token.kind == tsql_token_kind::money) shown = "$" + shown;
    if (token.kind == tsql_token_kind::binary) shown = "0x...";
    throw tsql_refused("the text cannot be read at '" + shown + "'");
}

tsql_node_ptr tsql_parser::parse_expression() { return parse_or(); }

namespace {

tsql_node_ptr make_node(tsql_node_kind kind, std::string text = {}) {
    auto node = std::make_unique<tsql_node>();
    node->kind = kind;
    node->text = std::move(text);
    return node;
}

tsql_node_ptr make_pair(tsql_node_kind kind, std::string text, tsql_node_ptr left, tsql_node_ptr right) {
    auto node = make_node(kind, std::move(text));
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
}

}  // namespace

tsql_node_ptr tsql_parser::parse_or() {
    tsql_node_ptr left = parse_and();
    while (accept_word("or")) left = make_pair(tsql_node_kind::logical, "OR", std::move(left), parse_and());
    return left;
}

tsql_node_ptr tsql_parser::parse_and() {
    tsql_node_ptr left = parse_not();
    while (accept_word("and")) left = make_pair(tsql_node_kind::logical, "AND", std::move(left), parse_not());
    return left;
}

tsql_node_ptr tsql_parser::parse_not() {
    if (accept_word("not")) {
        auto node = make_node(tsql_node_kind::not_op);
        node->args.push_back(parse_not());
        return node;
    }
    if (accept_word("exists")) return parse_subquery(tsql_node_kind::exists);
    return parse_predicate();
}

tsql_node_ptr tsql_parser::parse_predicate() {
    tsql_node_ptr left = parse_additive();
    static constexpr std::array<std::pair<const char*, const char*>, 9> comparisons = {{
        {"=", "="},
        {"<>", "<>"},
        {"!=", "<>"},
        {"<", "<"},
        {">", ">"},
        {"<=", "<="},
        {">=", ">="},
        {"!<", ">="},
        {"!>", "<="},
    }};
    for (const auto& [written, standard] : comparisons) {
        if (!accept_symbol(written)) continue;
        if (is_word("all") || is_word("any") || is_word("some")) {
            const std::string quantifier = is_word("all") ? "all" : "any";
            next();
            tsql_node_ptr node = parse_subquery(tsql_node_kind::quantified);
            node->text = standard;
            node->parts.push_back(quantifier);
            node->args.push_back(std::move(left));
            return node;
        }
        return make_pair(tsql_node_kind::compare, standard, std::move(left), parse_additive());
    }
    if (accept_word("is")) {
        auto node = make_node(tsql_node_kind::is_null);
        node->negated = accept_word("not");
        expect_word("null");
        node->args.push_back(std::move(left));
        return node;
    }
    const bool negated = is_word("not") && (is_word("in", 1) || is_word("like", 1) || is_word("between", 1));
    if (negated) next();
    if (accept_word("in")) {
        if (starts_query()) {
            tsql_node_ptr node = parse_subquery(tsql_node_kind::in_query);
            node->negated = negated;
            node->args.push_back(std::move(left));
            return node;
        }
        auto node = make_node(tsql_node_kind::in_list);
        node->negated = negated;
        node->args.push_back(std::move(left));
        expect_symbol("(");
        do node->args.push_back(parse_expression());
        while (accept_symbol(","));
        expect_symbol(")");
        return node;
    }
    if (accept_word("between")) {
        auto node = make_node(tsql_node_kind::between);
        node->negated = negated;
        node->args.push_back(std::move(left));
        node->args.push_back(parse_additive());
        expect_word("and");
        node->args.push_back(parse_additive());
        return node;
    }
    if (accept_word("like")) {
        auto node = make_node(tsql_node_kind::like);
        node->negated = negated;
        node->args.push_back(std::move(left));
        node->args.push_back(parse_additive());
        if (accept_word("escape")) node->args.push_back(parse_additive());
        return node;
    }
    return left;
}

tsql_node_ptr tsql_parser::parse_additive() {
    tsql_node_ptr left = parse_multiplicative();
    while (true) {
        const tsql_token& token = peek();
        if (token.kind != tsql_token_kind::symbol ||
            std::string_view("+-&^|").find(token.text) == std::string_view::npos || token.text.size() != 1)
            return left;
        std::string op = next().text;
        left = make_pair(tsql_node_kind::binary_op, op, std::move(left), parse_multiplicative());
    }
}

tsql_node_ptr tsql_parser::parse_multiplicative() {
    tsql_node_ptr left = parse_unary();
    while (is_symbol("*") || is_symbol("/") || is_symbol("%")) {
        std::string op = next().text;
        left = make_pair(tsql_node_kind::binary_op, op, std::move(left), parse_unary());
    }
    return left;
}

tsql_node_ptr tsql_parser::parse_unary() {
    if (is_symbol("-") || is_symbol("+") || is_symbol("~")) {
        auto node = make_node(tsql_node_kind::unary, next().text);
        node->args.push_back(parse_unary());
        return node;
    }
    tsql_node_ptr primary = parse_primary();
    while (accept_word("collate")) {
        auto node = make_node(tsql_node_kind::collate);
        const tsql_token& name = peek();
        if (name.kind != tsql_token_kind::word) fail_here();
        node->text = next().text;
        node->args.push_back(std::move(primary));
        primary = std::move(node);
    }
    return primary;
}

tsql_node_ptr tsql_parser::parse_primary() {
    const tsql_token& token = peek();
    switch (token.kind) {
        case tsql_token_kind::number: return make_node(tsql_node_kind::number, next().text);
        case tsql_token_kind::money: return make_node(tsql_node_kind::money, next().text);
        case tsql_token_kind::string: {
            const bool national = token.national;
            tsql_node_ptr node = make_node(tsql_node_kind::text, next().text);
            node->national = national;
            return node;
        }
        case tsql_token_kind::binary: return make_node(tsql_node_kind::binary, next().text);
        case tsql_token_kind::symbol:
            if (starts_query()) return parse_subquery(tsql_node_kind::subquery);
            if (accept_symbol("(")) {
                tsql_node_ptr inner = parse_expression();
                expect_symbol(")");
                return inner;
            }
            fail_here();
        case tsql_token_kind::word:
            if (accept_word("null")) return make_node(tsql_node_kind::null_value);
            if (accept_word("case")) return parse_case();
            if (is_word("cast") && is_symbol("(", 1)) {
                next();
                return parse_cast(false);
            }
            if (is_word("convert") && is_symbol("(", 1)) {
                next();
                return parse_cast(true);
            }
            if (accept_word("exists")) return parse_subquery(tsql_node_kind::exists);
            // The niladic functions are written without parentheses.
            for (const char* niladic : {"current_timestamp", "current_user", "session_user", "system_user", "user"}) {
                if (is_word(niladic)) {
                    next();
                    return make_node(tsql_node_kind::function, niladic);
                }
            }
            if (is_symbol("(", 1) || is_name()) return parse_name_or_call();
            fail_here();
        case tsql_token_kind::quoted_name: return parse_name_or_call();
        case tsql_token_kind::end: fail_here();
    }
    fail_here();
}

tsql_node_ptr tsql_parser::parse_case() {
    auto node = make_node(tsql_node_kind::case_when);
    if (!is_word("when")) {
        node->simple_case = true;
        node->args.push_back(parse_expression());
    }
    if (!is_word("when")) fail_here();
    while (accept_word("when")) {
        node->args.push_back(parse_expression());
        expect_word("then");
        node->args.push_back(parse_expression());
    }
    if (accept_word("else")) {
        node->has_else = true;
        node->args.push_back(parse_expression());
    }
    expect_word("end");
    return node;
}

tsql_node_ptr tsql_parser::parse_cast(bool b_convert) {
    auto node = make_node(tsql_node_kind::cast);
    expect_symbol("(");
    tsql_node_ptr value;
    if (!b_convert) {
        value = parse_expression();
        expect_word("as");
    }
    // The type: a name (two words for "double precision"), then (n), (p, s) or (max).
    const tsql_token& type_token = peek();
    if (type_token.kind != tsql_token_kind::word && type_token.kind != tsql_token_kind::quoted_name) fail_here();
    node->text = tsql_lower(next().text);
    if (node->text == "double" && accept_word("precision")) node->text = "float";
    if (accept_symbol("(")) {
        do {
            const tsql_token& argument = peek();
            if (argument.kind == tsql_token_kind::number || (argument.kind == tsql_token_kind::word && is_word("max")))
                node->parts.push_back(tsql_lower(next().text));
            else
                fail_here();
        } while (accept_symbol(","));
        expect_symbol(")");
    }
    if (b_convert) {
        expect_symbol(",");
        value = parse_expression();
    }
    node->args.push_back(std::move(value));
    if (b_convert && accept_symbol(",")) node->args.push_back(parse_expression());
    expect_symbol(")");
    return node;
}

tsql_node_ptr tsql_parser::parse_name_or_call() {
    std::vector<std::string> parts;
    // A function's name may be a keyword (left, right); a column's may not.
    if (peek().kind == tsql_token_kind::word && is_symbol("(", 1))
        parts.push_back(next().text);
    else
        parts.push_back(expect_name());
    while (!is_symbol("(") && accept_symbol(".")) {
        if (accept_symbol("*")) {
            auto star = make_node(tsql_node_kind::star);
            star->parts = std::move(parts);
            return star;
        }
        if (peek().kind == tsql_token_kind::word && is_symbol("(", 1))
            parts.push_back(next().text);
        else
            parts.push_back(expect_name());
        if (parts.size() > 4) fail_here();
    }
    if (!accept_symbol("(")) {
        auto name = make_node(tsql_node_kind::name);
        name->parts = std::move(parts);
        return name;
    }
    auto call = make_node(tsql_node_kind::function, tsql_lower(parts.back()));
    call->parts = std::move(parts);
    if (!accept_symbol(")")) {
        if (accept_word("distinct"))
            call->distinct = true;
        else
            accept_word("all");
        if (is_word("select")) fail_here();
        do {
            if (accept_symbol("*"))
                call->args.push_back(make_node(tsql_node_kind::star));
            else
                call->args.push_back(parse_expression());
        } while (accept_symbol(","));
        expect_symbol(")");
    }
    if (is_word("over")) throw tsql_refused("window functions are not supported");
    if (is_word("within")) throw tsql_refused("WITHIN GROUP is not supported");
    return call;
}

bool tsql_parser::starts_query(size_t ahead) const {
    return is_symbol("(", ahead) && (is_word("select", ahead + 1) || is_word("with", ahead + 1));
}

tsql_node_ptr tsql_parser::parse_subquery(tsql_node_kind kind) {
    auto node = make_node(kind);
    expect_symbol("(");
    node->query = parse_query();
    expect_symbol(")");
    return node;
}

std::unique_ptr<tsql_query> tsql_parser::parse_query() {
    auto query = std::make_unique<tsql_query>();
    if (accept_word("with")) {
        if (is_word("xmlnamespaces")) throw tsql_refused("WITH XMLNAMESPACES is not supported");
        do {
            tsql_cte cte;
            cte.name = expect_name();
            if (accept_symbol("(")) {
                do cte.columns.push_back(expect_name());
                while (accept_symbol(","));
                expect_symbol(")");
            }
            expect_word("as");
            expect_symbol("(");
            cte.query = parse_query();
            expect_symbol(")");
            query->ctes.push_back(std::move(cte));
        } while (accept_symbol(","));
    }
    query->selects.push_back(parse_select());
    while (true) {
        std::string op;
        if (accept_word("union"))
            op = accept_word("all") ? "UNION ALL" : "UNION";
        else if (accept_word("except"))
            op = "EXCEPT";
        else if (accept_word("intersect"))
            op = "INTERSECT";
        else
            break;
        query->operators.push_back(op);
        query->selects.push_back(parse_select());
    }
    return query;
}

tsql_select tsql_parser::parse_select() {
    tsql_select select;
    // A SELECT in parentheses (one side of a UNION) reads as the SELECT itself.
    if (is_symbol("(") && is_word("select", 1)) {
        next();
        select = parse_select();
        expect_symbol(")");
        return select;
    }
    expect_word("select");
    if (accept_word("distinct"))
        select.distinct = true;
    else
        accept_word("all");
    if (accept_word("top")) {
        const bool b_parenthesized = accept_symbol("(");
        if (peek().kind != tsql_token_kind::number) throw tsql_refused("TOP of an expression is not supported");
        const std::string count = next().text;
        if (b_parenthesized) expect_symbol(")");
        int64_t value = 0;
        const bool b_integer = !count.empty() && count.size() <= 18 &&
                               std::all_of(count.begin(), count.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (!b_integer) throw tsql_refused("TOP of an expression is not supported");
        for (char ch : count) value = value * 10 + (ch - '0');
        if (accept_word("percent")) {
            // TOP 100 PERCENT keeps every row (designers write it to allow ORDER BY).
            if (value != 100) throw tsql_refused("TOP ... PERCENT is not supported");
            select.top_percent = true;
        } else {
            select.top = value;
        }
        if (is_word("with") && is_word("ties", 1)) throw tsql_refused("TOP WITH TIES is not supported");
    }
    do {
        tsql_select_item item;
        if (is_name() && is_symbol("=", 1)) {
            // alias = expression
            item.alias = expect_name();
            next();
            item.value = parse_expression();
        } else if (is_symbol("*")) {
            next();
            item.value = make_node(tsql_node_kind::star);
        } else {
            item.value = parse_expression();
            const bool b_as = accept_word("as");
            if (peek().kind == tsql_token_kind::string)
                item.alias = next().text;
            else if (b_as || is_name())
                item.alias = expect_name();
        }
        select.items.push_back(std::move(item));
    } while (accept_symbol(","));
    if (is_word("into")) throw tsql_refused("SELECT INTO is not supported");
    if (accept_word("from")) {
        do select.from.push_back(parse_table_source());
        while (accept_symbol(","));
    }
    if (accept_word("where")) select.where = parse_expression();
    if (accept_word("group")) {
        expect_word("by");
        if (is_word("all") || is_word("rollup") || is_word("cube") || is_word("grouping"))
            throw tsql_refused("GROUP BY ALL, ROLLUP, CUBE and GROUPING SETS are not supported");
        do select.group_by.push_back(parse_expression());
        while (accept_symbol(","));
        if (is_word("with")) throw tsql_refused("GROUP BY ... WITH ROLLUP or CUBE is not supported");
    }
    if (accept_word("having")) select.having = parse_expression();
    if (accept_word("order")) {
        expect_word("by");
        do {
            tsql_order_item item;
            item.value = parse_expression();
            if (accept_word("desc"))
                item.descending = true;
            else
                accept_word("asc");
            select.order_by.push_back(std::move(item));
        } while (accept_symbol(","));
        if (is_word("offset")) throw tsql_refused("OFFSET is not supported");
    }
    return select;
}

std::unique_ptr<tsql_table_ref> tsql_parser::parse_table_source() {
    std::unique_ptr<tsql_table_ref> left = parse_table_primary();
    while (true) {
        std::string join;
        if (accept_word("join")) {
            join = "JOIN";
        } else if (is_word("inner")) {
            next();
            if (!is_word("join")) throw tsql_refused("join hints are not supported");
            next();
            join = "JOIN";
        } else if (is_word("left") || is_word("right")) {
            join = is_word("left") ? "LEFT JOIN" : "RIGHT JOIN";
            next();
            accept_word("outer");
            if (!is_word("join")) throw tsql_refused("join hints are not supported");
            next();
        } else if (is_word("full")) {
            throw tsql_refused("FULL joins are not supported");
        } else if (is_word("cross") && is_word("join", 1)) {
            next();
            next();
            join = "CROSS JOIN";
        } else if ((is_word("cross") || is_word("outer")) && is_word("apply", 1)) {
            join = is_word("cross") ? "CROSS APPLY" : "OUTER APPLY";
            next();
            next();
        } else {
            return left;
        }
        auto joined = std::make_unique<tsql_table_ref>();
        joined->kind = tsql_table_ref::kind_t::join;
        joined->join = join;
        joined->left = std::move(left);
        joined->right = parse_table_primary();
        if (join == "JOIN" || join == "LEFT JOIN" || join == "RIGHT JOIN") {
            // SQL Server lets joins nest without parentheses ("a JOIN b JOIN c ON .. ON .."):
            // not read here.
            if (!is_word("on")) throw tsql_refused("joins nested without parentheses are not supported");
            next();
            joined->on = parse_expression();
        }
        left = std::move(joined);
    }
}

std::unique_ptr<tsql_table_ref> tsql_parser::parse_table_primary() {
    auto item = std::make_unique<tsql_table_ref>();
    if (starts_query()) {
        item->kind = tsql_table_ref::kind_t::derived;
        next();
        item->query = parse_query();
        expect_symbol(")");
        accept_word("as");
        if (!is_name()) throw tsql_refused("a derived table without an alias");
        item->alias = expect_name();
        if (accept_symbol("(")) {
            do item->column_aliases.push_back(expect_name());
            while (accept_symbol(","));
            expect_symbol(")");
        }
        return item;
    }
    if (accept_symbol("(")) {
        item = parse_table_source();
        expect_symbol(")");
        item->parenthesized = true;
        return item;
    }
    std::vector<std::string> parts{expect_name()};
    while (accept_symbol(".")) parts.push_back(is_symbol(".") ? std::string() : expect_name());
    std::string written;
    for (const std::string& part : parts) written += (written.empty() ? "" : ".") + part;
    if (parts.size() > 2) throw tsql_refused("the name '" + written + "' reaches another database");
    item->name = parts.back();
    if (parts.size() == 2) item->schema = parts[0];
    if (is_symbol("(")) throw tsql_refused("table functions and table hints are not supported");
    if (accept_word("as"))
        item->alias = expect_name();
    else if (is_name() && !is_word("tablesample"))
        item->alias = expect_name();
    if (is_word("with") && is_symbol("(", 1)) throw tsql_refused("table hints are not supported");
    if (is_word("tablesample")) throw tsql_refused("TABLESAMPLE is not supported");
    return item;
}
