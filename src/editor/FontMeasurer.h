#pragma once

#include "editor/TextMeasurer.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <optional>

class QPainter;

namespace qd {

// The font a style byte draws in: the alternate font for the alternate-font bit, else the main
// one, with the byte's weight, italic, underline and strike-out.
QFont StyledFont(const QFont &font, const QFont &altFont, quint8 style);

// Measures and draws text in the editor's fonts: a style byte picks the font (the alternate font
// for the alternate-font bit) and its weight (bold bit: 700, else 400), italic, underline and
// strike-out.
//
// One model serves measuring and drawing: every character has a whole-pixel advance of its own,
// the width of a text is the sum of its characters' advances, and DrawText puts each character's
// glyph exactly at the sum of the advances before it. So the caret, the selection, a click and
// the word wrap meet the glyphs where they are drawn, whatever the font: fixed pitch or not,
// proportional, hinted or with fractional advances (shaping a whole run would place glyphs at
// fractional or kerned positions that no sum of characters reproduces).
class FontMeasurer : public TextMeasurer {
public:
    FontMeasurer();
    void SetFonts(const QFont &font, const QFont &altFont);
    // The font drawn for a style byte.
    QFont FontFor(quint8 style) const;
    const QFontMetrics &Metrics(quint8 style) const;

    // Advance of one character (a surrogate pair is one character).
    int Advance(char32_t c, quint8 style) const;
    int TextWidth(QStringView text, quint8 style) const override;
    const qint16 *AsciiAdvances(quint8 style) const override;
    int CharWidth() const override;
    // Font height + 1.
    int LineHeight() const override;

    // Draws text in the painter's pen with its first character at x and the baseline at y, each
    // character at x + the advances of the characters before it. Characters wholly left of
    // clipLeft or right of clipRight are skipped (only measured).
    void DrawText(QPainter &painter, qint64 x, int y, QStringView text, quint8 style,
        qint64 clipLeft, qint64 clipRight) const;

private:
    struct StyleCache {
        std::optional<QFontMetrics> Metrics;
        std::optional<QRawFont> Raw;
        std::array<qint16, 128> Ascii; // advances; -1: not measured yet
        bool AsciiWhole = false; // every one of Ascii measured
        std::array<qint32, 128> AsciiGlyph; // glyph in the raw font; -1: not looked up yet
        QHash<char32_t, int> Others;
    };
    static int key(quint8 style) { return style & 0x2F; }
    StyleCache &cache(quint8 style) const { return m_cache[size_t(key(style))]; }
    const QRawFont &rawFont(quint8 style) const;
    // The glyph of c in the style's own font; 0 when the font has none (another font draws it).
    quint32 glyphOf(char32_t c, quint8 style) const;

    QFont m_font;
    QFont m_altFont;
    mutable std::array<StyleCache, 64> m_cache;
    mutable QList<quint32> m_glyphs; // scratch of DrawText
    mutable QList<QPointF> m_positions;
};

} // namespace qd
