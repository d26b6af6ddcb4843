// Keyboard input of the editor, and the widget's event handlers that hand input to CodeMemoInput.
#include "editor/CodeMemoInput.h"

#include "editor/ConsistencyCheck.h"
#include "editor/StyleCodes.h"
#include "editor/TextCommands.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace qd {

// --- the widget's side

void TCodeMemo::InputDeleter::operator()(CodeMemoInput *input) const
{
    // Custom deleter for m_input; it is defined here, where CodeMemoInput is a complete type, so
    // the delete runs the full destructor.
    delete input;
}

// Creates the input handler lazily, so the first key or input-method event builds it. Every
// handler below reaches it only through this call, never through m_input directly.
CodeMemoInput &TCodeMemo::Input()
{
    if (!m_input)
        m_input.reset(new CodeMemoInput(*this));
    return *m_input;
}

void TCodeMemo::keyPressEvent(QKeyEvent *event)
{
    Input().keyPress(event);
}
void TCodeMemo::keyReleaseEvent(QKeyEvent *event)
{
    Input().keyRelease(event);
}
void TCodeMemo::inputMethodEvent(QInputMethodEvent *event)
{
    Input().inputMethod(event);
}

QVariant TCodeMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The query is const, but caretRect, Caret and GetParagraphText are called on a non-const
    // object, hence the cast.
    auto *self = const_cast<TCodeMemo *>(this);
    switch (query) {
    case Qt::ImEnabled:
        return !m_displayOnly && !m_readOnly;
    case Qt::ImCursorRectangle:
        // caretRect is in viewport coordinates; adding the viewport's offset inside the widget
        // gives the widget coordinates the input method expects.
        return QRectF(self->caretRect().translated(viewport()->pos()));
    case Qt::ImSurroundingText:
        // The surrounding text is only the caret's paragraph, so ImCursorPosition and
        // ImAnchorPosition are offsets inside that paragraph.
        return self->GetParagraphText(self->Caret().ParIndex());
    case Qt::ImCursorPosition:
        return int(self->Caret().ParOffset());
    case Qt::ImAnchorPosition: {
        // The anchor is whichever selection end is not the caret. If it lies in another paragraph,
        // its offset would not index the surrounding text. The caret offset is reported instead,
        // which reads as no selection. Example: anchor at paragraph 2 offset 5, caret at paragraph
        // 4 offset 3 gives 3.
        TCodeNavigator &other
            = &self->Caret() == &self->SelStartNav() ? self->SelEndNav() : self->SelStartNav();
        if (other.ParIndex() != self->Caret().ParIndex())
            return int(self->Caret().ParOffset());
        return int(other.ParOffset());
    }
    case Qt::ImCurrentSelection:
        // A column block is not one run of text, so no current selection is reported for it.
        return self->ColumnSelection() ? QString() : self->CodeDocument::GetSelText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

bool TCodeMemo::focusNextPrevChild(bool next)
{
    // Tab is the editor's own key while it wants tabs.
    if (m_wantTabs && !m_displayOnly)
        return false;
    // Returning false keeps focus here, so Tab reaches keyPressEvent instead of moving focus.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- CodeMemoInput

CodeMemoInput::CodeMemoInput(TCodeMemo &memo)
    : m(memo)
{
    // A repeating timer: each timeout runs one autoScrollStep until something stops it. The memo
    // is the connection's context object, so the connection ends with the widget.
    m_autoScroll.setSingleShot(false);
    QObject::connect(&m_autoScroll, &QTimer::timeout, &memo, [this] { autoScrollStep(); });
}

CodeMemoInput::~CodeMemoInput() = default;

void CodeMemoInput::showError(const std::exception &error)
{
    // open() shows the box without blocking the event loop. WA_DeleteOnClose frees it once it is
    // dismissed.
    auto *box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(),
        QString::fromUtf8(error.what()), QMessageBox::Ok, &m);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CodeMemoInput::LineSpan CodeMemoInput::span(qint64 line)
{
    // Formatting comes first so LineCount covers the requested line. A negative line is formatted
    // as 0.
    m.FormatUpToLine(qMax<qint64>(0, line));
    // Out-of-range lines snap to the nearest real one: -3 becomes 0, and a line past the end
    // becomes LineCount - 1.
    line = boundI64(0, line, m.LineCount() - 1);
    LineSpan s;
    TParagraphsList &pars = m.Paragraphs();
    s.Par = pars.ParagraphOfLine(line);
    s.LineInPar = line - pars.FirstLine(s.Par);
    TLinesList view(&pars, s.Par);
    // A second clamp keeps LineInPar within the paragraph's own display lines before Line() is
    // read.
    s.LineInPar = boundI64(0, s.LineInPar, view.Count() - 1);
    const TLineRecord *record = view.Line(s.LineInPar);
    s.Start = pars.StartPos(s.Par) + record->StartOffset;
    s.Length = record->EndOffset - record->StartOffset;
    // LastOfPar tells callers whether this display line ends its paragraph. Callers treat the end
    // of a wrapped, non-last line as belonging to the next line.
    s.LastOfPar = s.LineInPar == view.Count() - 1;
    return s;
}

qint64 CodeMemoInput::lineAt(int y)
{
    const int lh = m.LineHeightPx();
    qint64 relative = m.YToLine(y);
    // Above the viewport, the line is counted by rounding away from zero, so any point above the
    // top maps to a line above it. With lh 16, y = -1 gives -1 and y = -17 gives -(17 + 15) / 16 =
    // -2.
    if (y < 0 && lh > 0)
        relative = -((-y + lh - 1) / lh);
    const qint64 line = m.TopLine() + relative;
    m.FormatUpToLine(qMax<qint64>(0, line));
    // The result is always an existing display line, from 0 to LineCount - 1.
    return boundI64(0, line, m.LineCount() - 1);
}

qint64 CodeMemoInput::positionAt(QPoint point, bool beyondEnd)
{
    const int lh = m.LineHeightPx();
    // A point above the viewport, or a zero line height, counts as the line before TopLine. That
    // value only feeds the beyondEnd test below.
    const qint64 relative = point.y() < 0 || lh < 1 ? -1 : m.YToLine(point.y());
    const qint64 line = m.TopLine() + relative;
    m.FormatUpToLine(qMax<qint64>(0, line));
    // With beyondEnd, a point below the last line maps to the text's end rather than into the last
    // line.
    if (beyondEnd && line >= m.LineCount())
        return m.TextLength();
    const LineSpan s = span(lineAt(point.y()));
    const qint64 column = m.XToColumn(s.Par, point.x(), s.LineInPar);
    // The column is clamped to the display line's length, so a point right of the text lands at
    // the line's end.
    return s.Start + qBound<qint64>(0, column, s.Length);
}

// --- keys

void CodeMemoInput::keyPress(QKeyEvent *event)
{
    if (m.OnKeyDown) {
        bool handled = false;
        // OnKeyDown runs before any other step; setting handled consumes the key entirely.
        m.OnKeyDown(&m, event, handled);
        if (handled) {
            event->accept();
            return;
        }
    }
    QString text = event->text();
    bool replaced = false; // the handler gave other text: that is typed, whatever the key was
    if (m.OnKeyPress && !text.isEmpty()) {
        const QString given = text;
        // OnKeyPress may rewrite the text. Empty text swallows the key; changed text is typed as
        // given, skipping hotkeys, navigation and the Alt/Meta check below.
        m.OnKeyPress(&m, text);
        if (text.isEmpty()) {
            event->accept();
            return;
        }
        replaced = text != given;
    }
    // While updates are held (UpdateCount > 0), keys are accepted and do nothing.
    if (m.UpdateCount() > 0) {
        event->accept();
        return;
    }
    if (m_draggingText) {
        // Ctrl shows that the drop will copy.
        if (event->key() == Qt::Key_Control && !m_dragOutside)
            m.viewport()->setCursor(Qt::DragCopyCursor);
        event->accept();
        return;
    }
    if (m.DisplayOnly()) {
        // A display-only editor uses only scrolling keys. Other keys are ignored so they propagate
        // to the parent.
        if (!displayOnlyKey(event))
            event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    // Hotkeys need Ctrl without Alt, a writable editor and EnableHotKeys. They run before
    // navigationKey and editingKey, so Ctrl+B and the others never reach those.
    if (!replaced && ctrl && !alt && !m.ReadOnly() && m.EnableHotKeys() && hotKey(event)) {
        afterKey();
        return;
    }
    if (!replaced && (navigationKey(event) || editingKey(event))) {
        afterKey();
        return;
    }
    // Printable text and the remaining Ctrl keys (key-press).
    const int key = event->key();
    // Ctrl+C and Ctrl+A work read-only, Ctrl+V and Ctrl+X only edit when writable, and Ctrl+E is
    // ignored when read-only.
    if (!replaced && ctrl && !alt) {
        switch (key) {
        case Qt::Key_C:
            m.CopyToClipboard();
            return;
        case Qt::Key_A:
            m.SelectAll();
            afterKey();
            return;
        case Qt::Key_V:
            if (!m.ReadOnly())
                m.PasteFromClipboard();
            afterKey();
            return;
        case Qt::Key_X:
            if (!m.ReadOnly())
                m.CutToClipboard();
            afterKey();
            return;
        case Qt::Key_E:
            // Repaint, then check that paragraphs and display lines agree; the first
            // disagreement is shown (a box that does not block the event loop).
            if (m.ReadOnly()) {
                event->ignore();
                return;
            }
            m.viewport()->repaint();
            // The check runs through guarded, so an error thrown by it is reported rather than
            // escaping the key handler.
            guarded([this] { CheckConsistency(m.Paragraphs(), m.Version()); });
            return;
        default:
            event->ignore();
            return;
        }
    }
    // Alt with a letter belongs to menus; it types nothing.
    if (text.isEmpty() || m.ReadOnly() || (!replaced && (alt || (mods & Qt::MetaModifier)))) {
        event->ignore();
        return;
    }
    // Control characters (below 32, and DEL) never get typed. A key whose text is one of them is
    // ignored so it can propagate.
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127) {
            event->ignore();
            return;
        }
    typeText(text);
    afterKey();
}

void CodeMemoInput::keyRelease(QKeyEvent *event)
{
    if (m.OnKeyUp)
        m.OnKeyUp(&m, event);
    // Marks that the next afterKey should skip its immediate repaint. afterKey clears the flag, so
    // only one repaint is skipped.
    m_repaintSkip = true;
    if (m_draggingText && event->key() == Qt::Key_Control)
        m.viewport()->setCursor(m_dragOutside ? Qt::ForbiddenCursor : Qt::DragMoveCursor);
    event->ignore();
}

bool CodeMemoInput::displayOnlyKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qint64 top = m.TopLine();
    const qint64 visible = m.VisibleLines();
    // last is the highest top line scrolling may reach. With 100 lines and 20 visible, that is 100
    // - 20 + 1 = 81.
    const qint64 last = qMax<qint64>(0, m.LineCount() - visible + 1);
    const int lh = m.LineHeightPx();
    const qint64 client = m.ClientWidth();
    const qint64 widest = m.WidestLine();
    // maxH is the widest horizontal offset: the widest line plus the right margin, less the client
    // width, never below 0.
    const qint64 maxH = qMax<qint64>(0, widest - client + m.RightMargin());
    switch (event->key()) {
    case Qt::Key_PageUp:
        // A page keeps one line of overlap: top 50 with 20 visible goes to 31. Ctrl jumps to the
        // first or last page.
        m.ScrollToLine(ctrl ? 0 : qMax<qint64>(0, top - visible + 1));
        break;
    case Qt::Key_PageDown:
        m.ScrollToLine(ctrl ? last : qMin(top + visible - 1, last));
        break;
    case Qt::Key_Up:
        // Up and Down scroll by one line through the pixel offset (line times line height) instead
        // of by line index.
        m.SetVerticalOffset(qMax<qint64>(0, top - 1) * lh);
        break;
    case Qt::Key_Down:
        m.SetVerticalOffset(qMin(top + 1, last) * lh);
        break;
    case Qt::Key_Home:
        m.SetHorizontalOffset(0);
        break;
    case Qt::Key_End:
        m.SetHorizontalOffset(maxH);
        break;
    case Qt::Key_Left:
        // Left and Right scroll by a fifth of the client width plus one pixel: a client 500 wide
        // steps 101.
        m.SetHorizontalOffset(qMax<qint64>(0, m.HorizontalOffset() - client / 5 - 1));
        break;
    case Qt::Key_Right:
        m.SetHorizontalOffset(qMin(m.HorizontalOffset() + client / 5 + 1, maxH));
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

// Returns true only when the key was used; keyPress then runs afterKey, and otherwise tries
// navigation and editing keys.
bool CodeMemoInput::hotKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_B:
        m.ToggleBold();
        return true;
    case Qt::Key_I:
        m.ToggleItalic();
        return true;
    case Qt::Key_U:
        m.ToggleUnderline();
        return true;
    case Qt::Key_H:
        m.ToggleHighlight();
        return true;
    case Qt::Key_F:
        m.ToggleAltFont();
        return true;
    case Qt::Key_P:
        // The page-break code is wrapped in two line breaks, so it stands on a paragraph of its
        // own.
        m.SetSelText(QStringLiteral("\r\n") + QChar(scPageBreak) + QStringLiteral("\r\n"));
        return true;
    case Qt::Key_T:
        // Ctrl+T inserts the editor's tab code, the same one Tab inserts.
        m.SetSelText(QString(QChar(scTab)));
        return true;
    case Qt::Key_Z:
        if (event->modifiers() & Qt::ShiftModifier)
            m.Redo();
        else
            m.Undo();
        return true;
    default:
        return false;
    }
}

qint64 CodeMemoInput::stepLeft(qint64 position) const
{
    // Style codes are passed over only when PassOverCodes and StaticFormat are both set.
    const bool codes = m.PassOverCodes() && m.StaticFormat();
    qint64 p = qMax<qint64>(0, position);
    // Style codes take no room: a run of them goes with the character before it.
    if (codes)
        while (p > 0 && IsStyleCode(m.CharAt(p - 1)))
            --p;
    const bool lineStart = p == 0 || m.CharAt(p - 1) == u'\n';
    // If passing over codes already reached a line start, the step stops there rather than also
    // crossing the line break.
    if (p < position && lineStart)
        return p;
    // CR LF is one step. In "ab\r\nc" a caret at 4 moves to 2.
    if (p >= 2 && m.CharAt(p - 1) == u'\n' && m.CharAt(p - 2) == u'\r')
        return p - 2;
    // A character of two UTF-16 units is one step.
    return qMax<qint64>(0, m.SplitsPair(p - 1) ? p - 2 : p - 1);
}

qint64 CodeMemoInput::stepRight(qint64 position) const
{
    // Mirrors stepLeft: codes are skipped first, CR LF is one step, and a surrogate pair is one
    // character.
    const qint64 length = m.TextLength();
    const bool codes = m.PassOverCodes() && m.StaticFormat();
    qint64 p = qMin(position, length);
    if (codes)
        while (p < length && IsStyleCode(m.CharAt(p)))
            ++p;
    if (p >= length)
        return length;
    if (m.CharAt(p) == u'\r')
        return p > position ? p : qMin(p + 2, length);
    return m.SplitsPair(p + 1) ? p + 2 : p + 1;
}

void CodeMemoInput::moveCaret(qint64 position, bool extend, bool keepDesiredX)
{
    // The desired x is read before the selection changes, so keepDesiredX can put it back
    // afterwards.
    const int desiredX = m.DesiredX();
    position = boundI64(0, position, m.TextLength());
    if (extend) {
        TCodeNavigator &caret = m.Caret();
        // The anchor is the selection end that is not the caret, or the caret itself when nothing
        // is selected.
        const qint64 anchor = m.SelLength() == 0
            ? caret.Position()
            : (&caret == &m.SelStartNav() ? m.SelEndNav().Position() : m.SelStartNav().Position());
        m.SetSelStart(position);
        // The length is signed and runs from the new position back to the anchor. With anchor 10,
        // moving to 4 gives start 4 and length 6; moving to 15 gives length -5.
        m.SetSelLength(anchor - position);
    } else {
        m.SetSelStart(position);
    }
    if (keepDesiredX)
        m.SetDesiredX(desiredX);
}

void CodeMemoInput::verticalMove(qint64 lines, bool extend, bool scrollFirst)
{
    // The caret's line and the target line must both be formatted before LineIndex and LineCount
    // can be trusted.
    m.EnsureFormattedAt(m.Caret().Position());
    const qint64 line = m.Caret().LineIndex();
    const qint64 target = line + lines;
    m.FormatUpToLine(qMax<qint64>(0, target));
    const qint64 clamped = boundI64(0, target, m.LineCount() - 1);
    if (scrollFirst) {
        const qint64 top = m.TopLine();
        // For page moves the view scrolls by the same count. It is capped at lastTop, but the cap
        // is never below the current top, so a downward page never pulls the view up.
        const qint64 lastTop = qMax<qint64>(0, m.LineCount() - m.VisibleLines() + 2);
        m.ScrollToLine(boundI64(0, top + lines, qMax(top, lastTop)));
    }
    const bool column = m.ColumnSelection();
    // A plain move drops any virtual column; extending or a column block keeps it.
    if (!extend && !column)
        m.SetVirtualColumn(0);
    m.UpdateCaret();
    const TCodeMemoOptions o = m.Options();
    // A new desired x is taken from the caret when none is set, and also in the extra-spaces mode
    // without cmoKeepColumnPos, where it is taken on every move.
    if (m.DesiredX() == CodeMemoCore::NoDesiredX
        || (!m.WordWrap() && (o & cmoPutExtraSpaces) && !(o & cmoKeepColumnPos)))
        m.SetDesiredX(m.CaretX());
    const int desiredX = m.DesiredX();
    const LineSpan s = span(clamped);
    qint64 column2 = m.XToColumn(s.Par, desiredX, s.LineInPar);
    // On a wrapped line that is not its paragraph's last, the end position is also the next line's
    // start. One character less keeps the caret on the target line.
    if (!s.LastOfPar && column2 >= s.Length && s.Length > 0)
        column2 = s.Length - 1;
    moveCaret(s.Start + qBound<qint64>(0, column2, s.Length), extend, true);
    if (column || (o & cmoKeepColumnPos)) {
        m.UpdateCaret();
        const bool atEnd = m.Caret().ParOffset() >= m.Caret().ParRecord()->Length
            || m.CharAt(m.Caret().Position()) == u'\t';
        // When the target line is too short, the gap to the desired x becomes virtual columns.
        // desiredX 120, caretX 80 and CharWidth 8 give 5.
        if (atEnd && desiredX > m.CaretX()) {
            m.SetVirtualColumn((desiredX - m.CaretX()) / m.CharWidth());
            m.UpdateCaret();
        }
    }
}

bool CodeMemoInput::navigationKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = event->key();
    const bool arrow
        = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Alt+arrow keys are used here only for column blocks; otherwise returning false lets keyPress
    // try them further.
    if (arrow && alt) {
        // Alt+Shift+arrows start or extend a column block; Alt alone acts only inside one.
        if (!m.ColumnSelection() && shift && (m.Options() & cmoBlockSelection) && !m.WordWrap()) {
            m.EnsureFormattedAt(m.Caret().Position());
            // A new block starts with anchor and moving corner both at the caret. Its column
            // counts tabs as their stop widths and adds the virtual column.
            m_columnAnchorPar = m_columnPar = m.Caret().ParIndex();
            const QString text = m.GetParagraphText(m_columnPar);
            m_columnAnchorCol = m_columnCol
                = ColumnOfCharIndex(text, m.Caret().ParOffset(), m.TabStops(), m.StaticFormat())
                + m.VirtualColumn();
        } else if (!m.ColumnSelection()) {
            return false;
        }
        columnKey(key);
        event->accept();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // A move ends a column block; the move starts from the caret.
        if (m.ColumnSelection())
            m.SetSelLength(0);
        break;
    default:
        return false;
    }
    const qint64 caret = m.Caret().Position();
    // With cmoDiscardTrailingSpaces, blanks and tabs at a paragraph's end stand for a virtual
    // column: the caret never stops among them, their start counts as the paragraph's end.
    const bool discard = m.Options() & cmoDiscardTrailingSpaces;
    switch (key) {
    case Qt::Key_Left:
        if (ctrl) {
            moveCaret(PreviousWordStart(m, caret, [this](char16_t c) { return m.IsSeparator(c); }),
                shift);
        } else if (m.VirtualColumn() > 0) {
            m.SetVirtualColumn(m.VirtualColumn() - 1);
            m.SetDesiredX(CodeMemoCore::NoDesiredX);
            m.UpdateCaret();
        } else if (discard && caret > trailingBlanksStart(m.Caret().ParIndex())) {
            moveCaret(trailingBlanksStart(m.Caret().ParIndex()), shift);
        } else if (discard && m.Caret().ParOffset() == 0 && m.Caret().ParIndex() > 0) {
            moveCaret(trailingBlanksStart(m.Caret().ParIndex() - 1), shift);
        } else {
            moveCaret(stepLeft(caret), shift);
        }
        break;
    case Qt::Key_Right: {
        const TCodeMemoOptions o = m.Options();
        const qint64 par = m.Caret().ParIndex();
        // Under cmoDiscardTrailingSpaces, any position at or past the trailing blanks counts as
        // the paragraph's end.
        const bool atEnd = m.CharAt(caret) == u'\r' || caret >= m.TextLength()
            || (discard && caret >= trailingBlanksStart(par));
        if (ctrl) {
            moveCaret(
                NextWordStart(m, caret, [this](char16_t c) { return m.IsSeparator(c); }), shift);
        } else if (atEnd && (o & cmoKeepColumnPos) && !(o & cmoWrapCaret) && !m.WordWrap()) {
            if (discard && caret != trailingBlanksStart(par))
                moveCaret(trailingBlanksStart(par), shift, true);
            m.SetVirtualColumn(m.VirtualColumn() + 1);
            m.SetDesiredX(CodeMemoCore::NoDesiredX);
            m.UpdateCaret();
        } else if (atEnd && discard) {
            // Over the trailing blanks and the line break at once.
            moveCaret(
                par + 1 < m.ParagraphCount() ? m.ParagraphStart(par + 1) : m.TextLength(), shift);
        } else {
            moveCaret(stepRight(caret), shift);
        }
        break;
    }
    case Qt::Key_Up:
        verticalMove(-1, shift, false);
        break;
    case Qt::Key_Down:
        verticalMove(1, shift, false);
        break;
    case Qt::Key_PageUp:
        // A page is one line less than the visible count, but at least 1. With Ctrl the caret
        // moves without scrolling the view first.
        verticalMove(-qMax(1, m.VisibleLines() - 1), shift, !ctrl);
        break;
    case Qt::Key_PageDown:
        verticalMove(qMax(1, m.VisibleLines() - 1), shift, !ctrl);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            moveCaret(0, shift);
        } else {
            m.EnsureFormattedAt(caret);
            // Home goes to the start of the display line, not of the paragraph.
            moveCaret(span(m.Caret().LineIndex()).Start, shift);
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            moveCaret(m.TextLength(), shift);
            // A file still arriving: the end is where the rest of it will end.
            if (m.Loading())
                m.FollowEndWhileLoading(m.SelLength() == 0 ? -1 : m.GetSelStart() + m.SelLength());
        } else {
            m.EnsureFormattedAt(caret);
            const LineSpan s = span(m.Caret().LineIndex());
            // On a wrapped, non-last display line, End stops one character short, so the caret
            // stays on this line; see verticalMove.
            const qint64 length = !s.LastOfPar && s.Length > 0 ? s.Length - 1 : s.Length;
            moveCaret(s.Start + length, shift);
        }
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

qint64 CodeMemoInput::trailingBlanksStart(qint64 par) const
{
    // Returns the absolute position where the trailing spaces and tabs of the paragraph begin.
    // That is the paragraph's end when there are none, and its start when it is all blanks.
    const TParagraph *p = m.Paragraphs().At(par);
    qint64 offset = p->Length;
    while (offset > 0 && (p->Text[offset - 1] == u' ' || p->Text[offset - 1] == u'\t'))
        --offset;
    return m.Paragraphs().StartPos(par) + offset;
}

void CodeMemoInput::columnKey(int key)
{
    // Only the moving corner changes; the anchor stays put. The column has no upper bound, while
    // the paragraph stays within 0 to ParagraphCount - 1.
    switch (key) {
    case Qt::Key_Left:
        m_columnCol = qMax<qint64>(0, m_columnCol - 1);
        break;
    case Qt::Key_Right:
        ++m_columnCol;
        break;
    case Qt::Key_Up:
        m_columnPar = qMax<qint64>(0, m_columnPar - 1);
        break;
    case Qt::Key_Down:
        m_columnPar = qMin(m.ParagraphCount() - 1, m_columnPar + 1);
        break;
    default:
        break;
    }
    m.SetColumnSelection(m_columnAnchorCol, m_columnAnchorPar, m_columnCol, m_columnPar);
}

bool CodeMemoInput::editingKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool readOnly = m.ReadOnly();
    switch (event->key()) {
    case Qt::Key_Backspace:
        // In a read-only editor the editing keys are still accepted, so they do nothing and do not
        // propagate.
        if (!readOnly)
            backspace(ctrl);
        break;
    case Qt::Key_Delete:
        if (readOnly)
            break;
        // Shift+Delete cuts a selection. Without one it calls backspace, as written.
        if (shift && !ctrl) {
            if (m.SelLength() != 0)
                m.CutToClipboard();
            else
                backspace(false);
        } else if (ctrl) {
            // The span is taken from the caret's line before either selection end is formatted.
            const LineSpan s = span(m.Caret().LineIndex());
            m.EnsureFormattedAt(m.SelStartNav().Position());
            m.EnsureFormattedAt(m.SelEndNav().Position());
            // Only when both selection ends are on one display line: the range from the selection
            // start to that line's end goes to ClearSelection, the call Backspace and Delete use
            // on a selection.
            if (m.SelStartNav().LineIndex() == m.SelEndNav().LineIndex()) {
                const qint64 end = s.Start + s.Length;
                const qint64 from = m.SelStartNav().Position();
                m.SetSelStart(from);
                m.SetSelLength(qMax<qint64>(0, end - from));
                m.ClearSelection();
            }
        } else {
            deleteForward();
        }
        break;
    case Qt::Key_Insert:
        // Returning false lets Alt+Insert fall through to keyPress's later steps.
        if (alt)
            return false;
        if (shift) {
            if (!readOnly)
                m.PasteFromClipboard();
        } else if (ctrl) {
            m.CopyToClipboard();
        } else if (m.Options() & cmoInsertKeyActive) {
            m.SetOverwrite(!m.Overwrite());
            // OnStyleChange is told about the insert/overwrite change.
            if (m.OnStyleChange)
                m.OnStyleChange(&m);
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (alt)
            return false;
        // Tab and Backtab both insert the tab code; Backtab does not remove indentation.
        if (!readOnly)
            m.SetSelText(QString(QChar(scTab)));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!readOnly)
            enter();
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

void CodeMemoInput::typeText(const QString &text)
{
    if (m.ReadOnly())
        return;
    const qint64 caret = m.Caret().Position();
    const bool atParEnd = m.CharAt(caret) == u'\r' || caret >= m.TextLength();
    const TCodeMemoOptions o = m.Options();
    // With trailing blanks discarded and the column kept, a space at the paragraph's end inserts
    // nothing and only adds a virtual column.
    if (text == QStringLiteral(" ") && m.SelLength() == 0 && atParEnd
        && (o & cmoDiscardTrailingSpaces) && (o & cmoKeepColumnPos)) {
        m.SetVirtualColumn(m.VirtualColumn() + 1);
        m.UpdateCaret();
        return;
    }
    if (m.Overwrite() && m.SelLength() == 0 && !atParEnd) {
        // The typed character replaces the one after the caret.
        // As many characters as were typed (a pair of UTF-16 units is one of them).
        const int desiredX = m.DesiredX();
        // parEnd is the absolute end of the caret's paragraph, so overwriting never eats its line
        // break.
        const qint64 parEnd
            = m.Caret().Position() + (m.Caret().ParRecord()->Length - m.Caret().ParOffset());
        qint64 end = caret;
        // Typed characters are counted as characters, not units. Each one consumes one character
        // of the text, a surrogate pair counting as one. Typing "ab" before "xyz" selects "xy".
        for (qsizetype i = 0; i < text.size() && end < parEnd; ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate())
                ++i;
            end = m.SplitsPair(end + 1) ? end + 2 : end + 1;
        }
        // The selection then holds the characters to replace; SetSelText below replaces it. The
        // desired x is put back after the change.
        m.SetSelLength(qMin(end, parEnd) - caret);
        m.SetDesiredX(desiredX);
    }
    m.SetSelText(text);
}

QString CodeMemoInput::indentationForEnter()
{
    m.EnsureFormattedAt(m.Caret().Position());
    const qint64 caretColumn = m.Caret().Column();
    // Scans back from the caret's display line to the nearest non-empty one. A line made only of
    // blanks counts and gives its blanks.
    for (qint64 line = m.Caret().LineIndex(); line >= 0; --line) {
        const QString text = m.GetLineText(line);
        if (text.isEmpty())
            continue;
        qint64 n = 0;
        while (n < text.size() && (text.at(n) == u' ' || text.at(n) == u'\t'))
            ++n;
        // The indent is cut to the caret's column: for "    foo" with the caret at column 2, the
        // result is two spaces.
        return text.left(qMin(n, caretColumn));
    }
    return QString();
}

void CodeMemoInput::enter()
{
    const TCodeMemoOptions o = m.Options();
    // In overwrite mode Enter does not split the line. It moves to the next display line's start,
    // and only on the very last line appends a CR LF at the text's end.
    if (m.Overwrite() && m.SelLength() == 0) {
        m.EnsureFormattedAt(m.Caret().Position());
        const qint64 line = m.Caret().LineIndex();
        if (line + 1 >= m.LineCount() && m.AllFormatted()) {
            m.SetSelStart(m.TextLength());
            m.SetSelText(QStringLiteral("\r\n"));
        } else {
            m.SetSelStart(span(line + 1).Start);
        }
        return;
    }
    QString indent;
    const bool autoIndent = (o & cmoAutoIndent) && m.SelLength() == 0;
    if (autoIndent)
        indent = indentationForEnter();
    const qint64 caret = m.Caret().Position();
    const bool atParEnd = m.CharAt(caret) == u'\r' || caret >= m.TextLength();
    // With trailing blanks discarded, the indent is not inserted as text. The new line gets a
    // virtual column of the same width instead.
    if (autoIndent && (o & cmoDiscardTrailingSpaces) && atParEnd) {
        m.SetSelText(QStringLiteral("\r\n"));
        qint64 columns = 0;
        for (QChar c : indent)
            columns = c == u'\t' && m.TabStops() > 0 ? (columns / m.TabStops() + 1) * m.TabStops()
                                                     : columns + 1;
        m.SetVirtualColumn(columns);
        m.UpdateCaret();
        return;
    }
    m.SetSelText(QStringLiteral("\r\n") + indent);
}

void CodeMemoInput::backspace(bool word)
{
    // A selection is cleared as a whole, and a virtual column is used up before any text is
    // removed.
    if (m.SelLength() != 0) {
        m.ClearSelection();
        return;
    }
    if (m.VirtualColumn() > 0) {
        m.SetVirtualColumn(m.VirtualColumn() - 1);
        m.UpdateCaret();
        return;
    }
    const qint64 caret = m.Caret().Position();
    if (caret == 0)
        return;
    qint64 from;
    if (word) {
        from = PreviousWordStart(m, caret, [this](char16_t c) { return m.IsSeparator(c); });
    } else {
        // Style codes take no room: the character is the one before them.
        qint64 p = caret;
        if (m.StaticFormat())
            while (p > 0 && IsStyleCode(m.CharAt(p - 1)))
                --p;
        if (p == 0)
            return;
        // CR LF goes in one step. The range ends at the caret, so style codes skipped above are
        // removed too.
        if (m.CharAt(p - 1) == u'\n' && p >= 2 && m.CharAt(p - 2) == u'\r') {
            removeRange(p - 2, caret);
            return;
        }
        from = m.SplitsPair(p - 1) ? p - 2 : p - 1;
        const QString par = m.GetParagraphText(m.Caret().ParIndex());
        const qint64 offset = m.Caret().ParOffset();
        // Back-indent: at the line's indentation, back to the indentation of the nearest earlier
        // line that is less indented.
        qint64 lead = 0;
        while (lead < par.size() && (par.at(lead) == u' ' || par.at(lead) == u'\t'))
            ++lead;
        // Back-indent only applies when the caret sits exactly at the end of the leading blanks,
        // and not at the line's start.
        if ((m.Options() & cmoBackIndent) && offset > 0 && offset == lead) {
            const auto columnsOf = [this](const QString &text, qint64 count) {
                qint64 col = 0;
                for (qint64 i = 0; i < count; ++i)
                    col = text.at(i) == u'\t' && m.TabStops() > 0
                        ? (col / m.TabStops() + 1) * m.TabStops()
                        : col + 1;
                return col;
            };
            const qint64 here = columnsOf(par, lead);
            qint64 target = 0;
            for (qint64 p = m.Caret().ParIndex() - 1; p >= 0; --p) {
                const QString t = m.GetParagraphText(p);
                qint64 l = 0;
                while (l < t.size() && (t.at(l) == u' ' || t.at(l) == u'\t'))
                    ++l;
                if (l == t.size())
                    continue; // blank lines do not count
                const qint64 cols = columnsOf(t, l);
                // The target is the indentation of the nearest earlier non-blank paragraph
                // indented less than this one, or 0 when there is none.
                if (cols < here) {
                    target = cols;
                    break;
                }
            }
            qint64 keep = 0;
            // keep counts the leading characters that fit within the target. With "\tx", TabStops
            // 4 and target 2, none fit, so the tab is removed and 2 spaces are padded in. With
            // "\t\tx" and target 4, one tab stays and the pad is 0.
            while (keep < lead && columnsOf(par, keep + 1) <= target)
                ++keep;
            from = caret - (offset - keep);
            const qint64 pad = target - columnsOf(par, keep);
            m.SetSelStart(caret);
            // A negative length selects back from the caret to from; the padding then replaces
            // that range.
            m.SetSelLength(from - caret);
            m.SetSelText(QString(qMax<qint64>(0, pad), QChar(u' ')));
            return;
        }
        // Style codes just before the character go with it.
        if (m.StaticFormat())
            while (from > 0 && IsStyleCode(m.CharAt(from - 1)))
                --from;
    }
    removeRange(from, caret);
}

void CodeMemoInput::removeRange(qint64 from, qint64 to)
{
    m.SetSelStart(to);
    // The selection runs backward from to to from, and is then replaced by nothing.
    m.SetSelLength(from - to);
    // Codes that would restore the style of the rest of the paragraph are useless when nothing
    // follows; left in, they would stand in the way of the next Backspace.
    const bool atParEnd = to >= m.TextLength() || m.CharAt(to) == u'\r';
    // rfNoStyleRestore is passed only when the range ends at the paragraph's end or at the text's
    // end.
    m.ReplaceSel(QString(), atParEnd ? CodeDocument::rfNoStyleRestore : 0);
}

void CodeMemoInput::deleteForward()
{
    if (m.SelLength() != 0) {
        m.ClearSelection();
        return;
    }
    const qint64 caret = m.Caret().Position();
    const qint64 length = m.TextLength();
    if (caret >= length)
        return;
    qint64 p = caret;
    // Codes ahead of the caret are passed over to find the character to delete; they go too, since
    // the range starts at the caret.
    if (m.StaticFormat())
        while (p < length && IsStyleCode(m.CharAt(p)))
            ++p;
    if (p >= length)
        return;
    // CR LF is removed as one character, clamped to the text's end, and a surrogate pair as one.
    qint64 to = m.CharAt(p) == u'\r' ? qMin(p + 2, length) : (m.SplitsPair(p + 1) ? p + 2 : p + 1);
    // Codes right after the character go with it.
    if (m.StaticFormat())
        while (to < length && IsStyleCode(m.CharAt(to)))
            ++to;
    removeRange(caret, to);
}

void CodeMemoInput::afterKey()
{
    // Runs after each handled key: the caret and the scroll position are updated before the
    // repaint.
    m.UpdateCaret();
    m.ScrollInView();
    if (!m_repaintSkip)
        m.viewport()->repaint();
    m_repaintSkip = false;
}

void CodeMemoInput::inputMethod(QInputMethodEvent *event)
{
    // Input-method text is refused under the same conditions that block typing.
    if (m.UpdateCount() > 0 || m.DisplayOnly() || m.ReadOnly() || m_draggingText) {
        event->ignore();
        return;
    }
    // Composition shows in the input method's own window; the committed text is inserted.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // With no selection, the span to replace is taken relative to the caret. replacementStart
        // may be negative, reaching back before the caret.
        if (event->replacementLength() > 0 && m.SelLength() == 0) {
            const qint64 from = m.Caret().Position() + event->replacementStart();
            m.SetSelStart(from);
            m.SetSelLength(event->replacementLength());
        }
        // The committed text replaces the selection, or the replacement span; an empty commit
        // string only deletes it.
        m.SetSelText(event->commitString());
        afterKey();
    }
    // The event is accepted even when nothing was committed, so preedit-only events are used up
    // here.
    event->accept();
}

} // namespace qd
