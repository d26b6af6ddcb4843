#pragma once

class QMimeData;

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace qd {

// The small routines the FTP client shares: "ftp://" addresses, file-name-safe text, the date
// forms of the listing parsers, day numbers, case-insensitive comparison and wildcards.

// The date text the listing routines give when a date cannot be read.
inline constexpr QStringView UnknownListingDate = u"1/1/80 12:00";

// Every "%" followed by two hexadecimal digits becomes the byte with that code; any other text,
// and a "%" without two digits after it, stays. The bytes are read as UTF-8 when they form it,
// else each escaped byte is the Latin-1 character of its code.
QString UnEscape(const QString &text);

// "ftp://[user:password@]host[:port]": the user part is left out for "anonymous" and "ftp" (in
// any case), the port when it is 21.
QString BuildFtpUrl(const QString &host, int port, const QString &user, const QString &password);

// The folder form of servers that answer with a drive and backslashes: a text not beginning with
// "/" loses its first two characters (drive and colon), one beginning with "/" its first three;
// then every "\" becomes "/".
QString BackslashPath(const QString &text);

// A server text as a user types it: "host", "host:port", "[v6 address]" or "[v6 address]:port"
// (a bare IPv6 address, with several colons, is a host alone). Host and port (0 when none is
// given); false when the text is empty or its port is no number from 1 to 65535.
bool SplitServerText(const QString &text, QString &host, quint16 &port);

// "/" and "\" become "-"; '"', "*", ":" and "?" become ch.
QString SafeFileName(const QString &text, QChar ch);

// Decimal seconds since 1970-01-01 UTC as "mm/dd/yyyy hh:mm" (UTC); UnknownListingDate when the
// text is not a number or beyond the calendar.
QString EplfTime(QStringView text);

// A listing date "Mon dd yyyy" or "Mon dd hh:mm" as "m/d/yyyy h:mm AM|PM" (12-hour clock: 00:xx is
// 12:xx AM, 12:xx is PM). A date without a year takes the current year, or the previous one when
// that would put it more than a day after today (a listing never shows the future).
// UnknownListingDate when the time cannot be read.
QString ListingDate(QStringView text);

// "m/d/yyyy h:mm AM|PM" from its parts (hour 0..23, minute 0..59).
QString ListingDateText(QStringView month, QStringView day, QStringView year, int hour, int minute);

// A DOS listing's "01-16-02" and "11:14AM" as "01/16/02 11:14 AM".
QString DosDate(QStringView date, QStringView time);

// The moment a date text of the listing routines stands for ("m/d/yyyy h:mm AM|PM", the 24-hour
// "mm/dd/yyyy hh:mm" of EPLF, two-digit DOS years); invalid when the text is none of them.
QDateTime ListingDateTime(QStringView text);

// 0 when equal; an empty a is smaller, an empty b greater; otherwise the user's locale order with
// case ignored (-1, 0 or 1).
int CompareNoCase(const QString &a, const QString &b);

// Sorting keys of many texts in CompareNoCase's order: each text is prepared once (case folded
// in the C locale, the locale's collation key otherwise), so that a sort compares prepared keys
// rather than running the locale's rules on both texts at every comparison.
class NoCaseSortKeys {
public:
    explicit NoCaseSortKeys(const QStringList &texts);
    ~NoCaseSortKeys();
    NoCaseSortKeys(const NoCaseSortKeys &) = delete;
    NoCaseSortKeys &operator=(const NoCaseSortKeys &) = delete;

    // CompareNoCase(texts[a], texts[b]).
    int Compare(int a, int b) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

// A count that grows by one per calendar day (proleptic Gregorian calendar).
qint64 DayNumber(int year, int month, int day);
void DecodeDayNumber(qint64 dayNumber, int &year, int &month, int &day);
// DayNumber of the current local date (of the fixed date while one is set).
qint64 Today();

// The current local date as the FTP client sees it; tests fix it so that year-less listing dates
// and cache ages do not depend on the day they run. An invalid date goes back to the clock.
QDate FtpCurrentDate();
void SetFixedFtpDate(QDate date);

// "*" matches any run of characters, "?" exactly one, anything else itself (case-sensitive); the
// whole text must match. Without backtracking past the last "*": the time is the text length
// times the longest piece between stars, so "*a*a*a…" stays linear.
bool WildcardMatch(QStringView pattern, QStringView text);

// The local path for a remote entry name inside folder, named as VisibleName shows it, or an
// empty text when the name must not become a local file there: "", ".", "..", names holding "/",
// "\" or control characters, and any result that would lie outside the folder.
QString LocalPathForRemoteName(const QString &folder, const QString &remoteName);

// The local files a shell drop carries ("text/uri-list"). A name longer than maxNameLength is
// left out rather than cut: a cut name would point at another file.
QStringList DroppedLocalFiles(const QMimeData *mime, int maxNameLength);

// A remote name as it is shown, wherever it is shown or becomes a local file name: each
// character that acts instead of showing (bidi embeddings, overrides, isolates and marks,
// zero-width characters, C0 and C1 controls) appears as "<U+202E>", so that
// "bidi<U+202E>txt.exe" is not read as "bidiexe.txt"; a byte of the server's that is no UTF-8
// shows as its Latin-1 character.
QString VisibleName(const QString &name);

} // namespace qd
