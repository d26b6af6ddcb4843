#pragma once

// NUMBER arithmetic in decimal: sign, a coefficient of decimal digits and a power of ten, so
// 0.1 + 0.2 is 0.3 and a 38-digit integer plus one keeps every digit. Results are rounded to
// the server's 40 significant digits. A value enters from SQLite as an integer, a double read
// at the 15 digits it stands for, a long number's BLOB of text or numeric text, and leaves as
// the narrowest of those that holds it whole.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdsi::sql {

struct Decimal {
    bool negative = false;
    std::string digits; // coefficient, most significant first, no leading zeros; empty = 0
    int exponent = 0; // value = coefficient * 10^exponent

    bool isZero() const { return digits.empty(); }
    static Decimal fromInteger(int64_t v);
    static Decimal fromDouble(double v); // at 15 significant digits
    // Plain or scientific decimal text ("-1.5", ".25", "1E+20"); nullopt when it is none.
    static std::optional<Decimal> fromText(std::string_view text);
    // The server's text of the number.
    std::string text() const;
    double toDouble() const;
};

Decimal add(const Decimal &a, const Decimal &b);
Decimal subtract(const Decimal &a, const Decimal &b);
Decimal multiply(const Decimal &a, const Decimal &b);
// Throws ORA-01476 for a zero divisor.
Decimal divide(const Decimal &a, const Decimal &b);
int compare(const Decimal &a, const Decimal &b);
// Rounded to at most `significant` digits, trailing zeros dropped; ORA-01426 past the
// server's range, zero below it.
Decimal normalized(Decimal d, int significant = 40);
// Rounded half away from zero to `scale` digits after the point (before it when negative).
Decimal roundedToScale(Decimal d, int scale);
// Cut toward zero to `scale` digits after the point (before it when negative).
Decimal truncatedToScale(Decimal d, int scale);
// The nearest whole number below (floor) or above (ceiling).
Decimal floorOf(const Decimal &d);
Decimal ceilingOf(const Decimal &d);
// a - b * trunc(a / b), the server's MOD (a itself for a zero b).
Decimal remainderOf(const Decimal &a, const Decimal &b);
// Whether a value fits NUMBER(precision, scale) once rounded to the scale.
bool fitsNumberType(const Decimal &rounded, int precision, int scale);

// Bytes that order as the number does under memcmp, so SQLite's BLOB comparison sorts and
// compares long numbers among the others exactly (sign, power of ten, digits).
std::string orderKey(const Decimal &d);

// A numeric SQLite value as a decimal; nullopt for null or text that is no number.
std::optional<Decimal> decimalOf(sqlite3_value *v);
// The order of two non-null SQLite values as the server's: numbers (integers, doubles, long
// numbers' BLOBs) by their exact value and before text, text by its bytes, other BLOBs last.
int compareValues(sqlite3_value *a, sqlite3_value *b);
// The order key of a number (orderKey's bytes; the infinities and NaN of a double around and
// above them), nullopt for any other value.
std::optional<std::string> numberOrderKey(sqlite3_value *v);
// Sets the narrowest SQLite value that keeps every digit: an integer below 10^18, a double
// for up to 15 significant digits, else the BLOB of the server's text (exactNumberText's).
void resultDecimal(sqlite3_context *c, const Decimal &d);

// The same narrowest value bound to a statement's parameter.
void bindDecimal(sqlite3_stmt *st, int index, const Decimal &d);

} // namespace qdsi::sql
