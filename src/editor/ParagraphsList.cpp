/*
 * Keeps a text's paragraph records in slots of a block pool, with their text order held as 32-bit
 * slot numbers in a gap vector and two Partitionings giving each paragraph's start position
 * (extent length + 2) and first display line (extent line count). Each edit checks its range,
 * calls beforeChange so a part reader can finish first, changes the records, adjusts the
 * partitions, then shifts the reader with movedReader. Removed slots go to m_free and are reused
 * by the next insertion. Paragraphs may read their characters straight from a held QString,
 * counted per source in m_shared, and share start attributes counted in word 0. TLinesList edits
 * one paragraph's lines through SetLineCount.
 */
#include "editor/ParagraphsList.h"

#include "classlib/ListErrors.h"

#include <QHash>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace qd {

namespace {

// Turns a null from malloc into EOutOfMemory, so callers need not check the pointer.
void *allocOrThrow(size_t bytes)
{
    void *p = std::malloc(bytes);
    if (!p)
        throw EOutOfMemory();
    return p;
}

} // namespace

// The pool is built with the record's raw size; Check verifies that its stride and records per
// block match the constants recordAt divides by.
TParagraphsList::TParagraphsList(const TTextLimits &limits)
    : m_limits(limits)
    , m_pool(int(sizeof(TParagraph)))
{
}

// Only live paragraphs are visited: slots in m_free were already reset by freeRecord.
TParagraphsList::~TParagraphsList()
{
    for (qint64 i = 0; i < Count(); ++i)
        freeRecord(At(i));
}

// The only checked lookup; At skips the bounds test.
TParagraph *TParagraphsList::Record(qint64 index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    return At(index);
}

// The version grows even when count is zero or negative and nothing changes.
void TParagraphsList::Insert(qint64 index, qint64 count, TAttrRecord *startAttr)
{
    ++m_textVersion;
    if (count <= 0)
        return;
    if (index < 0 || index > Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    // The paragraph before the insertion point is the last one the change reaches. Inserting at 0
    // passes -1, which never reaches a reader, so only movedReader shifts it.
    beforeChange(index - 1);
    insertRecords(index, count, startAttr, [](TParagraph *, qint64) {});
    // A new paragraph is empty, so its extent is 0 characters plus the 2 of its break;
    // insertRecords has already given it one line.
    m_starts.InsertEqual(index, 2, count);
    movedReader(count);
}

template <typename Init>
void TParagraphsList::insertRecords(
    qint64 index, qint64 count, TAttrRecord *startAttr, const Init &init)
{
    // Room first (the only steps that can fail), then the records are made and linked in.
    const qint64 reused = qMin<qint64>(count, qint64(m_free.size()));
    const qint64 first = m_pool.Count();
    // Places in the record array are 32-bit.
    if (first + count - reused > qint64(std::numeric_limits<quint32>::max()) + 1)
        throw EOutOfMemory();
    m_order.reserveAt(index, count);
    if (count > reused)
        m_pool.SetCount(first + count - reused);
    // Word 0 counts sharers: a fresh record gets count, a given one gains count. Example: a given
    // record shared by 2, count 3, ends at 5.
    TAttrRecord *shared = startAttr ? startAttr : NewStartAttr();
    if (startAttr)
        shared->Words[0] += qint32(count);
    else
        shared->Words[0] = qint32(count);
    // Linked in a chunk at a time, so a text of a million paragraphs needs no list of them all.
    constexpr qint64 Chunk = 4096;
    quint32 chunk[Chunk];
    qint64 made = 0;
    qint64 pending = 0;
    // Each record starts as a copy of a fresh one: a few wide stores, where building it in
    // place clears it byte by byte first and then writes its fields again.
    static const TParagraph Fresh;
    // made counts the records built so far, so index + made - pending is where the first pending
    // slot goes. Example: after 4096 records the chunk goes in at index, the next at index + 4096.
    const auto take = [&](void *address, quint32 slot) {
        TParagraph *p = new (address) TParagraph(Fresh);
        p->StartAttr = shared;
        init(p, made);
        ++made;
        chunk[pending++] = slot;
        if (pending == Chunk) {
            m_order.insert(index + made - pending, chunk, pending);
            pending = 0;
        }
    };
    // Taken from the back of m_free, last freed first.
    for (qint64 k = 0; k < reused; ++k) {
        const quint32 slot = m_free.back();
        m_free.pop_back();
        take(recordAt(slot), slot);
    }
    // Each address visited gets the next slot number up from first; when every record came from
    // m_free the range is empty and nothing is visited.
    quint32 next = quint32(first);
    m_pool.VisitAddresses(first, m_pool.Count(), [&](void *address) { take(address, next++); });
    if (pending > 0)
        m_order.insert(index + made - pending, chunk, pending);
    m_lines.InsertEqual(index, 1, count);
}

void TParagraphsList::InsertShared(
    qint64 index, const QString &source, const TextSpan *spans, qint64 count)
{
    ++m_textVersion;
    if (count <= 0)
        return;
    if (index < 0 || index > Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    // Length is a qint32, so the limit is capped there as well.
    const qint64 limit
        = qMin<qint64>(m_limits.MaxParagraphLength, std::numeric_limits<qint32>::max());
    // Every span is checked before any change, so an error leaves the list as it was.
    for (qint64 k = 0; k < count; ++k) {
        const TextSpan &s = spans[k];
        if (s.From < 0 || s.Length < 0 || s.From + s.Length > source.size())
            throw ERangeError(QStringLiteral("List index out of bounds"));
        if (s.Length > limit)
            throw Exception(QStringLiteral("Text too long"));
    }
    beforeChange(index - 1);
    // As in ShareTexts: characters only wrapped, not held, are copied once.
    const QString held
        = source.data_ptr().isMutable() ? source : QString(source.constData(), source.size());
    const auto *base = reinterpret_cast<const char16_t *>(held.utf16());
    qint64 users = 0;
    // The records are made sharing their texts, in the one pass that makes them.
    insertRecords(index, count, nullptr, [&](TParagraph *p, qint64 k) {
        const TextSpan &s = spans[k];
        // An empty span keeps the fresh record's empty text, is not shared and is not counted as a
        // user.
        if (s.Length == 0)
            return;
        // Never written through: a paragraph copies its text out before changing it.
        p->Text = const_cast<char16_t *>(base + s.From);
        p->Length = qint32(s.Length);
        p->SharedText = true;
        ++users;
    });
    // Each paragraph's extent is its length and a line break.
    m_starts.Reserve(index, count);
    constexpr qint64 Chunk = 4096;
    qint64 extents[Chunk];
    // Example: span lengths 5 and 0 give extents 7 and 2.
    for (qint64 k = 0; k < count; k += Chunk) {
        const qint64 n = qMin(Chunk, count - k);
        for (qint64 j = 0; j < n; ++j)
            extents[j] = spans[k + j].Length + 2;
        m_starts.Insert(index + k, extents, n);
    }
    // The source is held only when some paragraph reads from it.
    if (users > 0) {
        SharedSource &shared = m_shared[base];
        shared.text = held;
        shared.users += users;
        m_sharedUsers += users;
    }
    movedReader(count);
}

// Counts do not change here. Records needed are the pool's count plus count less the free slots:
// pool 100, free 10, count 50 needs capacity 140.
void TParagraphsList::ReserveAtEnd(qint64 count)
{
    if (count <= 0)
        return;
    const qint64 n = Count();
    m_order.reserveAt(n, count);
    m_starts.Reserve(n, count);
    m_lines.Reserve(n, count);
    const qint64 records = m_pool.Count() + count - qint64(m_free.size());
    if (records > m_pool.Capacity())
        m_pool.SetCapacity(records);
}

// One entry per held source, in order of their first characters' addresses.
std::vector<QString> TParagraphsList::SharedTexts() const
{
    std::vector<QString> texts;
    texts.reserve(m_shared.size());
    for (const auto &[start, source] : m_shared)
        texts.push_back(source.text);
    return texts;
}

// upper_bound gives the first source starting after p's characters, so its predecessor is the last
// one starting at or before them.
const QString &TParagraphsList::SharedSourceOf(const TParagraph *p) const
{
    // The last text starting at or before p's characters.
    auto it = m_shared.upper_bound(p->Text);
    if (!p->SharedText || it == m_shared.begin())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    return std::prev(it)->second.text;
}

// Each paragraph's slot is read from m_order before the slots are removed from it.
void TParagraphsList::Remove(qint64 index, qint64 count)
{
    ++m_textVersion;
    if (count <= 0)
        return;
    if (index < 0 || index + count > Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    // The last paragraph removed is the furthest the change reaches; a reader not taken by it had
    // Next past the range, so it moves back by count.
    beforeChange(index + count - 1);
    for (qint64 i = index; i < index + count; ++i) {
        freeRecord(At(i));
        m_free.push_back(m_order.at(i));
    }
    m_order.remove(index, count);
    m_starts.Remove(index, count);
    m_lines.Remove(index, count);
    movedReader(-count);
}

void TParagraphsList::Clear()
{
    ++m_textVersion;
    beforeChange(Count() - 1);
    // Done while Count() is still the old count. A reader left after beforeChange had Next beyond
    // every paragraph.
    movedReader(-Count());
    for (qint64 i = 0; i < Count(); ++i)
        freeRecord(At(i));
    m_shared.clear();
    m_sharedUsers = 0;
    // With the pool emptied below, every slot is gone, free or not.
    m_free.clear();
    m_order.clear();
    m_pool.SetCount(0);
    m_starts.Clear();
    m_lines.Clear();
}

// Must run while p->Text still points into its source, since the lookup uses it. A source is
// erased, and its QString released, when its user count drops to 0.
void TParagraphsList::unshare(TParagraph *p)
{
    p->SharedText = false;
    --m_sharedUsers;
    // The text p reads from is the last one starting at or before its characters.
    auto it = m_shared.upper_bound(p->Text);
    if (it == m_shared.begin())
        return;
    --it;
    if (--it->second.users <= 0)
        m_shared.erase(it);
}

// A shared text is not owned, so only its count is dropped. FurtherLines came from new[] and Attrs
// from realloc, hence the different releases.
void TParagraphsList::freeRecord(TParagraph *p)
{
    if (p->SharedText)
        unshare(p);
    else
        std::free(p->Text);
    delete[] p->FurtherLines;
    std::free(p->Attrs);
    if (p->StartAttr)
        ReleaseStartAttr(p->StartAttr);
    *p = TParagraph();
}

// Record throws first for a bad paragraph index.
void TParagraphsList::ReplaceText(
    qint64 index, qint64 offset, qint64 removeCount, QStringView insert)
{
    ++m_textVersion;
    TParagraph *p = Record(index);
    if (offset < 0 || removeCount < 0 || offset + removeCount > p->Length)
        throw ERangeError(QStringLiteral("List index out of bounds"));
    beforeChange(index);
    const qint64 newLength = p->Length - removeCount + insert.size();
    if (newLength > m_limits.MaxParagraphLength || newLength > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("Text too long"));
    const qint64 tail = p->Length - offset - removeCount;
    // Buffers carry 1/64 spare room and shrink only when 1/8 or more of them is spare.
    const qint64 growSize
        = qMin<qint64>(newLength + newLength / 64 + 1, std::numeric_limits<qint32>::max());
    const auto *ins = reinterpret_cast<const char16_t *>(insert.utf16());
    // Prefix, insertion and tail are copied from the old text before it is freed or unshared, as
    // they are read from it.
    if (newLength > p->Capacity || p->SharedText) {
        // A new buffer (a shared text is never written to, so its reader copies out here).
        char16_t *buffer = nullptr;
        qint64 capacity = 0;
        if (newLength > 0) {
            buffer = static_cast<char16_t *>(allocOrThrow(size_t(growSize) * sizeof(char16_t)));
            capacity = growSize;
            if (offset > 0)
                std::memcpy(buffer, p->Text, size_t(offset) * sizeof(char16_t));
            if (!insert.isEmpty())
                std::memcpy(buffer + offset, ins, size_t(insert.size()) * sizeof(char16_t));
            if (tail > 0)
                std::memcpy(buffer + offset + insert.size(), p->Text + offset + removeCount,
                    size_t(tail) * sizeof(char16_t));
        }
        if (p->SharedText)
            unshare(p);
        else
            std::free(p->Text);
        p->Text = buffer;
        p->Capacity = qint32(capacity);
    } else {
        // The tail moves first, so writing the insertion cannot overwrite characters still to be
        // moved; both moves may overlap.
        if (tail > 0 && insert.size() != removeCount)
            std::memmove(p->Text + offset + insert.size(), p->Text + offset + removeCount,
                size_t(tail) * sizeof(char16_t));
        if (!insert.isEmpty())
            std::memmove(p->Text + offset, ins, size_t(insert.size()) * sizeof(char16_t));
        // An empty text holds no buffer, as Check requires Capacity > 0 exactly when Text is set.
        if (newLength == 0) {
            std::free(p->Text);
            p->Text = nullptr;
            p->Capacity = 0;
        } else if (p->Capacity > newLength + newLength / 8 + 1) {
            // If realloc fails, the larger buffer is kept.
            if (void *shrunk = std::realloc(p->Text, size_t(growSize) * sizeof(char16_t))) {
                p->Text = static_cast<char16_t *>(shrunk);
                p->Capacity = qint32(growSize);
            }
        }
    }
    const qint64 delta = newLength - p->Length;
    p->Length = qint32(newLength);
    // The paragraph's extent changes by delta, so every later start moves by it.
    m_starts.Grow(index, delta);
}

void TParagraphsList::ShareTexts(
    qint64 index, const QString &source, const TextSpan *spans, qint64 count)
{
    ++m_textVersion;
    if (count <= 0)
        return;
    if (index < 0 || index + count > Count())
        throw ERangeError(QStringLiteral("List index out of bounds"));
    const qint64 limit
        = qMin<qint64>(m_limits.MaxParagraphLength, std::numeric_limits<qint32>::max());
    for (qint64 k = 0; k < count; ++k) {
        const TextSpan &s = spans[k];
        // A shared paragraph always has Length > 0, so a paragraph passing this test owns its
        // Text, which may still hold a spare buffer freed below.
        if (s.From < 0 || s.Length < 0 || s.From + s.Length > source.size()
            || At(index + k)->Length != 0)
            throw ERangeError(QStringLiteral("List index out of bounds"));
        if (s.Length > limit)
            throw Exception(QStringLiteral("Text too long"));
    }
    beforeChange(index + count - 1);
    // Text that only wraps someone else's characters (QString::fromRawData) is copied once, since
    // holding it would not keep them.
    const QString held
        = source.data_ptr().isMutable() ? source : QString(source.constData(), source.size());
    const auto *base = reinterpret_cast<const char16_t *>(held.utf16());
    // Each paragraph grows from 0 to its span's length; empty spans add 0.
    std::vector<qint64> lengths(size_t(count), 0);
    qint64 users = 0;
    for (qint64 k = 0; k < count; ++k) {
        const TextSpan &s = spans[k];
        if (s.Length == 0)
            continue;
        TParagraph *p = At(index + k);
        std::free(p->Text);
        // Never written through: a paragraph copies its text out before changing it.
        p->Text = const_cast<char16_t *>(base + s.From);
        p->Capacity = 0;
        p->Length = qint32(s.Length);
        p->SharedText = true;
        lengths[size_t(k)] = s.Length;
        ++users;
    }
    m_starts.GrowEach(index, lengths.data(), count);
    if (users > 0) {
        SharedSource &shared = m_shared[base];
        shared.text = held;
        shared.users += users;
        m_sharedUsers += users;
    }
}

void TParagraphsList::SetLineCount(qint64 index, qint64 n)
{
    TParagraph *p = Record(index);
    // A paragraph always keeps at least its first line.
    if (n < 1)
        n = 1;
    if (n == p->LineCount)
        return;
    if (n - 1 > m_limits.MaxFurtherLines)
        throw EOutOfMemory();
    TLineRecord *further = nullptr;
    if (n > 1) {
        // The new block is allocated before anything changes, so a failure leaves the paragraph as
        // it was.
        try {
            further = new TLineRecord[size_t(n - 1)];
        } catch (const std::bad_alloc &) {
            throw EOutOfMemory();
        }
        const qint64 keep = qMin<qint64>(n, p->LineCount) - 1;
        for (qint64 i = 0; i < keep; ++i)
            further[i] = p->FurtherLines[i];
    }
    delete[] p->FurtherLines;
    p->FurtherLines = further;
    // Run before LineCount is updated, since the change is new count less old.
    m_lines.Grow(index, n - p->LineCount);
    p->LineCount = qint32(n);
}

TAttrRecord *TParagraphsList::NewStartAttr(const TAttrRecord *source)
{
    // Copying source copies its sharer count too, so word 0 is reset to 1 after.
    auto *attr = new TAttrRecord();
    if (source)
        *attr = *source;
    attr->Words[0] = 1;
    return attr;
}

void TParagraphsList::ReleaseStartAttr(TAttrRecord *attr)
{
    // The record is deleted when its last sharer lets go.
    if (--attr->Words[0] <= 0)
        delete attr;
}

void TParagraphsList::SetStartAttr(qint64 index, TAttrRecord *shared)
{
    TParagraph *p = Record(index);
    // The equality check keeps the count unchanged when shared is already the paragraph's start
    // attribute.
    if (p->StartAttr == shared)
        return;
    AcquireStartAttr(shared);
    if (p->StartAttr)
        ReleaseStartAttr(p->StartAttr);
    p->StartAttr = shared;
}

void TParagraphsList::ReserveAttr(TParagraph *p)
{
    const qint64 needed = qint64(p->AttrCount) + 1;
    if (needed <= p->AttrCapacity)
        return;
    // Below 64 records needed / 64 is 0, so the block grows one record at a time. Example: 128
    // records held, 129 needed, capacity 131. On failure the old block stays.
    const qint64 capacity = needed + needed / 64;
    void *grown = std::realloc(p->Attrs, size_t(capacity) * sizeof(TAttrRecord));
    if (!grown)
        throw EOutOfMemory();
    p->Attrs = static_cast<TAttrRecord *>(grown);
    p->AttrCapacity = qint32(capacity);
}

void TParagraphsList::ReleaseAttrs(TParagraph *p)
{
    // The assertion holds only in debug builds; release builds free the block regardless.
    Q_ASSERT(p->AttrCount == 0);
    std::free(p->Attrs);
    p->Attrs = nullptr;
    p->AttrCapacity = 0;
}

void TParagraphsList::ClearAttributes()
{
    if (Count() == 0)
        return;
    TAttrRecord *first = At(0)->StartAttr;
    for (qint64 i = 0; i < Count(); ++i) {
        TParagraph *p = At(i);
        p->Formatted = p->StartStopApplied = p->KeywordsApplied = false;
        // Records are dropped by count alone; their block stays for reuse.
        p->AttrCount = 0;
        // p's old record differs from first, so releasing it cannot delete first.
        if (p->StartAttr != first) {
            ReleaseStartAttr(p->StartAttr);
            AcquireStartAttr(first);
            p->StartAttr = first;
        }
    }
}

void TParagraphsList::Check() const
{
    m_pool.Check();
    if (m_pool.Stride() != RecordStride || m_pool.RecordsPerBlock() != RecordsPerBlock)
        throw std::logic_error("paragraph records are not laid out as the list finds them");
    m_order.Check();
    m_starts.Check();
    m_lines.Check();
    if (m_starts.Partitions() != Count() || m_lines.Partitions() != Count())
        throw std::logic_error("paragraph partitions disagree with the paragraph count");
    // Each slot is either live or free, never both and never neither.
    if (qint64(m_free.size()) + Count() != m_pool.Count())
        throw std::logic_error("paragraph pool slots are lost or doubled");
    QHash<const TAttrRecord *, qint64> sharers;
    std::map<const char16_t *, qint64> readers;
    qint64 shared = 0;
    for (qint64 i = 0; i < Count(); ++i) {
        const TParagraph *p = At(i);
        if (m_starts.Extent(i) != qint64(p->Length) + 2)
            throw std::logic_error("paragraph start position disagrees with its predecessor");
        if (m_lines.Extent(i) != p->LineCount || p->LineCount < 1)
            throw std::logic_error("paragraph first line disagrees with its predecessor");
        if ((p->LineCount == 1) != (p->FurtherLines == nullptr))
            throw std::logic_error("paragraph further-lines block disagrees with its line count");
        if (p->SharedText) {
            ++shared;
            auto source = m_shared.upper_bound(p->Text);
            bool inside = source != m_shared.begin();
            if (inside) {
                --source;
                const QString &text = source->second.text;
                const auto *start = reinterpret_cast<const char16_t *>(text.utf16());
                inside = p->Text >= start && p->Text + p->Length <= start + text.size();
                // Readers are counted per source and compared with each source's users below.
                ++readers[source->first];
            }
            if (p->Capacity != 0 || p->Length <= 0 || !inside)
                throw std::logic_error("paragraph's shared text lies outside the shared texts");
        } else if (p->Length < 0 || p->Length > p->Capacity
            || (p->Capacity > 0) != (p->Text != nullptr)) {
            throw std::logic_error("paragraph buffer does not hold its text");
        }
        if (p->AttrCount < 0 || p->AttrCount > p->AttrCapacity)
            throw std::logic_error("paragraph attribute count exceeds its block");
        for (qint32 a = 0; a < p->AttrCount; ++a) {
            const qint32 off = p->Attrs[a].Offset();
            if (off < 0 || off > p->Length || (a > 0 && off < p->Attrs[a - 1].Offset()))
                throw std::logic_error("paragraph attribute records are out of order");
        }
        if (!p->StartAttr)
            throw std::logic_error("paragraph has no start attribute");
        ++sharers[p->StartAttr];
    }
    for (auto it = sharers.cbegin(); it != sharers.cend(); ++it)
        if (it.key()->RefCount() != it.value())
            throw std::logic_error("start attribute count disagrees with its sharers");
    // Also fails when a source is held that no paragraph reads, or paragraphs read from none.
    if (shared != m_sharedUsers || (shared == 0) != m_shared.empty())
        throw std::logic_error("shared texts disagree with the paragraphs reading them");
    for (const auto &[start, source] : m_shared)
        if (readers[start] != source.users)
            throw std::logic_error("a shared text's reader count disagrees with its readers");
}

void TLinesList::Bind(TParagraphsList *list, qint64 index)
{
    m_list = list;
    m_index = index;
    // A null list unbinds; a bad index throws from Record.
    m_par = list ? list->Record(index) : nullptr;
}

TLineRecord *TLinesList::Line(qint64 index) const
{
    if (!m_par || index < 0 || index >= m_par->LineCount)
        throw ERangeError(QStringLiteral("List index out of bounds"));
    // A returned pointer is good only until the line count changes, since SetLineCount replaces
    // the further-lines block.
    return index == 0 ? &m_par->FirstLine : &m_par->FurtherLines[index - 1];
}

qint64 TLinesList::Add(const TLineRecord &record)
{
    // Goes through the list so the display-line partition stays right; the new last line is then
    // overwritten with record.
    SetCount(Count() + 1);
    *Line(Count() - 1) = record;
    return Count() - 1;
}

} // namespace qd
