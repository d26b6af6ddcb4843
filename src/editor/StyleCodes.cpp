/*
 * Handles the in-band style codes and maps between display columns and character indexes in a
 * paragraph. The three column functions share walkToColumn and differ only in which limit stops
 * the walk and which half of its result they return.
 */
#include "editor/StyleCodes.h"

#include "editor/TextRecords.h"

#include <limits>

namespace qd {

bool ToggleStyle(quint8 &style, char16_t code)
{
    // The bits are flipped with XOR, so the same code twice cancels itself: bold, then bold again,
    // leaves style as it was.
    switch (code) {
    case scBold:
        style ^= StyleBold;
        return true;
    case scItalic:
        style ^= StyleItalic;
        return true;
    case scUnderline:
        style ^= StyleUnderline;
        return true;
    case scHighlight:
        style ^= StyleHighlight;
        return true;
    case scAltFont:
        style ^= StyleAltFont;
        return true;
    default:
        return false;
    }
}

quint8 StyleToggles(QStringView text)
{
    quint8 style = 0;
    // Every style code is below 26, so this test only skips characters early; ToggleStyle would
    // ignore them anyway.
    for (QChar c : text)
        if (c.unicode() < 26)
            ToggleStyle(style, c.unicode());
    return style;
}

QString StyleCodesFor(quint8 toggles)
{
    // The order is fixed by these tests, not by the bit values: italic plus bold always gives the
    // bold code after the italic one.
    QString codes;
    if (toggles & StyleUnderline)
        codes += QChar(scUnderline);
    if (toggles & StyleItalic)
        codes += QChar(scItalic);
    if (toggles & StyleBold)
        codes += QChar(scBold);
    if (toggles & StyleHighlight)
        codes += QChar(scHighlight);
    if (toggles & StyleAltFont)
        codes += QChar(scAltFont);
    return codes;
}

QString StripStyleCodes(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Tabs (9) and page breaks (16) fail IsStyleCode and are copied.
    for (QChar c : text)
        if (!IsStyleCode(c.unicode()))
            out += c;
    return out;
}

namespace {

// Walks paragraph to column, or to index when that comes first; returns the index reached and
// the column there. A character of two UTF-16 units is one step of one column.
std::pair<qint64, qint64> walkToColumn(QStringView paragraph, qint64 column, int tabWidth,
    bool staticFormat, qint64 index = std::numeric_limits<qint64>::max())
{
    // Worked case with tabWidth 4, text "a\tb" and column 3: 'a' reaches column 1, and the tab
    // would go to column 4, past 3, so the walk stops at index 1, column 1. With column 5, it ends
    // at index 3, column 5.
    qint64 col = 0;
    qint64 i = 0;
    while (i < paragraph.size() && i < index) {
        const char16_t c = paragraph[i].unicode();
        const qint64 units = QChar::isHighSurrogate(c) && i + 1 < paragraph.size()
                && paragraph[i + 1].isLowSurrogate()
            ? 2
            : 1;
        qint64 next;
        if (staticFormat && IsStyleCode(c))
            next = col;
        else if (c == scTab && tabWidth >= 1)
            next = (col / tabWidth + 1) * tabWidth;
        else
            next = col + 1;
        // A character that would end past column is not taken, so a tab that spans column leaves
        // the index in front of it.
        if (next > column)
            break;
        col = next;
        i += units;
    }
    return { i, col };
}

} // namespace

qint64 CharIndexOfColumn(QStringView paragraph, qint64 column, int tabWidth, bool staticFormat)
{
    return walkToColumn(paragraph, column, tabWidth, staticFormat).first;
}

qint64 ColumnOfCharIndex(QStringView paragraph, qint64 index, int tabWidth, bool staticFormat)
{
    // Passing the largest column means only index stops the walk.
    return walkToColumn(
        paragraph, std::numeric_limits<qint64>::max(), tabWidth, staticFormat, index)
        .second;
}

qint64 ColumnShortfall(QStringView paragraph, qint64 column, int tabWidth, bool staticFormat)
{
    // In the "a\tb" case with column 3, the result is 3 - 1 = 2 blanks.
    return column - walkToColumn(paragraph, column, tabWidth, staticFormat).second;
}

} // namespace qd
