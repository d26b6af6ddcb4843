/*
 * Turns a Qt date-time into a Julian day number plus milliseconds since midnight, measures the
 * distance between two such stamps in milliseconds, and spells a millisecond count as a short
 * text.
 */
#include "classlib/TimeTools.h"

namespace qd {

TTimeStamp DateTimeToTimeStamp(const QDateTime &value)
{
    return TTimeStamp { value.date().toJulianDay(), value.time().msecsSinceStartOfDay() };
}

TTimeStamp NowTimeStamp()
{
    return DateTimeToTimeStamp(QDateTime::currentDateTime());
}

qint64 TimeStampDiffMs(const TTimeStamp &start, const TTimeStamp &stop)
{
    // Time is widened to qint64 before subtracting. Start day 10 at 86399000 and stop day 11 at
    // 1000 give 86400000 - 86398000 = 2000.
    return (stop.Date - start.Date) * 86400000 + (qint64(stop.Time) - qint64(start.Time));
}

QString ElapsedTimeText(qint64 milliseconds)
{
    const qint64 n = qMax<qint64>(milliseconds, 0);
    const qint64 ms = n % 1000;
    const qint64 s = (n / 1000) % 60;
    const qint64 m = (n / 60000) % 60;
    // Hours wrap at 24 because whole days take the rest: 90061004 gives "1d 1h 1m 1s 4ms".
    const qint64 h = (n / 3600000) % 24;
    const qint64 d = n / 86400000;
    QString text = QString::number(ms) + QStringLiteral("ms");
    if (s != 0)
        text.prepend(QString::number(s) + QStringLiteral("s "));
    if (m != 0)
        text.prepend(QString::number(m) + QStringLiteral("m "));
    if (h != 0)
        text.prepend(QString::number(h) + QStringLiteral("h "));
    if (d != 0)
        text.prepend(QString::number(d) + QStringLiteral("d "));
    return text;
}

} // namespace qd
