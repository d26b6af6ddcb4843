/*
 * Tests the FTP listing table, which holds one row of columns per remote file. Rows can be read
 * and written by row and column, copied, searched by exact name and sorted by one column at a
 * time. The helpers names and rowsAsText turn a list back into text, so a check can see both the
 * row order and whether every column of a row moved together. addNamed fills every column with
 * text built from the row's name. The tests cover out-of-range access, the timestamp parsed from
 * the date column, the info record round trip, and sort order for sizes, dates, text columns,
 * equal keys and type names.
 */
#include "FtpTestSupport.h"

#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpUtils.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

// The rows' names in order.
QStringList names(const TMFtpFileInfoList &list)
{
    QStringList result;
    for (int row = 0; row < list.Count(); ++row)
        result << list.Name(row);
    return result;
}

// Every column's text in row order, so that a sort that moved one column without the others shows.
QStringList rowsAsText(const TMFtpFileInfoList &list)
{
    QStringList result;
    for (int row = 0; row < list.Count(); ++row) {
        QStringList cells;
        // Column 0 is skipped because it holds the sort key text, which the date sort writes, so
        // comparing it would make equal lists differ only by how they were last sorted.
        for (int column = 1; column < TMFtpFileInfoList::ColumnCount; ++column)
            cells << list.Field(row, column);
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

void addNamed(TMFtpFileInfoList &list, const QString &name, const QString &size = "1",
    const QString &date = "1/15/2002 12:00 AM")
{
    // Owner, group and description carry the name so that a row's columns can still be matched
    // after a sort. The symbolic link column is left empty.
    list.Add(name, "-rw-r--r--", date, size, QString(), "owner-" + name, "group-" + name,
        "about " + name);
}

TEST(FtpFileInfoList, AddKeepsTheColumnsTogether)
{
    TMFtpFileInfoList list;
    EXPECT_EQ(list.Count(), 0);
    list.Add(
        "pub", "drwxr-xr-x", "1/1/2026 12:00 PM", "4096", "-> x", "ftp", "staff", "public files");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Name(0), "pub");
    EXPECT_EQ(list.Attrib(0), "drwxr-xr-x");
    EXPECT_EQ(list.DateTime(0), "1/1/2026 12:00 PM");
    EXPECT_EQ(list.Size(0), "4096");
    EXPECT_EQ(list.SymbolLink(0), "-> x");
    EXPECT_EQ(list.Owner(0), "ftp");
    EXPECT_EQ(list.Group(0), "staff");
    EXPECT_EQ(list.Description(0), "public files");
    EXPECT_TRUE(list.SortKeyText(0).isEmpty());
    // The date text is also parsed into a UTC stamp, so 12:00 PM becomes 12:00.
    EXPECT_EQ(list.Stamp(0), QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    // Rows and columns outside the list read as empty and are not written.
    EXPECT_TRUE(list.Name(1).isEmpty());
    EXPECT_TRUE(list.Field(0, 9).isEmpty());
    list.SetField(1, TMFtpFileInfoList::colName, "x");
    list.SetField(0, 9, "x");
    // Neither out-of-range write added a row.
    EXPECT_EQ(list.Count(), 1);
}

TEST(FtpFileInfoList, InfoRecordsLeaveTheirThirdFieldAlone)
{
    TMFtpFileInfoList list;
    // The braces follow the record's member order as the checks below read it: attrib, date, the
    // third field, description, name, size, link, owner, group.
    MFtpFileInfo in { "a", "1/15/2002 12:00 AM", "third", "d", "n", "5", "l", "o", "g" };
    list.AddInfo(in);
    MFtpFileInfo out;
    // Preset so the check shows that GetInfo leaves this field as it was, rather than copying an
    // empty value into it.
    out.Other3 = "kept";
    list.GetInfo(0, out);
    EXPECT_EQ(out.Attrib, "a");
    EXPECT_EQ(out.DateTime, "1/15/2002 12:00 AM");
    EXPECT_EQ(out.Other3, "kept");
    EXPECT_EQ(out.Description, "d");
    EXPECT_EQ(out.Name, "n");
    EXPECT_EQ(out.Size, "5");
    EXPECT_EQ(out.SymbolLink, "l");
    EXPECT_EQ(out.Owner, "o");
    EXPECT_EQ(out.Group, "g");
    MFtpFileInfo untouched;
    untouched.Name = "before";
    // Row 7 does not exist, so GetInfo writes nothing into the record.
    list.GetInfo(7, untouched);
    EXPECT_EQ(untouched.Name, "before");
}

TEST(FtpFileInfoList, SetFieldAndClearColumnUseTheColumnOrder)
{
    TMFtpFileInfoList list;
    addNamed(list, "a");
    addNamed(list, "b");
    const char *texts[]
        = { "key", "attr", "10/3/2026 1:45 PM", "99", "-> t", "desc", "name", "own", "grp" };
    for (int column = 0; column < TMFtpFileInfoList::ColumnCount; ++column)
        list.SetField(1, column, texts[column]);
    EXPECT_EQ(list.SortKeyText(1), "key");
    EXPECT_EQ(list.Attrib(1), "attr");
    EXPECT_EQ(list.DateTime(1), "10/3/2026 1:45 PM");
    // Writing the date column through SetField parses the stamp again, so 1:45 PM becomes 13:45.
    EXPECT_EQ(list.Stamp(1), QDateTime(QDate(2026, 10, 3), QTime(13, 45), Qt::UTC));
    EXPECT_EQ(list.Size(1), "99");
    EXPECT_EQ(list.SymbolLink(1), "-> t");
    EXPECT_EQ(list.Description(1), "desc");
    EXPECT_EQ(list.Name(1), "name");
    EXPECT_EQ(list.Owner(1), "own");
    EXPECT_EQ(list.Group(1), "grp");

    list.ClearColumn(TMFtpFileInfoList::colDescription);
    EXPECT_TRUE(list.Description(0).isEmpty());
    EXPECT_TRUE(list.Description(1).isEmpty());
    EXPECT_EQ(list.Name(0), "a");
    list.ClearColumn(TMFtpFileInfoList::colDateTime);
    // Clearing the date column also clears the parsed stamp.
    EXPECT_FALSE(list.Stamp(1).isValid());
}

TEST(FtpFileInfoList, ExchangeIndexOfClearAndCopy)
{
    TMFtpFileInfoList list;
    addNamed(list, "one", "1");
    addNamed(list, "Two", "2");
    addNamed(list, "three", "3");
    list.Exchange(0, 2);
    // The expected text reads attrib, date, size 3, empty link, description, name, owner, group,
    // which is the order rowsAsText reads from column 1.
    EXPECT_EQ(rowsAsText(list)[0],
        "-rw-r--r--|1/15/2002 12:00 AM|3||about three|three|owner-three|group-three");
    EXPECT_EQ(list.IndexOf("one"), 2);
    EXPECT_EQ(list.IndexOf("Two"), 1);
    EXPECT_EQ(list.IndexOf("two"), -1); // remote names differ by case
    EXPECT_EQ(list.IndexOf("four"), -1);

    TMFtpFileInfoList copy;
    addNamed(copy, "old");
    copy.CopyFrom(list);
    EXPECT_EQ(rowsAsText(copy), rowsAsText(list));
    // Copying a list into itself keeps all three rows.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 3);

    TMFtpFileInfoList empty;
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.Count(), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("one"), -1);
}

TEST(FtpFileInfoList, SortOfOneEntryAndKeyThreeChangeNothing)
{
    TMFtpFileInfoList one;
    addNamed(one, "only");
    // A date sort on several rows fills the sort key (see the date test), so an empty key here
    // shows that no sort ran.
    one.Sort(TMFtpFileInfoList::sortDate, true);
    EXPECT_TRUE(one.SortKeyText(0).isEmpty()); // nothing at all happens to a single row

    TMFtpFileInfoList list;
    for (const char *name : { "c", "a", "b" })
        addNamed(list, name);
    for (const bool ascending : { true, false }) {
        // sortNone keeps the insertion order in either direction.
        list.Sort(TMFtpFileInfoList::sortNone, ascending);
        EXPECT_EQ(names(list), (QStringList { "c", "a", "b" }));
    }
    // An unknown sort value such as 42 also leaves the order alone.
    list.Sort(42, true);
    EXPECT_EQ(names(list), (QStringList { "c", "a", "b" }));
}

TEST(FtpFileInfoList, SortBySizeComparesNumbers)
{
    TMFtpFileInfoList list;
    addNamed(list, "ten", "10");
    // Compared as text, "9" would come last. Numeric order also needs values above the 32-bit
    // range, such as 5000000000, to compare correctly.
    addNamed(list, "big", "5000000000");
    addNamed(list, "nine", "9");
    addNamed(list, "odd", "12/24"); // not a number: before every size
    addNamed(list, "less", "4000000000");
    list.Sort(TMFtpFileInfoList::sortSize, true);
    EXPECT_EQ(names(list), (QStringList { "odd", "nine", "ten", "less", "big" }));
    EXPECT_EQ(list.Owner(4), "owner-big"); // whole rows moved
    list.Sort(TMFtpFileInfoList::sortSize, false);
    // Descending is the exact reverse, with the non-number last.
    EXPECT_EQ(names(list), (QStringList { "big", "less", "ten", "nine", "odd" }));
}

TEST(FtpFileInfoList, SortByDateComparesTheMomentNotTheText)
{
    TMFtpFileInfoList list;
    addNamed(list, "afternoon", "1", "10/3/2026 1:45 PM");
    addNamed(list, "morning", "1", "10/3/2026 11:00 AM");
    addNamed(list, "lastYear", "1", "12/14/2025 10:00 AM");
    addNamed(list, "unknown", "1", "not a date");
    // 12:15 AM is 00:15, the earliest time on that day.
    addNamed(list, "midnight", "1", "10/3/2026 12:15 AM");
    // The two-digit year 02 sorts before 2025, so it is read as 2002.
    addNamed(list, "dos", "1", "01/16/02 11:14 PM");
    // This is a 24-hour time without AM/PM, so 12:30 falls between 11:00 AM and 1:45 PM.
    addNamed(list, "eplf", "1", "10/03/2026 12:30");
    list.Sort(TMFtpFileInfoList::sortDate, true);
    EXPECT_EQ(names(list),
        (QStringList { "unknown", "dos", "lastYear", "midnight", "morning", "eplf", "afternoon" }));
    // The sort key is the stamp written as yyyyMMddHHmm, so 10/3/2026 1:45 PM gives 202610031345.
    EXPECT_EQ(list.SortKeyText(6), "202610031345");
    // The unparsable date sorts first and keeps an empty key.
    EXPECT_TRUE(list.SortKeyText(0).isEmpty());
    list.Sort(TMFtpFileInfoList::sortDate, false);
    EXPECT_EQ(names(list).first(), "afternoon");
    EXPECT_EQ(names(list).last(), "unknown");
}

TEST(FtpFileInfoList, SortByTextColumnsIgnoresCaseAndPutsEmptyFirst)
{
    TMFtpFileInfoList list;
    addNamed(list, "beta");
    addNamed(list, "Alpha");
    addNamed(list, "gamma");
    // This clears gamma's description, which now sits in row 2.
    list.SetField(2, TMFtpFileInfoList::colDescription, QString());
    list.Sort(TMFtpFileInfoList::sortName, true);
    EXPECT_EQ(names(list), (QStringList { "Alpha", "beta", "gamma" }));
    list.Sort(TMFtpFileInfoList::sortDescription, true);
    // The empty description goes first. "about Alpha" and "about beta" then compare without regard
    // to case.
    EXPECT_EQ(names(list), (QStringList { "gamma", "Alpha", "beta" }));
    list.Sort(TMFtpFileInfoList::sortOwner, false);
    // Descending by owner gives owner-gamma, then owner-beta, then owner-Alpha.
    EXPECT_EQ(names(list), (QStringList { "gamma", "beta", "Alpha" }));
    list.Sort(TMFtpFileInfoList::sortGroup, true);
    EXPECT_EQ(names(list), (QStringList { "Alpha", "beta", "gamma" }));
}

TEST(FtpFileInfoList, EqualKeysKeepTheirOrderInBothDirections)
{
    TMFtpFileInfoList list;
    for (const char *name : { "a", "b", "c", "d" })
        addNamed(list, name, "7");
    // Every size is 7 and every attrib is the same, so no pair of rows differs and any movement
    // would break the insertion order.
    list.Sort(TMFtpFileInfoList::sortSize, true);
    EXPECT_EQ(names(list), (QStringList { "a", "b", "c", "d" }));
    // A descending sort does not reverse rows with equal keys either.
    list.Sort(TMFtpFileInfoList::sortAttrib, false);
    EXPECT_EQ(names(list), (QStringList { "a", "b", "c", "d" }));
}

TEST(FtpFileInfoList, TypeNamesComeFromTheExtensionAndAreShort)
{
    TMFtpFileInfoList list;
    addNamed(list, "notes.txt");
    addNamed(list, "page.html");
    addNamed(list, "archive.tar.gz");
    for (int row = 0; row < list.Count(); ++row) {
        EXPECT_FALSE(list.TypeName(row).isEmpty()) << row;
        // No type name is longer than MaxTypeNameLength.
        EXPECT_LE(list.TypeName(row).size(), TMFtpFileInfoList::MaxTypeNameLength);
    }
    EXPECT_NE(list.TypeName(0), list.TypeName(1));
    // The type name depends on the extension, so a different .txt name gives the same text as row
    // 0.
    EXPECT_EQ(FileTypeName("other.txt"), list.TypeName(0));
    // Row 3 does not exist, so its type name is empty.
    EXPECT_TRUE(list.TypeName(3).isEmpty());

    list.Sort(TMFtpFileInfoList::sortTypeName, true);
    for (int row = 1; row < list.Count(); ++row)
        EXPECT_LE(CompareNoCase(list.TypeName(row - 1), list.TypeName(row)), 0);
}

} // namespace
