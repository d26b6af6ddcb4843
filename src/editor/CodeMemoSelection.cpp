// Caret and selection operations that need display lines, word and find.
#include "editor/CodeMemoCore.h"

#include "editor/StyleCodes.h"
#include "editor/TextFinder.h"

namespace qd {

void CodeMemoCore::SelectionChanged(qint64 oldLower, qint64 oldUpper)
{
    // Old and new selection lines are repainted only with a window and no pending update. The
    // caret is updated in every case.
    if (m_hasWindow && UpdateCount() == 0) {
        invalidateSelection(oldLower, oldUpper);
        invalidateSelection(SelStartNav().Position(), SelEndNav().Position());
    }
    UpdateCaret();
}

void CodeMemoCore::invalidateSelection(qint64 lower, qint64 upper)
{
    // The scratch navigator converts the positions to display lines without moving the caret or
    // selection navigators.
    m_scratch->SetPos(lower);
    const qint64 l1 = m_scratch->LineIndex();
    m_scratch->SetPos(upper);
    const qint64 l2 = m_scratch->LineIndex();
    InvalidateLines(l1, l2);
}

void CodeMemoCore::SetSelStart(qint64 position)
{
    // An explicit move drops the remembered X, so the next vertical move starts from the new
    // column.
    m_desiredX = NoDesiredX;
    CodeDocument::SetSelStart(position);
}

void CodeMemoCore::SetCaretParagraph(qint64 index)
{
    index = boundI64(0, index, ParagraphCount() - 1);
    SetSelStart(Paragraphs().StartPos(index));
}

qint64 CodeMemoCore::GetCaretLine()
{
    // The caret's paragraph is formatted first, since its display line depends on that formatting.
    EnsureFormattedAt(Caret().Position());
    return Caret().LineIndex();
}

void CodeMemoCore::SetCaretLine(qint64 line)
{
    // Paragraphs are formatted far enough that the scratch navigator can reach the line.
    FormatUpToLine(line);
    m_scratch->SetLine(line);
    SetSelStart(m_scratch->Position());
}

qint64 CodeMemoCore::GetCaretColumn()
{
    EnsureFormattedAt(Caret().Position());
    // The result includes any virtual column past the line's end.
    return Caret().Column() + VirtualColumn();
}

void CodeMemoCore::SetCaretColumn(qint64 column)
{
    EnsureFormattedAt(Caret().Position());
    TCodeNavigator &caret = Caret();
    const qint64 par = caret.ParIndex();
    TParagraph *p = caret.ParRecord();
    const qint32 lineInPar = caret.LineInPar();
    const TLineRecord *line = caret.LinesView().Line(lineInPar);
    qint64 length = line->EndOffset - line->StartOffset;
    // On a wrapped line the end belongs to the next line.
    if (lineInPar < p->LineCount - 1 && length > 0)
        --length;
    const qint64 start = Paragraphs().StartPos(par) + line->StartOffset;
    column = qMax<qint64>(0, column);
    SetSelStart(start + qMin(column, length));
    // With cmoKeepColumnPos and no wrapping, the excess is kept as a virtual column. For example,
    // column 25 on length 19 leaves 6.
    if (column > length && (Options() & cmoKeepColumnPos) && !WordWrap()) {
        SetVirtualColumn(column - length);
        UpdateCaret();
    }
}

void CodeMemoCore::SetColumnSelection(qint64 column1, qint64 line1, qint64 column2, qint64 line2)
{
    // Lines here are paragraph indices, and without word wrap each paragraph is one line. Under
    // word wrap the call does nothing.
    if (WordWrap())
        return;
    const qint64 last = ParagraphCount() - 1;
    line1 = boundI64(0, line1, last);
    line2 = boundI64(0, line2, last);
    const QStringView t1 = Paragraphs().Text(line1);
    const QStringView t2 = Paragraphs().Text(line2);
    const qint64 p1 = Paragraphs().StartPos(line1)
        + CharIndexOfColumn(t1, qMax<qint64>(0, column1), TabStops(), StaticFormat());
    const qint64 p2 = Paragraphs().StartPos(line2)
        + CharIndexOfColumn(t2, qMax<qint64>(0, column2), TabStops(), StaticFormat());
    // The selection runs between p2 and p1. Its length is negative when p2 comes after p1.
    SetSelStart(p2);
    SetSelLength(p1 - p2);
    // When column2 lies beyond line2's text, the shortfall becomes the virtual column.
    SetVirtualColumn(
        qMax<qint64>(0, ColumnShortfall(t2, qMax<qint64>(0, column2), TabStops(), StaticFormat())));
    SetColumnBlock(true, column1, column2);
    m_blockColumn1 = column1;
    m_blockColumn2 = column2;
    // Repaints from the upper paragraph's first line to the first line of the paragraph after the
    // lower one.
    InvalidateLines(
        Paragraphs().FirstLine(qMin(line1, line2)), Paragraphs().FirstLine(qMax(line1, line2) + 1));
    UpdateCaret();
}

CodeMemoCore::ColumnRect CodeMemoCore::GetColumnSelRect()
{
    ColumnRect r;
    if (!ColumnSelection())
        return r;
    r.Left = qMin(m_blockColumn1, m_blockColumn2);
    r.Right = qMax(m_blockColumn1, m_blockColumn2);
    // Left and right come from the stored block columns, and top and bottom are display lines.
    r.Top = SelStartNav().LineIndex();
    r.Bottom = SelEndNav().LineIndex();
    return r;
}

QString CodeMemoCore::GetColumnSelText()
{
    QString out;
    if (!ColumnSelection())
        return out;
    const qint64 left = qMin(m_blockColumn1, m_blockColumn2);
    const qint64 right = qMax(m_blockColumn1, m_blockColumn2);
    const qint64 first = SelStartNav().ParIndex();
    const qint64 last = SelEndNav().ParIndex();
    // Each paragraph of the block contributes its text between the left and right columns,
    // followed by CRLF, the last one included. qMax keeps a reversed pair from giving a negative
    // length.
    for (qint64 par = first; par <= last; ++par) {
        const QStringView text = Paragraphs().Text(par);
        const qint64 from = CharIndexOfColumn(text, left, TabStops(), StaticFormat());
        const qint64 to = CharIndexOfColumn(text, right, TabStops(), StaticFormat());
        out += text.mid(from, qMax<qint64>(0, to - from));
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString CodeMemoCore::GetSelText() const
{
    if (SelLength() != 0 && ColumnSelection())
        return const_cast<CodeMemoCore *>(this)->GetColumnSelText();
    return CodeDocument::GetSelText();
}

QString CodeMemoCore::GetWordAtCaret()
{
    TCodeNavigator &caret = Caret();
    const QStringView text = Paragraphs().Text(caret.ParIndex());
    const qint64 offset = qMin<qint64>(caret.ParOffset(), text.size());
    qint64 from = offset;
    // The scan grows both ways from the caret to the nearest separators. For example, in "foo bar"
    // with the caret at 3, the result is "foo".
    while (from > 0 && !IsSeparator(text[from - 1].unicode()))
        --from;
    qint64 to = offset;
    while (to < text.size() && !IsSeparator(text[to].unicode()))
        ++to;
    return text.mid(from, to - from).toString();
}

QString CodeMemoCore::GetLineText(qint64 line)
{
    if (line < 0)
        return QString();
    // Lines are formatted up to the requested one before the count is checked. Negative or
    // past-end lines give an empty string.
    FormatUpToLine(line);
    if (line >= LineCount())
        return QString();
    const TLineRecord *record = m_scratch->SetLine(line);
    const QStringView text = Paragraphs().Text(m_scratch->ParIndex());
    return text.mid(record->StartOffset, record->EndOffset - record->StartOffset).toString();
}

void CodeMemoCore::SetParagraphText(qint64 index, const QString &text)
{
    if (index < 0)
        return;
    const qint64 caret = GetSelStart();
    const qint64 selLength = SelLength();
    BeginUpdate();
    try {
        // Missing paragraphs are created by appending CRLFs at the end of the text.
        while (index >= ParagraphCount()) {
            CodeDocument::SetSelStart(TextLength());
            ReplaceSel(QStringLiteral("\r\n"));
        }
        const qint64 start = Paragraphs().StartPos(index);
        const qint64 oldLength = Paragraphs().At(index)->Length;
        CodeDocument::SetSelStart(start);
        SetSelLength(oldLength);
        ReplaceSel(text, rfNoStyleRestore | rfNoCodeCleanup);
        const qint64 delta = Paragraphs().At(index)->Length - oldLength;
        // A caret after the old paragraph moves by the change in length. For example, paragraph
        // start 100, old length 10 and new length 15 move a caret at 120 to 125, while one at 105
        // stays.
        const qint64 newCaret
            = caret > start + oldLength ? caret + delta : qMin(caret, TextLength());
        CodeDocument::SetSelStart(newCaret);
        SetSelLength(selLength);
    } catch (...) {
        // EndUpdate is paired with BeginUpdate even when a replacement throws.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void CodeMemoCore::SetParagraphBackColor(qint64 index, TColor color)
{
    TParagraph *p = Paragraphs().Record(index);
    // The new colour is stored and the paragraph's display lines are repainted.
    p->BackColor = color;
    const qint64 first = Paragraphs().FirstLine(index);
    InvalidateLines(first, first + p->LineCount - 1);
}

void CodeMemoCore::SetParagraphTextColor(qint64 index, TColor color)
{
    TParagraph *p = Paragraphs().Record(index);
    p->TextColor = color;
    const qint64 first = Paragraphs().FirstLine(index);
    InvalidateLines(first, first + p->LineCount - 1);
}

void CodeMemoCore::SelectWordAt(bool large)
{
    // Both selection ends are pushed out to word breaks. The caret stays at whichever end it was
    // on.
    const bool caretAtUpper = &Caret() == &SelEndNav() && SelLength() != 0;
    qint64 lower = SelStartNav().Position();
    qint64 upper = SelEndNav().Position();
    const auto separator = [this, large](char16_t c) { return IsWordBreak(c, large); };
    while (lower > 0 && !separator(CharAt(lower - 1)))
        --lower;
    const qint64 length = TextLength();
    while (upper < length && !separator(CharAt(upper)))
        ++upper;
    if (caretAtUpper) {
        SetSelStart(upper);
        // Starting at upper with a negative length keeps the caret at the upper end.
        SetSelLength(lower - upper);
    } else {
        SetSelStart(lower);
        SetSelLength(upper - lower);
    }
}

bool CodeMemoCore::FindText(
    const QString &text, bool forward, bool matchCase, bool wholeWord, bool fromEdge)
{
    if (text.isEmpty())
        return false;
    // The search runs through the whole text, some of which may still be arriving.
    CompleteText();
    TTextFinder finder(*this, text, forward, matchCase, wholeWord, fromEdge);
    TTextFinder::Result result;
    // Steps run with the largest budget until the finder no longer reports More.
    do
        result = finder.Step(std::numeric_limits<qint64>::max());
    while (result == TTextFinder::More);
    return result == TTextFinder::Found;
}

quint8 CodeMemoCore::CurrentStyle()
{
    EnsureFormattedAt(Caret().Position());
    return EffectiveStyle(Caret().StyleAt(), Caret().CurrentAttr()->Style(), FontStyle());
}

void CodeMemoCore::UpdateCaret(bool recreate)
{
    if (UpdateCount() > 0)
        return;
    TCodeNavigator &caret = Caret();
    if (m_hasWindow) {
        EnsureFormattedAt(caret.Position());
        const qint64 par = caret.ParIndex();
        const qint32 lineInPar = caret.LineInPar();
        m_caretX = ColumnToX(par, caret.Column(), lineInPar)
            + int(qMin<qint64>(VirtualColumn() * CharWidth(), 1 << 28));
        m_caretY = LineToY(caret.LineIndex() - TopLine());
        CaretPlaced(recreate);
    }
    const qint64 pos = caret.Position();
    if (pos != m_lastCaretPos || VirtualColumn() != m_lastVirtualColumn) {
        m_lastCaretPos = pos;
        m_lastVirtualColumn = VirtualColumn();
        CaretMoved();
        if (OnSelMove)
            OnSelMove(this);
    }
    const int style = CurrentStyle();
    if (style != m_lastStyle) {
        // A negative m_lastStyle means no style has been seen yet, so the first style is recorded
        // without firing OnStyleChange.
        const bool first = m_lastStyle < 0;
        m_lastStyle = style;
        if (!first && OnStyleChange)
            OnStyleChange(this);
    }
}

// --- the windowless hooks

void CodeMemoCore::InvalidateLines(qint64, qint64) { }
// These hooks are empty here, so the core does nothing for them without a window.
void CodeMemoCore::InvalidateAll() { }
void CodeMemoCore::ViewScrolled(qint64, qint64) { }
void CodeMemoCore::ScrollRangesChanged() { }
void CodeMemoCore::CaretPlaced(bool) { }
void CodeMemoCore::CaretMoved() { }

} // namespace qd
