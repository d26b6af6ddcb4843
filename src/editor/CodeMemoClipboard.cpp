// The editor's clipboard commands and style hot-key commands.
#include "editor/CodeMemo.h"

#include "editor/ClipboardText.h"
#include "editor/StyleCodes.h"
#include "editor/TextCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qd {

void TCodeMemo::CopyToClipboard()
{
    // An empty selection leaves the clipboard untouched.
    if (SelLength() == 0)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // A column selection is copied as a block, so a later paste can put it back as columns.
    if (ColumnSelection()) {
        clipboard->setMimeData(MakeClipboardData(GetColumnSelText(), true));
        return;
    }
    // A big selection goes on the clipboard as a snapshot of its paragraphs, made into text
    // (style codes and all, as it stands) only when it is pasted: copying a whole big file
    // stays light.
    if (qAbs(SelLength()) >= SnapshotCopyCharacters && !(Options() & cmoPlainClipboard)) {
        TCodeNavigator &from = SelStartNav();
        TCodeNavigator &to = SelEndNav();
        const qint64 last = to.ParIndex();
        // tail is how many characters of the last paragraph lie after the selection end, never
        // below zero.
        const qint64 tail = qMax<qint64>(0, qint64(Paragraphs().At(last)->Length) - to.ParOffset());
        clipboard->setMimeData(
            MakeSnapshotClipboardData(Paragraphs(), from.ParIndex(), last, from.ParOffset(), tail));
        return;
    }
    QString text = CodeDocument::GetSelText();
    // With the plain-clipboard option, style codes are stripped before the text is stored.
    if (Options() & cmoPlainClipboard)
        text = StripStyleCodes(text);
    clipboard->setMimeData(MakeClipboardData(text, false));
}

void TCodeMemo::CutToClipboard()
{
    // Cut does nothing on an empty selection or a non-editable editor; otherwise it copies first
    // and then removes the selection.
    if (SelLength() == 0 || !Editable())
        return;
    CopyToClipboard();
    ClearSelection();
}

void TCodeMemo::PasteFromClipboard()
{
    if (!Editable())
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const TClipboardContent content = ReadClipboardData(clipboard->mimeData());
    if (!content.HasText)
        return;
    SetBreakMerge();
    // Block content is pasted as columns only when block selection is enabled; otherwise it
    // replaces the selection as ordinary text.
    if (content.Block && (Options() & cmoBlockSelection))
        PasteColumn(content.Text);
    else
        SetSelText(content.Text);
    SetBreakMerge();
    ScrollInView();
}

void TCodeMemo::Undo()
{
    if (Editable())
        CodeMemoCore::Undo();
}

void TCodeMemo::Redo()
{
    if (Editable())
        CodeMemoCore::Redo();
}

void TCodeMemo::PasteColumn(const QString &text)
{
    // UpdateCaret first, so that CaretX is current. The column is then the caret's pixel position
    // in the text, divided by the character width, which is never taken below 1. For example,
    // CaretX 50, offset 100, margin 6 and width 8 give column 18.
    UpdateCaret();
    const qint64 column
        = qMax<qint64>(0, (CaretX() + HorizontalOffset() - LeftMargin()) / qMax(1, CharWidth()));
    // Inside an outer update bracket, scrolling the caret into view is skipped.
    const bool outer = UpdateCount() > 0;
    PasteColumnAt(*this, column, text);
    if (!outer)
        ScrollInView();
}

void TCodeMemo::ToggleBold()
{
    if (Editable())
        ToggleStyleCode(*this, scBold);
}
void TCodeMemo::ToggleItalic()
{
    if (Editable())
        ToggleStyleCode(*this, scItalic);
}
void TCodeMemo::ToggleUnderline()
{
    if (Editable())
        ToggleStyleCode(*this, scUnderline);
}
void TCodeMemo::ToggleHighlight()
{
    if (Editable())
        ToggleStyleCode(*this, scHighlight);
}
void TCodeMemo::ToggleAltFont()
{
    if (Editable())
        ToggleStyleCode(*this, scAltFont);
}

} // namespace qd
