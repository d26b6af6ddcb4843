// A long script's feedback in the text output: run three times, the pane keeps to its buffer,
// shows the end of each run, and holds memory that follows the buffer, not the runs.
#include "WorksheetTestSupport.h"

#include "editor/CodeEditor.h"
#include "editor/ParagraphsList.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"

#include <QApplication>

using namespace qd;
using qd::test::WorksheetTest;

namespace {

// The window's output buffer is set small, so that a short script fills it many times over.
constexpr int bufferLines = 25;
// Six buffers' worth of lines a run: enough that records not given back would pass the bound
// below in the first run.
constexpr int statementCount = 6 * bufferLines;

QString longScript()
{
    QString script;
    for (int i = 0; i < statementCount; ++i)
        script += QStringLiteral("update long_rows set name = 'row %1' where id = %1;\n").arg(i);
    return script;
}

} // namespace

TEST_F(WorksheetTest, ALongScriptRunThreeTimesKeepsTheOutputBoundedAndItsMemorySteady)
{
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("create table long_rows (id number(9), name varchar2(30));"));
    form->Settings().FindSetting(QStringLiteral("ScreenBufferSize"))->SetValue(bufferLines);
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    // Every statement finds no row: the database does not grow from run to run.
    form->Editor()->setText(longScript());
    const TCodeEditor *output = form->TextOutput()->memo();
    std::vector<qint64> records;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        form->RunSQL(kpmAll, 0);
        ASSERT_TRUE(waitForRun(form, 90000));
        QApplication::processEvents();
        const QStringList lines = form->TextOutput()->lines();
        EXPECT_LE(lines.size(), bufferLines);
        EXPECT_GE(lines.size(), bufferLines / 2) << "the buffer shows the run's last lines";
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("0 rows updated")))
            << lines.mid(lines.size() - 5).join(u'|').toStdString();
        EXPECT_EQ(output->UndoList().Count(), 0) << "output keeps no undo records";
        output->Paragraphs().Check();
        records.push_back(output->Paragraphs().Pool().Count());
        // Lines dropped from the buffer give their records back for the next ones: the records
        // follow the buffer, not the lines of a run nor the runs before. How many a run
        // needs at its peak depends on how many lines arrive between two trims, which a slower
        // machine changes, so the bound is the buffer's, not the count of another run.
        EXPECT_LE(records.back(), 4 * bufferLines);
    }
}
