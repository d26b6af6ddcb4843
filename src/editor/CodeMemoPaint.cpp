// Painting: the visible display lines with their styles, colours, attributes, selection, zigzag
// underline, end-of-paragraph mark, the end-of-text and right margin lines, and the caret.
#include "editor/CodeMemo.h"

#include "editor/HighlightRecord.h"
#include "editor/StyleCodes.h"

#include <QPaintEvent>
#include <QPainter>

#include <vector>

namespace qd {

namespace {

// Coordinates handed to drawing stay within this range, whatever the scroll position.
int clampCoord(qint64 v)
{
    // Passing through boundI64 before narrowing to int means an extreme scroll offset cannot
    // overflow the int; for example, 40000 becomes 32767 and -50000 becomes -32768.
    return int(boundI64(-32768, v, 32767));
}

} // namespace

// The painter is opened on the viewport before the early return. The lines are painted first and
// the caret last, so the caret covers the text under it. The caret is drawn only when it is shown,
// currently on and the control is not display-only. Its rectangle is kept in m_lastCaretRect.
void TCodeMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (m_paintingSuppressed || UpdateCount() > 0)
        return; // the update bracket repaints when it closes
    paintLines(painter, event->rect());
    if (m_caretShown && m_caretOn && !m_displayOnly) {
        const QRect r = caretRect();
        painter.fillRect(r, palette().color(QPalette::Text));
        m_lastCaretRect = r;
    }
}

// Centres the base font's height in the line height and adds its ascent, capped at lh - 1 so the
// baseline stays inside the line. For example, lh 20, height 16 and ascent 12 give (20 - 16) / 2 +
// 12 = 14. With lh 10 and ascent 13, the result of 10 is capped to 9.
int TCodeMemo::BaselineOffset() const
{
    const int lh = LineHeightPx();
    const QFontMetrics &metrics = m_fontMeasurer.Metrics(0);
    return qMin(lh - 1, (lh - metrics.height()) / 2 + metrics.ascent());
}

// Walks the display lines that meet rect, formatting any that are not yet formatted. For each line
// it fills the background, paints the selection, draws runs of text of one look, the zigzag, the
// inverted selection and the end-of-paragraph mark, and emits repainted. Afterwards it fills the
// space below the last line and draws the end-of-text and right margin lines.
void TCodeMemo::paintLines(QPainter &painter, const QRect &rect)
{
    const int lh = LineHeightPx();
    const int cw = CharWidth();
    const int clientW = viewport()->width();
    const quint8 fontStyle = FontStyle();
    const bool codes = StaticFormat();
    // With no positive tab stop, tabWidth is 0 and a tab takes no width (stop stays at x).
    const qint64 tabWidth = TabStops() > 0 ? qint64(TabStops()) * cw : 0;
    const QFontMetrics &baseMetrics = m_fontMeasurer.Metrics(0);
    const int baseline = BaselineOffset();
    // The zigzag's tooth width and height: a pen width of 2 gives 2 * 3 / 2 + 1 = 4 pixels.
    const int zigStep = m_specUnderline.Width * 3 / 2 + 1;
    // Just below the descent, but capped so a zigzag zigStep high still ends inside the line.
    const int zigOffset = qMin(baseline + baseMetrics.descent(), lh - zigStep - 1);
    const bool selColors = Options() & cmoWindowsSelColors;
    const bool showSel = SelLength() != 0 && (hasFocus() || !m_hideSelection);
    // A picture is tiled only when it is loaded with a positive size; otherwise the plain colour
    // is used.
    const bool usePicture
        = !m_backgroundBmp.isNull() && m_backgroundBmp.width() > 0 && m_backgroundBmp.height() > 0;
    // An invalid control colour falls back to white.
    const QColor background = ToQColor(m_color).isValid() ? ToQColor(m_color) : Qt::white;
    const QColor fontColor = palette().color(QPalette::Text);
    const qint64 selLower = SelStartNav().Position();
    const qint64 selUpper = SelEndNav().Position();
    const bool column = ColumnSelection();
    const qint64 colLeft = qMin(BlockColumn1(), BlockColumn2());
    const qint64 colRight = qMax(BlockColumn1(), BlockColumn2());

    // A paragraph colour of -1 means none, so the control background or picture is used. The
    // picture's vertical phase is wrapped into 0..ph-1 even for negative y; for example, pictureY
    // -5 with ph 64 gives 59. save and restore keep the clip from reaching later drawing.
    const auto fillBackground = [&](const QRect &r, qint64 pictureY, TColor parColor) {
        if (parColor != -1 || !usePicture) {
            painter.fillRect(r, parColor != -1 ? ToQColor(parColor) : background);
            return;
        }
        const int pw = m_backgroundBmp.width();
        const int ph = m_backgroundBmp.height();
        const QPoint offset(int(HorizontalOffset() % pw), int(((pictureY % ph) + ph) % ph));
        painter.save();
        painter.setClipRect(r);
        painter.drawTiledPixmap(r, m_backgroundBmp, offset);
        painter.restore();
    };

    const qint64 top = TopLine();
    // Paragraphs on screen not yet formatted are formatted on the way (never those above).
    const qint64 first = qMax<qint64>(0, top + YToLine(rect.top()));
    const qint64 last = qMax<qint64>(0, top + YToLine(rect.bottom()));
    int nextY = rect.top();
    if (first == 0 && VerticalOffset() < 0) {
        const int band = int(qMin<qint64>(-VerticalOffset(), rect.bottom() + 1));
        fillBackground(QRect(0, 0, clientW, band), 0, -1);
        nextY = qMax(nextY, band);
    }

    TCodeNavigator nav(this);
    qint64 lineIndex = first;
    // Stops at the rect's last line or at the end of the text, whichever comes first.
    while (lineIndex <= last && lineIndex < LineCount()) {
        nav.SetLine(lineIndex);
        const qint64 parIndex = nav.ParIndex();
        TParagraph *p = nav.ParRecord();
        // Formatting changes the line layout, so the navigator is invalidated and set again before
        // the record is read.
        if (!p->Formatted) {
            FormatRange(parIndex, parIndex);
            nav.Invalidate();
            nav.SetLine(lineIndex);
            p = nav.ParRecord();
        }
        const qint32 lineInPar = nav.LineInPar();
        const TLineRecord line = *nav.LinesView().Line(lineInPar);
        const bool lastLine = lineInPar == p->LineCount - 1;
        const qint64 parStart = Paragraphs().StartPos(parIndex);
        const int y = LineToY(lineIndex - top);
        const QRect lineRect(0, y, clientW, lh);
        // pictureY is the line's document y, so a tiled picture moves with the text when
        // scrolling.
        fillBackground(lineRect, lineIndex * lh, p->BackColor);

        // Line offsets are clamped to the paragraph length before any text is read.
        const qint32 start = qMin(line.StartOffset, p->Length);
        const qint32 end = qMin(line.EndOffset, p->Length);
        // Pixels left over after the line's text in the client width between the margins;
        // justification needs a non-last line with at least one space and a positive remainder.
        const qint64 freeWidth = qint64(ClientWidth()) - LeftMargin() - RightMargin() - line.Width;
        const bool justified = Justified() && !lastLine && line.Spaces > 0 && freeWidth > 0;
        const qint64 origin = LineOrigin(line, justified);

        // Selection on this line, as offsets in the paragraph and x edges.
        const qint64 selFrom = selLower - parStart; // may lie outside the paragraph
        const qint64 selTo = selUpper - parStart;
        bool lineSelected = false;
        qint64 selX1 = 0;
        qint64 selX2 = 0;
        bool toRightEdge = false;
        if (showSel) {
            if (column) {
                // A column block selects every line of every paragraph from the start paragraph to
                // the end paragraph. Its x edges come from columns; for example, LeftMargin 4, no
                // scroll, cw 8 and columns 2 to 5 give x 20 to 44.
                if (parIndex >= SelStartNav().ParIndex() && parIndex <= SelEndNav().ParIndex()) {
                    lineSelected = true;
                    selX1 = LeftMargin() - HorizontalOffset() + cw * colLeft;
                    selX2 = LeftMargin() - HorizontalOffset() + cw * colRight;
                }
            } else if (selFrom <= end && selTo >= start && !(selTo == start && start > 0)
                && !(selFrom == end && !lastLine)) {
                // A stream selection is taken when it meets start..end, except when it ends
                // exactly at a continuation line's start or begins exactly at a wrapped line's
                // end; those positions belong to the neighbouring line.
                lineSelected = true;
                selX1 = selFrom > start ? ColumnToX(parIndex, selFrom - start, lineInPar)
                                        : ColumnToX(parIndex, 0, lineInPar);
                // The right edge is the selection end when it lies inside the line (or at the last
                // line's end). Otherwise it is the line end, or with cmoFullLineSelect the
                // client's right edge.
                if (selTo <= end && (selTo < end || lastLine))
                    selX2 = ColumnToX(parIndex, selTo - start, lineInPar);
                else if (!(Options() & cmoFullLineSelect))
                    selX2 = ColumnToX(parIndex, end - start, lineInPar);
                else
                    toRightEdge = true;
                // A selection going past the paragraph end on its last line reaches the right edge
                // under cmoFullLineSelect.
                if (selTo > p->Length && lastLine && (Options() & cmoFullLineSelect))
                    toRightEdge = true;
            }
        }
        if (toRightEdge)
            selX2 = clientW;
        const QRect selRect(clampCoord(selX1), y, clampCoord(selX2) - clampCoord(selX1), lh);
        // With selection colours the fill goes under the text; without them the rectangle is
        // inverted after the text.
        if (lineSelected && selColors)
            painter.fillRect(selRect, ToQColor(m_selBackColor));
        // Column selection with selection colours: its edges as offsets of this line.
        qint64 colFrom = -1;
        qint64 colTo = -1;
        // The block's columns are turned into offsets of this paragraph's text so runs can split
        // at them.
        if (lineSelected && column) {
            const QStringView text = Paragraphs().Text(parIndex);
            colFrom = CharIndexOfColumn(text, colLeft, TabStops(), codes);
            colTo = CharIndexOfColumn(text, colRight, TabStops(), codes);
        }
        // Half-open ranges. Without selection colours this is always false, so runs are not split
        // at selection edges.
        const auto inSelection = [&](qint64 offset) {
            if (!lineSelected || !selColors)
                return false;
            if (column)
                return offset >= colFrom && offset < colTo;
            return offset >= selFrom && offset < selTo;
        };

        // Runs of one look, from the last record not after the line's start: searched, as a
        // long paragraph holds tens of thousands of records before a line deep inside it.
        qint32 ai = hl::FirstAttrAtOrAfter(p, qint64(start) + 1);
        // The record in force at start is the one before the first record after start, or
        // StartAttr when none precedes it.
        const TAttrRecord *attr = ai > 0 ? &p->Attrs[ai - 1] : p->StartAttr;
        quint8 staticStyle = line.StyleAtStart;
        // Only wrapped lines drop their trailing blanks and tabs from drawing; on a paragraph's
        // last line they stay.
        qint32 inkEnd = end;
        if (!lastLine)
            while (inkEnd > start && (p->Text[inkEnd - 1] == u' ' || p->Text[inkEnd - 1] == scTab))
                --inkEnd;
        qint64 x = origin;
        qint32 blankIndex = 0;
        bool wordSeen = false;
        bool zig = false;
        qint64 zigStart = 0;
        QPen zigPen(ToQColor(m_specUnderline.Color), m_specUnderline.Width);
        // Alternates between zy and zy + zigStep every zigStep pixels, starting low, clamped to
        // the coordinate range. For example, x 0 to 10 with step 4 gives points at x 0 (low), 4
        // (high), 8 (low) and 10 (high).
        const auto drawZigzag = [&](qint64 x1, qint64 x2) {
            const int zy = y + zigOffset;
            qint64 zx = qMax<qint64>(x1, -32768);
            const qint64 stop = qMin<qint64>(x2, 32767);
            QPolygon poly;
            poly << QPoint(int(zx), zy + zigStep);
            bool up = true;
            while (zx < stop) {
                const qint64 nx = qMin(zx + zigStep, stop);
                poly << QPoint(int(nx), up ? zy : zy + zigStep);
                up = !up;
                zx = nx;
            }
            painter.setPen(zigPen);
            painter.drawPolyline(poly);
        };

        qint32 k = start;
        while (k < end) {
            // Moves attr to the last record whose offset is at or before k.
            while (ai < p->AttrCount && p->Attrs[ai].Offset() <= k)
                attr = &p->Attrs[ai++];
            const char16_t c = p->Text[k];
            // Style codes toggle the static style and take no width and no ink.
            if (codes && IsStyleCode(c)) {
                ToggleStyle(staticStyle, c);
                ++k;
                continue;
            }
            const quint8 effective = EffectiveStyle(staticStyle, attr->Style(), fontStyle);
            // A zigzag spans consecutive characters whose effective style holds StyleSets bits; it
            // is drawn when they end.
            if ((effective & StyleSets) && !zig) {
                zig = true;
                zigStart = x;
            } else if (!(effective & StyleSets) && zig) {
                drawZigzag(zigStart, x);
                zig = false;
            }
            // A tab jumps to the next multiple of tabWidth measured from the line origin; for
            // example, origin 10, tabWidth 32 and x 50 give rel 40 and stop 10 + 2 * 32 = 74.
            if (c == scTab) {
                const qint64 rel = x - origin;
                const qint64 stop = tabWidth > 0 ? origin + (rel / tabWidth + 1) * tabWidth : x;
                QColor back;
                if (staticStyle & StyleHighlight)
                    back = ToQColor(m_highlightBackgnd);
                // The attribute's background is used only when the paragraph has none and the
                // attribute's two colours are not both 0.
                if ((attr->Style() & StyleSets) && attr->BackColor() != -1 && p->BackColor == -1
                    && !(attr->BackColor() == 0 && attr->TextColor() == 0))
                    back = ToQColor(attr->BackColor());
                if (inSelection(k))
                    back = QColor();
                // Trailing tabs of a wrapped line (at or after inkEnd) get no fill.
                if (back.isValid() && k < inkEnd)
                    painter.fillRect(
                        QRect(clampCoord(x), y, clampCoord(stop) - clampCoord(x), lh), back);
                x = stop;
                ++k;
                continue;
            }
            // The run: up to the next code, tab, attribute, selection edge or line end; with
            // justification a blank is a run of its own.
            const qint32 nextAttr
                = ai < p->AttrCount ? p->Attrs[ai].Offset() : std::numeric_limits<qint32>::max();
            const bool selected = inSelection(k);
            qint32 e = k + 1;
            // A run ends at the line end, the next record, a tab, a style code or a selection
            // edge; under justification it also ends at a blank, and a blank stays alone.
            if (!(justified && c == u' '))
                while (e < end && e < nextAttr && p->Text[e] != scTab
                    && !(codes && IsStyleCode(p->Text[e])) && inSelection(e) == selected
                    && !(justified && p->Text[e] == u' '))
                    ++e;
            // Only the bits that change the font reach measuring and drawing.
            const quint8 fontBits = effective
                & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut | StyleAltFont);
            const QStringView run(p->Text + k, e - k);
            qint64 w = MeasureText(run, fontBits);
            // Each blank from JustifyStart after the first word and before inkEnd gets freeWidth /
            // Spaces extra pixels, and the first freeWidth % Spaces blanks get one more. For
            // example, 10 pixels over 4 blanks give 3, 3, 2 and 2.
            if (justified && c == u' ' && wordSeen && k >= line.JustifyStart && k < inkEnd) {
                w += freeWidth / line.Spaces + (blankIndex < freeWidth % line.Spaces ? 1 : 0);
                ++blankIndex;
            } else if (c != u' ' && k >= line.JustifyStart) {
                wordSeen = true;
            }
            // Colours: paragraph, highlight code, attribute, selection (later ones win).
            QColor textColor = p->TextColor != -1 ? ToQColor(p->TextColor) : fontColor;
            QColor back;
            if (staticStyle & StyleHighlight) {
                textColor = ToQColor(m_highlightColor);
                back = ToQColor(m_highlightBackgnd);
            }
            if ((attr->Style() & StyleSets)
                && !(attr->BackColor() == 0 && attr->TextColor() == 0)) {
                if (p->TextColor == -1 && attr->TextColor() != -1)
                    textColor = ToQColor(attr->TextColor());
                if (p->BackColor == -1 && attr->BackColor() != -1)
                    back = ToQColor(attr->BackColor());
            }
            // Selected text drops its background so the selection fill painted earlier shows
            // through.
            if (selected) {
                textColor = ToQColor(m_selTextColor);
                back = QColor();
            }
            // Runs outside the visible span only advance x.
            if (x + w > -16383 && x < clientW) {
                // Trailing blanks of a wrapped line are not drawn.
                const qint32 drawEnd = qMin(e, qMax(inkEnd, k));
                // drawEnd = min(e, max(inkEnd, k)); for example, a run from 5 to 9 with inkEnd 7
                // draws only offsets 5 and 6.
                if (back.isValid() && drawEnd > k)
                    painter.fillRect(
                        QRect(clampCoord(x), y, clampCoord(x + w) - clampCoord(x), lh), back);
                if (drawEnd > k) {
                    // Each character where the measuring put it (the caret and clicks agree).
                    painter.setPen(textColor);
                    m_fontMeasurer.DrawText(painter, x, y + baseline, run.first(drawEnd - k),
                        fontBits, rect.left() - lh, rect.right() + 1);
                }
            }
            x += w;
            k = e;
        }
        // A zigzag still open at the line's end is closed at the final x.
        if (zig)
            drawZigzag(zigStart, x);

        if (lineSelected && !selColors) {
            // Without selection colours the selection is shown inverted.
            painter.save();
            // Difference against white inverts the colours already painted.
            painter.setCompositionMode(QPainter::CompositionMode_Difference);
            painter.fillRect(selRect, Qt::white);
            painter.restore();
        }
        // End-of-paragraph mark: the paragraph's end inside the selection.
        if (lineSelected && lastLine && m_showEndParSelected && !(Options() & cmoFullLineSelect)
            && !column && selFrom <= p->Length && selTo > p->Length) {
            // The mark sits at the selection's right edge, half a character wide (plus one) over
            // the middle third of the line; for example, lh 18 and cw 8 give a 5 by 6 box 6 pixels
            // down.
            const int mx = clampCoord(selX2);
            const QRect mark(mx, y + lh / 3, cw / 2 + 1, lh * 2 / 3 - lh / 3);
            if (selColors) {
                painter.fillRect(mark, ToQColor(m_selBackColor));
            } else {
                painter.save();
                painter.setCompositionMode(QPainter::CompositionMode_Difference);
                painter.fillRect(mark, Qt::white);
                painter.restore();
            }
        }
        // nextY follows the bottom of the painted lines so the space below them can be filled.
        nextY = y + lh;
        emit repainted(lineIndex, lineIndex);
        ++lineIndex;
    }
    // Fills whatever part of the rect lies below the last painted line.
    if (nextY <= rect.bottom())
        fillBackground(
            QRect(0, nextY, clientW, rect.bottom() + 1 - nextY), VerticalOffset() + nextY, -1);

    // End-of-text line just below the last line.
    if (m_endOfTextMark.Color != -1) {
        const qint64 endLine = LineCount();
        // Drawn only when the line after the last text line lies in the repainted range. Its y is
        // endLine * lh - VerticalOffset() plus half the pen; for example, 10 lines of 16 pixels,
        // no scroll and width 2 give y 161.
        if (endLine >= first && endLine - 1 <= last) {
            const int ey = clampCoord(endLine * lh - VerticalOffset() + m_endOfTextMark.Width / 2);
            QPen pen(ToQColor(m_endOfTextMark.Color), m_endOfTextMark.Width, m_endOfTextMark.Style);
            painter.setPen(pen);
            painter.drawLine(0, ey, rect.right(), ey);
        }
    }
    // Right margin line.
    if (m_rightLinePos != 0 && m_rightLinePen.Color != -1) {
        // A positive position counts character widths from the left margin, and a negative one
        // counts pixels; for example, 80 with cw 8 and margin 4 gives x 644, and -100 gives x 104.
        const qint64 rx = m_rightLinePos > 0
            ? LeftMargin() - HorizontalOffset() + qint64(m_rightLinePos) * cw
            : LeftMargin() - HorizontalOffset() - m_rightLinePos;
        // Skipped unless the line, widened by its pen width, meets the rect.
        if (rx + m_rightLinePen.Width >= rect.left() && rx - m_rightLinePen.Width <= rect.right()) {
            QPen pen(ToQColor(m_rightLinePen.Color), m_rightLinePen.Width, m_rightLinePen.Style);
            painter.setPen(pen);
            painter.drawLine(int(rx), rect.top(), int(rx), rect.bottom());
        }
    }
}

} // namespace qd
