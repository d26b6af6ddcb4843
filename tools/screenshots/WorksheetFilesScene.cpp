// The SQL worksheet with its Files page: the scripts, templates and wizards of the folders the
// settings name, a folder opened and a script selected.
#include "Scene.h"

#include "browsers/FrameSQLBrowser.h"
#include "browsers/SQLTreeBrowser.h"
#include "oracle/OracleClientLibrary.h"
#include "shell/MainSettings.h"
#include "shell/Settings.h"
#include "worksheet/SQLForm.h"

#include <QDir>
#include <QFile>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

QD_SCREENSHOT_SCENE(worksheetFiles, "worksheet-files", QSize(1100, 680))
{
    qd::SetOCIDLL(context.standinLibrary);
    const QString root = QDir(context.programDirectory).filePath(QStringLiteral("work"));
    for (const char *name :
        { "sql/emp_by_dept.sql", "sql/salaries.sql", "sql/setup/create_tables.sql",
            "sql/setup/grants.sql", "sql/reports/monthly.SQL", "sql/reports/top.ten.sql",
            "templates/package_body.tem", "templates/cursor_loop.tem", "wizards/new_table.qdz" })
        writeFile(root + u'/' + QLatin1String(name), "-- sample\n");

    // The worksheet reads its folder lists from the settings file.
    qd::TSettings settings;
    qd::declareMainSettings(settings);
    settings.SetIniFileName(qd::mainSettingsFileName());
    settings.FindSetting(QStringLiteral("SQLDir"))->SetValue(root + QStringLiteral("/sql"));
    settings.FindSetting(QStringLiteral("TemplateDir"))
        ->SetValue(root + QStringLiteral("/templates"));
    settings.FindSetting(QStringLiteral("WizardDir"))->SetValue(root + QStringLiteral("/wizards"));
    settings.SaveSettings();

    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        QStringLiteral("select * from emp;\n"), false);
    auto *frame = dynamic_cast<qd::TFrameSQLBrowser *>(form->FrameSQLBrowser1());
    if (frame) {
        qd::TSQLTreeBrowser *tree = frame->FileTree();
        tree->expandAll();
        QTreeWidgetItem *sql = tree->RootNode(qd::tbtSQL)->child(0);
        if (sql && sql->childCount() > 2)
            tree->setCurrentItem(sql->child(2)); // the first script below the two folders
    }
    return { form };
}
