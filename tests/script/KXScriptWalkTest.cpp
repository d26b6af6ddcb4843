/*
 * Tests how a parsed TKXScript is walked and counted. Parse turns lines into a chain of statement
 * records, reached through Head, First, Next, Current and Eof. A mode and a caret line choose
 * which statements are kept, and StatementCount, CommandCount and QueryCount report tallies. The
 * KXScriptNested fixture writes scripts into a temporary directory and runs "@", "@@" and START
 * calls, which Parse loads and places after the call. Parse throws EKXException with a fixed
 * message when a nested file is missing, larger than the size limit, or nested deeper than the
 * given limit.
 */
#include "ScriptTestSupport.h"

#include "oracle/QStringPrinter.h"
#include "script/KXException.h"
#include "script/ScriptFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

const QString fourStatements = QStringLiteral("select 1 from dual;\n"
                                              "select 2\n"
                                              "from dual;\n"
                                              "\n"
                                              "select 3 from dual;");

// Reduces a split to first lines, so the mode tests compare only which statements were kept.
std::vector<int> firstLines(const std::vector<SplitStatement> &statements)
{
    std::vector<int> lines;
    for (const SplitStatement &s : statements)
        lines.push_back(s.firstLine);
    return lines;
}

TEST(KXScriptMode, StatementAtTheCaret)
{
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmAtCaret, 0)), std::vector<int>({ 0 }));
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmAtCaret, 1)), std::vector<int>({ 1 }));
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmAtCaret, 2)), std::vector<int>({ 1 }));
    // A blank line between statements belongs to none of them.
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmAtCaret, 3)), std::vector<int>());
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmAtCaret, 4)), std::vector<int>({ 4 }));
}

TEST(KXScriptMode, FromTheCaretOn)
{
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmFromCaret, 2)), std::vector<int>({ 1, 4 }));
    EXPECT_EQ(firstLines(splitText(fourStatements, kpmFromCaret, 3)), std::vector<int>({ 4 }));
    EXPECT_EQ(
        firstLines(splitText(fourStatements, kpmFromCaret, 0)), std::vector<int>({ 0, 1, 4 }));
}

TEST(KXScriptCounts, CountsRealCommandAndQueryStatements)
{
    struct Case {
        const char *script;
        int statements, commands, queries;
    };
    // Worked rows. Comments and remarks count as nothing. In the set, define, select row, all
    // three are statements but only the select is a query and none is a command. prompt counts as
    // a command, desc as a query. The insert, the block and the extra "/" make three commands.
    const Case cases[] = {
        { "", 0, 0, 0 },
        { "-- only\nrem comments\n/* here */", 0, 0, 0 },
        { "select 1 from dual;", 1, 0, 1 },
        { "desc emp\nselect 1 from dual;", 2, 0, 2 },
        { "set serveroutput on\ndefine x = 1\nselect 1 from dual;", 3, 0, 1 },
        { "prompt hi\nselect 1 from dual;", 2, 1, 1 },
        { "insert into t values (1);\nbegin null; end;\n/\n/", 3, 3, 0 },
    };
    for (const Case &c : cases) {
        TKXScript script;
        TStringList lines = toStringList(QString::fromUtf8(c.script));
        // Arguments after the lines are the mode, the caret line and the nesting limit.
        script.Parse(lines, kpmAll, 0, 5);
        EXPECT_EQ(script.StatementCount(), c.statements) << c.script;
        EXPECT_EQ(script.CommandCount(), c.commands) << c.script;
        EXPECT_EQ(script.QueryCount(), c.queries) << c.script;
        // Clear empties the chain before the next row. EofAndRecordsAfterParse shows Head is null
        // afterwards.
        script.Clear();
    }
}

TEST(KXScriptWalk, EofAndRecordsAfterParse)
{
    TKXScript script;
    // A script that was never parsed is already at its end.
    EXPECT_TRUE(script.Eof());
    TStringList lines
        = toStringList(QStringLiteral("select 1 from dual;\naccept x\nselect 2 from dual;"));
    script.Parse(lines, kpmAll, 0, 5);
    script.First();
    ASSERT_FALSE(script.Eof());
    // First moves Current to the head record. Top-level statements are at level 1 and are not
    // nested.
    EXPECT_EQ(script.Current(), script.Head());
    EXPECT_EQ(script.CurrentStatement().Level, 1);
    EXPECT_FALSE(script.CurrentStatement().Nested);
    script.Next();
    // The words of a command stop where the command ends.
    EXPECT_EQ(toQStringList(script.CurrentStatement().Words()), QStringList({ "ACCEPT", "X" }));
    script.Next();
    EXPECT_EQ(toQStringList(script.CurrentStatement().Words()),
        QStringList({ "SELECT", "2", "FROM", "DUAL" }));
    script.Next();
    // Past the last statement Eof holds and Current is null.
    EXPECT_TRUE(script.Eof());
    EXPECT_EQ(script.Current(), nullptr);
    script.Clear();
    EXPECT_EQ(script.Head(), nullptr);
    EXPECT_EQ(script.StatementCount(), 0);
    // First on a cleared script finds nothing and stays at the end.
    script.First();
    EXPECT_TRUE(script.Eof());
}

// Nested scripts, in a directory of their own.
class KXScriptNested : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // m_root ends with "/", so path() can join names straight onto it.
        m_root = m_dir.path() + QLatin1Char('/');
        // "@name" is looked for in the working directory and on the script path.
        m_scriptPath = m_dir.path();
    }

    QString path(const QString &name) const { return m_root + name; }
    void file(const QString &name, const QString &text) const { writeFile(path(name), text); }

    // The directory and path are set before Parse because nested calls are resolved while parsing.
    // Passing keep lets a test inspect the script afterwards; the tests that do so call Clear on
    // it.
    std::vector<SplitStatement> run(
        const QString &text, int maxNested = 5, TKXScript *keep = nullptr)
    {
        TKXScript local;
        TKXScript &script = keep ? *keep : local;
        script.SetCurrentDir(m_root);
        script.SetScriptPath(m_scriptPath);
        TStringList lines = toStringList(text);
        script.Parse(lines, kpmAll, 0, maxNested);
        return walk(script);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_scriptPath;
};

TEST_F(KXScriptNested, ScriptOnThePathIsReadBehindItsCall)
{
    file(QStringLiteral("lib/sub.SQL"), QStringLiteral("select 2 from dual;\nprompt done"));
    // Directories on the path are separated by ";". The missing first entry is passed over, and
    // sub.SQL is found in lib.
    m_scriptPath = QStringLiteral("/nonexistent;") + path(QStringLiteral("lib"));
    TKXScript script;
    const auto statements
        = run(QStringLiteral("select 1 from dual;\n  @sub\nselect 3 from dual;"), 5, &script);
    // The walk yields five records, including the call itself, while StatementCount below reports
    // 4.
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[1], (SplitStatement { skRunScript, { "sub" }, 1, 0 }));
    // Statements of the nested script carry the line of the call that led to them.
    EXPECT_EQ(statements[2], (SplitStatement { skSelect, { "select 2 from dual" }, 1, 0 }));
    EXPECT_EQ(statements[3], (SplitStatement { skPrompt, { " done" }, 1, 0 }));
    EXPECT_EQ(statements[4], (SplitStatement { skSelect, { "select 3 from dual" }, 2, 0 }));
    EXPECT_EQ(script.StatementCount(), 4);
    EXPECT_EQ(script.QueryCount(), 3);
    // After Parse the current directory is the folder where the nested script was found.
    EXPECT_EQ(script.CurrentDir(), path(QStringLiteral("lib/")));

    // Head is the first select, so its Next is the call. Loaded is set on the call, and the record
    // after it is nested at level 2.
    const TKXStatement *call = script.Head()->Next;
    EXPECT_TRUE(call->Loaded);
    EXPECT_TRUE(call->Next->Nested);
    EXPECT_EQ(call->Next->Level, 2);
    script.Clear();
}

TEST_F(KXScriptNested, NamesAsGivenThenWithUpperAndLowerExtension)
{
    file(QStringLiteral("plain"), QStringLiteral("select 'plain' from dual;"));
    file(QStringLiteral("lower.sql"), QStringLiteral("select 'lower' from dual;"));
    file(QStringLiteral("given.txt"), QStringLiteral("select 'given' from dual;"));
    // plain is read as given, "@lower" finds lower.sql, and a quoted START name that has its own
    // extension is read as is. Each call is followed by its script's select, giving six records.
    const auto statements = run(QStringLiteral("@plain\n@lower\nstart \"given.txt\""));
    ASSERT_EQ(statements.size(), 6u);
    EXPECT_EQ(statements[1].lines, QStringList({ "select 'plain' from dual" }));
    EXPECT_EQ(statements[3].lines, QStringList({ "select 'lower' from dual" }));
    EXPECT_EQ(statements[4].kind, skStartScript);
    EXPECT_EQ(statements[5].lines, QStringList({ "select 'given' from dual" }));
}

TEST_F(KXScriptNested, RelativeCallReadsFromTheDirectoryOfItsOwnScript)
{
    // one.sql moves the current directory into sub/ by an absolute call; the "@@two" that
    // follows in the top-level script still means the two.sql beside that script.
    file(QStringLiteral("one.sql"), QStringLiteral("@") + path(QStringLiteral("sub/inner.sql")));
    file(QStringLiteral("sub/inner.sql"), QStringLiteral("select 'inner' from dual;"));
    file(QStringLiteral("two.sql"), QStringLiteral("select 'top two' from dual;"));
    file(QStringLiteral("sub/two.sql"), QStringLiteral("select 'wrong two' from dual;"));
    file(QStringLiteral("sub/deeper/three.sql"), QStringLiteral("select 'three' from dual;"));
    file(QStringLiteral("sub/rel.sql"), QStringLiteral("@@deeper\\three"));
    // Each call keeps its name as written. "@@sub/rel" is found beside the top script, and the
    // "@@deeper\three" inside rel.sql resolves against sub/, reaching sub/deeper/three.sql.
    const auto statements = run(QStringLiteral("@@one\n@@two\n@@sub/rel"));
    QStringList texts;
    for (const SplitStatement &s : statements)
        texts << s.lines.join(u'|');
    EXPECT_EQ(texts,
        QStringList({ "one", path(QStringLiteral("sub/inner.sql")), "select 'inner' from dual",
            "two", "select 'top two' from dual", "sub/rel", "deeper\\three",
            "select 'three' from dual" }));
}

TEST_F(KXScriptNested, MissingScriptIsAnError)
{
    try {
        run(QStringLiteral("select 1 from dual;\n@nosuch"));
        FAIL() << "no error";
    } catch (const EKXException &e) {
        // For "@nosuch" the message names nosuch.SQL. For "@@gone.sql" it names the full path
        // beside the calling script.
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find file nosuch.SQL."));
    }
    try {
        run(QStringLiteral("@@gone.sql"));
        FAIL() << "no error";
    } catch (const EKXException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find file %1.").arg(path("gone.sql")));
    }
}

TEST_F(KXScriptNested, NestingLimit)
{
    // Levels 2 to 5 can run with a limit of 5; an "@" in the script of level 5 fails.
    file(QStringLiteral("a1.sql"), QStringLiteral("@@a2"));
    file(QStringLiteral("a2.sql"), QStringLiteral("@@a3"));
    file(QStringLiteral("a3.sql"), QStringLiteral("@@a4"));
    file(QStringLiteral("a4.sql"), QStringLiteral("select 'deepest' from dual;"));
    // @a1 runs at level 2 and a4.sql at level 5. The walk holds four calls and the deepest select.
    const auto statements = run(QStringLiteral("@a1"));
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[4].lines, QStringList({ "select 'deepest' from dual" }));

    file(QStringLiteral("a4.sql"), QStringLiteral("@@a5"));
    file(QStringLiteral("a5.sql"), QStringLiteral("select 'too deep' from dual;"));
    // With a5.sql the chain reaches level 6, so Parse throws, and the limit appears in the
    // message.
    try {
        run(QStringLiteral("@a1"));
        FAIL() << "no error";
    } catch (const EKXException &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Maximum level of nested scripts (5) has been exceeded"));
    }
}

TEST_F(KXScriptNested, ScriptCallingItselfStopsAtTheLimit)
{
    file(QStringLiteral("self.sql"), QStringLiteral("prompt again\n@@self"));
    try {
        // A script that calls itself is stopped by the same check, here with a limit of 3.
        run(QStringLiteral("@self"), 3);
        FAIL() << "no error";
    } catch (const EKXException &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Maximum level of nested scripts (3) has been exceeded"));
    }
}

TEST_F(KXScriptNested, OversizedScriptIsRefused)
{
    QFile big(path(QStringLiteral("big.sql")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(MaxScriptFileSize + 1)); // sparse: no time spent writing
    big.close();
    try {
        run(QStringLiteral("@big"));
        FAIL() << "no error";
    } catch (const EKXException &e) {
        // The message names the full path of the refused file.
        EXPECT_EQ(e.Message(),
            QStringLiteral("Script file \"%1\" is larger than 64 MB.")
                .arg(path(QStringLiteral("big.sql"))));
    }
}

TEST_F(KXScriptNested, EmptyScriptStaysUnloaded)
{
    file(QStringLiteral("empty.sql"), QStringLiteral("-- nothing to run\n"));
    TKXScript script;
    const auto statements = run(QStringLiteral("@empty\nselect 1 from dual;"), 5, &script);
    ASSERT_EQ(statements.size(), 2u);
    // A file holding only a comment gives no statements, so Loaded stays false on the call even
    // though the call is still walked.
    EXPECT_FALSE(script.Head()->Loaded);
    script.Clear();
}

TEST_F(KXScriptNested, ParseReadsAheadUntilTheRunIsText)
{
    // A single query at the top shows a grid unless the nested script adds more.
    file(QStringLiteral("more.sql"), QStringLiteral("select 2 from dual;\nprompt x"));
    TKXScript script;
    script.SetCurrentDir(m_root);
    script.SetScriptPath(m_scriptPath);
    TStringList lines = toStringList(QStringLiteral("select 1 from dual;\n@more"));
    script.Parse(lines, kpmAll, 0, 5);
    // The nested select and prompt are already counted, giving 2 queries and 1 command, so Parse
    // has read more.sql before returning.
    EXPECT_EQ(script.QueryCount(), 2);
    EXPECT_EQ(script.CommandCount(), 1);
    script.Clear();
}

} // namespace
