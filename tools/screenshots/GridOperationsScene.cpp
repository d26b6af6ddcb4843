// The worksheet's grid operations: the export options dialog in both modes, the explain plan
// window, and the print preview of a grid.
#include "Scene.h"

#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleSession.h"
#include "tools/plan/ShowPlan.h"
#include "worksheet/ExplainPlan.h"
#include "worksheet/GridExpOpt.h"
#include "worksheet/Preview.h"
#include "worksheet/PrintGrid.h"
#include "worksheet/SQLForm.h"

#include <QLineEdit>
#include <QPrinter>
#include <QTableView>

namespace {

// All three named values are DEMO and the fourth is left empty, the same values the tuning scenes
// pass to TLogonValues.
qd::TLogonValues demoLogon()
{
    return { QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() };
}

} // namespace

QD_SCREENSHOT_SCENE(gridExportOptions, "grid-export-options", QSize(460, 330))
{
    Q_UNUSED(context);
    // Prepare(0) puts the dialog in the first of its two modes; the next scene passes 1.
    auto *dialog = new qd::TGridExpOptForm;
    dialog->Prepare(0);
    // Fields are found by object name through findChild, so renaming edtFileName in the dialog
    // breaks this scene.
    dialog->findChild<QLineEdit *>(QStringLiteral("edtFileName"))
        ->setText(QStringLiteral("/home/me/emp.csv"));
    // No ready function, so the renderer grabs the dialog as soon as it is shown and its events
    // have settled.
    return { dialog };
}

QD_SCREENSHOT_SCENE(plsqlExportOptions, "plsql-export-options", QSize(460, 400))
{
    Q_UNUSED(context);
    auto *dialog = new qd::TGridExpOptForm;
    // In mode 1 this scene also fills the server directory, server file and procedure name fields,
    // and its size is 70 pixels taller (400 against 330) than the grid export scene.
    dialog->Prepare(1);
    dialog->findChild<QLineEdit *>(QStringLiteral("edtFileName"))
        ->setText(QStringLiteral("/home/me/exp_emp.sql"));
    dialog->findChild<QLineEdit *>(QStringLiteral("edtServerDir"))
        ->setText(QStringLiteral("EXPORT_DIR"));
    dialog->findChild<QLineEdit *>(QStringLiteral("edtServerFile"))
        ->setText(QStringLiteral("emp.txt"));
    dialog->findChild<QLineEdit *>(QStringLiteral("edtProcName"))
        ->setText(QStringLiteral("EXP_EMP"));
    return { dialog };
}

QD_SCREENSHOT_SCENE(showPlan, "show-plan", QSize(700, 480))
{
    // Set before the session is made, so that the LogOn below goes through the library at
    // context.standinLibrary.
    qd::SetOCIDLL(context.standinLibrary);
    qd::TOracleSession session;
    session.SetLogonUsername(QStringLiteral("DEMO"));
    session.SetLogonPassword(QStringLiteral("DEMO"));
    session.SetLogonDatabase(QStringLiteral("DEMO"));
    // The session lives on this stack frame and serves only the explain call; it is logged off
    // before the window is made, so TShowPlan gets only the filled statement, plan and cost.
    session.LogOn();
    bool found = false;
    QStringList statement, plan;
    QString cost;
    // The query goes in as three lines, and ExplainStatementPlan fills statement, plan and cost
    // through its reference arguments.
    qd::ExplainStatementPlan(session,
        { QStringLiteral("select e.ename, d.dname"), QStringLiteral("  from emp e, dept d"),
            QStringLiteral(" where e.deptno = d.deptno;") },
        QString(), QString(), found, statement, plan, cost, 5);
    session.LogOff();
    return { new qd::TShowPlan(nullptr, statement, plan, cost) };
}

QD_SCREENSHOT_SCENE(gridPrintPreview, "grid-print-preview", QSize(800, 600))
{
    qd::SetOCIDLL(context.standinLibrary);
    // The worksheet is not returned: it only runs the query whose grid is printed, and the holder
    // below is what gets shot.
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr, demoLogon(),
        QStringLiteral(
            "select empno, ename, job, mgr, hiredate, sal, deptno from emp order by empno"),
        false);
    form->resize(900, 600);
    // Starts the query; the ready function below waits until it stops running.
    form->RunSQL(qd::kpmAll, 0);
    auto *holder = new QWidget;
    holder->resize(800, 600);
    // The ready lambda is not mutable, so a shared flag records that the preview was built and
    // keeps later polls from building it again.
    auto made = std::make_shared<bool>(false);
    return { holder, [form, holder, made] {
                // While the query runs the scene is not ready, and the renderer polls again.
                if (form->Running())
                    return false;
                if (!*made) {
                    *made = true;
                    QPrinter printer(QPrinter::HighResolution);
                    qd::TGridPrint print(&printer);
                    // The grid is set first, because BuildPreviewPages lays out its pages from it.
                    print.SetDBGrid(form->Grid());
                    print.BuildPreviewPages();
                    // Parented to holder, so the renderer deletes the preview along with the
                    // holder.
                    auto *preview = new qd::TfmPreview(print.PagesList(), print.PageSize(), holder);
                    // Qt::Widget keeps the preview inside holder instead of as a window of its
                    // own.
                    preview->setWindowFlags(Qt::Widget);
                    // The preview at its own default size.
                    preview->move(0, 0);
                    preview->show();
                    // Called after show, once the preview has its size.
                    preview->FitWidth();
                    // The form has no parent and is not handed to the renderer, so it is freed
                    // here, after its grid has been built into pages.
                    form->deleteLater();
                }
                return true;
            } };
}
