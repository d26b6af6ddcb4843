// Word wrap after an edit inside one long paragraph redoes only the lines the edit touched; the
// lines it keeps must be exactly those a full wrap of the new text gives.
#include "editor/CodeMemoCore.h"
#include "editor/SQLEditor.h"
#include "editor/TextMeasurer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace qd;

namespace {

struct LineKey {
    qint32 start, end, width, fullWidth, spaces, justifyStart, attrAtStart;
    quint8 style;
    bool operator==(const LineKey &) const = default;
};

std::ostream &operator<<(std::ostream &os, const LineKey &k)
{
    return os << "[" << k.start << "," << k.end << ") w" << k.width << "/" << k.fullWidth << " s"
              << k.spaces << " j" << k.justifyStart << " a" << k.attrAtStart << " st"
              << int(k.style);
}

std::vector<LineKey> linesOf(CodeMemoCore &memo)
{
    std::vector<LineKey> out;
    for (qint64 par = 0; par < memo.ParagraphCount(); ++par) {
        TLinesList view(&memo.Paragraphs(), par);
        for (qint64 k = 0; k < view.Count(); ++k) {
            const TLineRecord &r = *view.Line(k);
            out.push_back({ r.StartOffset, r.EndOffset, r.Width, r.FullWidth, r.Spaces,
                r.JustifyStart, r.AttrAtStart, r.StyleAtStart });
        }
    }
    return out;
}

// The same text wrapped from scratch.
std::vector<LineKey> freshLines(CodeMemoCore &memo)
{
    memo.ReformatAll();
    memo.FormatRange(0, memo.ParagraphCount() - 1, true);
    return linesOf(memo);
}

QString randomWords(std::mt19937 &rng, int count)
{
    static const char *const words[]
        = { "select", "a", "from", "dual", "xxxxxxxxxxxxxxxxxxxxxxxxxx", "\t", "'s'", "where",
              "\x02bold\x02", "--c", "/*", "*/", "  ", "1" };
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QChar(u' ');
        out += QString::fromLatin1(words[rng() % (sizeof(words) / sizeof(words[0]))]);
    }
    return out;
}

// Random typing, deleting and pasting inside a long wrapped paragraph, each edit checked
// against a full wrap of the same text.
// widthSlack: pixels a kept line's width may differ from a fresh measure. Real fonts have
// fractional advances, and a line measured in pieces split at other colour boundaries rounds
// differently; where the lines break must agree exactly.
void runEdits(CodeMemoCore &memo, unsigned seed, int edits, int widthSlack = 0)
{
    std::mt19937 rng(seed);
    memo.SetTextBuf(
        QStringLiteral("first\r\n") + randomWords(rng, 400) + QStringLiteral("\r\nlast"));
    memo.FormatRange(0, memo.ParagraphCount() - 1, true);
    for (int e = 0; e < edits; ++e) {
        const qint64 start = memo.ParagraphStart(1);
        const qint64 length = memo.Paragraphs().At(1)->Length;
        const qint64 at = start + qint64(rng() % quint32(length + 1));
        memo.SetSelStart(at);
        switch (rng() % 4) {
        case 0: // typing a few characters one by one
            for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k)
                memo.ReplaceSel(
                    QString(QChar(rng() % 5 == 0 ? char16_t(u' ') : char16_t(u'a' + rng() % 26))));
            break;
        case 1: // deleting a little
            memo.SetSelLength(qMin<qint64>(qint64(rng() % 12), start + length - at));
            memo.ReplaceSel(QString());
            break;
        case 2: // pasting words
            memo.ReplaceSel(randomWords(rng, 1 + int(rng() % 6)));
            break;
        default: // replacing a longer stretch
            memo.SetSelLength(qMin<qint64>(qint64(rng() % 80), start + length - at));
            memo.ReplaceSel(randomWords(rng, int(rng() % 3)));
            break;
        }
        const std::vector<LineKey> afterEdit = linesOf(memo);
        const std::vector<LineKey> fresh = freshLines(memo);
        ASSERT_EQ(afterEdit.size(), fresh.size()) << "seed " << seed << " edit " << e;
        for (size_t k = 0; k < fresh.size(); ++k) {
            LineKey kept = afterEdit[k];
            if (std::abs(kept.width - fresh[k].width) <= widthSlack
                && std::abs(kept.fullWidth - fresh[k].fullWidth) <= widthSlack) {
                kept.width = fresh[k].width;
                kept.fullWidth = fresh[k].fullWidth;
            }
            ASSERT_EQ(kept, fresh[k]) << "seed " << seed << " edit " << e << " line " << k;
        }
        memo.Check();
    }
}

TEST(PartialRewrap, EditsInALongParagraphWrapAsAFullWrapWould)
{
    FixedWidthMeasurer measurer { 8, 16 };
    CodeMemoCore memo;
    memo.SetMeasurer(&measurer);
    memo.SetUpdateMode(umImmediate);
    memo.SetColumnWrap(30);
    for (unsigned seed = 1; seed <= 6; ++seed)
        runEdits(memo, seed, 150);
}

// With the SQL editor's highlighting (comments and strings that open and close as one types)
// and the screen's fonts.
TEST(PartialRewrap, TheSQLEditorWrapsAsAFullWrapWould)
{
    TSQLEditor editor;
    editor.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    editor.SetUpdateMode(umImmediate);
    editor.resize(300, 200);
    editor.show();
    editor.AddKeywords(
        { QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE") });
    for (unsigned seed = 11; seed <= 13; ++seed)
        runEdits(editor, seed, 100, 2);
}

// Widths that differ from character to character and between plain and bold, as a proportional
// font's do (or one width for every ASCII character, as a monospaced font's); with or without
// the table of ASCII advances that lets a plain line be measured in one pass over its characters.
class ProportionalMeasurer : public TextMeasurer {
public:
    ProportionalMeasurer(bool table, bool monospaced)
        : m_table(table)
        , m_monospaced(monospaced)
    {
        for (int bold = 0; bold < 2; ++bold)
            for (char16_t c = 0; c < 128; ++c)
                m_ascii[size_t(bold)][c] = qint16(width(c, bold ? StyleBold : 0));
    }
    int width(char32_t c, quint8 style) const
    {
        // DEL has no advance, as in many monospaced fonts.
        const int plain = c >= 128 ? 13 : c == 127 ? 0 : m_monospaced ? 7 : 3 + int(c % 7);
        return plain + ((style & StyleBold) ? 2 : 0);
    }
    int TextWidth(QStringView text, quint8 style) const override
    {
        int w = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is one character.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            w += width(text[i].unicode(), style);
        }
        return w;
    }
    const qint16 *AsciiAdvances(quint8 style) const override
    {
        return m_table ? m_ascii[(style & StyleBold) ? 1 : 0].data() : nullptr;
    }
    int CharWidth() const override { return 7; }
    int LineHeight() const override { return 16; }

private:
    bool m_table;
    bool m_monospaced;
    std::array<std::array<qint16, 128>, 2> m_ascii;
};

// Lines of one text laid out in one pass where they are plain (ASCII, within the wrap width, no
// attributes or style codes) and by the word walk everywhere: the same display lines, widths,
// blanks and justification starts, with word wrap on and off, tab stops, style codes and
// characters beyond ASCII in the text.
TEST(PlainLines, OnePassLayoutGivesWhatTheWordWalkGives)
{
    std::mt19937 rng(5);
    QString text = QStringLiteral("\r\n \r\n\t\r\n  a  \r\nx\ty\t\tz \r\n\u00e9t\u00e9 select "
                                  "\U0001F600 x\r\n\x02"
                                  "bold\x02 plain\r\n\x10page\r\ndel\x7f ete");
    for (int k = 0; k < 300; ++k)
        text += QStringLiteral("\r\n") + randomWords(rng, 1 + int(rng() % 12));
    struct Setting {
        int columnWrap; // 0: no word wrap
        int tabStops;
        bool staticFormat;
    };
    const Setting settings[]
        = { { 30, 4, false }, { 30, 8, true }, { 0, 4, false }, { 0, 0, true }, { 12, 3, false } };
    for (const bool monospaced : { false, true }) {
        const ProportionalMeasurer walked(false, monospaced);
        const ProportionalMeasurer onePass(true, monospaced);
        for (const Setting &setting : settings) {
            std::vector<LineKey> lines[2];
            int k = 0;
            for (const ProportionalMeasurer *measurer : { &walked, &onePass }) {
                CodeMemoCore memo;
                memo.SetMeasurer(measurer);
                memo.SetUpdateMode(umImmediate);
                memo.SetWordWrap(setting.columnWrap > 0);
                if (setting.columnWrap > 0)
                    memo.SetColumnWrap(setting.columnWrap);
                memo.SetTabStops(setting.tabStops);
                memo.SetStaticFormat(setting.staticFormat);
                memo.SetTextBuf(text);
                memo.FormatRange(0, memo.ParagraphCount() - 1, true);
                lines[k++] = linesOf(memo);
                memo.Check();
            }
            ASSERT_EQ(lines[0].size(), lines[1].size()) << setting.columnWrap;
            // With word wrap, paragraphs wider than the wrap width are part of the text.
            if (setting.columnWrap > 0) {
                EXPECT_GT(lines[0].size(), size_t(308)) << setting.columnWrap;
            }
            for (size_t i = 0; i < lines[0].size(); ++i)
                ASSERT_EQ(lines[1][i], lines[0][i])
                    << "line " << i << ", wrap " << setting.columnWrap << ", tabs "
                    << setting.tabStops << ", codes " << setting.staticFormat << ", monospaced "
                    << monospaced;
        }
    }
}

} // namespace
