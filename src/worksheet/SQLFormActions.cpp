// The worksheet's menus, tool buttons and their shortcuts.
#include "worksheet/SQLForm.h"

#include "editor/CodeEditor.h"
#include "oracle/ScreenServices.h"
#include "shell/MRUList.h"
#include "worksheet/EditorPane.h"
#include "worksheet/ErrorPane.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/WorksheetSettings.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace qd {

// Makes a command, stores it in m_actions under name (a second insert with the same name replaces
// the first), and gives it a shortcut, a handler and a menu place when these are given. Callers
// pass a null handler when they connect a lambda themselves.
QAction *TSQLForm::addAction(QMenu *menu, const QString &name, const QString &caption,
    const QKeySequence &shortcut, void (TSQLForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    // Only a command with a shortcut is added to the window. With WidgetWithChildrenShortcut, the
    // widgets an action is added to set its reach. Added here, the key works wherever the focus is
    // inside the worksheet.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Every worksheet has the same shortcuts: each answers only inside its own window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The call names QWidget::addAction because this class's own addAction hides the base
        // class's overloads.
        QWidget::addAction(action);
    }
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    if (menu)
        menu->addAction(action);
    m_actions.insert(name, action);
    return action;
}

// Makes a tool button bound to the command stored under action. That command must already be in
// m_actions, since it is looked up once here and the button keeps the pointer. With an empty or
// unknown action the button shows its hint and its click does nothing, so callers such as btnPrint
// connect their own slot.
QToolButton *TSQLForm::addButton(const QString &name, const QString &hint, const QString &action)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // NoFocus leaves the keyboard focus in the editor or text output when a button is pressed. The
    // edit commands choose their target by QApplication::focusWidget and still find the control
    // the user was in.
    button->setFocusPolicy(Qt::NoFocus);
    QAction *target = m_actions.value(action);
    // Mnemonic ampersands are dropped from the caption, so "&Open File..." is shown as "Open
    // File...".
    button->setText(target ? target->text().remove(QLatin1Char('&')) : hint);
    // The button has its own enabled state (the run control groups switch buttons and menu
    // items apart) but does the command of its menu item, also while the item is off: during a
    // grid operation Cancel is on the toolbar only.
    connect(button, &QToolButton::clicked, this, [target] {
        // The check covers a button made without a command; the lambda captured the pointer from
        // the lookup above.
        if (!target)
            return;
        // QAction::trigger does nothing on a disabled action, so a disabled one has triggered
        // emitted directly, carrying its checked state as trigger would.
        if (target->isEnabled())
            target->trigger();
        else
            emit target->triggered(target->isChecked());
    });
    m_buttons.insert(name, button);
    return button;
}

// Panel 4 of the status bar carries the message. For example, "The settings editor" gives "The
// settings editor is not available yet."
void TSQLForm::notAvailableYet(const QString &what)
{
    m_statusBar->SetPanelText(4, what + QStringLiteral(" is not available yet."));
}

// Triggers the main window's action of the same name. With no main window, or no such action
// there, the status bar says the command is not available. It uses this window's caption for name,
// without ampersands, or else name itself.
void TSQLForm::forwardToMain(const QString &name)
{
    if (MainWindowInterface *main = mainWindow())
        if (QAction *action = main->MainAction(name)) {
            action->trigger();
            return;
        }
    notAvailableYet(m_actions.value(name) ? m_actions.value(name)->text().remove(u'&') : name);
}

// The menus must come before the tool buttons, because addButton finds each command in m_actions
// by name. A non-native menu bar keeps the menus drawn inside this window.
void TSQLForm::createActions()
{
    QMenuBar *bar = menuBar();
    bar->setNativeMenuBar(false);
    createFileMenu(bar);
    createEditMenu(bar);
    createRunMenus(bar);
    createToolButtons();
}

void TSQLForm::createFileMenu(QMenuBar *bar)
{
    using K = QKeySequence;
    // main(name) makes a slot that forwards to the main window's command of that name. hook
    // connects any callable to an action's triggered signal.
    auto main = [this](const QString &name) { return [this, name] { forwardToMain(name); }; };
    auto hook = [this](QAction *action, auto &&slot) {
        connect(action, &QAction::triggered, this, slot);
    };

    // ---- File ---------------------------------------------------------------------------------
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    QMenu *fileNew = file->addMenu(QStringLiteral("&New"));
    fileNew->menuAction()->setObjectName(QStringLiteral("New1"));
    // Each New item forwards to the main window's action of the same name, except PowerTune2,
    // which forwards to PowerTune1. The SQL menu's own command already holds the key PowerTune1 in
    // m_actions, so this item needs a name of its own.
    for (const auto &[name, caption] : { std::pair { "SQL1", "SQL" },
             std::pair { "SQLEditor1", "SQL Editor" }, std::pair { "DBNavigator1", "DB Navigator" },
             std::pair { "PowerTune2", "Rizer Edor" } })
        hook(addAction(fileNew, QLatin1String(name), QLatin1String(caption), {}, nullptr),
            main(QLatin1String(name == std::string_view("PowerTune2") ? "PowerTune1" : name)));
    // The main window's own File > New, which lists the same logons, is hidden while the
    // worksheet is current.
    AppendRecentLogons(fileNew);
    // The Reopen menu's action is stored as Reopen1 so it can be switched like any command.
    QMenu *reopen = file->addMenu(QStringLiteral("&Reopen"));
    reopen->menuAction()->setObjectName(QStringLiteral("Reopen1"));
    m_actions.insert(QStringLiteral("Reopen1"), reopen->menuAction());
    // The Reopen menu is built again each time it opens, from the main window's recent files. A
    // chosen item opens its path in this editor with ask true. A disabled "(none)" item stands in
    // when there is no main window or the list is empty.
    connect(reopen, &QMenu::aboutToShow, this, [this, reopen] {
        reopen->clear();
        if (MainWindowInterface *main = mainWindow())
            main->RecentFiles().BuildMenu(reopen, nullptr,
                [this](TMRUMenuItem *item) { OpenEditorFile(item->Item().Path, true); });
        if (reopen->isEmpty())
            reopen->addAction(QStringLiteral("(none)"))->setEnabled(false);
    });
    // The three security commands named here are made further down this function. The lambda runs
    // only when the menu opens, after they exist.
    connect(file, &QMenu::aboutToShow, this, [this] {
        // The security commands follow the main window's; printing follows the output page.
        if (MainWindowInterface *main = mainWindow())
            for (const auto &[mine, theirs] :
                { std::pair { "EnterSecurityPassword1", "EnterSecureMode1" },
                    std::pair { "ShutOffSecuredFeatures1", "ShutOffSecuredFeatures1" },
                    std::pair { "LockQuarloDesk1", "LockQuarloDesk1" } })
                if (QAction *their = main->MainAction(QLatin1String(theirs)))
                    m_actions.value(QLatin1String(mine))->setEnabled(their->isEnabled());
        // Output page 1 counts as the text page: there Print Text Output is enabled and Print Grid
        // is disabled, and on every other page it is the reverse.
        const bool textPage = m_outputPages->currentIndex() == 1;
        m_actions.value(QStringLiteral("PrintTextOutput1"))->setEnabled(textPage);
        m_actions.value(QStringLiteral("PrintGrid1"))->setEnabled(!textPage);
    });
    // Each of these file commands calls its handler directly on this window.
    addAction(file, QStringLiteral("OpenFile1"), QStringLiteral("&Open File..."),
        K(QStringLiteral("Ctrl+O")), &TSQLForm::openFileCommand);
    addAction(file, QStringLiteral("SaveFile1"), QStringLiteral("&Save File"),
        K(QStringLiteral("Ctrl+S")), &TSQLForm::saveFileCommand);
    addAction(file, QStringLiteral("SaveAs1"), QStringLiteral("Save File &As..."), {},
        &TSQLForm::saveAsCommand);
    addAction(file, QStringLiteral("CloseFile1"), QStringLiteral("&Close File"), {},
        &TSQLForm::closeFileCommand);
    addAction(file, QStringLiteral("OpenFromFTP1"), QStringLiteral("Open From FTP..."), {},
        &TSQLForm::openFromFtpCommand);
    addAction(file, QStringLiteral("SaveFileAsFTP1"), QStringLiteral("Save File As FTP..."), {},
        &TSQLForm::saveAsFtpCommand);
    file->addSeparator();
    // The workspace commands are the browser pane's (its buttons, the tree's save as and close).
    hook(addAction(file, QStringLiteral("OpenWorkspace1"), QStringLiteral("Open Workspace..."), {},
             nullptr),
        [this] { workspaceCommand([this] { m_browserFrame->btnOpenFileClick(); }); });
    hook(addAction(
             file, QStringLiteral("SaveWorkspace1"), QStringLiteral("Save Workspace"), {}, nullptr),
        [this] { workspaceCommand([this] { m_browserFrame->btnSaveFileClick(); }); });
    hook(addAction(file, QStringLiteral("SaveWorkspaceAs1"), QStringLiteral("Save Workspace As..."),
             {}, nullptr),
        [this] { workspaceCommand([this] { m_browserFrame->QDWorkspaceTreeView().SaveAs(); }); });
    hook(addAction(file, QStringLiteral("CloseWorkspace1"), QStringLiteral("Close Workspace"), {},
             nullptr),
        [this] {
            workspaceCommand([this] {
                // Closing the workspace uses the AskOnNoFile setting, with true when the setting
                // is missing.
                m_browserFrame->QDWorkspaceTreeView().Close(
                    WorksheetBool(*m_settings, QStringLiteral("AskOnNoFile"), true));
            });
        });
    file->addSeparator();
    // Inside an MDI area the sub-window is closed, which closes this window with it. Otherwise the
    // window closes itself, and CloseQuery and closeEvent are reached either way.
    hook(
        addAction(file, QStringLiteral("Close1"), QStringLiteral("Close SQL &Window"), {}, nullptr),
        [this] {
            // Inside the main window the sub-window closes, and with it this window.
            if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
                sub->close();
            else
                close();
        });
    file->addSeparator();
    addAction(file, QStringLiteral("PrinterSetup1"), QStringLiteral("Printer Setup..."), {},
        &TSQLForm::printerSetupCommand);
    hook(addAction(
             file, QStringLiteral("PrintEditor1"), QStringLiteral("Print Editor..."), {}, nullptr),
        [this] { printMemo(m_editor->memo()); });
    addAction(file, QStringLiteral("PrintGrid1"), QStringLiteral("Print Grid..."), {},
        &TSQLForm::PrintGrid);
    // The page is checked again at trigger time: the enabled state is only refreshed when the File
    // menu opens, and the page may have changed since.
    hook(addAction(file, QStringLiteral("PrintTextOutput1"), QStringLiteral("Print Text Output..."),
             {}, nullptr),
        [this] {
            if (m_outputPages->currentIndex() == 1)
                printMemo(m_textOutput->memo());
        });
    file->addSeparator();
    // Each of these items forwards to the main window's action named in the third field. Only
    // EnterSecurityPassword1 forwards to a differently named action, EnterSecureMode1.
    for (const auto &[name, caption, target] :
        { std::tuple { "ChangePassword1", "Change Password...", "ChangePassword1" },
            std::tuple { "ViewSQLHistory1", "View SQL History", "ViewSQLHistory1" },
            std::tuple {
                "EnterSecurityPassword1", "Enter Security Password...", "EnterSecureMode1" },
            std::tuple {
                "ShutOffSecuredFeatures1", "Shut Off Secured Features", "ShutOffSecuredFeatures1" },
            std::tuple { "LockQuarloDesk1", "Lock Quarlo Desk", "LockQuarloDesk1" },
            std::tuple { "Exit1", "E&xit Quarlo Desk", "Exit1" } })
        hook(addAction(file, QLatin1String(name), QLatin1String(caption), {}, nullptr),
            main(QLatin1String(target)));
}

void TSQLForm::createEditMenu(QMenuBar *bar)
{
    using K = QKeySequence;
    auto hook = [this](QAction *action, auto &&slot) {
        connect(action, &QAction::triggered, this, slot);
    };

    // ---- Edit ---------------------------------------------------------------------------------
    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    QMenu *edit = m_editMenu;
    // editorOp targets the text output when the focus is inside it, and the script editor
    // otherwise. After the operation it refreshes the edit commands, since undo and redo
    // availability may have changed.
    auto editorOp = [this](void (EditorPane::*op)()) {
        return [this, op] {
            // The focused text control, else the script editor.
            EditorPane *target
                = m_textOutput->isAncestorOf(QApplication::focusWidget()) ? m_textOutput : m_editor;
            (target->*op)();
            updateEditCommands();
        };
    };
    hook(addAction(edit, QStringLiteral("Undo1"), QStringLiteral("&Undo"),
             K(QStringLiteral("Ctrl+Z")), nullptr),
        editorOp(&EditorPane::undo));
    hook(addAction(edit, QStringLiteral("Redo1"), QStringLiteral("&Redo"),
             K(QStringLiteral("Ctrl+Shift+Z")), nullptr),
        editorOp(&EditorPane::redo));
    edit->addSeparator();
    // Cut, Paste, indent and comment act only on the script editor and only while no run is in
    // progress. Copy, Select All and Find follow the focus because they do not change the text.
    hook(addAction(edit, QStringLiteral("Cut1"), QStringLiteral("Cu&t"),
             K(QStringLiteral("Ctrl+X")), nullptr),
        [this] {
            if (!m_running)
                m_editor->cut();
        });
    hook(addAction(edit, QStringLiteral("Copy1"), QStringLiteral("&Copy"),
             K(QStringLiteral("Ctrl+C")), nullptr),
        editorOp(&EditorPane::copy));
    hook(addAction(edit, QStringLiteral("Paste1"), QStringLiteral("&Paste"),
             K(QStringLiteral("Ctrl+V")), nullptr),
        [this] {
            if (!m_running)
                m_editor->paste();
        });
    hook(addAction(edit, QStringLiteral("SelectAll1"), QStringLiteral("Select &All"),
             K(QStringLiteral("Ctrl+A")), nullptr),
        editorOp(&EditorPane::selectAll));
    edit->addSeparator();
    hook(addAction(edit, QStringLiteral("Find1"), QStringLiteral("&Find..."),
             K(QStringLiteral("Ctrl+F")), nullptr),
        editorOp(&EditorPane::showFind));
    hook(addAction(edit, QStringLiteral("Replace1"), QStringLiteral("R&eplace..."),
             K(QStringLiteral("Ctrl+R")), nullptr),
        editorOp(&EditorPane::showReplace));
    hook(addAction(edit, QStringLiteral("GotoLine1"), QStringLiteral("&Goto Line..."),
             K(QStringLiteral("Ctrl+G")), nullptr),
        editorOp(&EditorPane::gotoLine));
    edit->addSeparator();
    hook(addAction(edit, QStringLiteral("IndentSelection1"), QStringLiteral("&Indent Selection"),
             K(QStringLiteral("Ctrl+I")), nullptr),
        [this] {
            if (!m_running)
                m_editor->indentSelection();
        });
    hook(addAction(edit, QStringLiteral("UnindentSelection1"),
             QStringLiteral("U&nindent Selection"), K(QStringLiteral("Ctrl+U")), nullptr),
        [this] {
            if (!m_running)
                m_editor->unindentSelection();
        });
    hook(addAction(edit, QStringLiteral("CommentSelection1"), QStringLiteral("Co&mment Selection"),
             K(QStringLiteral("Ctrl+Del")), nullptr),
        [this] {
            if (!m_running)
                m_editor->commentSelection();
        });
    hook(addAction(edit, QStringLiteral("UncommentSelection1"),
             QStringLiteral("Uncomment Selection"), K(QStringLiteral("Ctrl+Ins")), nullptr),
        [this] {
            if (!m_running)
                m_editor->uncommentSelection();
        });
    // The Text submenu's action is stored as Text1 so updateEditCommands can disable the whole
    // submenu.
    QMenu *text = edit->addMenu(QStringLiteral("Te&xt"));
    text->menuAction()->setObjectName(QStringLiteral("Text1"));
    m_actions.insert(QStringLiteral("Text1"), text->menuAction());
    hook(addAction(text, QStringLiteral("UppercaseSelection1"),
             QStringLiteral("&Uppercase Selection"), {}, nullptr),
        [this] {
            // Replaces the selection with its upper-case form when the editor is writable and
            // something is selected; for example, "select x" becomes "SELECT X".
            if (!m_editor->isReadOnly() && !m_editor->selectedText().isEmpty())
                m_editor->insertText(m_editor->selectedText().toUpper());
        });
    hook(addAction(text, QStringLiteral("LowercaseSelection1"),
             QStringLiteral("&Lowercase Selection"), {}, nullptr),
        [this] {
            if (!m_editor->isReadOnly() && !m_editor->selectedText().isEmpty())
                m_editor->insertText(m_editor->selectedText().toLower());
        });
    // Edit command states are worked out from the focus just before the menu shows, so they match
    // the control the user was last in.
    connect(edit, &QMenu::aboutToShow, this, &TSQLForm::updateEditCommands);
}

void TSQLForm::createRunMenus(QMenuBar *bar)
{
    using K = QKeySequence;
    auto hook = [this](QAction *action, auto &&slot) {
        connect(action, &QAction::triggered, this, slot);
    };

    // ---- View ---------------------------------------------------------------------------------
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    // The Error Messages item is checkable, so the menu shows whether ToggleErrorMessages has the
    // pane on.
    QAction *errors = addAction(view, QStringLiteral("ErrorMessages1"),
        QStringLiteral("&Error Messages"), {}, &TSQLForm::ToggleErrorMessages);
    errors->setCheckable(true);

    // ---- SQL ----------------------------------------------------------------------------------
    QMenu *sql = bar->addMenu(QStringLiteral("&SQL"));
    addAction(sql, QStringLiteral("Execute1"), QStringLiteral("&Execute"),
        K(QStringLiteral("Ctrl+E")), &TSQLForm::executeAll);
    addAction(sql, QStringLiteral("ExecuteAtCursor1"), QStringLiteral("Execute At &Cursor"),
        K(Qt::Key_F5), &TSQLForm::executeAtCursor);
    addAction(sql, QStringLiteral("ExecuteAllAfterCursor1"),
        QStringLiteral("Execute All &After Cursor"), K(Qt::Key_F6), &TSQLForm::executeAfterCursor);
    // Escape is scoped to this window like every other shortcut, so it cancels only this
    // worksheet's run. Cancel starts out disabled (see createToolButtons).
    addAction(sql, QStringLiteral("Cancel1"), QStringLiteral("Ca&ncel"), K(Qt::Key_Escape),
        &TSQLForm::CancelRun);
    sql->addSeparator();
    addAction(sql, QStringLiteral("Commit1"), QStringLiteral("Co&mmit"), {}, &TSQLForm::CommitWork);
    addAction(
        sql, QStringLiteral("Rollback1"), QStringLiteral("&Rollback"), {}, &TSQLForm::RollbackWork);
    sql->addSeparator();
    addAction(
        sql, QStringLiteral("ShowPlan1"), QStringLiteral("Show &Plan"), {}, &TSQLForm::ShowPlan);
    // The window returned by PowerTune is not needed by the menu command and is dropped.
    hook(addAction(sql, QStringLiteral("PowerTune1"), QStringLiteral("R&izer Edor"), {}, nullptr),
        [this] { PowerTune(); });
    addAction(sql, QStringLiteral("PopupDescribe1"), QStringLiteral("Popup &Describe"),
        K(QStringLiteral("Ctrl+D")), &TSQLForm::popupDescribe);
    sql->addSeparator();
    addAction(sql, QStringLiteral("Connect1"), QStringLiteral("Connect to Database"), {},
        &TSQLForm::ConnectCommand);
    addAction(sql, QStringLiteral("DuplicateSession1"), QStringLiteral("D&uplicate Session"), {},
        &TSQLForm::DuplicateSession);

    // ---- Grid ---------------------------------------------------------------------------------
    QMenu *grid = bar->addMenu(QStringLiteral("&Grid"));
    // The Grid menu's action is stored as Grid1 so the whole menu can be switched; it starts out
    // disabled.
    grid->menuAction()->setObjectName(QStringLiteral("Grid1"));
    m_actions.insert(QStringLiteral("Grid1"), grid->menuAction());
    addAction(grid, QStringLiteral("Export1"), QStringLiteral("&Export Grid Contents..."), {},
        &TSQLForm::ExportGridContents);
    addAction(grid, QStringLiteral("ExportasPLSQL1"), QStringLiteral("Export as &PL/SQL..."), {},
        &TSQLForm::ExportAsPLSQL);
    addAction(grid, QStringLiteral("GetAllRows1"), QStringLiteral("&Get All Rows"), {},
        &TSQLForm::GetAllRows);

    // ---- Format -------------------------------------------------------------------------------
    QMenu *format = bar->addMenu(QStringLiteral("Fo&rmat"));
    // The settings editor on one page of this window's own settings (a copy of the program's,
    // kept for this window only); on OK the window takes the new values.
    auto editSettings = [this](const QString &page, void (TSQLForm::*apply)()) {
        // Opens the main window's settings editor on this window's copy of the settings at the
        // given page. Only a result of 1 applies the new values through apply; any other result
        // leaves the window as it was.
        return [this, page, apply] {
            MainWindowInterface *main = mainWindow();
            if (!main) {
                notAvailableYet(QStringLiteral("The settings editor"));
                return;
            }
            if (main->EditSettings(*m_settings, page, false) == 1)
                (this->*apply)();
        };
    };
    hook(addAction(format, QStringLiteral("Fonts1"), QStringLiteral("&Fonts..."), {}, nullptr),
        editSettings(QStringLiteral("Fonts"), &TSQLForm::applyFonts));
    hook(addAction(format, QStringLiteral("Preferences1"), QStringLiteral("&Environment..."), {},
             nullptr),
        editSettings(QStringLiteral("SQL"), &TSQLForm::InitOptions));
}

// The tool buttons are made after the menus so each one finds its command. The server version
// label must already exist when it is added at the end.
void TSQLForm::createToolButtons()
{

    // ---- Tool buttons -------------------------------------------------------------------------
    QToolBar *tools = addToolBar(QStringLiteral("SQL"));
    tools->setObjectName(QStringLiteral("ToolBarSQL"));
    tools->setMovable(false);
    tools->setFloatable(false);
    // Text only: the buttons show their captions and have no icons.
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto put = [tools](QToolButton *b) { tools->addWidget(b); };
    put(addButton(
        QStringLiteral("btnOpenFile"), QStringLiteral("Open file"), QStringLiteral("OpenFile1")));
    put(addButton(
        QStringLiteral("btnSaveFile"), QStringLiteral("Save file"), QStringLiteral("SaveFile1")));
    // Print has no command behind it. Its own click handler prints whichever of the editor, the
    // text output and the grid has the focus.
    put(addButton(QStringLiteral("btnPrint"), QStringLiteral("Print"), QString()));
    connect(m_buttons.value(QStringLiteral("btnPrint")), &QToolButton::clicked, this,
        &TSQLForm::printFocused);
    tools->addSeparator();
    put(addButton(QStringLiteral("btnCut"), QStringLiteral("Cut"), QStringLiteral("Cut1")));
    put(addButton(QStringLiteral("btnCopy"), QStringLiteral("Copy"), QStringLiteral("Copy1")));
    put(addButton(QStringLiteral("btnPaste"), QStringLiteral("Paste"), QStringLiteral("Paste1")));
    put(addButton(QStringLiteral("btnUndo"), QStringLiteral("Undo"), QStringLiteral("Undo1")));
    put(addButton(QStringLiteral("btnRedo"), QStringLiteral("Redo"), QStringLiteral("Redo1")));
    put(addButton(QStringLiteral("btnFind"), QStringLiteral("Find"), QStringLiteral("Find1")));
    tools->addSeparator();
    // addButton took the menu caption; a shorter label then replaces it, and the hint keeps the
    // shortcut text.
    put(addButton(
        QStringLiteral("btnExec"), QStringLiteral("Execute (Ctrl+E)"), QStringLiteral("Execute1")));
    m_buttons.value(QStringLiteral("btnExec"))->setText(QStringLiteral("Execute"));
    put(addButton(QStringLiteral("btnExecOne"), QStringLiteral("Execute statement at cursor (F5)"),
        QStringLiteral("ExecuteAtCursor1")));
    m_buttons.value(QStringLiteral("btnExecOne"))->setText(QStringLiteral("At Cursor"));
    put(addButton(QStringLiteral("btnExecRest"), QStringLiteral("Execute all after cursor (F6)"),
        QStringLiteral("ExecuteAllAfterCursor1")));
    m_buttons.value(QStringLiteral("btnExecRest"))->setText(QStringLiteral("After Cursor"));
    put(addButton(
        QStringLiteral("btnCancel"), QStringLiteral("Cancel (Esc)"), QStringLiteral("Cancel1")));
    tools->addSeparator();
    put(addButton(
        QStringLiteral("btnCommit"), QStringLiteral("Commit"), QStringLiteral("Commit1")));
    put(addButton(
        QStringLiteral("btnRollback"), QStringLiteral("Rollback"), QStringLiteral("Rollback1")));
    tools->addSeparator();
    put(addButton(
        QStringLiteral("btnShowPlan"), QStringLiteral("Show plan"), QStringLiteral("ShowPlan1")));
    put(addButton(QStringLiteral("btnPowerTune"), QStringLiteral("Rizer Edor"),
        QStringLiteral("PowerTune1")));
    put(addButton(QStringLiteral("btnExport"), QStringLiteral("Export grid contents"),
        QStringLiteral("Export1")));
    m_buttons.value(QStringLiteral("btnExport"))->setText(QStringLiteral("Export"));
    tools->addSeparator();
    put(addButton(QStringLiteral("btnConnect"), QStringLiteral("Connect to database"),
        QStringLiteral("Connect1")));
    m_buttons.value(QStringLiteral("btnConnect"))->setText(QStringLiteral("Connect"));
    put(addButton(QStringLiteral("btnDuplicate"), QStringLiteral("Duplicate session"),
        QStringLiteral("DuplicateSession1")));
    m_buttons.value(QStringLiteral("btnDuplicate"))->setText(QStringLiteral("Duplicate"));
    // Clear Text has no menu command; its click empties the text output directly.
    put(addButton(QStringLiteral("btnClearText"), QStringLiteral("Clear text output"), QString()));
    m_buttons.value(QStringLiteral("btnClearText"))->setText(QStringLiteral("Clear Text"));
    connect(m_buttons.value(QStringLiteral("btnClearText")), &QToolButton::clicked, this,
        &TSQLForm::clearTextOutput);
    tools->addSeparator();
    tools->addWidget(m_serverVersionLabel);

    // Nothing to cancel, save or export until a run or an edit.
    // Save As stays on: an untitled worksheet's text can be saved under a name too.
    for (const char *name : { "Cancel1", "SaveFile1", "CloseFile1" })
        m_actions.value(QLatin1String(name))->setEnabled(false);
    // Export, Undo and Redo start out disabled as buttons only. updateEditCommands later switches
    // Undo and Redo from the focused control.
    for (const char *name : { "btnCancel", "btnSaveFile", "btnExport", "btnUndo", "btnRedo" })
        m_buttons.value(QLatin1String(name))->setEnabled(false);
    // Disabling Grid1 turns off the whole Grid menu until it is enabled again elsewhere.
    m_actions.value(QStringLiteral("Grid1"))->setEnabled(false);
}

// Chooses the text output or the script editor, whichever contains the focus. If neither does,
// every command switched here is disabled. Editing commands also need a writable control and no
// run in progress. Undo and Redo need a writable control and the control's own undo or redo
// history, but are not checked against a run. For example, focus in a read-only text output leaves
// Select All and Find on, with Cut, Paste and Replace off.
void TSQLForm::updateEditCommands()
{
    QWidget *focus = QApplication::focusWidget();
    EditorPane *target = m_textOutput->isAncestorOf(focus) ? m_textOutput
        : m_editor->isAncestorOf(focus)                    ? m_editor
                                                           : nullptr;
    const bool memo = target != nullptr;
    const bool readOnly = memo && target->isReadOnly();
    auto set = [this](const char *name, bool on) {
        if (QAction *a = m_actions.value(QLatin1String(name)))
            a->setEnabled(on);
    };
    set("SelectAll1", memo);
    set("Find1", memo);
    for (const char *name : { "Replace1", "IndentSelection1", "UnindentSelection1",
             "CommentSelection1", "UncommentSelection1", "Text1", "Cut1", "Paste1" })
        set(name, memo && !readOnly && !m_running);
    set("Undo1", memo && !readOnly && target->isUndoAvailable());
    set("Redo1", memo && !readOnly && target->isRedoAvailable());
    // The Undo and Redo buttons are switched by the same rules as their menu items.
    if (QToolButton *b = m_buttons.value(QStringLiteral("btnUndo")))
        b->setEnabled(memo && !readOnly && target->isUndoAvailable());
    if (QToolButton *b = m_buttons.value(QStringLiteral("btnRedo")))
        b->setEnabled(memo && !readOnly && target->isRedoAvailable());
}

} // namespace qd
