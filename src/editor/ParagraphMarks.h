#pragma once

#include "editor/TextRecords.h"

#include <vector>

namespace qd {

class CodeDocument;

// Highlighting marks over ranges of one paragraph, laid in one merge of its records.
//
// Each mark does what SetAttributeRange(doc, from, to, false, true, record) does over one range
// of the paragraph: the records inside go, the record starts the range, and the record in force
// at the range's end is put back there. Laid one by one, every mark shifts the paragraph's later
// records; a pass over a long paragraph (a one-line script of a million characters holds a
// hundred thousand keywords and numbers) would so cost the square of its length. Queued here,
// the marks cost one pass over the paragraph's records between the first and the last mark
// when they are laid; the records before them stay in place and those after move as a block.
//
// While marks are queued the paragraph's records stay as they were. A mark may only be queued
// when its range neither overlaps nor touches a queued one: what a pass reads of the records at
// and around such a range (the record in force there, the records inside) is then the same
// whether the queued marks were laid or not, so the queue gives the paragraph the records that
// laying each mark at once would have given. Fits() says whether a range may join the queue;
// when it may not, Lay() first.
//
// One object serves paragraph after paragraph (Begin), keeping its buffers.
class TParagraphMarks {
public:
    // Marks from now on go to paragraph par of doc (what is queued and not laid is dropped).
    void Begin(CodeDocument &doc, qint64 par);
    // Room for count marks (a pass that knows how many may come).
    void Reserve(size_t count) { m_marks.reserve(count); }
    // Whether the range from .. to (offsets in the paragraph, from < to) may be queued.
    bool Fits(qint64 from, qint64 to);
    // Queues a mark of record over from .. to; the range must fit (see Fits).
    void Add(qint64 from, qint64 to, const TAttrRecord &record);
    // Lays the queued marks; the queue is empty again. Throws EOutOfMemory when the records
    // find no room (the paragraph keeps its records as they were, the queue is dropped).
    void Lay();
    bool Empty() const { return m_marks.empty(); }

private:
    struct Mark {
        qint32 From, To;
        TAttrRecord Start; // the mark's record, at From
    };
    void take(qint32 from, qint32 to);

    CodeDocument *m_doc = nullptr;
    qint64 m_par = 0;
    std::vector<Mark> m_marks;
    // While the marks come in the order of their ranges, the last one's end is all Fits needs;
    // after one that comes earlier, a bit per offset says which offsets queued ranges cover
    // (both ends included).
    bool m_ascending = true;
    std::vector<quint64> m_taken;
    // The records between the first mark and the last one's end while the merge writes over
    // them.
    static constexpr size_t MiddleKept = 16384;
    std::vector<TAttrRecord> m_middle;
};

} // namespace qd
