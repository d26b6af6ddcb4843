/*
 * Builds interpreter values and converts between them. The constructors normalize as they build: a
 * whole number that fits becomes Integer, any other number keeps an exact Decimal next to its
 * nearest double, and empty text or date text becomes Null. The to* conversions read these forms
 * back, parse text strictly through parseNumber, and throw valueError where PL/SQL raises a
 * conversion error. copyValue and the index-table keys build on the same conversions.
 */
#include "plsql/Value.h"

#include "plsql/PlsqlError.h"
#include "sql/Dialect.h"

#include <cmath>
#include <cstdlib>

namespace qdsi::plsql {

Value Value::fromInteger(int64_t v)
{
    Value r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
}

Value Value::fromReal(double v)
{
    if (!std::isfinite(v))
        throw valueError("numeric overflow");
    // A whole double below 9e18 fits int64, so 42.0 becomes Integer 42, while 42.5 or 1e19 is kept
    // as a Decimal.
    if (v == std::floor(v) && std::fabs(v) < 9.0e18)
        return fromInteger(int64_t(v));
    return fromDecimal(sql::Decimal::fromDouble(v));
}

Value Value::fromDecimal(const sql::Decimal &d)
{
    // Whole and below 10^18: an integer.
    if (d.exponent >= 0 && static_cast<int>(d.digits.size()) + d.exponent <= 18) {
        // The digits are read as a mantissa and multiplied by ten once per exponent step, so
        // digits "12" with exponent 3 give 12000. The 18-digit bound keeps this within int64, and
        // empty digits read as zero.
        int64_t m = d.digits.empty() ? 0 : std::strtoll(d.digits.c_str(), nullptr, 10);
        for (int i = 0; i < d.exponent; ++i)
            m *= 10;
        return fromInteger(d.negative ? -m : m);
    }
    Value r;
    r.kind = Kind::Real;
    r.decimal = d;
    r.real = d.toDouble();
    return r;
}
Value Value::fromText(std::string v)
{
    // Empty text is Null, as in SQL.
    if (v.empty())
        return {};
    Value r;
    r.kind = Kind::Text;
    r.text = std::move(v);
    return r;
}

Value Value::fromDate(std::string iso)
{
    if (iso.empty())
        return {};
    Value r;
    r.kind = Kind::Date;
    r.text = std::move(iso);
    return r;
}

Value Value::fromBoolean(bool v)
{
    Value r;
    r.kind = Kind::Boolean;
    r.boolean = v;
    return r;
}

static double parseNumber(const std::string &text)
{
    size_t b = 0, e = text.size();
    // Surrounding blanks are trimmed first, so " 12 " reads as 12. Blank-only text fails because
    // plain requires a non-empty string.
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    const std::string t = text.substr(b, e - b);
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also takes "inf", "nan" and hex; Oracle's to_number does not.
    const bool plain = !t.empty() && t.find_first_not_of("0123456789.+-eE") == std::string::npos;
    // end must reach the end of the trimmed text, so "1.2.3" fails even though strtod reads its
    // prefix 1.2.
    if (!plain || end != t.c_str() + t.size())
        throw valueError("character to number conversion error");
    return v;
}

double Value::toReal() const
{
    switch (kind) {
    case Kind::Integer:
        return double(integer);
    case Kind::Real:
        return real;
    case Kind::Text:
        return parseNumber(text);
    case Kind::Null:
        // Null reads as 0 here, while Date, Boolean and composite kinds throw.
        return 0;
    default:
        throw valueError("character to number conversion error");
    }
}

sql::Decimal Value::toDecimal() const
{
    switch (kind) {
    case Kind::Integer:
        return sql::Decimal::fromInteger(integer);
    case Kind::Real:
        return decimal;
    case Kind::Text: {
        // The result is discarded; only the check matters, and Decimal::fromText then supplies the
        // exact value.
        parseNumber(text); // the server's conversion error for text that is no number
        if (const auto d = sql::Decimal::fromText(text))
            return *d;
        throw valueError("character to number conversion error");
    }
    case Kind::Null:
        return {};
    default:
        throw valueError("character to number conversion error");
    }
}

int64_t Value::toInteger() const
{
    if (kind == Kind::Integer)
        return integer;
    if (kind == Kind::Real) {
        const sql::Decimal r = sql::roundedToScale(decimal, 0);
        // Digit count plus exponent gives the number of whole digits, so the result is refused
        // beyond 18.
        if (static_cast<int>(r.digits.size()) + r.exponent > 18)
            throw valueError("number precision too large");
        return fromDecimal(r).integer;
    }
    // Text and Null go through the double and std::round, which rounds halves away from zero (2.5
    // to 3). The 9.2e18 bound stays below the int64 limit.
    const double v = std::round(toReal());
    if (!(std::fabs(v) < 9.2e18))
        throw valueError("number precision too large");
    return int64_t(v);
}

std::string Value::toText() const
{
    switch (kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return sql::numberToText(integer);
    case Kind::Real:
        return decimal.text();
    case Kind::Text:
    case Kind::Date:
        return text;
    case Kind::Boolean:
    case Kind::Record:
    case Kind::Table:
    case Kind::Cursor:
        break;
    }
    // Boolean, Record, Table and Cursor have no text form, so they fall out of the switch to this
    // error.
    throw valueError("character string conversion error");
}

bool Value::toBoolean() const
{
    if (kind == Kind::Boolean)
        return boolean;
    throw valueError("expression is of wrong type");
}

double binaryOperand(const Value &v)
{
    const sql::Decimal d = v.toDecimal();
    // A double keeps about 15 significant digits, so a longer decimal is refused rather than cut.
    if (d.digits.size() > 15)
        throw plsqlError(3001, "NUMBER of more than 15 digits here");
    return d.toDouble();
}

Value copyValue(const Value &v)
{
    Value c = v;
    // c = v only copies the shared pointers, so fresh containers with recursively copied elements
    // keep changes to the copy from reaching the original.
    if (v.record) {
        c.record = std::make_shared<Record>();
        for (const auto &[name, field] : *v.record)
            c.record->emplace_back(name, copyValue(field));
    }
    if (v.table) {
        c.table = std::make_shared<IndexTable>();
        // The key kind is carried over so the copy keys values the same way.
        c.table->textKeys = v.table->textKeys;
        for (const auto &[k, e] : *v.table)
            c.table->emplace(k, copyValue(e));
    }
    return c;
}

Value TableKey::value() const
{
    return isText ? Value::fromText(text) : Value::fromInteger(number);
}

TableKey IndexTable::keyOf(const Value &v) const
{
    // A text-keyed table turns any value into its text, and a number-keyed table rounds it through
    // toInteger.
    return textKeys ? TableKey(v.toText()) : TableKey(v.toInteger());
}

} // namespace qdsi::plsql
