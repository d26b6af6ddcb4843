// The Oracle type of a select-list expression, as far as the text tells it. Plain columns are
// left to describe(), which reads their declared types.
#include "sql/Translator.h"

#include "sql/DateFormat.h"
#include "sql/TypeFamily.h"

#include <algorithm>
#include <cstdlib>

namespace qdsi::sql {

namespace {

ColumnDescription numberType()
{
    ColumnDescription d;
    d.dataType = 2, d.dataSize = 22, d.precision = 0, d.scale = -127;
    return d;
}
ColumnDescription varcharType(int size)
{
    ColumnDescription d;
    d.dataType = 1, d.dataSize = std::max(0, std::min(size, 4000));
    return d;
}
ColumnDescription dateType()
{
    ColumnDescription d;
    d.dataType = 12, d.dataSize = 7;
    return d;
}

// How long the text of a value can be once the server has converted it to VARCHAR2 for a
// concatenation. The describe of the result must hold the whole value: a LONG (declared with
// no length) or a LOB is converted up to the server's VARCHAR2 limit, a date or timestamp is
// written in the session's format, RAW as two hex digits a byte.
int convertedTextSize(bool known, const ColumnDescription &d)
{
    if (!known)
        return 4000;
    switch (d.dataType) {
    case 1:
    case 96:
        return d.dataSize;
    case 2:
    case 100:
    case 101:
        return 40;
    case 12:
    case 187:
    case 188:
    case 232:
        return 75;
    case 23:
        return 2 * d.dataSize;
    case 104:
        return 18;
    default: // LONG, LONG RAW, LOBs, objects, REFs
        return 4000;
    }
}

bool oneOf(std::string_view w, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

// The most bytes one character takes in the database character set (UTF-8).
constexpr int kMaxCharBytes = 4;

using Family = TypeFamily;

// The parts of a CASE or DECODE: a NULL's type counts as text, and RAW converts to and from it.
Family familyOf(const ColumnDescription &d)
{
    const Family f = typeFamily(d);
    return f == Family::Null ? Family::Character : f == Family::Raw ? Family::Other : f;
}

const char *familyName(const ColumnDescription &d)
{
    switch (familyOf(d)) {
    case Family::Character:
        return "CHAR";
    case Family::Number:
        return "NUMBER";
    case Family::DateTime:
        return "DATE";
    default:
        return "-";
    }
}

// True when a text literal's characters are all one byte long.
bool asciiText(std::string_view text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

Translator::Inferred Translator::known(ColumnDescription d)
{
    Inferred i;
    i.known = true;
    i.type = d;
    return i;
}

Translator::Inferred Translator::infer(size_t b, size_t e) const
{
    if (b >= e)
        return {};
    return inferUnits(units(b, e));
}

Translator::Inferred Translator::inferUnits(const std::vector<Unit> &us) const
{
    if (us.empty())
        return {};
    if (us.size() > 1)
        return inferOperation(us);
    return inferPrimary(us.front());
}

Translator::Inferred Translator::inferOperation(const std::vector<Unit> &us) const
{
    Inferred r;
    bool concat = false, plusMinus = false;
    for (const Unit &u : us)
        if (u.kind == Unit::Op) {
            concat |= tok(u.b).is("||");
            plusMinus |= tok(u.b).is("+") || tok(u.b).is("-");
        }
    if (concat) {
        int size = 0;
        for (const Unit &u : us)
            if (u.kind == Unit::Primary) {
                const Inferred part = inferUnits({ u });
                size += convertedTextSize(part.known, part.type);
            }
        return known(varcharType(size));
    }
    // date +/- number is a date, date - date a number of days
    if (plusMinus && us.front().kind == Unit::Primary) {
        const Inferred first = inferUnits({ us.front() });
        if (!first.known && !first.column.empty()) {
            // Decided by the column's type at describe time.
            Inferred r2 = known(numberType());
            r2.qualifier = first.qualifier, r2.column = first.column;
            bool minusDate = false;
            for (size_t k = 1; k + 1 < us.size(); ++k)
                if (us[k].kind == Unit::Op && tok(us[k].b).is("-")) {
                    const Inferred other = inferUnits({ us[k + 1] });
                    minusDate
                        |= (other.known && other.type.dataType == 12) || !other.column.empty();
                }
            r2.ifDate = minusDate ? numberType() : dateType();
            return r2;
        }
        if (first.known && first.type.dataType == 12) {
            for (size_t k = 1; k + 1 < us.size(); ++k)
                if (us[k].kind == Unit::Op && tok(us[k].b).is("-")) {
                    const Inferred other = inferUnits({ us[k + 1] });
                    if (other.known && other.type.dataType == 12)
                        return known(numberType());
                }
            return known(dateType());
        }
    }
    bool arithmetic = false;
    for (const Unit &u : us)
        arithmetic |= u.kind == Unit::Op;
    return arithmetic ? known(numberType()) : r;
}

Translator::Inferred Translator::inferPrimary(const Unit &u) const
{
    Inferred r;
    if (u.kind != Unit::Primary)
        return r;
    const Token &t = tok(u.b);
    if (t.type == TokenType::Number)
        return known(numberType());
    if (t.type == TokenType::String) {
        if (u.e == u.b + 1) {
            ColumnDescription d;
            d.dataType = t.upper.empty() ? 1 : 96; // a literal is a CHAR of its length
            d.dataSize = static_cast<int>(t.upper.size());
            return known(d);
        }
    }
    if (t.type == TokenType::Placeholder)
        return known(varcharType(4000));
    if (t.is("CONNECT_BY_ROOT") && u.e > u.b + 1)
        return infer(u.b + 1, u.e);
    if (t.is("(")) {
        if (is(u.b + 1, "SELECT") || is(u.b + 1, "WITH"))
            return r;
        return infer(u.b + 1, u.e - 1);
    }
    if (t.is("CASE")) {
        // The results after THEN and ELSE of this CASE (a nested CASE is one of its parts).
        std::vector<std::pair<size_t, size_t>> results;
        size_t start = 0;
        int nested = 0;
        for (size_t k = u.b + 1; k + 1 < u.e; ++k) {
            if (tok(k).is("(")) {
                k = closing(k);
                continue;
            }
            if (tok(k).is("CASE")) {
                ++nested;
            } else if (tok(k).is("END") && nested > 0) {
                --nested;
            } else if (nested == 0
                && (tok(k).is("WHEN") || tok(k).is("THEN") || tok(k).is("ELSE"))) {
                if (start)
                    results.emplace_back(start, k);
                start = tok(k).is("WHEN") ? 0 : k + 1;
            }
        }
        if (start)
            results.emplace_back(start, u.e - 1);
        return unifyParts(results, true);
    }
    if ((t.is("DATE") || t.is("TIMESTAMP")) && u.e == u.b + 2)
        return known(dateType());
    if (!t.isName())
        return r;
    size_t j = u.b + 1;
    while (j + 1 < u.e && tok(j).is(".") && tok(j + 1).isName())
        j += 2;
    if (j == u.e)
        return inferName(u, j);
    if (!tok(j).is("("))
        return r;
    return inferCall(u, j);
}

Translator::Inferred Translator::inferName(const Unit &u, size_t j) const
{
    // A name chain: a pseudo-column or [qualifier.]column.
    Inferred r;
    const Token &last = tok(j - 1);
    if (last.is("NEXTVAL") || last.is("CURRVAL") || last.is("ROWNUM") || last.is("UID")
        || (j == u.b + 1 && (last.is("LEVEL") || last.is("CONNECT_BY_ISLEAF"))))
        return known(numberType());
    if (last.is("SYSDATE") || last.is("CURRENT_DATE") || last.is("SYSTIMESTAMP"))
        return known(dateType());
    if (last.is("USER") && j == u.b + 1)
        return known(varcharType(30));
    if (last.is("NULL"))
        return known(varcharType(0));
    if (last.is("ROWID")) {
        ColumnDescription d;
        d.dataType = 104, d.dataSize = 10;
        return known(d);
    }
    r.column = last.upper;
    if (j - u.b >= 3)
        r.qualifier = tok(j - 3).upper;
    // The column's declared type, when the engine can tell it now.
    for (const Scope *s = inferScope_; s && context_.columnType; s = s->parent)
        for (const TableRef &t : s->tables) {
            if (t.name.empty() || (!r.qualifier.empty() && r.qualifier != t.alias))
                continue;
            ColumnDescription d;
            if (context_.columnType(t.name, r.column, d)) {
                r.known = true;
                r.type = d;
                return r;
            }
        }
    return r;
}

Translator::Inferred Translator::inferCall(const Unit &u, size_t j) const
{
    // a call: name(args)
    Inferred r;
    const std::string fn = tok(j - 1).upper;
    const size_t open = j, close = closing(j);
    const auto args = splitTop(open + 1, close, ",");
    auto arg = [&](size_t n) {
        return n < args.size() ? infer(args[n].first, args[n].second) : Inferred {};
    };
    auto literalNumber = [&](size_t n, int &value) {
        if (n >= args.size() || args[n].second != args[n].first + 1
            || tok(args[n].first).type != TokenType::Number)
            return false;
        value = boundedInt(tok(args[n].first).text.c_str());
        return true;
    };
    if ((fn == "REF" || fn == "VALUE") && j == u.b + 1 && inferScope_) {
        ColumnDescription d;
        const RowRef row = rowRef(open, close, *inferScope_);
        const size_t dot = row.type.find('.');
        d.dataType = fn == "REF" ? 110 : 108, d.dataSize = 0;
        d.typeSchema = row.type.substr(0, dot);
        d.typeName = dot == std::string::npos ? row.type : row.type.substr(dot + 1);
        return known(d);
    }
    if (fn == "DEREF" && j == u.b + 1) {
        Inferred a = arg(0);
        if (a.known && a.type.dataType == 110) {
            a.type.dataType = 108;
            a.qualifier.clear(), a.column.clear();
            return a;
        }
        return r;
    }
    if (oneOf(fn,
            { "COUNT", "SUM", "AVG", "LENGTH", "INSTR", "MONTHS_BETWEEN", "MOD", "ABS", "SIGN",
                "FLOOR", "CEIL", "POWER", "SQRT", "TO_NUMBER", "ASCII", "LENGTHB", "ROW_NUMBER",
                "RANK", "DENSE_RANK", "EXP", "LN", "LOG" }))
        return known(numberType());
    if (oneOf(fn, { "SYSDATE", "TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY" }))
        return known(dateType());
    if (fn == "SYS_CONNECT_BY_PATH" || fn == "UNISTR" || fn == "JSON_VALUE" || fn == "REGEXP_SUBSTR"
        || fn == "REGEXP_REPLACE" || fn == "DUMP" || fn == "TO_CLOB" || fn == "TO_NCLOB")
        return known(varcharType(4000));
    if (oneOf(fn, { "REGEXP_INSTR", "REGEXP_COUNT", "BITAND", "REMAINDER" }))
        return known(numberType());
    if (fn == "SYS_CONTEXT")
        return known(varcharType(256));
    if (fn == "RAWTOHEX")
        return known(varcharType(4000));
    if (fn == "NUMTODSINTERVAL")
        return known(varcharType(29));
    if (fn == "HEXTORAW") {
        ColumnDescription raw;
        raw.dataType = 23, raw.dataSize = 2000;
        return known(raw);
    }
    if (j >= u.b + 3 && tok(j - 3).upper == "UTL_RAW" && tok(j - 2).is(".")) {
        ColumnDescription raw;
        raw.dataType = 23, raw.dataSize = 2000;
        if (fn == "CAST_TO_RAW")
            return known(raw);
        if (fn == "CAST_TO_VARCHAR2")
            return known(varcharType(2000));
    }
    if (fn == "TO_TIMESTAMP") {
        ColumnDescription d;
        d.dataType = 187, d.dataSize = 11, d.scale = 9;
        return known(d);
    }
    if (fn == "TRUNC" || fn == "ROUND") {
        const Inferred a = arg(0);
        if (a.known)
            return known(a.type.dataType == 12 ? dateType() : numberType());
        if (!a.column.empty())
            return a;
        const bool unit = args.size() > 1 && tok(args[1].first).type == TokenType::String;
        return known(unit ? dateType() : numberType());
    }
    if (fn == "USERENV") {
        const bool numeric = !args.empty() && tok(args[0].first).type == TokenType::String
            && oneOf(tok(args[0].first).upper, { "SESSIONID", "SID", "ENTRYID" });
        return known(numeric ? numberType() : varcharType(64));
    }
    if (fn == "SUBSTR") {
        int n = 0;
        const Inferred a = arg(0);
        if (literalNumber(2, n)) {
            // n characters. A literal with characters beyond ASCII gets room for n of the widest;
            // a column's text is described as n, the width the statements that cut it choose (the
            // program lays its text tables out by it), and a longer value is fetched as cut.
            const bool wideLiteral = !args.empty() && args[0].second == args[0].first + 1
                && tok(args[0].first).type == TokenType::String
                && !asciiText(tok(args[0].first).text);
            const int bytes = wideLiteral ? n * kMaxCharBytes : n;
            const bool text = a.known && familyOf(a.type) == Family::Character;
            return known(varcharType(text ? std::min(bytes, a.type.dataSize) : bytes));
        }
        return a.known         ? known(varcharType(a.type.dataSize))
            : a.column.empty() ? known(varcharType(4000))
                               : a;
    }
    if (fn == "LPAD" || fn == "RPAD") {
        // n characters: the padding's (one byte each when it is ASCII) and the value's.
        int n = 0;
        if (!literalNumber(1, n))
            return known(varcharType(4000));
        // A literal beyond ASCII, the value or the padding, may fill the n characters.
        const auto wideLiteral = [&](size_t at) {
            return args.size() > at && args[at].second == args[at].first + 1
                && tok(args[at].first).type == TokenType::String
                && !asciiText(tok(args[at].first).text);
        };
        const bool asciiPad = args.size() < 3
            || (args[2].second == args[2].first + 1 && tok(args[2].first).type == TokenType::String
                && asciiText(tok(args[2].first).text));
        // As SUBSTR: n, unless a literal that takes part is wider than ASCII.
        return known(varcharType(asciiPad && !wideLiteral(0) ? n : n * kMaxCharBytes));
    }
    if (fn == "CHR") {
        // The character of a code: one byte below 128, up to four beyond.
        int code = 0;
        return known(varcharType(literalNumber(0, code) && code < 128 ? 1 : kMaxCharBytes));
    }
    if (fn == "TO_CHAR")
        return inferToChar(arg(0), args);
    if (oneOf(fn,
            { "UPPER", "LOWER", "INITCAP", "TRIM", "LTRIM", "RTRIM", "REPLACE", "TRANSLATE" })) {
        const Inferred a = arg(0);
        // TRANSLATE may map a one-byte character to a longer one.
        const int grow = fn == "TRANSLATE" ? kMaxCharBytes : 1;
        return a.known         ? known(varcharType(fn == "REPLACE" ? 4000 : a.type.dataSize * grow))
            : a.column.empty() ? known(varcharType(4000))
                               : a;
    }
    if (fn == "CONCAT") {
        int size = 0;
        for (size_t n = 0; n < args.size(); ++n) {
            const Inferred a = arg(n);
            size += convertedTextSize(a.known, a.type);
        }
        return known(varcharType(size));
    }
    if (oneOf(fn, { "MAX", "MIN" }))
        return arg(0);
    if (oneOf(fn, { "NVL", "GREATEST", "LEAST", "COALESCE" }))
        return unifyParts(args, fn == "COALESCE");
    if (fn == "NVL2")
        return unifyParts({ args.begin() + std::min<size_t>(1, args.size()), args.end() }, false);
    if (fn == "DECODE") {
        // The results (2, 4, ... and a default) take the first one's type; a bare NULL as the
        // first leaves the type to the next.
        std::vector<std::pair<size_t, size_t>> results;
        for (size_t n = 2; n < args.size(); ++n)
            if (n % 2 == 0 || n + 1 == args.size())
                results.push_back(args[n]);
        // A CHAR result comes back as VARCHAR2.
        Inferred r = unifyParts(results, false);
        if (r.known && r.type.dataType == 96)
            r.type.dataType = 1;
        return r;
    }
    if (fn == "CAST") {
        const size_t as = findTop(open + 1, close, "AS");
        if (as < close) {
            try {
                return known(describeDeclaredType(declaredType(as + 1, close)));
            } catch (const OraError &) {
            }
        }
    }
    if (const StoredFunction f = storedFunction(u.b, j); f.resultKnown)
        return known(f.result);
    return r;
}

Translator::Inferred Translator::unifyParts(
    const std::vector<std::pair<size_t, size_t>> &parts, bool strict) const
{
    struct Part {
        Inferred type;
        size_t at;
        bool bind; // a placeholder: typed by what the caller binds, so it decides nothing
    };
    std::vector<Part> typed;
    for (const auto &[b, e] : parts) {
        if (e == b + 1 && tok(b).is("NULL"))
            continue; // a bare NULL has no type of its own
        typed.push_back({ infer(b, e), b, e == b + 1 && tok(b).type == TokenType::Placeholder });
    }
    if (typed.empty())
        return known(varcharType(0));
    const Part *first = nullptr;
    for (const Part &p : typed)
        if (!p.bind) {
            first = &p;
            break;
        }
    if (!first)
        return known(varcharType(4000));
    if (typed.size() == 1)
        return first->type;
    if (!first->type.known) {
        // A column the engine types at describe time decides the type; beside a text its
        // width cannot be told here, and a text as wide as any is the safe answer.
        for (const Part &p : typed)
            if (p.type.known && !p.bind && familyOf(p.type.type) == Family::Character)
                return known(varcharType(4000));
        return first->type;
    }
    const Family family = familyOf(first->type.type);
    if (strict)
        for (const Part &p : typed) {
            if (!p.type.known || p.bind)
                continue;
            const Family other = familyOf(p.type.type);
            if (other != family && other != Family::Other && family != Family::Other)
                fail(932, p.at,
                    std::string(familyName(first->type.type)) + " got " + familyName(p.type.type));
        }
    if (family == Family::Character && first->type.type.dataType != 8
        && first->type.type.dataType != 112) {
        int size = 0;
        bool allChar = true;
        for (const Part &p : typed) {
            size = std::max(size, convertedTextSize(p.type.known, p.type.type));
            allChar = allChar && p.type.known && p.type.type.dataType == 96;
        }
        ColumnDescription d = varcharType(size);
        d.dataType = allChar ? 96 : 1;
        return known(d);
    }
    if (family == Family::Number) {
        // Parts of another precision or scale give a plain NUMBER.
        for (const Part &p : typed)
            if (!p.type.known || p.type.type.dataType != first->type.type.dataType
                || p.type.type.precision != first->type.type.precision
                || p.type.type.scale != first->type.type.scale)
                return known(numberType());
    }
    Inferred r = first->type;
    r.qualifier.clear(), r.column.clear();
    return r;
}

Translator::Inferred Translator::inferToChar(
    const Inferred &a, const std::vector<std::pair<size_t, size_t>> &args) const
{
    if (args.size() > 1 && tok(args[1].first).type == TokenType::String) {
        const std::string &model = tok(args[1].first).upper;
        if (a.known && a.type.dataType == 12) {
            try {
                // The longest month and day names give the widest text of the model.
                DateTime wide { 2000, 9, 27, 23, 59, 59 };
                return known(varcharType(static_cast<int>(formatDateTime(wide, model).size())));
            } catch (const OraError &) {
            }
        } else if (a.known && a.type.dataType == 2) {
            return known(varcharType(static_cast<int>(model.size()) + 1));
        }
    }
    if (!a.known && !a.column.empty()) {
        Inferred r2 = known(varcharType(40));
        r2.qualifier = a.qualifier, r2.column = a.column;
        r2.ifDate = varcharType(75);
        if (args.size() > 1 && tok(args[1].first).type == TokenType::String) {
            const std::string &model = tok(args[1].first).upper;
            r2.type = varcharType(static_cast<int>(model.size()) + 1);
            try {
                DateTime wide { 2000, 9, 27, 23, 59, 59 };
                r2.ifDate = varcharType(static_cast<int>(formatDateTime(wide, model).size()));
            } catch (const OraError &) {
            }
        }
        return r2;
    }
    return known(varcharType(a.known && a.type.dataType == 12 ? 75
            : a.known && a.type.dataType == 2                 ? 40
                                                              : 4000));
}

} // namespace qdsi::sql
