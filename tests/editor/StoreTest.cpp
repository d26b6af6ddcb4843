// The containers under the editor's text: the block array, the gap vector, the partitioning
// with its pending step, and the paragraph list with its display lines and shared attributes.
#include "classlib/ListErrors.h"
#include "editor/DynArray2.h"
#include "editor/GapVector.h"
#include "editor/ParagraphsList.h"
#include "editor/Partitioning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace qd;

namespace {

TEST(DynArray2, RecordsOf88BytesUse96ByteStrideAnd341PerBlock)
{
    TDynArray2 array(88);
    EXPECT_EQ(array.Stride(), 96);
    EXPECT_EQ(array.RecordsPerBlock(), 341);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
}

TEST(DynArray2, GrowingKeepsRecordsWhereTheyAre)
{
    TDynArray2 array(88);
    char record[88] = {};
    std::vector<void *> addresses;
    for (int i = 0; i < 341; ++i) {
        record[0] = char(i);
        array.Add(record);
        addresses.push_back(array.ItemAddress(i));
    }
    EXPECT_EQ(array.BlockCount(), 1);
    array.Add(record); // record 341 opens the second block
    EXPECT_EQ(array.BlockCount(), 2);
    EXPECT_EQ(array.Capacity(), 682);
    for (int i = 0; i < 341; ++i) {
        ASSERT_EQ(array.ItemAddress(i), addresses[size_t(i)]);
        char out[88];
        array.Get(i, out);
        EXPECT_EQ(out[0], char(i));
    }
    array.Check();
}

TEST(DynArray2, LoweringTheCountKeepsTheBlocks)
{
    TDynArray2 array(88);
    array.SetCount(1000);
    EXPECT_EQ(array.BlockCount(), 3);
    void *first = array.ItemAddress(0);
    array.SetCount(0);
    EXPECT_EQ(array.BlockCount(), 3);
    array.SetCount(1000);
    EXPECT_EQ(array.BlockCount(), 3);
    EXPECT_EQ(array.ItemAddress(0), first);
    array.SetCount(-5);
    EXPECT_EQ(array.Count(), 0);
    array.SetCapacity(10); // surplus blocks go
    EXPECT_EQ(array.BlockCount(), 1);
    array.Check();
}

TEST(DynArray2, IndexesOutsideTheCountRaise)
{
    TDynArray2 array(16);
    char record[16] = {};
    array.Add(record);
    for (qint64 index : { qint64(-1), qint64(1), qint64(100) }) {
        try {
            array.ItemAddress(index);
            FAIL() << "index " << index << " was accepted";
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds"));
        }
        EXPECT_THROW(array.Put(index, record), ERangeError);
    }
    EXPECT_EQ(array.Count(), 1);
}

TEST(DynArray2, OddItemSizesRoundUpTo16)
{
    for (auto [size, stride] : std::vector<std::pair<int, int>> {
             { 1, 16 }, { 16, 16 }, { 17, 32 }, { 60, 64 }, { 32768, 32768 } }) {
        TDynArray2 array(size);
        EXPECT_EQ(array.Stride(), stride) << size;
        EXPECT_EQ(array.RecordsPerBlock(), 32768 / stride) << size;
    }
}

// Room asked for at once comes as one slab of consecutive blocks; blocks given up stay in the
// slab and come back, at the same addresses, with the next growth; the slab goes with its last
// block, and blocks added one at a time around it are freed on their own.
TEST(DynArray2, RoomAskedForAtOnceComesAsOneSlabThatGrowthReuses)
{
    TDynArray2 array(88); // 341 records a block
    const qint64 perBlock = array.RecordsPerBlock();
    array.SetCount(3); // one block of its own
    EXPECT_EQ(array.SlabCount(), 0);
    const qint64 many = (TDynArray2::SlabBlocks + 9) * perBlock;
    array.SetCapacity(many + 3);
    EXPECT_EQ(array.SlabCount(), 1);
    EXPECT_EQ(array.BlockCount(), TDynArray2::SlabBlocks + 10);
    array.SetCount(many + 3);
    array.Check();
    // Consecutive blocks: record addresses step by the stride within a block and by a block
    // between blocks.
    const auto *second = static_cast<const char *>(array.ItemAddress(perBlock));
    const auto *third = static_cast<const char *>(array.ItemAddress(2 * perBlock));
    EXPECT_EQ(third - second, TDynArray2::BlockBytes);
    std::vector<void *> addresses;
    for (qint64 i = 0; i < array.Count(); i += perBlock / 2)
        addresses.push_back(array.ItemAddress(i));
    array.SetCount(array.Capacity() + 1); // one block more, outside the slab
    EXPECT_EQ(array.SlabCount(), 1);
    array.SetCapacity(20 * perBlock); // the block past the slab goes, the slab stays
    EXPECT_EQ(array.BlockCount(), 20);
    EXPECT_EQ(array.SlabCount(), 1);
    array.Check();
    array.SetCount(many + 3); // its spare room comes back first
    EXPECT_EQ(array.SlabCount(), 1);
    for (qint64 i = 0, k = 0; i < array.Count(); i += perBlock / 2, ++k)
        ASSERT_EQ(array.ItemAddress(i), addresses[size_t(k)]) << i;
    array.Check();
    array.SetCapacity(1); // only the first block, not in the slab, stays
    EXPECT_EQ(array.BlockCount(), 1);
    EXPECT_EQ(array.SlabCount(), 0);
    EXPECT_EQ(array.ItemAddress(0), addresses[0]);
    array.Check();
}

// The gap vector against a plain vector, from empty, through single elements, to runs of edits
// that move the gap back and forth.
TEST(DynArray2, VisitingAddressesAgreesWithItemAddressAcrossBlocks)
{
    TDynArray2 array(88); // 341 records a block
    array.SetCount(2000);
    const qint64 ranges[][2]
        = { { 0, 2000 }, { 340, 342 }, { 100, 1100 }, { 5, 5 }, { 1999, 2000 } };
    for (const auto &range : ranges) {
        std::vector<void *> visited;
        array.VisitAddresses(range[0], range[1], [&](void *at) { visited.push_back(at); });
        ASSERT_EQ(qint64(visited.size()), range[1] - range[0]) << range[0];
        for (qint64 i = range[0]; i < range[1]; ++i)
            ASSERT_EQ(visited[size_t(i - range[0])], array.ItemAddress(i)) << i;
    }
}

TEST(GapVector, AgreesWithAPlainVectorUnderRandomEdits)
{
    std::mt19937 rng(7);
    GapVector<int> gap;
    std::vector<int> plain;
    EXPECT_TRUE(gap.isEmpty());
    gap.remove(0, 0);
    for (int step = 0; step < 3000; ++step) {
        const qint64 size = qint64(plain.size());
        const qint64 pos = size == 0 ? 0 : qint64(rng() % (size + 1));
        if (rng() % 3 != 0 || size == 0) {
            const qint64 count = rng() % 4;
            std::vector<int> values;
            for (qint64 i = 0; i < count; ++i)
                values.push_back(step * 10 + int(i));
            gap.insert(pos, values.data(), count);
            plain.insert(plain.begin() + pos, values.begin(), values.end());
        } else {
            const qint64 count = qMin<qint64>(rng() % 4, size - qMin(pos, size - 1));
            const qint64 at = qMin(pos, size - 1);
            gap.remove(at, count);
            plain.erase(plain.begin() + at, plain.begin() + at + count);
        }
        gap.Check();
        ASSERT_EQ(gap.size(), qint64(plain.size()));
    }
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(gap.at(qint64(i)), plain[i]);
    gap.clear();
    EXPECT_EQ(gap.size(), 0);
    gap.insert(0, 1, 42);
    EXPECT_EQ(gap.at(0), 42);
}

// Partitions against a plain list of extents, with the pending step moving in both directions:
// extents of paragraphs (2 and more), and extents of display lines, nearly all one long, which
// are stored only from the first partition of another extent until the partitions are cleared.
TEST(Partitioning, AgreesWithPlainExtentsUnderRandomEdits)
{
    struct Case {
        const char *name;
        unsigned seed;
        bool mostlyUnit;
    };
    for (const Case &c : { Case { "paragraph extents", 11, false },
             Case { "line extents, mostly one", 12, true } }) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(c.seed);
        const qint64 least = c.mostlyUnit ? 1 : 2;
        const auto newExtent = [&] {
            return c.mostlyUnit ? (rng() % 60 == 0 ? 2 + qint64(rng() % 3) : 1)
                                : 2 + qint64(rng() % 9);
        };
        Partitioning part;
        std::vector<qint64> extents;
        // Whether a partition had another extent than 1 since the partitions were last cleared.
        bool stored = false;
        part.Check();
        EXPECT_EQ(part.Partitions(), 0);
        EXPECT_EQ(part.Total(), 0);
        for (int step = 0; step < 4000; ++step) {
            const qint64 n = qint64(extents.size());
            const int op = int(rng() % 5);
            if (c.mostlyUnit && step % 1000 == 999) {
                part.Clear();
                extents.clear();
                stored = false;
            } else if (op == 4 && n > 0) {
                // Several partitions grow at once, as a load fills freshly inserted paragraphs.
                const qint64 at = qint64(rng() % n);
                const qint64 count = qMin<qint64>(1 + rng() % 4, n - at);
                std::vector<qint64> deltas;
                for (qint64 i = 0; i < count; ++i)
                    deltas.push_back(c.mostlyUnit ? qint64(rng() % 30 == 0) : qint64(rng() % 5));
                part.GrowEach(at, deltas.data(), count);
                for (qint64 i = 0; i < count; ++i)
                    extents[size_t(at + i)] += deltas[size_t(i)];
            } else if (op == 0 || n == 0) {
                const qint64 at = qint64(rng() % (n + 1));
                const qint64 count = 1 + rng() % 3;
                std::vector<qint64> add;
                for (qint64 i = 0; i < count; ++i)
                    add.push_back(newExtent());
                if (c.mostlyUnit && rng() % 2 == 0) {
                    add.assign(size_t(count), add.front());
                    part.InsertEqual(at, add.front(), count);
                } else {
                    part.Insert(at, add.data(), count);
                }
                extents.insert(extents.begin() + at, add.begin(), add.end());
            } else if (op == 1) {
                const qint64 at = qint64(rng() % n);
                const qint64 count = qMin<qint64>(1 + rng() % 2, n - at);
                part.Remove(at, count);
                extents.erase(extents.begin() + at, extents.begin() + at + count);
            } else {
                const qint64 at = qint64(rng() % n);
                const qint64 delta = qint64(rng() % 7) - 2 - (c.mostlyUnit ? 1 : 0);
                if (extents[size_t(at)] + delta >= least) {
                    part.Grow(at, delta);
                    extents[size_t(at)] += delta;
                }
            }
            stored = stored
                || std::any_of(extents.begin(), extents.end(), [](qint64 e) { return e != 1; });
            part.Check();
            ASSERT_EQ(part.Partitions(), qint64(extents.size()));
            if (c.mostlyUnit) {
                ASSERT_EQ(part.UnitExtents(), !stored) << "step " << step;
                if (part.UnitExtents()) {
                    ASSERT_EQ(part.AllocatedBytes(), 0);
                }
            }
            if (step % 97 == 0 || extents.size() < 4) {
                qint64 start = 0;
                for (size_t i = 0; i < extents.size(); ++i) {
                    ASSERT_EQ(part.Boundary(qint64(i)), start) << "step " << step;
                    ASSERT_EQ(part.PartitionOf(start), qint64(i));
                    ASSERT_EQ(part.PartitionOf(start + extents[i] - 1), qint64(i));
                    start += extents[i];
                }
                ASSERT_EQ(part.Total(), start);
            }
        }
    }
}

TEST(Partitioning, ValuesOutsideTheRangeClampToTheEnds)
{
    Partitioning part;
    part.InsertEqual(0, 5, 3);
    EXPECT_EQ(part.PartitionOf(-10), 0);
    EXPECT_EQ(part.PartitionOf(14), 2);
    EXPECT_EQ(part.PartitionOf(1000), 2);
    part.Remove(0, 3);
    EXPECT_EQ(part.Partitions(), 0);
    EXPECT_EQ(part.Total(), 0);
    part.Check();
}

// A run of edits in one place leaves the step there and does not touch later boundaries.
TEST(Partitioning, EditsInOnePlaceOnlyMoveTheStep)
{
    Partitioning part;
    part.InsertEqual(0, 2, 100000);
    part.Grow(50000, 1);
    part.Grow(50000, 1);
    EXPECT_EQ(part.StepIndex(), 50000);
    const qint64 step = part.Step();
    part.Grow(50000, -1);
    EXPECT_EQ(part.StepIndex(), 50000);
    EXPECT_EQ(part.Step(), step - 1);
    part.Grow(50000, 1);
    EXPECT_EQ(part.Boundary(50001), 100004);
    EXPECT_EQ(part.Total(), 200002);
}

TEST(ParagraphsList, PositionsCountBreaksAsTwoCharacters)
{
    TParagraphsList list;
    list.Insert(0, 3);
    list.SetText(0, u"abc");
    list.SetText(2, u"de");
    EXPECT_EQ(list.StartPos(0), 0);
    EXPECT_EQ(list.StartPos(1), 5);
    EXPECT_EQ(list.StartPos(2), 7);
    EXPECT_EQ(list.TextLength(), 9);
    // Just past the CR still belongs to the paragraph; past the LF the next one starts.
    EXPECT_EQ(list.ParagraphOfPos(3), 0);
    EXPECT_EQ(list.ParagraphOfPos(4), 0);
    EXPECT_EQ(list.ParagraphOfPos(5), 1);
    EXPECT_EQ(list.ParagraphOfPos(6), 1);
    EXPECT_EQ(list.ParagraphOfPos(7), 2);
    list.Check();
}

TEST(ParagraphsList, RecordsStayPutAsParagraphsAreAdded)
{
    TParagraphsList list;
    list.Insert(0, 1);
    TParagraph *first = list.Record(0);
    const int perBlock = list.Pool().RecordsPerBlock();
    EXPECT_EQ(list.Pool().Stride() % 16, 0);
    EXPECT_EQ(perBlock, 32768 / list.Pool().Stride());
    for (int i = 0; i < perBlock; ++i)
        list.Insert(0, 1); // in front: the order changes, the record does not move
    EXPECT_EQ(list.Pool().BlockCount(), 2);
    EXPECT_EQ(list.Record(perBlock), first);
    list.Remove(0, 5);
    EXPECT_EQ(list.Record(perBlock - 5), first);
    list.Insert(3, 2); // reuses removed slots
    EXPECT_EQ(list.Pool().Count(), perBlock + 1);
    list.Check();
    EXPECT_THROW(list.Record(list.Count()), ERangeError);
    EXPECT_THROW(list.Record(-1), ERangeError);
}

// Paragraphs inserted and removed anywhere, over several blocks of records, against a plain list
// of texts: each paragraph keeps its own record (places given up are taken again) and its text,
// and the line numbers follow paragraphs that wrap.
TEST(ParagraphsList, RandomInsertsAndRemovesKeepEachParagraphsRecordAndText)
{
    std::mt19937 rng(5);
    TParagraphsList list;
    std::vector<QString> texts;
    std::vector<qint64> lineCounts;
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        const qint64 n = list.Count();
        const int op = int(rng() % 6);
        if (op <= 1 || n == 0) {
            const qint64 at = qint64(rng() % (n + 1));
            const qint64 count = 1 + qint64(rng() % (n < 1500 ? 40 : 3));
            list.Insert(at, count);
            for (qint64 k = 0; k < count; ++k) {
                const QString text = QString::number(++made);
                list.SetText(at + k, text);
                texts.insert(texts.begin() + at + k, text);
                lineCounts.insert(lineCounts.begin() + at + k, 1);
            }
        } else if (op == 2) {
            const qint64 at = qint64(rng() % n);
            const qint64 count = qMin<qint64>(1 + rng() % 20, n - at);
            list.Remove(at, count);
            texts.erase(texts.begin() + at, texts.begin() + at + count);
            lineCounts.erase(lineCounts.begin() + at, lineCounts.begin() + at + count);
        } else if (op == 3) {
            const qint64 at = qint64(rng() % n);
            const qint64 lines = 1 + qint64(rng() % 3);
            list.SetLineCount(at, lines);
            lineCounts[size_t(at)] = lines;
        } else {
            const qint64 at = qint64(rng() % n);
            texts[size_t(at)] += QLatin1Char('x');
            list.SetText(at, texts[size_t(at)]);
        }
        if (step % 100 != 0)
            continue;
        ASSERT_EQ(list.Count(), qint64(texts.size()));
        list.Check();
        std::set<const TParagraph *> records;
        qint64 line = 0;
        for (qint64 i = 0; i < list.Count(); ++i) {
            ASSERT_EQ(list.Text(i), texts[size_t(i)]) << "step " << step << " paragraph " << i;
            ASSERT_EQ(list.FirstLine(i), line);
            ASSERT_EQ(list.Record(i)->LineCount, lineCounts[size_t(i)]);
            line += lineCounts[size_t(i)];
            records.insert(list.Record(i));
        }
        ASSERT_EQ(qint64(records.size()), list.Count()) << "two paragraphs share a record";
        ASSERT_EQ(list.LineCount(), line);
    }
    EXPECT_GE(list.Pool().BlockCount(), 3);
}

TEST(ParagraphsList, BuffersKeepSpareRoomAndShrinkWhenAnEighthIsSpare)
{
    TParagraphsList list;
    list.Insert(0, 1);
    TParagraph *p = list.Record(0);
    EXPECT_EQ(p->Text, nullptr);
    const QString text(640, QChar(u'x'));
    list.SetText(0, text);
    EXPECT_EQ(p->Capacity, 640 + 10 + 1);
    list.ReplaceText(0, 639, 1, u""); // 1/64 spare is kept
    EXPECT_EQ(p->Capacity, 651);
    list.ReplaceText(0, 0, 300, u""); // more than 1/8 spare: shrunk
    EXPECT_EQ(p->Length, 339);
    EXPECT_EQ(p->Capacity, 339 + 5 + 1);
    list.SetText(0, u"");
    EXPECT_EQ(p->Text, nullptr);
    EXPECT_EQ(list.TextLength(), 0);
    list.Check();
}

TEST(ParagraphsList, TextWithNulsKeepsItsLength)
{
    TParagraphsList list;
    list.Insert(0, 1);
    const QString text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    list.SetText(0, text);
    EXPECT_EQ(list.Text(0).size(), 3);
    EXPECT_EQ(list.Text(0).toString(), text);
}

TEST(ParagraphsList, TooLongAParagraphIsRefusedUnchanged)
{
    TTextLimits limits;
    limits.MaxParagraphLength = 10;
    TParagraphsList list(limits);
    list.Insert(0, 1);
    list.SetText(0, u"0123456789");
    try {
        list.ReplaceText(0, 10, 0, u"x");
        FAIL() << "an eleventh character was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Text too long"));
    }
    EXPECT_EQ(list.Text(0).toString(), QStringLiteral("0123456789"));
    EXPECT_EQ(list.TextLength(), 10);
}

TEST(ParagraphsList, SharedTextsAreReadUntilTheFirstChangeAndGoWithTheLastReader)
{
    TParagraphsList list;
    list.Insert(0, 4);
    QString source = QStringLiteral("abc\r\n\r\nxy\r\nz");
    const TParagraphsList::TextSpan spans[] = { { 0, 3 }, { 5, 0 }, { 7, 2 }, { 11, 1 } };
    list.ShareTexts(0, source, spans, 4);
    EXPECT_EQ(list.SharedTextParagraphs(), 3); // the empty one reads nothing
    EXPECT_EQ(list.TextLength(), 3 + 2 + 0 + 2 + 2 + 2 + 1);
    EXPECT_EQ(list.StartPos(3), 11);
    list.Check();
    // The caller's string changing later changes no paragraph.
    source[0] = QChar(u'!');
    EXPECT_EQ(list.Text(0).toString(), QStringLiteral("abc"));
    // A change copies the paragraph's text out; the others still read the shared text.
    list.ReplaceText(2, 1, 0, u"-");
    EXPECT_EQ(list.Text(2).toString(), QStringLiteral("x-y"));
    EXPECT_FALSE(list.Record(2)->SharedText);
    EXPECT_EQ(list.SharedTextParagraphs(), 2);
    list.SetText(0, u""); // emptied: no buffer and no shared text
    EXPECT_EQ(list.Record(0)->Text, nullptr);
    list.Remove(3, 1);
    EXPECT_EQ(list.SharedTextParagraphs(), 0);
    list.Check();
    EXPECT_EQ(list.Text(2).toString(), QStringLiteral("x-y"));
}

// A loaded text of many paragraphs goes in by chunks, reusing removed records first and then
// records across several pool blocks; every paragraph reads its own span and starts where the
// lengths before it say.
TEST(ParagraphsList, ManySharedParagraphsGoInWholeBetweenOthers)
{
    TParagraphsList list;
    list.Insert(0, 3);
    list.SetText(0, u"first");
    list.SetText(2, u"last");
    list.Insert(1, 100);
    list.Remove(1, 100); // their records wait to be reused
    QString source;
    std::vector<TParagraphsList::TextSpan> spans;
    for (int i = 0; i < 10000; ++i) {
        const QString line = QStringLiteral("line %1").arg(i).repeated(1 + i % 3);
        spans.push_back({ source.size(), line.size() });
        source += line + QStringLiteral("\n");
    }
    list.InsertShared(1, source, spans.data(), qint64(spans.size()));
    list.Check();
    ASSERT_EQ(list.Count(), 10003);
    EXPECT_EQ(list.Text(0).toString(), QStringLiteral("first"));
    EXPECT_EQ(list.Text(10002).toString(), QStringLiteral("last"));
    qint64 start = 5 + 2;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(list.StartPos(1 + i), start) << i;
        ASSERT_EQ(list.Text(1 + i).toString(), QStringLiteral("line %1").arg(i).repeated(1 + i % 3))
            << i;
        start += spans[size_t(i)].Length + 2;
    }
    EXPECT_EQ(list.LineCount(), 10003);
    EXPECT_EQ(list.SharedTextParagraphs(), 10000);
}

// Like an output pane: lines keep arriving as texts of their own while the oldest go. Each
// text is let go with its own last reader, not only when no paragraph reads any shared text.
TEST(ParagraphsList, EachSharedTextGoesWithItsOwnLastReader)
{
    TParagraphsList list;
    std::vector<QString> sources;
    for (int i = 0; i < 50; ++i) {
        sources.push_back(QStringLiteral("line %1\r\nmore %1").arg(i));
        const TParagraphsList::TextSpan spans[]
            = { { 0, 6 + (i > 9) }, { 8 + (i > 9), 6 + (i > 9) } };
        list.Insert(list.Count(), 2);
        list.ShareTexts(list.Count() - 2, sources.back(), spans, 2);
        // The pane keeps its last ten paragraphs.
        if (list.Count() > 10)
            list.Remove(0, list.Count() - 10);
        list.Check();
    }
    EXPECT_EQ(list.SharedTextParagraphs(), 10);
    EXPECT_EQ(list.Text(9).toString(), QStringLiteral("more 49"));
    for (int i = 0; i < 45; ++i)
        EXPECT_TRUE(sources[size_t(i)].isDetached()) << "text " << i << " is still held";
    for (int i = 45; i < 50; ++i)
        EXPECT_FALSE(sources[size_t(i)].isDetached()) << "text " << i << " was let go early";
    // One of a text's two readers changes: the other still holds it.
    list.ReplaceText(8, 0, 0, u">");
    EXPECT_FALSE(sources[49].isDetached());
    list.ReplaceText(9, 0, 0, u">");
    EXPECT_TRUE(sources[49].isDetached());
    list.Check();
}

TEST(ParagraphsList, SharingRawCharactersCopiesThemOnce)
{
    // A string that only wraps someone else's characters would not keep them alive.
    char16_t chars[] = { u'k', u'e', u'e', u'p' };
    TParagraphsList list;
    list.Insert(0, 1);
    const TParagraphsList::TextSpan span { 0, 4 };
    list.ShareTexts(0, QString::fromRawData(reinterpret_cast<const QChar *>(chars), 4), &span, 1);
    chars[0] = u'X';
    EXPECT_EQ(list.Text(0).toString(), QStringLiteral("keep"));
    list.Check();
}

TEST(ParagraphsList, SharingIsRefusedUnchangedForBadSpansOrParagraphs)
{
    TTextLimits limits;
    limits.MaxParagraphLength = 4;
    TParagraphsList list(limits);
    list.Insert(0, 2);
    list.SetText(1, u"old");
    const QString source = QStringLiteral("12345");
    const TParagraphsList::TextSpan tooLong[] = { { 0, 5 } };
    EXPECT_THROW(list.ShareTexts(0, source, tooLong, 1), Exception);
    const TParagraphsList::TextSpan outside[] = { { 3, 3 } };
    EXPECT_THROW(list.ShareTexts(0, source, outside, 1), ERangeError);
    const TParagraphsList::TextSpan ontoText[] = { { 0, 1 }, { 1, 1 } };
    EXPECT_THROW(list.ShareTexts(0, source, ontoText, 2), ERangeError); // paragraph 1 has text
    EXPECT_EQ(list.SharedTextParagraphs(), 0);
    EXPECT_EQ(list.Text(0).toString(), QString());
    EXPECT_EQ(list.TextLength(), 5);
    list.Check();
}

TEST(LinesList, OneLineNeedsNoFurtherBlock)
{
    TParagraphsList list;
    list.Insert(0, 2);
    TLinesList lines(&list, 0);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(list.Record(0)->FurtherLines, nullptr);
    EXPECT_EQ(lines.Line(0), &list.Record(0)->FirstLine);
    EXPECT_THROW(lines.Line(1), ERangeError);
    EXPECT_THROW(lines.Line(-1), ERangeError);

    TLineRecord record;
    record.EndOffset = 7;
    EXPECT_EQ(lines.Add(record), 1);
    EXPECT_NE(list.Record(0)->FurtherLines, nullptr);
    EXPECT_EQ(lines.Line(1)->EndOffset, 7);
    EXPECT_EQ(list.FirstLine(1), 2);
    EXPECT_EQ(list.LineCount(), 3);
    EXPECT_EQ(list.ParagraphOfLine(1), 0);
    EXPECT_EQ(list.ParagraphOfLine(2), 1);
    lines.SetCount(0); // a paragraph keeps at least one line
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(list.Record(0)->FurtherLines, nullptr);
    EXPECT_EQ(list.FirstLine(1), 1);
    list.Check();
}

TEST(LinesList, TooManyLinesRaiseOutOfMemoryUnchanged)
{
    TTextLimits limits;
    limits.MaxFurtherLines = 4;
    TParagraphsList list(limits);
    list.Insert(0, 1);
    TLinesList lines(&list, 0);
    lines.SetCount(5);
    EXPECT_THROW(lines.SetCount(6), EOutOfMemory);
    EXPECT_EQ(lines.Count(), 5);
    EXPECT_EQ(list.LineCount(), 5);
}

TEST(ParagraphsList, ClearingAttributesSharesTheFirstStartRecord)
{
    TParagraphsList list;
    list.Insert(0, 3);
    TAttrRecord red;
    red.Words[3] = 255;
    TAttrRecord *own = TParagraphsList::NewStartAttr(&red);
    list.SetStartAttr(1, own);
    TParagraphsList::ReleaseStartAttr(own); // the paragraph holds it now
    EXPECT_EQ(list.Record(0)->StartAttr->RefCount(), 2);
    EXPECT_EQ(list.Record(1)->StartAttr->RefCount(), 1);
    TParagraph *p = list.Record(2);
    TParagraphsList::ReserveAttr(p);
    p->Attrs[0] = red;
    p->AttrCount = 1;
    p->KeywordsApplied = p->Formatted = true;
    list.Check();

    list.ClearAttributes();
    for (qint64 i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Record(i)->StartAttr, list.Record(0)->StartAttr);
        EXPECT_EQ(list.Record(i)->AttrCount, 0);
        EXPECT_FALSE(list.Record(i)->KeywordsApplied);
        EXPECT_FALSE(list.Record(i)->Formatted);
    }
    EXPECT_EQ(list.Record(0)->StartAttr->RefCount(), 3);
    list.Check();
}

TEST(ParagraphsList, CheckCatchesABrokenCount)
{
    TParagraphsList list;
    list.Insert(0, 2);
    list.Record(1)->StartAttr->Words[0] = 5;
    EXPECT_THROW(list.Check(), std::logic_error);
    list.Record(1)->StartAttr->Words[0] = 2;
    list.Record(0)->Length = 4; // bypassing the list
    EXPECT_THROW(list.Check(), std::logic_error);
    list.Record(0)->Length = 0;
    list.Check();
}

TEST(AttrRecord, HighlighterIndexOnlyForStartStopRecords)
{
    TAttrRecord r;
    r.Words[1] = 0xC0 | (0xFE << 8);
    EXPECT_EQ(r.HighlighterIndex(), -2);
    r.Words[1] = 0x80 | (0x05 << 8);
    EXPECT_EQ(r.HighlighterIndex(), -1);
}

} // namespace

TEST(ParagraphsList, InsertedSharingParagraphsMatchTheTwoStepWay)
{
    const QString source = QStringLiteral("abc\r\n\r\nxy\r\nz");
    const TParagraphsList::TextSpan spans[] = { { 0, 3 }, { 5, 0 }, { 7, 2 }, { 11, 1 } };
    for (const qint64 at : { 0, 1, 2 }) {
        SCOPED_TRACE(at);
        TParagraphsList twoSteps;
        TParagraphsList oneStep;
        for (TParagraphsList *list : { &twoSteps, &oneStep }) {
            list->Insert(0, 2);
            list->SetText(0, u"first");
            list->SetText(1, u"second");
        }
        twoSteps.Insert(at, 4);
        twoSteps.ShareTexts(at, source, spans, 4);
        const quint64 version = oneStep.TextVersion();
        oneStep.InsertShared(at, source, spans, 4);
        EXPECT_GT(oneStep.TextVersion(), version);
        oneStep.Check();
        ASSERT_EQ(oneStep.Count(), twoSteps.Count());
        for (qint64 i = 0; i < oneStep.Count(); ++i) {
            EXPECT_EQ(oneStep.Text(i), twoSteps.Text(i)) << i;
            EXPECT_EQ(oneStep.StartPos(i), twoSteps.StartPos(i)) << i;
            EXPECT_EQ(oneStep.FirstLine(i), twoSteps.FirstLine(i)) << i;
            EXPECT_EQ(oneStep.Record(i)->SharedText, twoSteps.Record(i)->SharedText) << i;
        }
        EXPECT_EQ(oneStep.SharedTextParagraphs(), 3);
        EXPECT_EQ(oneStep.TextLength(), twoSteps.TextLength());
    }
}

TEST(ParagraphsList, InsertingSharingParagraphsIsRefusedUnchangedForBadSpans)
{
    TTextLimits limits;
    limits.MaxParagraphLength = 4;
    TParagraphsList list(limits);
    list.Insert(0, 1);
    list.SetText(0, u"old");
    const QString source = QStringLiteral("12345");
    const TParagraphsList::TextSpan tooLong[] = { { 0, 1 }, { 0, 5 } };
    EXPECT_THROW(list.InsertShared(1, source, tooLong, 2), Exception);
    const TParagraphsList::TextSpan outside[] = { { 3, 3 } };
    EXPECT_THROW(list.InsertShared(0, source, outside, 1), ERangeError);
    EXPECT_THROW(list.InsertShared(2, source, tooLong, 1), ERangeError); // past the end
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.SharedTextParagraphs(), 0);
    EXPECT_EQ(list.Text(0).toString(), QStringLiteral("old"));
    list.Check();
}
