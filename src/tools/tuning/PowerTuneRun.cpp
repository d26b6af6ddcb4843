// The tuning window's side of a tuning run: its commands, and what the run hands back.
#include "tools/tuning/PowerTune.h"

#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "editor/SQLEditor.h"
#include "oracle/ScreenServices.h"
#include "shell/ControlStates.h"
#include "tools/tuning/Timings.h"
#include "tools/tuning/TuneThread.h"

#include <QAction>
#include <QHash>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace qd {

bool TPowerTune::BeginTune()
{
    if (m_tuning)
        return false;
    // The run tunes the project's statements and shows the chosen one again at its end: an edit
    // of the shown statement goes into the project first, so the run tunes what was typed and
    // its end throws nothing away. A text that cannot be kept starts no run.
    if (m_seEditor->Modified() && !SaveStatement())
        return false;
    // The tool bar's own buttons: the name input dialog has a "btnCancel" of its own.
    const auto named = [this](const char *name) -> QObject * {
        if (QAction *action = m_actions.Value(QLatin1String(name)))
            return action;
        return m_buttons.value(QLatin1String(name));
    };
    TControlList run;
    TControlList cancel;
    TControlList locked;
    SaveControlStates(run, { named("BeginTune1"), named("btnExec") });
    SaveControlStates(cancel, { named("CancelTune1"), named("btnCancel") });
    // Saving under another name is locked with the rest; Save Project follows the run itself
    // (updateSaveCommands). A statement deleted during the run would leave the run's results
    // for it nowhere to go.
    SaveControlStates(locked,
        { named("OpenProject1"), named("CloseProject1"), named("SaveProjectAs1"),
            named("btnOpenProject"), named("btnCut"), named("btnPaste"), named("btnUndo"),
            named("btnRedo"), named("Replace1"), named("Delete1"),
            findChild<QPushButton *>(QStringLiteral("btnLBDelete")) });
    m_tuneThread.reset();
    m_tuneThread = TTuneThread::Create(*this, run, cancel, locked, TControlList());
    m_tuning = m_tuneThread != nullptr;
    updateSaveCommands();
    return m_tuning;
}

void TPowerTune::CancelTune()
{
    if (m_tuning && m_tuneThread)
        m_tuneThread->Cancel();
}

void TPowerTune::StorePlan(int queryId, const QStringList &planLines, int cost)
{
    TTuneResults results;
    results.Plans.push_back({ queryId, planLines, cost });
    ApplyRunResults(results);
}

void TPowerTune::StoreTimings(int queryId, const TTimings &timings)
{
    TTuneResults results;
    results.Timings.push_back({ queryId, timings });
    ApplyRunResults(results);
}

void TPowerTune::ApplyRunResults(const TTuneResults &results)
{
    if (!results.Log.isEmpty())
        AppendLog(results.Log);
    if (results.Plans.empty() && results.Timings.empty())
        return;
    // A later result for a statement replaces an earlier one (the first statement run twice).
    QHash<int, const TTuneResults::Plan *> plans;
    for (const TTuneResults::Plan &plan : results.Plans)
        plans.insert(plan.QueryID, &plan);
    QHash<int, const TTuneResults::Timing *> timings;
    for (const TTuneResults::Timing &timing : results.Timings)
        timings.insert(timing.QueryID, &timing);

    // The statements' rows are found in one walk over the table, however many results came:
    // a search of the table for each result made a long run's hand-overs cost the square of
    // the project. They are changed after the walk, as a change may move a row in a sorted
    // table.
    TMemoryData &queries = *m_queryList;
    const TBookmark at = queries.GetBookmark();
    TField *id = queries.FieldByName(QStringLiteral("QueryID"));
    std::vector<std::pair<int, TBookmark>> rows;
    for (queries.First(); !queries.Eof(); queries.Next()) {
        const int queryId = id->AsInteger();
        if (plans.contains(queryId) || timings.contains(queryId))
            rows.emplace_back(queryId, queries.GetBookmark());
    }
    TField *plan = queries.FieldByName(QStringLiteral("ExecutionPlan"));
    TField *cost = queries.FieldByName(QStringLiteral("ExecutionPlanCost"));
    const char *const timingNames[] = { "TimeFirstRow", "TimeRows1", "TimeRows1Count", "TimeRows2",
        "TimeRows2Count", "TimeRows3", "TimeRows3Count", "TimeAllRows", "TimeAllRowsCount" };
    TField *timingFields[std::size(timingNames)];
    for (std::size_t i = 0; i < std::size(timingNames); ++i)
        timingFields[i] = queries.FieldByName(QLatin1String(timingNames[i]));
    for (const auto &[queryId, bookmark] : rows) {
        queries.GotoBookmark(bookmark);
        queries.Edit();
        if (const TTuneResults::Plan *p = plans.take(queryId)) {
            plan->SetAsString(p->Lines.join(QLatin1Char('\n')));
            cost->SetAsInteger(p->Cost);
        }
        if (const TTuneResults::Timing *t = timings.take(queryId)) {
            const TTimings &v = t->Timings;
            const std::int32_t values[]
                = { v.TimeFirstRow, v.TimeRows1, v.TimeRows1Count, v.TimeRows2, v.TimeRows2Count,
                      v.TimeRows3, v.TimeRows3Count, v.TimeAllRows, v.TimeAllRowsCount };
            for (std::size_t i = 0; i < std::size(values); ++i)
                timingFields[i]->SetAsInteger(values[i]);
        }
        queries.Post();
    }
    if (!at.isEmpty() && queries.BookmarkValid(at))
        queries.GotoBookmark(at);
    // What is left found no row.
    for (qsizetype i = 0; i < plans.size(); ++i)
        ScreenMessage(mkError,
            QStringLiteral("Could not add execution plan to statement.  The project may be "
                           "corrupt."));
    for (qsizetype i = 0; i < timings.size(); ++i)
        ScreenMessage(mkError,
            QStringLiteral("Could not update timing information.  The project may be corrupt."));
    refillCompareGrid();
}

void TPowerTune::AppendLog(const QStringList &lines)
{
    // One insertion for the lot: a line at a time, a long run's log took the window's time
    // line by line.
    m_memLog->appendPlainText(lines.join(QLatin1Char('\n')));
    m_memLog->verticalScrollBar()->setValue(m_memLog->verticalScrollBar()->maximum());
}

void TPowerTune::TuneEnded()
{
    m_tuning = false;
    SetModified(true);
    const int selected = m_lbStatements->currentRow();
    if (selected >= 0)
        ShowStatement(selected);
    refillCompareGrid();
}

} // namespace qd
