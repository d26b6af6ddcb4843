/*
 * Implements signed decimal arithmetic on a coefficient held as a string of decimal digits and a
 * power-of-ten exponent, and connects it to SQLite values. Values enter through fromInteger,
 * fromDouble, fromText or decimalOf. add, subtract, multiply and divide work on digit strings, and
 * each result passes through normalized, which rounds half-up, moves trailing zeros into the
 * exponent and enforces the magnitude range. Rounding, truncation, floor, ceiling and remainder
 * are built from those operations. orderKey maps a value to bytes whose plain byte order matches
 * numeric order, which compareValues uses for mixed numbers, while resultDecimal and bindDecimal
 * return a value to SQLite as an integer, a double or a text BLOB depending on its size.
 */
#include "sql/Decimal.h"

#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qdsi::sql {

namespace {

// Magnitudes as digit strings (most significant first, no leading zeros).
int compareMagnitude(const std::string &a, const std::string &b)
{
    // With no leading zeros, a longer string is the larger magnitude and equal lengths compare as
    // text; the empty string (zero) is below everything.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void stripLeadingZeros(std::string &s)
{
    // An all-zero string becomes empty, the zero coefficient: "0042" gives "42" and "000" gives
    // "".
    const size_t first = s.find_first_not_of('0');
    s.erase(0, first == std::string::npos ? s.size() : first);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    // Digits are walked from the least significant end and the loop runs on while a carry is left:
    // "95" + "7" builds "201", which reverses to "102".
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        out += static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

// a - b for a >= b.
std::string subtractMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    out.reserve(a.size());
    int borrow = 0;
    // The caller must ensure a >= b, or a borrow is left unaccounted: "100" - "1" builds "990",
    // which reverses to "099" and is stripped to "99".
    for (size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size())
            d -= b[b.size() - 1 - i] - '0';
        borrow = d < 0;
        out += static_cast<char>('0' + (d + 10) % 10);
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

// Both coefficients at the smaller exponent.
void align(const Decimal &a, const Decimal &b, std::string &x, std::string &y, int &exponent)
{
    exponent = std::min(a.exponent, b.exponent);
    // The operand with the higher exponent gets zeros appended: 1.5 ("15", -1) and 20 ("2", 1)
    // become "15" and "200" at exponent -1.
    x = a.digits + std::string(static_cast<size_t>(a.exponent - exponent), '0');
    y = b.digits + std::string(static_cast<size_t>(b.exponent - exponent), '0');
}

// Keeps a sum's operands within the digits that can reach a rounded result: a term more than
// 45 places below the other one's lowest digit that counts is cut to a single sticky digit.
Decimal trimmedBelow(const Decimal &d, int floorExponent)
{
    if (d.isZero() || d.exponent >= floorExponent)
        return d;
    // Example: "123456" at exponent -10 with floor -7 drops 3 digits, keeps "123", sees a nonzero
    // "456" and becomes "1231" at -8.
    const int drop = floorExponent - d.exponent;
    Decimal r = d;
    // A term lying entirely below the floor shrinks to a 1 just under it, so 1 + 1e-100 aligns 47
    // digits rather than 101.
    if (drop >= static_cast<int>(d.digits.size())) {
        r.digits = "1";
        r.exponent = floorExponent - 1;
        return r;
    }
    r.digits = d.digits.substr(0, d.digits.size() - static_cast<size_t>(drop));
    if (d.digits.find_first_not_of('0', r.digits.size()) != std::string::npos)
        r.digits += '1'; // keeps a discarded remainder visible to the rounding
    else
        r.digits += '0';
    r.exponent = floorExponent - 1;
    stripLeadingZeros(r.digits);
    return r;
}

} // namespace

Decimal Decimal::fromInteger(int64_t v)
{
    Decimal d;
    d.negative = v < 0;
    // Negating in unsigned arithmetic avoids overflow for the most negative int64.
    const uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    d.digits = m ? std::to_string(m) : std::string();
    return normalized(d);
}

Decimal Decimal::fromDouble(double v)
{
    if (v == 0 || !std::isfinite(v))
        return {};
    char buf[64];
    // Fifteen significant digits: 0.1 prints as 1.00000000000000e-01, which fromText reads as
    // "100000000000000" at exponent -15 and normalized reduces to "1" at -1.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    // A finite value always prints at least one digit, so the parse cannot come back empty here.
    return *fromText(buf);
}

std::optional<Decimal> Decimal::fromText(std::string_view text)
{
    size_t i = 0, e = text.size();
    while (i < e && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    while (e > i && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    Decimal d;
    if (i < e && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    bool any = false, point = false;
    int fraction = 0;
    // A second point or any other character ends the mantissa, and whatever is left must be an
    // exponent; "5." and ".5" are accepted, "." alone is rejected.
    for (; i < e; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            any = true;
            d.digits += c;
            fraction += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    long long scale = 0;
    if (i < e) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        ++i;
        bool minus = false;
        if (i < e && (text[i] == '-' || text[i] == '+'))
            minus = text[i++] == '-';
        if (i == e)
            return std::nullopt;
        for (; i < e; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            // The clamp keeps scale * 10 from overflowing, and an exponent that large always ends
            // outside the range normalized accepts, which then raises an error or gives zero.
            scale = std::min(scale * 10 + (text[i] - '0'), 100000LL);
        }
        if (minus)
            scale = -scale;
    }
    // Example: "-1.50e2" gives digits "150", fraction 2 and scale 2, so exponent 0, which
    // normalizes to "15" at 1, meaning -150.
    d.exponent = static_cast<int>(scale) - fraction;
    stripLeadingZeros(d.digits);
    return normalized(d);
}

std::string Decimal::text() const
{
    if (isZero())
        return "0";
    // digitsText receives the power of the leading digit: 1500 is "15" at exponent 2, so 3.
    return digitsText(negative, digits, static_cast<int>(digits.size()) - 1 + exponent);
}

double Decimal::toDouble() const
{
    if (isZero())
        return 0;
    const std::string t = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    return std::strtod(t.c_str(), nullptr);
}

// Rounds half-up by looking only at the first dropped digit: "123456" at significant 4 keeps
// "1234", sees '5' and gives "1235" with the exponent raised by 2.
Decimal normalized(Decimal d, int significant)
{
    stripLeadingZeros(d.digits);
    if (d.digits.size() > static_cast<size_t>(significant)) {
        const size_t cut = d.digits.size() - static_cast<size_t>(significant);
        const bool up = d.digits[static_cast<size_t>(significant)] >= '5';
        d.digits.resize(static_cast<size_t>(significant));
        d.exponent += static_cast<int>(cut);
        // The carry can lengthen the coefficient, as "999" becoming "1000"; the loop below moves
        // those trailing zeros into the exponent.
        if (up)
            d.digits = addMagnitude(d.digits, "1");
    }
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.digits.empty()) {
        d = Decimal {};
        return d;
    }
    // A leading power above 125 is an error, while one below -130 underflows quietly to zero.
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent; // 10^top
    if (top > 125)
        throw oraError(1426);
    if (top < -130)
        return Decimal {};
    return d;
}

Decimal roundedToScale(Decimal d, int scale)
{
    // Example: 1.2345 is "12345" at -4, so scale 2 gives drop 2, keeps "123", and the dropped '4'
    // leaves 1.23.
    const long long drop = -static_cast<long long>(scale) - d.exponent; // digits below the scale
    if (drop <= 0 || d.isZero())
        return d;
    // When even the first dropped position lies above every digit, the value is below half a unit
    // and rounds to zero.
    if (drop > static_cast<long long>(d.digits.size()))
        return Decimal {};
    const size_t keep = d.digits.size() - static_cast<size_t>(drop);
    // With drop equal to the length, keep is 0: 0.6 at scale 0 checks '6', empties the digits and
    // adds 1 to "0", giving 1.
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    d.exponent += static_cast<int>(drop);
    if (up)
        d.digits = addMagnitude(d.digits.empty() ? "0" : d.digits, "1");
    return normalized(d);
}

bool fitsNumberType(const Decimal &rounded, int precision, int scale)
{
    if (rounded.isZero())
        return true;
    // Digits before the point, against the precision less the scale.
    const long long whole = static_cast<long long>(rounded.digits.size()) + rounded.exponent;
    return whole <= static_cast<long long>(precision) - scale;
}

Decimal add(const Decimal &a0, const Decimal &b0)
{
    if (a0.isZero())
        return b0;
    if (b0.isZero())
        return a0;
    // Digits far below the larger operand's 40 significant ones only matter for rounding.
    const int topA = static_cast<int>(a0.digits.size()) - 1 + a0.exponent;
    const int topB = static_cast<int>(b0.digits.size()) - 1 + b0.exponent;
    // Bounding both operands 45 places below the higher leading digit keeps the aligned strings
    // short however far apart the exponents are.
    const int floorExponent = std::max(topA, topB) - 45;
    const Decimal a = trimmedBelow(a0, floorExponent), b = trimmedBelow(b0, floorExponent);
    std::string x, y;
    Decimal r;
    align(a, b, x, y, r.exponent);
    stripLeadingZeros(x), stripLeadingZeros(y);
    if (a.negative == b.negative) {
        r.digits = addMagnitude(x, y);
        r.negative = a.negative;
    } else if (compareMagnitude(x, y) >= 0) {
        r.digits = subtractMagnitude(x, y);
        r.negative = a.negative;
    } else {
        r.digits = subtractMagnitude(y, x);
        r.negative = b.negative;
    }
    return normalized(r);
}

Decimal subtract(const Decimal &a, const Decimal &b)
{
    Decimal nb = b;
    // Subtraction is addition of a sign-flipped copy, so both share one rounding path.
    nb.negative = !b.negative;
    return add(a, nb);
}

Decimal multiply(const Decimal &a, const Decimal &b)
{
    if (a.isZero() || b.isZero())
        return {};
    // Products land one slot to the right, leaving acc[0] for the final carry: 12 × 34 accumulates
    // [0,3,10,8], carries to [0,4,0,8] and reads "0408", normalized to 408.
    std::vector<int> acc(a.digits.size() + b.digits.size(), 0);
    for (size_t i = 0; i < a.digits.size(); ++i)
        for (size_t j = 0; j < b.digits.size(); ++j)
            acc[i + j + 1] += (a.digits[i] - '0') * (b.digits[j] - '0');
    for (size_t k = acc.size() - 1; k > 0; --k) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    Decimal r;
    for (int d : acc)
        r.digits += static_cast<char>('0' + d);
    r.negative = a.negative != b.negative;
    r.exponent = a.exponent + b.exponent;
    return normalized(r);
}

Decimal divide(const Decimal &a, const Decimal &b)
{
    if (b.isZero())
        throw oraError(1476);
    if (a.isZero())
        return {};
    // Long division of a's coefficient, extended with zeros, to 42 quotient digits.
    const int extra
        = std::max(0, 42 + static_cast<int>(b.digits.size()) - static_cast<int>(a.digits.size()));
    const std::string dividend = a.digits + std::string(static_cast<size_t>(extra), '0');
    std::string quotient, rest;
    for (char c : dividend) {
        rest += c;
        stripLeadingZeros(rest);
        int q = 0;
        // Each quotient digit comes from repeated subtraction, at most nine times, because rest
        // stayed below b before the digit was appended.
        while (compareMagnitude(rest, b.digits) >= 0) {
            rest = subtractMagnitude(rest, b.digits);
            ++q;
        }
        quotient += static_cast<char>('0' + q);
    }
    Decimal r;
    r.digits = quotient;
    stripLeadingZeros(r.digits);
    if (!rest.empty())
        r.digits += '1'; // a remainder rounds like a tail of digits beyond the kept ones
    // a/b is quotient × 10^(ea - extra - eb); an appended sticky digit shifts the coefficient one
    // place, hence the extra -1. For 1/3, 42 threes plus '1' give exponent -43.
    r.exponent = a.exponent - extra - b.exponent - (rest.empty() ? 0 : 1);
    r.negative = a.negative != b.negative;
    // The sticky digit stands one place below the 42 computed ones, so it can only decide a
    // tie that the 41st digit does not.
    return normalized(r);
}

int compare(const Decimal &a, const Decimal &b)
{
    const int signA = a.isZero() ? 0 : a.negative ? -1 : 1;
    const int signB = b.isZero() ? 0 : b.negative ? -1 : 1;
    if (signA != signB || signA == 0)
        return signA < signB ? -1 : signA > signB ? 1 : 0;
    // Same sign: the magnitude with the higher leading power of ten is larger, then the
    // digits decide (no trailing zeros, so a prefix is the smaller).
    const int topA = static_cast<int>(a.digits.size()) - 1 + a.exponent;
    const int topB = static_cast<int>(b.digits.size()) - 1 + b.exponent;
    // Example: 1.2 against 1.23 has equal leading powers, and "12" is a prefix of "123", so it
    // compares as smaller.
    int magnitude = topA != topB ? (topA < topB ? -1 : 1) : a.digits.compare(b.digits);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return signA * magnitude;
}

Decimal truncatedToScale(Decimal d, int scale)
{
    const long long drop = -static_cast<long long>(scale) - d.exponent;
    if (drop <= 0 || d.isZero())
        return d;
    // Unlike rounding, truncation never carries, so dropping every digit simply gives zero.
    if (drop >= static_cast<long long>(d.digits.size()))
        return Decimal {};
    d.digits.resize(d.digits.size() - static_cast<size_t>(drop));
    d.exponent += static_cast<int>(drop);
    return normalized(d);
}

Decimal floorOf(const Decimal &d)
{
    const Decimal t = truncatedToScale(d, 0);
    // -2.7 truncates to -2, which differs, so the result is -3; 2.7 stays at 2.
    return d.negative && compare(t, d) != 0 ? subtract(t, Decimal::fromInteger(1)) : t;
}

Decimal ceilingOf(const Decimal &d)
{
    const Decimal t = truncatedToScale(d, 0);
    // 2.7 truncates to 2 and becomes 3; -2.7 stays at -2.
    return !d.negative && compare(t, d) != 0 ? add(t, Decimal::fromInteger(1)) : t;
}

Decimal remainderOf(const Decimal &a, const Decimal &b)
{
    if (b.isZero())
        return a;
    // The quotient's whole part, exact while it has at most 40 digits (a longer one leaves
    // nothing of a 40-digit a anyway).
    const Decimal q = truncatedToScale(divide(a, b), 0);
    return subtract(a, multiply(b, q));
}

std::string orderKey(const Decimal &d)
{
    // Lead bytes order -infinity (0x00), negatives (0x01), zero (0x02), positives (0x03),
    // +infinity (0x04) and NaN (0x05).
    if (d.isZero())
        return std::string(1, '\x02');
    // Negative numbers first, larger magnitudes earlier: the power and the digits inverted,
    // and a closing byte above every digit so that -1.2 sorts after -1.23.
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent;
    // The leading power stays within -130..125, so the offset value always fits the two big-endian
    // bytes.
    const int power = d.negative ? 0x8000 - top : 0x8000 + top;
    std::string k;
    k.reserve(d.digits.size() + 4);
    k += d.negative ? '\x01' : '\x03';
    k += static_cast<char>((power >> 8) & 0xFF);
    k += static_cast<char>(power & 0xFF);
    for (char c : d.digits)
        k += d.negative ? static_cast<char>('9' - c + '0') : c;
    if (d.negative)
        k += '\xFF';
    return k;
}

std::optional<Decimal> decimalOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Decimal::fromInteger(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return Decimal::fromDouble(sqlite3_value_double(v));
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_BLOB:
        // A BLOB counts as a number only when isExactNumber accepts it; text that does not parse
        // yields no value.
        if (!isExactNumber(v))
            return std::nullopt;
        return Decimal::fromText(numberToText(v));
    default: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return t ? Decimal::fromText(t) : std::nullopt;
    }
    }
}

namespace {

bool isNumberValue(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT || isExactNumber(v);
}

// SQLite's classes of values in its own order: numbers, text, BLOBs.
int valueClass(sqlite3_value *v)
{
    // NULL is neither number nor text, so it falls into the BLOB class.
    return isNumberValue(v) ? 0 : sqlite3_value_type(v) == SQLITE_TEXT ? 1 : 2;
}

} // namespace

int compareValues(sqlite3_value *a, sqlite3_value *b)
{
    const int ca = valueClass(a), cb = valueClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == 0) {
        // Only two integers skip the keys; every other numeric pair goes through order keys, so 1
        // and 1.0 compare equal.
        if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
            const int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const std::string x = *numberOrderKey(a), y = *numberOrderKey(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const auto *x = static_cast<const unsigned char *>(
        ca == 1 ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a));
    const auto *y = static_cast<const unsigned char *>(
        ca == 1 ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b));
    // The byte counts are read after the text or blob pointer, as SQLite requires, and the length
    // check keeps memcmp away from empty values.
    const int nx = sqlite3_value_bytes(a), ny = sqlite3_value_bytes(b);
    const int c = nx && ny ? std::memcmp(x, y, static_cast<size_t>(std::min(nx, ny))) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return nx < ny ? -1 : nx > ny ? 1 : 0;
}

std::optional<std::string> numberOrderKey(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return orderKey(Decimal::fromInteger(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (std::isnan(d))
            return std::string(1, '\x05'); // the server sorts NaN above every number
        if (std::isinf(d))
            return std::string(1, d > 0 ? '\x04' : '\x00');
        return orderKey(Decimal::fromDouble(d));
    }
    case SQLITE_BLOB:
        if (!isExactNumber(v))
            return std::nullopt;
        if (const auto d = Decimal::fromText(numberToText(v)))
            return orderKey(*d);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void resultDecimal(sqlite3_context *c, const Decimal &d)
{
    if (d.isZero())
        return sqlite3_result_int64(c, 0);
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent;
    // An integral value whose leading power is below 18 stays under 10^18 and fits int64: "15" at
    // exponent 2 becomes 1500.
    if (d.exponent >= 0 && top < 18) {
        const int64_t m = std::strtoll(d.digits.c_str(), nullptr, 10);
        int64_t v = m;
        for (int i = 0; i < d.exponent; ++i)
            v *= 10;
        return sqlite3_result_int64(c, d.negative ? -v : v);
    }
    // Up to 15 significant digits survive the trip through a double; longer coefficients are
    // returned as their text.
    if (d.digits.size() <= 15)
        return sqlite3_result_double(c, d.toDouble());
    const std::string t = d.text();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since t is destroyed when the function
    // returns.
    sqlite3_result_blob(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

void bindDecimal(sqlite3_stmt *st, int index, const Decimal &d)
{
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent;
    if (d.isZero() || (d.exponent >= 0 && top < 18)) {
        int64_t v = d.isZero() ? 0 : std::strtoll(d.digits.c_str(), nullptr, 10);
        // Zero is handled by the same branch as small integers, so the scaling loop stops as soon
        // as v is 0.
        for (int i = 0; i < d.exponent && v; ++i)
            v *= 10;
        sqlite3_bind_int64(st, index, d.negative ? -v : v);
    } else if (d.digits.size() <= 15) {
        sqlite3_bind_double(st, index, d.toDouble());
    } else {
        const std::string t = d.text();
        sqlite3_bind_blob(st, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
}

} // namespace qdsi::sql
