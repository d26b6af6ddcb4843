#pragma once

#include "shell/WindowServices.h"

#include <QFont>
#include <QWidget>

class QLabel;
class QSplitter;

namespace qd {

class TCodeMemo;
class TSQLEditor;

// The font a plan is shown in: the font setting's own when it is fixed-width, else the system's
// fixed font (at the setting's size).
QFont PlanFont(const QString &setting);

// The explain-plan window: a statement above its execution plan and cost. It only shows what
// it is given; each window stands on its own and frees itself when closed.
class TShowPlan : public QWidget, public SettingsUserInterface {
    Q_OBJECT
public:
    // An empty cost reads "unavailable". The window is shown (as an MDI child when the program
    // has a main window).
    TShowPlan(QWidget *owner, const QStringList &sql, const QStringList &plan, QString cost);
    ~TShowPlan() override;

    // The statement pane: a SQL editor (read-only) with its find and go-to-line commands.
    TSQLEditor *SQLMemo() const { return m_memSQL; }
    TCodeMemo *PlanMemo() const { return m_memPlan; }
    QLabel *CostLabel() const { return m_lblCost; }
    QString HelpKeyword() const { return QStringLiteral("explain_plan_output_window"); }

    // A new editor or text output font reaches the statement or the plan at once.
    void MainSettingsChanged(const TSettings &settings, const QStringList &changed) override;

private:
    void FormCreate();
    // Wide enough for the plan's longest line, so no column of it is cut off.
    QSize defaultSize(const QStringList &plan) const;

    TSQLEditor *m_memSQL = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_pnlOutput = nullptr;
    QLabel *m_lblCost = nullptr;
    TCodeMemo *m_memPlan = nullptr;
};

} // namespace qd
