// The worksheet window's text helpers: its caption, trimmed lines, elapsed times and the
// placement of names dropped into the editor.
#include "worksheet/WorksheetText.h"
#include "classlib/StringList.h"
#include "oracle/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

TEST(WorksheetText, ConnectionCaption)
{
    // The caption is two blanks, the title, then the user and database in brackets folded to lower
    // case. "ÄB" becomes "Äb", so Ä is not folded here, and an empty database leaves nothing after
    // "@".
    EXPECT_EQ(MakeConnectionCaption(
                  QStringLiteral("SQL"), QStringLiteral("SCOTT"), QStringLiteral("ORCL.World")),
        QStringLiteral("  SQL - [scott@orcl.world]"));
    EXPECT_EQ(MakeConnectionCaption(QStringLiteral("X"), QStringLiteral("ÄB"), QString()),
        QStringLiteral("  X - [Äb@]"));
    // A quoted name is shown as the server knows it; only a plain one is folded.
    EXPECT_EQ(MakeConnectionCaption(
                  QStringLiteral("SQL"), QStringLiteral("\"Scott\""), QStringLiteral("DEMO")),
        QStringLiteral("  SQL - [\"Scott\"@demo]"));
}

TEST(WorksheetText, TrimLines)
{
    TStringList lines;
    // The input lines are "  a ", "", " \t ", "b\t" and " c". Empty and blank-only lines are
    // dropped, and the rest are trimmed at both ends, tabs included.
    for (const QString &line : QStringLiteral("  a \n\n \t \nb\t\n c").split(u'\n'))
        lines.Add(line);
    TrimLines(lines);
    QStringList trimmed;
    for (int i = 0; i < lines.Count(); ++i)
        trimmed << lines[i];
    EXPECT_EQ(trimmed, QStringList({ "a", "b", "c" }));
}

TEST(WorksheetText, ElapsedText)
{
    // 3723004 ms is 3600000 + 120000 + 3000 + 4, hence "1h 2m 3s 4ms". Zero units are left out
    // except ms, which always appears, and a negative span reads as "0ms".
    EXPECT_EQ(ElapsedText(3723004), QStringLiteral("1h 2m 3s 4ms"));
    EXPECT_EQ(ElapsedText(0), QStringLiteral("0ms"));
    EXPECT_EQ(ElapsedText(60000), QStringLiteral("1m 0ms"));
    EXPECT_EQ(ElapsedText(-5), QStringLiteral("0ms"));
    EXPECT_EQ(ElapsedText(2 * 86400000LL + 1000), QStringLiteral("2d 1s 0ms"));
    // The span runs from one second before the end of day 10 (86399000 ms) to 500 ms into day 11:
    // 1000 + 500 ms.
    EXPECT_EQ(ElapsedTextBetween(TTimeStamp { 10, 86399000 }, TTimeStamp { 11, 500 }),
        QStringLiteral("1s 500ms"));
}

TEST(WorksheetText, DroppedNamePlacement)
{
    struct Case {
        const char *placement;
        int indent;
        const char *list;
        const char *padded;
    };
    // Each case gives a placement, an indent, the expected list item and the expected padded item.
    // Before puts the indent and a comma ahead of the name, After puts a comma and then the indent
    // behind it, and None pads the list item after the name. A negative indent adds no blanks.
    const Case cases[] = {
        { "Before", 2, "  ,COL", "  COL" },
        { "After", 1, "COL, ", "COL " },
        { "None", 3, "COL   ", "COL" },
        { "before", 0, "COL", "COL" },
        { "After", -2, "COL,", "COL" },
    };
    for (const Case &c : cases) {
        const QString placement = QString::fromUtf8(c.placement);
        EXPECT_EQ(
            FormatListItem(QStringLiteral("COL"), placement, c.indent), QString::fromUtf8(c.list))
            << c.placement;
        EXPECT_EQ(FormatPaddedItem(QStringLiteral("COL"), placement, c.indent),
            QString::fromUtf8(c.padded))
            << c.placement;
    }
}

} // namespace
