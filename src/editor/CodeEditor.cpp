// The file editor: creation, events, go to line, line prefixes and column-block typing.
#include "editor/CodeEditor.h"

#include "editor/CodeMemoViews.h"
#include "editor/TextCommands.h"

#include <QKeyEvent>

namespace qd {

// Asking for the default options plus cmoNoDefaultPopup and cmoAutoLineBreak keeps whatever else
// the base control set, rather than replacing it.
TCodeEditor::TCodeEditor(QWidget *parent)
    : TCodeMemo(parent)
{
    // Owners supply their own context menu. Files keep the line breaks they were read with;
    // a new document gets the platform's.
    SetOptions(Options() | cmoNoDefaultPopup | cmoAutoLineBreak);
    SetLineBreak(pbLF);
}

TCodeEditor::~TCodeEditor()
{
    // m_find and m_replace are QPointers, so data() is null once a dialog was destroyed elsewhere,
    // and deleting null does nothing; a dialog still alive is deleted with the editor.
    delete m_find.data();
    delete m_replace.data();
}

void TCodeEditor::DoAfterOpen(bool success)
{
    // Each DoAfter method calls its handler only when one is assigned, so an owner that set none
    // costs nothing; subclasses may override these to react before or instead of the handler.
    if (AfterOpen)
        AfterOpen(this, success);
}

void TCodeEditor::DoAfterSave(bool success)
{
    if (AfterSave)
        AfterSave(this, success);
}

void TCodeEditor::DoAfterSaveAs(bool success)
{
    if (AfterSaveAs)
        AfterSaveAs(this, success);
}

void TCodeEditor::DoAfterClose(bool success)
{
    if (AfterClose)
        AfterClose(this, success);
}

// --- go to line

void TCodeEditor::GotoLine()
{
    QString answer;
    // A cancelled input box returns without a message or a move; any answer, even empty, goes to
    // GotoPosition for checking.
    if (!EditorInputQuery(Dialogs, this, QStringLiteral("Goto Line"),
            QStringLiteral("Enter Line, Line:Col, TOP, or BOTTOM"), answer))
        return;
    GotoPosition(answer);
}

namespace {

// A whole decimal number of at least one digit.
bool wholeNumber(const QString &text, qint64 &value)
{
    if (text.isEmpty())
        return false;
    // Only ASCII digits pass, so signs, blanks and other digit scripts are rejected; toLongLong
    // still fails on a number too big for qint64.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

} // namespace

bool TCodeEditor::GotoPosition(const QString &answerIn)
{
    // Blanks and control characters off both ends; a-z upper-cased.
    qsizetype from = 0;
    qsizetype to = answerIn.size();
    // Every code point below 33 counts as blank here, so tabs, line breaks and spaces around
    // "12:5" are trimmed alike before the upper-casing makes "top" and "Bot" match.
    while (from < to && answerIn.at(from).unicode() < 33)
        ++from;
    while (to > from && answerIn.at(to - 1).unicode() < 33)
        --to;
    QString answer = answerIn.mid(from, to - from);
    for (QChar &c : answer)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);

    qint64 line = 0;
    qint64 column = 0;
    bool valid = true;
    if (answer == QLatin1String("TOP")) {
        line = 0;
    } else if (answer == QLatin1String("BOTTOM") || answer == QLatin1String("BOT")) {
        if (m_gotoParagraphs) {
            line = ParagraphCount() - 1;
        } else {
            // Formatting every paragraph first makes LineCount include the wrapped display lines
            // of the whole text, not only those laid out so far.
            FormatRange(0, ParagraphCount() - 1);
            line = LineCount() - 1;
        }
    } else if (const qsizetype colon = answer.indexOf(u':'); colon >= 0) {
        valid = wholeNumber(answer.left(colon), line) && wholeNumber(answer.mid(colon + 1), column);
        --line;
        --column;
    } else {
        valid = wholeNumber(answer, line);
        --line;
    }
    if (!valid) {
        EditorMessage(Dialogs, this,
            answer
                + QStringLiteral(
                    " is not a valid position.  You must enter numbers, TOP, or BOTTOM."),
            true);
        return false;
    }
    line = qMax<qint64>(0, line);
    if (m_gotoParagraphs) {
        const qint64 par = qMin(line, ParagraphCount() - 1);
        const qint64 length = Paragraphs().At(par)->Length;
        // The column is bounded by the paragraph's length, so "3:999" ends at the end of paragraph
        // 2 (zero-based) instead of running into the next one.
        SetSelStart(ParagraphStart(par) + qBound<qint64>(0, column, length));
        ScrollInView();
        viewport()->update();
        return true;
    }
    // Display lines are laid out only up to the target before the line is clamped to the last
    // existing one, so a large number lands on the last line formatted.
    FormatUpToLine(line);
    SetCaretLine(qMin(line, LineCount() - 1));
    SetCaretColumn(qMax<qint64>(0, column));
    ScrollInView();
    viewport()->update();
    return true;
}

// --- line prefixes

QString TCodeEditor::selectWholeLines()
{
    const qint64 lower = SelStartNav().Position();
    const qint64 upper = SelEndNav().Position();
    const qint64 firstPar = SelStartNav().ParIndex();
    qint64 lastPar = SelEndNav().ParIndex();
    // A selection that ends at the very start of a line does not take that line.
    if (upper > lower && lastPar > firstPar && SelEndNav().ParOffset() == 0)
        --lastPar;
    const qint64 start = ParagraphStart(firstPar);
    const qint64 end = ParagraphStart(lastPar) + Paragraphs().At(lastPar)->Length;
    SetSelStart(start);
    SetSelLength(end - start);
    // The range runs from the first paragraph's start to the last paragraph's end, without the
    // last paragraph's line break.
    return GetTextRange(start, end);
}

void TCodeEditor::replaceLines(const QString &text)
{
    const qint64 start = SelStartNav().Position();
    // The new text is selected afterwards, so repeating the command acts on the same lines.
    ReplaceSel(text);
    SetSelStart(start);
    SetSelLength(qint64(text.size()));
    ScrollInView();
    viewport()->update();
}

void TCodeEditor::AddLinePrefix(const QString &prefix)
{
    if (ReadOnly() || prefix.isEmpty())
        return;
    QString text = selectWholeLines();
    // The prefix goes after every CRLF inside the range and in front of its start, so each
    // selected line gets it once.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r\n") + prefix);
    replaceLines(prefix + text);
}

void TCodeEditor::RemoveLinePrefix(const QString &prefix)
{
    if (ReadOnly() || prefix.isEmpty())
        return;
    QStringList lines = selectWholeLines().split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        if (line.startsWith(prefix))
            line.remove(0, prefix.size());
    replaceLines(lines.join(QStringLiteral("\r\n")));
}

void TCodeEditor::MoveCaretToPoint(int x, int y)
{
    const int lineHeight = LineHeight() > 0 ? LineHeight() : LineHeightPx();
    const qint64 line = qMin(TopLine() + qMax(0, y) / qMax(1, lineHeight), LineCount() - 1);
    FormatUpToLine(line);
    TCodeNavigator nav(this);
    nav.SetLine(line);
    const qint64 par = nav.ParIndex();
    const qint64 lineInPar = nav.LineInPar();
    const TLineRecord *record = nav.LinesView().Line(qint32(lineInPar));
    qint64 length = record->EndOffset - record->StartOffset;
    // On a paragraph's non-final display line that is not empty, the caret is kept one offset
    // short of that line's end offset.
    if (lineInPar < nav.ParRecord()->LineCount - 1 && length > 0)
        --length;
    const qint64 column = qBound<qint64>(0, XToColumn(par, x, lineInPar), length);
    SetSelStart(ParagraphStart(par) + record->StartOffset + column);
    viewport()->update();
}

// --- column blocks

bool TCodeEditor::typeIntoColumnBlock(QKeyEvent *event)
{
    const QString text = event->text();
    const bool pair
        = text.size() == 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    // Only one printable character (or a surrogate pair) without Ctrl or Alt is typed into the
    // block; anything else goes to the base handling.
    if ((text.size() != 1 && !pair) || text.at(0).unicode() < 32 || text.at(0).unicode() == 127
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The block's clearing and the typing on every line are one step to undo.
    TUndoGroup group(*this);
    const ColumnRect block = GetColumnSelRect();
    const qint64 top = SelStartNav().ParIndex();
    const qint64 bottom = SelEndNav().ParIndex();
    // Overwrite replaces the block's content; insert mode types in front of it.
    if (Overwrite())
        ClearSelection();
    QStringList column;
    for (qint64 par = top; par <= bottom; ++par)
        column.append(text);
    SetSelStart(ParagraphStart(top));
    PasteColumnAt(*this, block.Left, column.join(QStringLiteral("\r\n")));
    // With Left 3 and Right 6, insert mode leaves columns 4 to 7 selected, the block shifted by
    // the typed character; overwrite leaves the empty block 4 to 4.
    const qint64 right = Overwrite() ? block.Left : block.Right;
    SetColumnSelection(block.Left + 1, top, right + 1, bottom);
    ScrollInView();
    viewport()->update();
    return true;
}

bool TCodeEditor::backspaceInColumnBlock()
{
    const ColumnRect block = GetColumnSelRect();
    const qint64 top = SelStartNav().ParIndex();
    const qint64 bottom = SelEndNav().ParIndex();
    // The block's own width in front of it goes, one column for an empty block.
    const qint64 step = qMax<qint64>(1, block.Right - block.Left);
    // With Left 5 and Right 8 the step is 3, so columns 2 to 5 are removed and 2 to 5 selected. If
    // the step would pass column 0, nothing is removed and the caret goes to the start of the
    // block's last paragraph.
    if (block.Left - step < 0) {
        SetSelStart(ParagraphStart(SelEndNav().ParIndex()));
        viewport()->update();
        return true;
    }
    SetColumnSelection(block.Left - step, top, block.Left, bottom);
    ClearSelection();
    SetColumnSelection(block.Left - step, top, block.Right - step, bottom);
    ScrollInView();
    viewport()->update();
    return true;
}

void TCodeEditor::keyPressEvent(QKeyEvent *event)
{
    // The block commands run only on an editable text with no update under way; Backspace only
    // without modifiers, and a key they refuse falls through to the base handler.
    if (ColumnSelection() && !ReadOnly() && !DisplayOnly() && UpdateCount() == 0) {
        const bool done = event->key() == Qt::Key_Backspace
            ? event->modifiers() == Qt::NoModifier && backspaceInColumnBlock()
            : typeIntoColumnBlock(event);
        if (done) {
            event->accept();
            return;
        }
    }
    TCodeMemo::keyPressEvent(event);
}

} // namespace qd
