// The editor's search: what it finds from the caret in either direction with each choice, and
// that a search run in small parts finds exactly what one run at once finds.
#include "editor/TextFinder.h"
#include "editor/CodeMemoCore.h"
#include "editor/TextMeasurer.h"

#include <gtest/gtest.h>

#include <limits>

namespace qd {
namespace {

// A default-built Found is the not-found value that search returns. Its offset is compared only
// when expected.par is 0 or more, so cases that expect no match leave offset alone.
struct Found {
    qint64 par = -1; // -1: not found
    qint64 offset = 0;
};

// One search: the needle, the direction and the three choices. The caret is given as a paragraph
// and an offset within it, and expected says where the match must begin, in the same form. For
// example 0,1 puts the caret just past the S of the first paragraph's Select.
struct SearchCase {
    const char *name;
    const char *needle;
    bool forward;
    bool matchCase;
    bool wholeWord;
    qint64 caretPar;
    qint64 caretOffset;
    Found expected;
};

// The five paragraphs hold select in several letter cases, inside longer words, after a dot and
// after an empty paragraph, so each case singles out one occurrence.
class TextFinderTest : public ::testing::TestWithParam<SearchCase> {
protected:
    TextFinderTest()
    {
        // measurer is declared before memo, so it is built before and destroyed after the memo
        // that was given its address.
        memo.SetMeasurer(&measurer);
        memo.SetTextBuf(QStringLiteral("Select a from t\r\n"
                                       "select  SELECTED selection\r\n"
                                       "\r\n"
                                       "x.select(1)\r\n"
                                       "end select"));
    }
    // Runs a search with parts of partSize characters; where it selected, or par -1.
    Found search(const SearchCase &c, qint64 partSize)
    {
        // Each call puts the caret back at the case's start, because a found match moves the
        // selection and the next part size must search from the same place.
        memo.SetSelStart(memo.ParagraphStart(c.caretPar) + c.caretOffset);
        TTextFinder finder(
            memo, QString::fromUtf8(c.needle), c.forward, c.matchCase, c.wholeWord, false);
        TTextFinder::Result result;
        int parts = 0;
        // Step is called until it returns something other than More. The counter allows at most
        // 1000 calls; if the search is still More after that, search returns not found.
        do
            result = finder.Step(partSize);
        while (result == TTextFinder::More && ++parts < 1000);
        if (result != TTextFinder::Found)
            return {};
        // Every needle is ASCII, so its UTF-8 byte count equals its length in UTF-16 units.
        const qint64 n = qint64(qstrlen(c.needle));
        // The caret ends at the match's far end in the search's direction.
        EXPECT_EQ(memo.SelLength(), c.forward ? -n : n) << c.name;
        // A forward match leaves the caret after it, so its start lies n units back. For example,
        // "select" found from 0,1: paragraph 1 starts at 17 (15 characters plus CR LF), the caret
        // is at 23 with SelLength -6, and start is 17, which is paragraph 1, offset 0.
        const qint64 start = c.forward ? memo.GetSelStart() - n : memo.GetSelStart();
        // The absolute start is turned back into paragraph and offset so it can be compared with
        // the case's expected value.
        const qint64 par = memo.Paragraphs().ParagraphOfPos(start);
        return { par, start - memo.ParagraphStart(par) };
    }
    FixedWidthMeasurer measurer { 8, 16 };
    CodeMemoCore memo;
};

// Part sizes of 1, 7 and the largest qint64 split the same search into many steps, a few, or one.
// All three must land on the same match.
TEST_P(TextFinderTest, FindsTheSameInPartsAsAtOnce)
{
    const SearchCase &c = GetParam();
    for (const qint64 part : { qint64(1), qint64(7), std::numeric_limits<qint64>::max() }) {
        const Found found = search(c, part);
        EXPECT_EQ(found.par, c.expected.par) << c.name << ", parts of " << part;
        if (c.expected.par >= 0) {
            EXPECT_EQ(found.offset, c.expected.offset) << c.name << ", parts of " << part;
        }
    }
    // The editor's own search (at once) agrees.
    memo.SetSelStart(memo.ParagraphStart(c.caretPar) + c.caretOffset);
    // FindText returns only whether it found something, so only found versus not found is compared
    // here, not the position.
    EXPECT_EQ(
        memo.FindText(QString::fromUtf8(c.needle), c.forward, c.matchCase, c.wholeWord, false),
        c.expected.par >= 0)
        << c.name;
}

// For example, backwards from 4,4, the start of "select" in "end select", that word is skipped
// because a backward match must begin before the caret. The next match back is x.select in
// paragraph 3 at offset 2.
INSTANTIATE_TEST_SUITE_P(Cases, TextFinderTest,
    ::testing::Values(
        SearchCase { "any case from the start", "select", true, false, false, 0, 0, { 0, 0 } },
        SearchCase { "match case skips Select", "select", true, true, false, 0, 0, { 1, 0 } },
        SearchCase { "from just past a match", "select", true, false, false, 0, 1, { 1, 0 } },
        SearchCase { "upper case needle without match case", "SELECTION", true, false, false, 1, 1,
            { 1, 17 } },
        SearchCase { "whole word skips SELECTED and selection", "select", true, false, true, 1, 1,
            { 4, 4 } },
        SearchCase { "a word before a character that is no separator", "select", true, true, true,
            3, 0, { 4, 4 } },
        SearchCase { "whole word match case", "SELECTED", true, true, true, 0, 0, { 1, 8 } },
        SearchCase { "backwards from the end", "select", false, false, false, 4, 10, { 4, 4 } },
        SearchCase { "backwards a match must begin before the caret", "select", false, true, false,
            4, 4, { 3, 2 } },
        SearchCase {
            "backwards across empty paragraphs", "selected", false, false, true, 3, 0, { 1, 8 } },
        SearchCase { "not there", "nothing", true, false, false, 0, 0, {} },
        SearchCase { "never across a line break", "t\r\nselect", true, false, false, 0, 0, {} },
        SearchCase {
            "backwards from the start finds nothing", "select", false, false, false, 0, 0, {} }));

} // namespace
} // namespace qd
