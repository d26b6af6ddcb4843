// Date-time descriptors: construct, read the parts, text conversions with a format model, assign,
// and their use in binds and defines. Values are stored in the schema as text (see storedText),
// nanoseconds included, so fractions survive a round trip through a table.
#include "Export.h"
#include "engine/OraErrors.h"
#include "oci/BufferValues.h"
#include "oci/DateTimeDescriptor.h"
#include "sql/DateFormat.h"
#include "sql/Lexer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string_view>

using namespace qdsi;
using namespace qdsi::oci;
using engine::oraFail;

namespace qdsi::oci {

Handle *newDateTime(ub4 descriptorType)
{
    return new DateTimeDescriptor(descriptorType);
}

DateTimeDescriptor *dateTimeOf(const void *pointer)
{
    // A descriptor of any of the three timestamp types is accepted, and the first match is
    // returned.
    for (ub4 type : { OCI_DTYPE_TIMESTAMP, OCI_DTYPE_TIMESTAMP_TZ, OCI_DTYPE_TIMESTAMP_LTZ })
        if (auto *d = handleOf<DateTimeDescriptor>(pointer, type))
            return d;
    return nullptr;
}

std::string storedText(const DateTimeDescriptor &v)
{
    char text[64];
    // The stored text has a zero-padded four-digit year and always nine fraction digits, so
    // nanoseconds come back exactly.
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09u", v.year, v.month,
        v.day, v.hour, v.minute, v.second, v.nanoseconds);
    // Only TIMESTAMP WITH TIME ZONE appends an offset. For example, -330 minutes gives " -05:30".
    if (v.type == OCI_DTYPE_TIMESTAMP_TZ) {
        const int z = v.zoneMinutes < 0 ? -v.zoneMinutes : v.zoneMinutes;
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %c%02d:%02d",
            v.zoneMinutes < 0 ? '-' : '+', z / 60, z % 60);
    }
    return text;
}

namespace {

// Reads stored and bound date-time text left to right. Every field of the forms it reads is
// followed by a separator that is never a digit, so reading each run of digits whole decides the
// text at once; a pattern matcher backtracked through the same forms at many times the cost on
// every timestamp a fetch returned.
class TextReader {
public:
    // Only a reference to the text is kept, so the text must outlive the reader.
    explicit TextReader(const std::string &text)
        : m_text(text)
    {
    }
    bool AtEnd() const { return m_at == m_text.size(); }
    size_t Position() const { return m_at; }
    void Rewind(size_t position) { m_at = position; }
    void SkipSpace()
    {
        while (TakeOneOf(" \t\n\v\f\r")) { }
    }
    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool TakeOneOf(const char *set, char *taken = nullptr)
    {
        // The NUL test matters because strchr would match a NUL character against the terminator
        // of `set`.
        if (m_at < m_text.size() && m_text[m_at] && std::strchr(set, m_text[m_at])) {
            if (taken)
                *taken = m_text[m_at];
            ++m_at;
            return true;
        }
        return false;
    }
    // A run of `least` to `most` digits, read whole: a longer run does not read. `digits` gets
    // the run's text.
    bool Digits(size_t least, size_t most, std::string_view *digits = nullptr)
    {
        const size_t start = m_at;
        size_t end = start;
        // A run longer than `most` fails instead of being read in part: "123" with most 2 does not
        // read "12". On failure the position is not moved.
        while (end < m_text.size() && m_text[end] >= '0' && m_text[end] <= '9')
            ++end;
        if (end - start < least || end - start > most)
            return false;
        if (digits)
            *digits = std::string_view(m_text).substr(start, end - start);
        m_at = end;
        return true;
    }
    bool Number(size_t least, size_t most, int &value)
    {
        std::string_view digits;
        if (!Digits(least, most, &digits))
            return false;
        value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        return true;
    }

private:
    const std::string &m_text;
    size_t m_at = 0;
};

struct ZoneText {
    bool west = false;
    int hours = 0, minutes = 0;
    // West offsets are negative: "-5:30" gives -330.
    int Offset() const { return (hours * 60 + minutes) * (west ? -1 : 1); }
};

// "+hh:mm" or "-hh:mm", with one or two digits of hours.
bool readZone(TextReader &in, ZoneText &zone)
{
    char sign = 0;
    // readZone can consume part of the text before it fails, so callers rewind to the position
    // they saved.
    if (!in.TakeOneOf("+-", &sign) || !in.Number(1, 2, zone.hours) || !in.Take(':')
        || !in.Number(2, 2, zone.minutes))
        return false;
    zone.west = sign == '-';
    return true;
}

// "[ T]hh:mi:ss" with an optional fraction "[.,]f" of one to nine digits.
bool readTime(TextReader &in, DateTimeDescriptor &parsed)
{
    // One space or a T separates the date from the time.
    if (!in.TakeOneOf(" T") || !in.Number(1, 2, parsed.hour) || !in.Take(':')
        || !in.Number(1, 2, parsed.minute) || !in.Take(':') || !in.Number(1, 2, parsed.second))
        return false;
    const size_t beforeFraction = in.Position();
    std::string_view digits;
    // The fraction is padded on the right to nine digits: ".5" gives 500000000. A '.' followed by
    // no digits, or by more than nine, is rewound and left unread, so the end check in
    // fromStoredText rejects the text.
    if (in.TakeOneOf(".,") && in.Digits(1, 9, &digits)) {
        ub4 fraction = 0;
        for (size_t i = 0; i < 9; ++i)
            fraction = fraction * 10 + ub4(i < digits.size() ? digits[i] - '0' : 0);
        parsed.nanoseconds = fraction;
    } else {
        in.Rewind(beforeFraction);
    }
    return true;
}

} // namespace

// Reads "[-]y-m-d", then optionally a time as readTime reads it, then optionally a zone as
// readZone reads it, with white space around.
bool fromStoredText(const std::string &text, DateTimeDescriptor &v)
{
    TextReader in(text);
    // The parts go into a scratch descriptor of v's type, so v stays unchanged until every check
    // has passed.
    DateTimeDescriptor parsed(v.type);
    in.SkipSpace();
    const bool negative = in.Take('-');
    if (!in.Number(1, 4, parsed.year) || !in.Take('-') || !in.Number(1, 2, parsed.month)
        || !in.Take('-') || !in.Number(1, 2, parsed.day))
        return false;
    if (negative)
        parsed.year = -parsed.year;
    const size_t beforeTime = in.Position();
    // Without a time, the hour, minute and second are reset, because readTime may have filled some
    // of them before it failed.
    if (!readTime(in, parsed)) {
        in.Rewind(beforeTime);
        parsed.hour = parsed.minute = parsed.second = 0;
    }
    in.SkipSpace();
    const size_t beforeZone = in.Position();
    ZoneText zone;
    // The zone is optional here and is read whatever the descriptor's type.
    if (readZone(in, zone))
        parsed.zoneMinutes = zone.Offset();
    else
        in.Rewind(beforeZone);
    in.SkipSpace();
    // Anything left after the trailing white space rejects the whole text.
    if (!in.AtEnd())
        return false;
    // Month, day (through daysInMonth), hour, minute and second are range-checked. The year is not
    // checked here, unlike in construct.
    if (parsed.month < 1 || parsed.month > 12 || parsed.day < 1
        || parsed.day > sql::daysInMonth(parsed.year, parsed.month) || parsed.hour > 23
        || parsed.minute > 59 || parsed.second > 59)
        return false;
    v.year = parsed.year, v.month = parsed.month, v.day = parsed.day;
    v.hour = parsed.hour, v.minute = parsed.minute, v.second = parsed.second;
    v.nanoseconds = parsed.nanoseconds;
    v.zoneMinutes = parsed.zoneMinutes;
    v.set = true;
    return true;
}

} // namespace qdsi::oci

namespace {

// Checks the parts as the server does and stores them.
void construct(DateTimeDescriptor &d, int year, int month, int day, int hour, int minute,
    int second, ub4 fraction, int zoneMinutes)
{
    // The checks run in this order, so the first part out of range decides the error. Year 0 is
    // refused.
    if (year < -4712 || year > 9999 || year == 0)
        throw oraFail(1841);
    if (month < 1 || month > 12)
        throw oraFail(1843);
    if (day < 1 || day > sql::daysInMonth(year, month))
        throw oraFail(1847);
    if (hour < 0 || hour > 23)
        throw oraFail(1850);
    if (minute < 0 || minute > 59)
        throw oraFail(1851);
    if (second < 0 || second > 59)
        throw oraFail(1852);
    if (fraction > 999999999)
        throw oraFail(1880);
    d.year = year, d.month = month, d.day = day, d.hour = hour, d.minute = minute;
    d.second = second, d.nanoseconds = fraction;
    // Only TIMESTAMP WITH TIME ZONE keeps the offset; other types store 0.
    d.zoneMinutes = d.type == OCI_DTYPE_TIMESTAMP_TZ ? zoneMinutes : 0;
    d.set = true;
}

// "+hh:mm" / "-hh:mm"; throws ORA-01857 for anything else.
int zoneOffset(const std::string &text)
{
    TextReader in(text);
    ZoneText zone;
    in.SkipSpace();
    const bool read = readZone(in, zone);
    in.SkipSpace();
    // Hours may be up to 14 and minutes up to 59, with white space allowed around. "+5:30" gives
    // 330.
    if (!read || !in.AtEnd() || zone.hours > 14 || zone.minutes > 59)
        throw oraFail(1857);
    return zone.Offset();
}

const char *defaultModel(ub4 type)
{
    // With time zone, the default model adds TZR for the offset.
    return type == OCI_DTYPE_TIMESTAMP_TZ ? "DD-MON-RR HH.MI.SSXFF AM TZR"
                                          : "DD-MON-RR HH.MI.SSXFF AM";
}

// One piece of a format model: date parts for the date formatter, or a part it does not know.
struct ModelPart {
    enum Kind { Date, Fraction, Radix, ZoneHour, ZoneMinute, ZoneRegion } kind;
    std::string text; // Date: the model text
    int digits = 0; // Fraction: FF1..FF9, 0 for plain FF
};

std::vector<ModelPart> splitModel(const std::string &model)
{
    std::vector<ModelPart> parts;
    const std::string u = sql::upperCase(model);
    std::string date;
    auto flush = [&] {
        if (!date.empty())
            parts.push_back({ ModelPart::Date, date });
        date.clear();
    };
    // Keywords are matched on the upper-case copy, so they are case-insensitive. A quoted literal
    // is copied into the date text with its quotes, and an unclosed quote runs to the end of the
    // model.
    for (size_t i = 0; i < model.size();) {
        if (model[i] == '"') {
            const size_t end = model.find('"', i + 1);
            const size_t stop = end == std::string::npos ? model.size() : end + 1;
            date += model.substr(i, stop - i);
            i = stop;
        } else if (u.compare(i, 2, "FF") == 0) {
            flush();
            int digits = 0;
            i += 2;
            // FF followed by a digit from 1 to 9 asks for that many digits. Plain FF gives 0,
            // which means the caller's precision.
            if (i < u.size() && u[i] >= '1' && u[i] <= '9')
                digits = u[i++] - '0';
            parts.push_back({ ModelPart::Fraction, {}, digits });
        } else if (u.compare(i, 3, "TZH") == 0 || u.compare(i, 3, "TZM") == 0
            || u.compare(i, 3, "TZR") == 0) {
            flush();
            // The third letter picks hour, minute or region.
            const char which = u[i + 2];
            parts.push_back({ which == 'H' ? ModelPart::ZoneHour
                    : which == 'M'         ? ModelPart::ZoneMinute
                                           : ModelPart::ZoneRegion,
                {} });
            i += 3;
        } else if (u[i] == 'X') {
            flush();
            parts.push_back({ ModelPart::Radix, {} });
            ++i;
        } else {
            date += model[i++];
        }
    }
    flush();
    return parts;
}

std::string render(const DateTimeDescriptor &d, const std::string &model, int precision)
{
    sql::DateTime date;
    date.year = d.year, date.month = d.month, date.day = d.day;
    date.hour = d.hour, date.minute = d.minute, date.second = d.second;
    const int z = d.zoneMinutes < 0 ? -d.zoneMinutes : d.zoneMinutes;
    char buffer[16];
    std::string out;
    for (const ModelPart &p : splitModel(model)) {
        switch (p.kind) {
        case ModelPart::Date:
            out += sql::formatDateTime(date, p.text);
            break;
        case ModelPart::Radix:
            out += '.';
            break;
        case ModelPart::Fraction: {
            // The nanoseconds are zero-padded to nine digits, then cut to the digits wanted.
            // Example: 500000000 with FF3 gives "500". Plain FF with precision 0 adds nothing.
            const int digits = p.digits ? p.digits : precision;
            std::snprintf(buffer, sizeof buffer, "%09u", d.nanoseconds);
            out.append(buffer, static_cast<size_t>(digits));
            break;
        }
        case ModelPart::ZoneHour:
            std::snprintf(buffer, sizeof buffer, "%c%02d", d.zoneMinutes < 0 ? '-' : '+', z / 60);
            out += buffer;
            break;
        case ModelPart::ZoneMinute:
            std::snprintf(buffer, sizeof buffer, "%02d", z % 60);
            out += buffer;
            break;
        case ModelPart::ZoneRegion:
            // TZR is written as the offset, such as "+05:30", because the descriptor holds only
            // minutes.
            std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", d.zoneMinutes < 0 ? '-' : '+',
                z / 60, z % 60);
            out += buffer;
            break;
        }
    }
    return out;
}

// Text in a format model. The date parts go to the date parser; the fraction is the digits
// after the seconds' radix and the zone a trailing "+hh:mm", which is how the models the
// product uses place them.
void parseText(DateTimeDescriptor &d, const std::string &text, const std::string &model)
{
    // Text in the stored form is taken first, whatever the model.
    if (fromStoredText(text, d))
        return;
    std::string dateModel;
    // Only the date pieces go to parseDateTime. The fraction and the zone are taken out of the
    // text below.
    for (const ModelPart &p : splitModel(model))
        if (p.kind == ModelPart::Date)
            dateModel += p.text;
    std::string rest = text;
    ub4 fraction = 0;
    int zone = 0;
    std::smatch m;
    static const std::regex zoneAtEnd(R"(\s*([+-]\d{1,2}:\d{2})\s*$)");
    // A trailing offset is removed from the text and read through zoneOffset, which range-checks
    // it and may raise ORA-01857.
    if (std::regex_search(rest, m, zoneAtEnd)) {
        zone = zoneOffset(m[1]);
        rest = m.prefix().str() + m.suffix().str();
    }
    static const std::regex fractionAfterTime(R"((\d{1,2}[:.]\d{1,2}[:.]\d{1,2})[.,](\d{1,9}))");
    // Finds a fraction after a three-field time. "12.34.56,25" keeps "12.34.56" and gives
    // 250000000 nanoseconds.
    if (std::regex_search(rest, m, fractionAfterTime)) {
        std::string digits = m[2];
        digits.resize(9, '0');
        fraction = static_cast<ub4>(std::stoul(digits));
        rest = m.prefix().str() + m[1].str() + m.suffix().str();
    }
    // With the default model, the date pieces join as "DD-MON-RR HH.MI.SS AM ". The blank left
    // where TZR stood is trimmed here.
    while (!dateModel.empty() && dateModel.back() == ' ')
        dateModel.pop_back();
    // The dropped radix leaves "SS AM" in the model as "SS AM"; the text reads the same.
    const sql::DateTime date = sql::parseDateTime(rest, dateModel);
    // construct writes d only after all its checks pass, so a rejected value leaves d as it was.
    construct(
        d, date.year, date.month, date.day, date.hour, date.minute, date.second, fraction, zone);
}

template <class F> sword dateTimeCall(OCIError *errhp, F &&body)
{
    return guarded(errhp, body);
}

} // namespace

namespace qdsi::oci {

void bindDateTime(sqlite3_stmt *st, int index, const engine::ClientBuffer &b, size_t row)
{
    const int16_t *indicator = b.indicatorAt(row);
    // Each element holds a pointer to a descriptor, not the value itself.
    DateTimeDescriptor *d = b.data ? dateTimeOf(*static_cast<void **>(b.element(row))) : nullptr;
    // An indicator of -1, or an unset descriptor, binds NULL. A pointer that is no timestamp
    // descriptor raises ORA-01010.
    if ((indicator && *indicator == -1) || (d && !d->set)) {
        sqlite3_bind_null(st, index);
        return;
    }
    if (!d)
        throw oraFail(1010);
    const std::string text = storedText(*d);
    // SQLITE_TRANSIENT makes SQLite copy the text, since `text` is local.
    sqlite3_bind_text(st, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

int storeDateTime(sqlite3_value *v, const engine::ClientBuffer &b, size_t row)
{
    DateTimeDescriptor *d = b.data ? dateTimeOf(*static_cast<void **>(b.element(row))) : nullptr;
    if (!d)
        throw oraFail(1010);
    int16_t *indicator = b.indicatorAt(row);
    // NULL marks the descriptor unset. With no indicator to report it, the code 1405 is returned
    // for the caller instead of thrown.
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        d->set = false;
        if (!indicator)
            return 1405;
        *indicator = -1;
        return 0;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    // The column must hold the stored form. Any other text raises ORA-01861.
    if (!t || !fromStoredText(t, *d))
        throw oraFail(1861);
    if (indicator)
        *indicator = 0;
    if (uint16_t *length = b.lengthAt(row))
        *length = sizeof(void *);
    return 0;
}

} // namespace qdsi::oci

QDSI_EXPORT sword OCIDateTimeConstruct(void *, OCIError *err, OCIDateTime *datetime, sb2 yr,
    ub1 mnth, ub1 dy, ub1 hr, ub1 mm, ub1 ss, ub4 fsec, oratext *timezone, size_t timezone_length)
{
    DateTimeDescriptor *d = dateTimeOf(datetime);
    if (!d)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        int zone = 0;
        // The zone text is optional, and construct ignores it for types without a time zone.
        if (timezone && timezone_length > 0)
            zone = zoneOffset(
                std::string(reinterpret_cast<const char *>(timezone), timezone_length));
        construct(*d, yr, mnth, dy, hr, mm, ss, fsec, zone);
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIDateTimeGetDate(
    void *, OCIError *err, const OCIDateTime *date, sb2 *yr, ub1 *mnth, ub1 *dy)
{
    DateTimeDescriptor *d = dateTimeOf(date);
    if (!d || !yr || !mnth || !dy)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        // A descriptor never set raises ORA-01010. Null output pointers were already refused as an
        // invalid handle.
        if (!d->set)
            throw oraFail(1010);
        *yr = static_cast<sb2>(d->year);
        *mnth = static_cast<ub1>(d->month);
        *dy = static_cast<ub1>(d->day);
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIDateTimeGetTime(
    void *, OCIError *err, OCIDateTime *datetime, ub1 *hr, ub1 *mm, ub1 *ss, ub4 *fsec)
{
    DateTimeDescriptor *d = dateTimeOf(datetime);
    if (!d || !hr || !mm || !ss || !fsec)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        if (!d->set)
            throw oraFail(1010);
        *hr = static_cast<ub1>(d->hour);
        *mm = static_cast<ub1>(d->minute);
        *ss = static_cast<ub1>(d->second);
        *fsec = d->nanoseconds;
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIDateTimeToText(void *, OCIError *err, const OCIDateTime *date,
    const oratext *fmt, ub1 fmt_length, ub1 fsprec, const oratext *, size_t, ub4 *buf_size,
    oratext *buf)
{
    DateTimeDescriptor *d = dateTimeOf(date);
    if (!d || !buf_size || !buf)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        if (!d->set)
            throw oraFail(1010);
        const std::string model = fmt && fmt_length > 0
            ? std::string(reinterpret_cast<const char *>(fmt), fmt_length)
            : std::string(defaultModel(d->type));
        // A fractional precision above 9 is capped at 9.
        const std::string text = render(*d, model, fsprec > 9 ? 9 : fsprec);
        // The buffer must also hold the NUL. On success, *buf_size gets the length without it.
        if (text.size() >= *buf_size)
            throw oraFail(1877);
        std::memcpy(buf, text.c_str(), text.size() + 1);
        *buf_size = static_cast<ub4>(text.size());
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIDateTimeFromText(void *, OCIError *err, const oratext *date_str,
    size_t dstr_length, const oratext *fmt, ub1 fmt_length, const oratext *, size_t,
    OCIDateTime *datetime)
{
    DateTimeDescriptor *d = dateTimeOf(datetime);
    if (!d || !date_str)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        const std::string model = fmt && fmt_length > 0
            ? std::string(reinterpret_cast<const char *>(fmt), fmt_length)
            : std::string(defaultModel(d->type));
        parseText(*d, std::string(reinterpret_cast<const char *>(date_str), dstr_length), model);
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIDateTimeAssign(void *, OCIError *err, const OCIDateTime *from, OCIDateTime *to)
{
    DateTimeDescriptor *source = dateTimeOf(from);
    DateTimeDescriptor *target = dateTimeOf(to);
    if (!source || !target)
        return OCI_INVALID_HANDLE;
    return dateTimeCall(err, [&] {
        if (!source->set)
            throw oraFail(1010);
        // The target keeps its own type. The offset is copied only to a TIMESTAMP WITH TIME ZONE
        // target; other targets get 0.
        const ub4 type = target->type;
        target->set = true;
        target->year = source->year, target->month = source->month, target->day = source->day;
        target->hour = source->hour, target->minute = source->minute;
        target->second = source->second, target->nanoseconds = source->nanoseconds;
        target->zoneMinutes = type == OCI_DTYPE_TIMESTAMP_TZ ? source->zoneMinutes : 0;
        return OCI_SUCCESS;
    });
}
