// The main window and the logon dialog.
#include "Scene.h"

#include "oracle/OracleClientLibrary.h"
#include "shell/AccountList.h"
#include "shell/KXLogonForm.h"
#include "shell/MDIMainForm.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

namespace {

// The demo alias list, as run.sh gives it.
void useDemoNetworkConfiguration(const qd::screens::SceneContext &context)
{
    // The directory sits under the scene's own program directory, which main makes fresh for each
    // scene.
    const QString dir = QDir(context.programDirectory).filePath(QStringLiteral("network"));
    // The directory is made first, since QFile cannot create a file in a missing directory.
    QDir().mkpath(dir);
    QFile tns(QDir(dir).filePath(QStringLiteral("tnsnames.ora")));
    // If the file cannot be opened nothing is written, but TNS_ADMIN is still set below.
    if (tns.open(QIODevice::WriteOnly))
        tns.write(
            "DEMO = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)(PORT = 1521)))\n"
            "SALES = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = sales)(PORT = 1521)))\n");
    // TNS_ADMIN points the client library at this directory, so the DEMO and SALES aliases written
    // above can be looked up.
    qputenv("TNS_ADMIN", dir.toLocal8Bit());
    qd::SetOCIDLL(context.standinLibrary);
}

} // namespace

// The main window with a worksheet logged on to the demo database, after a run.
QD_SCREENSHOT_SCENE(mainWindow, "main-window", QSize(1100, 720))
{
    useDemoNetworkConfiguration(context);
    auto *main = new qd::TMDIMainForm({});
    // A plain window state, so the renderer's resize to 1100 by 720 decides the window's size.
    main->setWindowState(Qt::WindowNoState);
    main->RecentLogons().Add(qd::TMRUKind::Logon, QStringLiteral("SQL-DEMO@DEMO"),
        QStringLiteral("SQL"), {}, {}, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("NORMAL"), true);
    const qd::TLogonValues demo { QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QStringLiteral("NORMAL") };
    // QPointer because the form belongs to the main window once added and may be gone when the
    // ready function runs; in that case the scene counts as ready.
    QPointer<qd::TSQLForm> form = qd::TSQLForm::CreateWorksheet(main, demo,
        QStringLiteral("select empno, ename, job, sal\n  from emp\n order by ename"), false);
    main->AddMdiChild(form);
    // Captured by value into a mutable lambda, so the lambda's own copy remembers across polls
    // that the run was started.
    bool started = false;
    return { main, [main, form, started]() mutable {
                if (!form)
                    return true;
                if (!started) {
                    // Done in the first poll, after the renderer has shown the main window, so the
                    // worksheet is maximized inside a visible window.
                    form->parentWidget()->showMaximized();
                    form->RunSQL(qd::kpmAll, 0);
                    started = true;
                    // Returning false makes the renderer poll at least once more after the run has
                    // begun.
                    return false;
                }
                // Ready once the query has finished.
                return !form->Running();
            } };
}

QD_SCREENSHOT_SCENE(logonDialog, "logon-dialog", QSize(640, 340))
{
    useDemoNetworkConfiguration(context);
    // The dialog reads the main window's accounts and aliases; it goes with the dialog.
    auto *main = new qd::TMDIMainForm({});
    // The dialog is the returned window and takes main as its parent; main itself is never handed
    // to the renderer.
    auto *dialog = new qd::TKXLogonForm(main);
    // This is how main is deleted when the renderer deletes the dialog.
    QObject::connect(dialog, &QObject::destroyed, [main] { delete main; });
    main->SetLogonForm(dialog);
    // Three saved accounts; the third uses the SALES alias written to tnsnames.ora above.
    main->AccountList().AddAccount(QStringLiteral("ORA"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("N"));
    main->AccountList().AddAccount(QStringLiteral("ORA"), QStringLiteral("HR"),
        QStringLiteral("HR"), QStringLiteral("DEMO"), QStringLiteral("N"));
    main->AccountList().AddAccount(QStringLiteral("ORA"), QStringLiteral("SCOTT"),
        QStringLiteral("tiger"), QStringLiteral("SALES"), QStringLiteral("N"));
    // Reread after the accounts are added, so the previous-logon tree lists them.
    dialog->RefreshLogonHistory();
    dialog->setWindowTitle(QStringLiteral("Logon to SQL Window"));
    dialog->findChild<QLineEdit *>(QStringLiteral("edt_username"))->setText(QStringLiteral("DEMO"));
    dialog->findChild<QLineEdit *>(QStringLiteral("edt_password"))->setText(QStringLiteral("DEMO"));
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tvwPrevLogon"));
    // Expanded so that every saved account shows in the picture.
    tree->expandAll();
    // Showing fills the database box; the database goes in after that.
    return { dialog, [dialog] {
                auto *box = dialog->findChild<QComboBox *>(QStringLiteral("cb_instance"));
                // The database box stays empty until showing fills it, so the scene is not ready
                // yet and is polled again.
                if (box->count() == 0)
                    return false;
                // Only an empty entry is replaced, so a database the box picked on its own stays.
                if (box->currentText().isEmpty())
                    box->setEditText(QStringLiteral("DEMO"));
                return true;
            } };
}
