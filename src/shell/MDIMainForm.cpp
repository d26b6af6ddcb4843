#include "shell/MDIMainForm.h"

#include "classlib/Exception.h"
#include "classlib/StateFileReport.h"
#include "classlib/TemporaryJournal.h"
#include "classlib/TextFile.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/ScreenServices.h"
#include "platform/DirChangeNotify.h"
#include "platform/MILAssociate.h"
#include "platform/ProgramDirectory.h"
#include "shell/FormPlacement.h"
#include "shell/FormState.h"
#include "shell/KXLogonForm.h"
#include "shell/LockTimer.h"
#include "shell/MainSettings.h"
#include "shell/MenuMerge.h"
#include "shell/OldLogonList.h"
#include "shell/ProgramFiles.h"

#include "history/SQLHistoryCheck.h"
#include "history/SQLHistoryOperations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

namespace qd {

namespace {

const QString MainSection = QStringLiteral("TMDIMainForm");

// Closes a child window's frame once the window inside it has closed on its own, and keeps the
// window's state for the next window of its class when it closes.
class TChildCloseWatch : public QObject {
public:
    TChildCloseWatch(QMdiSubWindow *frame, QString stateFile)
        : QObject(frame)
        , m_frame(frame)
        , m_stateFile(std::move(stateFile))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            // Whether the window agreed is known only after it handled the event.
            QPointer<QWidget> window = qobject_cast<QWidget *>(watched);
            QTimer::singleShot(0, m_frame, [frame = m_frame, window] {
                if (!window || !window->isVisible())
                    frame->close();
            });
        } else if (event->type() == QEvent::Hide) {
            // A window that agreed to close is hidden at once, while its frame and splitters
            // still have the sizes the user gave them.
            auto *window = qobject_cast<QWidget *>(watched);
            if (window && window->isHidden())
                SaveState(window);
        }
        return false;
    }

    void SaveState(const QWidget *window)
    {
        if (m_saved)
            return;
        m_saved = true;
        try {
            SaveChildFormState(m_frame, window, m_stateFile);
        } catch (const EStateFileRefused &) {
            // The layout file's fault was told when it was read.
        } catch (const std::exception &) {
            // A state that cannot be written must not keep the window open; it is told once.
            ReportStateFileOnce(m_stateFile, ExceptionMessage(std::current_exception()));
        }
    }

private:
    QMdiSubWindow *m_frame;
    QString m_stateFile;
    bool m_saved = false;
};

} // namespace

TMDIMainForm::TMDIMainForm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIMainForm"));
    setWindowTitle(QStringLiteral("Quarlo Desk"));
    m_menuMerge = std::make_unique<TMenuMerge>(menuBar());
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MDIArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    // A child that closes hands the keyboard back to the one the user was in before it, not to
    // the first one opened.
    m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this,
        [this](QMdiSubWindow *window) { subWindowActivated(window); });
    declareMainSettings(m_settings);
    m_recentFiles = std::make_unique<TMRUList>();
    m_recentLogons = std::make_unique<TMRUList>();
    m_sqlDbf = std::make_unique<TDbfTable>();
    m_sqlDbf->SetName(QStringLiteral("SQLDbf"));
    createMenus();
    createSecurity();
    // The frame comes up maximised unless the saved placement says otherwise.
    setWindowState(windowState() | Qt::WindowMaximized);
    setMainWindow(this);

    // Each file from the command line opens by its type once the window is shown.
    m_filesToOpen = arguments;
    FormCreate();
}

TMDIMainForm::~TMDIMainForm()
{
    // Nothing of this window may be called back once its members start going away.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    delete m_activityFilter;
    m_activityFilter = nullptr;
    StopLockTimer();
    FormDestroy();
    if (mainWindow() == this)
        setMainWindow(nullptr);
}

QString TMDIMainForm::formStateFileName()
{
    return ProgramDirectory::filePath(QStringLiteral("FormState.Ini"));
}

void TMDIMainForm::runStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EStateFileRefused &) {
        // The file's fault was told when it was read.
    } catch (...) {
        ShowCurrentException();
    }
}

void TMDIMainForm::FormCreate()
{
    // A second start has already handed its files to the running copy and ended in main(),
    // before any window was made.

    // The aliases of the logon dialog's database box, with every alias that could be read; the
    // dialog tells the problems that kept others out.
    try {
        BuildTnsAliasList();
        m_aliasList = GetTnsAliasList();
        m_aliasWarnings = TnsAliasWarnings();
    } catch (...) {
        // No client library to ask: logging on says so itself.
        m_aliasList.clear();
        m_aliasWarnings.clear();
    }

    runStep([this] { m_programDirectory = ProgramDirectory::path(); });
    // Saves cut short by a kill leave their temporaries, beside the state files or beside any
    // file of the user's: the journal in the program directory lists them, and only what it
    // lists for processes no longer running, or what has the temporaries' own form here, goes.
    runStep([this] {
        SetTemporaryJournal(
            QDir(m_programDirectory).filePath(QStringLiteral("Temporaries.journal")));
        RemoveStaleTemporaries(m_programDirectory);
    });
    runStep([this] {
        m_settings.SetIniFileName(mainSettingsFileName());
        m_settings.LoadSettings();
    });
    runStep([this] { m_accountFileName = TAccountList::defaultFileName(); });

    auto setUpRecentList = [this](TMRUList &list, const QString &fileName, const char *keep) {
        list.SetFileName(fileName);
        list.SetMaxCount(m_settings.FindSetting(QLatin1String(keep))->Value().toInt());
        list.LoadFromFile();
        // Only a list read whole writes its file back: a damaged file stays as it is for the
        // user to look at, rather than being replaced by an empty list.
        list.SetAutoSave(true);
        list.SetSaveOnDestroy(true);
    };
    runStep(
        [&] { setUpRecentList(*m_recentFiles, TMRUList::recentFilesFileName(), "MRUListKeep"); });
    runStep([&] {
        setUpRecentList(*m_recentLogons, TMRUList::recentLogonsFileName(), "LogonMRUListKeep");
    });

    QAction *redo = m_actions.value(QStringLiteral("Redo1"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_ownShortcuts.insert(redo, redo->shortcut());

    // Each keyword list on its own: a missing or unreadable one is an empty list and the
    // others and the later steps still load.
    auto loadList = [this](QStringList &list, const QString &name) {
        list.clear();
        runStep([&] { list = ReadListFile(FindProgramFile(name)); });
    };
    loadList(m_sqlKeywords, QStringLiteral("SQLKeywords.txt"));
    loadList(m_plsqlKeywords, QStringLiteral("PLSQLKeywords.txt"));
    loadList(m_hints, QStringLiteral("hints.txt"));

    m_accounts.Clear();

    for (const char *name : { "File1", "Edit1", "Options1", "Wizard1", "Tools1", "Window1" })
        m_menus.value(QLatin1String(name))->setEnabled(true);

    runStep([this] { AskSecurityPassword(); });
    runStep([this] {
        // Once only: the old list is renamed when converted, and a user who already has an
        // account file has moved on from it.
        if (!QFileInfo::exists(m_accountFileName))
            ConvertOldLogonList(oldLogonListFileName(), m_accountFileName, m_accounts,
                m_securityActive, m_securityPassword,
                m_settings.FindSetting(QStringLiteral("SaveLogonList"))->Value().AsBoolean());
    });

    openSQLHistory();
    runStep([this] { setUpDesktop(); });
    runStep([this] { StartLockTimer(); });

    runStep(
        [this] { LoadFormPlacement(AllPlacementParts, this, formStateFileName(), MainSection); });
}

void TMDIMainForm::openSQLHistory()
{
    m_sqlDbf->SetFilePath(m_programDirectory);
    m_sqlDbf->SetTableName(QStringLiteral("SQLHistory.dbf"));
    if (!m_settings.FindSetting(QStringLiteral("SaveSQLHistory"))->Value().toBool())
        return;
    // A pair that cannot be opened is named with its fault and left as it is; the run goes on
    // without history.
    try {
        m_sqlDbf->Open();
    } catch (const Exception &e) {
        ScreenMessage(mkError, SQLHistoryOpenErrorMessage(m_programDirectory, e.Message()));
        return;
    }
    try {
        m_sqlDbf->Last();
    } catch (const Exception &) {
        // The last record is damaged: the check below finds it and reports it.
    }
    // Reading every record would make the start wait in proportion to the history; the records
    // are checked, and old ones purged, in slices while the program runs.
    m_sqlHistoryCheck = std::make_unique<SQLHistoryCheck>(*m_sqlDbf,
        m_settings.FindSetting(QStringLiteral("SQLHistoryKeep"))->Value().toInt(),
        QDate::currentDate(), [this](const QString &fault) {
            ScreenMessage(mkError, SQLHistoryOpenErrorMessage(m_programDirectory, fault));
        });
    m_sqlHistoryCheck->Start();
}

bool TMDIMainForm::SQLHistoryCheckRunning() const
{
    return m_sqlHistoryCheck && m_sqlHistoryCheck->Running();
}

void TMDIMainForm::PurgeSQLHistory(int days)
{
    qd::PurgeSQLHistory(*m_sqlDbf, days, QDate::currentDate());
}

void TMDIMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    updateShownCaption();
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, so what the file opens (or a message about it) comes
    // up over it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMDIMainForm::FormShow()
{
    if (m_filesToOpen.isEmpty())
        return;
    // Opened by their type, as files handed over by a later start or dropped on the window.
    OpenFilesFromOutside(std::exchange(m_filesToOpen, {}));
}

void TMDIMainForm::closeEvent(QCloseEvent *event)
{
    // Every child window first gets its own say (a worksheet asks to save its file), all of
    // them before any closes: one refusal keeps the program and every window as they were.
    for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
        auto *asking = dynamic_cast<CloseQueryInterface *>(window->widget());
        // In front while it asks, so the user sees which text a question is about.
        if (asking && window->isVisible())
            m_mdiArea->setActiveSubWindow(window);
        if (asking && !asking->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    m_childrenAgreed = true;
    m_mdiArea->closeAllSubWindows();
    m_childrenAgreed = false;
    for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
        // A closed child is hidden until it is deleted; one still shown refused to close.
        if (window->isVisible()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TMDIMainForm::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    try {
        SaveFormPlacement(AllPlacementParts, this, formStateFileName(), MainSection);
    } catch (const EStateFileRefused &) {
        // The layout file's fault was told when it was read.
    } catch (...) {
        ReportStateFileOnce(formStateFileName(), ExceptionMessage(std::current_exception()));
    }
    // Child windows still open go first, while what they may reach of this window is whole;
    // they keep their state as on a close.
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
        for (QObject *child : sub->children()) {
            if (auto *watch = dynamic_cast<TChildCloseWatch *>(child); watch && sub->widget())
                watch->SaveState(sub->widget());
        }
    }
    // Events still queued for them go first: a child that waits for its workers serves events
    // while its frame is half gone.
    QCoreApplication::sendPostedEvents();
    qDeleteAll(m_mdiArea->subWindowList());
    // The recent lists write their files as they go away.
    m_accounts.Clear();
    m_sqlHistoryCheck.reset();
    try {
        m_sqlDbf->Close();
    } catch (...) {
    }
    m_recentFiles.reset();
    m_recentLogons.reset();
    // The watcher ends at once when asked; its queued reports die with it.
    m_dirWatch.reset();
}

void TMDIMainForm::AddMdiChild(QWidget *window)
{
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The size a window gives itself is its default: the frame would otherwise take the size
    // its layout hints at, which cuts off what the window was sized to show.
    const QSize chosen = window->testAttribute(Qt::WA_Resized) ? window->size() : QSize();
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (chosen.isValid())
        sub->resize(chosen.grownBy(sub->contentsMargins()));
    // Then the size the user left the last window of its class at.
    try {
        LoadChildFormSize(sub, window, formStateFileName());
    } catch (const std::exception &) {
        // An unreadable state file gives the default size.
    }
    // A window that closes itself (its own Exit button) takes its frame along.
    window->installEventFilter(new TChildCloseWatch(sub, formStateFileName()));
    // Ctrl+F4 belongs to the main window's command; the frames' menus would each claim it and
    // make the key ambiguous as soon as two children are open.
    if (QMenu *frameMenu = sub->systemMenu()) {
        for (QAction *action : frameMenu->actions())
            action->setShortcutContext(Qt::WidgetShortcut);
    }
    sub->show();
    window->show();
    fitIntoArea(sub);
    try {
        LoadChildFormLayout(sub, window, formStateFileName());
    } catch (const std::exception &) {
        // An unreadable state file gives the default layout.
    }
    m_mdiArea->setActiveSubWindow(sub);
}

void TMDIMainForm::fitIntoArea(QMdiSubWindow *sub) const
{
    // A window larger than the area, or placed past its edge, is moved (and shrunk when it
    // must be) so that the whole of it, title bar included, can be seen.
    // Before the window is first shown the area has no size of its own yet.
    const QRect visible = m_mdiArea->viewport()->rect();
    if (!m_mdiArea->isVisible() || visible.isEmpty())
        return;
    QRect frame = sub->geometry();
    frame.setWidth(qMin(frame.width(), visible.width()));
    frame.setHeight(qMin(frame.height(), visible.height()));
    frame.moveLeft(qBound(visible.left(), frame.left(), visible.right() - frame.width() + 1));
    frame.moveTop(qBound(visible.top(), frame.top(), visible.bottom() - frame.height() + 1));
    if (frame != sub->geometry())
        sub->setGeometry(frame);
}

void TMDIMainForm::CloseActiveChild()
{
    if (QMdiSubWindow *sub = m_mdiArea->activeSubWindow())
        sub->close();
}

void TMDIMainForm::AddSQLHistory(
    const QString &userName, const QString &instance, const QString &sqlText)
{
    // A full disk or a failing file must not stop the run: the record is dropped (the files
    // stay as they were before it), the user hears of it once in the run, and every later run
    // tries again.
    try {
        qd::AddSQLHistory(*m_sqlDbf, userName, instance, sqlText, QDate::currentDate());
    } catch (...) {
        ReportStateFileOnce(m_sqlDbf->TablePath(),
            QStringLiteral("A statement could not be recorded in the SQL history: %1\n\nThe "
                           "files in \"%2\" are kept as they are. Runs go on, and are recorded "
                           "again once the history can be written.")
                .arg(ExceptionMessage(std::current_exception()),
                    QDir::toNativeSeparators(m_programDirectory)));
    }
}

void TMDIMainForm::EditHistoryRecord(
    const QString &userName, const QString &instance, const QString &sqlText)
{
    QString password;
    QString mode;
    if (LookupSavedLogon(userName, instance, password, mode)) {
        try {
            createWorksheet(
                TLogonValues { instance.toUpper(), userName, password, QStringLiteral("NORMAL") },
                sqlText, false);
            return;
        } catch (...) {
            // The logon dialog below lets the user correct what failed.
        }
    }
    if (m_logonForm)
        m_logonForm->Execute(
            QStringLiteral("SQL"), userName, QString(), instance, QString(), sqlText);
}

bool TMDIMainForm::ExecuteLogon(TLogonValues &logon)
{
    if (!m_logonForm)
        return false;
    const int result = m_logonForm->Execute(
        QString(), logon.Username, logon.Password, logon.Database, logon.Mode, QString());
    if (result != QDialog::Accepted)
        return false;
    logon.Database = m_logonForm->Database();
    logon.Username = m_logonForm->UserName();
    logon.Password = m_logonForm->Password();
    logon.Mode = m_logonForm->ConnectMode();
    return true;
}

void TMDIMainForm::LogonSucceeded()
{
    if (m_logonForm)
        m_logonForm->AddPendingLogonToHistory();
}

void TMDIMainForm::subWindowActivated(QMdiSubWindow *window)
{
    // A dialog or another program taking the focus deactivates the child without making
    // another current: its menus stay until another child becomes current or it closes.
    if (!window)
        window = m_mdiArea->currentSubWindow();
    // A main-window child's menu bar, or the bar a plain child holds in its layout: either way
    // its menus join the main menu bar, so the program shows one.
    QMenuBar *childBar = nullptr;
    if (QWidget *child = window ? window->widget() : nullptr) {
        if (auto *childWindow = qobject_cast<QMainWindow *>(child))
            childBar = qobject_cast<QMenuBar *>(childWindow->menuWidget());
        else
            childBar = child->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    }
    m_menuMerge->Merge(childBar);
    if (window && window == m_mdiArea->activeSubWindow())
        QTimer::singleShot(0, this, [this] { focusActiveChild(); });
    updateShownCaption();

    QSet<QKeySequence> childShortcuts;
    if (window && window->widget()) {
        for (QAction *action : window->widget()->findChildren<QAction *>()) {
            for (const QKeySequence &key : action->shortcuts())
                childShortcuts.insert(key);
        }
    }
    for (auto it = m_ownShortcuts.cbegin(); it != m_ownShortcuts.cend(); ++it) {
        const bool taken = childShortcuts.contains(it.value());
        it.key()->setShortcut(taken ? QKeySequence() : it.value());
    }
}

void TMDIMainForm::focusActiveChild()
{
    QMdiSubWindow *sub = m_mdiArea->activeSubWindow();
    QWidget *child = sub ? sub->widget() : nullptr;
    // Only inside this window, and not from under a dialog.
    if (!child || !isActiveWindow() || QApplication::activeModalWidget())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == child || child->isAncestorOf(focus)))
        return;
    QWidget *target = child->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled()
        || target->focusPolicy() == Qt::NoFocus)
        target = child;
    target->setFocus(Qt::ActiveWindowFocusReason);
}

QString TMDIMainForm::ShownCaption() const
{
    // The frame's title with a maximised child reads "program - [child]" (the multiple-document
    // convention); the child's caption brings blanks and a bracket of its own, so the program's
    // name and the child's caption are joined plainly instead.
    // (The frame composes it while the child is maximised, in the course of maximising it.)
    const QString title = windowTitle();
    if (!m_mdiArea)
        return title;
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
        const QString child = sub->windowTitle();
        const QString suffix = QStringLiteral(" - [") + child + u']';
        if (!child.isEmpty() && title.endsWith(suffix))
            return title.chopped(suffix.size()) + QStringLiteral(" - ") + child.simplified();
    }
    return title;
}

void TMDIMainForm::updateShownCaption()
{
    if (QWindow *window = windowHandle()) {
        const QString shown = ShownCaption();
        if (window->title() != shown)
            window->setTitle(shown);
    }
}

void TMDIMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Again once the frame has finished changing its children's state.
    if (event->type() == QEvent::WindowTitleChange) {
        updateShownCaption();
        QTimer::singleShot(0, this, [this] { updateShownCaption(); });
    }
    // The window manager may hand the window its activation only after a child has closed (or
    // a box has gone): the focus the window last had went with the child, so the child now in
    // front gets it here, else the keys would reach no widget until a click.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { focusActiveChild(); });
}

} // namespace qd
