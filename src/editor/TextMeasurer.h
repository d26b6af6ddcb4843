#pragma once

#include <QStringView>

#include <array>

namespace qd {

// How the editor core learns the size of text: the widget measures with its fonts, tests and
// printing previews with a fixed-width measurer. Widths are in pixels; style is a style byte
// (bold, italic, underline, strike-out, highlight, alternate font).
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width of text drawn in the font of style (no tabs or style codes in text).
    virtual int TextWidth(QStringView text, quint8 style) const = 0;
    // Width of one space in the editor's plain font: the unit of columns, at least 1.
    virtual int CharWidth() const = 0;
    // Height of a display line, at least 1.
    virtual int LineHeight() const = 0;
    // The width of every character in every style when they all have one width, else 0: lets
    // a line be measured by counting its characters.
    virtual int FixedPitch() const { return 0; }
    // The advances of the 128 ASCII characters in style, each what TextWidth gives for it
    // alone, or null when the measurer keeps no such table. Valid until the fonts change; lets
    // a plain line be measured in one pass over its characters.
    virtual const qint16 *AsciiAdvances(quint8 style) const
    {
        Q_UNUSED(style);
        return nullptr;
    }
};

// Every character is CharWidth() pixels wide, whatever its style.
class FixedWidthMeasurer : public TextMeasurer {
public:
    explicit FixedWidthMeasurer(int charWidth = 8, int lineHeight = 16)
        : m_charWidth(qMax(1, charWidth))
        , m_lineHeight(qMax(1, lineHeight))
    {
    }
    int TextWidth(QStringView text, quint8) const override
    {
        return int(text.size()) * m_charWidth;
    }
    int CharWidth() const override { return m_charWidth; }
    int LineHeight() const override { return m_lineHeight; }
    int FixedPitch() const override { return m_charWidth; }
    const qint16 *AsciiAdvances(quint8) const override
    {
        return m_charWidth <= 32767 ? m_ascii.data() : nullptr;
    }

private:
    int m_charWidth;
    int m_lineHeight;
    std::array<qint16, 128> m_ascii = filled(m_charWidth);

    static std::array<qint16, 128> filled(int width)
    {
        std::array<qint16, 128> a;
        a.fill(qint16(qMin(width, 32767)));
        return a;
    }
};

} // namespace qd
