/*
 * Keeps syntax colouring for a CodeDocument as attribute records laid into each paragraph, ordered
 * by offset. A host registers itself for its document in a process-wide table, which Of looks up
 * through a per-thread cache. Highlighting runs one paragraph at a time. A start/stop scan opens
 * and closes ranges such as comments and strings, using the host's own pairs and an attached
 * TCodeHighlighter, and a keyword pass then pushes keyword records. Each paragraph's end state is
 * carried into the next paragraph's start record, and the run goes on while that state changes.
 * HighlightSlice and HighlightAll revisit paragraphs whose StartStopApplied or KeywordsApplied
 * flag is cleared, and long paragraphs may be coloured a stretch at a time through
 * ApplyKeywordPass, ContinueColouring and TakeColouredStretch.
 */
#include "editor/HighlightHost.h"

#include "classlib/ListErrors.h"
#include "editor/CodeHighlighter.h"
#include "editor/ParagraphMarks.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qd {

namespace {

// A function-local static is built on first use, whatever order other statics are set up in.
QMutex &registryLock()
{
    static QMutex lock;
    return lock;
}

// Bumped (under the lock) whenever a host comes or goes, so a thread may reuse its last answer
// until then.
std::atomic<quint64> registryGeneration { 1 };

// Maps each document to the host that registered last for it; it is read and written only under
// registryLock.
QHash<const CodeDocument *, THighlightHost *> &registry()
{
    static QHash<const CodeDocument *, THighlightHost *> hosts;
    return hosts;
}

// The characters that part words when a host is built; SetSeparators replaces them.
const QString DefaultSeparators = QStringLiteral("\t $%&,./:;<=>");

} // namespace

// --- laying attributes over text

void THighlightHost::RemoveRecords(TParagraph *p, qint64 from, qint64 to, bool keepKept)
{
    // Records are ordered by offset: only those from the first at or after from are looked at,
    // so a pass that removes ahead of itself again and again stays linear in the paragraph.
    TAttrRecord *const begin = p->Attrs;
    TAttrRecord *const end = p->Attrs + p->AttrCount;
    // first is the first record whose offset is at least from.
    TAttrRecord *first = std::lower_bound(
        begin, end, from, [](const TAttrRecord &r, qint64 offset) { return r.Offset() < offset; });
    // last is the first record at or after to; a negative to takes every record up to the end, so
    // the removed range is [from, to).
    TAttrRecord *last
        = to < 0 ? end : std::lower_bound(first, end, to, [](const TAttrRecord &r, qint64 offset) {
              return r.Offset() < offset;
          });
    if (first == last)
        return;
    // Kept records slide down to the front of the range in their order, and keep ends as the next
    // free slot.
    TAttrRecord *keep = first;
    for (TAttrRecord *r = first; r != last; ++r)
        if (keepKept && hl::IsKept(*r))
            *keep++ = *r;
    // The records past the range move down behind the kept ones. Example: offsets 0, 3, 5, 9, from
    // 3, to 9, none kept: first is 3, last is 9, 9 moves to the second slot and the count becomes
    // 1 + 1 = 2.
    if (keep != last && last != end)
        std::memmove(static_cast<void *>(keep), last, size_t(end - last) * sizeof(TAttrRecord));
    p->AttrCount = qint32(keep - begin + (end - last));
}

void THighlightHost::InsertRecord(TParagraph *p, qint64 offset, const TAttrRecord &record)
{
    // An offset past the paragraph's end lands on its end, and a negative one on its start.
    offset = qBound<qint64>(0, offset, qint64(p->Length));
    // After the records at or before offset (records are ordered by offset); a pass that walks
    // the paragraph from its start appends.
    const qint32 index = p->AttrCount == 0 || p->Attrs[p->AttrCount - 1].Offset() <= offset
        ? p->AttrCount
        : qint32(std::upper_bound(p->Attrs, p->Attrs + p->AttrCount, offset,
                     [](qint64 at, const TAttrRecord &r) { return at < r.Offset(); })
            - p->Attrs);
    if (p->AttrCount >= p->AttrCapacity) {
        // A pass inserts a paragraph's records one by one: grow by doubling, not by one record.
        // Most paragraphs of a script get one or two (a comment or a string and its end): a
        // large text holds millions of paragraphs, so the first room is small.
        const qint64 capacity = qMax<qint64>(2, qint64(p->AttrCapacity) * 2);
        // Capacity goes 0, 2, 4, 8 and so on. A doubling past the 32-bit count, or a failed
        // realloc, throws EOutOfMemory and leaves the records as they were.
        if (capacity > std::numeric_limits<qint32>::max())
            throw EOutOfMemory();
        void *grown = std::realloc(p->Attrs, size_t(capacity) * sizeof(TAttrRecord));
        if (!grown)
            throw EOutOfMemory();
        p->Attrs = static_cast<TAttrRecord *>(grown);
        p->AttrCapacity = qint32(capacity);
    }
    // The records from index on shift up one slot; with index equal to the count, nothing moves.
    std::memmove(static_cast<void *>(p->Attrs + index + 1), p->Attrs + index,
        size_t(p->AttrCount - index) * sizeof(TAttrRecord));
    p->Attrs[index] = record;
    // The stored offset is the clamped one, not whatever the record carried.
    p->Attrs[index].SetOffset(qint32(offset));
    ++p->AttrCount;
}

// Lays one attribute over the text between two navigators, in either order, replacing the records
// there. The first paragraph gets the record at the start offset, and each later paragraph starts
// in it through one shared start record. What held at the end offset before the call is laid again
// there, so the text after the range keeps its look.
void SetAttributeRange(CodeDocument &doc, TCodeNavigator &startNav, TCodeNavigator &endNav,
    bool markForFormat, bool styleOn, const TAttrRecord &attribute)
{
    TCodeNavigator *a = &startNav;
    TCodeNavigator *b = &endNav;
    if (b->Position() < a->Position())
        std::swap(a, b);
    TParagraphsList &pars = doc.Paragraphs();
    const qint64 fp = a->ParIndex();
    // Offsets are clamped to the paragraph length, so a navigator past a paragraph's end counts as
    // its end.
    const qint64 so = qMin<qint64>(a->ParOffset(), a->ParRecord()->Length);
    const qint64 lp = b->ParIndex();
    const qint64 eo = qMin<qint64>(b->ParOffset(), b->ParRecord()->Length);
    if (markForFormat)
        doc.MarkDirty(fp, lp);
    TParagraph *last = pars.At(lp);
    // This is copied before any record is removed: it is the attribute in effect at the range end,
    // laid back after the range.
    const TAttrRecord endAttr = *hl::AttrAt(last, eo);
    const bool endStyled = hl::Flags(endAttr) & hl::SetsStyle;

    // With styleOn the record is marked as setting a style; without it, the record carries no
    // flags at all.
    TAttrRecord record = attribute;
    if (styleOn)
        hl::SetFlags(record, hl::Flags(record) | hl::SetsStyle);
    else
        hl::SetFlags(record, 0);
    // A start record is laid when the range gets a style, or when the text at the end was styled,
    // so that a flagless record still marks where the range begins.
    const bool insertStart = styleOn || endStyled;

    // One start record is made on first need and shared by every paragraph after the first.
    TAttrRecord *shared = nullptr;
    for (qint64 k = fp; k <= lp; ++k) {
        TParagraph *p = pars.At(k);
        p->Formatted = false;
        // Records inside the range go: from so on in the first paragraph, up to eo in the last,
        // and all of them in between. A paragraph that is both first and last loses [so, eo).
        THighlightHost::RemoveRecords(p, k == fp ? so : 0, k == lp ? eo : -1);
        if (k > fp) {
            if (!shared) {
                shared = TParagraphsList::NewStartAttr(&record);
                shared->Words[0] = 0;
            }
            pars.SetStartAttr(k, shared);
        }
    }
    if (insertStart)
        THighlightHost::InsertRecord(pars.At(fp), so, record);
    const qint64 endPos = pars.StartPos(lp) + eo;
    // Nothing follows the very end of the text, so nothing is restored there. A record that
    // already starts at eo already sets what follows, so none is added.
    if (endPos < doc.TextLength() && (styleOn || endStyled)) {
        const qint32 at = hl::FirstAttrAtOrAfter(last, eo);
        if (at >= last->AttrCount || last->Attrs[at].Offset() != eo)
            THighlightHost::InsertRecord(last, eo, endAttr);
    }
    // Navigators are invalidated from just before the first paragraph's start through the last
    // paragraph, since the records they may point into have moved.
    doc.InvalidateNavigators(pars.StartPos(fp) - 1, lp);
}

// --- the host

THighlightHost::THighlightHost(CodeDocument &document)
    : m_doc(document)
    , m_separators(DefaultSeparators)
{
    // Every scan and keyword pass reuses these two navigators. When the document frees one, its
    // OnFree hook nulls the member, and the passes that need both return early.
    m_nav = new TCodeNavigator(&m_doc);
    m_endNav = new TCodeNavigator(&m_doc);
    m_nav->OnFree = [this](TCodeNavigator *) { m_nav = nullptr; };
    m_endNav->OnFree = [this](TCodeNavigator *) { m_endNav = nullptr; };
    // Registering replaces any host already mapped for the document, and the generation bump makes
    // every thread's cached lookup in Of stale.
    QMutexLocker lock(&registryLock());
    registry().insert(&m_doc, this);
    ++registryGeneration;
}

THighlightHost::~THighlightHost()
{
    // The host leaves the highlighter's editor list first.
    SetHighlighter(nullptr);
    {
        QMutexLocker lock(&registryLock());
        // The entry is removed only if it still names this host, since a later host for the same
        // document replaces it in the table.
        if (registry().value(&m_doc) == this)
            registry().remove(&m_doc);
        ++registryGeneration;
    }
    for (TCodeNavigator *nav : { m_nav, m_endNav }) {
        if (nav) {
            // The hook is cleared first, so freeing the navigator has nothing to call back into in
            // this host.
            nav->OnFree = nullptr;
            delete nav;
        }
    }
    // The scan room lent out in CarryStateThrough belongs to the host; free of a null pointer does
    // nothing when no room was ever made.
    std::free(m_scanRoom);
}

// A thread that asks again about the same document gets its cached answer without the lock, until
// some host is created or destroyed. The generation is read again under the lock, where no bump
// can come between the lookup and the read, so a cached answer is never paired with a generation
// newer than the one it reflects.
THighlightHost *THighlightHost::Of(const CodeDocument *document)
{
    thread_local const CodeDocument *lastDocument = nullptr;
    thread_local THighlightHost *lastHost = nullptr;
    thread_local quint64 lastGeneration = 0;
    const quint64 generation = registryGeneration.load(std::memory_order_acquire);
    if (document == lastDocument && generation == lastGeneration)
        return lastHost;
    QMutexLocker lock(&registryLock());
    lastDocument = document;
    // A document with no host gives null, and that null is cached too.
    lastHost = registry().value(document, nullptr);
    lastGeneration = registryGeneration.load(std::memory_order_acquire);
    return lastHost;
}

void THighlightHost::SetSeparators(const QString &chars)
{
    m_separators.Assign(chars);
    // Clearing the prepared mark makes prepareOwnPairs rebuild its word tests on next use.
    m_startStop.SetSeparatorsPrepared(false);
}

void THighlightHost::SetHighlighter(TCodeHighlighter *highlighter)
{
    // Setting the same highlighter again does nothing, so the host never stands twice in its list.
    if (highlighter == m_highlighter)
        return;
    if (m_highlighter) {
        auto &editors = m_highlighter->m_editors;
        editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    }
    m_highlighter = highlighter;
    if (m_highlighter)
        m_highlighter->m_editors.push_back(this);
}

void THighlightHost::SetAttribute(TCodeNavigator &startNav, TCodeNavigator &endNav,
    bool markForFormat, bool styleOn, const TAttrRecord &attribute)
{
    SetAttributeRange(m_doc, startNav, endNav, markForFormat, styleOn, attribute);
}

TAttrRecord THighlightHost::PlainRecord() const
{
    return hl::PlainRecord(m_doc.Paragraphs());
}

// Gives the record that holds outside the range opened at level, for the given place.
TAttrRecord THighlightHost::OuterRecord(qint64 parIndex, qint64 offset, int level) const
{
    return hl::RecordBefore(m_doc.Paragraphs(), parIndex, offset, level);
}

// --- passes

void THighlightHost::ApplyStartStopPass(TCodeNavigator &from, TCodeNavigator &to)
{
    // When the last change ends within [from, to], only the edited stretch is highlighted: from
    // from's offset in its paragraph to the change end in the paragraph that holds it. Otherwise
    // the paragraphs are highlighted whole.
    const qint64 end = m_doc.ChangeEnd();
    if (end >= from.Position() && end <= to.Position()) {
        const TParagraphsList &pars = m_doc.Paragraphs();
        const qint64 last = pars.ParagraphOfPos(end);
        HighlightEdit(from.ParIndex(), from.ParOffset(), last, end - pars.StartPos(last));
    } else {
        HighlightParagraphs(from.ParIndex(), to.ParIndex());
    }
    // The paragraphs just highlighted, up to wherever the state flow stopped, are noted so the
    // keyword pass that follows can skip them.
    m_justFirst = from.ParIndex();
    m_justLast = m_lastParagraph;
}

void THighlightHost::ApplyKeywordPass(TCodeNavigator &from, qint64 to)
{
    const qint64 first = from.ParIndex();
    const qint64 last = m_doc.Paragraphs().ParagraphOfPos(to);
    // The start/stop pass that an edit runs first has highlighted these paragraphs whole,
    // keywords included (a long paragraph its first stretch); only a paragraph whose flags were
    // cleared since needs it again.
    bool done = first >= m_justFirst && last <= m_justLast;
    // Each paragraph must still have its start/stop flag set, and either its keyword flag or a
    // live unfinished long-line entry.
    for (qint64 k = first; done && k <= last; ++k) {
        const TParagraph *p = m_doc.Paragraphs().At(k);
        done = p->StartStopApplied && (p->KeywordsApplied || Unfinished(p));
    }
    // The note serves one keyword pass only, and any stretch left over from before is dropped.
    m_justFirst = 0;
    m_justLast = -1;
    m_coloured = {};
    if (done)
        return;
    qint64 stretchFrom = 0;
    qint64 stretchTo = 0;
    // A single long paragraph being coloured in stretches gets only its next stretch, which
    // TakeColouredStretch then hands to the caller once.
    if (first == last && ContinueColouring(first, stretchFrom, stretchTo)) {
        m_coloured = { m_doc.Paragraphs().At(first), stretchFrom, stretchTo };
        return;
    }
    HighlightParagraphs(first, last);
}

bool THighlightHost::TakeColouredStretch(qint64 index, qint64 &from, qint64 &to)
{
    // The match is by paragraph record, not by index, and the stretch is handed out once only.
    if (m_coloured.Par == nullptr || m_coloured.Par != m_doc.Paragraphs().At(index))
        return false;
    from = m_coloured.From;
    to = m_coloured.To;
    m_coloured = {};
    return true;
}

// --- long paragraphs, a stretch at a time

bool THighlightHost::Unfinished(const TParagraph *p) const
{
    // Only a paragraph whose start/stop pass is done and whose keywords are pending can be
    // unfinished.
    if (!p->StartStopApplied || p->KeywordsApplied || m_unfinished.isEmpty())
        return false;
    const auto it = m_unfinished.constFind(p);
    // An entry counts only while the paragraph's text pointer and length are the ones stored; a
    // paragraph whose text or length changed starts over.
    return it != m_unfinished.cend() && it->Text == p->Text && it->Length == p->Length;
}

bool THighlightHost::colourInStretches(const TParagraph *p)
{
    // Stretches are used only for a paragraph longer than a positive stretch length, with a
    // highlighter that supports them, and only while the host's own keyword pass is off, since
    // that pass colours a paragraph whole.
    return m_stretchLength > 0 && p->Length > m_stretchLength && m_highlighter
        && !(m_applyKeywords && !m_keywords.IsEmpty()) && m_highlighter->ColoursInStretches();
}

qint64 THighlightHost::colourStretch(qint64 index, qint64 from, qint64 stretch)
{
    // Colours keywords from from up to a parting character at least stretch characters on, and
    // returns where the next stretch begins; the paragraph length means it is done. Example: from
    // 0, stretch 4, text "abc def ghi" with space as a parting character: b = 4 tests Text[3], the
    // space, so keywords go over [0, 3) and the next stretch starts at 4. A stretch of 0, or no
    // parting character, runs to the end.
    TParagraphsList &pars = m_doc.Paragraphs();
    const TParagraph *p = pars.At(index);
    const qint64 length = p->Length;
    qint64 to = length;
    qint64 next = length;
    if (stretch > 0) {
        // The stretch ends before a parting character and the next begins after it, so that
        // no key and no number lies across the two.
        for (qint64 b = from + stretch; b < length; ++b) {
            if (m_highlighter->PartsStretches(p->Text[b - 1])) {
                to = b - 1;
                next = b;
                break;
            }
        }
    }
    const qint64 start = pars.StartPos(index);
    m_nav->SetPos(start + from);
    m_endNav->SetPos(start + to);
    m_highlighter->ApplyKeywords(*m_nav, *m_endNav, int(m_keywords.Count()));
    return next;
}

void THighlightHost::reserveForLongParagraph(TParagraph *p)
{
    // Room for as many records as a text dense with keywords takes, before the first is laid:
    // the records then grow into room the system maps in as it is written, instead of being
    // copied to a bigger block again and again while the user waits. What is never written costs
    // no memory, and the room is fitted to the records once the paragraph is coloured.
    const qint64 room = qMin<qint64>(std::numeric_limits<qint32>::max() / 2, p->Length / 2 + 64);
    // Example: a paragraph of 10000 characters gets room for 5064 records. Room it already has is
    // kept as it is.
    if (room <= p->AttrCapacity)
        return;
    // If realloc fails, the old block stays, and InsertRecord grows it later as it needs.
    if (void *grown = std::realloc(p->Attrs, size_t(room) * sizeof(TAttrRecord))) {
        p->Attrs = static_cast<TAttrRecord *>(grown);
        p->AttrCapacity = qint32(room);
    }
}

void THighlightHost::fitRecords(qint64 index)
{
    // Shrinks the record block to the count plus a sixteenth plus 8; for example, 160 records keep
    // room for 178. A block already that small, or one holding no records, is left alone.
    TParagraph *p = m_doc.Paragraphs().At(index);
    const qint64 fit = qint64(p->AttrCount) + p->AttrCount / 16 + 8;
    if (p->AttrCapacity <= fit || p->AttrCount == 0)
        return;
    if (void *fitted = std::realloc(p->Attrs, size_t(fit) * sizeof(TAttrRecord))) {
        p->Attrs = static_cast<TAttrRecord *>(fitted);
        p->AttrCapacity = qint32(fit);
        // realloc may move the block, so the navigators over this paragraph are invalidated.
        m_doc.InvalidateNavigators(m_doc.Paragraphs().StartPos(index) - 1, index);
    }
}

bool THighlightHost::ContinueColouring(qint64 index, qint64 &from, qint64 &to)
{
    // Colours the next stretch of an unfinished paragraph and reports it in from and to; returns
    // false when the paragraph is not unfinished. The last stretch marks the keywords applied,
    // drops the entry and fits the record block. Otherwise the entry remembers where to go on.
    TParagraph *p = m_doc.Paragraphs().At(index);
    if (!Unfinished(p))
        return false;
    if (!m_highlighter || !m_nav || !m_endNav) {
        // Nothing to go on with: the paragraph is highlighted whole again.
        m_unfinished.remove(p);
        return false;
    }
    // This is a reference into the table, used only before the entry is removed.
    Progress &progress = m_unfinished[p];
    from = progress.Next;
    qint64 next = from;
    do
        next = colourStretch(index, next, m_stretchLength);
    while (m_stretchLength == 0 && next < p->Length);
    to = next;
    if (next >= p->Length) {
        m_unfinished.remove(p);
        p->KeywordsApplied = true;
        fitRecords(index);
    } else {
        progress.Next = next;
    }
    // The paragraph's lines are laid out again over the new records.
    p->Formatted = false;
    return true;
}

void THighlightHost::carryState(qint64 index)
{
    // Hands the state at the end of paragraph index to paragraph index + 1 as its start record. A
    // paragraph without records ends in its own start state, so the next one shares that record.
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    TParagraph *next = pars.At(index + 1);
    if (p->AttrCount == 0) {
        pars.SetStartAttr(index + 1, p->StartAttr);
        return;
    }
    // The lengths of the keys that opened and closed the last range belong to that record's own
    // place; a start record has no key of its own.
    TAttrRecord carried = p->Attrs[p->AttrCount - 1];
    hl::SetOpenLength(carried, 0);
    hl::SetCloseLength(carried, 0);
    // A next paragraph that already starts in this state keeps its record as it is.
    if (next->StartAttr->SameContents(carried))
        return;
    // A paragraph that ends as it began (its ranges closed again) hands on its own start record,
    // so that a big text does not hold a record for every line that holds a string.
    if (p->StartAttr->SameContents(carried)) {
        pars.SetStartAttr(index + 1, p->StartAttr);
        return;
    }
    // Otherwise a new start record is made from the carried state, with Words[0] cleared as
    // SetAttributeRange does for its shared record.
    TAttrRecord *fresh = TParagraphsList::NewStartAttr(&carried);
    fresh->Words[0] = 0;
    pars.SetStartAttr(index + 1, fresh);
}

bool THighlightHost::CarryStateThrough(qint64 index)
{
    // Works out where paragraph index ends without keeping its colours, then carries that state to
    // the next paragraph. A paragraph whose start/stop pass is done already holds its end state,
    // so it is only carried. Returns true when the next paragraph's start state changed, and that
    // paragraph's flags are then cleared so it is scanned too.
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    const bool scan = !p->StartStopApplied;
    const bool hadRecords = p->AttrCount > 0;
    // A paragraph without records of its own scans into the lent room.
    bool lent = false;
    if (scan) {
        // Records that are not kept go first, so the scan starts from the paragraph's start state.
        RemoveRecords(p, 0, -1, true);
        if (p->AttrCount == 0) {
            // With none left, the paragraph's own block is released and the host's scan room, 64
            // records at first, is lent instead, so scanning many paragraphs does not allocate for
            // each one.
            TParagraphsList::ReleaseAttrs(p);
            if (!m_scanRoom) {
                m_scanRoomCapacity = 64;
                m_scanRoom = static_cast<TAttrRecord *>(
                    std::malloc(size_t(m_scanRoomCapacity) * sizeof(TAttrRecord)));
                // Failing to get the room throws EOutOfMemory before anything is lent.
                if (!m_scanRoom)
                    throw EOutOfMemory();
            }
            p->Attrs = m_scanRoom;
            p->AttrCapacity = m_scanRoomCapacity;
            lent = true;
        }
        m_doc.InvalidateNavigators(pars.StartPos(index) - 1, index);
        startStopScan(index);
    }
    bool changed = false;
    if (index + 1 < pars.Count()) {
        // This is copied, since carryState may replace the next paragraph's start record.
        const TAttrRecord oldNext = *pars.At(index + 1)->StartAttr;
        carryState(index);
        TParagraph *next = pars.At(index + 1);
        if (!hl::SameState(*next->StartAttr, oldNext)) {
            next->StartStopApplied = next->KeywordsApplied = next->Formatted = false;
            changed = true;
        }
    }
    if (scan) {
        // The paragraph keeps no colours: it is highlighted whole when it comes into view. Lines
        // laid out over records it had before point at records that are gone now.
        if (hadRecords)
            p->Formatted = false;
        RemoveRecords(p, 0, -1, true);
        if (lent) {
            // The scan may have grown the room; records kept through it get room of their own.
            TAttrRecord *room = p->Attrs;
            const qint32 kept = p->AttrCount;
            m_scanRoom = room;
            m_scanRoomCapacity = p->AttrCapacity;
            // The paragraph hands the room back before its kept records are copied out one by one
            // into storage of its own.
            p->Attrs = nullptr;
            p->AttrCapacity = 0;
            p->AttrCount = 0;
            for (qint32 k = 0; k < kept; ++k) {
                TParagraphsList::ReserveAttr(p);
                p->Attrs[p->AttrCount++] = room[k];
            }
        } else if (p->AttrCount == 0) {
            TParagraphsList::ReleaseAttrs(p);
        }
        m_doc.InvalidateNavigators(pars.StartPos(index) - 1, index);
        // With both flags cleared, the paragraph counts as not yet highlighted for HighlightSlice
        // and for the next scan.
        p->StartStopApplied = p->KeywordsApplied = false;
    }
    return changed;
}

void THighlightHost::HighlightParagraphs(qint64 first, qint64 last)
{
    highlightRun(first, last, nullptr);
}

void THighlightHost::HighlightEdit(qint64 first, qint64 from, qint64 last, qint64 to)
{
    // from is the edit's offset in paragraph first, and to is its offset in paragraph last.
    const EditStretch edit { from, to };
    highlightRun(first, last, &edit);
}

void THighlightHost::highlightRun(qint64 first, qint64 last, const EditStretch *edit)
{
    // Highlights paragraphs first to last, then keeps going while a paragraph's end state differs
    // from the start the next paragraph had, so that opening a comment colours the text below it.
    // How far the flow goes past last is bounded by m_flowLimit; beyond that, the rest goes to
    // OnPending or is marked dirty. OnInvalidate learns which paragraphs were touched.
    TParagraphsList &pars = m_doc.Paragraphs();
    const qint64 count = pars.Count();
    // Both ends are clamped into the paragraph list, with last no less than first.
    first = qBound<qint64>(0, first, count - 1);
    last = qBound<qint64>(first, last, count - 1);
    qint64 k = first;
    for (;;) {
        // The next paragraph's start is saved before this paragraph is redone, to tell afterwards
        // whether the state changed.
        TAttrRecord oldNext;
        if (k + 1 < count)
            oldNext = *pars.At(k + 1)->StartAttr;
        bool done = false;
        if (edit && (k == first || k == last)) {
            // The first paragraph changed from the edit's start on, the last up to its end; those
            // between are new text.
            const qint64 from = k == first ? edit->From : 0;
            const qint64 to = k == last ? edit->To : pars.At(k)->Length;
            // highlightStretch may decline, and the paragraph is then highlighted whole.
            done = highlightStretch(k, from, to, k == first);
        }
        if (!done)
            highlightParagraph(k);
        TParagraph *p = pars.At(k);
        // This is the state at the paragraph's end: its last record, or its start record when it
        // has none.
        m_lastAttr = p->AttrCount > 0 ? p->Attrs[p->AttrCount - 1] : *p->StartAttr;
        m_lastParagraph = k;
        if (k + 1 >= count)
            break;
        if (k < last) {
            carryState(k);
            ++k;
            continue;
        }
        // Past last, an unchanged state means the paragraphs below are already right.
        if (hl::SameState(m_lastAttr, oldNext))
            break;
        // The changed state flows into the next paragraph.
        carryState(k);
        TParagraph *next = pars.At(k + 1);
        next->StartStopApplied = next->KeywordsApplied = next->Formatted = false;
        // Example: with last 10 and a limit of 100, the flow stops when k + 1 reaches 111.
        // m_pendingHint keeps the lowest such stop, and HighlightSlice resumes from it.
        if (m_flowLimit > 0 && k + 1 - last > m_flowLimit) {
            m_pendingHint = qMin(m_pendingHint, k + 1);
            if (OnPending)
                OnPending(this, k + 1);
            else
                m_doc.MarkDirty(k + 1, k + 1);
            break;
        }
        m_doc.MarkDirty(k + 1, k + 1);
        ++k;
    }
    // k is the last paragraph reached, which may lie past last.
    if (OnInvalidate)
        OnInvalidate(this, first, k);
}

bool THighlightHost::HighlightSlice(qint64 maxParagraphs)
{
    // Walks every paragraph once, starting at m_pendingHint and wrapping to 0, and highlights each
    // one whose start/stop or keyword flag is cleared. A run may flow on over the following
    // paragraphs, which then count as both done and scanned. Once maxParagraphs are done, the next
    // paragraph that needs work becomes the hint and the return is true. After a full round, the
    // hint is the count and the return is false.
    TParagraphsList &pars = m_doc.Paragraphs();
    const qint64 count = pars.Count();
    qint64 done = 0;
    qint64 k = qBound<qint64>(0, m_pendingHint, count);
    qint64 scanned = 0;
    while (scanned < count) {
        if (k >= count)
            k = 0;
        TParagraph *p = pars.At(k);
        if (!p->StartStopApplied || !p->KeywordsApplied) {
            // The limit is checked only on reaching a paragraph that needs work, so a slice may do
            // more than maxParagraphs when a run flows on.
            if (done >= maxParagraphs) {
                m_pendingHint = k;
                return true;
            }
            HighlightParagraphs(k, k);
            done += m_lastParagraph - k + 1;
            scanned += m_lastParagraph - k + 1;
            k = m_lastParagraph + 1;
            continue;
        }
        ++k;
        ++scanned;
    }
    m_pendingHint = count;
    return false;
}

void THighlightHost::HighlightAll()
{
    // A limit of half the qint64 range lets a single slice do the full round.
    while (HighlightSlice(std::numeric_limits<qint64>::max() / 2)) { }
}

void THighlightHost::Rehighlight()
{
    // Drops all colours and starts over from the first paragraph. Without OnPending, the document
    // clears its own attributes. With it, the paragraph records go, all navigators are
    // invalidated, and the hook is told to start at paragraph 0.
    m_pendingHint = 0;
    m_unfinished.clear();
    if (!OnPending) {
        m_doc.ClearAttributes();
        return;
    }
    m_doc.Paragraphs().ClearAttributes();
    m_doc.InvalidateNavigators(0, m_doc.ParagraphCount() - 1);
    OnPending(this, 0);
}

void THighlightHost::highlightParagraph(qint64 index)
{
    // Highlights one paragraph from its start state: records that are not kept go, the start/stop
    // scan lays the ranges, and keywords are then laid either whole or, for a long paragraph, a
    // first stretch only, with the rest left in m_unfinished.
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    RemoveRecords(p, 0, -1, true);
    const bool inStretches = colourInStretches(p);
    if (inStretches)
        reserveForLongParagraph(p);
    // Removing and reserving records may move them, so the navigators over this paragraph are
    // invalidated before the scan places its own.
    m_doc.InvalidateNavigators(pars.StartPos(index) - 1, index);
    startStopScan(index);
    p->StartStopApplied = true;
    m_unfinished.remove(p);
    // Without navigators, the keyword flag stays cleared.
    if (!m_nav || !m_endNav)
        return;
    if (inStretches) {
        // The first stretch is what is shown at once: a screenful of a long line is a small
        // part of it.
        const qint64 next = colourStretch(index, 0, qMax<qint64>(1, m_stretchLength / 4));
        // Example: a stretch length of 4000 colours about the first 1000 characters, up to a
        // parting character.
        p->Formatted = false;
        if (next < p->Length) {
            // Keep the table small: paragraphs it loses are coloured whole again when shown.
            if (m_unfinished.size() >= 64)
                m_unfinished.clear();
            // The entry stores the text pointer and length that Unfinished checks, and where the
            // next stretch starts.
            m_unfinished.insert(p, { p->Text, p->Length, next });
            p->KeywordsApplied = false;
            return;
        }
        p->KeywordsApplied = true;
        fitRecords(index);
        return;
    }
    m_nav->SetParagraph(index);
    m_endNav->SetPos(pars.StartPos(index) + p->Length);
    if (m_highlighter)
        m_highlighter->ApplyKeywords(*m_nav, *m_endNav, int(m_keywords.Count()));
    // The host's own keywords are laid after the highlighter's, over the whole paragraph.
    if (m_applyKeywords && !m_keywords.IsEmpty())
        ownKeywordPass(index, 0, p->Length);
    p->KeywordsApplied = true;
    p->Formatted = false;
}

// --- start/stop pass

void THighlightHost::startStopScan(qint64 index)
{
    // Opens and closes ranges across one paragraph from its start, using the host's own pairs, the
    // highlighter, or both. Nothing is done when there is neither, or when a navigator is gone.
    const bool own = m_applyStartStop && !m_startStop.IsEmpty();
    if ((!own && !m_highlighter) || !m_nav || !m_endNav)
        return;
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    const qint64 start = pars.StartPos(index);
    m_nav->SetParagraph(index);
    m_endNav->SetPos(start + p->Length);
    // Every step opens or closes a range and moves on; the bound only guards against a hook
    // that reports success without moving.
    qint64 steps = 4 * (qint64(p->Length) + 8);
    // Example: a paragraph of 100 characters allows 432 steps.
    while (steps-- > 0) {
        const qint64 before = m_nav->Position();
        // The attribute at the navigator tells whether a range is open there. If one is, its stop
        // is sought first; if none is found, a new start is sought.
        const TAttrRecord cur = *hl::AttrAt(p, before - start);
        bool found = false;
        if (hl::InRange(cur))
            found = stopStep(*m_nav, *m_endNav);
        if (!found)
            found = startStep(*m_nav, *m_endNav);
        if (!found)
            break;
        // A step may narrow endNav, so it is reset to the paragraph end before the next step.
        m_endNav->SetPos(start + p->Length);
    }
}

bool THighlightHost::startStep(TCodeNavigator &nav, TCodeNavigator &endNav)
{
    // Picks the earliest start key from nav on. The own search gives the offset and pair index of
    // the host's first own key, and the highlighter then searches only up to just before that
    // offset, so it wins only with an earlier key. A key at offset 0 is always the host's. The
    // highlighter's pair numbers begin after the count of the host's own pairs.
    qsizetype item = -1;
    const qint64 own
        = m_applyStartStop && !m_startStop.IsEmpty() ? ownStartFind(nav, item) : qint64(-1);
    if (m_highlighter) {
        // The first start key of the text opens, the editor's own or the highlighter's: the
        // highlighter looks only before the editor's own key.
        const int base = int(m_startStop.Count());
        if (own < 0)
            return m_highlighter->FindStartKey(nav, endNav, base);
        if (own > 0) {
            endNav.SetPos(nav.Position() - nav.ParOffset() + own - 1);
            if (m_highlighter->FindStartKey(nav, endNav, base))
                return true;
        }
    }
    if (own < 0)
        return false;
    ownStartOpen(nav, own, item);
    return true;
}

bool THighlightHost::stopStep(TCodeNavigator &nav, TCodeNavigator &endNav)
{
    // The entry at the record's current level names the open pair, and its low 15 bits give the
    // pair index. With own pairs on, an index below their count belongs to the host; any other
    // index goes to the highlighter.
    const TAttrRecord cur = *hl::AttrAt(nav.ParRecord(), nav.ParOffset());
    const int level = hl::Level(cur);
    const int pair = quint16(hl::Entry(cur, level)) & 0x7FFF;
    if (m_applyStartStop && pair < m_startStop.Count())
        return ownStopSearch(nav, pair);
    return m_highlighter && m_highlighter->FindStopKey(nav, endNav, int(m_startStop.Count()));
}

void THighlightHost::prepareOwnPairs()
{
    // Caches, for each own pair, whether each end of its start and stop keys is a word character;
    // such an end must then border a separator or the paragraph edge. Example: with
    // DefaultSeparators, "rem" needs a separator on both sides, while "//" needs none, since '/'
    // is a separator. The cache is rebuilt when the separators or the pair count change, or when
    // the prepared mark is cleared.
    const TSeparatorSet &seps = WordSeparators();
    if (m_startStop.SeparatorsPrepared() && seps == m_pairTestsSeps
        && qsizetype(m_pairTests.size()) == m_startStop.Count())
        return;
    m_pairTests.clear();
    const auto word = [&](QChar c) { return !seps.Contains(c.unicode()); };
    for (qsizetype i = 0; i < m_startStop.Count(); ++i) {
        const TStartStopKey &item = m_startStop.Item(i);
        const QString &a = item.PreparedStart;
        const QString &b = item.PreparedStop;
        m_pairTests.push_back({ !a.isEmpty() && word(a.front()), !a.isEmpty() && word(a.back()),
            !b.isEmpty() && word(b.front()), !b.isEmpty() && word(b.back()) });
    }
    m_pairTestsSeps = seps;
    m_startStop.SetSeparatorsPrepared(true);
}

qint64 THighlightHost::ownStartFind(TCodeNavigator &nav, qsizetype &found)
{
    // Finds the first own start key that ends after nav's offset, lies outside any range and is
    // below the nesting limit. It returns the key's paragraph offset and sets found to its pair
    // index, or returns -1. Keys at one place are tried in list order. The search begins the
    // longest key plus one before nav, so a key that straddles nav is found.
    prepareOwnPairs();
    TParagraph *p = nav.ParRecord();
    const qint64 navOff = qMin<qint64>(nav.ParOffset(), p->Length);
    const QStringView text(reinterpret_cast<const QChar *>(p->Text), p->Length);
    const TSeparatorSet &seps = WordSeparators();
    const qint64 end = p->Length;
    const qint64 ws = qMax<qint64>(0, navOff - (m_startStop.LongestStart() + 1));
    qint32 ai = hl::FirstAttrAtOrAfter(p, ws);
    for (qint64 pos = ws; pos < end; ++pos) {
        while (ai < p->AttrCount && p->Attrs[ai].Offset() <= pos)
            ++ai;
        // ai follows the records as pos advances, so the record in effect at pos comes without a
        // search for each character.
        const TAttrRecord &cur = ai > 0 ? p->Attrs[ai - 1] : *p->StartAttr;
        // Start/stop ranges do not nest, and a full stack takes nothing more.
        if (hl::InRange(cur) || hl::Level(cur) >= hl::MaxLevel)
            continue;
        for (qsizetype i = 0; i < m_startStop.Count(); ++i) {
            const TStartStopKey &item = m_startStop.Item(i);
            const qint64 n = item.PreparedStart.size();
            // Example: with nav at 10 and a key of length 3, a match at 7 ends at 10 and is passed
            // over, while one at 8 is taken.
            if (n == 0 || pos + n > end || pos + n <= navOff)
                continue;
            if (!KeyAt(text, pos, item.PreparedStart, item.Options & koMatchCase,
                    m_startStop.CaseMode()))
                continue;
            const PairTests &t = m_pairTests[size_t(i)];
            if (t.StartBeginsWord && pos > 0 && !seps.Contains(text[pos - 1].unicode()))
                continue;
            if (t.StartEndsWord && pos + n < end && !seps.Contains(text[pos + n].unicode()))
                continue;
            found = i;
            return pos;
        }
    }
    return -1;
}

void THighlightHost::ownStartOpen(TCodeNavigator &nav, qint64 pos, qsizetype index)
{
    // Opens own pair index at pos. The current record's stack gets the pair's entry, marked with
    // RangeBit, together with its colours and the start key's length. Records from pos on are
    // dropped, since the state after a new opening differs, and the navigator moves past the key.
    TParagraph *p = nav.ParRecord();
    const qint64 parStart = nav.Position() - nav.ParOffset();
    const TStartStopKey &item = m_startStop.Item(index);
    const qint64 n = item.PreparedStart.size();
    const TAttrRecord cur = *hl::AttrAt(p, pos);
    TAttrRecord rec = hl::Pushed(cur, qint16(quint16(index) | hl::RangeBit), item.Style,
        item.Background, item.Foreground, item.ContextNum, item.Tag);
    hl::SetOpenLength(rec, int(n));
    RemoveRecords(p, pos, -1, true);
    InsertRecord(p, pos, rec);
    nav.SetPos(parStart + pos + n);
    nav.Invalidate();
}

bool THighlightHost::ownStopSearch(TCodeNavigator &nav, int pair)
{
    // Seeks the stop key of own pair from nav on and closes the range right after it. A pair that
    // ends at its paragraph's end closes there with no key when none is found. Returns false when
    // the range stays open.
    prepareOwnPairs();
    const qint64 parIndex = nav.ParIndex();
    TParagraph *p = nav.ParRecord();
    const qint64 parStart = nav.Position() - nav.ParOffset();
    const qint64 navOff = qMin<qint64>(nav.ParOffset(), p->Length);
    const QStringView text(reinterpret_cast<const QChar *>(p->Text), p->Length);
    const TSeparatorSet &seps = WordSeparators();
    const TStartStopKey &item = m_startStop.Item(pair);
    const PairTests &t = m_pairTests[size_t(pair)];
    const qint64 n = item.PreparedStop.size();
    const qint64 end = p->Length;
    // Not inside the start key of a range opened in this paragraph.
    qint64 ws = qMax<qint64>(0, navOff - n - (t.StopBeginsWord ? 1 : 0));
    // at - 1 is the last record at or before nav. The search begins past its start key, so a pair
    // whose start and stop are the same quote does not close on its own opening. Example: a quote
    // opened at 5 with length 1 makes the search begin at 6.
    const qint32 at = hl::FirstAttrAtOrAfter(p, navOff + 1);
    if (at > 0) {
        const TAttrRecord &open = p->Attrs[at - 1];
        ws = qMax<qint64>(ws, open.Offset() + hl::OpenLength(open));
    }
    qint64 found = -1;
    qint64 length = n;
    for (qint64 q = ws; n > 0 && q + n <= end; ++q) {
        if (!KeyAt(text, q, item.PreparedStop, item.Options & koMatchCase, m_startStop.CaseMode()))
            continue;
        if (t.StopBeginsWord && q > 0 && !seps.Contains(text[q - 1].unicode()))
            continue;
        if (t.StopEndsWord && q + n < end && !seps.Contains(text[q + n].unicode()))
            continue;
        found = q;
        break;
    }
    if (found < 0 && item.EndAtParaEnd) {
        found = end;
        length = 0;
    }
    if (found < 0)
        return false;
    // The closing record sits just after the stop key, so the key itself is coloured with the
    // range.
    const qint64 closeAt = found + length;
    const TAttrRecord cur = *hl::AttrAt(p, navOff);
    const int level = hl::Level(cur);
    TAttrRecord rec;
    qsizetype next = -1;
    // A later pair that names this one as its SameStartIndex continues the range: the first such
    // pair takes over the entry at the same level, with its own colours.
    for (qsizetype j = pair + 1; j < m_startStop.Count() && next < 0; ++j)
        if (m_startStop.Item(j).SameStartIndex == pair)
            next = j;
    if (next >= 0) {
        const TStartStopKey &cont = m_startStop.Item(next);
        rec = cur;
        hl::SetEntry(rec, level, qint16(quint16(next) | hl::RangeBit));
        hl::SetFlags(rec, quint8(cont.Style | hl::KindBits));
        rec.Words[2] = cont.Background;
        rec.Words[3] = cont.Foreground;
        rec.Words[4] = cont.ContextNum;
        hl::SetTag(rec, cont.Tag);
        hl::SetOpenLength(rec, 0);
    } else {
        // Otherwise the range ends, and the state falls back to what held outside it at this
        // level.
        rec = OuterRecord(parIndex, navOff, level);
        hl::SetOpenLength(rec, 0);
    }
    hl::SetCloseLength(rec, int(length));
    // Records after the stop key's first character are now stale, so they go before the close
    // record is laid.
    RemoveRecords(p, found + 1, -1, true);
    InsertRecord(p, closeAt, rec);
    nav.SetPos(parStart + closeAt);
    nav.Invalidate();
    return true;
}

// --- keyword pass

void THighlightHost::ownKeywordPass(qint64 index, qint64 from, qint64 to)
{
    // Lays the host's own keywords over [from, to) of a paragraph. The window reaches the longest
    // keyword plus one before from and the longest keyword after to, so a keyword crossing either
    // edge is still matched whole.
    TParagraphsList &pars = m_doc.Paragraphs();
    TParagraph *p = pars.At(index);
    const qint64 longest = m_keywords.Longest();
    const qint64 ws = qMax<qint64>(0, from - longest - 1);
    const qint64 we = qMin<qint64>(p->Length, to + longest);
    if (we <= ws)
        return;
    QString window(reinterpret_cast<const QChar *>(p->Text + ws), we - ws);
    // Comments and strings take no keywords.
    qint32 ai = hl::FirstAttrAtOrAfter(p, ws);
    QChar *w = window.data();
    for (qint64 i = ws; i < we; ++i) {
        while (ai < p->AttrCount && p->Attrs[ai].Offset() <= i)
            ++ai;
        // Only the window copy is changed: characters inside a range become code 5, and the
        // paragraph text is left as it is.
        if (hl::InRange(ai > 0 ? p->Attrs[ai - 1] : *p->StartAttr))
            w[i - ws] = QChar(char16_t(5));
    }
    // Without case-insensitive keys, the upper-case view is the window itself, and detach then
    // gives it a buffer of its own.
    QString upper
        = m_keywords.HasNoCaseKeys() ? UpperCaseText(window, m_keywords.CaseMode()) : window;
    upper.detach();
    m_matcher.Update(m_keywords, WordSeparators());
    std::vector<TKeywordHit> hits;
    // Hit offsets are relative to the window, which is why ws is added back below.
    m_matcher.CollectClaiming(window, upper, hits);
    if (hits.empty() || !m_nav || !m_endNav)
        return;
    // The marks are laid together: one by one, each would shift the paragraph's later records.
    TParagraphMarks marks;
    marks.Begin(m_doc, index);
    marks.Reserve(hits.size());
    for (const TKeywordHit &hit : hits) {
        const qint64 start = ws + hit.Offset;
        // A hit that does not fit with the marks gathered so far causes those marks to be laid
        // first.
        if (!marks.Fits(start, start + hit.Length))
            marks.Lay();
        const TAttrRecord at = *hl::AttrAt(p, start);
        // A place already at the nesting limit takes no keyword.
        if (hl::Level(at) >= hl::MaxLevel)
            continue;
        const TKeywordInfo &info = m_keywords.Info(hit.Keyword);
        // The keyword index is pushed as the entry without RangeBit, unlike a range's entry.
        TAttrRecord rec = hl::Pushed(at, qint16(hit.Keyword), info.Style, info.Background,
            info.Foreground, info.ContextNum, info.Tag);
        hl::SetOpenLength(rec, hit.Length);
        marks.Add(start, start + hit.Length, rec);
    }
    // Lays whatever marks remain.
    marks.Lay();
}

} // namespace qd
