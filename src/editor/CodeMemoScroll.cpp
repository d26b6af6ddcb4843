// The view's offsets, the scroll-bar arithmetic and the conversions between columns, lines and
// pixels.
#include "editor/CodeMemoCore.h"

#include "editor/HighlightRecord.h"
#include "editor/StyleCodes.h"

namespace qd {

namespace {
// Scroll-bar values stay below this many steps whatever the text's size.
constexpr qint64 MaxBarSteps = 32760;
} // namespace

qint64 CodeMemoCore::TopLine()
{
    return m_topNav->LineIndex();
}

qint64 CodeMemoCore::VerticalOffset()
{
    return TopLine() * LineHeightPx() + m_vSub;
}

// Moves the view to the given pixel offsets and shifts the cached caret coordinates by the change,
// so the caret stays on the same text. It then formats what is visible and notifies the window and
// the scroll listeners. When neither offset actually changed it stops before any of this.
void CodeMemoCore::SetScrollOffsets(qint64 vertical, qint64 horizontal)
{
    // Text wrapped to the window cannot stick out sideways, so the horizontal offset is forced to
    // zero.
    if (m_wordWrap && m_columnWrap <= 0)
        horizontal = 0;
    horizontal = qMax<qint64>(0, horizontal);
    const qint64 oldV = VerticalOffset();
    const qint64 oldH = m_hOffset;
    const int lh = LineHeightPx();
    // The top navigator is only moved when the vertical offset differs, so a horizontal-only
    // scroll leaves it alone.
    if (vertical != oldV) {
        const qint64 top = vertical >= 0 ? vertical / lh : 0;
        m_topNav->SetLine(top);
        m_vSub = vertical - TopLine() * lh;
    }
    m_hOffset = horizontal;
    // The deltas are measured from the offset actually reached, not from the one requested.
    const qint64 dv = VerticalOffset() - oldV;
    const qint64 dh = m_hOffset - oldH;
    if (dv == 0 && dh == 0)
        return;
    if (dh != 0) {
        // Caret X is relative to the view, so scrolling right by dh moves it left by dh. The
        // remembered X moves with it unless it is unset.
        m_caretX -= int(dh);
        if (m_desiredX != NoDesiredX)
            m_desiredX -= int(dh);
    }
    if (dv != 0)
        m_caretY -= int(boundI64(-(1 << 30), dv, 1 << 30));
    // Visible lines are formatted before the window hook and the caret placement see the new
    // offsets.
    formatVisible();
    if (m_hasWindow) {
        ViewScrolled(dv, dh);
        CaretPlaced(false);
    }
    if (dh != 0 && OnHScroll)
        OnHScroll(this);
    if (dv != 0 && OnVScroll)
        OnVScroll(this);
}

// Pixels per scroll-bar step are the text's height divided by MaxBarSteps, plus one so the result
// is never zero. For example, 100000 lines of 16 px give 1600000 / 32760 = 48, so each step is 49
// px and the bar stays under 32760.
int CodeMemoCore::VScrollUnit()
{
    return int(LineCount() * LineHeightPx() / MaxBarSteps + 1);
}

int CodeMemoCore::HScrollUnit()
{
    // Wrapped to the window there is nothing to scroll sideways: no need to find the widest line.
    if (m_wordWrap && m_columnWrap <= 0)
        return 1;
    // This follows the same rule as the vertical unit, using the widest line plus both margins.
    return int((WidestLine() + m_leftMargin + m_rightMargin) / MaxBarSteps + 1);
}

CodeMemoCore::ScrollRange CodeMemoCore::VScrollRange()
{
    const qint64 unit = VScrollUnit();
    const int lh = LineHeightPx();
    ScrollRange r;
    // Max is the text height in bar steps, raised to at least the client height less one line and
    // one pixel.
    r.Max = int(qMax<qint64>(LineCount() * lh / unit, m_clientHeight - lh - 1));
    // Without cmoAutoScrollBars, one step is added while the maximum is below the client height.
    if (!(Options() & cmoAutoScrollBars) && r.Max < m_clientHeight)
        ++r.Max;
    r.Page = int(qMax<qint64>(0, (m_clientHeight - lh) / unit));
    return r;
}

CodeMemoCore::ScrollRange CodeMemoCore::HScrollRange()
{
    const qint64 unit = HScrollUnit();
    const qint64 margins = m_leftMargin + m_rightMargin;
    ScrollRange r;
    // Page is the width inside the margins, in steps, and never below zero.
    r.Page = int(qMax<qint64>(0, (m_clientWidth - margins) / unit));
    if (m_wordWrap && m_columnWrap <= 0)
        r.Max = r.Page - 1;
    else
        r.Max = int(qMax<qint64>(0, (WidestLine() + margins - m_clientWidth) / unit) + r.Page - 1);
    if (!(Options() & cmoAutoScrollBars))
        ++r.Max;
    // Right-aligned or centred text gets a range of exactly one page.
    if (m_alignment != taLeftJustify)
        r.Max = r.Page;
    return r;
}

// --- scroll commands (the scroll bars' and the keyboard's)

void CodeMemoCore::LineUp()
{
    // While an update is pending, every scroll command here except the horizontal ones does
    // nothing.
    if (UpdateCount() > 0)
        return;
    const qint64 v = VerticalOffset();
    if (v <= 0)
        return;
    const int lh = LineHeightPx();
    // A partly scrolled top line is first aligned to its top. Only a view already on a line
    // boundary moves up a whole line.
    if (m_vSub > 0)
        SetVerticalOffset(TopLine() * lh);
    else
        SetVerticalOffset(v - lh);
}

void CodeMemoCore::LineDown()
{
    if (UpdateCount() > 0)
        return;
    const qint64 top = TopLine();
    // The top stops before the last line and before passing LineCount - VisibleLines + 2. For
    // example, with 100 lines and 30 visible, the furthest top is 72.
    if (top < LineCount() - 1 && top < LineCount() - VisibleLines() + 2)
        SetVerticalOffset((top + 1) * LineHeightPx());
}

void CodeMemoCore::PageUp()
{
    if (UpdateCount() > 0)
        return;
    // The view goes back a screenful less two lines. The paragraphs between the target and the
    // current top are formatted first, then the target is recomputed from TopLine, which that
    // formatting can change.
    const qint64 target = qMax<qint64>(0, TopLine() - VisibleLines() + 2);
    FormatRange(Paragraphs().ParagraphOfLine(target), m_topNav->ParIndex());
    SetVerticalOffset(qMax<qint64>(0, TopLine() - VisibleLines() + 2) * LineHeightPx());
}

void CodeMemoCore::PageDown()
{
    if (UpdateCount() > 0)
        return;
    // The view goes forward a screenful less one line, but no further than LineDown's limit. For
    // example, top 50, 30 visible and 100 lines give min(79, 72) = 72.
    const qint64 target = qMin<qint64>(
        TopLine() + VisibleLines() - 1, qMax<qint64>(0, LineCount() - VisibleLines() + 2));
    SetVerticalOffset(target * LineHeightPx());
}

void CodeMemoCore::ThumbTrack(int position)
{
    if (UpdateCount() > 0)
        return;
    const qint64 pixels = qint64(position) * VScrollUnit();
    const int lh = LineHeightPx();
    // With cmoNoFineScroll the pixel offset is rounded to the nearest whole line. For example, 40
    // px with 16 px lines gives (40 + 8) / 16 * 16 = 48.
    if (Options() & cmoNoFineScroll)
        SetVerticalOffset((pixels + lh / 2) / lh * lh);
    else
        SetVerticalOffset(pixels);
}

void CodeMemoCore::LineLeft()
{
    // A horizontal line step is a twentieth of the client width plus one pixel, clamped at zero on
    // the left. Moving right has no clamp here.
    const int step = m_clientWidth / 20;
    SetHorizontalOffset(qMax<qint64>(0, m_hOffset - step - 1));
}

void CodeMemoCore::LineRight()
{
    SetHorizontalOffset(m_hOffset + m_clientWidth / 20 + 1);
}

void CodeMemoCore::PageLeft()
{
    // A horizontal page is the client width less one twentieth, so consecutive pages overlap.
    SetHorizontalOffset(qMax<qint64>(0, m_hOffset + m_clientWidth / 20 - m_clientWidth));
}

void CodeMemoCore::PageRight()
{
    SetHorizontalOffset(m_hOffset + m_clientWidth - m_clientWidth / 20);
}

void CodeMemoCore::HThumbTrack(int position)
{
    SetHorizontalOffset(qint64(position) * HScrollUnit());
}

// Formats backwards from paragraph last until formatted paragraphs fill the screen. Each round
// sums line counts downwards until VisibleLines is reached, stops if all of those paragraphs were
// formatted, and otherwise formats them and counts again, for at most 16 rounds.
void CodeMemoCore::formatScreenEndingAt(qint64 last)
{
    TParagraphsList &pars = Paragraphs();
    last = boundI64(0, last, pars.Count() - 1);
    // Formatting may give a paragraph more lines than the one it counted, so the first
    // paragraph needed is looked for again until the lines fill the screen.
    for (int round = 0; round < 16; ++round) {
        qint64 lines = 0;
        qint64 first = last;
        bool allFormatted = true;
        for (; first >= 0 && lines < VisibleLines(); --first) {
            lines += pars.At(first)->LineCount;
            allFormatted = allFormatted && pars.At(first)->Formatted;
        }
        // The loop leaves first one before the earliest paragraph needed (or at -1), hence the +1
        // and the clamp.
        first = qMax<qint64>(0, first + 1);
        if (allFormatted)
            return;
        FormatRange(first, last);
    }
}

// Scrolls just enough to show the caret: sideways in steps of five character widths, and
// vertically so its line sits at the top or its bottom meets the client's bottom edge.
void CodeMemoCore::ScrollInView()
{
    if (UpdateCount() > 0 || !m_hasWindow)
        return;
    TCodeNavigator &caret = Caret();
    // Formatting and UpdateCaret come first so that m_caretX and the caret's line index are
    // current.
    EnsureFormattedAt(caret.Position());
    UpdateCaret();
    qint64 h = m_hOffset;
    const qint64 step = 5 * qint64(CharWidth());
    if (m_wordWrap && m_columnWrap <= 0) {
        h = 0;
    } else if (m_alignment == taLeftJustify || m_hOffset > 0) {
        // For example, client 800, caret X 830 and step 40 give (30 / 40 + 1) * 40 = 40, so the
        // caret lands at 790. Caret X -10 gives (0 - 1) * 40, so h drops by 40.
        if (m_caretX >= m_clientWidth)
            h += ((m_caretX - m_clientWidth) / step + 1) * step;
        else if (m_caretX < 0)
            h = qMax<qint64>(0, h + (m_caretX / step - 1) * step);
    }
    qint64 v = VerticalOffset();
    const int lh = LineHeightPx();
    const qint64 line = caret.LineIndex();
    const qint64 top = TopLine();
    if (line < top) {
        // A caret above the view makes its line the top, with no partial offset.
        v = line * lh;
    } else if (LineToY(line - top) + lh > m_clientHeight) {
        // Only the paragraphs the view will show are formatted now: those before them count one
        // line each until the background gets there, which keeps the view on the same text. A
        // caret sent to the end of a long text that is still being formatted (Select All) so
        // costs a screenful, not the whole text.
        formatScreenEndingAt(caret.ParIndex());
        // The caret's line index is read again because formatting paragraphs before it can change
        // that index.
        const qint64 caretLine = caret.LineIndex();
        // With cmoNoFineScroll the top is a whole line. Otherwise the caret line's bottom is
        // placed exactly at the client's bottom edge.
        if (Options() & cmoNoFineScroll)
            v = qMax<qint64>(caretLine - VisibleLines() + 2, 0) * lh;
        else
            v = qMax<qint64>(0, (caretLine + 1) * lh - m_clientHeight);
    }
    SetScrollOffsets(v, h);
    // The scroll changed the caret's pixel position, so it is placed again.
    UpdateCaret();
}

// --- conversions

int CodeMemoCore::LineToY(qint64 line) const
{
    // The result is the Y of a line counted from the top line, negative above the view. It is
    // clamped to half the int range so a caller can add a line height without overflowing.
    return int(boundI64(std::numeric_limits<int>::min() / 2, line * LineHeightPx() - m_vSub,
        std::numeric_limits<int>::max() / 2));
}

qint64 CodeMemoCore::YToLine(int y) const
{
    const int lh = LineHeightPx();
    if (lh < 1)
        return 0;
    return (m_vSub + y) / lh;
}

// Walks display line lineInPar of paragraph par from its start: with byX, to the character
// boundary nearest to x (returned as a column); else to column (x returned through xOut).
qint64 CodeMemoCore::walkLine(
    qint64 par, qint64 lineInPar, qint64 column, int x, bool byX, int *xOut, int *charWidthOut)
{
    TParagraphsList &pars = Paragraphs();
    TParagraph *p = pars.Record(par);
    TLinesList view(&pars, par);
    // Out-of-range line numbers are clamped to the paragraph's display lines.
    lineInPar = boundI64(0, lineInPar, p->LineCount - 1);
    const TLineRecord line = *view.Line(lineInPar);
    const bool lastLine = lineInPar == p->LineCount - 1;
    const qint32 start = qMin(line.StartOffset, p->Length);
    const qint32 end = qMin(line.EndOffset, p->Length);
    const char16_t *t = p->Text;
    const bool codes = StaticFormat();
    const quint8 fontStyle = FontStyle();
    // With no tab stops the tab width is 0, and tabs then take no width.
    const qint64 tabWidth = TabStops() > 0 ? qint64(TabStops()) * CharWidth() : 0;

    // The attribute in force at start is the last one at or before start, or the paragraph's start
    // attribute if there is none.
    qint32 ai = hl::FirstAttrAtOrAfter(p, qint64(start) + 1);
    const TAttrRecord *attr = ai > 0 ? &p->Attrs[ai - 1] : p->StartAttr;
    // StyleAtStart holds the style codes toggled earlier in the paragraph, so the walk need not
    // replay the text before this line.
    quint8 staticStyle = line.StyleAtStart;
    const auto measureStyle = [&] {
        return quint8(EffectiveStyle(staticStyle, attr->Style(), fontStyle)
            & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut | StyleAltFont));
    };
    quint8 style = measureStyle();

    // Justification: the free width spread over the blanks between words.
    const qint64 freeWidth = qint64(m_clientWidth) - m_leftMargin - m_rightMargin - line.Width;
    // A line is justified only when justification is on, the line is not the paragraph's last, it
    // has blanks, and there is room to spare.
    const bool justified = m_justified && !lastLine && line.Spaces > 0 && freeWidth > 0;
    qint32 inkEnd = end;
    // Trailing blanks and tabs are excluded from inkEnd, so they are never widened.
    while (inkEnd > start && (t[inkEnd - 1] == u' ' || t[inkEnd - 1] == scTab))
        --inkEnd;
    const qint64 origin = LineOrigin(line, justified);
    qint64 pos = 0; // from the origin
    qint32 blankIndex = 0;
    bool wordSeen = false;
    int charWidth = 0;
    qint32 k = start;
    for (; k < end; ++k) {
        bool changed = false;
        // Every attribute whose offset k has reached takes effect before character k is measured.
        while (ai < p->AttrCount && p->Attrs[ai].Offset() <= k) {
            attr = &p->Attrs[ai++];
            changed = true;
        }
        const char16_t c = t[k];
        qint64 w = 0;
        if (codes && IsStyleCode(c)) {
            ToggleStyle(staticStyle, c);
            changed = true;
        } else if (c == scTab) {
            // A tab advances to the next multiple of the tab width. For example, width 32 at
            // position 40 gives w 24, ending at 64.
            w = tabWidth > 0 ? (pos / tabWidth + 1) * tabWidth - pos : 0;
        }
        if (changed)
            style = measureStyle();
        // A character of two UTF-16 units is measured, and stepped over, whole.
        const qint32 units
            = QChar::isHighSurrogate(c) && k + 1 < end && QChar::isLowSurrogate(t[k + 1]) ? 2 : 1;
        if (!(codes && IsStyleCode(c)) && c != scTab) {
            w = Measurer().TextWidth(QStringView(t + k, units), style);
            if (c == u' ' && justified && wordSeen && k >= line.JustifyStart && k < inkEnd) {
                // Free width is spread evenly across the blanks, with the first freeWidth % Spaces
                // blanks getting one pixel more. For example, 10 px over 4 blanks gives 3, 3, 2,
                // 2. Blanks before the first word after JustifyStart stay narrow.
                w += freeWidth / line.Spaces + (blankIndex < freeWidth % line.Spaces ? 1 : 0);
                ++blankIndex;
            } else if (c != u' ' && k >= line.JustifyStart) {
                wordSeen = true;
            }
        }
        if (byX) {
            // The walk stops at the first character whose midpoint lies right of x. An x in a
            // character's left half therefore gives its column, and one in its right half gives
            // the next.
            if (w > 0 && origin + pos + w / 2 > x)
                break;
        } else if (k - start >= column) {
            // Characters below 32 report a width of 0.
            charWidth = c >= 32 ? int(w) : 0;
            break;
        }
        pos += w;
        k += units - 1;
    }
    if (xOut)
        *xOut = int(boundI64(std::numeric_limits<int>::min() / 2, origin + pos,
            std::numeric_limits<int>::max() / 2));
    if (charWidthOut)
        *charWidthOut = charWidth;
    qint64 col = k - start;
    // A click past the end of a wrapped line stays on that line.
    if (byX && !lastLine && k == end && end > start)
        col = end - start - 1;
    return col;
}

qint64 CodeMemoCore::LineOrigin(const TLineRecord &line, bool justified) const
{
    // Justified lines start at the left margin. A centred line, for example with margins of 10,
    // client width 820 and line width 400, starts at (10 + 810 - 400) / 2 = 210.
    qint64 left = m_leftMargin;
    if (!justified) {
        const qint64 right = qint64(m_clientWidth) - m_rightMargin;
        if (m_alignment == taRightJustify)
            left = right - line.Width;
        else if (m_alignment == taCenter)
            left = (m_leftMargin + right - line.Width) / 2;
    }
    return left - m_hOffset;
}

int CodeMemoCore::ColumnToX(qint64 par, qint64 column, qint64 lineInPar)
{
    int x = 0;
    // This call also leaves the width of the character at the column in m_charUnderWidth.
    walkLine(par, lineInPar, column, 0, false, &x, &m_charUnderWidth);
    return x;
}

qint64 CodeMemoCore::XToColumn(qint64 par, int x, qint64 lineInPar)
{
    return walkLine(par, lineInPar, 0, x, true, nullptr, nullptr);
}

} // namespace qd
