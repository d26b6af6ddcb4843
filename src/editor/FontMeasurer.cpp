/*
 * Measures and draws text using one cache per style, selected by the style byte masked with 0x2F,
 * so styles that differ only outside those bits share a cache. SetFonts empties every cache, and
 * the metrics, raw fonts, advances and glyph indexes are then filled in as they are first needed.
 * TextWidth adds up cached ASCII advances and calls Advance for any other character. DrawText
 * collects glyphs from the style's raw font into runs placed at the summed advances, and draws
 * characters that font lacks one at a time with QPainter::drawText.
 */
#include "editor/FontMeasurer.h"

#include "editor/TextRecords.h"

#include <QGlyphRun>
#include <QPainter>
#include <QString>

#include <limits>

namespace qd {

FontMeasurer::FontMeasurer()
{
    // Until this call the std::array members hold no defined values; SetFonts fills them with the
    // -1 markers that mean "not measured yet".
    SetFonts(QFont(), QFont());
}

void FontMeasurer::SetFonts(const QFont &font, const QFont &altFont)
{
    m_font = font;
    m_altFont = altFont;
    // Every cached value was measured with the old fonts, so all 64 caches are reset and will
    // refill lazily.
    for (StyleCache &c : m_cache) {
        c.Metrics.reset();
        c.Raw.reset();
        c.Ascii.fill(-1);
        c.AsciiWhole = false;
        c.AsciiGlyph.fill(-1);
        c.Others.clear();
    }
}

QFont StyledFont(const QFont &font, const QFont &altFont, quint8 style)
{
    QFont f = (style & StyleAltFont) ? altFont : font;
    // Weight is only ever Bold or Normal; any other weight the given font had is replaced.
    f.setWeight((style & StyleBold) ? QFont::Bold : QFont::Normal);
    f.setItalic(style & StyleItalic);
    f.setUnderline(style & StyleUnderline);
    f.setStrikeOut(style & StyleStrikeOut);
    return f;
}

QFont FontMeasurer::FontFor(quint8 style) const
{
    return StyledFont(m_font, m_altFont, style);
}

const QFontMetrics &FontMeasurer::Metrics(quint8 style) const
{
    std::optional<QFontMetrics> &m = cache(style).Metrics;
    // Built on first use; the cache is mutable, so const methods can fill it.
    if (!m)
        m.emplace(FontFor(style));
    return *m;
}

const QRawFont &FontMeasurer::rawFont(quint8 style) const
{
    std::optional<QRawFont> &raw = cache(style).Raw;
    if (!raw)
        raw.emplace(QRawFont::fromFont(FontFor(style)));
    return *raw;
}

int FontMeasurer::Advance(char32_t c, quint8 style) const
{
    StyleCache &sc = cache(style);
    if (c < 128) {
        qint16 &w = sc.Ascii[c];
        if (w < 0)
            w = qint16(qBound(0, Metrics(style).horizontalAdvance(QChar(char16_t(c))), 32767));
        return w;
    }
    // Characters at or above 128 are cached in a hash, one entry per character.
    const auto found = sc.Others.constFind(c);
    if (found != sc.Others.constEnd())
        return *found;
    // Measured as a string, so a character the font lacks gets the advance of the font that
    // draws it.
    const int w = qMax(0, Metrics(style).horizontalAdvance(QString::fromUcs4(&c, 1)));
    sc.Others.insert(c, w);
    return w;
}

int FontMeasurer::TextWidth(QStringView text, quint8 style) const
{
    const StyleCache &sc = cache(style);
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    qint64 sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = t[i];
        // Fast path for ASCII advances already measured; everything else goes through Advance,
        // which measures and caches. For example, "ab" with advances 7 and 8 sums to 15.
        if (u < 128 && sc.Ascii[u] >= 0) {
            sum += sc.Ascii[u];
            continue;
        }
        char32_t c = u;
        // A lone surrogate is measured as a character by itself.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(t[i + 1]))
            c = QChar::surrogateToUcs4(u, t[++i]);
        sum += Advance(c, style);
    }
    // The sum is kept in qint64 and clamped, so very long texts return INT_MAX instead of
    // overflowing.
    return int(qMin<qint64>(sum, std::numeric_limits<int>::max()));
}

const qint16 *FontMeasurer::AsciiAdvances(quint8 style) const
{
    StyleCache &sc = cache(style);
    // AsciiWhole makes the full 128-character pass run once per style until SetFonts resets it.
    if (!sc.AsciiWhole) {
        for (char32_t c = 0; c < 128; ++c)
            Advance(c, style);
        sc.AsciiWhole = true;
    }
    return sc.Ascii.data();
}

quint32 FontMeasurer::glyphOf(char32_t c, quint8 style) const
{
    StyleCache &sc = cache(style);
    if (c < 128 && sc.AsciiGlyph[c] >= 0)
        return quint32(sc.AsciiGlyph[c]);
    const QRawFont &raw = rawFont(style);
    quint32 glyph = 0;
    // Glyph 0 is cached for ASCII characters too, so a character the font lacks is not looked up
    // again.
    if (raw.isValid() && raw.supportsCharacter(c)) {
        QChar units[2];
        int count = 0;
        if (QChar::requiresSurrogates(c)) {
            units[0] = QChar(QChar::highSurrogate(c));
            units[1] = QChar(QChar::lowSurrogate(c));
            count = 2;
        } else {
            units[0] = QChar(char16_t(c));
            count = 1;
        }
        int glyphs = 1;
        if (!raw.glyphIndexesForChars(units, count, &glyph, &glyphs) || glyphs != 1)
            glyph = 0;
    }
    if (c < 128)
        sc.AsciiGlyph[c] = qint32(glyph);
    return glyph;
}

void FontMeasurer::DrawText(QPainter &painter, qint64 x, int y, QStringView text, quint8 style,
    qint64 clipLeft, qint64 clipRight) const
{
    m_glyphs.clear();
    m_positions.clear();
    const QRawFont &raw = rawFont(style);
    // Positions are absolute, so the run is drawn at the origin; flush also empties the scratch
    // lists for the next run.
    const auto flush = [&] {
        if (m_glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
        m_glyphs.clear();
        m_positions.clear();
    };
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    const qint64 start = x;
    qint64 drawnFrom = -1;
    qint64 pos = x;
    // Stops once the pen has passed clipRight; characters beyond it are never measured.
    for (qsizetype i = 0; i < n && pos <= clipRight; ++i) {
        char32_t c = t[i];
        qsizetype units = 1;
        if (QChar::isHighSurrogate(t[i]) && i + 1 < n && QChar::isLowSurrogate(t[i + 1])) {
            c = QChar::surrogateToUcs4(t[i], t[i + 1]);
            units = 2;
        }
        const int w = Advance(c, style);
        // Control characters below 32 and 127, and characters ending before clipLeft, are only
        // measured: pos still advances by their width.
        if (pos + w >= clipLeft && c >= 32 && c != 127) {
            if (drawnFrom < 0)
                drawnFrom = pos;
            const quint32 glyph = glyphOf(c, style);
            if (glyph != 0) {
                m_glyphs.append(glyph);
                m_positions.append(QPointF(double(pos), double(y)));
            } else {
                // A character of another font: drawn alone, at its place all the same.
                flush();
                QFont font = FontFor(style);
                // The underline and strike-out are drawn by hand after the loop across the whole
                // text, so this font must not draw them again.
                font.setUnderline(false);
                font.setStrikeOut(false);
                painter.setFont(font);
                painter.drawText(QPointF(double(pos), double(y)),
                    QString(reinterpret_cast<const QChar *>(t + i), units));
            }
        }
        pos += w;
        // Skips the low half of a surrogate pair.
        i += units - 1;
    }
    flush();
    // Lines through the whole text, as the font's own would be drawn.
    if (style & (StyleUnderline | StyleStrikeOut)) {
        const QFontMetrics &m = Metrics(style);
        // For example, with x 0, clipLeft 50, clipRight 200, the first character drawn at 48 and
        // pos ending at 210, the line runs from 50 to 200.
        const qint64 from = qMax(drawnFrom < 0 ? start : drawnFrom, clipLeft);
        const qint64 to = qMin(pos, clipRight);
        const int thickness = qMax(1, m.lineWidth());
        if (to > from) {
            const QColor colour = painter.pen().color();
            if (style & StyleUnderline)
                painter.fillRect(
                    QRect(int(from), y + m.underlinePos(), int(to - from), thickness), colour);
            if (style & StyleStrikeOut)
                painter.fillRect(
                    QRect(int(from), y - m.strikeOutPos(), int(to - from), thickness), colour);
        }
    }
}

int FontMeasurer::CharWidth() const
{
    // The space's advance in style 0, never less than 1.
    return qMax(1, Advance(U' ', 0));
}

int FontMeasurer::LineHeight() const
{
    return qMax(1, Metrics(0).height() + 1);
}

} // namespace qd
