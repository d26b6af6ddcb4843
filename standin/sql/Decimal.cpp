#include "sql/Decimal.h"

#include "sql/Dialect.h"
#include "sql/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qdsi::sql {

namespace {

// Magnitudes as digit strings (most significant first, no leading zeros).
int compareMagnitude(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void stripLeadingZeros(std::string &s)
{
    const size_t first = s.find_first_not_of('0');
    s.erase(0, first == std::string::npos ? s.size() : first);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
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
    x = a.digits + std::string(static_cast<size_t>(a.exponent - exponent), '0');
    y = b.digits + std::string(static_cast<size_t>(b.exponent - exponent), '0');
}

// Keeps a sum's operands within the digits that can reach a rounded result: a term more than
// 45 places below the other one's lowest digit that counts is cut to a single sticky digit.
Decimal trimmedBelow(const Decimal &d, int floorExponent)
{
    if (d.isZero() || d.exponent >= floorExponent)
        return d;
    const int drop = floorExponent - d.exponent;
    Decimal r = d;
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
    const uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    d.digits = m ? std::to_string(m) : std::string();
    return normalized(d);
}

Decimal Decimal::fromDouble(double v)
{
    if (v == 0 || !std::isfinite(v))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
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
            scale = std::min(scale * 10 + (text[i] - '0'), 100000LL);
        }
        if (minus)
            scale = -scale;
    }
    d.exponent = static_cast<int>(scale) - fraction;
    stripLeadingZeros(d.digits);
    return normalized(d);
}

std::string Decimal::text() const
{
    if (isZero())
        return "0";
    return digitsText(negative, digits, static_cast<int>(digits.size()) - 1 + exponent);
}

double Decimal::toDouble() const
{
    if (isZero())
        return 0;
    const std::string t = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    return std::strtod(t.c_str(), nullptr);
}

Decimal normalized(Decimal d, int significant)
{
    stripLeadingZeros(d.digits);
    if (d.digits.size() > static_cast<size_t>(significant)) {
        const size_t cut = d.digits.size() - static_cast<size_t>(significant);
        const bool up = d.digits[static_cast<size_t>(significant)] >= '5';
        d.digits.resize(static_cast<size_t>(significant));
        d.exponent += static_cast<int>(cut);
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
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent; // 10^top
    if (top > 125)
        throw oraError(1426);
    if (top < -130)
        return Decimal {};
    return d;
}

Decimal roundedToScale(Decimal d, int scale)
{
    const long long drop = -static_cast<long long>(scale) - d.exponent; // digits below the scale
    if (drop <= 0 || d.isZero())
        return d;
    if (drop > static_cast<long long>(d.digits.size()))
        return Decimal {};
    const size_t keep = d.digits.size() - static_cast<size_t>(drop);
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
    nb.negative = !b.negative;
    return add(a, nb);
}

Decimal multiply(const Decimal &a, const Decimal &b)
{
    if (a.isZero() || b.isZero())
        return {};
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
    r.exponent = a.exponent - extra - b.exponent - (rest.empty() ? 0 : 1);
    r.negative = a.negative != b.negative;
    // The sticky digit stands one place below the 42 computed ones, so it can only decide a
    // tie that the 41st digit does not.
    return normalized(r);
}

int compare(const Decimal &a, const Decimal &b)
{
    const Decimal d = subtract(a, b);
    return d.isZero() ? 0 : d.negative ? -1 : 1;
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
        if (!isExactNumber(v))
            return std::nullopt;
        return Decimal::fromText(numberToText(v));
    default: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return t ? Decimal::fromText(t) : std::nullopt;
    }
    }
}

void resultDecimal(sqlite3_context *c, const Decimal &d)
{
    if (d.isZero())
        return sqlite3_result_int64(c, 0);
    const int top = static_cast<int>(d.digits.size()) - 1 + d.exponent;
    if (d.exponent >= 0 && top < 18) {
        const int64_t m = std::strtoll(d.digits.c_str(), nullptr, 10);
        int64_t v = m;
        for (int i = 0; i < d.exponent; ++i)
            v *= 10;
        return sqlite3_result_int64(c, d.negative ? -v : v);
    }
    if (d.digits.size() <= 15)
        return sqlite3_result_double(c, d.toDouble());
    const std::string t = d.text();
    sqlite3_result_blob(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

} // namespace qdsi::sql
