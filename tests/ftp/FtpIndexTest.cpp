#include "FtpTestSupport.h"

#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpIndex.h"

#include <gtest/gtest.h>

#include <map>

using namespace qd;

namespace {

using Descriptions = std::map<QString, QString>;

// The listing every case reads into: folders "docs" and "my dir", files "readme.txt",
// "my file.txt", "README", "PROG.EXE", "GAME.ZIP" and "tool.zip".
struct Listing {
    Listing()
    {
        for (const char *name : { "docs", "my dir" })
            folders.Add(name, "d", "", "0", "", "", "", "old description");
        for (const char *name :
            { "readme.txt", "my file.txt", "README", "PROG.EXE", "GAME.ZIP", "tool.zip" })
            files.Add(name, "-", "", "1", "", "", "", "old description");
    }
    static Descriptions described(const TMFtpFileInfoList &list)
    {
        Descriptions result;
        for (int row = 0; row < list.Count(); ++row) {
            if (!list.Description(row).isEmpty())
                result[list.Name(row)] = list.Description(row);
        }
        return result;
    }
    TMFtpFileInfoList folders;
    TMFtpFileInfoList files;
};

// A line of the fixed-column layout: the name in columns 1-13, the description from column 34.
QString fixedColumns(const QString &name, const QString &middle, const QString &description)
{
    return name.leftJustified(13, QLatin1Char(' ')) + middle.leftJustified(20, QLatin1Char(' '))
        + description;
}

// A line of the 8.3 layout: name in columns 1-8, extension in 10-12, description from column 41.
QString eightThree(const QString &base, const QString &extension, const QString &description)
{
    return base.leftJustified(9, QLatin1Char(' ')) + extension.leftJustified(31, QLatin1Char(' '))
        + description;
}

QString lines(std::initializer_list<QString> list)
{
    QStringList all(list);
    return all.join("\r\n");
}

TEST(FtpIndexFiles, LayoutsTable)
{
    const QString dashes(78, QLatin1Char('-'));
    QStringList twoLine { "Index of the library", TwoLineIndexBanner.toString() };
    while (twoLine.size() < 22)
        twoLine << "header line";
    twoLine << "GAME.ZIP     123456  01-01-02"
            << "  A game with levels  "
            << "PROG.EXE     1234"
            << "A program" << QString(78, QLatin1Char('*')) << "tool.zip"
            << "not read: after the end";

    const struct {
        const char *what;
        QString text;
        Descriptions folders;
        Descriptions files;
    } cases[] = {
        { "default layout with quotes and tabs",
            lines({ "readme.txt\tRead this first", "\"my file.txt\"   A file with blanks  ",
                "docs Folder notes", "unlisted.txt Nobody has it", "single-word-line",
                "\"unclosed quote line" }),
            { { "docs", "Folder notes" } },
            { { "readme.txt", "Read this first" }, { "my file.txt", "A file with blanks" } } },
        { "separator layout",
            lines({ "This file is maintained by the Keeper - do not edit by hand!", "intro",
                "docs/ not read: before the rule", dashes, "docs/ The documents",
                "readme.txt   Start here", "my dir/ Folder with a blank", "lonely", "",
                "tool.zip/ not a folder of ours" }),
            { { "docs", "The documents" } }, { { "readme.txt", "Start here" } } },
        { "fixed-column layout A",
            lines({ "Files as of 1 Jan 2002",
                "Some files may have been added or deleted since that date.  See", "2", "3", "4",
                "5", "6", "7", "8",
                fixedColumns("PROG.EXE", "1234  01-01-02", "A program in col 34"),
                fixedColumns("docs", "dir", "Documents here"), "short" }),
            { { "docs", "Documents here" } }, { { "PROG.EXE", "A program in col 34" } } },
        { "two-line layout", twoLine.join("\n"), {},
            { { "GAME.ZIP", "A game with levels" }, { "PROG.EXE", "A program" } } },
        { "8.3 layout",
            lines({ "Archive", "", "File     Ext     Size   Date     Time   Description", "-----",
                eightThree("PROG", "EXE     1234   01-01-02 10:00", "Compiles programs"),
                eightThree("README", "        99     01-01-02 10:00", "No extension"),
                "GAME     ZIP" }),
            {}, { { "PROG.EXE", "Compiles programs" }, { "README", "No extension" } } },
        { "one line in the default layout", "readme.txt One line", {},
            { { "readme.txt", "One line" } } },
        { "one line without a separator", "readme.txt", {}, {} },
        { "empty text", "", {}, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Listing listing;
        EXPECT_TRUE(ParseIndexFile(c.text, listing.folders, listing.files));
        EXPECT_EQ(Listing::described(listing.folders), c.folders);
        EXPECT_EQ(Listing::described(listing.files), c.files);
        EXPECT_EQ(listing.files.Count(), 6); // nothing is added for names not listed
        EXPECT_EQ(listing.folders.Count(), 2);
    }
}

TEST(FtpIndexFiles, NamesMatchExactlyAndDescriptionsAreBounded)
{
    Listing listing;
    const QString longText(5000, QLatin1Char('x'));
    EXPECT_TRUE(ParseIndexFile(
        lines({ "readme.TXT wrong case", "README " + longText }), listing.folders, listing.files));
    const Descriptions files = Listing::described(listing.files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("README").size(), MaxIndexDescriptionLength);
}

TEST(FtpIndexFiles, ATextTooLargeClearsAndStops)
{
    Listing listing;
    QString huge(MaxIndexTextLength + 1, QLatin1Char('a'));
    huge.prepend("readme.txt big\n");
    EXPECT_FALSE(ParseIndexFile(huge, listing.folders, listing.files));
    EXPECT_TRUE(Listing::described(listing.files).empty());
    EXPECT_TRUE(Listing::described(listing.folders).empty());
}

} // namespace
