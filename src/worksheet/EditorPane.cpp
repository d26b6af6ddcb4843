/*
 * Wraps one editor control and forwards the worksheet's calls to it. The constructor builds either
 * a SQL editor with a line-number gutter or a plain code editor, in a margin-free layout. Text
 * going in has its line breaks turned into CR LF, and text coming out has them turned back into
 * LF. Lines are the editor's paragraphs. Undo and redo availability is cached and re-checked after
 * each operation that can change the history, so the signals fire only on a real change.
 * Script-only operations check m_sql or m_gutter and do nothing on the text output.
 */
#include "worksheet/EditorPane.h"

#include "editor/CodeGutter.h"
#include "editor/SQLEditor.h"
#include "oracle/ScreenServices.h"

#include <QHBoxLayout>

#include <algorithm>

namespace qd {

namespace {

// The editor keeps paragraphs joined by CR LF; the worksheet speaks in lines joined by LF.
QString toEditor(const QString &text)
{
    QString result = text;
    // Collapsing existing CR LF first keeps them from becoming CR CR LF: "a\r\nb\nc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\n', QStringLiteral("\r\n"));
    return result;
}

QString fromEditor(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

TColor toTColor(const QColor &color)
{
    // Red goes in the low byte, green in the next and blue in the third: QColor(255, 128, 0) gives
    // 0x0080FF.
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace

EditorPane::EditorPane(Kind kind, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only this kind sets m_sql and m_gutter. For the text output both stay null, which
    // addKeywords, commentSelection, uncommentSelection and setEditorFont test before use.
    if (kind == SqlScript) {
        m_sql = new TSQLEditor(this);
        m_edit = m_sql;
        m_gutter = new TCodeGutter(this);
        m_gutter->setObjectName(QStringLiteral("CodeGutter1"));
        m_gutter->SetCodeMemo(m_sql);
        // File lines, as the status bar, the error pane and Go to Line count them.
        m_gutter->SetParagraphNumbers(true);
        // Room for four digits beside the icons at least; longer scripts widen it to their
        // last line's number.
        m_gutter->SetBaseWidth(
            qMax(30, m_gutter->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 4));
        layout->addWidget(m_gutter);
    } else {
        m_edit = new TCodeEditor(this);
    }
    m_edit->SetGotoParagraphs(true);
    // The editor's questions and messages are the worksheet's message boxes.
    m_edit->Dialogs.Confirm = [](QWidget *, const QString &message, const QString &buttons) {
        return ScreenConfirm(message, buttons);
    };
    m_edit->Dialogs.Message = [](QWidget *, const QString &message, bool error) {
        ScreenMessage(error ? mkError : mkInformation, message);
    };
    // Until the worksheet has an editor menu of its own, the editor's built-in one serves.
    m_edit->SetOptions(m_edit->Options() & ~TCodeMemoOptions(cmoNoDefaultPopup));
    layout->addWidget(m_edit);
    // Focusing the pane passes the focus on to the editor itself.
    setFocusProxy(m_edit);
    m_edit->SetScrollBars(ssBoth);
    // An edit can make undo available, so each change re-checks the cached undo state as well as
    // reporting the change.
    connect(m_edit, &TCodeMemo::changed, this, [this] {
        emit textChanged();
        notifyUndoState();
    });
    connect(m_edit, &TCodeMemo::caretMoved, this,
        [this] { emit caretMoved(caretLine(), caretColumn()); });
    connect(m_edit, &TCodeMemo::loadFailed, this, &EditorPane::loadFailed);
}

EditorPane::~EditorPane() = default;

void EditorPane::addKeywords(const QStringList &keywords)
{
    if (m_sql && !keywords.isEmpty())
        m_sql->AddKeywords(keywords, clSQLKeyword);
}

void EditorPane::notifyUndoState()
{
    // The cache is updated in the same expression as the emit. The first edit emits
    // undoAvailable(true) once, and later edits emit nothing until the state flips again.
    const bool undo = isUndoAvailable();
    const bool redo = isRedoAvailable();
    if (undo != m_undoAvailable)
        emit undoAvailable(m_undoAvailable = undo);
    if (redo != m_redoAvailable)
        emit redoAvailable(m_redoAvailable = redo);
}

QString EditorPane::text() const
{
    return fromEditor(m_edit->Text());
}

void EditorPane::setText(const QString &text)
{
    // A text no file gave is saved as a new file is.
    m_edit->ResetFileFormat();
    // The undo history is cleared after the new text is in, so the load itself cannot be undone.
    // The text then counts as unmodified and the caret goes to the start.
    m_edit->SetTextBuf(text);
    m_edit->ClearUndo();
    m_edit->SetModified(false);
    m_edit->SetSelStart(0);
    m_edit->update();
    // Clearing the history may have turned undo off, so listeners hear of it.
    notifyUndoState();
}

bool EditorPane::openFile(const QString &fileName, QString *failure)
{
    // On failure nothing is updated and the cached undo state is left as it was.
    if (!(failure ? m_edit->OpenLocalFile(fileName, *failure)
                  : m_edit->OpenFile(fileName, false, QString())))
        return false;
    m_edit->update();
    notifyUndoState();
    return true;
}

void EditorPane::closeFile()
{
    // The caller has asked about the text already.
    m_edit->SetModified(false);
    m_edit->CloseFile(false);
    notifyUndoState();
}

void EditorPane::waitForWrite()
{
    m_edit->WaitForWrite();
}

QStringList EditorPane::lines() const
{
    // A file still arriving arrives whole first: the script is all of it.
    m_edit->CompleteText();
    QStringList result;
    const qint64 count = m_edit->ParagraphCount();
    result.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        result.append(m_edit->GetParagraphText(i));
    return result;
}

int EditorPane::lineCount() const
{
    m_edit->CompleteText();
    return int(m_edit->ParagraphCount());
}

QString EditorPane::line(int index) const
{
    // Unlike lineCount, this does not complete the text first. An index outside the current
    // paragraphs gives an empty string.
    if (index < 0 || index >= m_edit->ParagraphCount())
        return QString();
    return m_edit->GetParagraphText(index);
}

void EditorPane::appendLines(const QStringList &lines, int maxLines)
{
    if (lines.isEmpty())
        return;
    // The read-only state is taken before the edits and set again after them, so the pane ends as
    // it began.
    const bool readOnly = m_edit->ReadOnly();
    m_edit->BeginUpdate();
    // A fresh editor holds one empty paragraph. With no separator in that case, appending
    // ["a","b"] to it gives "a\r\nb", while appending to "x" gives "x\r\na\r\nb".
    const bool empty = m_edit->TextLength() == 0 && m_edit->ParagraphCount() <= 1;
    m_edit->SetSelStart(m_edit->TextLength());
    m_edit->ReplaceSel((empty ? QString() : QStringLiteral("\r\n")) + toEditor(lines.join(u'\n')));
    // The selection from 0 to the start of the first kept paragraph is deleted. With 105
    // paragraphs and maxLines 100, paragraphs 0 to 4 go.
    if (maxLines > 0 && m_edit->ParagraphCount() > maxLines) {
        m_edit->SetSelStart(0);
        m_edit->SetSelLength(m_edit->ParagraphStart(m_edit->ParagraphCount() - maxLines));
        m_edit->ReplaceSel(QString());
    }
    // The append and the trim happen between BeginUpdate and EndUpdate as one batch.
    m_edit->EndUpdate();
    // Output is not undone: keeping undo records for it would only grow.
    m_edit->ClearUndo();
    m_edit->SetReadOnly(readOnly);
    // The newest output stays in view.
    m_edit->SetSelStart(m_edit->TextLength());
    m_edit->ScrollInView();
    m_edit->update();
}

void EditorPane::clear()
{
    m_edit->Clear();
    m_edit->ClearUndo();
    m_edit->update();
}

int EditorPane::caretLine() const
{
    return int(m_edit->GetCaretParagraph());
}

int EditorPane::caretColumn() const
{
    const qint64 par = m_edit->GetCaretParagraph();
    // The column is the caret's offset within its paragraph: a caret at offset 57 in a paragraph
    // starting at 50 gives column 7.
    return int(m_edit->GetSelStart() - m_edit->ParagraphStart(par));
}

void EditorPane::setCaret(int line, int column)
{
    selectInLine(line, column, 0);
}

void EditorPane::selectInLine(int line, int column, int length)
{
    const qint64 par
        = std::clamp<qint64>(line, 0, std::max<qint64>(m_edit->ParagraphCount() - 1, 0));
    const qint64 parLength = m_edit->GetParagraphText(par).size();
    const qint64 start = std::clamp<qint64>(column, 0, parLength);
    // A column of 20 on a 5-character line becomes 5. A length reaching past the line stops at its
    // end, and a negative length counts as 0.
    const qint64 end = std::clamp<qint64>(start + std::max(length, 0), start, parLength);
    m_edit->SetSelStart(m_edit->ParagraphStart(par) + start);
    // With nothing to select, only the caret moves; setCaret relies on this.
    if (end > start)
        m_edit->SetSelLength(end - start);
    m_edit->ScrollInView();
    m_edit->update();
}

QString EditorPane::selectedText() const
{
    return fromEditor(m_edit->GetSelText());
}

void EditorPane::insertText(const QString &text)
{
    // Text arrives with LF breaks and is converted, like appendLines, before it replaces the
    // selection.
    m_edit->SetSelText(toEditor(text));
    m_edit->update();
}

bool EditorPane::isReadOnly() const
{
    return m_edit->ReadOnly();
}

void EditorPane::setReadOnly(bool readOnly)
{
    m_edit->SetReadOnly(readOnly);
}

QColor EditorPane::color() const
{
    return m_edit->ToQColor(m_edit->Color());
}

void EditorPane::setColor(const QColor &color)
{
    m_edit->SetColor(toTColor(color));
}

void EditorPane::setEditorFont(const QFont &font, const QColor &textColor)
{
    m_edit->setFont(font);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, textColor);
    m_edit->setPalette(palette);
    if (m_gutter) {
        // The numbers a little smaller than the text, so they fit the editor's lines.
        QFont numbers = font;
        // pointSizeF is not positive when the font is sized in pixels; such a font is used
        // unchanged. A 10 pt font gives 9 pt numbers and a 6.5 pt font gives 6 pt numbers.
        if (numbers.pointSizeF() > 0)
            numbers.setPointSizeF(qMax(6.0, numbers.pointSizeF() - 1));
        m_gutter->setFont(numbers);
        // The width depends on the numbers' font, so it is worked out again for each new font.
        m_gutter->SetBaseWidth(
            qMax(30, QFontMetrics(numbers).horizontalAdvance(QStringLiteral("00000")) + 4));
        m_gutter->update();
    }
}

bool EditorPane::autoIndent() const
{
    return m_edit->Options().testFlag(cmoAutoIndent);
}

void EditorPane::setAutoIndent(bool on)
{
    TCodeMemoOptions options = m_edit->Options();
    options.setFlag(cmoAutoIndent, on);
    // Back-indent follows auto-indent, so the getter can test just one flag.
    options.setFlag(cmoBackIndent, on);
    m_edit->SetOptions(options);
}

bool EditorPane::isUndoAvailable() const
{
    return m_edit->CanUndo();
}

bool EditorPane::isRedoAvailable() const
{
    return m_edit->CanRedo();
}

bool EditorPane::isModified() const
{
    return m_edit->Modified();
}

void EditorPane::setModified(bool modified)
{
    m_edit->SetModified(modified);
}

void EditorPane::undo()
{
    m_edit->Undo();
    m_edit->update();
    notifyUndoState();
}

void EditorPane::redo()
{
    m_edit->Redo();
    m_edit->update();
    notifyUndoState();
}

void EditorPane::cut()
{
    m_edit->CutToClipboard();
}

void EditorPane::copy()
{
    m_edit->CopyToClipboard();
}

void EditorPane::paste()
{
    m_edit->PasteFromClipboard();
}

void EditorPane::selectAll()
{
    m_edit->SelectAll();
    m_edit->update();
}

void EditorPane::showFind()
{
    m_edit->ShowFind();
}

void EditorPane::showReplace()
{
    // A read-only pane gets find but no replace.
    if (!m_edit->ReadOnly())
        m_edit->ShowReplace();
}

void EditorPane::gotoLine()
{
    m_edit->GotoLine();
}

void EditorPane::indentSelection()
{
    // Indenting and unindenting both work on a prefix of exactly one blank per line.
    m_edit->AddLinePrefix(QStringLiteral(" "));
}

void EditorPane::unindentSelection()
{
    m_edit->RemoveLinePrefix(QStringLiteral(" "));
}

void EditorPane::commentSelection()
{
    if (m_sql)
        m_sql->CommentSelection();
}

void EditorPane::uncommentSelection()
{
    if (m_sql)
        m_sql->UncommentSelection();
}

QWidget *EditorPane::control() const
{
    return m_edit;
}

QWidget *EditorPane::dropTarget() const
{
    // Drops land on the editor's viewport rather than on the control itself.
    return m_edit->viewport();
}

} // namespace qd
