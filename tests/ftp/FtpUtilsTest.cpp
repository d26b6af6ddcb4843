#include "FtpTestSupport.h"

#include "ftp/FtpUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

using namespace qd;
using qd::test::FixedFtpDate;

namespace {

TEST(FtpAddressText, UnEscapeDecodesOnlyTwoHexDigits)
{
    const struct {
        const char *in;
        QString out;
    } cases[] = {
        { "a%20b", QStringLiteral("a b") },
        { "%zz", QStringLiteral("%zz") },
        { "100%", QStringLiteral("100%") },
        { "%4", QStringLiteral("%4") },
        { "%4g%41", QStringLiteral("%4gA") },
        { "%2f%2F", QStringLiteral("//") },
        { "caf%C3%A9", QStringLiteral("caf\u00e9") }, // UTF-8 bytes
        { "caf%E9", QStringLiteral("caf\u00e9") }, // not UTF-8: the byte's Latin-1 character
        { "plain", QStringLiteral("plain") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnEscape(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(FtpAddressText, BuildFtpUrlLeavesOutAnonymousUsersAndPort21)
{
    EXPECT_EQ(BuildFtpUrl("h.example", 21, "FTP", "x"), "ftp://h.example");
    EXPECT_EQ(BuildFtpUrl("h.example", 21, "Anonymous", "me@"), "ftp://h.example");
    EXPECT_EQ(BuildFtpUrl("h.example", 2121, "ftp", ""), "ftp://h.example:2121");
    EXPECT_EQ(BuildFtpUrl("10.0.0.1", 2121, "scott", "tiger"), "ftp://scott:tiger@10.0.0.1:2121");
}

TEST(FtpAddressText, BackslashPathDropsTheDriveAndTurnsSlashes)
{
    EXPECT_EQ(BackslashPath("C:\\pub\\docs"), "/pub/docs");
    EXPECT_EQ(BackslashPath("/C:\\pub"), "/pub");
    EXPECT_EQ(BackslashPath("C:"), "");
    EXPECT_EQ(BackslashPath(""), "");
}

TEST(FtpAddressText, ServerTextsGiveHostAndPort)
{
    const struct {
        const char *text;
        bool ok;
        const char *host;
        quint16 port;
    } cases[] = {
        { "files.example", true, "files.example", 0 },
        { " files.example:2121 ", true, "files.example", 2121 },
        { "127.0.0.1:21", true, "127.0.0.1", 21 },
        { "[::1]:2121", true, "::1", 2121 },
        { "[fe80::1]", true, "fe80::1", 0 },
        { "::1", true, "::1", 0 },
        { "host:65535", true, "host", 65535 },
        { "host:65536", false, "", 0 },
        { "host:0", false, "", 0 },
        { "host:", false, "", 0 },
        { "host:+21", false, "", 0 },
        { "host:2 1", false, "", 0 },
        { ":21", false, "", 0 },
        { "[::1", false, "", 0 },
        { "[::1]x", false, "", 0 },
        { "", false, "", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QString host;
        quint16 port = 7;
        ASSERT_EQ(SplitServerText(QString::fromLatin1(c.text), host, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, QString::fromLatin1(c.host));
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(FtpAddressText, SafeFileNameReplacesPathAndReservedCharacters)
{
    EXPECT_EQ(SafeFileName("h[21]-/pub/docs", QLatin1Char('~')), "h[21]--pub-docs");
    EXPECT_EQ(SafeFileName("a\\b\"c*d:e?f<g>", QLatin1Char('_')), "a-b_c_d_e_f<g>");
}

TEST(FtpAddressText, VisibleNameShowsTheCharactersThatReorderText)
{
    const struct {
        QString name, shown;
    } cases[] = {
        { QStringLiteral("bidi") + QChar(0x202e) + QStringLiteral("txt.exe"),
            QStringLiteral("bidi<U+202E>txt.exe") },
        { QChar(0x2066) + QStringLiteral("a") + QChar(0x2069) + QChar(0x200f),
            QStringLiteral("<U+2066>a<U+2069><U+200F>") },
        { QStringLiteral("x") + QChar(0x061c) + QChar(0x202a),
            QStringLiteral("x<U+061C><U+202A>") },
        // Letters of right-to-left scripts are names like any other.
        { QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt"),
            QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt") },
        { QStringLiteral("plain.txt"), QStringLiteral("plain.txt") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VisibleName(c.name), c.shown) << c.shown.toStdString();
}

TEST(FtpListingDates, ListingDateReadsYearsAndTimes)
{
    FixedFtpDate fixed(QDate(2026, 12, 12));
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        { "Jan 15 2002", "1/15/2002 12:00 AM" }, { "Feb 1 1999", "2/1/1999 12:00 AM" },
        { "Apr 2 2001", "4/2/2001 12:00 AM" }, { "Aug 2 2001", "8/2/2001 12:00 AM" },
        { "Mar 2 2001", "3/2/2001 12:00 AM" }, { "May 2 2001", "5/2/2001 12:00 AM" },
        { "Jun 2 2001", "6/2/2001 12:00 AM" }, { "Jul 2 2001", "7/2/2001 12:00 AM" },
        { "Sep 2 2001", "9/2/2001 12:00 AM" }, { "Nov 2 2001", "11/2/2001 12:00 AM" },
        { "Dec 2 2001", "12/2/2001 12:00 AM" }, { "Oct 3 13:45", "10/3/2026 1:45 PM" },
        { "Mar 9 09:05", "3/9/2026 9:05 AM" },
        { "Oct 3 12:30", "10/3/2026 12:30 PM" }, // noon is PM
        { "Oct 3 00:15", "10/3/2026 12:15 AM" }, // midnight is 12 AM
        { "Oct 3 23:59", "10/3/2026 11:59 PM" }, { "Oct 3 7:05", "10/3/2026 7:05 AM" },
        { "Dec 13 10:00", "12/13/2026 10:00 AM" }, // a day ahead: clocks differ, still this year
        { "Dec 14 10:00", "12/14/2025 10:00 AM" }, // two days ahead: last year's
        { "Oct 3 ab:cd", "1/1/80 12:00" }, { "Oct 3 24:00", "1/1/80 12:00" },
        { "Oct 3 10:5", "1/1/80 12:00" },
        { "Xyz 3 2001", "/3/2001 12:00 AM" }, // an unknown month stays empty
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListingDate(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(FtpListingDates, ListingDateOfTheLastLeapDayInAYearWithout)
{
    FixedFtpDate fixed(QDate(2027, 3, 10));
    EXPECT_EQ(ListingDate(u"Feb 29 10:00"), "2/29/2024 10:00 AM");
    EXPECT_EQ(ListingDateTime(ListingDate(u"Feb 29 10:00")),
        QDateTime(QDate(2024, 2, 29), QTime(10, 0), Qt::UTC));
}

TEST(FtpListingDates, DosDateJoinsDateAndTime)
{
    EXPECT_EQ(DosDate(u"01-16-02", u"11:14AM"), "01/16/02 11:14 AM");
    EXPECT_EQ(DosDate(u"12-31-1999", u"11:59PM"), "12/31/1999 11:59 PM");
    EXPECT_EQ(DosDate(u"01-16-02", u"23:14"), "01/16/02 23:14");
    EXPECT_EQ(DosDate(u"1", u""), "1"); // too short to have its marks: nothing is invented
}

TEST(FtpListingDates, EplfTimeIsUtcSecondsSince1970)
{
    EXPECT_EQ(EplfTime(u"824255902"), "02/13/1996 23:58");
    EXPECT_EQ(EplfTime(u"0"), "01/01/1970 00:00");
    EXPECT_EQ(EplfTime(u"abc"), "1/1/80 12:00");
    EXPECT_EQ(EplfTime(u""), "1/1/80 12:00");
    EXPECT_EQ(EplfTime(u"99999999999999999999"), "1/1/80 12:00");
    EXPECT_EQ(EplfTime(u"9223372036854775807"), "1/1/80 12:00");
}

TEST(FtpListingDates, ListingDateTimeReadsEveryFormTheParsersWrite)
{
    const auto at = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    EXPECT_EQ(ListingDateTime(u"1/15/2002 12:00 AM"), at(2002, 1, 15, 0, 0));
    EXPECT_EQ(ListingDateTime(u"10/3/2026 12:30 PM"), at(2026, 10, 3, 12, 30));
    EXPECT_EQ(ListingDateTime(u"10/3/2026 1:45 PM"), at(2026, 10, 3, 13, 45));
    EXPECT_EQ(ListingDateTime(u"02/13/1996 23:58"), at(1996, 2, 13, 23, 58));
    EXPECT_EQ(ListingDateTime(u"01/16/02 11:14 PM"), at(2002, 1, 16, 23, 14));
    EXPECT_EQ(ListingDateTime(u"12/31/99 11:14 AM"), at(1999, 12, 31, 11, 14));
    EXPECT_EQ(ListingDateTime(u"1/1/80 12:00"), at(1980, 1, 1, 12, 0));
    for (const char16_t *bad : { u"", u"garbage", u"/15/2002 12:00 AM", u"2/30/2002 1:00 AM",
             u"1/15/2002 13:00 PM", u"1/15/2002 1:00 XM", u"1/15/2002 25:00" })
        EXPECT_FALSE(ListingDateTime(bad).isValid()) << QString::fromUtf16(bad).toStdString();
}

TEST(FtpDayNumbers, RoundTripEveryDayFrom1600To2400)
{
    const QDate first(1600, 1, 1);
    const qint64 firstNumber = DayNumber(1600, 1, 1);
    qint64 previous = firstNumber - 1;
    for (QDate date = first; date.year() <= 2400; date = date.addDays(1)) {
        const qint64 number = DayNumber(date.year(), date.month(), date.day());
        ASSERT_EQ(number, previous + 1) << date.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(number - firstNumber, first.daysTo(date));
        int y = 0, m = 0, d = 0;
        DecodeDayNumber(number, y, m, d);
        ASSERT_EQ(QDate(y, m, d), date);
        previous = number;
    }
}

TEST(FtpDayNumbers, TodayFollowsTheFixedDate)
{
    FixedFtpDate fixed(QDate(2026, 9, 30));
    EXPECT_EQ(FtpCurrentDate(), QDate(2026, 9, 30));
    EXPECT_EQ(Today(), DayNumber(2026, 9, 30));
}

TEST(FtpCompare, CompareNoCasePutsEmptyTextsFirstAndIgnoresCase)
{
    EXPECT_EQ(CompareNoCase("", ""), 0);
    EXPECT_EQ(CompareNoCase("", "a"), -1);
    EXPECT_EQ(CompareNoCase("a", ""), 1);
    EXPECT_EQ(CompareNoCase("readme", "README"), 0);
    EXPECT_EQ(CompareNoCase("apple", "Banana"), -1);
    EXPECT_EQ(CompareNoCase("Banana", "apple"), 1);
}

// Prepared sorting keys order every pair of texts as CompareNoCase does, in the C locale (case
// folding) and in a locale with its own collation (collation keys): texts differing only in case,
// accents, folds that are not a simple lower case, characters outside the basic plane, empty
// texts and a text twice.
TEST(FtpCompare, SortKeysOrderAsCompareNoCase)
{
    const QStringList texts { QString(), "readme", "README", "ReadMe.txt", "readme.TXT", "apple",
        "Banana", "banana", "b", "Äpfel", "apfel", "Zebra", "zebra", "straße", "STRASSE", "Σίσυφος",
        "σίσυφοσ", "İstanbul", "istanbul", "file number 000010.dat", "File Number 000009.DAT",
        "file number 000010.dat", QString::fromUcs4(U"\U0001D400bc"), "10", "9", "_x", "-x",
        QString() };
    const auto checkAllPairs = [&texts] {
        const NoCaseSortKeys keys(texts);
        for (int a = 0; a < texts.size(); ++a)
            for (int b = 0; b < texts.size(); ++b)
                ASSERT_EQ(keys.Compare(a, b), CompareNoCase(texts[a], texts[b]))
                    << texts[a].toStdString() << " / " << texts[b].toStdString();
    };
    checkAllPairs();
    // A thread of its own, so its collator is made for the locale set now.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::thread other(checkAllPairs);
    other.join();
    QLocale::setDefault(before);
}

TEST(FtpWildcards, WildcardMatchTable)
{
    const struct {
        const char *pattern;
        const char *text;
        bool match;
    } cases[] = {
        { "*.txt", "a.txt", true },
        { "?.txt", "ab.txt", false },
        { "?.txt", "a.txt", true },
        { "*.TXT", "a.txt", false },
        { "", "", true },
        { "", "a", false },
        { "*", "", true },
        { "**", "abc", true },
        { "a*b*c", "aXXbYYc", true },
        { "a*b*c", "aXXbYY", false },
        { "a*b", "ab", true },
        { "*ab", "aab", true },
        { "a?c*", "abcdef", true },
        { "a?c", "ac", false },
        { "*a", "bbb", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            WildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

TEST(FtpWildcards, ManyStarsAgainstALongTextEndWithoutBacktrackingBlowUp)
{
    QString pattern;
    for (int i = 0; i < 2000; ++i)
        pattern += QStringLiteral("*a");
    pattern += QStringLiteral("*b");
    const QString text(100000, QLatin1Char('a'));
    EXPECT_FALSE(WildcardMatch(pattern, text));
    EXPECT_TRUE(WildcardMatch(pattern, text + QLatin1Char('b')));
}

TEST(FtpLocalPaths, RemoteNamesStayInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    EXPECT_EQ(LocalPathForRemoteName(folder, "readme.txt"), folder + "/readme.txt");
    EXPECT_EQ(LocalPathForRemoteName(folder + "/", "a b.txt"), folder + "/a b.txt");
    EXPECT_EQ(LocalPathForRemoteName(folder, "..."), folder + "/...");
    EXPECT_EQ(LocalPathForRemoteName(folder, ".hidden"), folder + "/.hidden");
    for (const QString &refused : { QString(), QStringLiteral("."), QStringLiteral(".."),
             QStringLiteral("../../.bashrc"), QStringLiteral("/etc/passwd"), QStringLiteral("a/b"),
             QStringLiteral("a\\b"), QStringLiteral("..\\x"), QStringLiteral("a\nb"),
             QStringLiteral("a\rb"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"),
             QStringLiteral("tab\there"), QStringLiteral("del\x7f") })
        EXPECT_TRUE(LocalPathForRemoteName(folder, refused).isEmpty()) << refused.toStdString();
    EXPECT_TRUE(LocalPathForRemoteName(QString(), "a").isEmpty());
}

} // namespace
