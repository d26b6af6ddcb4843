// The worksheet's Show Plan command: the statement at the caret explained in a plan window.
#include "worksheet/SQLForm.h"

#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "script/StatementText.h"
#include "shell/MessageBoxes.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"
#include "worksheet/EditorPane.h"
#include "worksheet/ExplainPlan.h"
#include "worksheet/WorksheetSettings.h"

namespace qd {

// Copies the editor's lines into a TStringList, cuts out the statement around the caret line
// (script nesting limited by MaxNestedScript, 5 when unset) and hands it on. A parse failure is
// shown and nothing is explained. The window returned is not kept.
void TSQLForm::ShowPlan()
{
    TStringList text;
    for (const QString &line : m_editor->lines())
        text.Add(line);
    TStringList statement;
    const int maxNested = WorksheetInt(*m_settings, QStringLiteral("MaxNestedScript"), 5);
    try {
        GetStatementAtCaret(text, statement, m_editor->caretLine(), maxNested);
    } catch (const std::exception &) {
        ShowCurrentException();
        return;
    }
    QStringList statements;
    for (int i = 0; i < statement.Count(); ++i)
        statements.append(statement[i]);
    ShowPlanForStatement(statements);
}

// Every refusal shows its message and returns null: a run or a grid operation in progress, a
// failed explain, no explainable statement, or no plan window available. Only success returns the
// new plan window.
QWidget *TSQLForm::ShowPlanForStatement(const QStringList &statements)
{
    if (m_running) {
        ShowInfoMessage(QStringLiteral("Cannot show plan while a query is running."));
        return nullptr;
    }
    if (m_gridBusy) {
        // The grid thread is using the session's dataset.
        ShowInfoMessage(QStringLiteral("An operation is already being performed on the grid."));
        return nullptr;
    }
    bool found = false;
    QStringList statementLines;
    QStringList planLines;
    QString cost;
    try {
        // Fills found, the statement's lines, the plan's lines and the cost. The ScriptPath
        // setting and the saved run state's ScriptDir are passed along with the same nesting
        // limit.
        ExplainStatementPlan(*m_session, statements,
            WorksheetString(*m_settings, QStringLiteral("ScriptPath"), QString()),
            m_runState.ScriptDir, found, statementLines, planLines, cost,
            WorksheetInt(*m_settings, QStringLiteral("MaxNestedScript"), 5));
    } catch (const std::exception &) {
        ShowCurrentException();
        return nullptr;
    }
    if (!found) {
        ShowInfoMessage(QStringLiteral("A Select, Delete, or Update statement must be selected in "
                                       "order to show the execution plan."));
        return nullptr;
    }
    // Checked only after the explain, so the statement is explained on the session even when no
    // window can show the result.
    if (!toolWindows().IsAvailable(TToolWindowKind::ShowPlan)) {
        notAvailableYet(QStringLiteral("The explain plan window"));
        return nullptr;
    }
    return toolWindows().CreateShowPlan(this, statementLines, planLines, cost);
}

// The tuning window gets the logon values saved by the last ConnectSession, not the session
// itself, together with the statement at the caret.
QWidget *TSQLForm::PowerTune()
{
    TStringList text;
    for (const QString &line : m_editor->lines())
        text.Add(line);
    TStringList statement;
    try {
        GetStatementAtCaret(text, statement, m_editor->caretLine(),
            WorksheetInt(*m_settings, QStringLiteral("MaxNestedScript"), 5));
    } catch (const std::exception &) {
        ShowCurrentException();
        return nullptr;
    }
    if (!toolWindows().IsAvailable(TToolWindowKind::Tuning)) {
        notAvailableYet(QStringLiteral("The statement tuning window"));
        return nullptr;
    }
    QStringList statements;
    for (int i = 0; i < statement.Count(); ++i)
        statements.append(statement[i]);
    try {
        QWidget *window = toolWindows().CreateTuning(this,
            TLogonValues { m_database, m_username, m_password, m_connectMode }, &statements,
            QString(), false);
        // Added to the main window as an MDI child when there is one; with no main window it opens
        // on its own.
        if (MainWindowInterface *main = mainWindow())
            main->AddMdiChild(window);
        else
            window->show();
        return window;
    } catch (const std::exception &) {
        ShowCurrentException();
        return nullptr;
    }
}

} // namespace qd
