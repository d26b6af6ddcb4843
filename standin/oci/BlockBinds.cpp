// PL/SQL blocks' binds in the caller's buffers: the value the block reads from an element and
// the value it assigned written back, in every character, number and date form a block takes.
#include "engine/ClientBuffer.h"
#include "engine/DateBytes.h"
#include "engine/OraErrors.h"
#include "oci/BufferValues.h"
#include "plsql/Value.h"
#include "sql/Dialect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qdsi::engine {

using plsql::Value;

namespace {

// The error for text that does not fit an element. writeText raises it when the text exceeds
// textRoom, before anything is written.
sql::OraError bufferTooSmall()
{
    return sql::OraError(
        6502, "ORA-06502: PL/SQL: numeric or value error: character string buffer too small");
}

// The error for a number that cannot be encoded or whose bytes do not fit the element.
// numberToBytes and writeBlockBind raise it.
sql::OraError numericOverflow()
{
    return sql::OraError(
        6502, "ORA-06502: PL/SQL: numeric or value error: number precision too large");
}

// The server's NUMBER format: an exponent byte (base 100) and up to 20 base-100 digits, each
// stored plus one (positive) or as 101 minus the digit with a closing 102 (negative); zero is
// the single byte 0x80.
Value numberFromBytes(const unsigned char *b, size_t n)
{
    // An empty element has no exponent byte, so it fails instead of reading as zero.
    if (n == 0)
        throw oraFail(1722);
    if (n == 1 && b[0] == 0x80)
        return Value::fromInteger(0);
    // The sign is the top bit of the exponent byte. Example: bytes 194, 2, 24 are positive with
    // exponent 1 and pairs 01 and 23, so the text is "0123" with the point after four digits,
    // giving 123.
    const bool positive = (b[0] & 0x80) != 0;
    const int exponent = positive ? b[0] - 193 : 62 - b[0];
    std::string digits;
    // At most 20 digit bytes follow the exponent byte. For a negative number, the closing 102 ends
    // the digits before that.
    for (size_t i = 1; i < n && i <= 20; ++i) {
        if (!positive && b[i] == 102)
            break;
        const int d = positive ? b[i] - 1 : 101 - b[i];
        if (d < 0 || d > 99)
            throw oraFail(1722);
        digits += static_cast<char>('0' + d / 10);
        digits += static_cast<char>('0' + d % 10);
    }
    // digits hold d1 d2 ... with the decimal point after (exponent + 1) pairs.
    const int point = (exponent + 1) * 2;
    // Example: bytes 62, 96, 102 are negative with exponent 0 and pair 05, giving point 2 and the
    // text "-05", which is -5. Bytes 192, 51 have exponent -1 and pair 50, giving point 0 and the
    // text "0.50".
    std::string text;
    if (point <= 0)
        text = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    else if (static_cast<size_t>(point) >= digits.size())
        text = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    else
        text = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(point);
    if (!positive)
        text = "-" + text;
    // Whole text of up to 18 characters, sign included, fits a long long. Longer or fractional
    // text goes through strtod, so digits past a double's precision are lost.
    if (text.find('.') == std::string::npos && text.size() <= 18)
        return Value::fromInteger(std::stoll(text));
    return Value::fromReal(std::strtod(text.c_str(), nullptr));
}

// Encodes a number; returns the bytes used (at most 21).
size_t numberToBytes(const Value &v, unsigned char *out)
{
    std::string digits; // decimal digits without sign or point
    int point = 0; // digits before the decimal point
    bool negative = false;
    if (v.kind == Value::Kind::Integer) {
        negative = v.integer < 0;
        // Unsigned negation keeps the most negative integer from overflowing.
        const uint64_t magnitude
            = negative ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        digits = std::to_string(magnitude);
        point = static_cast<int>(digits.size());
    } else {
        const double d = v.toReal();
        if (!std::isfinite(d))
            throw numericOverflow();
        char text[64];
        // %.14e gives 15 significant digits: the first one, then 14 after the point, which is
        // skipped. The exponent after 'e' plus one counts the digits before the point. Example:
        // 0.5 prints as "5.00000000000000e-01", so the digits are 5 and fourteen zeros, and point
        // is 0.
        std::snprintf(text, sizeof text, "%.14e", std::fabs(d));
        negative = d < 0;
        digits = std::string(1, text[0]) + std::string(text + 2, 14);
        point = std::atoi(std::strchr(text, 'e') + 1) + 1;
    }
    // Trailing zeros carry no value. Each leading zero removed moves the point one place left, so
    // point keeps counting from the first digit kept.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    while (!digits.empty() && digits.front() == '0') {
        digits.erase(0, 1);
        --point;
    }
    if (digits.empty()) {
        out[0] = 0x80;
        return 1;
    }
    if (point % 2 != 0) { // pairs are aligned on the decimal point
        digits.insert(digits.begin(), '0'); // a character: GCC 12 at -O3 warns falsely on "0"
        ++point;
    }
    // An odd count gets a trailing zero to complete the last pair. For 0.5, "5" becomes "50", with
    // exponent -1 and bytes 192, 51.
    if (digits.size() % 2 != 0)
        digits += '0';
    // Example: 123 gives "123" with point 3. Aligning makes it "0123" with point 4, so the
    // exponent is 1 and the bytes are 194, 2, 24.
    const int exponent = point / 2 - 1;
    if (exponent > 62 || exponent < -65)
        throw numericOverflow();
    size_t n = 1;
    out[0] = static_cast<unsigned char>(negative ? 62 - exponent : 193 + exponent);
    // n <= 20 caps the digit bytes at 20, so the total with the exponent byte stays within 21. A
    // negative number that has room gets the closing 102: -5 becomes 62, 96, 102.
    for (size_t i = 0; i < digits.size() && n <= 20; i += 2, ++n) {
        const int d = (digits[i] - '0') * 10 + (digits[i + 1] - '0');
        out[n] = static_cast<unsigned char>(negative ? 101 - d : d + 1);
    }
    if (negative && n <= 20)
        out[n++] = 102;
    return n;
}

void writeText(const ClientBuffer &b, size_t row, const std::string &text)
{
    // The room is checked first, so text that is too long leaves the element as it was.
    const size_t room = static_cast<size_t>(textRoom(b));
    if (text.size() > room)
        throw bufferTooSmall();
    char *p = static_cast<char *>(b.element(row));
    size_t written = text.size();
    switch (b.type) {
    case BufferType::NulChars:
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\0';
        break;
    case BufferType::CountedChars: {
        // Counted forms put the length first in host byte order and the text after it, with no
        // terminator.
        const auto n = static_cast<uint16_t>(text.size());
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + 2, text.data(), text.size());
        break;
    }
    case BufferType::LongCountedChars: {
        const auto n = static_cast<int32_t>(text.size());
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + 4, text.data(), text.size());
        break;
    }
    case BufferType::PaddedChars:
        // Fixed-length character: blank-padded to the buffer.
        std::memcpy(p, text.data(), text.size());
        std::memset(p + text.size(), ' ', room - text.size());
        written = room;
        break;
    default:
        std::memcpy(p, text.data(), text.size());
    }
    // The length slot reports the bytes written, blank padding included. It is capped at 65535
    // because the slot is 16 bits.
    if (uint16_t *len = b.lengthAt(row))
        *len = static_cast<uint16_t>(std::min<size_t>(written, 65535));
}

} // namespace

// Bytes of text the buffer holds at most.
int textRoom(const ClientBuffer &b)
{
    // A negative size counts as zero. The terminator or count prefix is taken off the room, which
    // never goes below zero.
    const int size = b.size > 0 ? b.size : 0;
    switch (b.type) {
    case BufferType::NulChars:
        return std::max(size - 1, 0); // the terminating NUL
    case BufferType::CountedChars:
        return std::max(size - 2, 0);
    case BufferType::LongCountedChars:
        return std::max(size - 4, 0);
    default:
        return size;
    }
}

Value readBlockBind(const ClientBuffer &b, size_t row)
{
    const int16_t *ind = b.indicatorAt(row);
    // An indicator of -1, or no data pointer, reads as NULL without touching the element.
    if ((ind && *ind == -1) || !b.data)
        return Value::null();
    const char *p = static_cast<const char *>(b.element(row));
    const uint16_t *alen = b.lengthAt(row);
    const size_t size = b.size > 0 ? static_cast<size_t>(b.size) : 0;
    switch (b.type) {
    case BufferType::Integer:
    case BufferType::Unsigned:
        return Value::fromInteger(oci::readWhole(p, b.size, b.type == BufferType::Unsigned));
    case BufferType::Float:
        if (size == 4)
            return Value::fromReal(*reinterpret_cast<const float *>(p));
        if (size == 8)
            return Value::fromReal(*reinterpret_cast<const double *>(p));
        break;
    case BufferType::NulChars: {
        // Reads up to the first NUL, within the actual length when the client gave one, and never
        // past the buffer size.
        const size_t limit = alen ? std::min<size_t>(*alen, size) : size;
        return Value::fromText(std::string(p, strnlen(p, limit)));
    }
    case BufferType::Chars:
    case BufferType::PaddedChars:
    case BufferType::LongChars:
        // Takes the actual length capped at the buffer size, or the whole buffer, padding
        // included, when there is no length slot.
        return Value::fromText(std::string(p, alen ? std::min<size_t>(*alen, size) : size));
    case BufferType::CountedChars:
        if (size >= 2)
            return Value::fromText(std::string(
                p + 2, std::min<size_t>(*reinterpret_cast<const uint16_t *>(p), size - 2)));
        break;
    case BufferType::LongCountedChars:
        if (size >= 4) {
            int32_t n;
            std::memcpy(&n, p, sizeof n);
            // A count of zero or less reads as empty text. A larger count is clamped to the buffer
            // after the prefix.
            return Value::fromText(
                std::string(p + 4, std::min<size_t>(n > 0 ? static_cast<size_t>(n) : 0, size - 4)));
        }
        break;
    case BufferType::Date:
        if (size >= 7)
            return Value::fromDate(dateFromBytes(reinterpret_cast<const unsigned char *>(p)));
        break;
    case BufferType::Number:
        // Reads up to 22 bytes, or the actual length when the client gave one.
        return numberFromBytes(reinterpret_cast<const unsigned char *>(p),
            std::min<size_t>(alen ? *alen : size, std::min<size_t>(size, 22)));
    case BufferType::VarNumber:
        if (size >= 2)
            return numberFromBytes(reinterpret_cast<const unsigned char *>(p) + 1,
                std::min<size_t>(static_cast<unsigned char>(p[0]), std::min<size_t>(size - 1, 21)));
        break;
    default:
        break;
    }
    // Types not handled above end here with ORA-03001, as do float, date and counted elements too
    // small for their form.
    throw oraFail(3001);
}

// Writes an assigned out value into element `row` of the client's buffer.
void writeBlockBind(
    const ClientBuffer &b, size_t row, const Value &v, const std::string &dateFormat)
{
    // Without a data pointer, neither the value nor the indicator is written.
    if (!b.data)
        return;
    int16_t *ind = b.indicatorAt(row);
    // NULL sets the indicator to -1 and the length to 0, and leaves the element's bytes as they
    // were.
    if (v.isNull()) {
        if (ind)
            *ind = -1;
        if (uint16_t *len = b.lengthAt(row))
            *len = 0;
        return;
    }
    switch (b.type) {
    case BufferType::Integer:
    case BufferType::Unsigned:
        if (b.type == BufferType::Unsigned && b.size == 8)
            throw oraFail(3001);
        // writeWhole reports a value that does not fit the element's width, and that becomes the
        // overflow error.
        if (!oci::writeWhole(v.toInteger(), b.element(row), b.size, b.type == BufferType::Unsigned))
            throw numericOverflow();
        if (uint16_t *len = b.lengthAt(row))
            *len = static_cast<uint16_t>(b.size);
        break;
    case BufferType::Float:
        if (b.size == 8)
            *static_cast<double *>(b.element(row)) = v.toReal();
        else if (b.size == 4)
            *static_cast<float *>(b.element(row)) = static_cast<float>(v.toReal());
        else
            throw oraFail(3001);
        if (uint16_t *len = b.lengthAt(row))
            *len = static_cast<uint16_t>(b.size);
        break;
    case BufferType::Number:
    case BufferType::VarNumber: {
        unsigned char bytes[22];
        // A value that is not a number, such as text, is converted with toReal before it is
        // encoded.
        const size_t n = numberToBytes(v.isNumber() ? v : Value::fromReal(v.toReal()), bytes);
        const size_t prefix = b.type == BufferType::VarNumber ? 1 : 0;
        // A VarNumber needs one byte more for its length prefix. If the bytes do not fit, the call
        // fails before the element is touched.
        if (static_cast<size_t>(std::max(b.size, 0)) < n + prefix)
            throw numericOverflow();
        auto *p = static_cast<unsigned char *>(b.element(row));
        if (prefix)
            p[0] = static_cast<unsigned char>(n);
        std::memcpy(p + prefix, bytes, n);
        if (uint16_t *len = b.lengthAt(row))
            *len = static_cast<uint16_t>(n + prefix);
        break;
    }
    case BufferType::Date:
        // Only a Date value is written, and a failure in dateToBytes raises the same ORA-01861.
        if (b.size < 7 || v.kind != Value::Kind::Date
            || !dateToBytes(v.text, static_cast<unsigned char *>(b.element(row))))
            throw oraFail(1861);
        if (uint16_t *len = b.lengthAt(row))
            *len = 7;
        break;
    default:
        // A date given to a character buffer reads as the session shows dates.
        writeText(
            b, row, v.kind == Value::Kind::Date ? sql::formatDate(v.text, dateFormat) : v.toText());
    }
    // The indicator is set to 0 only after a successful write, so a thrown error leaves it as it
    // was.
    if (ind)
        *ind = 0;
}

} // namespace qdsi::engine
