// Functions of the server that real code calls beyond the everyday ones: BITAND, HEXTORAW,
// RAWTOHEX, the REGEXP_ family, TO_CLOB, REMAINDER, DUMP, NUMTODSINTERVAL and SYS_CONTEXT.
// Each fails with the server's error for bad input; PL/SQL reaches them through SQL.
#include "sql/Decimal.h"
#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace qdsi::sql {

namespace {

using Args = sqlite3_value **;
using Body = void (*)(sqlite3_context *, int, Args);

// True only for SQL NULL; an empty string reaches here as text, not as NULL.
bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Numbers, including the exact numbers isExactNumber recognises, are spelled by numberToText
// rather than read as raw SQLite text or bytes. Any other value gives its bytes as text, with a
// null pointer read as empty.
std::string textOf(sqlite3_value *v)
{
    if (isExactNumber(v) || sqlite3_value_type(v) == SQLITE_INTEGER
        || sqlite3_value_type(v) == SQLITE_FLOAT)
        return numberToText(v);
    const unsigned char *t = sqlite3_value_text(v);
    return t ? std::string(
               reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string();
}

// Any value decimalOf cannot read as a number raises ORA-01722 instead of becoming zero.
Decimal decimalArg(sqlite3_value *v)
{
    if (auto d = decimalOf(v))
        return *d;
    throw oraError(1722);
}

// The decimal is truncated toward zero, then clamped to ±9e18 so the cast to int64_t stays in
// range; for example, 1e20 gives 9e18 and -7.9 gives -7.
int64_t integerArg(sqlite3_value *v)
{
    const Decimal d = decimalArg(v);
    const double x = std::trunc(d.toDouble());
    return static_cast<int64_t>(std::fmax(-9.0e18, std::fmin(9.0e18, x)));
}

// Empty text is returned as NULL, so any function here whose text result is empty yields NULL, not
// ''.
void resultText(sqlite3_context *c, const std::string &s)
{
    if (s.empty())
        sqlite3_result_null(c);
    else
        sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Exceptions must not cross SQLite's C callback, so they become SQL errors here: an OraError is
// worded by functionErrorMessage, and any other std::exception uses what().
template <Body F> void guarded(sqlite3_context *c, int n, Args a)
{
    try {
        F(c, n, a);
    } catch (const OraError &e) {
        sqlite3_result_error(c, functionErrorMessage(e).c_str(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

// Registers F, wrapped by guarded, as a scalar function for one argument count. Every call in this
// file keeps the default, so each function is marked deterministic.
template <Body F> void add(sqlite3 *db, const char *name, int argc, bool deterministic = true)
{
    sqlite3_create_function_v2(db, name, argc,
        SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, &guarded<F>, nullptr,
        nullptr, nullptr);
}

bool anyNull(int n, Args a)
{
    for (int i = 0; i < n; ++i)
        if (isNull(a[i]))
            return true;
    return false;
}

// ---- numbers and raw values ----

void bitand_(sqlite3_context *c, int n, Args a)
{
    // A NULL in any argument makes the result NULL before either argument is converted.
    if (anyNull(n, a))
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, integerArg(a[0]) & integerArg(a[1]));
}

// The integer nearest a decimal, a tie going to the even one.
Decimal nearestEven(const Decimal &q)
{
    // Values that are already whole (exponent >= 0) and zero are returned unchanged.
    if (q.isZero() || q.exponent >= 0)
        return q;
    const int fraction = -q.exponent;
    Decimal whole = q;
    // When every digit lies after the point (|q| < 1), the whole part starts empty, and its empty
    // digits count as even below.
    if (static_cast<int>(q.digits.size()) <= fraction) {
        whole = Decimal {};
    } else {
        whole.digits = q.digits.substr(0, q.digits.size() - static_cast<size_t>(fraction));
        whole.exponent = 0;
    }
    // For example, q = 3.5 gives whole 3 and rest 0.5, so twice is 1 and c == 0; 3 is odd, so the
    // result is 4. For q = 2.5 the result stays 2, and for q = -2.5 it stays -2.
    const Decimal rest = subtract(q, whole); // same sign as q, below 1 in magnitude
    Decimal twice = multiply(rest, Decimal::fromInteger(2));
    twice.negative = false;
    const int c = compare(twice, Decimal::fromInteger(1));
    const bool odd = !whole.digits.empty() && (whole.digits.back() - '0') % 2 == 1;
    // A step is taken away from zero, toward q's sign, because whole was truncated toward zero.
    if (c > 0 || (c == 0 && odd))
        whole = add(whole, Decimal::fromInteger(q.negative ? -1 : 1));
    return whole;
}

// Computes x - y * n, where n is x/y rounded half to even. For example, REMAINDER(11, 4): 11/4 =
// 2.75 rounds to 3, so the result is 11 - 12 = -1.
void remainder_(sqlite3_context *c, int n, Args a)
{
    if (anyNull(n, a))
        return sqlite3_result_null(c);
    const Decimal x = decimalArg(a[0]), y = decimalArg(a[1]);
    // A zero divisor raises ORA-01476 before divide is reached.
    if (y.isZero())
        throw oraError(1476);
    resultDecimal(c, subtract(x, multiply(y, nearestEven(divide(x, y)))));
}

// Returns -1 for any character that is not a hex digit; bytesOfHex turns that into ORA-01465.
int hexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Hex text as bytes; an odd count reads as if led by a zero. ORA-01465 for other characters.
std::string bytesOfHex(const std::string &hex)
{
    std::string bytes;
    size_t i = 0;
    int pending = -1;
    // With an odd count, a pending zero nibble pairs with the first digit. For example, "ABC"
    // gives bytes 0x0A and 0xBC.
    if (hex.size() % 2 == 1)
        pending = 0;
    for (; i < hex.size(); ++i) {
        const int d = hexDigit(hex[i]);
        if (d < 0)
            throw oraError(1465);
        if (pending < 0) {
            pending = d;
        } else {
            bytes += static_cast<char>(pending * 16 + d);
            pending = -1;
        }
    }
    return bytes;
}

std::string hexOfBytes(const void *data, int size)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto *p = static_cast<const unsigned char *>(data);
    std::string out;
    for (int i = 0; i < size; ++i)
        out += hex[p[i] >> 4], out += hex[p[i] & 15];
    return out;
}

void hextoraw(sqlite3_context *c, int, Args a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(c);
    // A BLOB is already a RAW and is returned as it is, unless isExactNumber recognises it; such a
    // value is spelled as a number and parsed as hex.
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB && !isExactNumber(a[0]))
        return sqlite3_result_value(c, a[0]);
    const std::string bytes = bytesOfHex(textOf(a[0]));
    // Empty hex text gives NULL, not an empty BLOB.
    if (bytes.empty())
        return sqlite3_result_null(c);
    sqlite3_result_blob(c, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void rawtohex(sqlite3_context *c, int, Args a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(c);
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB && !isExactNumber(a[0]))
        return resultText(c, hexOfBytes(sqlite3_value_blob(a[0]), sqlite3_value_bytes(a[0])));
    // Text is read as the hex of a RAW, as the server converts it.
    const std::string bytes = bytesOfHex(textOf(a[0]));
    resultText(c, hexOfBytes(bytes.data(), static_cast<int>(bytes.size())));
}

void toClob(sqlite3_context *c, int, Args a)
{
    // The BLOB check comes first, so binary input raises ORA-00932 rather than being read as text.
    // TO_NCLOB shares this body.
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB && !isExactNumber(a[0]))
        throw oraError(932, "CLOB got BINARY");
    if (isNull(a[0]))
        return sqlite3_result_null(c);
    resultText(c, textOf(a[0]));
}

// ---- DUMP ----

// The server's NUMBER bytes: an exponent byte (base 100) and the base-100 digits, each plus
// one (positive) or 101 less it (negative, then a closing 102 below 20 digits).
std::vector<unsigned> numberBytes(const Decimal &d)
{
    // Zero is the single byte 128, with no mantissa bytes.
    if (d.isZero())
        return { 128 };
    // Digits in pairs around the point: pad so the point falls between pairs.
    std::string digits = d.digits;
    int exponent = d.exponent; // value = digits * 10^exponent
    // For example, 12.3 is digits "123" with exponent -1. The odd exponent makes it "1230" with
    // exponent -2, giving pairs 12 and 30 and top = 1 + (-1) = 0. The output is 193, 13, 31.
    if (exponent % 2 != 0) {
        digits += '0';
        --exponent;
    }
    if (digits.size() % 2 == 1)
        digits.insert(digits.begin(), '0');
    const int pairs = static_cast<int>(digits.size()) / 2;
    const int top = pairs - 1 + exponent / 2; // power of 100 of the first pair
    std::vector<unsigned> mantissa;
    for (int i = 0; i < pairs; ++i)
        mantissa.push_back(
            static_cast<unsigned>((digits[2 * i] - '0') * 10 + digits[2 * i + 1] - '0'));
    // Trailing zero pairs are dropped, so 100 and 1 share the mantissa [1] and differ only in the
    // exponent byte.
    while (!mantissa.empty() && mantissa.back() == 0)
        mantissa.pop_back();
    std::vector<unsigned> out;
    if (!d.negative) {
        out.push_back(static_cast<unsigned>(193 + top));
        for (unsigned m : mantissa)
            out.push_back(m + 1);
    } else {
        out.push_back(static_cast<unsigned>(62 - top));
        for (unsigned m : mantissa)
            out.push_back(101 - m);
        if (mantissa.size() < 20)
            out.push_back(102);
    }
    return out;
}

// QD_DUMP(type, expr [, format [, start [, length]]]): the translation passes the server's
// type code of the expression (1 VARCHAR2, 96 CHAR, 2 NUMBER, 12 DATE, 23 RAW; 0 unknown).
void dump(sqlite3_context *c, int n, Args a)
{
    // QD_DUMP is registered with a variable argument count, so the count is checked here.
    if (n < 2 || n > 5)
        throw oraError(909);
    int type = static_cast<int>(sqlite3_value_int64(a[0]));
    sqlite3_value *v = a[1];
    if (isNull(v))
        return resultText(c, "NULL");
    // The format defaults to 10 (decimal). Its value below 1000 selects the base, and 1000 or more
    // adds the character-set note.
    const int format = n > 2 && !isNull(a[2]) ? static_cast<int>(integerArg(a[2])) : 10;
    std::vector<unsigned> bytes;
    const int kind = sqlite3_value_type(v);
    // Any numeric value is dumped as NUMBER (type 2), whatever type code the translation passed.
    if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT || isExactNumber(v)) {
        type = 2;
        bytes = numberBytes(*decimalOf(v));
    } else {
        const std::string s = kind == SQLITE_BLOB
            ? std::string(static_cast<const char *>(sqlite3_value_blob(v)),
                static_cast<size_t>(sqlite3_value_bytes(v)))
            : textOf(v);
        int y = 0, mo = 0, dd = 0, h = 0, mi = 0, ss = 0;
        // A DATE is laid out only when the code is 12 and at least year, month and day were read;
        // missing time fields stay 0 and print as 1. The year is split into its century and the
        // year within it, each plus 100.
        if (type == 12
            && std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &dd, &h, &mi, &ss) >= 3) {
            bytes = { static_cast<unsigned>(y / 100 + 100), static_cast<unsigned>(y % 100 + 100),
                static_cast<unsigned>(mo), static_cast<unsigned>(dd), static_cast<unsigned>(h + 1),
                static_cast<unsigned>(mi + 1), static_cast<unsigned>(ss + 1) };
        } else {
            // Text that did not parse as a date, or that was reported as a number, is reported as
            // VARCHAR2 (1), or as RAW (23) for a BLOB. CHAR and RAW codes are kept as passed.
            if (type == 0 || type == 2 || type == 12)
                type = kind == SQLITE_BLOB ? 23 : 1;
            for (unsigned char ch : s)
                bytes.push_back(ch);
        }
    }
    // Len is always the full byte count, even when start and length print fewer bytes.
    const size_t len = bytes.size();
    size_t from = 0, count = len;
    if (n > 3 && !isNull(a[3])) {
        const int64_t start = integerArg(a[3]);
        // A positive start is 1-based. A negative start counts back from the end, and one past the
        // front starts at 0. For example, with len 5, start -2 gives from 3, the last two bytes. A
        // start of 0 also starts at 0.
        from = start > 0 ? static_cast<size_t>(start - 1)
            : start < 0
            ? (static_cast<size_t>(-start) > len ? 0 : len - static_cast<size_t>(-start))
            : 0;
        from = std::min(from, len);
        count = len - from;
    }
    if (n > 4 && !isNull(a[4]))
        count = std::min(count, static_cast<size_t>(std::max<int64_t>(0, integerArg(a[4]))));
    const int base = format % 1000;
    std::string out = "Typ=" + std::to_string(type) + " Len=" + std::to_string(len);
    if (format >= 1000)
        out += " CharacterSet=AL32UTF8";
    out += ": ";
    for (size_t i = from; i < from + count; ++i) {
        char buf[16];
        const unsigned b = bytes[i];
        // Base 17 prints printable ASCII as itself, control bytes as ^ followed by the byte plus
        // 64, and other bytes as ^?. Any base that is not 8, 16 or 17 prints in decimal.
        if (base == 16)
            std::snprintf(buf, sizeof buf, "%x", b);
        else if (base == 8)
            std::snprintf(buf, sizeof buf, "%o", b);
        else if (base == 17 && b >= 32 && b < 127)
            std::snprintf(buf, sizeof buf, "%c", static_cast<char>(b));
        else if (base == 17)
            std::snprintf(buf, sizeof buf, "^%c", static_cast<char>(b < 32 ? b + 64 : '?'));
        else
            std::snprintf(buf, sizeof buf, "%u", b);
        out += (i > from ? "," : "") + std::string(buf);
    }
    resultText(c, out);
}

// ---- intervals ----

// NUMTODSINTERVAL(n, unit): the interval's text, +DDDDDDDDD HH:MI:SS.FFFFFFFFF, which date
// arithmetic (QD_ADD, QD_SUB) reads as days.
void numtodsinterval(sqlite3_context *c, int n, Args a)
{
    if (anyNull(n, a))
        return sqlite3_result_null(c);
    // The unit is matched case-insensitively, ignoring trailing blanks; any other unit raises
    // ORA-01760.
    std::string unit = textOf(a[1]);
    for (char &ch : unit)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    while (!unit.empty() && unit.back() == ' ')
        unit.pop_back();
    const long long perUnit = unit == "DAY" ? 86400LL * 1000000000
        : unit == "HOUR"                    ? 3600LL * 1000000000
        : unit == "MINUTE"                  ? 60LL * 1000000000
        : unit == "SECOND"                  ? 1000000000LL
                                            : 0;
    if (!perUnit)
        throw oraError(1760);
    // The product is taken in decimal and only then rounded to whole nanoseconds as a double.
    const Decimal nanos = multiply(decimalArg(a[0]), Decimal::fromInteger(perUnit));
    const double total = std::round(nanos.toDouble());
    // The bound is 1e9 days in nanoseconds; anything at or beyond it raises ORA-01873.
    if (std::fabs(total) >= 1e9 * 86400.0 * 1e9)
        throw oraError(1873);
    const bool negative = total < 0;
    long double rest = std::fabs(static_cast<long double>(total));
    // For example, NUMTODSINTERVAL(1.5, 'HOUR') is 5.4e12 ns: day 0, hours 1, minutes 90 % 60 =
    // 30. The text is +000000000 01:30:00.000000000.
    const long long day = static_cast<long long>(rest / (86400.0L * 1e9L));
    rest -= static_cast<long double>(day) * 86400.0L * 1e9L;
    const long long ns = static_cast<long long>(rest);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%09lld %02lld:%02lld:%02lld.%09lld", negative ? '-' : '+',
        day, ns / 3600000000000LL, ns / 60000000000LL % 60, ns / 1000000000LL % 60,
        ns % 1000000000LL);
    resultText(c, buf);
}

// ---- regular expressions ----

struct Pattern {
    std::regex re;
};

// The server's match parameter: i c n m x.
std::regex compile(std::string pattern, const std::string &match)
{
    auto flags = std::regex::ECMAScript;
    bool dotAll = false, extended = false;
    // Flags apply in order, so "ic" ends case-sensitive and "ci" ends case-insensitive. Any other
    // letter raises ORA-01760.
    for (char m : match) {
        if (m == 'i')
            flags |= std::regex::icase;
        else if (m == 'c')
            flags &= ~std::regex::icase;
        else if (m == 'n')
            dotAll = true;
        else if (m == 'm')
            flags |= std::regex::multiline;
        else if (m == 'x')
            extended = true;
        else
            throw oraError(1760);
    }
    // With 'x', every space, tab and newline is removed from the pattern, including those inside
    // brackets or after a backslash.
    if (extended) {
        std::string p;
        for (char ch : pattern)
            if (ch != ' ' && ch != '\t' && ch != '\n')
                p += ch;
        pattern = p;
    }
    if (dotAll) {
        // '.' also matches a newline: outside brackets it becomes [\s\S].
        std::string p;
        bool bracket = false, escaped = false;
        for (char ch : pattern) {
            // The character after a backslash is copied unchanged, so an escaped '.' or '[' is
            // neither rewritten nor taken as a bracket.
            if (escaped) {
                p += ch, escaped = false;
                continue;
            }
            if (ch == '\\')
                escaped = true, p += ch;
            else if (ch == '[')
                bracket = true, p += ch;
            else if (ch == ']')
                bracket = false, p += ch;
            else if (ch == '.' && !bracket)
                p += "[\\s\\S]";
            else
                p += ch;
        }
        pattern = p;
    }
    try {
        return std::regex(pattern, flags);
    } catch (const std::regex_error &e) {
        // std::regex error codes map to ORA-12725..12728, and any other compile error becomes
        // ORA-12726.
        switch (e.code()) {
        case std::regex_constants::error_paren:
            throw oraError(12725);
        case std::regex_constants::error_brack:
            throw oraError(12726);
        case std::regex_constants::error_range:
            throw oraError(12728);
        case std::regex_constants::error_backref:
            throw oraError(12727);
        default:
            throw oraError(12726);
        }
    }
}

// An absent or NULL optional argument reads as empty text, which compile treats as no match flags.
std::string optionalText(int n, Args a, int i)
{
    return n > i && !isNull(a[i]) ? textOf(a[i]) : std::string();
}

int64_t optionalInteger(int n, Args a, int i, int64_t otherwise)
{
    return n > i && !isNull(a[i]) ? integerArg(a[i]) : otherwise;
}

// Byte offset of character position `pos` (1-based) of UTF-8 text; npos past the end.
size_t byteAt(const std::string &s, int64_t pos)
{
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) advance the character count. For
    // example, in "héllo" position 3 is byte 3, because é takes bytes 1 and 2.
    int64_t ch = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        if (ch++ == pos)
            return i;
    }
    // Position one past the last character maps to s.size(), an empty tail where only empty
    // matches can occur. Anything further gives npos.
    return ch == pos ? s.size() : std::string::npos;
}

int64_t charactersBefore(const std::string &s, size_t byte)
{
    int64_t n = 0;
    for (size_t i = 0; i < byte && i < s.size(); ++i)
        n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return n;
}

using Iterator = std::sregex_iterator;

// The occurrence-th match at or after character `position`, or end.
Iterator nthMatch(const std::string &s, const std::regex &re, int64_t position, int64_t occurrence)
{
    // A position or occurrence below 1 raises ORA-01428, naming the bad value.
    if (position < 1)
        throw oraError(1428, std::to_string(position));
    if (occurrence < 1)
        throw oraError(1428, std::to_string(occurrence));
    const size_t from = byteAt(s, position);
    if (from == std::string::npos)
        return Iterator();
    Iterator it(s.begin() + static_cast<long>(from), s.end(), re);
    // Matches are counted from the start position, so occurrence 2 is the second match at or after
    // it.
    for (int64_t k = 1; it != Iterator() && k < occurrence; ++k)
        ++it;
    return it;
}

void regexpLike(sqlite3_context *c, int n, Args a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(c);
    const std::string s = textOf(a[0]);
    const std::regex re = compile(textOf(a[1]), optionalText(n, a, 2));
    // The pattern may match anywhere in the text; the result is 1 or 0.
    sqlite3_result_int(c, std::regex_search(s, re) ? 1 : 0);
}

void regexpSubstr(sqlite3_context *c, int n, Args a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(c);
    const std::string s = textOf(a[0]);
    const std::regex re = compile(textOf(a[1]), optionalText(n, a, 4));
    const Iterator it = nthMatch(s, re, optionalInteger(n, a, 2, 1), optionalInteger(n, a, 3, 1));
    if (it == Iterator())
        return sqlite3_result_null(c);
    // Arguments are text, pattern, position, occurrence, match flags and group. Group 0 is the
    // whole match; a group past the pattern's count gives NULL, and an unmatched group's empty
    // text gives NULL through resultText.
    const int64_t group = optionalInteger(n, a, 5, 0);
    if (group < 0 || group > 9)
        throw oraError(1428, std::to_string(group));
    if (static_cast<size_t>(group) >= it->size())
        return sqlite3_result_null(c);
    resultText(c, (*it)[static_cast<size_t>(group)].str());
}

void regexpInstr(sqlite3_context *c, int n, Args a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(c);
    const std::string s = textOf(a[0]);
    const std::regex re = compile(textOf(a[1]), optionalText(n, a, 5));
    const Iterator it = nthMatch(s, re, optionalInteger(n, a, 2, 1), optionalInteger(n, a, 3, 1));
    // Arguments are text, pattern, position, occurrence, return option, match flags and group.
    // Option 1 returns the character just after the match, and 0 returns its first character.
    const int64_t after = optionalInteger(n, a, 4, 0);
    if (after != 0 && after != 1)
        throw oraError(1428, std::to_string(after));
    const int64_t group = optionalInteger(n, a, 6, 0);
    // No match, a group the pattern lacks, or an unmatched group all give 0. A negative group,
    // cast to size_t, is too large and also gives 0.
    if (it == Iterator() || static_cast<size_t>(group) >= it->size() || !(*it)[group].matched)
        return sqlite3_result_int(c, 0);
    const auto &m = (*it)[static_cast<size_t>(group)];
    const size_t byte = static_cast<size_t>(m.first - s.begin()) + (after ? m.length() : 0);
    // The result is 1-based, counted in characters, not bytes.
    sqlite3_result_int64(c, charactersBefore(s, byte) + 1);
}

void regexpCount(sqlite3_context *c, int n, Args a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(c);
    const std::string s = textOf(a[0]);
    const std::regex re = compile(textOf(a[1]), optionalText(n, a, 3));
    const int64_t position = optionalInteger(n, a, 2, 1);
    if (position < 1)
        throw oraError(1428, std::to_string(position));
    const size_t from = byteAt(s, position);
    int64_t count = 0;
    // Every match from the start position counts, including empty ones. A start past the end
    // counts 0.
    if (from != std::string::npos)
        for (Iterator it(s.begin() + static_cast<long>(from), s.end(), re); it != Iterator(); ++it)
            count += it->length() > 0 || true;
    sqlite3_result_int64(c, count);
}

// The server's replacement text (\1 … \9 name groups) in ECMAScript's ($1, $$ for a dollar).
std::string replacementFormat(const std::string &r)
{
    std::string out;
    for (size_t i = 0; i < r.size(); ++i) {
        // For example, '\1-$' becomes '$1-$$', and '\\' becomes a single backslash; any other
        // backslash is kept as it is.
        if (r[i] == '$')
            out += "$$";
        else if (r[i] == '\\' && i + 1 < r.size() && r[i + 1] >= '0' && r[i + 1] <= '9')
            out += '$', out += r[++i];
        else if (r[i] == '\\' && i + 1 < r.size() && r[i + 1] == '\\')
            out += '\\', ++i;
        else
            out += r[i];
    }
    return out;
}

void regexpReplace(sqlite3_context *c, int n, Args a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(c);
    const std::string s = textOf(a[0]);
    // A NULL pattern returns the text unchanged. A NULL or absent replacement reads as empty,
    // which deletes each match.
    if (isNull(a[1]))
        return resultText(c, s);
    const std::regex re = compile(textOf(a[1]), optionalText(n, a, 5));
    const std::string format = replacementFormat(optionalText(n, a, 2));
    const int64_t position = optionalInteger(n, a, 3, 1);
    // Occurrence 0, the default, replaces every match; n replaces only the n-th, counted from the
    // start position.
    const int64_t occurrence = optionalInteger(n, a, 4, 0);
    if (position < 1)
        throw oraError(1428, std::to_string(position));
    if (occurrence < 0)
        throw oraError(1428, std::to_string(occurrence));
    const size_t from = byteAt(s, position);
    if (from == std::string::npos)
        return resultText(c, s);
    // Text before the start position is copied as it is and never matched.
    std::string out = s.substr(0, from);
    auto at = s.begin() + static_cast<long>(from);
    int64_t k = 0;
    for (Iterator it(at, s.end(), re); it != Iterator(); ++it) {
        ++k;
        if (occurrence != 0 && k != occurrence)
            continue;
        // The text between the previous match and this one is copied before the formatted
        // replacement; the tail after the last match is appended after the loop.
        out.append(at, (*it)[0].first);
        out += it->format(format);
        at = (*it)[0].second;
        if (occurrence != 0)
            break;
    }
    out.append(at, s.end());
    resultText(c, out);
}

} // namespace

void registerServerFunctions(sqlite3 *db)
{
    add<bitand_>(db, "BITAND", 2);
    add<remainder_>(db, "REMAINDER", 2);
    add<hextoraw>(db, "HEXTORAW", 1);
    add<rawtohex>(db, "RAWTOHEX", 1);
    add<toClob>(db, "TO_CLOB", 1);
    add<toClob>(db, "TO_NCLOB", 1);
    // QD_DUMP takes a variable argument count; dump itself accepts 2 to 5 arguments.
    add<dump>(db, "QD_DUMP", -1);
    add<numtodsinterval>(db, "NUMTODSINTERVAL", 2);
    // Each optional arity is registered separately, so a count outside the registered ones is
    // refused by SQLite before any body runs.
    for (int n : { 2, 3 })
        add<regexpLike>(db, "REGEXP_LIKE", n);
    for (int n = 2; n <= 6; ++n)
        add<regexpSubstr>(db, "REGEXP_SUBSTR", n);
    for (int n = 2; n <= 7; ++n)
        add<regexpInstr>(db, "REGEXP_INSTR", n);
    for (int n = 2; n <= 4; ++n)
        add<regexpCount>(db, "REGEXP_COUNT", n);
    for (int n = 2; n <= 6; ++n)
        add<regexpReplace>(db, "REGEXP_REPLACE", n);
}

} // namespace qdsi::sql
