// The wizard file editor on a two-page wizard (its Variables sheet), and the wizard runner on
// the same file.
#include "Scene.h"

#include "shell/WizardFile.h"
#include "tools/wizard/WizardWizard.h"
#include "worksheet/WizardForm.h"

#include <QDir>
#include <QListWidget>
#include <QTabWidget>

namespace {

// Builds a two-page wizard with three variables, writes it as staff.qdz in the program directory,
// and returns that path. Every scene below calls it, so each one rewrites the same file before
// opening it.
QString sampleWizardFile(const qd::screens::SceneContext &context)
{
    qd::TWizardFile wizard;
    wizard.Title = QStringLiteral("Staff of a department hired since a date");
    // The script refers to the variables through the &dept, &since and &job markers.
    wizard.Lines = { QStringLiteral("select e.empno, e.ename, e.job, e.hiredate"),
        QStringLiteral("  from emp e"), QStringLiteral(" where e.deptno = &dept"),
        QStringLiteral("   and e.hiredate >= to_date('&since', 'MM/DD/YYYY')"),
        QStringLiteral("   and e.job like '&job%'"), QStringLiteral(" order by e.ename;") };
    // Each page is a caption plus a list of variables, and each variable is given as type, name
    // and prompt. DEPT and JOB go on the first page and SINCE on the second.
    wizard.Pages = {
        { QStringLiteral("Which department and job?"),
            { { QStringLiteral("Number"), QStringLiteral("DEPT"),
                  QStringLiteral("Department number:") },
                { QStringLiteral("String"), QStringLiteral("JOB"),
                    QStringLiteral("Job title starts with:") } } },
        { QStringLiteral("Hired since"),
            { { QStringLiteral("Date"), QStringLiteral("SINCE"),
                QStringLiteral("Hire date (MM/DD/YYYY):") } } },
    };
    const QString file = QDir(context.programDirectory).filePath(QStringLiteral("staff.qdz"));
    qd::WriteWizardFile(file, wizard);
    return file;
}

} // namespace

QD_SCREENSHOT_SCENE(wizardEditor, "wizard-editor", QSize(640, 440))
{
    auto *editor = qd::TfrmWizardWizard::CreateForFile(nullptr, sampleWizardFile(context));
    // The tab widget, its page and the list are looked up by object name, so renaming them in the
    // editor's form makes findChild return null here.
    auto *sheets = editor->findChild<QTabWidget *>(QStringLiteral("pcWizard"));
    sheets->setCurrentWidget(editor->findChild<QWidget *>(QStringLiteral("tsVariables")));
    // Rows count from zero, so row 2 selects the third entry of the list.
    editor->findChild<QListWidget *>(QStringLiteral("lbVariables"))->setCurrentRow(2);
    return { editor };
}

QD_SCREENSHOT_SCENE(wizardEditorText, "wizard-editor-text", QSize(640, 440))
{
    auto *editor = qd::TfrmWizardWizard::CreateForFile(nullptr, sampleWizardFile(context));
    auto *sheets = editor->findChild<QTabWidget *>(QStringLiteral("pcWizard"));
    sheets->setCurrentWidget(editor->findChild<QWidget *>(QStringLiteral("tsText")));
    return { editor };
}

QD_SCREENSHOT_SCENE(wizardRunner, "wizard-runner", QSize(660, 360))
{
    // The runner opens the same file the editor scenes use, so its pages and prompts come from
    // sampleWizardFile.
    return { qd::TfrmWizard::CreateWizard(nullptr, sampleWizardFile(context)) };
}
