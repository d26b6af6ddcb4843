// Marks queued over one paragraph and laid in one merge give the records that laying each mark
// over its range at once gives.
#include "EditorTestSupport.h"

#include "editor/CodeDocument.h"
#include "editor/HighlightHost.h"
#include "editor/HighlightRecord.h"
#include "editor/ParagraphMarks.h"

#include <gtest/gtest.h>

#include <random>

namespace qd {
namespace {

// The records of a paragraph as text: offset and contents of each, the start record's contents.
QString recordsOf(const CodeDocument &doc, qint64 par)
{
    const TParagraph *p = doc.Paragraphs().At(par);
    QString out;
    const auto words = [&](const TAttrRecord &r) {
        for (int i = 1; i < 15; ++i)
            out += QString::number(r.Words[i]) + QLatin1Char(',');
    };
    for (qint32 i = 0; i < p->AttrCount; ++i) {
        out += QStringLiteral("@%1:").arg(p->Attrs[i].Offset());
        words(p->Attrs[i]);
        out += QLatin1Char(' ');
    }
    return out;
}

TAttrRecord recordFor(int n)
{
    return hl::Pushed(TAttrRecord(), qint16(n % 300), quint8(n % 4), -1, 1000 + n, 0, 0);
}

void layAtOnce(CodeDocument &doc, qint64 par, qint64 from, qint64 to, const TAttrRecord &r)
{
    TCodeNavigator a(&doc), b(&doc);
    a.SetPos(doc.ParagraphStart(par) + from);
    b.SetPos(doc.ParagraphStart(par) + to);
    SetAttributeRange(doc, a, b, false, true, r);
}

// Two copies of a text of three paragraphs with the same records already laid: one takes each
// mark at once, the other queues them (laying first whenever a range does not fit).
struct Twins {
    CodeDocument once, queued;
    explicit Twins(const QString &text)
    {
        test::setText(once, text);
        test::setText(queued, text);
    }
};

// Cases: the ranges come in order, against it, overlapping and touching each other and the
// records already there, at a paragraph's end and at the text's end.
TEST(ParagraphMarks, QueuedMarksGiveTheRecordsOfMarksLaidOneByOne)
{
    const QString middle = QStringLiteral("x").repeated(400);
    const QString text = QStringLiteral("first\r") + middle + QStringLiteral("\rlast paragraph");
    struct Case {
        const char *name;
        qint64 par;
        unsigned seed;
        int marks;
        int maxLength;
        bool ordered;
    };
    const Case cases[] = {
        { "in order, apart", 1, 1, 60, 5, true },
        { "in any order, short", 1, 2, 80, 4, false },
        { "in any order, long ones over many", 1, 3, 40, 60, false },
        { "crowded: many touch and overlap", 1, 4, 300, 3, false },
        { "the last paragraph, up to the text's end", 2, 5, 12, 6, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Twins t(text);
        const qint64 length = t.once.Paragraphs().At(c.par)->Length;
        std::mt19937 rng(c.seed);
        // Records already there, laid alike in both.
        for (int k = 0; k < 30; ++k) {
            const qint64 from = rng() % length;
            const qint64 to = qMin<qint64>(length, from + 1 + rng() % 8);
            layAtOnce(t.once, c.par, from, to, recordFor(500 + k));
            layAtOnce(t.queued, c.par, from, to, recordFor(500 + k));
        }
        ASSERT_EQ(recordsOf(t.once, c.par), recordsOf(t.queued, c.par));
        TParagraphMarks marks;
        marks.Begin(t.queued, c.par);
        int laidEarly = 0;
        qint64 next = 0;
        for (int k = 0; k < c.marks; ++k) {
            qint64 from = c.ordered ? next + rng() % 4 : qint64(rng() % length);
            if (k == c.marks - 1 && !c.ordered)
                from = length - 2; // one reaches the paragraph's end
            const qint64 to = qMin<qint64>(length, from + 1 + rng() % c.maxLength);
            if (from >= length)
                break;
            next = to + 1;
            layAtOnce(t.once, c.par, from, to, recordFor(k));
            if (!marks.Fits(from, to)) {
                marks.Lay();
                ++laidEarly;
            }
            marks.Add(from, to, recordFor(k));
        }
        EXPECT_FALSE(marks.Empty());
        marks.Lay();
        EXPECT_TRUE(marks.Empty());
        EXPECT_EQ(recordsOf(t.once, c.par), recordsOf(t.queued, c.par));
        EXPECT_FALSE(t.queued.Paragraphs().At(c.par)->Formatted);
        if (c.ordered) {
            EXPECT_EQ(laidEarly, 0);
        } else {
            EXPECT_GT(laidEarly, 0);
        }
        t.queued.Check();
    }
}

TEST(ParagraphMarks, RangesThatOverlapOrTouchAQueuedOneDoNotFit)
{
    CodeDocument doc;
    test::setText(doc, QStringLiteral("0123456789abcdefghij"));
    TParagraphMarks marks;
    marks.Begin(doc, 0);
    EXPECT_FALSE(marks.Fits(4, 4)); // empty
    marks.Add(10, 14, recordFor(1));
    for (const auto &[from, to, fits] :
        std::vector<std::tuple<qint64, qint64, bool>> { { 2, 9, true }, { 15, 18, true },
            { 2, 10, false }, { 14, 16, false }, { 11, 12, false }, { 5, 19, false } }) {
        SCOPED_TRACE(QStringLiteral("%1..%2").arg(from).arg(to).toStdString());
        EXPECT_EQ(marks.Fits(from, to), fits);
    }
    // Once one came before another, both are looked up by offset.
    marks.Add(2, 8, recordFor(2));
    EXPECT_FALSE(marks.Fits(8, 9));
    EXPECT_FALSE(marks.Fits(9, 10));
    EXPECT_TRUE(marks.Fits(15, 19));
    EXPECT_FALSE(marks.Fits(0, 2));
    marks.Lay();
    EXPECT_TRUE(marks.Fits(0, 20)); // laid: nothing queued
}

} // namespace
} // namespace qd
