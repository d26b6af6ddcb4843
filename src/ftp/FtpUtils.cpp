/*
 * Helpers for the FTP client. They unescape address parts, split a typed server text and map each
 * listing date form onto one "m/d/yyyy h:mm AM|PM" text, which ListingDateTime reads back. They
 * also compare texts without case, either directly or through keys prepared once for a sort, count
 * calendar days both ways, match wildcards and turn remote names into visible names and local
 * paths. The only shared state is the date: a fixed test date and a one-second cache of the local
 * date, both kept in atomics. Each later FtpCurrentDate, Today and year-less ListingDate call sees
 * a date set by SetFixedFtpDate.
 */
#include "ftp/FtpUtils.h"

#include "ftp/FtpNames.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace qd {

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only: QChar::isDigit would also accept the digits of other scripts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The value of a run of 1 to 9 decimal digits; nothing for anything else.
std::optional<int> smallNumber(QStringView digits)
{
    // Nine digits at most keep the value below one billion, inside int's range.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Atomic because it is written by SetFixedFtpDate and read by FtpCurrentDate, possibly on other
// threads.
std::atomic<qint64> fixedDate { 0 }; // Julian day of the fixed date; 0: none

} // namespace

// Builds two results in one pass, the UTF-8 bytes and a Latin-1 reading. "caf%C3%A9" decodes as
// UTF-8 to "café"; "caf%E9" is no UTF-8 and falls back to the Latin-1 text, also "café".
QString UnEscape(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QByteArray bytes;
    bytes.reserve(text.size());
    QString latin; // the same with each escaped byte as a Latin-1 character
    latin.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A non-negative code means a valid escape at i; its two hex digits are then skipped.
        const int code = EscapedByteAt(text, i);
        if (code >= 0) {
            bytes.append(char(code));
            latin.append(QChar(code));
            i += 2;
            continue;
        }
        // Characters that are not escaped go in as their own UTF-8, so they survive the decoding
        // unchanged.
        bytes.append(QStringView(text).mid(i, 1).toUtf8());
        latin.append(text[i]);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // Any invalid sequence anywhere makes the whole text take the Latin-1 reading, not only the
    // bad byte.
    return decoder.hasError() ? latin : decoded;
}

QString BuildFtpUrl(const QString &host, int port, const QString &user, const QString &password)
{
    QString url = QStringLiteral("ftp://");
    const QString lower = user.toLower();
    // Compared lower-cased, so "Anonymous" and "FTP" also leave the logon out of the address.
    if (lower != QLatin1String("anonymous") && lower != QLatin1String("ftp"))
        url += user + QLatin1Char(':') + password + QLatin1Char('@');
    url += host;
    if (port != 21)
        url += QLatin1Char(':') + QString::number(port);
    return url;
}

// "[::1]:2121" gives host "::1" and port 2121. "::1" has two colons and is a host alone. "host:"
// and "[::1]x" return false.
bool SplitServerText(const QString &text, QString &host, quint16 &port)
{
    const QString trimmed = text.trimmed();
    host.clear();
    port = 0;
    QString portText;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close < 0)
            return false;
        host = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return false;
        }
    } else if (trimmed.count(u':') == 1) {
        const qsizetype colon = trimmed.indexOf(u':');
        host = trimmed.left(colon);
        portText = trimmed.mid(colon + 1);
        if (portText.isEmpty())
            return false;
    } else {
        host = trimmed;
    }
    if (host.isEmpty())
        return false;
    if (portText.isEmpty())
        return true;
    // Only ASCII digits pass, so signs, blanks and other scripts' digits that toInt might accept
    // are refused.
    for (const QChar c : portText)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    bool ok = false;
    const int value = portText.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

QString BackslashPath(const QString &text)
{
    // "C:\pub\x" loses "C:" and becomes "/pub/x"; "/C:\pub" loses "/C:" and becomes "/pub".
    QString path = text.startsWith(QLatin1Char('/')) ? text.mid(3) : text.mid(2);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString SafeFileName(const QString &text, QChar ch)
{
    QString result = text;
    for (QChar &c : result) {
        switch (c.unicode()) {
        case '/':
        case '\\':
            c = QLatin1Char('-');
            break;
        case '"':
        case '*':
        case ':':
        case '?':
            c = ch;
            break;
        default:
            break;
        }
    }
    return result;
}

// "0" gives "01/01/1970 00:00"; any text that is not a whole number gives UnknownListingDate.
QString EplfTime(QStringView text)
{
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // Far beyond any file's time the calendar arithmetic would overflow.
    constexpr qint64 limit = qint64(253402300799); // 9999-12-31 23:59:59
    if (!ok || seconds < -limit || seconds > limit)
        return UnknownListingDate.toString();
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!moment.isValid())
        return UnknownListingDate.toString();
    return moment.toString(QStringLiteral("MM/dd/yyyy hh:mm"));
}

QString ListingDate(QStringView text)
{
    QString month;
    if (!text.isEmpty()) {
        const char16_t first = text[0].unicode();
        const char16_t second = text.size() > 1 ? text[1].unicode() : 0;
        const char16_t third = text.size() > 2 ? text[2].unicode() : 0;
        int number = 0;
        // The month is read from its letters alone. "Ap" against other "A" months, "Ja" against
        // "Jun" and "Jul" by the third letter, "Mar" against "May" by the third letter. An unknown
        // first letter leaves month empty.
        switch (first) {
        case 'A':
            number = second == 'p' ? 4 : 8;
            break;
        case 'D':
            number = 12;
            break;
        case 'F':
            number = 2;
            break;
        case 'J':
            number = second == 'a' ? 1 : third == 'n' ? 6 : 7;
            break;
        case 'M':
            number = third == 'r' ? 3 : 5;
            break;
        case 'N':
            number = 11;
            break;
        case 'O':
            number = 10;
            break;
        case 'S':
            number = 9;
            break;
        default:
            break;
        }
        if (number)
            month = QString::number(number);
    }

    // Skips the month word and its blanks. The day is the next two characters trimmed, so "Feb  3"
    // and "Feb 13" both work; then the day and one blank are dropped.
    QStringView rest = text;
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        rest = rest.mid(blank + 1);
    while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
        rest = rest.mid(1);
    const QStringView day = rest.left(2).trimmed();
    rest = rest.mid(rest.size() > 2 && rest[2] == QLatin1Char(' ') ? 3 : 2);

    // A year instead of a time: "Mar 15 2001" gives "3/15/2001 12:00 AM".
    if (!rest.contains(QLatin1Char(':'))) {
        QString result = month;
        result.append(QLatin1Char('/')).append(day).append(QLatin1Char('/')).append(rest.trimmed());
        return result.append(QLatin1String(" 12:00 AM"));
    }

    // "h:mm" or "hh:mm" on a 24-hour clock.
    const QStringView time = rest.trimmed();
    const qsizetype colon = time.indexOf(QLatin1Char(':'));
    const QStringView minutes = time.mid(colon + 1);
    // The hour takes at most two digits, the minute exactly two. "9:05" gives 9 and 5; "123:45" or
    // "9:5" gives UnknownListingDate.
    const int hour = colon <= 2 ? smallNumber(time.left(colon)).value_or(-1) : -1;
    const int minute = minutes.size() == 2 ? smallNumber(minutes).value_or(-1) : -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return UnknownListingDate.toString();

    const QDate today = FtpCurrentDate();
    int year = today.year();
    const std::optional<int> dayNumber = smallNumber(day);
    // If today is 10 January, "Dec 25 10:00" falls on 25 December of this year, more than a day
    // ahead, so the previous year is used. A 29 February goes back to the nearest year that has
    // it. Going back one year from such a date finds no 29 February, so it goes back four.
    if (!month.isEmpty() && dayNumber) {
        const int monthNumber = month.toInt();
        QDate date(year, monthNumber, *dayNumber);
        // 29 February of a year that has none: the most recent year that has it.
        for (int back = 1; !date.isValid() && back <= 8; ++back)
            date = QDate(year - back, monthNumber, *dayNumber);
        if (date.isValid()) {
            year = date.year();
            if (date > today.addDays(1))
                year = QDate(year - 1, monthNumber, *dayNumber).isValid() ? year - 1 : year - 4;
        }
    }

    return ListingDateText(month, day, QString::number(year), hour, minute);
}

// Hour 0 shows as "12 AM" and 13 as "1 PM". The minute always has two digits: 5 gives "05".
QString ListingDateText(QStringView month, QStringView day, QStringView year, int hour, int minute)
{
    QString result;
    result.reserve(month.size() + day.size() + year.size() + 12);
    result.append(month).append(QLatin1Char('/')).append(day).append(QLatin1Char('/'));
    result.append(year).append(QLatin1Char(' '));
    result.append(QString::number(hour % 12 == 0 ? 12 : hour % 12)).append(QLatin1Char(':'));
    result.append(QLatin1Char(char('0' + minute / 10)))
        .append(QLatin1Char(char('0' + minute % 10)));
    return result.append(hour >= 12 ? QLatin1String(" PM") : QLatin1String(" AM"));
}

// Only positions 2 and 5 are replaced: "01-16-02" and "11:14AM" give "01/16/02 11:14 AM". A
// 24-hour "23:10" has no marker, and the trailing blank is chopped.
QString DosDate(QStringView date, QStringView time)
{
    QString result = date.toString();
    if (result.size() > 2)
        result[2] = QLatin1Char('/');
    if (result.size() > 5)
        result[5] = QLatin1Char('/');
    result.append(QLatin1Char(' '))
        .append(time.left(5))
        .append(QLatin1Char(' '))
        .append(time.mid(5, 2));
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

// Month, day and year are split at the first two slashes, and the year ends at the next blank. A
// two-digit year below 80 is 20xx, else 19xx. UnknownListingDate "1/1/80 12:00" thus reads as
// 1980-01-01 12:00 UTC.
QDateTime ListingDateTime(QStringView text)
{
    text = text.trimmed();
    const qsizetype firstSlash = text.indexOf(QLatin1Char('/'));
    const qsizetype secondSlash
        = firstSlash < 0 ? -1 : text.indexOf(QLatin1Char('/'), firstSlash + 1);
    if (secondSlash < 0)
        return {};
    qsizetype yearEnd = text.indexOf(QLatin1Char(' '), secondSlash);
    if (yearEnd < 0)
        yearEnd = text.size();
    const std::optional<int> month = smallNumber(text.left(firstSlash));
    const std::optional<int> day
        = smallNumber(text.mid(firstSlash + 1, secondSlash - firstSlash - 1));
    const QStringView yearText = text.mid(secondSlash + 1, yearEnd - secondSlash - 1);
    std::optional<int> year = smallNumber(yearText);
    if (!month || !day || !year)
        return {};
    if (yearText.size() <= 2)
        *year += *year < 80 ? 2000 : 1900;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return {};

    QStringView rest = text.mid(yearEnd).trimmed();
    if (rest.isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    std::optional<int> hour = smallNumber(rest.left(colon));
    const std::optional<int> minute = smallNumber(rest.mid(colon + 1, 2));
    const QStringView marker = rest.mid(colon + 3).trimmed();
    if (!hour || !minute)
        return {};
    // With AM or PM the hour must be 1 to 12: "12:30 AM" becomes 0:30 and "12:30 PM" stays 12:30.
    // Without a marker QTime checks the 24-hour value.
    if (!marker.isEmpty()) {
        const bool pm = marker.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
        if (!pm && marker.compare(QLatin1String("AM"), Qt::CaseInsensitive) != 0)
            return {};
        if (*hour < 1 || *hour > 12)
            return {};
        *hour = *hour % 12 + (pm ? 12 : 0);
    }
    const QTime time(*hour, *minute);
    if (!time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

namespace {

// One collator per thread: a collator is not meant to be shared between threads.
QCollator &NoCaseCollator()
{
    // Built once per thread with the locale current at that moment; a later locale change does not
    // reach a thread's existing collator.
    thread_local QCollator collator = [] {
        QCollator c { QLocale() };
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int Sign(int value)
{
    // Collator results may have any magnitude; callers get exactly -1, 0 or 1.
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

int CompareNoCase(const QString &a, const QString &b)
{
    // Identical texts return 0 without collating; an empty text sorts before every other.
    if (a == b)
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    return Sign(NoCaseCollator().compare(a, b));
}

// empty runs parallel to the texts; only folded or only collated is filled, chosen by plain.
struct NoCaseSortKeys::Keys {
    std::vector<bool> empty;
    // The C locale's collation compares case-folded code units; its collation keys would not
    // ignore case, so the texts are folded here instead.
    bool plain = false;
    QStringList folded;
    std::vector<QCollatorSortKey> collated;
};

NoCaseSortKeys::NoCaseSortKeys(const QStringList &texts)
    : m_keys(std::make_unique<Keys>())
{
    const QCollator &collator = NoCaseCollator();
    // Decided once at construction, so all keys of one object use the same method.
    m_keys->plain = collator.locale().language() == QLocale::C;
    m_keys->empty.reserve(size_t(texts.size()));
    if (m_keys->plain)
        m_keys->folded.reserve(texts.size());
    else
        m_keys->collated.reserve(size_t(texts.size()));
    for (const QString &text : texts) {
        m_keys->empty.push_back(text.isEmpty());
        if (m_keys->plain)
            m_keys->folded.append(text.toCaseFolded());
        else
            m_keys->collated.push_back(collator.sortKey(text));
    }
}

NoCaseSortKeys::~NoCaseSortKeys() = default;

// a and b index the constructor's list. Two empty texts give 0; only a empty gives -1, only b
// empty gives 1, as in CompareNoCase.
int NoCaseSortKeys::Compare(int a, int b) const
{
    const bool emptyA = m_keys->empty[size_t(a)];
    const bool emptyB = m_keys->empty[size_t(b)];
    if (emptyA || emptyB)
        return int(!emptyA) - int(!emptyB);
    if (m_keys->plain)
        return Sign(m_keys->folded[a].compare(m_keys->folded[b]));
    return Sign(m_keys->collated[size_t(a)].compare(m_keys->collated[size_t(b)]));
}

// Days from civil (after Howard Hinnant's public-domain algorithm): day 0 is 1970-01-01.
qint64 DayNumber(int year, int month, int day)
{
    const qint64 y = qint64(year) - (month <= 2 ? 1 : 0);
    // Subtracting 399 first makes the division round down for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    // Months are counted from March, so February and its leap day come last in the year.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of DayNumber: 0 gives yearOfEra 369, dayOfYear 306, monthIndex 10, hence day 1, month 1,
// year 1970.
void DecodeDayNumber(qint64 dayNumber, int &year, int &month, int &day)
{
    const qint64 z = dayNumber + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

QDate FtpCurrentDate()
{
    // A fixed date wins over the clock.
    const qint64 fixed = fixedDate.load();
    if (fixed)
        return QDate::fromJulianDay(fixed);
    // Every dated listing line asks; the local date is looked up at most once a second.
    static std::atomic<qint64> cachedDay { 0 };
    static std::atomic<qint64> cachedUntil { 0 };
    // The steady clock measures the one-second lifetime, so a change of the wall clock cannot
    // stretch it; around midnight the date may lag by up to a second.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // A zero cachedDay means nothing is cached yet, as on the first call.
    if (now < cachedUntil.load() && cachedDay.load())
        return QDate::fromJulianDay(cachedDay.load());
    const QDate today = QDate::currentDate();
    cachedDay.store(today.toJulianDay());
    cachedUntil.store(now + 1000);
    return today;
}

void SetFixedFtpDate(QDate date)
{
    // An invalid date stores 0, which FtpCurrentDate reads as no fixed date.
    fixedDate.store(date.isValid() ? date.toJulianDay() : 0);
}

qint64 Today()
{
    const QDate today = FtpCurrentDate();
    return DayNumber(today.year(), today.month(), today.day());
}

// Trace "a*c" against "abc": "a" matches, the star records pattern 1 and text 1, and "c" fails on
// "b". The retry resumes after the star one text character on and matches "c".
bool WildcardMatch(QStringView pattern, QStringView text)
{
    // Greedy: each piece between stars takes its leftmost match after the previous one; a
    // failed piece only moves its own start on, never an earlier piece's.
    qsizetype p = 0, t = 0;
    qsizetype starPattern = -1, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size()
            && (pattern[p] == QLatin1Char('?')
                || (pattern[p] != QLatin1Char('*') && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starPattern = p++;
            starText = t;
        } else if (starPattern >= 0) {
            // Retries the piece after the last star one character further on in the text.
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QString LocalPathForRemoteName(const QString &folder, const QString &remoteName)
{
    // The name is checked before any path is built, so a separator in it can never add a level.
    if (folder.isEmpty() || remoteName.isEmpty() || remoteName == QLatin1String(".")
        || remoteName == QLatin1String(".."))
        return {};
    for (const QChar c : remoteName) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == '/' || u == '\\')
            return {};
    }
    // The file gets the name as it is shown: nothing in it acts on the text around it.
    const QString base = QDir::cleanPath(folder);
    // cleanPath folds "." and ".." segments and doubled slashes, so the prefix check sees the
    // final path: folder "/tmp/dl" and name "a.txt" give "/tmp/dl/a.txt".
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + VisibleName(remoteName));
    // The root "/" already ends with a slash and must not get a second one.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // Equal lengths would mean the folder itself rather than a file inside it.
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return {};
    return path;
}

QStringList DroppedLocalFiles(const QMimeData *mime, int maxNameLength)
{
    QStringList names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl &url : mime->urls()) {
        // A URL that is not a local file gives an empty name and is skipped, as is a null mime.
        const QString name = url.toLocalFile();
        if (!name.isEmpty() && name.size() <= maxNameLength)
            names << name;
    }
    return names;
}

QString VisibleName(const QString &name)
{
    // Characters that act instead of showing: the bidi embeddings, overrides, isolates and
    // marks reorder the text around them; zero-width ones and the soft hyphen hide; C0 and C1
    // controls and the line separators are no part of a readable name.
    auto hidden = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x00ad || c == 0x034f || c == 0x061c
            || c == 0x115f || c == 0x1160 || c == 0x180e || (c >= 0x200b && c <= 0x200f)
            || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0x3164
            || c == 0xfeff || c == 0xffa0 || (c >= 0xfff9 && c <= 0xfffb);
    };
    auto raw = [](char16_t c) { return c >= 0xdc80 && c <= 0xdcff; };
    // A name with nothing to change is returned as it is.
    if (std::none_of(name.cbegin(), name.cend(),
            [&](QChar c) { return hidden(c.unicode()) || raw(c.unicode()); }))
        return name;
    QString shown;
    shown.reserve(name.size() + 16);
    for (const QChar c : name) {
        // A byte that is no UTF-8 reads as its Latin-1 character, the usual single-byte names.
        const char16_t u = raw(c.unicode()) ? char16_t(c.unicode() - 0xdc00) : c.unicode();
        if (hidden(u))
            shown += QStringLiteral("<U+%1>").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QChar(u);
    }
    return shown;
}

} // namespace qd
