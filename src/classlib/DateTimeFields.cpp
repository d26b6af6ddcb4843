/*
 * Converts day-count date-times to and from the native record forms of ftDate, ftTime and
 * ftDateTime, and to and from fixed text. TDateTimeField is built on these conversions. A read
 * goes from GetData into an 8-byte buffer, through NativeToDateTime, then to DateTimeToText or a
 * Qt display format. A write goes from text through TextToDateTime and DateTimeToNative, then to
 * SetData. The range check runs before any byte is written, so an EConvertError leaves the record
 * unchanged.
 */
#include "DateTimeFields.h"

#include "DataSet.h"
#include "DateTimeUtils.h"

#include <cmath>
#include <cstring>

namespace qd {

namespace {

constexpr double msPerDay = 86400000.0;
// Days from 0001-01-01 (day one) to 1899-12-30 (day count zero).
constexpr qint32 dateDelta = 693594;

void checkRange(double dateTime)
{
    if (!std::isfinite(dateTime) || dateTime < MinDateTime || dateTime > MaxDateTime)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
}

// Gives the absolute fraction of the day in whole milliseconds, capped at 86,399,999. Unlike the
// decoders, this never carries into the next day: a fraction of 0.9999999999 is 86,399,999.99 ms,
// which rounds to 86,400,000 and is stored as 23:59:59.999 of the same day.
qint32 timeOfDayMs(double dateTime)
{
    double frac = std::fabs(dateTime - std::trunc(dateTime));
    const double ms = std::round(frac * msPerDay);
    return static_cast<qint32>(std::min(ms, msPerDay - 1));
}

} // namespace

double NativeToDateTime(TFieldType type, const void *data)
{
    switch (type) {
    case ftDate: {
        qint32 days;
        std::memcpy(&days, data, sizeof days);
        // Native day 1 is 0001-01-01, so native 693594 becomes day count 0 (1899-12-30) and native
        // 1 becomes -693593.
        return static_cast<double>(days - dateDelta);
    }
    case ftTime: {
        qint32 ms;
        std::memcpy(&ms, data, sizeof ms);
        return ms / msPerDay;
    }
    default: {
        double stamp;
        std::memcpy(&stamp, data, sizeof stamp);
        // floor splits the stamp into whole native days and a non-negative remainder, and
        // ComposeDateTime then restores the sign rule. Example: day count -1.25 is stored as
        // 693593 days plus 21,600,000 ms, which reads back as day -1 and fraction 0.25, giving
        // -1.25 again.
        const double date = std::floor(stamp / msPerDay);
        const double time = (stamp - date * msPerDay) / msPerDay;
        return ComposeDateTime(date - dateDelta, time);
    }
    }
}

void DateTimeToNative(TFieldType type, double dateTime, void *data)
{
    checkRange(dateTime);
    // trunc keeps the day named by the integer part for negative counts too: -1.25 gives day -1,
    // native 693593. This matches the absolute fraction that timeOfDayMs takes.
    const qint32 days = static_cast<qint32>(std::trunc(dateTime)) + dateDelta;
    const qint32 ms = timeOfDayMs(dateTime);
    switch (type) {
    case ftDate:
        std::memcpy(data, &days, sizeof days);
        break;
    case ftTime:
        std::memcpy(data, &ms, sizeof ms);
        break;
    default: {
        const double stamp = static_cast<double>(days) * msPerDay + ms;
        std::memcpy(data, &stamp, sizeof stamp);
        break;
    }
    }
}

void DayAndTimeToNative(qint32 day, qint32 msOfDay, void *data)
{
    const double stamp = static_cast<double>(day + dateDelta) * msPerDay + msOfDay;
    std::memcpy(data, &stamp, sizeof stamp);
}

QString DateTimeToText(TFieldType type, double dateTime)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms);
    // Years 0..9999 use the fixed buffer; other years take the QString::arg path below, which
    // gives the same layout.
    if (y >= 0 && y <= 9999) {
        // Written digit by digit: every date a grid shows or an export writes comes here.
        char16_t text[19] = { u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0', u' ',
            u'0', u'0', u':', u'0', u'0', u':', u'0', u'0' };
        // Writes value into the digits cells from the right, leaving the zeros already in text as
        // padding.
        auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, y, 4);
        put(5, mo, 2);
        put(8, d, 2);
        put(11, h, 2);
        put(14, mi, 2);
        put(17, s, 2);
        if (type == ftDate)
            return QString(reinterpret_cast<const QChar *>(text), 10);
        if (type == ftTime)
            return QString(reinterpret_cast<const QChar *>(text + 11), 8);
        // A date-time drops its time part only when hour, minute, second and millisecond are all
        // zero, so 00:00:00.500 still shows as 00:00:00 with the date.
        return QString(reinterpret_cast<const QChar *>(text), (h || mi || s || ms) ? 19 : 10);
    }
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(y, 4, 10, QLatin1Char('0'))
                             .arg(mo, 2, 10, QLatin1Char('0'))
                             .arg(d, 2, 10, QLatin1Char('0'));
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(h, 2, 10, QLatin1Char('0'))
                             .arg(mi, 2, 10, QLatin1Char('0'))
                             .arg(s, 2, 10, QLatin1Char('0'));
    if (type == ftDate)
        return date;
    if (type == ftTime)
        return time;
    return (h || mi || s || ms) ? date + QLatin1Char(' ') + time : date;
}

bool TextToDateTime(const QString &text, double &dateTime)
{
    // The formats are tried in order and the first one that parses wins. Formats starting with H
    // are parsed as a time alone, which gives just a fraction with day count 0.
    static const char *const formats[] = { "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
        "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "HH:mm:ss.zzz", "HH:mm:ss", "HH:mm" };
    const QString t = text.trimmed();
    for (const char *format : formats) {
        const QString f = QString::fromLatin1(format);
        if (f.startsWith(QLatin1Char('H'))) {
            const QTime time = QTime::fromString(t, f);
            if (time.isValid()) {
                dateTime = QTimeToDateTime(time);
                return true;
            }
        } else {
            const QDateTime value = QDateTime::fromString(t, f);
            if (value.isValid()) {
                dateTime = QDateTimeToDateTime(value);
                return true;
            }
        }
    }
    // dateTime is left as it was when no format matches.
    return false;
}

TDateTimeField::TDateTimeField(TFieldType type)
    : TField(type)
{
}

void TDateTimeField::SetDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    if (DataSet())
        DataSet()->DataEvent(deLayoutChange, 0);
}

bool TDateTimeField::read(double &value)
{
    // Eight bytes hold the largest native form, the ftDateTime double; dates and times use only
    // the first four.
    char data[8] = {};
    if (!GetData(data)) {
        // Null reads as 0, which AsDateTime returns unchanged.
        value = 0;
        return false;
    }
    value = NativeToDateTime(DataType(), data);
    return true;
}

Variant TDateTimeField::GetValue()
{
    double v = 0;
    return read(v) ? Variant::FromDateTime(v) : Variant::Null();
}

double TDateTimeField::AsDateTime()
{
    double v = 0;
    read(v);
    return v;
}

void TDateTimeField::SetAsDateTime(double value)
{
    char data[8] = {};
    // DateTimeToNative raises before SetData for an out-of-range value, so nothing is stored.
    DateTimeToNative(DataType(), value, data);
    SetData(data);
}

QString TDateTimeField::AsString()
{
    QString text;
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const QString &value)
{
    // Blank or all-space text stores null instead of failing to parse.
    if (value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    double v = 0;
    // An ftTime field keeps only the time of a parsed date-time, and an ftDate field only its day.
    // A time alone gives an ftDate field day 0, which is 1899-12-30.
    if (!TextToDateTime(value, v)) {
        const char *what = DataType() == ftDate ? "date"
            : DataType() == ftTime              ? "time"
                                                : "date and time";
        throw EConvertError(
            QStringLiteral("'%1' is not a valid %2").arg(value, QString::fromLatin1(what)));
    }
    SetAsDateTime(v);
}

void TDateTimeField::SetVarValue(const Variant &value)
{
    // Strings are parsed as text, and numbers and date-times are taken as day counts. Any other
    // kind raises the field's access error, named by the kind.
    if (value.Kind() == VariantKind::String)
        SetAsString(value.AsString());
    else if (value.IsNumeric() || value.Kind() == VariantKind::DateTime)
        SetAsDateTime(value.AsDateTime());
    else
        AccessError(Variant::KindName(value.Kind()));
}

void TDateTimeField::GetText(QString &text, bool displayText)
{
    double v = 0;
    if (!read(v)) {
        text.clear();
        return;
    }
    // The display format applies only to DisplayText. Text, AsString and an empty format use the
    // fixed text forms.
    if (displayText && !m_displayFormat.isEmpty())
        text = DateTimeToQDateTime(v).toString(m_displayFormat);
    else
        text = DateTimeToText(DataType(), v);
}

} // namespace qd
