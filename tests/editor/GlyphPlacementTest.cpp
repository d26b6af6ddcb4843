// The caret, a click, the selection and a find hit against the pixels the editor draws, along a
// long line, in fonts whose glyph advances are fractional, proportional, or monospaced without
// the font's fixed-pitch flag. The reference is the drawn image alone: where a glyph's ink
// appears, less the glyph's own left bearing, is where its cell begins.
#include "editor/CodeMemo.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace qd;

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Blue = 0xFF0000; // 0x00BBGGRR

struct FontCase {
    const char *Family;
    QFont::HintingPreference Hinting;
};

void PrintTo(const FontCase &c, std::ostream *os)
{
    *os << c.Family << (c.Hinting == QFont::PreferFullHinting ? " hinted" : " as the font says");
}

class GlyphPlacement : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override
    {
        // 12 pixels (the editor's 9 points at 96 dots per inch): unhinted advances of 7.19 pixels
        // in Noto Sans Mono, 7.22 in DejaVu Sans Mono.
        font = QFont(QString::fromLatin1(GetParam().Family));
        font.setPixelSize(12);
        font.setHintingPreference(GetParam().Hinting);
        memo.setFont(font);
        memo.SetWordWrap(false);
        memo.SetScrollBars(ssNone);
        memo.SetColor(White);
        memo.SetSelBackColor(Blue);
        memo.SetSelTextColor(White);
        memo.SetOptions(memo.Options() | cmoWindowsSelColors);
        memo.SetUpdateMode(umImmediate);
        memo.SetHideSelection(false);
        memo.resize(2200, 80);
        memo.show();
        QApplication::processEvents();
    }

    // A 200-character line of script text with ch at column.
    static QString lineWith(int column, QChar ch)
    {
        const QString words = QStringLiteral("select 100000 as amount, name_1 from wide_table "
                                             "where id = 42 and flag <> 'Y' or (x + y) * 3.5 ");
        QString line;
        while (line.size() < 200)
            line += words;
        line.truncate(200);
        line[column] = ch;
        return line;
    }

    // Without the focus, so no blinking caret differs between two pictures.
    QImage grab()
    {
        memo.clearFocus();
        return memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QImage render(const QString &text)
    {
        memo.SetTextBuf(text);
        memo.SetSelStart(0);
        memo.SetSelLength(0);
        return grab();
    }

    // Leftmost x at which the first display line of the two images differs; -1 when none.
    int firstDifference(const QImage &a, const QImage &b) const
    {
        const int lh = memo.LineHeightPx();
        for (int x = 0; x < a.width(); ++x)
            for (int y = 0; y < lh; ++y)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return x;
        return -1;
    }

    // Where the cell of the 'H' at column begins, from the ink drawn. The memo holds the line
    // with the 'H' afterwards.
    double drawnCell(int column)
    {
        const QImage without = render(lineWith(column, u' '));
        const QImage with = render(lineWith(column, u'H'));
        const int ink = firstDifference(with, without);
        EXPECT_GE(ink, 0);
        return ink - QFontMetricsF(memo.font()).leftBearing(u'H');
    }

    QFont font;
    TCodeMemo memo;
};

TEST_P(GlyphPlacement, CaretClicksSelectionAndFindHitsMeetTheDrawnGlyphs)
{
    const int lh = memo.LineHeightPx();
    const int advance = QFontMetrics(memo.font()).horizontalAdvance(u'H');
    ASSERT_GE(advance, 4);
    for (int column : { 1, 17, 50, 81, 92, 150, 199 }) {
        SCOPED_TRACE(column);
        const double cell = drawnCell(column);
        // The caret stands at the cell's start.
        memo.SetSelStart(column);
        EXPECT_NEAR(memo.CaretX(), cell, 1.5);

        // A click just inside the cell's left half puts the caret before the glyph, one just
        // inside its right half after it.
        const int x = int(std::lround(cell));
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 1, lh / 2));
        EXPECT_EQ(memo.GetSelStart(), column);
        QTest::mouseClick(
            memo.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + advance - 1, lh / 2));
        EXPECT_EQ(memo.GetSelStart(), column + 1);

        // Find selects the 'H' (the only one); the selection's colour begins at the cell.
        memo.SetSelStart(0);
        ASSERT_TRUE(memo.FindText(QStringLiteral("H"), true, true, false, false));
        EXPECT_EQ(memo.SelStartNav().Position(), column);
        EXPECT_EQ(memo.SelEndNav().Position(), column + 1);
        const QImage found = grab();
        // Along the line's top row, above any glyph's ink.
        int selLeft = -1;
        for (int px = 0; px < found.width() && selLeft < 0; ++px)
            if ((found.pixel(px, 1) & 0xFFFFFF) == 0x0000FF)
                selLeft = px;
        EXPECT_NEAR(selLeft, cell, 1.5);
    }
}

// Noto Sans Mono is monospaced but not flagged fixed pitch; DejaVu Sans is proportional; DejaVu
// Sans Mono is flagged fixed. Without full hinting their advances are fractional. A machine without
// one of them draws another font in its place, and the checks hold all the same.
INSTANTIATE_TEST_SUITE_P(Fonts, GlyphPlacement,
    ::testing::Values(FontCase { "Noto Sans Mono", QFont::PreferDefaultHinting },
        FontCase { "Noto Sans Mono", QFont::PreferFullHinting },
        FontCase { "DejaVu Sans", QFont::PreferDefaultHinting },
        FontCase { "DejaVu Sans", QFont::PreferFullHinting },
        FontCase { "DejaVu Sans Mono", QFont::PreferDefaultHinting }));

} // namespace
