/*
 * Calendar arithmetic for day-count date-times. The encoders check their parts and produce a whole
 * day count plus a day fraction. The decoders go through split, which checks the range and rounds
 * the fraction to milliseconds, then hand the day to Qt's Julian-day dates for year, month and
 * day. ComposeDateTime applies the sign rule for negative counts, and each encoder here that joins
 * a date and a time goes through it. The Qt converters reject invalid Qt values with EConvertError
 * before encoding.
 */
#include "DateTimeUtils.h"

#include "Exception.h"

#include <cmath>

namespace qd {

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Julian day number of 1899-12-30, day 0 of the day count.
constexpr qint64 DayZeroJulian = 2415019;

// Splits a day count into a day offset and milliseconds of the day, rounding to the millisecond.
void split(double dateTime, qint64 &days, qint64 &msecs)
{
    if (!std::isfinite(dateTime) || dateTime < MinDateTime || dateTime > MaxDateTime + 1e-9)
        throw EConvertError(QStringLiteral("Invalid argument to date decode"));
    const double whole = std::trunc(dateTime);
    days = static_cast<qint64>(whole);
    // The fraction is taken as absolute, so the time of a negative count is read as for a positive
    // one: -1.25 gives days -1 and 21,600,000 ms.
    msecs = std::llround(std::fabs(dateTime - whole) * MSecsPerDay);
    if (msecs >= MSecsPerDay) {
        // 23:59:59.9996 is shown as midnight of the following day, never as hour 24.
        msecs -= MSecsPerDay;
        // Adding one gives the following day for negative counts too, because the integer part
        // names the day: -1.99999999999 carries to day 0.
        days += 1;
    }
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

qint32 DayCountOfDate(int year, int month, int day)
{
    // Counted from 1 March of year 0, so the leap day is the last day of its year: whole
    // 400-year eras, then years, then the day of the March-based year.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400; // y >= 0 for every valid date
    const int yearOfEra = y - era * 400;
    const int marchMonth = month > 2 ? month - 3 : month + 9;
    // (153 * marchMonth + 2) / 5 counts the days of the March-based months before this one: 0 for
    // March, 31 for April, 306 for January.
    const int dayOfYear = (153 * marchMonth + 2) / 5 + day - 1;
    // Each fourth year of the era adds a leap day and each hundredth takes it back; the 400th
    // year's leap day is covered by whole eras of 146,097 days. Example: 2000-01-01 is year 1999
    // of the March count, so era 4, yearOfEra 399, dayOfYear 306 and dayOfEra 146,037, giving
    // 584,388 + 146,037 - 693,899 = 36,526.
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1899-12-30 is day 693,899 counted from 0000-03-01.
    return era * 146097 + dayOfEra - 693899;
}

bool TryEncodeDate(int year, int month, int day, double &result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > DaysInMonth(year, month))
        return false;
    // Plain arithmetic rather than QDate: every fetched date comes through here.
    result = static_cast<double>(DayCountOfDate(year, month, day));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double &result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return false;
    // 23:59:59.999 is 86,399,999 ms, which gives a fraction just below 1.
    const qint64 ms = ((hour * 60 + minute) * 60 + second) * qint64(1000) + msec;
    result = static_cast<double>(ms) / MSecsPerDay;
    return true;
}

double EncodeDate(int year, int month, int day)
{
    double result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    double result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

double ComposeDateTime(double date, double time)
{
    const double day = std::trunc(date);
    const double fraction = std::fabs(time - std::trunc(time));
    // Only the integer part of date and the fraction of time are used. Date 2.7 and time 1.25 give
    // 2.25; date -1 and time 0.25 give -1.25.
    return day < 0 ? day - fraction : day + fraction;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(double dateTime, int &year, int &month, int &day)
{
    qint64 days = 0, msecs = 0;
    split(dateTime, days, msecs);
    // DayZeroJulian + days turns the day count into Qt's Julian day, so QDate does the calendar
    // work.
    QDate::fromJulianDay(DayZeroJulian + days).getDate(&year, &month, &day);
}

void DecodeTime(double dateTime, int &hour, int &minute, int &second, int &msec)
{
    qint64 days = 0, msecs = 0;
    split(dateTime, days, msecs);
    // All parts come from one rounded millisecond count, so they never disagree by a carry: 0.5
    // gives 43,200,000 ms, which is hour 12.
    msec = static_cast<int>(msecs % 1000);
    second = static_cast<int>(msecs / 1000 % 60);
    minute = static_cast<int>(msecs / 60000 % 60);
    hour = static_cast<int>(msecs / 3600000);
}

void DecodeDateTime(double dateTime, int &year, int &month, int &day, int &hour, int &minute,
    int &second, int &msec)
{
    // Both calls run split on the same value, so both see the same carry into the next day.
    DecodeDate(dateTime, year, month, day);
    DecodeTime(dateTime, hour, minute, second, msec);
}

QDate DateTimeToQDate(double dateTime)
{
    qint64 days = 0, msecs = 0;
    split(dateTime, days, msecs);
    return QDate::fromJulianDay(DayZeroJulian + days);
}

QTime DateTimeToQTime(double dateTime)
{
    qint64 days = 0, msecs = 0;
    split(dateTime, days, msecs);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

QDateTime DateTimeToQDateTime(double dateTime)
{
    qint64 days = 0, msecs = 0;
    split(dateTime, days, msecs);
    // A QDateTime built from a date and a time with no time spec is in local time.
    return QDateTime(QDate::fromJulianDay(DayZeroJulian + days),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

double QDateToDateTime(QDate value)
{
    if (!value.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return EncodeDate(value.year(), value.month(), value.day());
}

double QTimeToDateTime(QTime value)
{
    if (!value.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return EncodeTime(value.hour(), value.minute(), value.second(), value.msec());
}

double QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // QDateToDateTime and QTimeToDateTime check each part again, then give the whole day and the
    // fraction that ComposeDateTime joins.
    return ComposeDateTime(QDateToDateTime(value.date()), QTimeToDateTime(value.time()));
}

} // namespace qd
