// The runner walks statements its caller split, and asks the host for the sink of each
// statement that gives rows.
#include "RunnerTestSupport.h"
#include "script/ObjectDescriber.h"

using namespace qd;
using namespace qd::test;

namespace {

// Describes every name: as a one-row column query when a query is asked for, else as a line.
class FakeDescriber : public TObjectDescriber {
public:
    quint8 GetObjectDescription(TOracleSession &, const QString &name, bool queryOnly, bool,
        TStringList &lines, bool &isQuery, QString &owner, QString &objectName, QString &,
        QString &) override
    {
        owner = QStringLiteral("SCOTT");
        objectName = name.toUpper();
        isQuery = queryOnly;
        lines.Add(queryOnly ? QStringLiteral("select :obj_owner owner, :obj_name name from dual")
                            : QStringLiteral("description of ") + objectName);
        return 0;
    }
};

class ScriptRunStatements : public RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        m_previous = ObjectDescriber();
        SetObjectDescriber(&m_describer);
    }
    void TearDown() override
    {
        RunnerFixture::TearDown();
        SetObjectDescriber(m_previous);
    }

private:
    FakeDescriber m_describer;
    TObjectDescriber *m_previous = nullptr;
};

} // namespace
using Sink = RecordingHost::SinkRequest;

TEST_F(ScriptRunStatements, HostIsAskedForTheSinkOfEachRowStatementInOrder)
{
    struct Case {
        const char *text;
        bool withGrid;
        QList<Sink> expected;
    };
    const Case cases[] = {
        { "select ename from emp order by empno;", true, { { 0, skSelect, srpGrid } } },
        { "describe emp", true, { { 0, skDescribe, srpGrid } } },
        // A command makes the run a text run: every query is asked for with the text page.
        { "select 1 a from dual;\nprompt x\ndescribe emp\n\nselect 2 b\n  from dual;", true,
            { { 0, skSelect, srpText }, { 2, skDescribe, srpText }, { 4, skSelect, srpText } } },
        // Without a grid a lone query goes to text as well.
        { "select 1 a from dual;", false, { { 0, skSelect, srpText } } },
        // Statements without rows need no sink.
        { "prompt x\nvariable n number\nbegin null; end;\n/", true, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        host = RecordingHost();
        withGrid = c.withGrid;
        run(QString::fromLatin1(c.text));
        EXPECT_EQ(host.sinkRequests, c.expected);
        EXPECT_TRUE(host.errors.isEmpty()) << host.errorTexts().join(u'\n').toStdString();
        EXPECT_TRUE(host.runError.isEmpty()) << host.runError.toStdString();
    }
}

TEST_F(ScriptRunStatements, RowsGoWhereTheHostSaysPerStatement)
{
    // The host keeps the grid for nothing: the lone query is written as text instead.
    host.sink = [](const TKXStatement &, TScriptResultPage) -> TOracleDataSet * { return nullptr; };
    const QStringList out = run(QStringLiteral("select 'KING' ename from dual;"));
    EXPECT_EQ(host.attaches, 0);
    EXPECT_FALSE(dataSet->Active());
    EXPECT_TRUE(out.join(u'\n').contains(QStringLiteral("KING"))) << out.join(u'\n').toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Query returned 1 row.")));

    // The sink answer does not outlive its statement: after a text query, a described table
    // the host sends to the grid opens the grid.
    host = RecordingHost();
    host.sink = [this](const TKXStatement &statement, TScriptResultPage) -> TOracleDataSet * {
        return statement.Kind == skDescribe ? dataSet.get() : nullptr;
    };
    run(QStringLiteral("select 1 a from dual;\ndescribe emp"));
    EXPECT_EQ(host.sinkRequests.size(), 2);
    EXPECT_EQ(host.attaches, 1);
    EXPECT_TRUE(dataSet->Active());
    EXPECT_TRUE(host.output.contains(QStringLiteral("Query returned 1 row.")));
    EXPECT_TRUE(host.runError.isEmpty()) << host.runError.toStdString();
}

TEST_F(ScriptRunStatements, PreParsedStatementsRunWithoutSplittingTheLinesAgain)
{
    const QStringList parsedText { QStringLiteral("prompt from the split text"),
        QStringLiteral("select 1 a from dual;") };
    preParsed = ParseRunScript(parsedText, kpmAll, 0, settings, QString());
    ASSERT_TRUE(preParsed->Script);
    ASSERT_FALSE(preParsed->Error);
    // The lines handed beside the statements are not read for statements.
    const QStringList out = run(QStringLiteral("prompt from the lines"));
    EXPECT_TRUE(out.contains(QStringLiteral("from the split text")))
        << out.join(u'\n').toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("from the lines")));
    EXPECT_TRUE(out.contains(QStringLiteral("Query returned 1 row.")));
    // The run took the script over: it cannot be handed to a second run.
    EXPECT_FALSE(preParsed);
}

TEST_F(ScriptRunStatements, AScriptAlreadyTakenIsRefused)
{
    auto parsed = ParseRunScript({ QStringLiteral("prompt x") }, kpmAll, 0, settings, QString());
    parsed->Script.reset();
    TQueryThreadParams params;
    params.Lines = { QStringLiteral("prompt x") };
    params.Session = session.get();
    params.Statements = parsed;
    EXPECT_THROW(TQueryThread::StartQueryThread(host, params), Exception);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(ScriptRunStatements, ASplitErrorIsReportedAsTheRunReportsIt)
{
    // One level of scripts only: the top-level "@" fails while the text is split.
    settings.MaxNestedScript = 1;
    const QString text = QStringLiteral("prompt a\n@other.sql\nprompt b");
    struct Seen {
        QStringList calls;
        QStringList statuses;
        QString runError;
        int caretLine;
        int caretColumn;
        QStringList output;
    };
    auto seen = [this] {
        return Seen { host.calls, host.statuses, host.runError, host.caretLine, host.caretColumn,
            host.output };
    };

    run(text);
    const Seen splitByRunner = seen();
    EXPECT_EQ(splitByRunner.runError,
        QStringLiteral("Maximum level of nested scripts (1) has been exceeded"));
    EXPECT_TRUE(splitByRunner.calls.contains(QStringLiteral("ShowRunError")));
    EXPECT_FALSE(splitByRunner.output.contains(QStringLiteral("a")));

    host = RecordingHost();
    preParsed = ParseRunScript(text.split(u'\n'), kpmAll, 0, settings, QString());
    ASSERT_TRUE(preParsed->Error);
    run(text);
    const Seen splitByCaller = seen();
    EXPECT_EQ(splitByCaller.calls, splitByRunner.calls);
    EXPECT_EQ(splitByCaller.statuses, splitByRunner.statuses);
    EXPECT_EQ(splitByCaller.runError, splitByRunner.runError);
    EXPECT_EQ(splitByCaller.caretLine, splitByRunner.caretLine);
    EXPECT_EQ(splitByCaller.caretColumn, splitByRunner.caretColumn);
    EXPECT_EQ(splitByCaller.output, splitByRunner.output);
}
