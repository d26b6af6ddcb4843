/*
 * Turns statement text into a token list in one forward pass. scan builds a Scanner over the text
 * and rules, and run alternates between skipping whitespace and comments and reading one token,
 * with each reader chosen by the first one or two bytes. Every reader appends through push, which
 * records offsets, the folded or unquoted value and the parenthesis depth, then moves the position
 * past the token. A fault stops the scan with the tokens read so far and no End token; otherwise
 * an End token at the text's length closes the list. tokenize turns faults into Oracle errors,
 * while tokenizeLeniently uses rules under which no reader faults.
 */
#include "sql/Lexer.h"

#include "sql/Dialect.h"

#include <cctype>

namespace qdsi::sql {

namespace {

// Bytes of 0x80 and above count as letters, so a multibyte UTF-8 name stays one identifier. '_',
// '$' and '#' may follow a letter but never start a name.
bool isIdentStart(unsigned char c)
{
    return std::isalpha(c) || c >= 0x80;
}
bool isIdentPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Each byte goes through std::toupper, as in upperCase; this gives the upper value of unquoted
// identifiers and placeholder names.
std::string folded(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One pass over the text; each read* step takes the token at i_ and moves past it, or records
// the fault and ends the scan.
class Scanner {
public:
    Scanner(std::string_view text, const ScanRules &rules)
        : s_(text)
        , n_(text.size())
        , rules_(rules)
    {
    }

    // Call this once per Scanner, because out_ is moved out on return. maxTokens is checked before
    // each token, so with maxTokens 3 the list holds three tokens plus End.
    Scan run()
    {
        for (;;) {
            if (rules_.maxTokens && out_.tokens.size() == rules_.maxTokens)
                break;
            // A false return leaves out_ holding the fault and no End token.
            if (!skipSpaceAndComments())
                return std::move(out_);
            if (i_ >= n_)
                break;
            if (!readToken())
                return std::move(out_);
        }
        // The End token carries the depth still open, for example 1 for "f(a".
        Token end;
        end.offset = end.end = static_cast<int>(n_);
        end.depth = depth_;
        out_.tokens.push_back(end);
        return std::move(out_);
    }

private:
    // False when an unterminated comment is a fault of these rules.
    bool skipSpaceAndComments()
    {
        while (i_ < n_) {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (std::isspace(c)) {
                ++i_;
            } else if (c == '-' && i_ + 1 < n_ && s_[i_ + 1] == '-') {
                // The newline itself is left in place, and the next iteration skips it as space.
                while (i_ < n_ && s_[i_] != '\n')
                    ++i_;
            } else if (c == '/' && i_ + 1 < n_ && s_[i_ + 1] == '*') {
                const size_t close = s_.find("*/", i_ + 2);
                if (close == std::string_view::npos && rules_.plsql && !rules_.lenient)
                    return fail(ScanFault::Comment, i_);
                // In every other case an unterminated block comment swallows the rest of the text.
                i_ = close == std::string_view::npos ? n_ : close + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool fail(ScanFault fault, size_t at)
    {
        out_.fault = fault;
        out_.faultAt = at;
        return false;
    }

    void push(TokenType type, size_t begin, size_t end, std::string upper)
    {
        Token t;
        t.type = type;
        t.text = std::string(s_.substr(begin, end - begin));
        t.upper = std::move(upper);
        t.offset = static_cast<int>(begin);
        t.end = static_cast<int>(end);
        // ")" lowers the depth before it is stored and "(" raises it afterwards, so both
        // parentheses of "f(a)" get depth 0 and "a" gets 1. A stray ")" never takes the depth
        // below zero.
        if (type == TokenType::Operator && t.upper == ")" && depth_ > 0)
            --depth_;
        t.depth = depth_;
        if (type == TokenType::Operator && t.upper == "(")
            ++depth_;
        out_.tokens.push_back(std::move(t));
        i_ = end;
    }

    bool readToken()
    {
        const unsigned char c = static_cast<unsigned char>(s_[i_]);
        const bool quoteNext = i_ + 1 < n_ && s_[i_ + 1] == '\'';
        // This is checked before identifiers so that "q'" is not read as the name Q. A delimiter
        // byte must follow the quote.
        if ((c == 'q' || c == 'Q') && quoteNext && i_ + 2 < n_)
            return readAlternativeQuote();
        // N'...' is a string only outside PL/SQL; there, N is read as an identifier and the quote
        // that follows starts its own string.
        if (c == '\'' || (!rules_.plsql && (c == 'n' || c == 'N') && quoteNext))
            return readString();
        if (c == '"')
            return readQuotedName();
        if (isIdentStart(c)) {
            size_t j = i_ + 1;
            while (j < n_ && isIdentPart(static_cast<unsigned char>(s_[j])))
                ++j;
            push(TokenType::Identifier, i_, j, folded(s_.substr(i_, j - i_)));
            return true;
        }
        // ".5" starts a number, while a '.' before anything that is not a digit falls through to
        // readOperator.
        if (isDigit(static_cast<char>(c)) || (c == '.' && i_ + 1 < n_ && isDigit(s_[i_ + 1]))) {
            readNumber();
            return true;
        }
        // ":=" and "::" are left to readOperator. ":1" qualifies because digits are identifier
        // parts.
        if (c == ':' && i_ + 1 < n_ && s_[i_ + 1] != '=' && s_[i_ + 1] != ':'
            && (isIdentPart(static_cast<unsigned char>(s_[i_ + 1])) || s_[i_ + 1] == '"'))
            return readPlaceholder();
        return readOperator();
    }

    // q'[...]': the closing delimiter pairs with the opening one.
    bool readAlternativeQuote()
    {
        const char open = s_[i_ + 2];
        const char close = open == '[' ? ']'
            : open == '('              ? ')'
            : open == '{'              ? '}'
            : open == '<'              ? '>'
                                       : open;
        size_t j = i_ + 3;
        // With q'[a]b]' the scan passes the first ']' because 'b' follows it, stops at "]'", and
        // the value is "a]b".
        while (j + 1 < n_ && !(s_[j] == close && s_[j + 1] == '\''))
            ++j;
        // No closing pair was found; when lenient, the value is everything after the delimiter.
        if (j + 1 >= n_) {
            if (!rules_.lenient)
                return fail(ScanFault::String, i_);
            push(TokenType::String, i_, n_, std::string(s_.substr(std::min(i_ + 3, n_))));
            return true;
        }
        push(TokenType::String, i_, j + 2, std::string(s_.substr(i_ + 3, j - i_ - 3)));
        return true;
    }

    bool readString()
    {
        // For N'...' the value starts two bytes in, after the N and the quote.
        size_t j = s_[i_] == '\'' ? i_ + 1 : i_ + 2;
        std::string value;
        for (;;) {
            if (j >= n_) {
                if (!rules_.lenient)
                    return fail(ScanFault::String, i_);
                push(TokenType::String, i_, n_, std::move(value));
                return true;
            }
            if (s_[j] == '\'') {
                // A doubled quote stands for one quote, so 'it''s' gives the value it's.
                if (j + 1 < n_ && s_[j + 1] == '\'') {
                    value += '\'';
                    j += 2;
                    continue;
                }
                break;
            }
            value += s_[j++];
        }
        // j stops on the closing quote, so the token ends one byte past it.
        push(TokenType::String, i_, j + 1, std::move(value));
        return true;
    }

    bool readQuotedName()
    {
        const size_t close = s_.find('"', i_ + 1);
        // An empty "" is handled the same way as an unterminated name.
        if (close == std::string_view::npos || close == i_ + 1) {
            if (!rules_.lenient)
                return fail(ScanFault::QuotedName, i_);
            const size_t end = close == std::string_view::npos ? n_ : close + 1;
            push(TokenType::Quoted, i_, end, std::string(s_.substr(i_ + 1, end - i_ - 1)));
            return true;
        }
        push(TokenType::Quoted, i_, close + 1, std::string(s_.substr(i_ + 1, close - i_ - 1)));
        return true;
    }

    void readNumber()
    {
        size_t j = i_;
        // When called for ".5", this loop consumes nothing and the fraction step takes the '.'.
        while (j < n_ && isDigit(s_[j]))
            ++j;
        // "1..5" is not a number followed by ".5"; keep a lone '.' before another '.'.
        if (j < n_ && s_[j] == '.' && !(j + 1 < n_ && s_[j + 1] == '.')) {
            ++j;
            while (j < n_ && isDigit(s_[j]))
                ++j;
        }
        // An exponent is taken only when digits follow, so "1e" gives Number "1" and then the
        // identifier "e".
        if (j < n_ && (s_[j] == 'e' || s_[j] == 'E')) {
            size_t k = j + 1;
            if (k < n_ && (s_[k] == '+' || s_[k] == '-'))
                ++k;
            if (k < n_ && isDigit(s_[k])) {
                while (k < n_ && isDigit(s_[k]))
                    ++k;
                j = k;
            }
        }
        push(TokenType::Number, i_, j, std::string(s_.substr(i_, j - i_)));
    }

    bool readPlaceholder()
    {
        size_t j = i_ + 1;
        std::string name;
        if (s_[j] == '"') {
            const size_t close = s_.find('"', j + 1);
            if (close == std::string_view::npos) {
                if (!rules_.lenient)
                    return fail(ScanFault::QuotedPlaceholder, j);
                push(TokenType::Placeholder, i_, n_, std::string(s_.substr(j + 1)));
                return true;
            }
            name = std::string(s_.substr(j + 1, close - j - 1));
            j = close + 1;
        } else {
            while (j < n_ && isIdentPart(static_cast<unsigned char>(s_[j])))
                ++j;
            // The colon is left out of the name, so ":abc" gives "ABC".
            name = folded(s_.substr(i_ + 1, j - i_ - 1));
        }
        push(TokenType::Placeholder, i_, j, std::move(name));
        return true;
    }

    bool readOperator()
    {
        // Pairs are tried before single characters, so "<=" becomes one token and not "<" followed
        // by "=".
        static constexpr std::string_view two[]
            = { "<>", "!=", "^=", "<=", ">=", "||", ":=", "=>", "..", "**" };
        static constexpr std::string_view plsqlTwo[] = { "~=", "<<", ">>" };
        const std::string_view pair = s_.substr(i_, 2);
        for (std::string_view op : two)
            if (pair == op) {
                push(TokenType::Operator, i_, i_ + 2, std::string(op));
                return true;
            }
        if (rules_.plsql)
            for (std::string_view op : plsqlTwo)
                if (pair == op) {
                    push(TokenType::Operator, i_, i_ + 2, std::string(op));
                    return true;
                }
        const std::string_view singles
            = rules_.plsql ? "+-*/(),;.=<>%@" : "=<>+-*/(),.;@%:!|&[]?{}^~";
        if (!rules_.lenient && singles.find(s_[i_]) == std::string_view::npos)
            return fail(ScanFault::Character, i_);
        push(TokenType::Operator, i_, i_ + 1, std::string(1, s_[i_]));
        return true;
    }

    // This is only a view, so the text must outlive the Scanner.
    std::string_view s_;
    size_t n_;
    ScanRules rules_;
    size_t i_ = 0;
    int depth_ = 0;
    Scan out_;
};

} // namespace

Scan scan(std::string_view text, const ScanRules &rules)
{
    return Scanner(text, rules).run();
}

std::vector<Token> tokenize(std::string_view text)
{
    // The default rules are neither PL/SQL nor lenient, so a Comment fault is never produced here
    // and a Character fault reaches the default branch.
    Scan s = scan(text, {});
    switch (s.fault) {
    case ScanFault::None:
        return std::move(s.tokens);
    case ScanFault::String:
        throw oraError(1756, {}, static_cast<int>(s.faultAt));
    case ScanFault::QuotedName:
    case ScanFault::QuotedPlaceholder:
        throw oraError(1740, {}, static_cast<int>(s.faultAt));
    default:
        throw oraError(911, {}, static_cast<int>(s.faultAt));
    }
}

std::vector<Token> tokenizeLeniently(std::string_view text)
{
    ScanRules rules;
    rules.lenient = true;
    // Under lenient rules no reader returns false, so the list always ends with an End token.
    return scan(text, rules).tokens;
}

} // namespace qdsi::sql
