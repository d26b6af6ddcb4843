// The statement tuning window after a tuning run, on its "Compare Performance" page: costs and
// the times to the first row, the three row breaks and all rows of each statement; the second
// statement is the first with hints that make it read every department for every employee.
#include "Scene.h"

#include "oracle/OracleClientLibrary.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"

#include <QCheckBox>
#include <QDir>
#include <QTabWidget>

QD_SCREENSHOT_SCENE(tuningCompare, "tuning-compare", QSize(1000, 680))
{
    qd::SetOCIDLL(context.standinLibrary);
    qd::TTuningProject project;
    project.userName = QStringLiteral("DEMO");
    project.database = QStringLiteral("DEMO");
    qd::TTuningStatement joined;
    joined.name = QStringLiteral("Staff by department");
    joined.text = QStringLiteral("SELECT e.ename, e.job, d.dname\r\n"
                                 "  FROM emp e, dept d\r\n"
                                 " WHERE e.deptno = d.deptno\r\n"
                                 " ORDER BY d.dname, e.ename");
    qd::TTuningStatement nested = joined;
    nested.name = QStringLiteral("Staff by department, departments read whole");
    nested.hints = { { QStringLiteral("ORDERED"), QString(), QStringLiteral("ORDERED") },
        { QStringLiteral("FULL"), QStringLiteral("d"), QStringLiteral("FULL(d)") } };
    qd::TTuningStatement numbers;
    numbers.name = QStringLiteral("Ten thousand numbers");
    numbers.text = QStringLiteral("SELECT level n\r\n  FROM dual\r\n CONNECT BY level <= 10000");
    project.statements = { joined, nested, numbers };
    const QString file = QDir(context.programDirectory).filePath(QStringLiteral("compare.ptp"));
    qd::WriteTuningProject(file, project);

    auto *window = new qd::TPowerTune(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        nullptr, file);
    window->Check(QStringLiteral("chkRunQueries"))->setChecked(true);
    window->RunQueriesClicked();
    window->BeginTune();
    return { window, [window] {
                if (window->Tuning())
                    return false;
                window->Pages()->setCurrentIndex(1);
                return true;
            } };
}
