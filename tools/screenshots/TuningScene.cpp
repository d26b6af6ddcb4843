// The statement tuning window with a two-statement project: the first statement's hints in its
// tuned text, and the "Access Methods" page with an index hint being chosen.
#include "Scene.h"

#include "oracle/OracleClientLibrary.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

QD_SCREENSHOT_SCENE(tuning, "tuning", QSize(1000, 680))
{
    // Set before TPowerTune is made, so the window's database access goes through
    // context.standinLibrary.
    qd::SetOCIDLL(context.standinLibrary);
    // The project is built in memory and written to a file, and the window then opens that file.
    qd::TTuningProject project;
    project.userName = QStringLiteral("DEMO");
    project.database = QStringLiteral("DEMO");
    qd::TTuningStatement byDepartment;
    byDepartment.name = QStringLiteral("Staff by department");
    byDepartment.text = QStringLiteral("SELECT e.ename, e.job, d.dname\r\n"
                                       "  FROM emp e, dept d\r\n"
                                       " WHERE e.deptno = d.deptno\r\n"
                                       " ORDER BY d.dname, e.ename");
    // Plan and cost are stored in the project, and no BeginTune is called, so the window shows
    // them without a tuning run.
    byDepartment.plan = QStringLiteral("SELECT STATEMENT\r\n"
                                       "  SORT ORDER BY\r\n"
                                       "    HASH JOIN\r\n"
                                       "      TABLE ACCESS FULL DEPT\r\n"
                                       "      TABLE ACCESS FULL EMP");
    byDepartment.numbers[qd::tnCost] = 7;
    // In each hint the third string is the first with the second in brackets: USE_NL and e d give
    // USE_NL(e d), while ORDERED has no second and stays ORDERED.
    byDepartment.hints = { { QStringLiteral("ORDERED"), QString(), QStringLiteral("ORDERED") },
        { QStringLiteral("USE_NL"), QStringLiteral("e d"), QStringLiteral("USE_NL(e d)") } };
    qd::TTuningStatement raise;
    raise.name = QStringLiteral("Raise for clerks");
    raise.text = QStringLiteral("UPDATE emp\r\n   SET sal = sal * 1.05\r\n WHERE job = 'CLERK'");
    project.statements = { byDepartment, raise };
    // demo.ptp goes in this scene's own program directory, so no other scene's file is touched.
    const QString file = QDir(context.programDirectory).filePath(QStringLiteral("demo.ptp"));
    qd::WriteTuningProject(file, project);

    // The window gets only the path, so WriteTuningProject above must run first.
    auto *window = new qd::TPowerTune(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, file);
    // INDEX is chosen first, because ParameterEdit then takes the hint page that is current and
    // fills it with e emp_pk.
    window->ChooseHint(QStringLiteral("INDEX"));
    window->ParameterEdit(window->HintPages()->currentIndex())->setText(QStringLiteral("e emp_pk"));
    // No ready function: nothing runs, so the window is shot as soon as it is shown.
    return { window };
}
