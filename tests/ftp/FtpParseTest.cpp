/*
 * Table-driven checks of the FTP directory-listing parser and its field helpers. Each Row pairs a
 * server style and one raw listing line with whether it should yield an entry and, if so, the
 * fields expected. expectRow feeds the row to a fresh FtpListingParser through
 * ParseListingLineOther and compares field by field. The fixture pins today's date, so listings
 * that give a time instead of a year come out in 2026. The VMS tests drive one parser over several
 * lines, because it holds an unfinished name between calls until a later line completes it or
 * Reset empties it, and never beyond MaxHeldText. The last tests call GetListingField,
 * GetListingName, GetListingDate, GetLinkTarget, LinkTargetIsFolder and LocalPathForRemoteName on
 * their own.
 */
#include "FtpTestSupport.h"

#include "ftp/FtpParse.h"
#include "ftp/FtpUtils.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qd;
using qd::test::FixedFtpDate;

namespace {

// A DOS listing line whose size or "<DIR>" column ends at character 38, so that the name starts
// at character 40, as Windows servers write them; shift moves the name that many places left.
QString dosLine(const QString &date, const QString &time, const QString &size, const QString &name,
    int shift = 0)
{
    // Worked example: date "01-16-02" and time "11:14AM" make a 17-character left part, and size
    // "1234" makes the 5-character right part "1234 ". The padding is 39 - 0 - 17 - 5 = 17 blanks,
    // so the size ends at index 37 and the name starts at index 39, the 40th character. A shift of
    // 2 with an 18-digit size leaves a single blank of padding (39 - 2 - 17 - 19 = 1), which the
    // "before column 40" row relies on.
    const QString left = date + "  " + time;
    const QString right = size + " ";
    return left + QString(39 - shift - int(left.size()) - int(right.size()), QLatin1Char(' '))
        + right + name;
}

// One expected outcome. Only the first four members must be given and the rest take their
// defaults, so a rejected line is written as just a label, style, line and false. In dateTime,
// std::nullopt skips the check, while an empty string demands that the parser left DateTime empty,
// as it does for impossible dates.
struct Row {
    const char *what;
    TMFtpServerType style;
    QString line;
    bool isEntry;
    QString name {};
    QString size {};
    std::optional<QString> dateTime {}; // not compared when empty
    QString symbolLink {};
    QString attrib {};
    QString owner {};
    QString group {};
    bool isDir = false;
};

// Uses a new parser for each row, so held VMS text from one row never reaches the next.
// SCOPED_TRACE tags any failure with the row's label. ASSERT_EQ returns from this function on a
// wrong accept or reject, so the field checks run only when the verdict matches.
void expectRow(const Row &row)
{
    SCOPED_TRACE(row.what);
    FtpListingParser parser;
    FtpListingEntry entry;
    ASSERT_EQ(parser.ParseListingLineOther(row.style, row.line, entry), row.isEntry)
        << row.line.toStdString();
    // A rejected line's entry fields are not checked at all.
    if (!row.isEntry)
        return;
    EXPECT_EQ(entry.Name, row.name);
    EXPECT_EQ(entry.Size, row.size);
    if (row.dateTime) {
        EXPECT_EQ(entry.DateTime, *row.dateTime);
    }
    EXPECT_EQ(entry.SymbolLink, row.symbolLink);
    EXPECT_EQ(entry.Attrib, row.attrib);
    EXPECT_EQ(entry.Owner, row.owner);
    EXPECT_EQ(entry.Group, row.group);
    EXPECT_EQ(entry.IsDir, row.isDir);
}

// Rows without a year are read against the fixed 12 December 2026, so "Jan  1 12:00" expects
// 1/1/2026.
class FtpListingLines : public ::testing::Test {
protected:
    FixedFtpDate today { QDate(2026, 12, 12) };
};

TEST_F(FtpListingLines, UnixStyles)
{
    // The expected values record the field positions the parser uses, even on odd lines. With no
    // group column, the size 1234 is reported as the group, and the NetTerm, Netware and "[" rows
    // likewise put the size or month into Group. Names keep inner blanks ("my  file.txt") but lose
    // trailing blanks and the line end. A link's name stops before the spaced " -> ", and
    // SymbolLink keeps "-> target". IsDir follows that target: usr/bin and /srv/c count as
    // folders, readme.txt as a file. A plain file or folder whose name holds "->" is no link.
    const Row rows[] = {
        { "year", ftpstUNIX, "-rw-r--r--   1 ftp      ftp          1234 Jan 15  2002 readme.txt",
            true, "readme.txt", "1234", "1/15/2002 12:00 AM", "", "-rw-r--r--", "ftp", "ftp",
            false },
        { "time", ftpstAutoDetect, "drwxr-xr-x   2 ftp      ftp          4096 Jan  1 12:00 pub",
            true, "pub", "4096", "1/1/2026 12:00 PM", "", "drwxr-xr-x", "ftp", "ftp", true },
        { "f for a file", ftpstDefault, "frw-r--r--   1 ftp ftp 5 Mar  9 09:05 f.dat", true,
            "f.dat", "5", "3/9/2026 9:05 AM", "", "frw-r--r--", "ftp", "ftp", false },
        { "no group: the month stands in field 4", ftpstUNIX,
            "-rw-r--r--   1 ftp          1234 Oct  3 13:45 my  file.txt", true, "my  file.txt",
            "1234", "10/3/2026 1:45 PM", "", "-rw-r--r--", "ftp", "1234", false },
        { "link to a folder", ftpstUNIX,
            "lrwxrwxrwx   1 root     root            7 Jan  1 12:00 bin -> usr/bin", true, "bin",
            "7", "1/1/2026 12:00 PM", "-> usr/bin", "lrwxrwxrwx", "root", "root", true },
        { "link to a file", ftpstUNIX,
            "lrwxrwxrwx   1 root     root           10 Jan  1 12:00 docs -> readme.txt", true,
            "docs", "10", "1/1/2026 12:00 PM", "-> readme.txt", "lrwxrwxrwx", "root", "root",
            false },
        { "link whose name holds an arrow", ftpstUNIX,
            "lrwxrwxrwx 1 u g 3 Jan  1 12:00 a->b -> /srv/c", true, "a->b", "3",
            "1/1/2026 12:00 PM", "-> /srv/c", "lrwxrwxrwx", "u", "g", true },
        { "a file named with an arrow is no link", ftpstUNIX,
            "-rw-r--r-- 1 u g 3 Jan  1 12:00 a->b", true, "a->b", "3", "1/1/2026 12:00 PM", "",
            "-rw-r--r--", "u", "g", false },
        { "a folder named with an arrow stays a folder", ftpstUNIX,
            "drwxr-xr-x 1 u g 3 Jan  1 12:00 x->readme.txt", true, "x->readme.txt", "3",
            "1/1/2026 12:00 PM", "", "drwxr-xr-x", "u", "g", true },
        { "ACL mark", ftpstUNIX, "-rw-r--r--+  1 ftp ftp 2048 Jan 15  2002 acl.txt", true,
            "acl.txt", "2048", "1/15/2002 12:00 AM", "", "-rw-r--r--+", "ftp", "ftp", false },
        { "security label mark", ftpstUNIX, "drwxr-xr-x.  2 ftp ftp 4096 Jan 15  2002 lab", true,
            "lab", "4096", "1/15/2002 12:00 AM", "", "drwxr-xr-x.", "ftp", "ftp", true },
        { "\"[\" field", ftpstDefault, "d [RWCEAFMS] supervisor 512 Jan 16 18:53 login", true,
            "login", "512", "1/16/2026 6:53 PM", "", "d", "supervisor", "512", true },
        { "NetTerm", ftpstNetTerm, "-rwxrwxrwx 1 1234 Jan 15 2002 file.txt", true, "file.txt",
            "1234", "1/15/2002 12:00 AM", "", "-rwxrwxrwx", "1234", "Jan", false },
        { "Netware", ftpstNetware, "- [RWCEAFMS] jdoe 1000 Mar 9 09:05 notes.txt", true,
            "notes.txt", "1000", "3/9/2026 9:05 AM", "", "-", "jdoe", "1000", false },
        { "NetPresenz folder", ftpstNetPresenz,
            "drwxrwxr-x               folder        2 May 10  1996 network", true, "network", "2",
            "5/10/1996 12:00 AM", "", "drwxrwxr-x", "2", "May", true },
        { "NetPresenz file", ftpstNetPresenz,
            "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit", true,
            "MegaPhone.sit", "1392298", "11/22/1995 12:00 AM", "", "-------r--", "1391972",
            "1392298", false },
        { "dot folder comes through for the caller to drop", ftpstUNIX,
            "drwxr-xr-x 2 u g 4096 Jan  1 12:00 ..", true, "..", "4096", "1/1/2026 12:00 PM", "",
            "drwxr-xr-x", "u", "g", true },
        { "\"total 12\"", ftpstUNIX, "total 12", false },
        { "leading blank", ftpstUNIX, " drwxr-xr-x 2 u g 4096 Jan  1 12:00 pub", false },
        { "empty line", ftpstUNIX, "", false },
        { "no link count", ftpstUNIX, "drwxr-xr-x", false },
        { "no name", ftpstUNIX, "-rw-r--r-- 1 u g 3 Jan  1 12:00", false },
        { "a name with a slash is no entry", ftpstUNIX,
            "-rw-r--r-- 1 u g 10 Jan 15 2002 ../../.bashrc", false },
        { "a name with a control character", ftpstUNIX,
            QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2002 a\x01z"), false },
        { "a name with a line break", ftpstUNIX,
            QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2002 a\rb"), false },
        { "a name with a NUL", ftpstUNIX,
            QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2002 a") + QChar(0) + QStringLiteral("b"),
            false },
        { "a line with its line end", ftpstUNIX, "-rw-r--r-- 1 u g 1 Jan 15 2002 ok.txt\r\n", true,
            "ok.txt", "1", "1/15/2002 12:00 AM", "", "-rw-r--r--", "u", "g", false },
        // "a\r" is no other file's name: the CR is the name's own, and such a name is unusable.
        { "a name ending in a carriage return", ftpstUNIX,
            QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2002 a\r"), false },
        { "a name ending in a carriage return, with the line end", ftpstUNIX,
            QStringLiteral("-rw-r--r-- 1 u g 1 Jan 15 2002 a\r\r\n"), false },
        { "trailing blanks are the listing's", ftpstUNIX, "-rw-r--r-- 1 u g 1 Jan 15 2002 b.txt  ",
            true, "b.txt", "1", "1/15/2002 12:00 AM", "", "-rw-r--r--", "u", "g", false },
        { "a name too long", ftpstUNIX,
            "-rw-r--r-- 1 u g 1 Jan 15 2002 " + QString(1000, QLatin1Char('n')), false },
        { "a name of the longest length", ftpstUNIX,
            "-rw-r--r-- 1 u g 1 Jan 15 2002 " + QString(999, QLatin1Char('n')), true,
            QString(999, QLatin1Char('n')), "1", "1/15/2002 12:00 AM", "", "-rw-r--r--", "u", "g",
            false },
        { "a 64-bit size", ftpstUNIX, "-rw-r--r-- 1 u g 5000000000 Jan 15 2002 big.iso", true,
            "big.iso", "5000000000", "1/15/2002 12:00 AM", "", "-rw-r--r--", "u", "g", false },
        // Read from the date where the columns before it are not the usual ones.
        { "character device", ftpstUNIX,
            "crw-rw-rw-   1 root     root       1,   3 Jul  4  2019 null", true, "null", "3",
            "7/4/2019 12:00 AM", "", "crw-rw-rw-", "root", "root", false },
        { "block device", ftpstAutoDetect,
            "brw-rw----   1 root     disk       8,   0 Jul  4  2019 sda", true, "sda", "0",
            "7/4/2019 12:00 AM", "", "brw-rw----", "root", "disk", false },
        { "group with a blank", ftpstAutoDetect,
            "-rw-r--r--   1 jsmith   Domain Users  1048576 Jul  4  2019 report 2019.docx", true,
            "report 2019.docx", "1048576", "7/4/2019 12:00 AM", "", "-rw-r--r--", "jsmith",
            "Domain Users", false },
        { "group of many words, as cygwin allows", ftpstAutoDetect,
            "-rw-r--r-- 1 ftp group with spaces in it as allowed in cygwin see bug 38634 83853 Jan "
            "22 2001 zxJDBC-1.2.4.tar.gz",
            true, "zxJDBC-1.2.4.tar.gz", "83853", "1/22/2001 12:00 AM", "", "-rw-r--r--", "ftp",
            "group with spaces in it as allowed in cygwin see bug 38634", false },
        { "no owner and group columns", ftpstUNIX, "drwxr-xr-x   2     4096 Jul  2 10:59 .metadata",
            true, ".metadata", "4096", "7/2/2026 10:59 AM", "", "drwxr-xr-x", "", "", true },
        { "ISO date", ftpstAutoDetect,
            "-rw-r--r--    1 1000     1000         2048 2019-07-04 11:20 data.csv", true,
            "data.csv", "2048", "7/4/2019 11:20 AM", "", "-rw-r--r--", "1000", "1000", false },
        { "NetPresenz folder, style not chosen", ftpstAutoDetect,
            "drwxrwxr-x               folder        2 May 10  1996 network", true, "network", "2",
            "5/10/1996 12:00 AM", "", "drwxrwxr-x", "", "", true },
        // Dates no calendar or clock has are not shown as dates; the entry stays.
        { "day 32", ftpstUNIX, "-rw-r--r--   1 ftp      ftp          1234 Jan 32  2002 a.txt", true,
            "a.txt", "1234", "", "", "-rw-r--r--", "ftp", "ftp", false },
        { "30 February", ftpstUNIX, "-rw-r--r--   1 ftp      ftp          1234 Feb 30  2019 a.txt",
            true, "a.txt", "1234", "", "", "-rw-r--r--", "ftp", "ftp", false },
        { "29 February of a leap year", ftpstUNIX,
            "-rw-r--r--   1 ftp      ftp          1234 Feb 29  2020 a.txt", true, "a.txt", "1234",
            "2/29/2020 12:00 AM", "", "-rw-r--r--", "ftp", "ftp", false },
        { "hour 25", ftpstUNIX, "-rw-r--r--   1 ftp      ftp          1234 Jan 15 25:00 a.txt",
            true, "a.txt", "1234", "", "", "-rw-r--r--", "ftp", "ftp", false },
        { "minute 60", ftpstUNIX, "drwxr-xr-x   2 ftp      ftp          4096 Jan 15 10:60 pub",
            true, "pub", "4096", "", "", "drwxr-xr-x", "ftp", "ftp", true },
        { "year 209", ftpstUNIX, "-rw-r--r--   1 ftp      ftp          1234 Jan 15   209 a.txt",
            true, "a.txt", "1234", "", "", "-rw-r--r--", "ftp", "ftp", false },
        { "ISO month 13", ftpstAutoDetect,
            "-rw-r--r--    1 1000     1000         2048 2019-13-04 11:20 data.csv", true,
            "data.csv", "2048", "", "", "-rw-r--r--", "1000", "1000", false },
        { "ISO hour 25", ftpstAutoDetect,
            "-rw-r--r--    1 1000     1000         2048 2019-07-04 25:20 data.csv", true,
            "data.csv", "2048", "", "", "-rw-r--r--", "1000", "1000", false },
        { "day 32 without a group column", ftpstUNIX,
            "drwxr-xr-x   2     4096 Jul 32 10:59 .metadata", true, ".metadata", "4096", "", "",
            "drwxr-xr-x", "", "", true },
        { "day 32 with an owner of two words", ftpstUNIX,
            "-rw-r--r--   1 john smith  staff   10 Jul 32  2019 notes.txt", true, "notes.txt", "10",
            "", "", "-rw-r--r--", "john", "smith staff", false },
    };
    // Further rules the rows fix: a name with a slash, a control character, a carriage return of
    // its own or a NUL is refused. A name of 1000 characters is refused while 999 passes, and ".."
    // passes through. Device lines take the size from after the comma ("1,   3" gives "3"), and
    // groups may hold blanks. An impossible day, month, hour, minute or year blanks only DateTime,
    // while the entry stays.
    for (const Row &row : rows)
        expectRow(row);
}

TEST_F(FtpListingLines, DosStyle)
{
    // "<DIR>" gives Size "0" and IsDir. The date keeps the server's digits and year length, with
    // dashes turned into slashes and the meridiem set apart; a 24-hour time gets none. Thousands
    // separators are dropped from the size, and Attrib, Owner and Group stay empty. A bad date
    // blanks DateTime only, but a size that is not a number, or a "<DIR>" with no name after it,
    // rejects the line.
    const Row rows[] = {
        { "DOS folder", ftpstMSFTP, dosLine("01-16-02", "11:14AM", "<DIR>         ", "my folder"),
            true, "my folder", "0", "01/16/02 11:14 AM", "", "", "", "", true },
        { "DOS file", ftpstAutoDetect, dosLine("01-16-02", "11:14PM", "1234", "readme.txt"), true,
            "readme.txt", "1234", "01/16/02 11:14 PM", "", "", "", "", false },
        // The name follows the size after one run of blanks, wherever that puts it.
        { "DOS name starting before column 40", ftpstAutoDetect,
            dosLine("01-16-02", "11:14PM", "123456789012345678", "bigname.iso", 2), true,
            "bigname.iso", "123456789012345678", "01/16/02 11:14 PM", "", "", "", "", false },
        { "DOS short line", ftpstAutoDetect, "01-16-02  11:14PM   1234 x", true, "x", "1234",
            "01/16/02 11:14 PM", "", "", "", "", false },
        { "IIS four-digit year", ftpstAutoDetect,
            "07-04-2019  11:20AM       <DIR>          Reports", true, "Reports", "0",
            "07/04/2019 11:20 AM", "", "", "", "", true },
        { "IIS four-digit year file", ftpstMSFTP,
            "07-04-2019  03:05PM              1048576 quarterly report.pdf", true,
            "quarterly report.pdf", "1048576", "07/04/2019 03:05 PM", "", "", "", "", false },
        { "IIS 24-hour time", ftpstAutoDetect, "07-04-19  23:15       <DIR>          Reports", true,
            "Reports", "0", "07/04/19 23:15", "", "", "", "", true },
        { "ten-digit size", ftpstAutoDetect, "07-04-19  11:20AM           12345678901 backup.zip",
            true, "backup.zip", "12345678901", "07/04/19 11:20 AM", "", "", "", "", false },
        { "grouped size", ftpstAutoDetect, "07-04-2019  11:20AM     1,234,567 setup.exe", true,
            "setup.exe", "1234567", "07/04/2019 11:20 AM", "", "", "", "", false },
        { "meridiem apart", ftpstAutoDetect, "07/04/2019  11:20 PM  512 notes.txt", true,
            "notes.txt", "512", "07/04/2019 11:20 PM", "", "", "", "", false },
        // Dates and times no calendar or clock has are no dates.
        { "month 13", ftpstAutoDetect, "13-04-19  11:20AM  5 a.txt", true, "a.txt", "5", "", "", "",
            "", "", false },
        { "day 32", ftpstAutoDetect, "07-32-19  11:20AM  5 a.txt", true, "a.txt", "5", "", "", "",
            "", "", false },
        { "hour 25", ftpstAutoDetect, "07-04-19  25:20  5 a.txt", true, "a.txt", "5", "", "", "",
            "", "", false },
        { "year 209", ftpstAutoDetect, "07-04-209  11:20AM  5 a.txt", true, "a.txt", "5", "", "",
            "", "", "", false },
        { "no size", ftpstAutoDetect, "07-04-19  11:20AM  big a.txt", false },
        { "no name", ftpstAutoDetect, "07-04-19  11:20AM  <DIR>   ", false },
    };
    for (const Row &row : rows)
        expectRow(row);
}

TEST_F(FtpListingLines, EplfStyle)
{
    // Lines opening with "+" are read as EPLF under each style these rows pass. Facts run up to
    // the tab, or up to the last comma when there is no tab, and the rest is the name, commas
    // included. The "i" fact lands in SymbolLink, and "m" seconds become a four-digit-year date. A
    // missing "m" gives "1/1/80 12:00". "/" marks a folder with Size "0", and "s" gives the size.
    // An empty name or one with a slash rejects the line.
    const Row rows[] = {
        { "EPLF file with m", ftpstUNIX, "+i8388621.29609,m824255902,r,s280,\tdjb.html", true,
            "djb.html", "280", "02/13/1996 23:58", "8388621.29609", "", "", "", false },
        { "EPLF file without m", ftpstVM, "+i8388621.44468,r,s1024,\tfoo", true, "foo", "1024",
            "1/1/80 12:00", "8388621.44468", "", "", "", false },
        { "EPLF folder", ftpstVmsUcx, "+i8388621.48594,m825718503,/,\t514", true, "514", "0",
            "03/01/1996 22:15", "8388621.48594", "", "", "", true },
        { "EPLF name holding commas", ftpstUNIX, "+r,s10,\tone, two", true, "one, two", "10",
            "1/1/80 12:00", "", "", "", "", false },
        { "EPLF without a tab ends its facts at the last comma", ftpstUNIX, "+r,s7,name", true,
            "name", "7", "1/1/80 12:00", "", "", "", "", false },
        { "EPLF without a name", ftpstUNIX, "+r,s7,\t", false },
        { "EPLF name with a slash", ftpstUNIX, "+r,\ta/b", false },
    };
    for (const Row &row : rows)
        expectRow(row);
}

TEST_F(FtpListingLines, VmsAndVmStyles)
{
    // VMS names lose their ";version", and a ".DIR" name is a folder shown without that suffix.
    // The size column is kept as text such as "213/216", and seconds are dropped from the time.
    // The date may end the line or be followed by the owner; an impossible date or an unknown
    // month blanks DateTime only. A VMS line with no semicolon is no entry. The VM and VM/VPS rows
    // leave the date unchecked, and the VM/VPS rows reject totals, track-limit and "=" lines.
    const Row rows[] = {
        { "VMS file", ftpstVmsMultinet,
            "CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
            true, "CII-MANUAL.TEX", "213/216", "1/29/1996 3:33 AM", "", "", "", "", false },
        { "VMS folder", ftpstVmsUcx,
            "ETC.DIR;1  1/3  5-FEB-2002 14:05:00  [SYSTEM]  (RWE,RWE,RE,RE)", true, "ETC", "1/3",
            "2/5/2002 2:05 PM", "", "", "", "", true },
        { "VMS line without a semicolon", ftpstVmsMultinet, "Total of 3 files, 216/300 blocks.",
            false },
        // The time is often the last thing on the line; some lines end with the date.
        { "VMS time last", ftpstVmsMultinet, "CORE.DIR;1          1  8-SEP-1996 16:09", true,
            "CORE", "1", "9/8/1996 4:09 PM", "", "", "", "", true },
        { "VMS time with seconds last", ftpstVmsUcx, "NOTES.TXT;3   4/9  08-SEP-1996 06:09:59",
            true, "NOTES.TXT", "4/9", "9/8/1996 6:09 AM", "", "", "", "", false },
        { "VMS date last", ftpstVmsMultinet, "NOTES.TXT;3  4  8-SEP-1996", true, "NOTES.TXT", "4",
            "9/8/1996 12:00 AM", "", "", "", "", false },
        { "VMS owner after the date", ftpstVmsMultinet, "A.TXT;1  4  8-SEP-1996 [SYSTEM]", true,
            "A.TXT", "4", "9/8/1996 12:00 AM", "", "", "", "", false },
        { "VMS day 32", ftpstVmsMultinet, "A.TXT;1  4  32-JAN-1996 10:00:00  [X]", true, "A.TXT",
            "4", "", "", "", "", "", false },
        { "VMS month unknown", ftpstVmsMultinet, "A.TXT;1  4  3-XYZ-1996 10:00:00  [X]", true,
            "A.TXT", "4", "", "", "", "", "", false },
        { "VMS hour 25", ftpstVmsMultinet, "A.TXT;1  4  3-JAN-1996 25:00:00  [X]", true, "A.TXT",
            "4", "", "", "", "", "", false },
        { "VMS year 209", ftpstVmsMultinet, "A.TXT;1  4  3-JAN-209 10:00", true, "A.TXT", "4", "",
            "", "", "", "", false },
        { "VMS size only", ftpstVmsMultinet, "A.TXT;1  4", true, "A.TXT", "4", "", "", "", "", "",
            false },
        { "VM", ftpstVM,
            "PROFILE  EXEC     A1 V         71         15          1 1997-01-21 11:45:59 TCP291",
            true, "PROFILE.EXEC", "V", std::nullopt, "", "", "", "", false },
        { "VM/VPS", ftpstVMVPS, "A PROFILE 1234 F 80 x 2002 Jan more", true, ".PROFILE", "1234",
            std::nullopt, "", "", "", "", false },
        { "VM/VPS totals line", ftpstVMVPS, "   totals: 12 files 3456 blocks", false },
        { "VM/VPS track limit line", ftpstVMVPS, "A x track limit 10 y", false },
        { "VM/VPS line with =", ftpstVMVPS, "A B=C 1 2 3 4 5 6 7", false },
    };
    for (const Row &row : rows)
        expectRow(row);
}

TEST_F(FtpListingLines, VmsNameWrappedOntoTwoLinesIsOneEntry)
{
    FtpListingParser parser;
    FtpListingEntry entry;
    // A VMS line holding only a name and version gives no entry yet; the parser keeps the whole
    // line as held text for the next VMS line.
    EXPECT_FALSE(parser.ParseListingLineOther(
        ftpstVmsMultinet, u"A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1", entry));
    EXPECT_EQ(parser.HeldText(), "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1");
    // A line of another style does not touch what the VMS reader holds.
    EXPECT_FALSE(parser.ParseListingLineOther(ftpstUNIX, u"total 3", entry));
    EXPECT_EQ(parser.HeldText(), "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT;1");
    // A line opening with blanks continues the held name. The entry takes its name from the held
    // text (version removed) and its size and date from this line, and the held text is then
    // emptied.
    ASSERT_TRUE(parser.ParseListingLineOther(ftpstVmsMultinet,
        u"                     12/36  5-FEB-2002 14:05:00  [GRP,OWNER]  (RWED,RWED,RE,)", entry));
    EXPECT_EQ(entry.Name, "A_VERY_LONG_FILE_NAME_THAT_WRAPS.TXT");
    EXPECT_EQ(entry.Size, "12/36");
    EXPECT_EQ(entry.DateTime, "2/5/2002 2:05 PM");
    EXPECT_TRUE(parser.HeldText().isEmpty());

    // Each parser holds its own start: two listings do not mix.
    FtpListingParser other;
    // Only parser holds FIRST.TXT;1. other, fed just a line without a semicolon, holds nothing and
    // leaves parser's text as it was.
    EXPECT_FALSE(parser.ParseListingLineOther(ftpstVmsUcx, u"FIRST.TXT;1", entry));
    EXPECT_TRUE(other.HeldText().isEmpty());
    EXPECT_FALSE(other.ParseListingLineOther(ftpstVmsUcx, u"no semicolon here", entry));
    EXPECT_EQ(parser.HeldText(), "FIRST.TXT;1");
    EXPECT_FALSE(parser.ParseListingLineOther(ftpstVmsUcx, u"", entry));
    EXPECT_EQ(parser.HeldText(), "FIRST.TXT;1"); // an empty line is skipped before the VMS rule
    // Reset empties the held text outright.
    parser.Reset();
    EXPECT_TRUE(parser.HeldText().isEmpty());
}

TEST_F(FtpListingLines, HeldVmsTextIsBounded)
{
    FtpListingParser parser;
    FtpListingEntry entry;
    // With the ";1" suffix this line is MaxHeldText + 2 characters, too many to hold, so nothing
    // is kept rather than a cut-down start.
    const QString huge = QString(FtpListingParser::MaxHeldText, QLatin1Char('N')) + ";1";
    EXPECT_FALSE(parser.ParseListingLineOther(ftpstVmsMultinet, huge, entry));
    EXPECT_TRUE(parser.HeldText().isEmpty());
    // Lines that keep asking to be held grow the held text only up to the bound.
    const QString piece = QStringLiteral(" ;") + QString(100, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(parser.ParseListingLineOther(ftpstVmsMultinet, piece, entry));
        ASSERT_LE(parser.HeldText().size(), FtpListingParser::MaxHeldText);
    }
}

// GetListingField counts fields split by runs of blanks and returns one only when a blank follows
// it, so the last field of an untrimmed line reads as empty. A leading blank makes field 0 the
// empty text before it, and a tab does not split. An index past the end, a negative index or an
// empty line gives empty text.
TEST(FtpListingFields, GetListingFieldReadsOnlyFieldsFollowedByASpace)
{
    const struct {
        const char *line;
        int index;
        const char *field;
    } cases[] = {
        { "a b c", 0, "a" },
        { "a b c", 1, "b" },
        { "a b c", 2, "" }, // the last field cannot be read
        { "a b c ", 2, "c" },
        { "a    b  c", 1, "b" },
        { " a b", 0, "" },
        { " a b", 1, "a" },
        { "a\tb c", 0, "a\tb" },
        { "a b c", 7, "" },
        { "0 1 2 3 4 5 6 7 8 9 10 11 12 13", 12, "12" },
        { "a b c", -1, "" },
        { "", 0, "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            GetListingField(QString::fromLatin1(c.line), c.index), QString::fromLatin1(c.field))
            << c.line << " #" << c.index;
}

TEST(FtpListingFields, NamesDatesAndLinks)
{
    // A plain TEST has no fixture, so the date is pinned here for the year-less GetListingDate
    // calls below.
    FixedFtpDate today(QDate(2026, 12, 12));
    const QString line = QStringLiteral("-rw-r--r-- 1 u g 10 Jan 15 2002 ../../.bashrc");
    // The name is read as given; it is the entry check and the local path that refuse it.
    EXPECT_EQ(GetListingName(line, 7), "../../.bashrc");
    // LocalPathForRemoteName gives empty text for this name, which climbs out of the download
    // folder.
    EXPECT_TRUE(LocalPathForRemoteName("/tmp/downloads", GetListingName(line, 7)).isEmpty());
    // GetListingName returns everything after field n, counted as GetListingField counts, with
    // trailing blanks trimmed and inner ones kept. Field 2 of "a b c  d e  " is c, so the name is
    // "d e".
    EXPECT_EQ(GetListingName(u"a b c  d e  ", 2), "d e");
    EXPECT_EQ(GetListingName(u"a b", 5), "");
    // By default the name stops before " -> "; passing false keeps the link text in it.
    EXPECT_EQ(GetListingName(u"l 1 u g 7 Jan 1 12:00 bin -> usr/bin", 7), "bin");
    EXPECT_EQ(GetListingName(u"l 1 u g 7 Jan 1 12:00 bin -> usr/bin", 7, false), "bin -> usr/bin");
    // GetListingDate reads month, day and year-or-time from field n onward. A time takes its year
    // from the pinned date, 2026, and field 10 works as well as field 1.
    EXPECT_EQ(GetListingDate(u"x Jan 15 2002 name", 1, false), "1/15/2002 12:00 AM");
    EXPECT_EQ(GetListingDate(u"x Oct 3 13:45 name", 1, false), "10/3/2026 1:45 PM");
    EXPECT_EQ(
        GetListingDate(u"1 2 3 4 5 6 7 8 9 10 Oct 3 13:45 name", 10, false), "10/3/2026 1:45 PM");
    // The target is returned from the arrow on, and a name without an arrow gives empty text.
    EXPECT_EQ(GetLinkTarget(u"bin -> usr/bin"), "-> usr/bin");
    EXPECT_EQ(GetLinkTarget(u"plain"), "");

    // Targets with an extension and the all-capital README and COPYING count as files; usr/bin and
    // ../pub count as folders.
    const struct {
        const char *target;
        bool folder;
    } targets[] = {
        { "-> usr/bin", true },
        { "-> readme.txt", false },
        { "-> README", false },
        { "-> pkg.tar.GZ", false },
        { "-> setup.exe", false },
        { "-> COPYING", false },
        { "-> fix.diff", false },
        { "-> ../pub", true },
    };
    for (const auto &t : targets)
        EXPECT_EQ(LinkTargetIsFolder(QString::fromLatin1(t.target)), t.folder) << t.target;
}

} // namespace
