/*
 * Checks the token tools against one another: for each case, SplitString and GetToken counted by
 * number must give the same token list, and JoinStrings must rebuild the text from it. PosOfNth,
 * SafeCopy and MatchAt are checked at their edges. Positions here count from 1, and a result of 0
 * from PosOfNth means there is no such occurrence.
 */
#include "classlib/StringTools.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

struct TokenCase {
    const char *text;
    const char *delimiter;
    QStringList tokens;
};

// Every token GetToken gives, numbered from 1 until it reports the end.
QStringList tokensOneByOne(const QString &s, const QString &delimiter)
{
    QStringList tokens;
    for (qsizetype n = 1; n < 1000; ++n) {
        bool last = false;
        const QString token = GetToken(s, delimiter, n, last);
        // GetToken sets last once n is past the final token, and the empty string it returns then
        // is not a token, so it is not appended.
        if (last)
            return tokens;
        tokens.append(token);
    }
    ADD_FAILURE() << "GetToken never reported the end of " << s.toStdString();
    return tokens;
}

} // namespace

TEST(StringTools, SplitsAndJoinsEveryTokenIncludingEmptyOnes)
{
    const TokenCase cases[] = {
        { "a;b", ";", { "a", "b" } }, { "a;", ";", { "a", "" } }, { ";a", ";", { "", "a" } },
        { "", ";", {} }, { "abc", ";", { "abc" } }, { ";", ";", { "", "" } },
        { "a;;b", ";", { "a", "", "b" } }, { "a, b, ", ", ", { "a", "b", "" } },
        { "x::y:z", "::", { "x", "y:z" } },
        { ":::", "::", { "", ":" } }, // occurrences do not overlap
        { "a;b", "", { "a;b" } }, // an empty delimiter never splits
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + c.delimiter);
        const QString text = QString::fromLatin1(c.text);
        const QString delimiter = QString::fromLatin1(c.delimiter);
        // The list starts non-empty so the check shows that SplitString replaces its contents
        // rather than appending to them.
        QStringList list { "stale" };
        SplitString(text, delimiter, list);
        EXPECT_EQ(list, c.tokens);
        EXPECT_EQ(tokensOneByOne(text, delimiter), c.tokens);
        if (!c.tokens.isEmpty() && !delimiter.isEmpty()) {
            EXPECT_EQ(JoinStrings(c.tokens, delimiter), text);
        }
    }
}

TEST(StringTools, JoinsItemsWithTheDelimiterBetweenThem)
{
    EXPECT_EQ(JoinStrings({ "a", "b" }, ";"), "a;b");
    EXPECT_EQ(JoinStrings({ "" }, ";"), "");
    EXPECT_EQ(JoinStrings({}, ";"), "");
    EXPECT_EQ(JoinStrings({ "a", "" }, ";"), "a;");
    // A longer delimiter leaves nothing of itself behind the last item.
    EXPECT_EQ(JoinStrings({ "a", "b" }, ", "), "a, b");
}

TEST(StringTools, GetTokenEdges)
{
    bool last = false;
    // Token 0 does not exist, so GetToken reports the end at once.
    EXPECT_EQ(GetToken("a;b", ";", 0, last), "");
    EXPECT_TRUE(last);
    EXPECT_EQ(GetToken("", ";", 1, last), "");
    EXPECT_TRUE(last);
    EXPECT_EQ(GetToken("a;b", ";", 2, last), "b");
    EXPECT_FALSE(last);
    EXPECT_EQ(GetToken("a;b", ";", 3, last), "");
    EXPECT_TRUE(last);
    EXPECT_EQ(GetToken("a;b;", ";", 3, last), "");
    EXPECT_FALSE(last); // the empty token behind the trailing delimiter still counts
}

TEST(StringTools, PosOfNthCountsNonOverlappingOccurrences)
{
    EXPECT_EQ(PosOfNth("a;b;c", ";", 1), 2);
    EXPECT_EQ(PosOfNth("a;b;c", ";", 2), 4);
    EXPECT_EQ(PosOfNth("a;b;c", ";", 3), 0);
    // In "aaaa" the two occurrences of "aa" start at 1 and 3, so the second is at 3; "aaa" holds
    // only one non-overlapping occurrence, so asking for the second gives 0.
    EXPECT_EQ(PosOfNth("aaaa", "aa", 2), 3);
    EXPECT_EQ(PosOfNth("aaa", "aa", 2), 0);
    EXPECT_EQ(PosOfNth("abc", "", 1), 0);
    EXPECT_EQ(PosOfNth("abc", "b", 0), 0);
}

TEST(StringTools, SafeCopyGivesNothingOutsideTheText)
{
    struct Case {
        qsizetype index, count;
        const char *expected;
    };
    // An index below 1 is raised to 1 and one above the length is lowered to 3. A count that then
    // runs past the end gives "" rather than a shortened piece: index 2 with count 3 would need
    // characters 2 to 4 of three.
    const Case cases[] = {
        { 1, 3, "abc" },
        { 2, 2, "bc" },
        { 3, 0, "" },
        { 2, 3, "" }, // runs past the end
        { 0, 2, "ab" }, // index limited to 1
        { 9, 1, "c" }, // the index is limited to the last character
        { 9, 2, "" }, // limited to 3, then one past the end
        { 9, 0, "" },
        { 1, -1, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
        EXPECT_EQ(SafeCopy("abc", c.index, c.count), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(SafeCopy("", 1, 0), "");
    EXPECT_EQ(SafeCopy("", 0, 0), "");
}

TEST(StringTools, MatchAtReportsThePositionBehindTheDelimiter)
{
    qsizetype after = 0;
    EXPECT_TRUE(MatchAt("a::b", "::", 2, &after));
    EXPECT_EQ(after, 4);
    // On a failed match, after holds the position that was asked about, here 3.
    EXPECT_FALSE(MatchAt("a::b", "::", 3, &after));
    EXPECT_EQ(after, 3);
    EXPECT_FALSE(MatchAt("a::b", "::", 0));
    EXPECT_FALSE(MatchAt("a::b", "::", 9));
    EXPECT_FALSE(MatchAt("a", "", 1));
}
