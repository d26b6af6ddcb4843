// The tuning window's side of a tuning run: its commands, and what the run hands back.
#include "tools/tuning/PowerTune.h"

#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "oracle/ScreenServices.h"
#include "shell/ControlStates.h"
#include "tools/tuning/Timings.h"
#include "tools/tuning/TuneThread.h"

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

namespace qd {

bool TPowerTune::BeginTune()
{
    if (m_tuning)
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
    // (updateSaveCommands).
    SaveControlStates(locked,
        { named("OpenProject1"), named("CloseProject1"), named("SaveProjectAs1"),
            named("btnOpenProject"), named("btnCut"), named("btnPaste"), named("btnUndo"),
            named("btnRedo"), named("Replace1") });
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
    if (!locateQuery(queryId,
            QStringLiteral("Could not add execution plan to statement.  The project may be "
                           "corrupt.")))
        return;
    m_queryList->Edit();
    m_queryList->FieldByName(QStringLiteral("ExecutionPlan"))
        ->SetAsString(planLines.join(QLatin1Char('\n')));
    m_queryList->FieldByName(QStringLiteral("ExecutionPlanCost"))->SetAsInteger(cost);
    m_queryList->Post();
    refillCompareGrid();
}

void TPowerTune::StoreTimings(int queryId, const TTimings &timings)
{
    if (!locateQuery(queryId,
            QStringLiteral("Could not update timing information.  The project may be corrupt.")))
        return;
    const std::pair<const char *, std::int32_t> values[]
        = { { "TimeFirstRow", timings.TimeFirstRow }, { "TimeRows1", timings.TimeRows1 },
              { "TimeRows1Count", timings.TimeRows1Count }, { "TimeRows2", timings.TimeRows2 },
              { "TimeRows2Count", timings.TimeRows2Count }, { "TimeRows3", timings.TimeRows3 },
              { "TimeRows3Count", timings.TimeRows3Count }, { "TimeAllRows", timings.TimeAllRows },
              { "TimeAllRowsCount", timings.TimeAllRowsCount } };
    m_queryList->Edit();
    for (const auto &[name, value] : values)
        m_queryList->FieldByName(QLatin1String(name))->SetAsInteger(value);
    m_queryList->Post();
    refillCompareGrid();
}

void TPowerTune::AppendLog(const QStringList &lines)
{
    for (const QString &line : lines)
        m_memLog->appendPlainText(line);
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
