// The statement tuning window after a tuning run, on the "Execution Plan" page of the same query
// without and with a hint: the plain query reads the employee through the key's index, the one
// with FULL(e) reads the whole table at a higher cost.
#include "Scene.h"

#include "oracle/OracleClientLibrary.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QDir>
#include <QListWidget>
#include <QTabWidget>

namespace {

qd::screens::SceneWidget planOf(const qd::screens::SceneContext &context, int shown)
{
    qd::SetOCIDLL(context.standinLibrary);
    qd::TTuningProject project;
    project.userName = QStringLiteral("DEMO");
    project.database = QStringLiteral("DEMO");
    qd::TTuningStatement byKey;
    byKey.name = QStringLiteral("Employee and department");
    byKey.text = QStringLiteral("SELECT e.ename, e.job, d.dname\r\n"
                                "  FROM emp e, dept d\r\n"
                                " WHERE e.deptno = d.deptno\r\n"
                                "   AND e.empno = 104");
    qd::TTuningStatement full = byKey;
    full.name = QStringLiteral("Employee and department, full scan");
    full.hints = { { QStringLiteral("FULL"), QStringLiteral("e"), QStringLiteral("FULL(e)") } };
    project.statements = { byKey, full };
    const QString file
        = QDir(context.programDirectory).filePath(QStringLiteral("plans%1.ptp").arg(shown));
    qd::WriteTuningProject(file, project);

    auto *window = new qd::TPowerTune(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, file);
    window->BeginTune();
    return { window, [window, shown] {
                if (window->Tuning())
                    return false;
                window->Pages()->setCurrentIndex(0);
                if (auto *list = window->findChild<QListWidget *>(QStringLiteral("lbStatements")))
                    list->setCurrentRow(shown);
                window->ShowStatement(shown);
                auto *sqlPages = window->findChild<QTabWidget *>(QStringLiteral("pcSQL"));
                if (sqlPages)
                    sqlPages->setCurrentIndex(2);
                return true;
            } };
}

} // namespace

QD_SCREENSHOT_SCENE(tuningPlan, "tuning-plan", QSize(1000, 680))
{
    return planOf(context, 0);
}

QD_SCREENSHOT_SCENE(tuningPlanHinted, "tuning-plan-hinted", QSize(1000, 680))
{
    return planOf(context, 1);
}
