// How the main window opens files by their type and reopens recent files and logons.
#include "shell/MDIMainForm.h"

#include "oracle/ScreenServices.h"
#include "shell/FilesToOpen.h"
#include "shell/KXLogonForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace qd {

namespace {

QString upperSuffix(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
}

} // namespace

QMdiSubWindow *TMDIMainForm::worksheetHolding(const QString &fileName) const
{
    const QString suffix = upperSuffix(fileName);
    if (suffix == u".QDZ" || suffix == u".PTP")
        return nullptr;
    // From the last child to the first; the one met last (the lowest) wins. Names are compared
    // exactly: a name that differs in letter case is another file.
    QMdiSubWindow *found = nullptr;
    const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        auto *candidate = dynamic_cast<WorksheetWindowInterface *>(windows[i]->widget());
        if (candidate && candidate->WorksheetFileName() == fileName)
            found = windows[i];
    }
    return found;
}

void TMDIMainForm::OpenRecentFile(const TMRUItem &item)
{
    // Before a logon is asked for it.
    CheckFileToOpen(item.Path);
    const QString suffix = upperSuffix(item.Path);
    QString password;
    QString savedMode;
    const bool logonNeeded = suffix != u".QDZ" && suffix != u".PTP" && !item.Text3.isEmpty()
        && !(
            LookupSavedLogon(item.Text3, item.LongText, password, savedMode) && !password.isEmpty())
        && !worksheetHolding(item.Path) && m_logonForm
        && toolWindows().IsAvailable(TToolWindowKind::Worksheet);
    if (!logonNeeded) {
        OpenOrActivateFile(item.Path, item.Text3, item.LongText, item.Code);
        return;
    }
    // As a new worksheet does: the logon dialog, here with the entry's user and database, and
    // the worksheet it opens takes the file.
    AddRecentFile(*m_recentFiles, item.Path, item.Text3, item.LongText, item.Code);
    m_logonForm->ExecuteForFile(item.Text3, item.LongText, item.Code, item.Path);
}

void TMDIMainForm::OpenOrActivateFile(
    const QString &fileName, const QString &userName, const QString &database, const QString &mode)
{
    // A file that cannot be opened gets neither a window nor a place in the recent list.
    CheckFileToOpen(fileName);
    QMdiSubWindow *found = worksheetHolding(fileName);
    auto *worksheet = found ? dynamic_cast<WorksheetWindowInterface *>(found->widget()) : nullptr;
    // The recent entry is made once the file is open: a refusal raises, and a window that
    // reported the file unreadable and stays without it says so.
    QWidget *window = nullptr;
    if (worksheet) {
        activateWindow();
        raise();
        if (found->isMinimized())
            found->showNormal();
        found->show();
        m_mdiArea->setActiveSubWindow(found);
        // A file that cannot be read is told by the caller, with the others of a hand-over.
        worksheet->OpenEditorFileOrRaise(fileName, true);
        window = found->widget();
    } else {
        window = OpenFileByType(fileName, userName, database, mode);
    }
    // No window: the logon dialog was asked for, and opens the file once it has logged on.
    const auto *holder = dynamic_cast<const FileWindowInterface *>(window);
    if (holder && !holder->HoldsFile(fileName))
        return;
    AddRecentFile(*m_recentFiles, fileName, userName, database, mode);
}

QWidget *TMDIMainForm::OpenFileByType(
    const QString &fileName, const QString &userName, const QString &database, const QString &mode)
{
    const TToolWindowRegistry &windows = toolWindows();
    const QString suffix = upperSuffix(fileName);
    if (suffix == u".QDZ") {
        QWidget *window
            = windows.Create(TToolWindowKind::WizardEditor, this, TLogonValues(), fileName);
        AddMdiChild(window);
        return window;
    }

    QString password;
    QString savedMode;
    const bool saved
        = LookupSavedLogon(userName, database, password, savedMode) && !password.isEmpty();
    if (suffix == u".PTP") {
        if (!windows.IsAvailable(TToolWindowKind::Tuning))
            RaiseWindowNotAvailable(TToolWindowRegistry::Info(TToolWindowKind::Tuning).Caption);
        if (saved) {
            QWidget *window = windows.Create(TToolWindowKind::Tuning, this,
                TLogonValues { database, userName, password, savedMode }, fileName);
            AddMdiChild(window);
            return window;
        }
        if (m_logonForm)
            m_logonForm->Execute(TToolWindowRegistry::Info(TToolWindowKind::Tuning).LogonTarget,
                QString(), QString(), QString(), QString(), fileName);
        return nullptr;
    }
    (void)mode;
    if (saved)
        return createWorksheet(
            TLogonValues { database, userName, password, savedMode }, fileName, true);
    return createWorksheet(TLogonValues(), fileName, true);
}

bool TMDIMainForm::LookupSavedLogon(
    const QString &userName, const QString &database, QString &password, QString &mode) const
{
    password.clear();
    mode.clear();
    const QString group = QStringLiteral("ORA");
    const int index = m_accounts.FindAccount(group, userName, database, false);
    if (index < 0)
        return false;
    TAccountRec rec;
    m_accounts.GetAccount(group, index, rec);
    password = rec.Password;
    if (rec.Mode == u"D")
        mode = QStringLiteral("SYSDBA");
    else if (rec.Mode == u"O")
        mode = QStringLiteral("SYSOPER");
    else
        mode = QStringLiteral("NORMAL");
    return true;
}

void TMDIMainForm::OpenRecentLogon(const TMRUItem &item)
{
    QString password;
    QString savedMode;
    if (LookupSavedLogon(item.Text3, item.LongText, password, savedMode) && !password.isEmpty()) {
        if (m_logonForm)
            m_logonForm->DoLogon(
                item.Path, this, item.LongText, item.Text3, password, item.Code, QString());
        return;
    }
    if (m_logonForm)
        m_logonForm->Execute(item.Path, item.Text3, QString(), item.LongText, item.Code, QString());
}

} // namespace qd
