/*
 * Rewrites PL/SQL source before it is compiled by resolving conditional compilation: $IF, $ELSIF,
 * $ELSE and $END choose which text survives, $$ inquiry directives and DBMS_DB_VERSION constants
 * become literals, and $ERROR raises a compile error. One left-to-right scan in Preprocessor::run
 * copies chosen text and replaces every unchosen character with a space but keeps line breaks, so
 * line numbers in later compiler errors still match the source. A stack of Branch entries tracks
 * nested $IF state. Static expressions are split into Terms and evaluated by a small
 * recursive-descent parser with three-valued logic. Failures are thrown as CompileError carrying
 * the line and column of the offending offset.
 */
#include "plsql/ConditionalCompilation.h"

#include "plsql/CompileError.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <variant>
#include <vector>

namespace qdsi::plsql {

namespace {

// '$' counts as a word character, so an identifier such as a$b is read as one word and is not
// taken for a directive.
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A static value: null, a boolean, a number or text.
using Value = std::variant<std::monostate, bool, long long, std::string>;

// What the unit is, read from the head of its source.
struct UnitHead {
    // A source that names no stored-unit kind keeps this type and an empty name.
    std::string name, type = "ANONYMOUS BLOCK";
};

// Reads at most 8 words. Dotted names stay one word, and quoted identifiers keep their case. For
// example, "create or replace package body scott.pkg is" gives CREATE OR REPLACE PACKAGE BODY
// SCOTT.PKG IS, hence type "PACKAGE BODY" and name "PKG". An unclosed quote stops the scan.
UnitHead unitHead(std::string_view source)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < source.size() && words.size() < 8;) {
        if (isWordChar(source[i])) {
            size_t j = i;
            while (j < source.size() && (isWordChar(source[j]) || source[j] == '.'))
                ++j;
            words.push_back(upper(source.substr(i, j - i)));
            i = j;
        } else if (source[i] == '"') {
            const size_t end = source.find('"', i + 1);
            if (end == std::string_view::npos)
                break;
            words.emplace_back(source.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            ++i;
        }
    }
    UnitHead head;
    size_t k = 0;
    // Skips CREATE, an optional OR REPLACE and an optional EDITIONABLE or NONEDITIONABLE, in that
    // order.
    if (k < words.size() && words[k] == "CREATE") {
        ++k;
        if (k + 1 < words.size() && words[k] == "OR" && words[k + 1] == "REPLACE")
            k += 2;
        if (k < words.size() && (words[k] == "EDITIONABLE" || words[k] == "NONEDITIONABLE"))
            ++k;
    }
    // A stored unit's source may also begin with its kind.
    static const char *const kinds[] = { "PACKAGE", "PROCEDURE", "FUNCTION", "TRIGGER", "TYPE" };
    if (k < words.size()
        && std::find(std::begin(kinds), std::end(kinds), words[k]) != std::end(kinds)) {
        head.type = words[k++];
        if (k < words.size() && words[k] == "BODY")
            head.type += " BODY", ++k;
        if (k < words.size()) {
            const std::string &n = words[k];
            // Only the part after the last dot is kept, so an owner prefix is dropped.
            const size_t dot = n.rfind('.');
            head.name = dot == std::string::npos ? n : n.substr(dot + 1);
        }
    }
    return head;
}

// Each instance handles one source: m_out and m_stack accumulate, so run is meant to be called
// once.
class Preprocessor {
public:
    explicit Preprocessor(std::string_view source)
        : m_source(source)
        , m_head(unitHead(source))
    {
    }

    std::string run()
    {
        size_t i = 0;
        while (i < m_source.size()) {
            const char c = m_source[i];
            // Quoted text is consumed before anything else, so a '$' or '--' inside a string or
            // quoted identifier is never read as a directive or a comment.
            if (c == '\'' || c == '"') {
                i = copyQuoted(i, c);
            } else if (c == '-' && i + 1 < m_source.size() && m_source[i + 1] == '-') {
                const size_t end = m_source.find('\n', i);
                i = copy(i, end == std::string_view::npos ? m_source.size() : end);
            } else if (c == '/' && i + 1 < m_source.size() && m_source[i + 1] == '*') {
                const size_t end = m_source.find("*/", i + 2);
                i = copy(i, end == std::string_view::npos ? m_source.size() : end + 2);
            } else if (c == '$' && (i == 0 || !isWordChar(m_source[i - 1]))) {
                i = directive(i);
            } else if (isWordChar(c)) {
                size_t j = i;
                while (j < m_source.size() && isWordChar(m_source[j]))
                    ++j;
                // The whole word is scanned first, so DBMS_DB_VERSION counts only as a word of its
                // own and never as part of a longer identifier.
                i = versionReference(i, j) ? versionLiteral(i, j) : copy(i, j);
            } else {
                i = copy(i, i + 1);
            }
        }
        // An $IF still open at the end of the source is reported at the end offset.
        if (!m_stack.empty())
            fail(m_source.size(),
                "PLS-00103: Encountered the symbol \"end-of-file\" when "
                "expecting one of the following:\n\n   $END");
        return m_out;
    }

private:
    // parentActive records whether the enclosing text is chosen. taken stops later $ELSIF and
    // $ELSE branches once one branch has been chosen. active says whether the current branch's
    // text is kept.
    struct Branch {
        bool parentActive;
        bool taken; // a branch of this $IF was chosen
        bool active;
    };

    // Text outside any $IF is always kept.
    bool active() const { return m_stack.empty() || m_stack.back().active; }

    // Copies [b, e) when the text is chosen, else blanks it (keeping line breaks).
    size_t copy(size_t b, size_t e)
    {
        for (size_t k = b; k < e; ++k)
            m_out += active() || m_source[k] == '\n' ? m_source[k] : ' ';
        return e;
    }
    // Blanks the text whatever the branch state; the directive text itself goes through here, so
    // it never reaches the output.
    size_t blank(size_t b, size_t e)
    {
        for (size_t k = b; k < e; ++k)
            m_out += m_source[k] == '\n' ? '\n' : ' ';
        return e;
    }

    // DBMS_DB_VERSION's constants in the code itself are static too: the compiler sees their
    // values.
    bool versionReference(size_t b, size_t e) const
    {
        // Accepts DBMS_DB_VERSION. or SYS.DBMS_DB_VERSION. followed by a name. In unchosen text
        // the reference is simply blanked by copy.
        std::string w = upper(m_source.substr(b, e - b));
        if (w == "SYS" && e + 1 < m_source.size() && m_source[e] == '.') {
            const size_t f = wordEnd(e + 1);
            w = upper(m_source.substr(e + 1, f - e - 1));
            e = f;
        }
        return w == "DBMS_DB_VERSION" && e + 1 < m_source.size() && m_source[e] == '.' && active();
    }
    // Replaces the whole dotted reference with its value. For example,
    // sys.dbms_db_version.ver_le_12_2 becomes the term "SYS.DBMS_DB_VERSION.VER_LE_12_2", which is
    // written out as TRUE or FALSE.
    size_t versionLiteral(size_t b, size_t e)
    {
        if (upper(m_source.substr(b, e - b)) == "SYS")
            e = wordEnd(e + 1);
        const size_t nameEnd = wordEnd(e + 1);
        const Term t { Term::Word, upper(m_source.substr(b, nameEnd - b)), b };
        m_out += literal(versionConstant(t));
        return nameEnd;
    }

    size_t copyQuoted(size_t i, char quote)
    {
        // Inside single quotes a doubled quote is an escaped quote and does not end the string.
        // Double-quoted identifiers end at the first closing quote, and an unclosed quote runs to
        // the end of the source.
        size_t j = i + 1;
        while (j < m_source.size()) {
            if (m_source[j] == quote) {
                if (quote == '\'' && j + 1 < m_source.size() && m_source[j + 1] == '\'') {
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            ++j;
        }
        return copy(i, j);
    }

    // Unlike isWordChar this stops at '$' too, so a directive word ends where a following
    // directive begins.
    size_t wordEnd(size_t i) const
    {
        while (i < m_source.size() && isWordChar(m_source[i]) && m_source[i] != '$')
            ++i;
        return i;
    }

    size_t directive(size_t i)
    {
        if (i + 1 < m_source.size() && m_source[i + 1] == '$') {
            const size_t end = wordEnd(i + 2);
            const std::string name = upper(m_source.substr(i + 2, end - i - 2));
            if (!active())
                return blank(i, end);
            m_out += literal(inquiry(name, i));
            return end;
        }
        const size_t end = wordEnd(i + 1);
        const std::string word = upper(m_source.substr(i + 1, end - i - 1));
        // The condition runs from the word's end to $THEN, and 5 skips the "$THEN" itself. The
        // short-circuit on parent means conditions nested in unchosen text are never evaluated, so
        // their errors are never raised.
        if (word == "IF") {
            const size_t thenAt = find("$THEN", end);
            const bool parent = active();
            const bool chosen = parent && truth(end, thenAt);
            blank(i, thenAt + 5);
            m_stack.push_back({ parent, chosen, chosen });
            return thenAt + 5;
        }
        if (word == "ELSIF") {
            requireOpen(i);
            const size_t thenAt = find("$THEN", end);
            Branch &b = m_stack.back();
            // A branch is chosen only if no earlier branch of this $IF was.
            const bool chosen = b.parentActive && !b.taken && truth(end, thenAt);
            b.taken = b.taken || chosen;
            b.active = chosen;
            blank(i, thenAt + 5);
            return thenAt + 5;
        }
        if (word == "ELSE") {
            requireOpen(i);
            Branch &b = m_stack.back();
            // taken is set afterwards, so an $ELSIF after $ELSE is never chosen.
            b.active = b.parentActive && !b.taken;
            b.taken = true;
            return blank(i, end);
        }
        if (word == "END") {
            requireOpen(i);
            m_stack.pop_back();
            return blank(i, end);
        }
        if (word == "ERROR") {
            // The message expression runs from $ERROR to its $END, and 4 skips that "$END". That
            // $END is consumed here and never pops the stack.
            const size_t endAt = find("$END", end);
            if (active()) {
                const Value v = evaluate(end, endAt);
                fail(i, "PLS-00179: $ERROR: " + text(v));
            }
            return blank(i, endAt + 4);
        }
        // A $THEN is normally consumed by its $IF or $ELSIF, so one reaching here has no directive
        // before it.
        if (word == "THEN")
            fail(i, "PLS-00103: Encountered the symbol \"$THEN\"");
        return copy(i, end); // a '$' that starts no directive: the compiler reports it
    }

    // The error names the offending directive, for example "$END" with no open $IF.
    void requireOpen(size_t at) const
    {
        if (m_stack.empty())
            fail(at,
                "PLS-00103: Encountered the symbol \"$"
                    + upper(m_source.substr(at + 1, wordEnd(at + 1) - at - 1)) + "\"");
    }

    // The offset of a directive word after `from`, outside strings.
    size_t find(std::string_view directive, size_t from) const
    {
        // Single-quoted strings are skipped, and a quote with no closing quote ends the search
        // with an error. The match ignores case and needs a non-word character after the
        // directive, so $ENDX does not match $END.
        for (size_t k = from; k < m_source.size(); ++k) {
            if (m_source[k] == '\'') {
                const size_t close = m_source.find('\'', k + 1);
                if (close == std::string_view::npos)
                    break;
                k = close;
                continue;
            }
            if (m_source[k] == '$' && upper(m_source.substr(k, directive.size())) == directive
                && (k + directive.size() >= m_source.size()
                    || !isWordChar(m_source[k + directive.size()])))
                return k;
        }
        fail(from,
            "PLS-00103: Encountered the symbol \"end-of-file\" when expecting one of "
            "the following:\n\n   "
                + std::string(directive));
    }

    // Counts the line breaks before the offset, scanning from the start on each call.
    int lineAt(size_t offset) const
    {
        int line = 1;
        for (size_t k = 0; k < offset && k < m_source.size(); ++k)
            line += m_source[k] == '\n' ? 1 : 0;
        return line;
    }

    [[noreturn]] void fail(size_t at, const std::string &text) const
    {
        // Columns count from 1. With a line break at offset 6, offset 10 gives lineStart 6 and
        // column 4. With no line break before it, the column is at + 1.
        const size_t lineStart = at == 0 ? 0 : m_source.rfind('\n', at - 1);
        const int column
            = static_cast<int>(lineStart == std::string_view::npos ? at + 1 : at - lineStart);
        throw CompileError(lineAt(at), column, text);
    }

    // PLSQL_UNIT is null for an anonymous block, because unitHead leaves the name empty.
    Value inquiry(const std::string &name, size_t at) const
    {
        if (name == "PLSQL_LINE")
            return static_cast<long long>(lineAt(at));
        if (name == "PLSQL_UNIT")
            return m_head.name.empty() ? Value {} : Value { m_head.name };
        if (name == "PLSQL_UNIT_TYPE")
            return m_head.type;
        if (name == "PLSQL_OPTIMIZE_LEVEL")
            return 2LL;
        if (name == "PLSQL_CODE_TYPE")
            return std::string("INTERPRETED");
        if (name == "PLSQL_DEBUG")
            return false;
        if (name == "PLSQL_WARNINGS")
            return std::string("DISABLE:ALL");
        if (name == "NLS_LENGTH_SEMANTICS")
            return std::string("BYTE");
        return {}; // PLSQL_CCFLAGS names none, so every other name is unset
    }

    // Null becomes the empty string, which is what || and the $ERROR message use.
    static std::string text(const Value &v)
    {
        if (const auto *s = std::get_if<std::string>(&v))
            return *s;
        if (const auto *n = std::get_if<long long>(&v))
            return std::to_string(*n);
        if (const auto *b = std::get_if<bool>(&v))
            return *b ? "TRUE" : "FALSE";
        return {};
    }

    // Text is quoted with its inner quotes doubled, so it's becomes 'it''s'. Null becomes NULL,
    // and numbers and booleans stay bare.
    static std::string literal(const Value &v)
    {
        if (const auto *s = std::get_if<std::string>(&v)) {
            std::string out = "'";
            for (char c : *s)
                out += c == '\'' ? std::string("''") : std::string(1, c);
            return out + "'";
        }
        if (std::holds_alternative<std::monostate>(v))
            return "NULL";
        return text(v);
    }

    // ---- static expressions over [b, e) ----

    struct Term {
        enum Kind { Word, Number, String, Symbol, Inquiry } kind;
        std::string text;
        size_t at;
    };

    // Numbers are runs of digits only. Words take in dots, so DBMS_DB_VERSION.VERSION is one term.
    // The two-character operators <=, <>, ||, >= and != are read as one symbol, and a string with
    // no closing quote ends at e.
    std::vector<Term> terms(size_t b, size_t e) const
    {
        std::vector<Term> out;
        for (size_t i = b; i < e;) {
            const char c = m_source[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '$' && i + 1 < e && m_source[i + 1] == '$') {
                const size_t end = wordEnd(i + 2);
                out.push_back({ Term::Inquiry, upper(m_source.substr(i + 2, end - i - 2)), i });
                i = end;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t j = i;
                while (j < e && std::isdigit(static_cast<unsigned char>(m_source[j])))
                    ++j;
                out.push_back({ Term::Number, std::string(m_source.substr(i, j - i)), i });
                i = j;
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t j = i;
                while (j < e && (isWordChar(m_source[j]) || m_source[j] == '.'))
                    ++j;
                out.push_back({ Term::Word, upper(m_source.substr(i, j - i)), i });
                i = j;
            } else if (c == '\'') {
                std::string s;
                size_t j = i + 1;
                for (; j < e; ++j) {
                    if (m_source[j] == '\'') {
                        if (j + 1 < e && m_source[j + 1] == '\'') {
                            s += '\'';
                            ++j;
                            continue;
                        }
                        break;
                    }
                    s += m_source[j];
                }
                out.push_back({ Term::String, s, i });
                // j + 1 steps past the closing quote.
                i = j + 1;
            } else {
                std::string op(1, c);
                if (i + 1 < e
                    && ((c == '<' && (m_source[i + 1] == '=' || m_source[i + 1] == '>'))
                        || (c == '|' && m_source[i + 1] == '|')
                        || ((c == '>' || c == '!') && m_source[i + 1] == '=')))
                    op += m_source[i + 1];
                out.push_back({ Term::Symbol, op, i });
                i += op.size();
            }
        }
        return out;
    }

    // A null condition chooses no branch. Anything that is neither boolean nor null is an error.
    bool truth(size_t b, size_t e) const
    {
        const Value v = evaluate(b, e);
        if (const auto *t = std::get_if<bool>(&v))
            return *t;
        if (std::holds_alternative<std::monostate>(v))
            return false;
        fail(b, "PLS-00174: a static boolean expression must be used");
    }

    // Resets the shared parse position in the mutable members, then requires every term to be
    // consumed. For example, "1 = 1 = 1" leaves terms over and fails.
    Value evaluate(size_t b, size_t e) const
    {
        m_terms = terms(b, e);
        m_at = 0;
        m_from = b;
        Value v = orTerm();
        if (m_at != m_terms.size())
            fail(m_terms[m_at].at, "PLS-00174: a static boolean expression must be used");
        return v;
    }

    bool word(std::string_view w) const
    {
        if (m_at < m_terms.size() && m_terms[m_at].kind == Term::Word && m_terms[m_at].text == w) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool symbol(std::string_view s) const
    {
        if (m_at < m_terms.size() && m_terms[m_at].kind == Term::Symbol
            && m_terms[m_at].text == s) {
            ++m_at;
            return true;
        }
        return false;
    }

    static std::optional<bool> boolOf(const Value &v)
    {
        if (const auto *t = std::get_if<bool>(&v))
            return *t;
        return std::nullopt;
    }

    // Three-valued OR: TRUE OR NULL is TRUE, and FALSE OR NULL is NULL. Numbers and text count as
    // null here.
    Value orTerm() const
    {
        Value left = andTerm();
        while (word("OR")) {
            const Value right = andTerm();
            const auto a = boolOf(left), c = boolOf(right);
            if ((a && *a) || (c && *c))
                left = true;
            else if (a && c)
                left = false;
            else
                left = std::monostate {};
        }
        return left;
    }

    // Three-valued AND: FALSE AND NULL is FALSE, and TRUE AND NULL is NULL.
    Value andTerm() const
    {
        Value left = notTerm();
        while (word("AND")) {
            const Value right = notTerm();
            const auto a = boolOf(left), c = boolOf(right);
            if ((a && !*a) || (c && !*c))
                left = false;
            else if (a && c)
                left = true;
            else
                left = std::monostate {};
        }
        return left;
    }

    Value notTerm() const
    {
        if (word("NOT")) {
            // The recursion allows NOT NOT x; NOT of null or of a non-boolean gives null.
            const auto v = boolOf(notTerm());
            return v ? Value { !*v } : Value {};
        }
        return comparison();
    }

    Value comparison() const
    {
        const Value left = concatenation();
        if (word("IS")) {
            const bool negated = word("NOT");
            if (!word("NULL"))
                fail(m_from, "PLS-00174: a static boolean expression must be used");
            return std::holds_alternative<std::monostate>(left) != negated;
        }
        // At most one comparison is taken per level. Any comparison with a null side gives null.
        for (const char *op : { "=", "<>", "!=", "<=", ">=", "<", ">" }) {
            if (!symbol(op))
                continue;
            const Value right = concatenation();
            if (std::holds_alternative<std::monostate>(left)
                || std::holds_alternative<std::monostate>(right))
                return std::monostate {};
            int order = 0;
            // Two integers compare as numbers; anything else compares by its text. So 10 against
            // '9' compares "10" with "9" and is less, and booleans compare as "TRUE" and "FALSE".
            if (std::holds_alternative<long long>(left)
                && std::holds_alternative<long long>(right)) {
                const long long x = std::get<long long>(left), y = std::get<long long>(right);
                order = x < y ? -1 : x > y ? 1 : 0;
            } else {
                const std::string x = text(left), y = text(right);
                order = x < y ? -1 : x > y ? 1 : 0;
            }
            const std::string o = op;
            // Both <> and != fall through to the last case, order != 0.
            return o == "=" ? order == 0
                : o == "<"  ? order < 0
                : o == ">"  ? order > 0
                : o == "<=" ? order <= 0
                : o == ">=" ? order >= 0
                            : order != 0;
        }
        return left;
    }

    Value concatenation() const
    {
        Value left = primary();
        // Null joins as empty text, so NULL || 'x' gives 'x'.
        while (symbol("||"))
            left = text(left) + text(primary());
        return left;
    }

    Value primary() const
    {
        if (m_at >= m_terms.size())
            fail(m_from, "PLS-00174: a static boolean expression must be used");
        if (symbol("(")) {
            Value v = orTerm();
            if (!symbol(")"))
                fail(m_from, "PLS-00174: a static boolean expression must be used");
            return v;
        }
        const Term t = m_terms[m_at++];
        switch (t.kind) {
        case Term::Number:
            return std::stoll(t.text);
        case Term::String:
            return t.text;
        case Term::Inquiry:
            return inquiry(t.text, t.at);
        case Term::Word:
            if (t.text == "TRUE" || t.text == "FALSE")
                return t.text == "TRUE";
            if (t.text == "NULL")
                return std::monostate {};
            // Any other word must be a DBMS_DB_VERSION constant, or it fails there.
            return versionConstant(t);
        default:
            fail(t.at, "PLS-00174: a static boolean expression must be used");
        }
    }

    // DBMS_DB_VERSION.VERSION, RELEASE and VER_LE_v[_r].
    Value versionConstant(const Term &t) const
    {
        // The prefix may be at the start or after SYS. VER_LE_v without a release uses 99, so any
        // release of version v matches. With serverVersion 19 and serverRelease 0, VER_LE_19 is
        // TRUE and VER_LE_18 is FALSE. Digits that do not parse end in PLS-00302.
        const std::string prefix = "DBMS_DB_VERSION.";
        if (t.text.rfind(prefix, 0) != 0 && t.text.rfind("SYS." + prefix, 0) != 0)
            fail(t.at, "PLS-00174: a static boolean expression must be used");
        const std::string name = t.text.substr(t.text.find(prefix) + prefix.size());
        if (name == "VERSION")
            return static_cast<long long>(serverVersion);
        if (name == "RELEASE")
            return static_cast<long long>(serverRelease);
        if (name.rfind("VER_LE_", 0) == 0) {
            const std::string digits = name.substr(7);
            const size_t underscore = digits.find('_');
            try {
                const int version = std::stoi(digits.substr(0, underscore));
                const int release = underscore == std::string::npos
                    ? 99
                    : std::stoi(digits.substr(underscore + 1));
                return serverVersion < version
                    || (serverVersion == version && serverRelease <= release);
            } catch (const std::exception &) {
            }
        }
        fail(t.at, "PLS-00302: component '" + name + "' must be declared");
    }

    // This only views the caller's text, which must outlive the Preprocessor;
    // applyConditionalCompilation uses it within one call.
    std::string_view m_source;
    UnitHead m_head;
    std::string m_out;
    std::vector<Branch> m_stack;
    // These are mutable so that the const parsing methods can advance through the terms.
    mutable std::vector<Term> m_terms;
    mutable size_t m_at = 0;
    mutable size_t m_from = 0;
};

} // namespace

// Source with no '$' and no DBMS_DB_VERSION in any case is returned as an unchanged copy, without
// a scan.
std::string applyConditionalCompilation(std::string_view source)
{
    if (source.find('$') == std::string_view::npos
        && upper(source).find("DBMS_DB_VERSION") == std::string::npos)
        return std::string(source);
    return Preprocessor(source).run();
}

} // namespace qdsi::plsql
