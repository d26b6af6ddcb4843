/*
 * Tests for SubstituteVariables, which replaces "&name" and "&&name" in a statement's lines with
 * defined values or with answers from an asker callback. The Asker fixture answers from a map and
 * records each name and prompt it was given, so tests can check when the callback was called. A
 * TKXVars holds defined substitution values between calls: "&" uses a defined value or asks and
 * stores nothing, "&&" asks once and keeps the answer for later statements. A cancelled answer
 * makes the call return false and leave the lines unchanged.
 */
#include "script/SubstituteVariables.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Builds lines from UTF-8 literals, one entry for each string.
TStringList linesOf(std::initializer_list<const char *> texts)
{
    TStringList lines;
    for (const char *t : texts)
        lines.Add(QString::fromUtf8(t));
    return lines;
}

// Answers from a table and records what was asked.
struct Asker {
    // Keys are upper case, because names are passed to the callback upper-cased, as "ID" for
    // "&id".
    QMap<QString, QString> answers;
    QStringList asked;
    QStringList prompts;
    TSubVarAsker fn()
    {
        // The lambda captures this, so the Asker must outlive every call of the returned
        // TSubVarAsker.
        return [this](const QString &prompt, const QString &name) -> std::optional<QString> {
            asked << name;
            prompts << prompt;
            // A name without an answer counts as a cancelled prompt.
            if (!answers.contains(name))
                return std::nullopt; // cancelled
            return answers.value(name);
        };
    }
};

} // namespace

TEST(SubstituteVariables, DefinedValuesAreUsedAndUnsetOnesAsked)
{
    TKXVars vars;
    vars.SetVar(QStringLiteral("tab"), kvkSubstitution, Variant(QStringLiteral("emp")));
    Asker asker;
    asker.answers.insert(QStringLiteral("ID"), QStringLiteral("7"));
    TStringList lines = linesOf({ "select * from &tab.x", "where id = &id or id = &id" });
    ASSERT_TRUE(SubstituteVariables(lines, vars, asker.fn()));
    // In "&tab.x" the dot ends the name and is dropped, so "emp" joins "x" as "empx".
    EXPECT_EQ(lines[0], QStringLiteral("select * from empx"));
    EXPECT_EQ(lines[1], QStringLiteral("where id = 7 or id = 7"));
    // "&" asks every time and stores nothing.
    EXPECT_EQ(asker.asked, (QStringList { QStringLiteral("ID"), QStringLiteral("ID") }));
    EXPECT_EQ(asker.prompts.value(0), QStringLiteral("Enter a value for ID"));
    EXPECT_FALSE(vars.Exists(QStringLiteral("ID")));
}

TEST(SubstituteVariables, DoubleAmpersandAnswerIsAskedOnceAndKept)
{
    TKXVars vars;
    Asker asker;
    asker.answers.insert(QStringLiteral("N"), QStringLiteral("42"));
    TStringList lines = linesOf({ "select &&n, &n from dual" });
    ASSERT_TRUE(SubstituteVariables(lines, vars, asker.fn()));
    EXPECT_EQ(lines[0], QStringLiteral("select 42, 42 from dual"));
    EXPECT_EQ(asker.asked.size(), 1);
    // The answer given for "N" is stored as a substitution variable and found under "n", so names
    // are matched without regard to case.
    EXPECT_EQ(vars.GetKind(QStringLiteral("n")), kvkSubstitution);
    EXPECT_EQ(vars.GetValue(QStringLiteral("n")).AsString(), QStringLiteral("42"));

    // The next statement reuses the kept answer without asking.
    TStringList next = linesOf({ "&&N &n" });
    // The kept value serves both "&&N" and "&n", and asked stays at 1.
    ASSERT_TRUE(SubstituteVariables(next, vars, asker.fn()));
    EXPECT_EQ(next[0], QStringLiteral("42 42"));
    EXPECT_EQ(asker.asked.size(), 1);
}

// Text without "&" is left as it is and asks nothing, whatever else it holds; a "&" on any line,
// the last included, is still found.
TEST(SubstituteVariables, OnlyAmpersandsMakeAStatementAsk)
{
    TKXVars vars;
    vars.SetVar(QStringLiteral("v"), kvkSubstitution, Variant(QStringLiteral("9")));
    Asker asker;
    TStringList plain = linesOf({ "insert into t values (1, 'a:b', \"x\")", "", "  -- %v" });
    // The ":" and "%" in this text do not count as markers, so these lines are left exactly as
    // they were.
    ASSERT_TRUE(SubstituteVariables(plain, vars, asker.fn()));
    EXPECT_EQ(plain.Count(), 3);
    EXPECT_EQ(plain[0], QStringLiteral("insert into t values (1, 'a:b', \"x\")"));
    EXPECT_EQ(plain[2], QStringLiteral("  -- %v"));
    EXPECT_TRUE(asker.asked.isEmpty());
    // Only the variable defined above exists, so nothing was added.
    EXPECT_EQ(vars.Count(), 1);

    TStringList last = linesOf({ "select 1", "from dual", "where 1 = &v" });
    ASSERT_TRUE(SubstituteVariables(last, vars, asker.fn()));
    EXPECT_EQ(last.Count(), 3);
    EXPECT_EQ(last[2], QStringLiteral("where 1 = 9"));
    EXPECT_TRUE(asker.asked.isEmpty());
}

// A cancelled prompt ends the statement: nothing is changed, so no "&name" reaches the server.
TEST(SubstituteVariables, CancelledPromptChangesNothing)
{
    TKXVars vars;
    Asker asker;
    asker.answers.insert(QStringLiteral("A"), QStringLiteral("1"));
    TStringList lines = linesOf({ "select &&a, &b from dual" });
    // A is answered, then B is cancelled, so the call returns false.
    EXPECT_FALSE(SubstituteVariables(lines, vars, asker.fn()));
    EXPECT_EQ(lines[0], QStringLiteral("select &&a, &b from dual"));
    EXPECT_EQ(asker.asked, (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    // A is not stored, though it was answered before the cancel.
    EXPECT_FALSE(vars.Exists(QStringLiteral("A")));
}

TEST(SubstituteVariables, TwoHundredVariablesAndFiveThousandReferences)
{
    TKXVars vars;
    // Defines d0 to d99 with values "0" to "99"; the p names are not defined and are asked.
    for (int i = 0; i < 100; ++i)
        vars.SetVar(QStringLiteral("d%1").arg(i), kvkSubstitution, Variant(QString::number(i)));
    TStringList lines;
    for (int line = 0; line < 100; ++line) {
        QString text;
        for (int k = 0; k < 25; ++k) {
            // v runs through 0 to 99 four times over the 100 lines: 25 references of each kind per
            // line, 2,500 "&" and 2,500 "&&", 5,000 in all.
            const int v = (line * 25 + k) % 100;
            text += QStringLiteral("&d%1+&&p%1 ").arg(v);
        }
        lines.Add(text);
    }
    Asker asker;
    for (int i = 0; i < 100; ++i)
        asker.answers.insert(
            QStringLiteral("P%1").arg(i), QStringLiteral("p") + QString::number(i));
    ASSERT_TRUE(SubstituteVariables(lines, vars, asker.fn()));
    // Each "&&p" is asked only once, because its answer is stored after the first time, so later
    // uses need no prompt.
    EXPECT_EQ(asker.asked.size(), 100); // each "&&" name asked once
    // 100 defined d variables and 100 kept p answers make 200.
    EXPECT_EQ(vars.Count(), 200);
    for (int line = 0; line < 100; ++line)
        EXPECT_FALSE(lines[line].contains(u'&')) << line;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0+p0 1+p1 ")));
    EXPECT_EQ(vars.GetValue(QStringLiteral("P99")).AsString(), QStringLiteral("p99"));
}
