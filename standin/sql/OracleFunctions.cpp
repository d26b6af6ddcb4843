// The Oracle functions SQLite lacks or spells differently, registered on each connection.
// Values follow the conventions in Dialect.h: dates are ISO text, '' is null.
#include "sql/DateFormat.h"
#include "sql/Decimal.h"
#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace qdsi::sql {

namespace {

using Args = sqlite3_value **;

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

std::string text(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return numberToText(v);
    case SQLITE_BLOB: {
        if (isExactNumber(v)) // a long NUMBER: its text
            return numberToText(v);
        static constexpr char hex[] = "0123456789ABCDEF";
        const auto *p = static_cast<const unsigned char *>(sqlite3_value_blob(v));
        std::string out;
        for (int i = 0; i < sqlite3_value_bytes(v); ++i)
            out += hex[p[i] >> 4], out += hex[p[i] & 15];
        return out;
    }
    case SQLITE_NULL:
        return {};
    default:
        return reinterpret_cast<const char *>(sqlite3_value_text(v));
    }
}

bool isNumber(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT || isExactNumber(v);
}

double number(sqlite3_value *v)
{
    // A double holds 15 digits: a longer number would silently lose the rest.
    if (isExactNumber(v))
        throw oraError(3001, "unimplemented feature: NUMBER of more than 15 digits here");
    if (isNumber(v))
        return sqlite3_value_double(v);
    double d = 0;
    if (!looksNumeric(text(v), &d))
        throw oraError(1722);
    return d;
}

// A whole argument (a position, a count): the value cut toward zero, also a long one's.
int64_t integer(sqlite3_value *v)
{
    const double d
        = isExactNumber(v) ? std::trunc(decimalOf(v)->toDouble()) : std::trunc(number(v));
    return static_cast<int64_t>(std::fmax(-9.0e18, std::fmin(9.0e18, d)));
}

// A number for a format model: a long one is read as a double when the model shows no more
// than the 15 digits a double holds, and refused (ORA-03001 through number()) when it shows
// more.
double modelNumber(sqlite3_value *v, const std::string &model)
{
    if (!isExactNumber(v))
        return number(v);
    const auto digits
        = std::count_if(model.begin(), model.end(), [](char c) { return c == '9' || c == '0'; });
    return digits <= 15 ? decimalOf(v)->toDouble() : number(v);
}

// NLS_TIMESTAMP_FORMAT of a new session.
constexpr const char *kTimestampFormat = "DD-MON-RR HH.MI.SSXFF AM";

bool isDateText(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    DateTime d;
    return parseIsoDate(reinterpret_cast<const char *>(sqlite3_value_text(v)), d);
}

// A DATE's or a TIMESTAMP's stored text: date functions and arithmetic take both (and give
// a DATE, as the server does for a timestamp plus a number).
bool isDateValue(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    DateTime d;
    return parseIsoTimestamp(reinterpret_cast<const char *>(sqlite3_value_text(v)), d);
}

// An INTERVAL DAY TO SECOND's text (NUMTODSINTERVAL's) as days, for date arithmetic.
bool intervalDays(sqlite3_value *v, double &days)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    char sign = 0;
    long long d = 0, nanos = 0;
    int h = 0, m = 0, s = 0, used = 0;
    if (std::sscanf(t, "%c%lld %d:%d:%d.%lld%n", &sign, &d, &h, &m, &s, &nanos, &used) != 6
        || (sign != '+' && sign != '-') || t[used] != 0)
        return false;
    days = static_cast<double>(d)
        + (h * 3600 + m * 60 + s + static_cast<double>(nanos) / 1e9) / 86400.0;
    if (sign == '-')
        days = -days;
    return true;
}

// Days to add to a date: a number or an interval.
double dayCount(sqlite3_value *v)
{
    double days = 0;
    if (intervalDays(v, days))
        return days;
    // A date keeps whole seconds: a double's 15 digits of a long number (1/86400) are plenty.
    return isExactNumber(v) ? decimalOf(v)->toDouble() : number(v);
}

// A NUMBER operand of arithmetic in decimal; text that is no number fails as the server's
// implicit conversion does.
Decimal decimalArgument(sqlite3_value *v)
{
    if (auto d = decimalOf(v))
        return *d;
    throw oraError(1722);
}

void resultNumber(sqlite3_context *c, double d)
{
    if (std::isnan(d) || std::isinf(d)) {
        sqlite3_result_error(c, oraError(1426, "numeric overflow").text.c_str(), -1);
        return;
    }
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(c, d);
}

void resultText(sqlite3_context *c, const std::string &s)
{
    if (s.empty())
        sqlite3_result_null(c);
    else
        sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultDate(sqlite3_context *c, const DateTime &d)
{
    resultText(c, isoText(d));
}

// UTF-8 character boundaries: offsets of each character's first byte, plus the end.
std::vector<size_t> characters(const std::string &s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            at.push_back(i);
    at.push_back(s.size());
    return at;
}

// One code point as UTF-8.
std::string utf8(uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// UNISTR's text: backslash-xxxx escapes of UTF-16 code units, as UTF-8.
std::string unistr(const std::string &in)
{
    auto hex = [&](size_t at, unsigned &unit) {
        if (at + 4 > in.size())
            return false;
        unit = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const char ch = in[i];
            if (!std::isxdigit(static_cast<unsigned char>(ch)))
                return false;
            unit = unit * 16
                + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(ch))
                        ? ch - '0'
                        : (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10));
        }
        return true;
    };
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        unsigned unit = 0;
        if (!hex(i + 1, unit))
            throw oraError(30186);
        i += 4;
        unsigned low = 0;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 2 < in.size() && in[i + 1] == '\\'
            && hex(i + 2, low) && low >= 0xDC00 && low < 0xE000) {
            out += utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 5;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out += utf8(0xFFFD); // half a pair
        } else {
            out += utf8(unit);
        }
    }
    return out;
}

using Body = std::function<void(sqlite3_context *, int, Args)>;

struct Registered {
    Body body;
    SessionContext *context;
};

void dispatch(sqlite3_context *c, int argc, Args argv)
{
    auto *r = static_cast<Registered *>(sqlite3_user_data(c));
    try {
        r->body(c, argc, argv);
    } catch (const OraError &e) {
        sqlite3_result_error(c, functionErrorMessage(e).c_str(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

// Nulls in: null out, for the functions where Oracle does that.
bool anyNull(int argc, Args argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return true;
    return false;
}

// Numbers exactly, also long ones (text read as a number); otherwise by the text's bytes.
int compareValues(sqlite3_value *a, sqlite3_value *b, bool numeric)
{
    if (numeric)
        return compare(decimalArgument(a), decimalArgument(b));
    const std::string x = text(a), y = text(b);
    return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

// The other case of a letter of the Latin, Greek and Cyrillic alphabets (the letters whose
// two cases take the same number of bytes); any other character is itself.
uint32_t otherCase(uint32_t ch, bool upper)
{
    if (ch < 0x80) {
        const auto c = static_cast<unsigned char>(ch);
        return static_cast<uint32_t>(upper ? std::toupper(c) : std::tolower(c));
    }
    // Ranges where the lower case letter is the upper case one plus `offset`.
    struct Block {
        uint32_t upperFirst, upperLast;
        int offset;
        uint32_t skip; // a code inside that is no letter of the block (0: none)
    };
    static constexpr Block blocks[] = {
        { 0xC0, 0xDE, 0x20, 0xD7 }, // Latin-1 (not the multiplication sign)
        { 0x391, 0x3AB, 0x20, 0x3A2 }, // Greek
        { 0x388, 0x38A, 0x25, 0 },
        { 0x38E, 0x38F, 0x3F, 0 },
        { 0x410, 0x42F, 0x20, 0 }, // Cyrillic
        { 0x400, 0x40F, 0x50, 0 },
    };
    for (const Block &b : blocks) {
        if (upper && ch >= b.upperFirst + b.offset && ch <= b.upperLast + b.offset
            && ch != b.skip + b.offset)
            return ch - b.offset;
        if (!upper && ch >= b.upperFirst && ch <= b.upperLast && ch != b.skip)
            return ch + b.offset;
    }
    if (upper && ch == 0x3C2) // final sigma
        return 0x3A3;
    if (ch == 0x386 || ch == 0x3AC)
        return upper ? 0x386 : 0x3AC;
    if (ch == 0x38C || ch == 0x3CC)
        return upper ? 0x38C : 0x3CC;
    if (ch == 0xFF || ch == 0x178)
        return upper ? 0x178 : 0xFF;
    // Latin Extended-A: pairs of upper and lower case letters, the upper one first.
    const bool evenPairs = (ch >= 0x100 && ch <= 0x12F) || (ch >= 0x132 && ch <= 0x137)
        || (ch >= 0x14A && ch <= 0x177);
    const bool oddPairs = (ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E);
    if (evenPairs || oddPairs) {
        const bool isUpper = (ch % 2 == 0) == evenPairs;
        if (upper && !isUpper)
            return ch - 1;
        if (!upper && isUpper)
            return ch + 1;
    }
    return ch;
}

std::string upperText(std::string s, bool upper)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const size_t length = lead < 0x80 ? 1
            : lead >= 0xF0                ? 4
            : lead >= 0xE0                ? 3
            : lead >= 0xC0                ? 2
                                          : 1;
        if (length == 1 || i + length > s.size()) {
            out += length == 1 ? static_cast<char>(otherCase(lead, upper)) : s[i];
            ++i;
            continue;
        }
        uint32_t ch = lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        out += utf8(otherCase(ch, upper));
        i += length;
    }
    return out;
}

std::string trimSet(const std::string &s, const std::string &set, bool left, bool right)
{
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && set.find(s[b]) != std::string::npos)
            ++b;
    if (right)
        while (e > b && set.find(s[e - 1]) != std::string::npos)
            --e;
    return s.substr(b, e - b);
}

std::string pad(const std::string &s, int64_t n, const std::string &with, bool left)
{
    const std::vector<size_t> at = characters(s);
    const int64_t have = static_cast<int64_t>(at.size()) - 1;
    if (n <= have)
        return s.substr(0, at[static_cast<size_t>(n)]);
    if (with.empty())
        return s;
    const std::vector<size_t> padAt = characters(with);
    const size_t padChars = padAt.size() - 1;
    std::string fill;
    for (int64_t k = 0; k < n - have; ++k) {
        const size_t ci = static_cast<size_t>(k) % padChars;
        fill += with.substr(padAt[ci], padAt[ci + 1] - padAt[ci]);
    }
    return left ? fill + s : s + fill;
}

void destroy(void *p)
{
    delete static_cast<Registered *>(p);
}

// Registers functions on one connection, each with the session's context for its calls.
struct Registrar {
    sqlite3 *db;
    SessionContext *context;

    void add(const char *name, int argc, bool deterministic, Body body)
    {
        auto *r = new Registered { std::move(body), context };
        const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, name, argc, flags, r, dispatch, nullptr, nullptr, destroy);
    }
};

SessionContext *sessionOf(sqlite3_context *c)
{
    return static_cast<Registered *>(sqlite3_user_data(c))->context;
}

// A DATE argument: stored ISO text, or text in the session's date format.
DateTime dateArgument(sqlite3_context *c, sqlite3_value *v)
{
    DateTime d;
    const std::string t = text(v);
    if (parseIsoTimestamp(t, d))
        return d;
    return parseDateTime(t, sessionOf(c)->dateFormat);
}

// Empty LOBs, null handling, DECODE and the comparisons of a list.
void registerValueFunctions(Registrar &r)
{
    // An empty LOB is a value, not a null: zero-length text and blob.
    r.add("EMPTY_CLOB", 0, true,
        [](sqlite3_context *c, int, Args) { sqlite3_result_text(c, "", 0, SQLITE_STATIC); });
    r.add("EMPTY_BLOB", 0, true,
        [](sqlite3_context *c, int, Args) { sqlite3_result_zeroblob(c, 0); });
    r.add("NVL", 2, true, [](sqlite3_context *c, int, Args a) {
        sqlite3_result_value(c, isNull(a[0]) ? a[1] : a[0]);
    });
    r.add("NVL2", 3, true, [](sqlite3_context *c, int, Args a) {
        sqlite3_result_value(c, isNull(a[0]) ? a[2] : a[1]);
    });
    r.add("DECODE", -1, true, [](sqlite3_context *c, int n, Args a) {
        if (n < 3)
            throw oraError(938, "not enough arguments for function");
        // The server compares in the type of the first search value: numbers as numbers
        // (text that is none is ORA-01722), anything else as text.
        const bool numeric = isNumber(a[1]);
        auto same = [&](sqlite3_value *x, sqlite3_value *y) {
            if (isNull(x) || isNull(y))
                return isNull(x) && isNull(y);
            if (numeric)
                return compare(decimalArgument(x), decimalArgument(y)) == 0;
            return text(x) == text(y);
        };
        for (int i = 1; i + 1 < n; i += 2)
            if (same(a[0], a[i])) {
                sqlite3_result_value(c, a[i + 1]);
                return;
            }
        if (n % 2 == 0)
            sqlite3_result_value(c, a[n - 1]);
        else
            sqlite3_result_null(c);
    });
    for (const char *fn : { "GREATEST", "LEAST" }) {
        const bool greatest = fn[0] == 'G';
        r.add(fn, -1, true, [greatest](sqlite3_context *c, int n, Args a) {
            if (n < 1)
                throw oraError(938, "not enough arguments for function");
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const bool numeric = isNumber(a[0]);
            int best = 0;
            for (int i = 1; i < n; ++i) {
                const int cmp = compareValues(a[i], a[best], numeric);
                if (greatest ? cmp > 0 : cmp < 0)
                    best = i;
            }
            sqlite3_result_value(c, a[best]);
        });
    }
}

// Substrings, searching, length, padding and trimming, counting characters (not bytes) of
// UTF-8 text.
void registerCharacterFunctions(Registrar &r)
{
    for (int argc : { 2, 3 }) {
        r.add("SUBSTR", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const std::string s = text(a[0]);
            const std::vector<size_t> at = characters(s);
            const int64_t length = static_cast<int64_t>(at.size()) - 1;
            int64_t pos = integer(a[1]);
            if (pos == 0)
                pos = 1;
            if (pos < 0)
                pos = length + pos + 1;
            if (pos < 1 || pos > length)
                return sqlite3_result_null(c);
            int64_t count = n == 3 ? integer(a[2]) : length;
            if (count < 1)
                return sqlite3_result_null(c);
            const int64_t last = std::min(length, pos - 1 + count);
            resultText(c,
                s.substr(at[static_cast<size_t>(pos - 1)],
                    at[static_cast<size_t>(last)] - at[static_cast<size_t>(pos - 1)]));
        });
    }
    for (int argc : { 2, 3, 4 }) {
        r.add("INSTR", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const std::string s = text(a[0]), sub = text(a[1]);
            const int64_t start = n >= 3 ? integer(a[2]) : 1;
            const int64_t occurrence = n >= 4 ? integer(a[3]) : 1;
            if (start == 0 || occurrence < 1)
                return sqlite3_result_int(c, 0);
            const std::vector<size_t> at = characters(s);
            const int64_t length = static_cast<int64_t>(at.size()) - 1;
            auto charIndex = [&](size_t byte) {
                return static_cast<int64_t>(
                           std::lower_bound(at.begin(), at.end(), byte) - at.begin())
                    + 1;
            };
            int64_t found = 0;
            if (start > 0) {
                if (start > length)
                    return sqlite3_result_int(c, 0);
                size_t from = at[static_cast<size_t>(start - 1)];
                for (int64_t k = 0; k < occurrence; ++k) {
                    const size_t p = s.find(sub, from);
                    if (p == std::string::npos)
                        return sqlite3_result_int(c, 0);
                    found = charIndex(p);
                    from = p + 1;
                }
            } else {
                const int64_t from = length + start + 1; // search backwards from this char
                if (from < 1)
                    return sqlite3_result_int(c, 0);
                size_t limit = at[static_cast<size_t>(from - 1)];
                for (int64_t k = 0; k < occurrence; ++k) {
                    const size_t p = s.rfind(sub, limit);
                    if (p == std::string::npos)
                        return sqlite3_result_int(c, 0);
                    found = charIndex(p);
                    if (p == 0 && k + 1 < occurrence)
                        return sqlite3_result_int(c, 0);
                    limit = p - 1;
                }
            }
            sqlite3_result_int64(c, found);
        });
    }
    // LENGTHB: the bytes of the value's text (a date's in the session's format).
    r.add("LENGTHB", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const std::string t = isDateText(a[0])
            ? formatDateTime(dateArgument(c, a[0]), sessionOf(c)->dateFormat)
            : text(a[0]);
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(t.size()));
    });
    r.add("LENGTH", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(characters(text(a[0])).size() - 1));
    });
    for (const char *fn : { "LPAD", "RPAD" }) {
        const bool left = fn[0] == 'L';
        for (int argc : { 2, 3 })
            r.add(fn, argc, true, [left](sqlite3_context *c, int n, Args a) {
                if (anyNull(n, a))
                    return sqlite3_result_null(c);
                const int64_t width = integer(a[1]);
                if (width < 1)
                    return sqlite3_result_null(c);
                if (width > 32767)
                    throw oraError(1428, std::to_string(width));
                resultText(c, pad(text(a[0]), width, n == 3 ? text(a[2]) : " ", left));
            });
    }
    struct TrimKind {
        const char *name;
        bool left, right;
    };
    for (TrimKind k : { TrimKind { "TRIM", true, true }, TrimKind { "LTRIM", true, false },
             TrimKind { "RTRIM", false, true } })
        for (int argc : { 1, 2 })
            r.add(k.name, argc, true, [k](sqlite3_context *c, int n, Args a) {
                if (anyNull(n, a))
                    return sqlite3_result_null(c);
                resultText(c, trimSet(text(a[0]), n == 2 ? text(a[1]) : " ", k.left, k.right));
            });
}

// Case, and characters by their codes.
void registerCaseFunctions(Registrar &r)
{
    r.add("UPPER", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        resultText(c, upperText(text(a[0]), true));
    });
    r.add("LOWER", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        resultText(c, upperText(text(a[0]), false));
    });
    r.add("INITCAP", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        // Letters beyond ASCII are letters of a word too, cased as UPPER and LOWER case them.
        const std::string s = text(a[0]);
        const std::vector<size_t> at = characters(s);
        std::string out;
        out.reserve(s.size());
        bool start = true;
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            const std::string ch = s.substr(at[k], at[k + 1] - at[k]);
            const auto u = static_cast<unsigned char>(ch[0]);
            if (u >= 0x80 || std::isalnum(u)) {
                out += upperText(ch, start);
                start = false;
            } else {
                out += ch;
                start = true;
            }
        }
        resultText(c, out);
    });
    r.add("CHR", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const int64_t code = integer(a[0]);
        if (code < 0 || code > 0x10FFFF)
            throw oraError(1428, std::to_string(code));
        const std::string s = utf8(static_cast<uint32_t>(code));
        sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    });
    r.add("ASCII", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const std::string s = text(a[0]);
        const auto *p = reinterpret_cast<const unsigned char *>(s.data());
        uint32_t cp = p[0];
        if (cp >= 0xF0 && s.size() >= 4)
            cp = ((p[0] & 7u) << 18) | ((p[1] & 63u) << 12) | ((p[2] & 63u) << 6) | (p[3] & 63u);
        else if (cp >= 0xE0 && s.size() >= 3)
            cp = ((p[0] & 15u) << 12) | ((p[1] & 63u) << 6) | (p[2] & 63u);
        else if (cp >= 0xC0 && s.size() >= 2)
            cp = ((p[0] & 31u) << 6) | (p[1] & 63u);
        sqlite3_result_int64(c, cp);
    });
}

// Replacing, translating and joining text.
void registerReplacingFunctions(Registrar &r)
{
    for (int argc : { 2, 3 }) {
        r.add("REPLACE", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (isNull(a[0]))
                return sqlite3_result_null(c);
            std::string s = text(a[0]);
            const std::string from = text(a[1]);
            const std::string to = n == 3 ? text(a[2]) : std::string();
            if (from.empty())
                return resultText(c, s);
            std::string out;
            size_t pos = 0;
            for (size_t hit; (hit = s.find(from, pos)) != std::string::npos;
                 pos = hit + from.size())
                out += s.substr(pos, hit - pos) + to;
            resultText(c, out + s.substr(pos));
        });
    }
    r.add("TRANSLATE", 3, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        // Each character of `from` becomes the character at the same place in `to`, or goes
        // away when `to` is shorter.
        const std::string s = text(a[0]), from = text(a[1]), to = text(a[2]);
        const std::vector<size_t> sAt = characters(s), fromAt = characters(from),
                                  toAt = characters(to);
        auto piece = [](const std::string &str, const std::vector<size_t> &at, size_t i) {
            return str.substr(at[i], at[i + 1] - at[i]);
        };
        std::string out;
        for (size_t i = 0; i + 1 < sAt.size(); ++i) {
            const std::string ch = piece(s, sAt, i);
            size_t k = 0;
            while (k + 1 < fromAt.size() && piece(from, fromAt, k) != ch)
                ++k;
            if (k + 1 >= fromAt.size())
                out += ch;
            else if (k + 1 < toAt.size())
                out += piece(to, toAt, k);
        }
        resultText(c, out);
    });
    r.add("CONCAT", 2, true,
        [](sqlite3_context *c, int, Args a) { resultText(c, text(a[0]) + text(a[1])); });
    r.add("QD_CONCAT", -1, true, [](sqlite3_context *c, int n, Args a) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += text(a[i]);
        resultText(c, out);
    });
}

// TO_CHAR, TO_DATE, TO_TIMESTAMP and TO_NUMBER, with and without a format model.
void registerConversionFunctions(Registrar &r)
{
    for (int argc : { 1, 2 }) {
        r.add("TO_CHAR", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const std::string model = n == 2 ? text(a[1]) : std::string();
            if (isNumber(a[0]))
                return resultText(
                    c, n == 2 ? formatNumber(modelNumber(a[0], model), model) : numberToText(a[0]));
            DateTime d;
            const std::string s = text(a[0]);
            bool timestamp = false;
            if (parseIsoTimestamp(s, d, &timestamp))
                return resultText(c,
                    formatDateTime(d,
                        n == 2          ? model
                            : timestamp ? std::string(kTimestampFormat)
                                        : sessionOf(c)->dateFormat,
                        timestamp));
            double v = 0;
            if (n == 2 && looksNumeric(s, &v))
                return resultText(c, formatNumber(v, model));
            if (n == 2)
                throw oraError(1722);
            resultText(c, s);
        });
        r.add("TO_DATE", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const std::string s = text(a[0]);
            DateTime d;
            if (n == 1 && parseIsoTimestamp(s, d))
                return resultDate(c, d);
            resultDate(c, parseDateTime(s, n == 2 ? text(a[1]) : sessionOf(c)->dateFormat));
        });
        // The text of a TIMESTAMP(9); without a model in the session's default timestamp
        // format, and a value that already is a date or timestamp as it is.
        r.add("TO_TIMESTAMP", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            const std::string s = text(a[0]);
            DateTime d;
            if (n == 1 && parseIsoTimestamp(s, d))
                return resultText(c, timestampText(d));
            resultText(
                c, timestampText(parseDateTime(s, n == 2 ? text(a[1]) : kTimestampFormat, true)));
        });
        r.add("TO_NUMBER", argc, true, [](sqlite3_context *c, int n, Args a) {
            if (anyNull(n, a))
                return sqlite3_result_null(c);
            if (isNumber(a[0]))
                return sqlite3_result_value(c, a[0]);
            resultNumber(c, parseNumber(text(a[0]), n == 2 ? text(a[1]) : std::string()));
        });
    }
}

// Date functions, and the helpers the translation calls for DATE columns and literals.
void registerDateFunctions(Registrar &r)
{
    for (int argc : { 1, 2 }) {
        for (const char *fn : { "TRUNC", "ROUND" }) {
            const bool truncate = fn[0] == 'T';
            r.add(fn, argc, true, [truncate](sqlite3_context *c, int n, Args a) {
                if (anyNull(n, a))
                    return sqlite3_result_null(c);
                if (isDateValue(a[0])
                    || (n == 2 && sqlite3_value_type(a[1]) == SQLITE_TEXT
                        && !looksNumeric(text(a[1])))) {
                    const DateTime d = dateArgument(c, a[0]);
                    const std::string unit = n == 2 ? text(a[1]) : std::string();
                    return resultDate(c, truncate ? truncDate(d, unit) : roundDate(d, unit));
                }
                const int64_t places = n == 2 ? integer(a[1]) : 0;
                const int scale = static_cast<int>(std::clamp<int64_t>(places, -300, 300));
                const Decimal x = decimalArgument(a[0]);
                resultDecimal(c, truncate ? truncatedToScale(x, scale) : roundedToScale(x, scale));
            });
        }
    }
    r.add("ADD_MONTHS", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        resultDate(c, addMonths(dateArgument(c, a[0]), integer(a[1])));
    });
    r.add("MONTHS_BETWEEN", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        resultNumber(c, monthsBetween(dateArgument(c, a[0]), dateArgument(c, a[1])));
    });
    // NEXT_DAY(date, day): the first later date that falls on the named day of the week (its
    // English name or the name's first three letters), at the same time of day.
    r.add("NEXT_DAY", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        const DateTime d = dateArgument(c, a[0]);
        static const char *const names[]
            = { "SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY" };
        std::string wanted = upperText(text(a[1]), true);
        while (!wanted.empty() && wanted.back() == ' ')
            wanted.pop_back();
        int target = -1;
        for (int i = 0; i < 7; ++i) {
            const std::string full = names[i];
            if (wanted == full
                || (wanted.size() >= 3 && full.compare(0, wanted.size(), wanted) == 0))
                target = i;
        }
        if (target < 0)
            throw oraError(1846);
        // Days since 1970-01-01 (a Thursday) of the civil date.
        const int y = d.month <= 2 ? d.year - 1 : d.year;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
        const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 0 = Sunday
        int ahead = (target - weekday + 7) % 7;
        if (ahead == 0)
            ahead = 7;
        resultDate(c, daysToDate(dateToDays(d) + ahead));
    });
    r.add("LAST_DAY", 1, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        DateTime d = dateArgument(c, a[0]);
        d.day = daysInMonth(d.year, d.month);
        resultDate(c, d);
    });
    // A literal compared with a column: a DATE when the column holds one (see the translation).
    r.add("QD_DATEARG", 2, true, [](sqlite3_context *c, int, Args a) {
        if (isDateText(a[0]))
            return resultDate(c, parseDateTime(text(a[1]), sessionOf(c)->dateFormat));
        sqlite3_result_value(c, a[1]);
    });
    // The DATE-column triggers of translated CREATE TABLE statements.
    r.add("QD_ALLDATES", -1, true, [](sqlite3_context *c, int n, Args a) {
        bool all = true;
        for (int i = 0; i < n; ++i)
            all = all && (isNull(a[i]) || isDateText(a[i]));
        sqlite3_result_int(c, all);
    });
    r.add("QD_TODATE", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]) || isDateText(a[0]))
            return sqlite3_result_value(c, a[0]);
        if (isNumber(a[0]))
            throw oraError(932, "DATE got NUMBER");
        resultDate(c, dateArgument(c, a[0]));
    });
    r.add("QD_EXTRACT", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        const std::string field = text(a[0]);
        const DateTime d = dateArgument(c, a[1]);
        const int value = field == "YEAR" ? d.year
            : field == "MONTH"            ? d.month
            : field == "DAY"              ? d.day
            : field == "HOUR"             ? d.hour
            : field == "MINUTE"           ? d.minute
            : field == "SECOND"           ? d.second
                                          : -1;
        if (value < 0)
            throw oraError(907);
        sqlite3_result_int(c, value);
    });
    r.add("SYSDATE", 0, false,
        [](sqlite3_context *c, int, Args) { resultDate(c, currentDateTime()); });
}

// Numeric functions and the arithmetic operators that know DATE values.
void registerNumberFunctions(Registrar &r)
{
    // CAST(x AS NUMBER(p, s)): rounded to the scale; ORA-01438 when the digits before the
    // point are more than p - s.
    r.add("QD_NUMCAST", 3, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const int precision = static_cast<int>(sqlite3_value_int(a[1]));
        const int scale = static_cast<int>(sqlite3_value_int(a[2]));
        const Decimal rounded = roundedToScale(decimalArgument(a[0]), scale);
        if (!fitsNumberType(rounded, precision, scale))
            throw oraError(1438);
        resultDecimal(c, rounded);
    });
    r.add("MOD", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER
            && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            const sqlite3_int64 x = sqlite3_value_int64(a[0]), y = sqlite3_value_int64(a[1]);
            if (y == 0 || y == -1)
                return sqlite3_result_int64(c, y == 0 ? x : 0);
            return sqlite3_result_int64(c, x % y);
        }
        resultDecimal(c, remainderOf(decimalArgument(a[0]), decimalArgument(a[1])));
    });
    // Exact for every NUMBER, also a long one.
    struct Unary {
        const char *name;
        Decimal (*fn)(const Decimal &);
    };
    for (Unary u : { Unary { "ABS",
                         [](const Decimal &x) {
                             Decimal r = x;
                             r.negative = false;
                             return r;
                         } },
             Unary { "SIGN",
                 [](const Decimal &x) {
                     return Decimal::fromInteger(x.isZero() ? 0 : x.negative ? -1 : 1);
                 } },
             Unary { "FLOOR", &floorOf }, Unary { "CEIL", &ceilingOf } }) {
        r.add(u.name, 1, true, [u](sqlite3_context *c, int, Args a) {
            if (isNull(a[0]))
                return sqlite3_result_null(c);
            if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && u.name[0] != 'A' && u.name[0] != 'S')
                return sqlite3_result_value(c, a[0]);
            resultDecimal(c, u.fn(decimalArgument(a[0])));
        });
    }
    r.add("SQRT", 1, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const double x = number(a[0]);
        if (x < 0)
            throw oraError(1428, numberToText(x));
        resultNumber(c, std::sqrt(x));
    });
    r.add("POWER", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        const double x = number(a[0]), y = number(a[1]);
        if (x < 0 && y != std::floor(y))
            throw oraError(1428, numberToText(x));
        resultNumber(c, std::pow(x, y));
    });
    // Arithmetic that knows DATE values: date + n, n + date, date - n, date - date.
    r.add("QD_ADD", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        const bool d0 = isDateValue(a[0]), d1 = isDateValue(a[1]);
        if (d0 && d1)
            throw oraError(975);
        if (d0 || d1) {
            DateTime d;
            parseIsoTimestamp(text(d0 ? a[0] : a[1]), d);
            return resultDate(c, daysToDate(dateToDays(d) + dayCount(d0 ? a[1] : a[0])));
        }
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER
            && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 r = 0;
            if (!__builtin_add_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r))
                return sqlite3_result_int64(c, r);
        }
        resultDecimal(c, add(decimalArgument(a[0]), decimalArgument(a[1])));
    });
    r.add("QD_SUB", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        const bool d0 = isDateValue(a[0]), d1 = isDateValue(a[1]);
        DateTime x, y;
        if (d0 && d1) {
            parseIsoTimestamp(text(a[0]), x), parseIsoTimestamp(text(a[1]), y);
            return resultNumber(c, std::round((dateToDays(x) - dateToDays(y)) * 86400.0) / 86400.0);
        }
        if (d1)
            throw oraError(932, "NUMBER got DATE");
        if (d0) {
            parseIsoTimestamp(text(a[0]), x);
            return resultDate(c, daysToDate(dateToDays(x) - dayCount(a[1])));
        }
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER
            && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 r = 0;
            if (!__builtin_sub_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r))
                return sqlite3_result_int64(c, r);
        }
        resultDecimal(c, subtract(decimalArgument(a[0]), decimalArgument(a[1])));
    });
    // UNISTR('text'): a backslash and four hexadecimal digits is that UTF-16 code unit (a pair
    // of them one character beyond the basic plane), two backslashes one.
    r.add("UNISTR", 1, true,
        [](sqlite3_context *c, int, Args a) { resultText(c, unistr(text(a[0]))); });
    // x MATCH 'QD_JSON' (the translation of x IS JSON): whether x is JSON text.
    r.add("MATCH", 2, true, [](sqlite3_context *c, int, Args a) {
        if (text(a[0]) != "QD_JSON")
            throw oraError(3001, "unimplemented feature: MATCH");
        if (sqlite3_value_type(a[1]) == SQLITE_NULL)
            return sqlite3_result_null(c);
        sqlite3_stmt *st = nullptr;
        int valid = 0;
        if (sqlite3_prepare_v2(
                sqlite3_context_db_handle(c), "SELECT json_valid(?1)", -1, &st, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_value(st, 1, a[1]);
            if (sqlite3_step(st) == SQLITE_ROW)
                valid = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
        sqlite3_result_int(c, valid);
    });
    // The server's error of a condition the translation checks inside a statement (a
    // CONNECT BY loop, ...): QD_RAISE(code) never returns a value.
    r.add("QD_RAISE", 1, false,
        [](sqlite3_context *, int, Args a) { throw oraError(sqlite3_value_int(a[0])); });
    r.add("QD_DIV", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        resultDecimal(c, divide(decimalArgument(a[0]), decimalArgument(a[1])));
    });
    r.add("QD_MUL", 2, true, [](sqlite3_context *c, int n, Args a) {
        if (anyNull(n, a))
            return sqlite3_result_null(c);
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER
            && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 r = 0;
            if (!__builtin_mul_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r))
                return sqlite3_result_int64(c, r);
        }
        resultDecimal(c, multiply(decimalArgument(a[0]), decimalArgument(a[1])));
    });
    // The key that sorts and compares a number exactly among the others, also a long one's
    // BLOB (which SQLite orders after every number, and reads as a double): orderKey's bytes.
    // Any other value stays as it is; with a second argument (the value compared with a
    // NUMBER column) text is read as a number, ORA-01722 when it is none.
    for (int argc : { 1, 2 }) {
        r.add("QD_NUMKEY", argc, true, [](sqlite3_context *c, int n, Args a) {
            std::optional<std::string> key = numberOrderKey(a[0]);
            if (!key && n == 2 && sqlite3_value_type(a[0]) == SQLITE_TEXT)
                key = orderKey(decimalArgument(a[0]));
            if (!key)
                return sqlite3_result_value(c, a[0]);
            sqlite3_result_blob(c, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
        });
    }
    // QD_CMP(a, b): -1, 0 or 1 as the server orders two values whose types the statement does
    // not know (columns of a derived table): numbers by value, a long one's BLOB too; a number
    // and a text by the text read as a number (ORA-01722 when it is none); texts by their bytes.
    r.add("QD_CMP", 2, true, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]) || isNull(a[1]))
            return sqlite3_result_null(c);
        std::optional<std::string> x = numberOrderKey(a[0]), y = numberOrderKey(a[1]);
        if (x && !y && sqlite3_value_type(a[1]) == SQLITE_TEXT)
            y = orderKey(decimalArgument(a[1]));
        else if (y && !x && sqlite3_value_type(a[0]) == SQLITE_TEXT)
            x = orderKey(decimalArgument(a[0]));
        const auto bytes = [](sqlite3_value *v) {
            const void *p = sqlite3_value_type(v) == SQLITE_BLOB ? sqlite3_value_blob(v)
                                                                 : sqlite3_value_text(v);
            return std::string(
                static_cast<const char *>(p ? p : ""), static_cast<size_t>(sqlite3_value_bytes(v)));
        };
        const std::string l = x && y ? *x : bytes(a[0]), r2 = x && y ? *y : bytes(a[1]);
        sqlite3_result_int(c, l < r2 ? -1 : l > r2 ? 1 : 0);
    });
    // QD_NUMVALUE(v): a value compared for equality with a NUMBER column, made the form the
    // column keeps numbers in (text read as a number, ORA-01722 when it is none; a long one as
    // its exact BLOB), so that a long number given as text finds its row.
    r.add("QD_NUMVALUE", 1, true, [](sqlite3_context *c, int, Args a) {
        if (sqlite3_value_type(a[0]) != SQLITE_TEXT)
            return sqlite3_result_value(c, a[0]);
        resultDecimal(c, decimalArgument(a[0]));
    });
}

// What the session knows: its user, USERENV, sequences, identity columns and ROWIDs.
void registerSessionFunctions(Registrar &r)
{
    r.add("QD_USER", 0, false, [](sqlite3_context *c, int, Args) {
        const SessionContext *s = sessionOf(c);
        resultText(c, s->sessionUser.empty() ? s->user : s->sessionUser);
    });
    r.add("QD_UID", 0, false, [](sqlite3_context *c, int, Args) {
        // A stable number per user name: the stand-in keeps no user ids.
        uint32_t h = 2166136261u;
        for (char ch : sessionOf(c)->user)
            h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
        sqlite3_result_int64(c, 100 + h % 10000);
    });
    r.add("USERENV", 1, false, [](sqlite3_context *c, int, Args a) {
        const std::string p = upperText(text(a[0]), true);
        if (p == "SESSIONID" || p == "SID")
            return sqlite3_result_int64(c, sessionOf(c)->sessionId);
        if (p == "LANGUAGE")
            return resultText(c, "AMERICAN_AMERICA.AL32UTF8");
        if (p == "LANG")
            return resultText(c, "US");
        if (p == "TERMINAL")
            return resultText(c, "unknown");
        if (p == "ISDBA")
            return resultText(c, sessionOf(c)->logonRole == "SYSDBA" ? "TRUE" : "FALSE");
        if (p == "CLIENT_INFO" || p == "ENTRYID")
            return p == "ENTRYID" ? sqlite3_result_int(c, 0) : sqlite3_result_null(c);
        throw oraError(2003);
    });
    // SYS_CONTEXT('USERENV', parameter [, length]): what the session knows of itself. Other
    // namespaces are application contexts, which the stand-in has none of: null.
    for (int argc : { 2, 3 })
        r.add("SYS_CONTEXT", argc, false, [](sqlite3_context *c, int n, Args a) {
            if (isNull(a[0]) || isNull(a[1]))
                return sqlite3_result_null(c);
            const std::string space = upperText(text(a[0]), true);
            const std::string p = upperText(text(a[1]), true);
            if (space != "USERENV")
                return sqlite3_result_null(c);
            const SessionContext *s = sessionOf(c);
            const std::string user = s->sessionUser.empty() ? s->user : s->sessionUser;
            std::string v;
            if (p == "SESSION_USER" || p == "CURRENT_USER" || p == "PROXY_USER"
                || p == "AUTHENTICATED_IDENTITY")
                v = p == "PROXY_USER" ? std::string() : user;
            else if (p == "CURRENT_SCHEMA")
                v = s->user;
            else if (p == "SESSIONID" || p == "SID")
                v = std::to_string(s->sessionId);
            else if (p == "SESSION_USERID" || p == "CURRENT_USERID" || p == "CURRENT_SCHEMAID")
                v = "0";
            else if (p == "ISDBA")
                v = s->logonRole == "SYSDBA" ? "TRUE" : "FALSE";
            else if (p == "LANGUAGE")
                v = "AMERICAN_AMERICA.AL32UTF8";
            else if (p == "LANG")
                v = "US";
            else if (p == "NLS_DATE_FORMAT")
                v = s->dateFormat;
            else if (p == "NLS_TERRITORY")
                v = "AMERICA";
            else if (p == "NLS_DATE_LANGUAGE")
                v = "AMERICAN";
            else if (p == "NLS_CALENDAR")
                v = "GREGORIAN";
            else if (p == "NLS_SORT")
                v = "BINARY";
            else if (p == "NLS_CURRENCY")
                v = "$";
            else if (p == "DB_NAME" || p == "INSTANCE_NAME" || p == "SERVICE_NAME"
                || p == "CON_NAME" || p == "DB_UNIQUE_NAME")
                v = "DEMO";
            else if (p == "DB_DOMAIN" || p == "CLIENT_INFO" || p == "CLIENT_IDENTIFIER"
                || p == "MODULE" || p == "ACTION" || p == "IP_ADDRESS" || p == "GLOBAL_UID")
                v.clear();
            else if (p == "HOST" || p == "SERVER_HOST" || p == "TERMINAL")
                v = "localhost";
            else if (p == "OS_USER")
                v = std::getenv("USER") ? std::getenv("USER") : "unknown";
            else if (p == "INSTANCE" || p == "CON_ID")
                v = "1";
            else if (p == "AUTHENTICATION_METHOD")
                v = "PASSWORD";
            else if (p == "ENTRYID")
                v = "0";
            else if (p == "DATABASE_ROLE")
                v = "PRIMARY";
            else
                throw oraError(2003);
            if (n == 3 && !isNull(a[2])) {
                const int64_t length = integer(a[2]);
                if (length > 0 && static_cast<size_t>(length) < v.size())
                    v.resize(static_cast<size_t>(length));
            }
            resultText(c, v);
        });
    // An unknown sequence is reported at its name in the statement.
    auto sequenceError = [](OraError e, const std::string &name) {
        if (e.code == 2289)
            e.name = name;
        return e;
    };
    r.add("QD_NEXTVAL", 3, false, [sequenceError](sqlite3_context *c, int, Args a) {
        if (!sessionOf(c)->nextval)
            throw oraError(2289);
        try {
            sqlite3_result_int64(
                c, sessionOf(c)->nextval(text(a[0]), integer(a[1]), integer(a[2])));
        } catch (const OraError &e) {
            throw sequenceError(e, text(a[0]));
        }
    });
    r.add("QD_IDENTITY", 2, false, [](sqlite3_context *c, int, Args a) {
        if (!sessionOf(c)->identityNext)
            throw oraError(2289);
        sqlite3_result_int64(c, sessionOf(c)->identityNext(text(a[0]), text(a[1])));
    });
    r.add("QD_CURRVAL", 1, false, [sequenceError](sqlite3_context *c, int, Args a) {
        if (!sessionOf(c)->currval)
            throw oraError(2289);
        try {
            sqlite3_result_int64(c, sessionOf(c)->currval(text(a[0])));
        } catch (const OraError &e) {
            throw sequenceError(e, text(a[0]));
        }
    });
    r.add("QD_ROWIDTEXT", 2, false, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[1]))
            return sqlite3_result_null(c);
        if (!sessionOf(c)->rowidText)
            throw oraError(3001);
        resultText(c, sessionOf(c)->rowidText(text(a[0]), sqlite3_value_int64(a[1])));
    });
    r.add("QD_ROWIDNUM", 1, false, [](sqlite3_context *c, int, Args a) {
        if (isNull(a[0]))
            return sqlite3_result_null(c);
        const int64_t n = sessionOf(c)->rowidNumber ? sessionOf(c)->rowidNumber(text(a[0])) : -1;
        if (n < 0)
            throw oraError(1410);
        sqlite3_result_int64(c, n);
    });
}

} // namespace

void registerFunctions(sqlite3 *db, SessionContext *context)
{
    // Oracle's LIKE tells upper from lower case; SQLite's does not unless asked.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    Registrar r { db, context };
    registerValueFunctions(r);
    registerCharacterFunctions(r);
    registerCaseFunctions(r);
    registerReplacingFunctions(r);
    registerConversionFunctions(r);
    registerDateFunctions(r);
    registerNumberFunctions(r);
    registerSessionFunctions(r);
    registerListAgg(db);
    registerNumberAggregates(db);
    registerServerFunctions(db);
    registerColumnRules(db, context);
    registerScalarSubquery(db);
}

} // namespace qdsi::sql
