// The worksheet's side of the file tree: its Edit, Edit In New Window and Add To Workspace
// commands, and file-tree items dropped on the editor (a template with its caret marker, a
// wizard run through the wizard runner, an SQL file opened).
#include "worksheet/SQLForm.h"

#include "classlib/Exception.h"
#include "editor/CodeEditor.h"
#include "oracle/LogonValues.h"
#include "oracle/ScreenServices.h"
#include "shell/MessageBoxes.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/SQLTreeBrowserDrag.h"
#include "worksheet/WizardForm.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

namespace qd {

namespace {

// The text of lines inserted at column: every line after the first starts with as many blanks.
QString indentedText(const QStringList &lines, int column)
{
    // The first line goes where the caret already is, so only later lines are indented. For
    // example, {"SELECT *", "FROM t"} at column 4 gives "SELECT *\n    FROM t".
    QStringList out = lines;
    const QString blanks(column, u' ');
    for (int i = 1; i < out.size(); ++i)
        out[i] = blanks + out[i];
    return out.join(u'\n');
}

// Reads a file in text mode with the local 8-bit encoding and throws an Exception carrying the
// file's error text if it cannot be opened. One trailing newline is dropped, so "a\nb\n" gives
// {"a", "b"} with no empty last line. An empty file gives one empty line.
QStringList fileLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(
            QStringLiteral("Error accessing file ") + fileName + u'\n' + file.errorString());
    QString text = QString::fromLocal8Bit(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

} // namespace

void TSQLForm::bindFileTreeCommands()
{
    if (!m_browserFrame)
        return;
    QMenu *popup = m_browserFrame->FileTreePopup();
    // The three commands are inserted before the popup's existing first action. When the popup is
    // empty this pointer is null, and insertAction then appends.
    QAction *first = popup->actions().value(0, nullptr);
    auto add = [&](const char *name, const QString &caption, std::function<void()> command) {
        auto *action = new QAction(caption, popup);
        action->setObjectName(QLatin1String(name));
        // Each command runs inside a handler that shows its exception, so no exception leaves the
        // Qt slot.
        connect(action, &QAction::triggered, this, [this, command] {
            try {
                command();
            } catch (const std::exception &) {
                ShowCurrentException();
            }
        });
        popup->insertAction(first, action);
        return action;
    };
    QAction *edit = add("Edit1", QStringLiteral("Edit"), [this] { editFileTreeItem(false); });
    QAction *editNew = add("EditInNewWindow1", QStringLiteral("Edit In New Window"),
        [this] { editFileTreeItem(true); });
    QAction *addTo = add("AddToWorkspace1", QStringLiteral("Add To Workspace"), [this] {
        if (const auto info = m_browserFrame->SQLTreeBrowser().SelectedFileInfo();
            info && !info->FileName.isEmpty())
            m_browserFrame->QDWorkspaceTreeView().AddSQLTreeItem(
                SQLTreeBrowserTypeToStr(info->FileType), info->DirName, info->FileName);
    });
    // Edit and Add To Workspace for a file, Edit In New Window for an SQL file.
    connect(popup, &QMenu::aboutToShow, this, [this, edit, editNew, addTo] {
        // Visibility is worked out again from the current selection each time the popup opens.
        const auto info = m_browserFrame->SQLTreeBrowser().SelectedFileInfo();
        const bool file = info && !info->FileName.isEmpty();
        edit->setVisible(file);
        addTo->setVisible(file);
        editNew->setVisible(file && info->FileType == tbtSQL);
    });
    // A double click does the same as Edit, in this window.
    connect(m_browserFrame->FileTreeWidget(), &QTreeWidget::itemDoubleClicked, this, [this] {
        try {
            editFileTreeItem(false);
        } catch (const std::exception &) {
            ShowCurrentException();
        }
    });
}

void TSQLForm::editFileTreeItem(bool newWindow)
{
    // Nothing happens without a selected file.
    const auto info = m_browserFrame->SQLTreeBrowser().SelectedFileInfo();
    if (!info || info->FileName.isEmpty())
        return;
    // A null window is ignored. Otherwise the window becomes an MDI child of the main window, or a
    // top-level window when there is no main window.
    auto show = [this](QWidget *window) {
        if (!window)
            return;
        if (MainWindowInterface *main = mainWindow())
            main->AddMdiChild(window);
        else
            window->show();
    };
    // An SQL file opens in this editor, first asking about unsaved text. A wizard opens in the
    // wizard editor tool window only from plain Edit and only when that window is available, so a
    // wizard with newWindow set opens nothing.
    if (info->FileType == tbtSQL && !newWindow) {
        OpenEditorFile(info->FileName, true);
    } else if (info->FileType == tbtWizard) {
        if (!newWindow && toolWindows().CheckAvailable(TToolWindowKind::WizardEditor))
            show(toolWindows().Create(TToolWindowKind::WizardEditor, this, {}, info->FileName));
    } else {
        // A template, or an SQL file in a new window: an unconnected worksheet with the file.
        show(CreateWorksheet(nullptr, TLogonValues {}, info->FileName, true));
    }
}

bool TSQLForm::takeFileTreeDrop(QEvent *event)
{
    // DragLeave is not taken here. Data that is not a file-tree item returns false, and a
    // file-tree item is reported as handled even when the drop is refused.
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove
        && event->type() != QEvent::Drop)
        return false;
    auto *dropEvent = static_cast<QDropEvent *>(event);
    TSQLTreeBrowserDrag item;
    if (!item.FromMimeData(dropEvent->mimeData()))
        return false;
    if (!acceptEditorDrop(dropEvent))
        return true;
    if (event->type() == QEvent::Drop) {
        try {
            dropFileTreeItem(item.FileType, item.FileName);
        } catch (const std::exception &) {
            ShowCurrentException();
        }
    }
    return true;
}

void TSQLForm::dropFileTreeItem(TSQLTreeBrowserType type, const QString &fileName)
{
    // The caret is read before inserting, because insertion moves it, and is used afterwards to
    // place the caret.
    const int line = m_editor->caretLine();
    const int column = m_editor->caretColumn();
    if (type == tbtTemplate) {
        // The first "|" marks where the caret goes; it is not inserted.
        QStringList lines = fileLines(fileName);
        // With no "|" in the template, the caret goes back to the start of the insertion.
        int markerLine = 0, markerColumn = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const int at = lines[i].indexOf(u'|');
            if (at >= 0) {
                lines[i].remove(at, 1);
                markerLine = i;
                markerColumn = at;
                break;
            }
        }
        m_editor->insertText(indentedText(lines, column));
        m_editor->setCaret(line + markerLine, column + markerColumn);
    } else if (type == tbtWizard) {
        TfrmWizard wizard(this, fileName);
        // The wizard is modal; a cancelled wizard or one with no text inserts nothing. The caret
        // is put back at the start of the inserted text.
        if (wizard.exec() != QDialog::Accepted || wizard.WizStrings().isEmpty())
            return;
        m_editor->insertText(indentedText(wizard.WizStrings(), column));
        m_editor->setCaret(line, column);
    } else {
        // Any other type replaces the editor's text through OpenEditorFile, which asks about
        // unsaved changes first.
        OpenEditorFile(fileName, true);
    }
}

} // namespace qd
