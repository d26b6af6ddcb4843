/*
 * Checks TQDSubVar, which scans lines of script for "&name" (kind 0) and "&&name" (kind 1) markers
 * and substitutes values for them. Scan records each occurrence with its upper-cased name, 0-based
 * line, 1-based inclusive start and end columns and matched text. Occurrences are sorted by line,
 * then column, and each Scan discards the result of the one before. Substitute(i, value), with i
 * counted from 1, writes into Output while Source keeps the original lines. It then shifts the
 * later occurrences of the same line by the change in length, and an index out of range raises
 * Exception.
 */
#include "script/QDSubVar.h"

#include "classlib/Exception.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Builds a TStringList with one line per UTF-8 text, in the order given.
TStringList linesOf(std::initializer_list<const char *> texts)
{
    TStringList lines;
    for (const char *t : texts)
        lines.Add(QString::fromUtf8(t));
    return lines;
}

// One occurrence as "kind:NAME@line:col-end=text".
std::string describe(const TQDSubVarRec &r)
{
    return std::to_string(r.Kind) + ":" + r.Name.toStdString() + "@" + std::to_string(r.Line) + ":"
        + std::to_string(r.Column) + "-" + std::to_string(r.EndColumn) + "=" + r.Text.toStdString();
}

// Scans a single line and describes each occurrence, counting from 1 as GetOccurrence does.
std::vector<std::string> scanOne(const char *line)
{
    TQDSubVar scanner;
    scanner.Scan(linesOf({ line }));
    std::vector<std::string> out;
    for (int i = 1; i <= scanner.Count(); ++i)
        out.push_back(describe(scanner.GetOccurrence(i)));
    return out;
}

struct ScanCase {
    const char *line;
    std::vector<std::string> expected;
};

} // namespace

TEST(QDSubVar, ScanFindsOccurrences)
{
    // The column range covers the whole marker text: "&&abc" spans 1-5, and "&abc" at 0-based
    // offset 10 spans 11-14.
    const ScanCase cases[] = {
        { "select 1 from dual", {} },
        { "&x.y", { "0:X@0:1-3=&x." } },
        { "&&abc", { "1:ABC@0:1-5=&&abc" } },
        { "where a = &abc and b = &ABC", { "0:ABC@0:11-14=&abc", "0:ABC@0:24-27=&ABC" } },
        // A marker right before a delimiter records nothing.
        { "a & b && c &. &( &&, &&. &'x' &", {} },
        { "&&", {} },
        { "x&", {} },
        // Every delimiter ends the name.
        { "&a b", { "0:A@0:1-2=&a" } },
        { "&a\tb", { "0:A@0:1-2=&a" } },
        { "(&a)", { "0:A@0:2-3=&a" } },
        { "&a,&b+&c-&d*&e/&f=&g",
            { "0:A@0:1-2=&a", "0:B@0:4-5=&b", "0:C@0:7-8=&c", "0:D@0:10-11=&d", "0:E@0:13-14=&e",
                "0:F@0:16-17=&f", "0:G@0:19-20=&g" } },
        { "'&a' \"&b\" &c; &d: &e% &f|",
            { "0:A@0:2-3=&a", "0:B@0:7-8=&b", "0:C@0:11-12=&c", "0:D@0:15-16=&d", "0:E@0:19-20=&e",
                "0:F@0:23-24=&f" } },
        // Only a "." is taken into the occurrence.
        { "&tab..x &t.;", { "0:TAB@0:1-5=&tab.", "0:T@0:9-11=&t." } },
        { "&&t.y", { "1:T@0:1-4=&&t." } },
        // Single and double markers mixed on a line, kept in column order.
        { "&&a &b &&a", { "1:A@0:1-3=&&a", "0:B@0:5-6=&b", "1:A@0:8-10=&&a" } },
        // "&" ends a name: two variables side by side, never two occurrences over one text.
        { "&a&b", { "0:A@0:1-2=&a", "0:B@0:3-4=&b" } },
        { "&a&&b", { "0:A@0:1-2=&a", "1:B@0:3-5=&&b" } },
        { "&&&x", { "0:X@0:3-4=&x" } },
        { "&ä1_#$", { "0:Ä1_#$@0:1-6=&ä1_#$" } },
    };
    // In "&&&x" the leading "&&" is followed by the delimiter "&", so only "&x" at columns 3-4 is
    // recorded; "&ä1_#$" shows that non-ASCII letters, digits, "_", "#" and "$" all belong to the
    // name.
    for (const ScanCase &c : cases)
        EXPECT_EQ(scanOne(c.line), c.expected) << c.line;
}

TEST(QDSubVar, ScanSortsByLineThenColumnAndStartsAfresh)
{
    TQDSubVar scanner;
    scanner.Scan(linesOf({ "&old" }));
    ASSERT_EQ(scanner.Count(), 1);
    scanner.Scan(linesOf({ "&&b &a", "", "no vars", "x &c &&d" }));
    ASSERT_EQ(scanner.Count(), 4);
    EXPECT_EQ(describe(scanner.GetOccurrence(1)), "1:B@0:1-3=&&b");
    EXPECT_EQ(describe(scanner.GetOccurrence(2)), "0:A@0:5-6=&a");
    EXPECT_EQ(describe(scanner.GetOccurrence(3)), "0:C@3:3-4=&c");
    EXPECT_EQ(describe(scanner.GetOccurrence(4)), "1:D@3:6-8=&&d");
    // Right after scanning, Output is an unchanged copy of Source.
    EXPECT_EQ(scanner.Source().Count(), 4);
    EXPECT_EQ(scanner.Output().Text(), scanner.Source().Text());
}

TEST(QDSubVar, SubstituteJoinsAtTheDot)
{
    TQDSubVar scanner;
    scanner.Scan(linesOf({ "&x.y" }));
    // The "." after the name belongs to the occurrence, so replacing "&x." with "A" leaves "Ay";
    // the record then spans 1-1 and holds the value.
    scanner.Substitute(1, QStringLiteral("A"));
    EXPECT_EQ(scanner.Output()[0], QStringLiteral("Ay"));
    EXPECT_EQ(scanner.Source()[0], QStringLiteral("&x.y"));
    EXPECT_EQ(describe(scanner.GetOccurrence(1)), "0:X@0:1-1=A");
}

// Any order of substitution gives the same text; only later occurrences of the same line move.
TEST(QDSubVar, SubstitutionOrderDoesNotMatter)
{
    // Every order applies the same values: "&&bb" becomes empty, "&t." joins "q" to "x", and the
    // "&c" inside quotes is replaced as well.
    const std::vector<std::vector<int>> orders
        = { { 1, 2, 3, 4 }, { 4, 3, 2, 1 }, { 2, 4, 1, 3 }, { 3, 1, 4, 2 } };
    const char *values[] = { "LONGER_VALUE", "", "q", "zz" };
    for (const auto &order : orders) {
        TQDSubVar scanner;
        scanner.Scan(linesOf({ "select &a, &&bb from &t.x", "where c = '&c'" }));
        ASSERT_EQ(scanner.Count(), 4);
        for (int index : order)
            scanner.Substitute(index, QString::fromUtf8(values[index - 1]));
        EXPECT_EQ(scanner.Output()[0], QStringLiteral("select LONGER_VALUE,  from qx"));
        EXPECT_EQ(scanner.Output()[1], QStringLiteral("where c = 'zz'"));
    }
}

TEST(QDSubVar, SubstitutingMovesOnlyLaterOccurrencesOfTheLine)
{
    TQDSubVar scanner;
    scanner.Scan(linesOf({ "&a &b", "&c" }));
    scanner.Substitute(1, QStringLiteral("12345"));
    EXPECT_EQ(describe(scanner.GetOccurrence(1)), "0:A@0:1-5=12345");
    EXPECT_EQ(describe(scanner.GetOccurrence(2)), "0:B@0:7-8=&b"); // moved right by 3
    EXPECT_EQ(describe(scanner.GetOccurrence(3)), "0:C@1:1-2=&c"); // other line unmoved

    TQDSubVar second;
    second.Scan(linesOf({ "&a &b" }));
    // Substituting a later occurrence leaves the earlier ones of the line where they were.
    second.Substitute(2, QStringLiteral("12345"));
    EXPECT_EQ(describe(second.GetOccurrence(1)), "0:A@0:1-2=&a");
    EXPECT_EQ(second.Output()[0], QStringLiteral("&a 12345"));

    // Substituting the same occurrence again replaces the previous value.
    second.Substitute(2, QStringLiteral("x"));
    // The record follows the current length of its value: "x" at 4-4 moves to 2-2 when "&a"
    // becomes empty, then back to 4-4 when "yy" replaces the empty value.
    second.Substitute(1, QStringLiteral(""));
    second.Substitute(1, QStringLiteral("yy"));
    EXPECT_EQ(second.Output()[0], QStringLiteral("yy x"));
    EXPECT_EQ(describe(second.GetOccurrence(2)), "0:B@0:4-4=x");
}

TEST(QDSubVar, IndexOutsideTheOccurrencesRaises)
{
    TQDSubVar scanner;
    scanner.Scan(linesOf({ "&a" }));
    // Valid indices run from 1 to Count, so 0 and 2 are both out of range here, and the failed
    // Substitute leaves Output untouched.
    EXPECT_THROW(scanner.GetOccurrence(0), Exception);
    EXPECT_THROW(scanner.GetOccurrence(2), Exception);
    EXPECT_THROW(scanner.Substitute(2, QStringLiteral("x")), Exception);
    EXPECT_EQ(scanner.Output()[0], QStringLiteral("&a"));
}

// Far more references than a fixed table of 1024 would hold: every one is found and replaced.
TEST(QDSubVar, FiveThousandReferencesAreAllReplaced)
{
    TStringList lines;
    // 100 lines of 50 "&vN," references that cycle through v0 to v199, 5000 occurrences in all.
    for (int line = 0; line < 100; ++line) {
        QString text;
        for (int k = 0; k < 50; ++k)
            text += QStringLiteral("&v%1,").arg((line * 50 + k) % 200);
        lines.Add(text);
    }
    TQDSubVar scanner;
    scanner.Scan(lines);
    ASSERT_EQ(scanner.Count(), 5000);
    // Each value wraps the lower-cased name, so "&v7" becomes "<v7>" and the check below can tell
    // which reference each text replaced.
    for (int i = scanner.Count(); i >= 1; --i) {
        const TQDSubVarRec rec = scanner.GetOccurrence(i);
        scanner.Substitute(i, QStringLiteral("<") + rec.Name.toLower() + QStringLiteral(">"));
    }
    for (int line = 0; line < 100; ++line) {
        EXPECT_FALSE(scanner.Output()[line].contains(u'&')) << line;
        EXPECT_TRUE(
            scanner.Output()[line].startsWith(QStringLiteral("<v%1>,").arg((line * 50) % 200)));
    }
}
