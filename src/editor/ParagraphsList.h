#pragma once

#include "editor/DynArray2.h"
#include "editor/GapVector.h"
#include "editor/Partitioning.h"
#include "editor/TextRecords.h"

#include <QString>
#include <QStringView>

#include <map>
#include <vector>

namespace qd {

// The paragraphs of one text, in order, with the absolute positions and display lines they
// start at.
//
// Positions count the text as its paragraphs joined by CR LF: paragraph k + 1 starts at paragraph
// k's start + its length + 2; the last paragraph has no break after it. Display lines are
// numbered over the whole text; each paragraph has at least one.
//
// Records live in the blocks of a TDynArray2 and never move while they exist, so a record's
// address may be kept until the paragraph is removed. Their order is a gap vector of the records'
// 32-bit places in that array (half the memory of their addresses); start positions and first
// lines are two Partitionings with pending steps, so an edit costs time proportional to its
// distance from the previous edit, never to the whole text.
//
// Every change of a paragraph's length or line count goes through this list (ReplaceText,
// SetText, SetLineCount, TLinesList) so that positions and lines stay right.
class TParagraphsList {
public:
    explicit TParagraphsList(const TTextLimits &limits = {});
    ~TParagraphsList();
    TParagraphsList(const TParagraphsList &) = delete;
    TParagraphsList &operator=(const TParagraphsList &) = delete;

    qint64 Count() const { return m_order.size(); }
    // Record of paragraph index; ERangeError "List index out of bounds" outside 0 .. Count() - 1.
    TParagraph *Record(qint64 index) const;
    // Unchecked Record, for loops that keep to 0 .. Count() - 1.
    TParagraph *At(qint64 index) const { return recordAt(m_order.at(index)); }

    // Position of paragraph index's first character (index may be Count(): text length + 2).
    qint64 StartPos(qint64 index) const { return m_starts.Boundary(index); }
    // Display line (over the whole text) of paragraph index's first line; index may be Count().
    qint64 FirstLine(qint64 index) const { return m_lines.Boundary(index); }
    qint64 TextLength() const { return Count() == 0 ? 0 : m_starts.Total() - 2; }
    qint64 LineCount() const { return m_lines.Total(); }
    // The paragraph holding position pos (one just past a paragraph's CR still belongs to it);
    // clamped to the first and last paragraph.
    qint64 ParagraphOfPos(qint64 pos) const { return m_starts.PartitionOf(pos); }
    // The paragraph holding display line line; clamped to the first and last paragraph.
    qint64 ParagraphOfLine(qint64 line) const { return m_lines.PartitionOf(line); }

    // Inserts count empty paragraphs before index (0 <= index <= Count()), each with one empty
    // display line, colours -1, no attributes, clear flags, and startAttr as a shared start
    // attribute (a fresh record when none is given).
    void Insert(qint64 index, qint64 count, TAttrRecord *startAttr = nullptr);
    // Removes paragraphs index .. index + count - 1, freeing their text, lines and attributes.
    void Remove(qint64 index, qint64 count);
    void Clear();

    QStringView Text(qint64 index) const
    {
        const TParagraph *p = Record(index);
        return QStringView(p->Text, p->Length);
    }
    // Replaces removeCount characters at offset by insert. "Text too long" when the paragraph
    // would pass the length limit; nothing is changed then.
    void ReplaceText(qint64 index, qint64 offset, qint64 removeCount, QStringView insert);
    void SetText(qint64 index, QStringView text)
    {
        ReplaceText(index, 0, Record(index)->Length, text);
    }

    // A piece of a text: From and Length in characters.
    struct TextSpan {
        qint64 From;
        qint64 Length;
    };
    // Paragraphs index .. index + count - 1, all empty, take their texts from source without a
    // copy: paragraph index + k the characters of spans[k]. The list holds source until no
    // paragraph reads from it any more; a paragraph's first change copies its text out. This is
    // how a loaded or pasted text becomes paragraphs at the cost of one pass and no allocation per
    // paragraph. "Text too long" for a span over the length limit and ERangeError for a paragraph
    // that is not empty or a span outside source: nothing is changed then.
    void ShareTexts(qint64 index, const QString &source, const TextSpan *spans, qint64 count);
    // Inserts count paragraphs before index (0 <= index <= Count()) that read their texts from
    // source as ShareTexts gives them, made so in the one pass that makes the records: how a
    // loaded text becomes paragraphs. The same errors as ShareTexts (nothing changed then).
    void InsertShared(qint64 index, const QString &source, const TextSpan *spans, qint64 count);
    // Room for count more paragraphs at the end, so a text that arrives in parts (a big file
    // loaded in slices) does not grow the list's arrays again and again.
    void ReserveAtEnd(qint64 count);
    // Paragraphs whose text lies in a shared text (for tests and memory reports).
    qint64 SharedTextParagraphs() const { return m_sharedUsers; }
    // The texts that paragraphs read from; never written to while the list holds them.
    std::vector<QString> SharedTexts() const;
    // The text that p, a paragraph reading from a shared text, reads from.
    const QString &SharedSourceOf(const TParagraph *p) const;
    // Grows with every change of the characters or the paragraphs, so a reader can tell that
    // the text changed since it last looked.
    quint64 TextVersion() const { return m_textVersion; }

    // Something that reads the paragraphs' texts a part at a time while the text may change
    // between the parts (a snapshot taken in slices on the thread that edits). Paragraphs before
    // Next have been read. Before any change that reaches a paragraph at or past Next the list
    // calls TakeRest, which must read the rest at once and let go of the list
    // (SetPartReader(nullptr)); paragraphs inserted or removed before Next move it. So the reader
    // ends with the text as it was when it began, and an edit above it (where the user types
    // while a file is written) costs nothing. One reader at a time.
    class TPartReader {
    public:
        virtual void TakeRest() = 0;
        qint64 Next = 0;

    protected:
        ~TPartReader() = default;
    };
    void SetPartReader(TPartReader *reader) { m_partReader = reader; }
    TPartReader *PartReader() const { return m_partReader; }

    // Paragraph index gets n display lines (at least 1); new line records are zeroed.
    // EOutOfMemory beyond the limit of further lines; nothing is changed then.
    void SetLineCount(qint64 index, qint64 n);

    // Start attributes: records shared between paragraphs, word 0 counting the sharers.
    static TAttrRecord *NewStartAttr(const TAttrRecord *source = nullptr);
    static void AcquireStartAttr(TAttrRecord *attr) { ++attr->Words[0]; }
    static void ReleaseStartAttr(TAttrRecord *attr);
    // Paragraph index takes shared as its start attribute (counted), releasing its old one.
    void SetStartAttr(qint64 index, TAttrRecord *shared);

    // Makes room for one more attribute record in p (growing to needed + needed / 64).
    static void ReserveAttr(TParagraph *p);
    // Frees the room of p's attribute records; p must hold none.
    static void ReleaseAttrs(TParagraph *p);
    // Clears every paragraph's attributes and state flags; every paragraph then shares paragraph
    // 0's start attribute.
    void ClearAttributes();

    const TTextLimits &Limits() const { return m_limits; }
    // The record pool, for tests of its blocks.
    const TDynArray2 &Pool() const { return m_pool; }

    // Throws std::logic_error when an invariant fails: the partitions agree with every record's
    // length and line count, attribute records are ordered within the paragraph, start attribute
    // counts match their sharers, buffers hold their text.
    void Check() const;

private:
    // The record array's layout, known here when compiled, so that finding a record divides by
    // a constant.
    static constexpr int RecordStride = ((int(sizeof(TParagraph)) - 1) / 16 + 1) * 16;
    static constexpr int RecordsPerBlock = TDynArray2::BlockBytes / RecordStride;
    // The record in place slot of the record array.
    TParagraph *recordAt(quint32 slot) const
    {
        return reinterpret_cast<TParagraph *>(
            m_pool.Block(slot / RecordsPerBlock) + (slot % RecordsPerBlock) * RecordStride);
    }

    // Takes count records, each made fresh with startAttr (a new shared one when none) and then
    // handed to init(record, k), and links them in before index with one display line each.
    template <typename Init>
    void insertRecords(qint64 index, qint64 count, TAttrRecord *startAttr, const Init &init);
    void freeRecord(TParagraph *p);
    // A change is about to reach paragraph last (the last whose text changes or that goes; for
    // an insertion the one before it): a part reader that has not read that far reads the rest
    // now.
    void beforeChange(qint64 last)
    {
        if (m_partReader && last >= m_partReader->Next)
            m_partReader->TakeRest();
    }
    // delta paragraphs were inserted (or -delta removed) wholly before the part reader's Next.
    void movedReader(qint64 delta)
    {
        if (m_partReader)
            m_partReader->Next += delta;
    }
    // p no longer reads from a shared text; the shared texts go with their last reader.
    void unshare(TParagraph *p);

    TTextLimits m_limits;
    TDynArray2 m_pool;
    std::vector<quint32> m_free; // places of the record array that no paragraph uses
    GapVector<quint32> m_order; // places of the paragraphs' records, in text order
    Partitioning m_starts; // extent of paragraph k: its length + 2
    Partitioning m_lines; // extent of paragraph k: its line count
    // Texts that paragraphs read from (SharedText), by their first character, each with the
    // number of paragraphs reading from it: a text goes with its own last reader, so a text
    // that keeps taking appended lines (an output pane) holds only the texts its lines read.
    struct SharedSource {
        QString text;
        qint64 users = 0;
    };
    std::map<const char16_t *, SharedSource> m_shared;
    qint64 m_sharedUsers = 0; // paragraphs reading from m_shared
    quint64 m_textVersion = 0;
    TPartReader *m_partReader = nullptr;
};

// The display lines of one paragraph: a view bound to a paragraph of a list, with no storage of
// its own. Rebind it when paragraphs are inserted or removed before it.
class TLinesList {
public:
    TLinesList() = default;
    TLinesList(TParagraphsList *list, qint64 index) { Bind(list, index); }

    void Bind(TParagraphsList *list, qint64 index);
    bool IsBound() const { return m_par != nullptr; }
    qint64 ParIndex() const { return m_index; }

    qint64 Count() const { return m_par->LineCount; }
    // Line record index: 0 is the paragraph's own first line, i >= 1 the further lines.
    // ERangeError "List index out of bounds" outside 0 .. Count() - 1.
    TLineRecord *Line(qint64 index) const;
    void SetCount(qint64 n) { m_list->SetLineCount(m_index, n); }
    qint64 Add(const TLineRecord &record);
    void Get(qint64 index, TLineRecord &record) const { record = *Line(index); }
    void Put(qint64 index, const TLineRecord &record) { *Line(index) = record; }

private:
    TParagraphsList *m_list = nullptr;
    TParagraph *m_par = nullptr;
    qint64 m_index = -1;
};

} // namespace qd
