// The main window's menus, tool bar and commands.
#include "shell/MDIMainForm.h"

#include "oracle/ScreenServices.h"
#include "shell/EditCommands.h"
#include "shell/HtmlHelp.h"
#include "shell/KXLogonForm.h"
#include "shell/QDChangePassword.h"
#include "shell/SettingsForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace qd {

// With a null parent the menu goes on the menu bar. The name is set on both the menu and its menu
// action, and m_menus keeps it so later code can find it by that name.
QMenu *TMDIMainForm::addMenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    m_menus.insert(name, menu);
    return menu;
}

QAction *TMDIMainForm::addAction(
    QMenu *menu, const QString &name, const QString &caption, std::function<void()> handler)
{
    // The QMenu owns the new action. The name is what m_actions, the tool bar and the menu
    // handlers use to find it.
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    // A null handler leaves the action with no triggered connection, as with Find and Replace.
    if (handler) {
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
            // No exception leaves a command: it is shown, and the window goes on.
            try {
                handler();
            } catch (...) {
                ShowCurrentException();
            }
        });
    }
    // Every action made here is registered, including those with no handler, hidden ones and
    // disabled ones.
    m_actions.insert(name, action);
    return action;
}

void TMDIMainForm::createMenus()
{
    // The tool bar later looks up the Worksheet and DB Navigator actions as "SQL1" and
    // "DBNavigator1". The registry's names for those kinds must therefore be exactly these.
    auto actionName
        = [](TToolWindowKind kind) { return TToolWindowRegistry::Info(kind).ActionName; };
    // Besides setting the key, records in m_ownShortcuts which key this form gave to which action.
    auto shortcut = [this](QAction *action, const QKeySequence &key) {
        action->setShortcut(key);
        m_ownShortcuts.insert(action, key);
    };

    QMenu *file = addMenu(nullptr, QStringLiteral("File1"), QStringLiteral("&File"));
    // The Reopen list and the recent logons in New are rebuilt each time the File menu opens.
    connect(file, &QMenu::aboutToShow, this, [this] { File1Click(); });
    QMenu *newMenu = addMenu(file, QStringLiteral("New1"), QStringLiteral("&New"));
    // The shortcut is on the New submenu's own action, not on one of its items.
    shortcut(newMenu->menuAction(), QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction(newMenu, actionName(TToolWindowKind::Worksheet), QStringLiteral("&SQL"), [this] {
        SQL1Click();
    })->setStatusTip(QStringLiteral("Create a new SQL session"));
    addAction(newMenu, QStringLiteral("SQLEditor1"), QStringLiteral("SQL &Editor"), [this] {
        SQLEditor1Click();
    })->setStatusTip(QStringLiteral("Open the SQL Editor"));
    addAction(newMenu, actionName(TToolWindowKind::DBNavigator), QStringLiteral("DB &Navigator"),
        [this] { DBNavigator1Click(); })
        ->setStatusTip(QStringLiteral("Open DB Navigator"));
    addAction(newMenu, actionName(TToolWindowKind::JobQueue), QStringLiteral("&Job Queue"), [this] {
        // Hidden, but still registered and connected, so its handler can still be reached through
        // the action.
        JobQueueTeluvo1Click();
    })->setVisible(false);
    addAction(newMenu, actionName(TToolWindowKind::Tuning), QStringLiteral("&Rizer Edor"),
        [this] { PowerTune1Click(); });
    // Shown now that the window exists: hidden, it could not be reached at all.
    addAction(newMenu, actionName(TToolWindowKind::Debugger), QStringLiteral("PL/SQL &Debugger"),
        [this] { PLSQLDebugger1Click(); });
    QAction *separator = newMenu->addSeparator();
    separator->setObjectName(QStringLiteral("NewSeparator1"));
    // Registered by name because File1Click gives it to m_recentLogons->BuildMenu as the place in
    // New where the recent logons go.
    m_actions.insert(QStringLiteral("NewSeparator1"), separator);

    addAction(file, QStringLiteral("Open2"), QStringLiteral("&Open"), [this] { Open2Click(); });
    // Left empty here and filled by File1Click whenever the File menu opens.
    addMenu(file, QStringLiteral("Reopen1"), QStringLiteral("Reopen"));
    file->addSeparator();
    addAction(file, QStringLiteral("ChangePassword1"), QStringLiteral("C&hange Password"),
        [this] { ChangePassword1Click(); });
    addAction(file, actionName(TToolWindowKind::SQLHistory), QStringLiteral("View SQL &History"),
        [this] { ViewSQLHistory1Click(); });
    file->addSeparator();
    addAction(file, QStringLiteral("EnterSecureMode1"), QStringLiteral("Enter Security Password"),
        [this] { AskSecurityPassword(); });
    addAction(file, QStringLiteral("ShutOffSecuredFeatures1"),
        QStringLiteral("Shut Off Secured Features"), [this] { ShutOffSecuredFeatures(); });
    addAction(file, QStringLiteral("LockQuarloDesk1"), QStringLiteral("&Lock Quarlo Desk"),
        [this] { LockApplication(); });
    file->addSeparator();
    addAction(file, QStringLiteral("Exit1"), QStringLiteral("E&xit Quarlo Desk"), [this] {
        Exit1Click();
    })->setStatusTip(QStringLiteral("Exit Oracle Teluvo"));

    QMenu *edit = addMenu(nullptr, QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    // The Undo, Redo and Select All states are recomputed for the focus widget each time the Edit
    // menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    shortcut(
        addAction(edit, QStringLiteral("Undo1"), QStringLiteral("&Undo"), [this] { Undo1Click(); }),
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = addAction(
        edit, QStringLiteral("Redo1"), QStringLiteral("&Redo"), [this] { Redo1Click(); });
    // Shown: a hidden action could neither be enabled nor take its Ctrl+Shift+Z.
    redo->setEnabled(false);
    edit->addSeparator();
    shortcut(
        addAction(edit, QStringLiteral("Cut1"), QStringLiteral("Cu&t"), [this] { Cut1Click(); }),
        QKeySequence(Qt::CTRL | Qt::Key_X));
    shortcut(
        addAction(edit, QStringLiteral("Copy1"), QStringLiteral("&Copy"), [this] { Copy1Click(); }),
        QKeySequence(Qt::CTRL | Qt::Key_C));
    shortcut(addAction(edit, QStringLiteral("Paste1"), QStringLiteral("&Paste"),
                 [this] { Paste1Click(); }),
        QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction *selectAll = addAction(edit, QStringLiteral("SelectAll1"),
        QStringLiteral("Select &All"), [this] { SelectAll1Click(); });
    shortcut(selectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    // It starts disabled like Redo, and both are passed to UpdateEditActions when the Edit menu
    // opens.
    selectAll->setEnabled(false);
    for (const auto &[name, caption] :
        { std::pair { "Find1", "&Find..." }, std::pair { "Replace1", "R&eplace..." } }) {
        // The lookup names and captions come from the literals above. With no handler, triggering
        // either does nothing.
        QAction *action = addAction(edit, QLatin1String(name), QLatin1String(caption), nullptr);
        action->setVisible(false);
        action->setEnabled(false);
    }

    QMenu *options = addMenu(nullptr, QStringLiteral("Options1"), QStringLiteral("&Options"));
    addAction(options, QStringLiteral("Defaults1"), QStringLiteral("&Defaults..."),
        [this] { Defaults1Click(); });
    addAction(options, QStringLiteral("ResetPassword1"), QStringLiteral("&Reset Password"),
        [this] { ResetSecurityPassword(); });

    QMenu *wizard = addMenu(nullptr, QStringLiteral("Wizard1"), QStringLiteral("Wi&zard"));
    addAction(wizard, actionName(TToolWindowKind::WizardEditor), QStringLiteral("&New"),
        [this] { New2Click(); });

    QMenu *tools = addMenu(nullptr, QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    addAction(tools, actionName(TToolWindowKind::FTPClient), QStringLiteral("&FTP Client"),
        [this] { FTP1Click(); });

    QMenu *window = addMenu(nullptr, QStringLiteral("Window1"), QStringLiteral("&Window"));
    connect(window, &QMenu::aboutToShow, this, [this] { Window1Click(); });
    addAction(window, QStringLiteral("TileVertically1"), QStringLiteral("Tile &Vertically"),
        [this] { TileVertically1Click(); });
    addAction(window, QStringLiteral("TileHorizontally1"), QStringLiteral("Tile &Horizontally"),
        [this] { TileHorizontally1Click(); });
    addAction(window, QStringLiteral("Cascade1"), QStringLiteral("&Cascade"),
        [this] { Cascade1Click(); });
    addAction(window, QStringLiteral("ArrangeIcons1"), QStringLiteral("&Arrange Icons"),
        [this] { ArrangeIcons1Click(); });
    QAction *windowSeparator = window->addSeparator();
    windowSeparator->setObjectName(QStringLiteral("WindowSeparator1"));
    // The Window menu's anchor: Window1Click replaces everything after it with the list of child
    // windows.
    m_actions.insert(QStringLiteral("WindowSeparator1"), windowSeparator);

    // Ctrl+F4 closes the current child window, whichever kind it is; no menu shows it.
    auto *closeChild = new QAction(QStringLiteral("Close Window"), this);
    // Given a name and put in m_actions like the menu commands, so it can be found the same way.
    closeChild->setObjectName(QStringLiteral("CloseChildWindow"));
    closeChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    // WindowShortcut makes Ctrl+F4 work while focus is anywhere inside the main window, child
    // windows included.
    closeChild->setShortcutContext(Qt::WindowShortcut);
    connect(closeChild, &QAction::triggered, this, [this] { CloseActiveChild(); });
    // Added to the main window itself, because a shortcut only works on an action that belongs to
    // a visible widget.
    QWidget::addAction(closeChild);
    m_actions.insert(closeChild->objectName(), closeChild);

    QMenu *help = addMenu(nullptr, QStringLiteral("Help1"), QStringLiteral("&Help"));
    addAction(
        help, QStringLiteral("Contents1"), QStringLiteral("&Contents"), [] { ShowHelpContents(); });
    addAction(help, QStringLiteral("GettingStarted1"), QStringLiteral("&Getting Started"),
        [] { ShowHelpTopic(QStringLiteral("gettingstarted")); });
    addAction(help, QStringLiteral("About1"), QStringLiteral("&About"), [this] { About1Click(); });

    // Disabled in the design; the start-up enables them once the window's state is loaded.
    for (const char *name : { "File1", "Edit1", "Options1", "Wizard1", "Tools1", "Window1" })
        m_menus.value(QLatin1String(name))->setEnabled(false);

    // Must come after the menus, because the tool bar reuses actions already registered in
    // m_actions.
    createToolBar();
}

void TMDIMainForm::createToolBar()
{
    // The commands used most, one click away.
    m_toolBar = addToolBar(QStringLiteral("Main"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle *style = this->style();
    // The tool button shares the menu's QAction, so enabling, hiding and triggering stay the same
    // in both places. The icon text is what appears beside the icon.
    auto toolButton = [&](const char *name, QStyle::StandardPixmap icon, const char *text) {
        QAction *action = m_actions.value(QLatin1String(name));
        action->setIcon(style->standardIcon(icon));
        action->setIconText(QLatin1String(text));
        m_toolBar->addAction(action);
    };
    toolButton("SQL1", QStyle::SP_ComputerIcon, "SQL");
    toolButton("SQLEditor1", QStyle::SP_FileIcon, "SQL Editor");
    toolButton("Open2", QStyle::SP_DialogOpenButton, "Open");
    toolButton("DBNavigator1", QStyle::SP_DirIcon, "DB Navigator");

    // Made once and kept. Open2Click clears the previous selection before each use.
    m_openDialog = new QFileDialog(this, QStringLiteral("Open"));
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setDefaultSuffix(QStringLiteral("SQL"));
    // Both letter cases, as files come from Windows machines too.
    m_openDialog->setNameFilters({
        QStringLiteral("SQL Files (*.sql *.SQL)"),
        QStringLiteral("Quarlo Desk Workspace (*.qdk *.QDK)"),
        QStringLiteral("Quarlo Desk Template (*.tem *.TEM)"),
        QStringLiteral("Quarlo Desk Wizard (*.qdz *.QDZ)"),
        QStringLiteral("Quarlo Desk Rizer Edor Project (*.ptp *.PTP)"),
        QStringLiteral("All Files (*)"),
    });
}

// ---- File ----

void TMDIMainForm::showLogon(TToolWindowKind kind)
{
    // No point asking for a logon to a window that cannot be opened.
    if (!toolWindows().CheckAvailable(kind))
        return;
    // Without a logon form the command does nothing. The only argument it passes is the kind's
    // LogonTarget, with the rest left empty.
    if (m_logonForm) {
        m_logonForm->Execute(TToolWindowRegistry::Info(kind).LogonTarget, QString(), QString(),
            QString(), QString(), QString());
    }
}

void TMDIMainForm::SQL1Click()
{
    showLogon(TToolWindowKind::Worksheet);
}

void TMDIMainForm::DBNavigator1Click()
{
    showLogon(TToolWindowKind::DBNavigator);
}

void TMDIMainForm::JobQueueTeluvo1Click()
{
    showLogon(TToolWindowKind::JobQueue);
}

void TMDIMainForm::PowerTune1Click()
{
    showLogon(TToolWindowKind::Tuning);
}

void TMDIMainForm::PLSQLDebugger1Click()
{
    showLogon(TToolWindowKind::Debugger);
}

QWidget *TMDIMainForm::createWorksheet(
    const TLogonValues &logon, const QString &fileOrText, bool asFile)
{
    // The window comes from the tool-window registry and is placed in the MDI area before it is
    // returned.
    QWidget *window = toolWindows().CreateWorksheet(this, logon, fileOrText, asFile);
    AddMdiChild(window);
    return window;
}

void TMDIMainForm::SQLEditor1Click()
{
    if (!toolWindows().CheckAvailable(TToolWindowKind::Worksheet))
        return;
    // With no logon values, empty text and asFile false, this opens a worksheet that is not
    // connected to anything.
    createWorksheet(TLogonValues(), QString(), false);
}

void TMDIMainForm::Open2Click()
{
    // Clears the file picked last time so the dialog does not offer it again.
    m_openDialog->selectFile(QString());
    if (m_openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = m_openDialog->selectedFiles();
    if (files.isEmpty())
        return;
    // ExistingFile mode allows one file, so only the first entry is opened.
    OpenOrActivateFile(files.first(), QString(), QString(), QString());
}

void TMDIMainForm::ChangePassword1Click()
{
    auto *window = new TQDChangePassword(this);
    AddMdiChild(window);
    // The window opens centred in the area.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        QRect placed = frame->geometry();
        placed.moveCenter(m_mdiArea->viewport()->rect().center());
        frame->move(placed.topLeft());
        // This runs after centring, so a frame larger than the viewport is brought back into the
        // area.
        fitIntoArea(frame);
    }
}

void TMDIMainForm::ViewSQLHistory1Click()
{
    if (!toolWindows().CheckAvailable(TToolWindowKind::SQLHistory))
        return;
    AddMdiChild(toolWindows().Create(TToolWindowKind::SQLHistory, this, TLogonValues()));
}

void TMDIMainForm::Exit1Click()
{
    close();
}

void TMDIMainForm::File1Click()
{
    // These handlers catch exceptions themselves, because they are not made through addAction's
    // wrapper. The Reopen items have no anchor, while the recent logons go at NewSeparator1 in
    // New.
    m_recentFiles->BuildMenu(
        m_menus.value(QStringLiteral("Reopen1")), nullptr, [this](TMRUMenuItem *sender) {
            // The item is copied out of the sender before the file or logon is opened.
            const TMRUItem item = sender->Item();
            try {
                OpenRecentFile(item);
            } catch (...) {
                ShowCurrentException();
            }
        });
    m_recentLogons->BuildMenu(m_menus.value(QStringLiteral("New1")),
        m_actions.value(QStringLiteral("NewSeparator1")), [this](TMRUMenuItem *sender) {
            const TMRUItem item = sender->Item();
            try {
                OpenRecentLogon(item);
            } catch (...) {
                ShowCurrentException();
            }
        });
}

// ---- Edit ----

void TMDIMainForm::Edit1Click()
{
    // Uses whichever widget has focus when the menu opens, so the states match the control the
    // user was in.
    UpdateEditActions(QApplication::focusWidget(), m_actions.value(QStringLiteral("Undo1")),
        m_actions.value(QStringLiteral("Redo1")), m_actions.value(QStringLiteral("SelectAll1")));
}

void TMDIMainForm::Undo1Click()
{
    // Each edit command acts on the widget that has focus when it is triggered.
    RunEditCommand(EditCommand::Undo, QApplication::focusWidget());
}

void TMDIMainForm::Redo1Click()
{
    RunEditCommand(EditCommand::Redo, QApplication::focusWidget());
}

void TMDIMainForm::Cut1Click()
{
    RunEditCommand(EditCommand::Cut, QApplication::focusWidget());
}

void TMDIMainForm::Copy1Click()
{
    RunEditCommand(EditCommand::Copy, QApplication::focusWidget());
}

void TMDIMainForm::Paste1Click()
{
    RunEditCommand(EditCommand::Paste, QApplication::focusWidget());
}

void TMDIMainForm::SelectAll1Click()
{
    RunEditCommand(EditCommand::SelectAll, QApplication::focusWidget());
}

// ---- Options, Wizard, Tools ----

void TMDIMainForm::Defaults1Click()
{
    // Without a settings form, a not-available message is shown instead of the dialog.
    if (!m_settingsForm) {
        ShowWindowNotAvailable(QStringLiteral("Settings"));
        return;
    }
    // "*" is passed as the section, with save set, for the program's main settings.
    EditSettings(m_settings, QStringLiteral("*"), true);
}

int TMDIMainForm::EditSettings(TSettings &store, const QString &section, bool save)
{
    if (!m_settingsForm)
        return 0;
    TSettings before;
    // A copy taken beforehand, so the changed names can be worked out once the dialog closes.
    before.Assign(store);
    int result = 0;
    try {
        result = m_settingsForm->Execute(store, section, save);
    } catch (...) {
        ShowCurrentException();
    }
    // Whatever the result: the lock time may have changed.
    StartLockTimer();
    // The directories may have changed: the new watcher starts before the old one stops.
    StartDirectoryWatch();
    // Only edits to the main settings that return 1 notify the windows. Editing another TSettings
    // object still restarts the lock timer and the directory watch.
    if (result == 1 && &store == &m_settings)
        applyChangedSettings(ChangedSettingNames(before, m_settings));
    return result;
}

void TMDIMainForm::applyChangedSettings(const QStringList &changed)
{
    // Nothing changed means nothing is applied and no window is told.
    if (changed.isEmpty())
        return;
    // Setting names are matched without regard to case.
    auto has = [&changed](const char *name) {
        return changed.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    auto number = [this](const char *name) {
        return int(m_settings.FindSetting(QLatin1String(name))->Value().AsInteger());
    };
    if (has("MRUListKeep"))
        m_recentFiles->SetMaxCount(number("MRUListKeep"));
    if (has("LogonMRUListKeep"))
        m_recentLogons->SetMaxCount(number("LogonMRUListKeep"));
    if (has("SaveSQLHistory")) {
        const bool keep
            = m_settings.FindSetting(QStringLiteral("SaveSQLHistory"))->Value().toBool();
        // History is opened or closed only when its state differs from the new setting.
        if (keep && !m_sqlDbf->Active()) {
            openSQLHistory();
        } else if (!keep && m_sqlDbf->Active()) {
            // The history check is dropped before the table closes.
            m_sqlHistoryCheck.reset();
            m_sqlDbf->Close();
        }
    }
    // Every window that shows or uses a setting, whether in the MDI area or on its own.
    QList<QWidget *> windows;
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        windows.append(sub->widget());
    // Child widgets inside the MDI area come first, then top-level widgets not already listed, so
    // each window is told once.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (!windows.contains(widget))
            windows.append(widget);
    for (QWidget *window : std::as_const(windows)) {
        // Windows that do not implement the settings interface are skipped. An exception from one
        // window is shown and the rest are still told.
        auto *user = dynamic_cast<SettingsUserInterface *>(window);
        if (!user)
            continue;
        try {
            user->MainSettingsChanged(m_settings, changed);
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TMDIMainForm::New2Click()
{
    if (!toolWindows().CheckAvailable(TToolWindowKind::WizardEditor))
        return;
    AddMdiChild(toolWindows().Create(TToolWindowKind::WizardEditor, this, TLogonValues()));
}

void TMDIMainForm::FTP1Click()
{
    if (!toolWindows().CheckAvailable(TToolWindowKind::FTPClient))
        return;
    TSettingItem *lastDir = m_settings.FindSetting(QStringLiteral("LastFTPLocalDir"));
    // Starts in the last local directory used. The callback stores each new directory and saves
    // the settings straight away.
    AddMdiChild(toolWindows().CreateFTPClient(this, lastDir->Value().toString(), &m_accounts,
        m_accountFileName, [this](const QString &newDir) {
            try {
                m_settings.FindSetting(QStringLiteral("LastFTPLocalDir"))->SetValue(newDir);
                m_settings.SaveSettings();
            } catch (...) {
                ShowCurrentException();
            }
        }));
}

// ---- Window ----

void TMDIMainForm::Window1Click()
{
    QMenu *menu = m_menus.value(QStringLiteral("Window1"));
    QAction *anchor = m_actions.value(QStringLiteral("WindowSeparator1"));
    const QList<QAction *> actions = menu->actions();
    // If the anchor were missing, indexOf gives -1 and every action would be removed. The old
    // entries are deleted only once control returns to the event loop.
    for (qsizetype i = actions.indexOf(anchor) + 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList();
    // The separator shows only when at least one child window exists.
    anchor->setVisible(!windows.isEmpty());
    int number = 1;
    for (QMdiSubWindow *window : windows) {
        QString caption = window->windowTitle();
        // Example: a title "A&B" becomes "A&&B", so it shows as A&B instead of making B a
        // mnemonic.
        caption.replace(u'&', QStringLiteral("&&"));
        QAction *action
            = menu->addAction(number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(caption)
                                          : QStringLiteral("%1 %2").arg(number).arg(caption));
        action->setCheckable(true);
        action->setChecked(window == m_mdiArea->activeSubWindow());
        // If the window closes before the item is clicked, the pointer becomes null and the click
        // does nothing.
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized())
                    target->showNormal();
                m_mdiArea->setActiveSubWindow(target);
            }
        });
        ++number;
    }
}

void TMDIMainForm::tileChildren(bool vertically)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
        // Only visible, non-minimised children are tiled. With none, nothing moves.
        if (window->isVisible() && !window->isMinimized())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows[i];
        // A maximised child is restored first so it takes its cell.
        if (window->isMaximized())
            window->showNormal();
        QRect cell;
        if (vertically) {
            // Side by side, each as tall as the area.
            const int left = area.width() * i / count;
            const int right = area.width() * (i + 1) / count;
            cell = QRect(left, 0, right - left, area.height());
        } else {
            // One above the other, each as wide as the area.
            const int top = area.height() * i / count;
            const int bottom = area.height() * (i + 1) / count;
            cell = QRect(0, top, area.width(), bottom - top);
        }
        window->setGeometry(cell);
    }
}

void TMDIMainForm::TileVertically1Click()
{
    tileChildren(true);
}

void TMDIMainForm::TileHorizontally1Click()
{
    tileChildren(false);
}

void TMDIMainForm::Cascade1Click()
{
    m_mdiArea->cascadeSubWindows();
}

void TMDIMainForm::ArrangeIcons1Click()
{
    // Minimised children in a row along the bottom of the area, left to right.
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    // bottom() is height−1. In a 600-pixel area, a 30-pixel-high icon is placed at y 570, so it
    // ends on the last row.
    int y = area.bottom();
    for (QMdiSubWindow *window : m_mdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // When a row is full, the next row goes above it. The x>0 check places an icon wider than
        // the area on its own row instead of moving it up again.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        window->move(x, y - size.height() + 1);
        x += size.width();
    }
}

} // namespace qd
