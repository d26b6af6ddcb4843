// The SQL worksheet with its browser pane: a workspace file opened above the file tree, holding
// scripts, a template, a wizard, a table with its columns and a note, and a template dropped on
// the editor.
#include "Scene.h"

#include "browsers/FrameSQLBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "oracle/OracleClientLibrary.h"
#include "shell/MainSettings.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"

#include <QDir>
#include <QFile>

namespace {

// Creates the parent folders first, because QFile::open does not make them. If the file cannot be
// opened, nothing is written and nothing is reported.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

QD_SCREENSHOT_SCENE(worksheetWorkspace, "worksheet-workspace", QSize(1100, 680))
{
    // Points Oracle client loading at the library the context names, before any worksheet is
    // created.
    qd::SetOCIDLL(context.standinLibrary);
    const QString root = QDir(context.programDirectory).filePath(QStringLiteral("work"));
    // Real files back every workspace entry and the dropped template, so the paths written below
    // name files that exist.
    writeFile(root + QStringLiteral("/sql/emp_by_dept.sql"), "select * from emp;\n");
    writeFile(root + QStringLiteral("/sql/salaries.sql"), "select sal from emp;\n");
    writeFile(root + QStringLiteral("/templates/cursor_loop.tem"),
        "for r in (select |* from dual) loop\n  null;\nend loop;\n");
    writeFile(root + QStringLiteral("/wizards/new_table.qdz"), "[wizard]\r\nversion=1\r\n");
    writeFile(root + QStringLiteral("/notes.txt"), "notes\n");
    const QString workspace = root + QStringLiteral("/project.qdk");
    // The workspace holds four SQLTree entries, one DBObject for EMP with three column
    // sub-objects, and one FileObject. Every path is built from root, DirName keeps its trailing
    // slash, and lines are joined with CRLF.
    writeFile(workspace,
        QByteArrayList {
            "<?xml version='1.0' encoding='ISO-8859-1' ?>",
            "<Main>",
            "  <SQLTree Type='tbtSQL' DirName='" + root.toUtf8() + "/sql/' FileName='"
                + root.toUtf8() + "/sql/emp_by_dept.sql'/>",
            "  <SQLTree Type='tbtSQL' DirName='" + root.toUtf8() + "/sql/' FileName='"
                + root.toUtf8() + "/sql/salaries.sql'/>",
            "  <SQLTree Type='tbtTemplate' DirName='" + root.toUtf8() + "/templates/' FileName='"
                + root.toUtf8() + "/templates/cursor_loop.tem'/>",
            "  <SQLTree Type='tbtWizard' DirName='" + root.toUtf8() + "/wizards/' FileName='"
                + root.toUtf8() + "/wizards/new_table.qdz'/>",
            "  <DBObject Type='ooTable' ObjectInstance='DEMO' ObjectOwner='DEMO' "
            "ObjectName='EMP' DragData='EMP' HintText=''>",
            "    <DBSubObject SubType='osoColumn' SubObjectName='EMPNO' DragData='EMPNO' "
            "HintText=''/>",
            "    <DBSubObject SubType='osoColumn' SubObjectName='ENAME' DragData='ENAME' "
            "HintText=''/>",
            "    <DBSubObject SubType='osoColumn' SubObjectName='SAL' DragData='SAL' "
            "HintText=''/>",
            "  </DBObject>",
            "  <FileObject FileName='" + root.toUtf8() + "/notes.txt'/>",
            "</Main>",
        }
            .join("\r\n"));

    // The folder settings are saved to the main settings file before the worksheet is created,
    // because the worksheet takes its SQL, template and wizard folders from there.
    qd::TSettings settings;
    qd::declareMainSettings(settings);
    settings.SetIniFileName(qd::mainSettingsFileName());
    settings.FindSetting(QStringLiteral("SQLDir"))->SetValue(root + QStringLiteral("/sql"));
    settings.FindSetting(QStringLiteral("TemplateDir"))
        ->SetValue(root + QStringLiteral("/templates"));
    settings.FindSetting(QStringLiteral("WizardDir"))->SetValue(root + QStringLiteral("/wizards"));
    settings.SaveSettings();

    // The initial text puts a two-space line between begin and end, which gives the template a
    // place to land.
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        QStringLiteral("begin\n  \nend;\n"), false);
    form->OpenEditorFile(workspace, false);
    // Rows count from zero, so row 1, column 2 is the end of the indented blank line. The caret is
    // set before the drop so that the template goes there.
    form->Editor()->setCaret(1, 2);
    form->dropFileTreeItem(qd::tbtTemplate, root + QStringLiteral("/templates/cursor_loop.tem"));
    // If the browser frame is some other type, the cast yields null and the workspace tree is left
    // unexpanded and unselected.
    if (auto *frame = dynamic_cast<qd::TFrameSQLBrowser *>(form->FrameSQLBrowser1())) {
        qd::TQDWorkspaceTreeView *tree = frame->WorkspaceTree();
        tree->expandAll();
        // Selects the first item under the database category, which is EMP, the only DBObject in
        // the workspace file.
        tree->setCurrentIndex(
            tree->model()->index(0, 0, tree->CategoryNode(qd::TQDWorkspaceTreeView::catDatabase)));
    }
    return { form };
}
