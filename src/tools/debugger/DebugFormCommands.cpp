// The debugger's Edit commands: they act on the focused source editor, and the Edit menu and the
// editor pop-up menu follow what that editor allows.
#include "tools/debugger/DebugForm.h"

#include "editor/SQLEditor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace qd {

namespace {

// Commands for any editor control, and those only a file editor (find, go to, line prefixes)
// offers.
const char *const kNeedEditor[] = { "SelectAll1", "Redo1", "Find1", "Replace1", "IndentSelection1",
    "UnindentSelection1", "CommentSelection1", "UncommentSelection1", "Text1" };
const char *const kNeedWritable[] = { "Undo1", "Redo1", "Cut1", "Paste1", "Replace1",
    "IndentSelection1", "UnindentSelection1", "CommentSelection1", "UncommentSelection1", "Text1" };
const char *const kNeedFileEditor[] = { "Find1", "Replace1", "Goto1", "IndentSelection1",
    "UnindentSelection1", "CommentSelection1", "UncommentSelection1" };

} // namespace

TCodeMemo *TDebugForm::focusedEditor() const
{
    QWidget *focused = QApplication::focusWidget();
    // While the window is not the active one, its own focus child is the control meant.
    if (!focused || !isAncestorOf(focused))
        focused = focusWidget();
    auto *memo = qobject_cast<TCodeMemo *>(focused);
    return memo && isAncestorOf(memo) ? memo : nullptr;
}

TCodeMemo *TDebugForm::watchNameEditor() const
{
    if (TCodeMemo *memo = focusedEditor())
        return memo;
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        focused = focusWidget();
    return focused && focused == m_btnAddWatch ? m_lastEditor.data() : nullptr;
}

void TDebugForm::UpdateEditMenu()
{
    const auto enable = [this](const char *name, bool on) {
        if (QAction *action = m_actions.Value(QLatin1String(name)))
            action->setEnabled(on);
    };
    TCodeMemo *memo = focusedEditor();
    if (!memo) {
        for (const char *name : kNeedEditor)
            enable(name, false);
        return;
    }
    for (const char *name : { "Undo1", "Redo1", "Cut1", "Copy1", "Paste1", "SelectAll1", "Find1",
             "Replace1", "Goto1", "IndentSelection1", "UnindentSelection1", "CommentSelection1",
             "UncommentSelection1", "Text1" })
        enable(name, true);
    const bool writable = !memo->ReadOnly();
    if (!writable) {
        for (const char *name : kNeedWritable)
            enable(name, false);
    } else {
        enable("Undo1", memo->CanUndo());
        enable("Redo1", memo->CanRedo());
    }
    if (!qobject_cast<TCodeEditor *>(memo))
        for (const char *name : kNeedFileEditor)
            enable(name, false);
}

void TDebugForm::EditCommand(const QString &name)
{
    TCodeMemo *memo = focusedEditor();
    if (!memo) {
        // The window's Copy key still copies from the read-only "Current Program" edit.
        if (name == u"Copy1" && m_edtCurrProgram->hasFocus())
            m_edtCurrProgram->copy();
        return;
    }
    auto *editor = qobject_cast<TCodeEditor *>(memo);
    const bool writable = !memo->ReadOnly();
    if (name == u"Undo1") {
        if (writable)
            memo->Undo();
    } else if (name == u"Redo1") {
        if (writable)
            memo->Redo();
    } else if (name == u"Cut1") {
        if (writable)
            memo->CutToClipboard();
    } else if (name == u"Copy1") {
        memo->CopyToClipboard();
    } else if (name == u"Paste1") {
        if (writable)
            memo->PasteFromClipboard();
    } else if (name == u"SelectAll1") {
        memo->SelectAll();
    } else if (!editor) {
        return; // the rest belong to file editors
    } else if (name == u"Find1") {
        editor->ShowFind();
    } else if (name == u"Replace1") {
        if (writable)
            editor->ShowReplace();
    } else if (name == u"Goto1") {
        editor->GotoLine();
    } else if (!writable) {
        return; // the rest change the text
    } else if (name == u"IndentSelection1") {
        editor->AddLinePrefix(QStringLiteral(" "));
    } else if (name == u"UnindentSelection1") {
        editor->RemoveLinePrefix(QStringLiteral(" "));
    } else if (name == u"CommentSelection1") {
        editor->AddLinePrefix(QStringLiteral("--"));
    } else if (name == u"UncommentSelection1") {
        editor->RemoveLinePrefix(QStringLiteral("--"));
    } else if (name == u"UppercaseSelection1") {
        editor->SetSelText(editor->GetSelText().toUpper());
    } else if (name == u"LowercaseSelection1") {
        editor->SetSelText(editor->GetSelText().toLower());
    }
    UpdateEditMenu();
}

} // namespace qd
