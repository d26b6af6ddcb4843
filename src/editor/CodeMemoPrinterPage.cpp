// Drawing one printed page: header, footer, and the page's lines with numbers, alignment,
// justification, styles and colours, each character at the advance formatting measured.
#include "editor/CodeMemoPrinter.h"

#include "editor/HighlightRecord.h"
#include "editor/PrintCopy.h"
#include "editor/StyleCodes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qd {

namespace {

// Rounds to the nearest device pixel; for example, 0.5 inch at 300 dpi gives 150.
int toPixels(double inches, int dpi)
{
    return int(std::lround(inches * double(dpi)));
}

// Any other alignment value prints left-aligned.
Qt::Alignment alignmentOf(THeaderAlign align)
{
    switch (align) {
    case haRight:
        return Qt::AlignRight;
    case haCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// Lays the copy out again when there is no copy or the layout is stale. Row r of page n is row n *
// m_linesPerPage + r, mapped to a text line by lineOfRow. Rows mapping below 0 are skipped, and
// the first row past the text stops the page. An empty visible rect draws every row.
void TCodeMemoPrinter::RenderPage(QPainter &painter, int page, const QRect &visible)
{
    if (!m_copy || !m_layoutValid)
        Layout();
    painter.save();
    drawHeaderFooter(painter, page);
    // The callback runs after the header and footer and before the lines, so the text is drawn
    // over whatever it paints.
    if (OnFormatPrint)
        OnFormatPrint(this, painter, page);
    const int pitch = LinePitch();
    const int top = toPixels(m_marginTop, m_dpiY);
    const qint64 firstRow = qint64(page) * m_linesPerPage;
    for (int r = 0; r < m_linesPerPage; ++r) {
        const int y = top + r * pitch;
        // Row y is top + r * pitch; for example, top 100 and pitch 50 put row 2 at 200. Rows
        // wholly outside visible are skipped.
        if (!visible.isEmpty() && (y + pitch <= visible.top() || y > visible.bottom()))
            continue;
        const qint64 line = lineOfRow(firstRow + r);
        if (line < 0)
            continue;
        if (line >= m_copy->LineCount())
            break;
        drawLine(painter, line, y);
    }
    painter.restore();
}

void TCodeMemoPrinter::drawHeaderFooter(QPainter &painter, int page)
{
    const int left = toPixels(m_marginLeft, m_dpiX);
    // The width is kept at least 1 pixel, however wide the margins.
    const int width = qMax(1, m_pageSize.width() - left - toPixels(m_marginRight, m_dpiX));
    const auto draw
        = [&](const QString &text, const QFont &font, THeaderAlign align, int top, int bottom) {
              painter.setFont(PrintMeasurer::DeviceFont(font, m_dpiY, screenDpi()));
              painter.setPen(Qt::black);
              painter.drawText(QRect(left, top, width, qMax(1, bottom - top)),
                  int(alignmentOf(align) | Qt::AlignTop | Qt::TextDontClip), PageText(text, page));
          };
    if (!m_header.isEmpty())
        draw(m_header, m_headerFont, m_headerAlign, toPixels(m_headerYPos, m_dpiY),
            toPixels(m_marginTop, m_dpiY));
    if (!m_footer.isEmpty())
        draw(m_footer, m_footerFont, m_footerAlign,
            m_pageSize.height() - toPixels(m_footerYPos, m_dpiY), m_pageSize.height());
}

// Prints one text line at y one character at a time, advancing x by the measured advance of each
// character. Alignment, justification, numbers, tabs, surrogate pairs and colours are applied
// along the way; plain mode drops styles and colours.
void TCodeMemoPrinter::drawLine(QPainter &painter, qint64 lineIndex, int y)
{
    PrintCopy &copy = *m_copy;
    const PrintMeasurer &fonts = copy.Fonts();
    TCodeNavigator nav(&copy);
    nav.SetLine(lineIndex);
    const qint64 parIndex = nav.ParIndex();
    const TParagraph *p = nav.ParRecord();
    const qint32 lineInPar = nav.LineInPar();
    const TLineRecord line = *nav.LinesView().Line(lineInPar);
    const bool lastLine = lineInPar == p->LineCount - 1;
    const bool plain = copy.PlainText();
    const bool codes = copy.StaticFormat();
    const int lineHeight = copy.LineHeightPx();
    // The baseline is one base-font ascent below the line's top.
    const int baseline = y + fonts.Ascent(0);

    const int left = toPixels(m_marginLeft, m_dpiX);
    const int width = m_pageSize.width() - left - toPixels(m_marginRight, m_dpiX);
    // The paragraph's background spans the printable width and is skipped in plain mode.
    if (!plain && p->BackColor != -1)
        painter.fillRect(QRect(left, y, width, LinePitch()), copy.PaperColor(p->BackColor));

    const qint64 spare = qint64(width) - line.Width;
    const bool justified = copy.Justified() && !lastLine && line.Spaces > 0 && spare > 0;
    qint64 origin = left;
    if (!justified && spare > 0) {
        if (copy.Alignment() == taRightJustify)
            origin += spare;
        else if (copy.Alignment() == taCenter)
            origin += spare / 2;
    }

    if (m_lineNumbers || m_paragraphNumbers) {
        // The number ends where the line's text begins.
        qint64 number = -1;
        // Paragraph numbers take precedence when both are set and appear only on a paragraph's
        // first line. Both kinds count from 1.
        if (m_paragraphNumbers) {
            if (lineInPar == 0)
                number = parIndex + 1;
        } else {
            number = lineIndex + 1;
        }
        if (number > 0) {
            const QString text = QString::number(number) + QStringLiteral(": ");
            painter.setFont(fonts.FontFor(0));
            painter.setPen(Qt::black);
            painter.drawText(
                QPointF(double(origin - fonts.TextWidth(text, 0)), double(baseline)), text);
        }
    }

    const qint32 start = qMin(line.StartOffset, p->Length);
    const qint32 end = qMin(line.EndOffset, p->Length);
    // Unlike the screen, trailing blanks are dropped from ink only on justified lines.
    qint32 inkEnd = end;
    if (justified)
        while (inkEnd > start && (p->Text[inkEnd - 1] == u' ' || p->Text[inkEnd - 1] == scTab))
            --inkEnd;
    // Justification: every space after the last tab widens by spare / spaces; the remainder is
    // spread by an error counter that starts half way.
    const qint64 spaces = line.Spaces;
    const qint64 widen = justified ? spare / spaces : 0;
    const qint64 remainder = justified ? spare % spaces : 0;
    // For example, spare 10 over 4 spaces gives widen 2, remainder 2 and error starting at 1. The
    // blanks then get 2, 3, 2 and 3, which sums to 10.
    qint64 error = remainder / 2;
    bool wordSeen = false;

    qint32 ai = hl::FirstAttrAtOrAfter(p, qint64(start) + 1);
    const TAttrRecord *attr = ai > 0 ? &p->Attrs[ai - 1] : p->StartAttr;
    quint8 staticStyle = line.StyleAtStart;
    const qint64 tabWidth = copy.TabStops() > 0 ? qint64(copy.TabStops()) * copy.CharWidth() : 0;
    const QColor black(Qt::black);
    qint64 x = origin;
    // -1 matches no font bits, so the first printed character always sets the font.
    int lastFontBits = -1;
    for (qint32 k = start; k < end; ++k) {
        while (ai < p->AttrCount && p->Attrs[ai].Offset() <= k)
            attr = &p->Attrs[ai++];
        const char16_t c = p->Text[k];
        if (codes && IsStyleCode(c)) {
            ToggleStyle(staticStyle, c);
            continue;
        }
        // Plain mode ignores attributes and style codes alike.
        const quint8 attrStyle = plain ? 0 : attr->Style();
        const quint8 effective
            = plain ? 0 : CodeMemoCore::EffectiveStyle(staticStyle, attrStyle, copy.BaseStyle());
        const quint8 fontBits = effective
            & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut | StyleAltFont);
        // Colours: paragraph, highlight code, attribute (later ones win).
        QColor textColor = black;
        QColor back;
        if (!plain) {
            if (p->TextColor != -1)
                textColor = copy.PaperColor(p->TextColor);
            if (staticStyle & StyleHighlight) {
                textColor = copy.PaperColor(copy.HighlightColor());
                back = copy.PaperColor(copy.HighlightBackgnd());
            }
            if ((attrStyle & StyleSets) && !(attr->BackColor() == 0 && attr->TextColor() == 0)) {
                if (p->TextColor == -1 && attr->TextColor() != -1)
                    textColor = copy.PaperColor(attr->TextColor());
                if (p->BackColor == -1 && attr->BackColor() != -1)
                    back = copy.PaperColor(attr->BackColor());
            }
        }
        qint64 w;
        char32_t code = c;
        qint32 units = 1;
        if (c == scTab) {
            const qint64 rel = x - origin;
            // A tab ends at the next multiple of tabWidth from the origin; for example, rel 40
            // with tabWidth 32 gives a width of 24.
            w = tabWidth > 0 ? (rel / tabWidth + 1) * tabWidth - rel : 0;
        } else {
            if (QChar::isHighSurrogate(c) && k + 1 < end && QChar::isLowSurrogate(p->Text[k + 1])) {
                code = QChar::surrogateToUcs4(c, p->Text[k + 1]);
                units = 2;
            }
            w = fonts.Advance(code, fontBits);
            if (c == u' ' && justified && k >= line.JustifyStart && wordSeen && k < inkEnd) {
                w += widen;
                error += remainder;
                if (error >= spaces) {
                    ++w;
                    error -= spaces;
                }
            } else if (c != u' ' && k >= line.JustifyStart) {
                wordSeen = true;
            }
        }
        // Trailing blanks of a justified line still advance x but print nothing.
        if (k < inkEnd || !justified) {
            if (back.isValid() && w > 0)
                painter.fillRect(QRectF(double(x), double(y), double(w), double(lineHeight)), back);
            // Spaces, tabs and control codes print only their underline or strike-out lines.
            const bool blank = c == u' ' || c == scTab || code < 32;
            if (!blank || (fontBits & (StyleUnderline | StyleStrikeOut))) {
                if (fontBits != lastFontBits) {
                    painter.setFont(fonts.FontFor(fontBits));
                    lastFontBits = fontBits;
                }
                painter.setPen(textColor);
                if (!blank)
                    painter.drawText(QPointF(double(x), double(baseline)),
                        QString(reinterpret_cast<const QChar *>(p->Text + k), units));
                else if (w > 0) {
                    // Blanks carry only the lines of underline and strike-out, over their width.
                    const QFontMetricsF metrics(fonts.FontFor(fontBits));
                    // The pen is at least one device pixel wide.
                    QPen pen(textColor, qMax(1.0, metrics.lineWidth()));
                    painter.setPen(pen);
                    if (fontBits & StyleUnderline)
                        painter.drawLine(QPointF(double(x), baseline + metrics.underlinePos()),
                            QPointF(double(x + w), baseline + metrics.underlinePos()));
                    if (fontBits & StyleStrikeOut)
                        painter.drawLine(QPointF(double(x), baseline - metrics.strikeOutPos()),
                            QPointF(double(x + w), baseline - metrics.strikeOutPos()));
                }
            }
        }
        x += w;
        k += units - 1;
    }
}

} // namespace qd
