#include "OracleRecordStore.h"

#include "classlib/Exception.h"
#include "classlib/MemoryPrefault.h"
#include "classlib/RetainedMemory.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace qd {

std::atomic<int> TRecordDataList::s_liveBlocks { 0 };

namespace {
// The text heap's first chunk; each new chunk doubles the last one up to the largest size, so a
// store of a few records stays small and a large one takes few allocations.
constexpr qsizetype FirstTextChunkSize = 64 * 1024;
constexpr qsizetype LargestTextChunkSize = 8 * 1024 * 1024;
// From this size a fresh chunk's pages are made present in one go, not one fault per page.
constexpr qsizetype PrefaultedTextChunkSize = 256 * 1024;
// The bytes of a large block made present at a time as its slots are filled.
constexpr qint32 PopulateStep = 1024 * 1024;

char *slotOf(TRecordDataList::BlockHeader *block, int slot, int slotSize)
{
    return reinterpret_cast<char *>(block) + TRecordDataList::BlockHeaderSize
        + static_cast<qsizetype>(slot) * slotSize;
}
} // namespace

TRecordDataList::TRecordDataList(TRecordStoreClient &client, int slotSize)
    : m_client(client)
    , m_slotSize((std::max<int>(slotSize, static_cast<int>(sizeof(TRecordHeader)))
                     + static_cast<int>(alignof(TRecordHeader)) - 1)
          & ~(static_cast<int>(alignof(TRecordHeader)) - 1))
{
}

TRecordDataList::~TRecordDataList()
{
    Clear();
}

int TRecordDataList::RecordCount() const
{
    return m_client.StoreFiltered() ? FilteredCount() + m_filteredBase : Count();
}

int TRecordDataList::VisibleBase() const
{
    return m_client.StoreFiltered() ? m_filteredBase : m_base;
}

char *TRecordDataList::Records(int index) const
{
    if (m_client.StoreFiltered()) {
        if (index < m_filteredBase && index >= 0)
            notAccessible(index);
        const int local = index - m_filteredBase;
        if (local < 0 || local >= FilteredCount())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
        return m_filtered[static_cast<size_t>(local)];
    }
    return FullRecord(index);
}

char *TRecordDataList::FullRecord(int index) const
{
    if (index < m_base && index >= 0)
        notAccessible(index);
    const qsizetype i = static_cast<qsizetype>(index) - m_base;
    if (i < 0 || i >= static_cast<qsizetype>(localCount()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return localRecord(static_cast<size_t>(i));
}

char *TRecordDataList::slotOrderRecord(size_t i) const
{
    // Reading goes mostly forward through one block: try the block of the last look-up first.
    size_t b = m_lastBlock;
    if (b >= m_blocks.size() || i < m_blockStarts[b]
        || i - m_blockStarts[b] >= static_cast<size_t>(m_blocks[b]->Used)) {
        const auto after = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), i);
        b = static_cast<size_t>(after - m_blockStarts.begin()) - 1;
        m_lastBlock = b;
    }
    return slotOf(m_blocks[b], static_cast<int>(i - m_blockStarts[b]), m_slotSize);
}

qsizetype TRecordDataList::localIndexOf(const char *record) const
{
    if (!m_inSlotOrder) {
        const auto at = std::find(m_records.begin(), m_records.end(), record);
        return at == m_records.end() ? -1 : at - m_records.begin();
    }
    const int b = blockOf(record);
    if (b < 0)
        return -1;
    const auto first
        = reinterpret_cast<quintptr>(m_blocks[static_cast<size_t>(b)]) + BlockHeaderSize;
    return static_cast<qsizetype>(m_blockStarts[static_cast<size_t>(b)]
        + (reinterpret_cast<quintptr>(record) - first) / static_cast<quintptr>(m_slotSize));
}

void TRecordDataList::leaveSlotOrder()
{
    if (!m_inSlotOrder)
        return;
    m_records.reserve(m_slotOrderCount + m_slotOrderCount / 2 + 1);
    for (BlockHeader *block : m_blocks)
        for (int slot = 0; slot < block->Used; ++slot)
            m_records.push_back(slotOf(block, slot, m_slotSize));
    m_inSlotOrder = false;
    m_slotOrderCount = 0;
    m_blockStarts.clear();
    m_lastBlock = 0;
}

void TRecordDataList::notAccessible(int index) const
{
    throw Exception(m_client.StoreName() + QStringLiteral(": Record ") + QString::number(index)
        + QStringLiteral(" not accessible in Unidirectional mode"));
}

TRecordDataList::BlockHeader *TRecordDataList::NewBlock()
{
    int capacity = 0;
    if (Unidirectional && !m_blocks.empty()) {
        // The window moves on: every record so far is dropped, numbering goes on.
        capacity = m_blocks.front()->Capacity;
        const int dropped = Count();
        const int droppedFiltered = FilteredCount() + m_filteredBase;
        Clear();
        m_base = dropped;
        m_filteredBase = droppedFiltered;
    } else {
        capacity = std::max(Count() / 2, m_client.StoreMinimumBlockSlots());
    }
    qint64 bytes = static_cast<qint64>(capacity) * m_slotSize + BlockHeaderSize;
    if (bytes > std::numeric_limits<qint32>::max())
        throw std::bad_alloc();
    // Every slot is cleared as it is prepared. A block a closed store left is taken first (its
    // pages are written already, fresh ones cost their first write again), then the heap. Huge
    // pages were asked for here once and dropped: where the kernel must compact memory to find
    // them (virtual machines above all) their first touch cost several times that of ordinary
    // pages.
    // A block may hold fewer slots than asked for (the next block comes sooner), but not fewer
    // than half, and a window keeps its size.
    const qint64 least = Unidirectional
        ? bytes
        : static_cast<qint64>(std::max(capacity / 2, 1)) * m_slotSize + BlockHeaderSize;
    size_t kept = 0;
    void *memory
        = RetainedMemory::Take(static_cast<size_t>(least), static_cast<size_t>(bytes), kept);
    if (memory && kept <= static_cast<size_t>(std::numeric_limits<qint32>::max())) {
        bytes = static_cast<qint64>(kept);
        if (!Unidirectional)
            capacity = static_cast<int>((bytes - BlockHeaderSize) / m_slotSize);
    } else {
        RetainedMemory::Give(memory, kept);
        memory = std::malloc(static_cast<size_t>(bytes));
    }
    if (!memory)
        throw std::bad_alloc();
    auto *block = static_cast<BlockHeader *>(memory);
    block->Capacity = capacity;
    block->Used = 0;
    block->Bytes = static_cast<qint32>(bytes);
    if (m_inSlotOrder)
        m_blockStarts.push_back(m_slotOrderCount); // every earlier block is full
    m_blocks.push_back(block);
    ++s_liveBlocks;
    if (!m_inSlotOrder) {
        // The full list never needs to grow between blocks, and grows by at least half its size
        // so that its copies add up to a few times the final count.
        const size_t needed = m_records.size() + static_cast<size_t>(capacity);
        if (m_records.capacity() < needed)
            m_records.reserve(std::max(needed, m_records.capacity() + m_records.capacity() / 2));
    }
    return block;
}

char *TRecordDataList::PrepareSlot()
{
    BlockHeader *block = m_blocks.empty() ? nullptr : m_blocks.back();
    if (!block || block->Used >= block->Capacity)
        block = NewBlock();
    char *slot = slotOf(block, block->Used, m_slotSize);
    if (block != m_populatedBlock
        || reinterpret_cast<quintptr>(slot) + static_cast<quintptr>(m_slotSize) > m_populatedEnd)
        populateAhead(block, slot);
    // A row that was not taken (skipped or failed) leaves nothing behind.
    if (m_prepared)
        releaseRecord(slot);
    std::memset(slot, 0, static_cast<size_t>(m_slotSize));
    m_prepared = true;
    return slot;
}

void TRecordDataList::populateAhead(BlockHeader *block, char *slot)
{
    const auto blockEnd = reinterpret_cast<quintptr>(block) + static_cast<quintptr>(block->Bytes);
    m_populatedBlock = block;
    m_populatedEnd = blockEnd;
    if (block->Bytes < 2 * PopulateStep)
        return; // a small block: a few page faults
    // A megabyte of pages at a time, as the slots reach them.
    const auto from = reinterpret_cast<quintptr>(slot);
    const quintptr to = std::min<quintptr>(blockEnd, from + PopulateStep);
    m_populatedEnd = to;
    PrefaultForWriting(slot, static_cast<size_t>(to - from));
}

char *TRecordDataList::AppendPrepared()
{
    if (!m_prepared)
        PrepareSlot();
    BlockHeader *block = m_blocks.back();
    char *slot = slotOf(block, block->Used, m_slotSize);
    ++block->Used;
    m_prepared = false;
    if (m_inSlotOrder)
        ++m_slotOrderCount;
    else
        m_records.push_back(slot);
    return slot;
}

char *TRecordDataList::NewRecord(int index, bool alsoFiltered)
{
    char *slot = PrepareSlot();
    BlockHeader *block = m_blocks.back();
    const int full = alsoFiltered ? FilteredToFull(index) : index;
    const int local = full - m_base;
    const bool append = local < 0 || local >= static_cast<int>(localCount());
    // Before the slot counts as used: the list written out holds the records so far.
    if (!append)
        leaveSlotOrder();
    ++block->Used;
    m_prepared = false;
    RecordHeader(slot)->MasterBookmark = -1;
    if (append && m_inSlotOrder)
        ++m_slotOrderCount;
    else if (append)
        m_records.push_back(slot);
    else
        m_records.insert(m_records.begin() + local, slot);
    if (alsoFiltered) {
        if (index < 0 || index >= FilteredCount())
            m_filtered.push_back(slot);
        else
            m_filtered.insert(m_filtered.begin() + index, slot);
    }
    return slot;
}

void TRecordDataList::DeleteRecord(int index, bool alsoFiltered)
{
    int full = index;
    if (alsoFiltered) {
        if (m_client.StoreFiltered()) {
            if (index < 0 || index >= FilteredCount())
                return;
            full = IndexOfRecord(m_filtered[static_cast<size_t>(index)]);
            m_filtered.erase(m_filtered.begin() + index);
        } else {
            const int f = FullToFiltered(index);
            if (f >= 0)
                m_filtered.erase(m_filtered.begin() + f);
        }
    }
    char *record = FullRecord(full);
    releaseRecord(record);
    leaveSlotOrder();
    m_records.erase(m_records.begin() + (full - m_base));
}

void TRecordDataList::AddFiltered(char *record, bool append)
{
    const auto at = std::find(m_filtered.begin(), m_filtered.end(), record);
    if (at != m_filtered.end()) {
        const QString message = QStringLiteral("BUG: Duplicate record in filtered list (%1)")
                                    .arg(at - m_filtered.begin());
        m_client.ReportInconsistency(message);
        throw Exception(message);
    }
    if (append) {
        m_filtered.push_back(record);
        return;
    }
    // Before the first filtered record that follows it in the full list.
    const int full = IndexOfRecord(record);
    for (size_t f = 0; f < m_filtered.size(); ++f) {
        if (IndexOfRecord(m_filtered[f]) > full) {
            m_filtered.insert(m_filtered.begin() + static_cast<qsizetype>(f), record);
            return;
        }
    }
    m_filtered.push_back(record);
}

int TRecordDataList::FilteredToFull(int index) const
{
    if (!m_client.StoreFiltered() || index < 0)
        return index;
    if (index < FilteredCount())
        return IndexOfRecord(m_filtered[static_cast<size_t>(index)]);
    return Count();
}

int TRecordDataList::FullToFiltered(int index) const
{
    const qsizetype local = static_cast<qsizetype>(index) - m_base;
    if (local < 0 || local >= static_cast<qsizetype>(localCount()))
        return -1;
    const auto at
        = std::find(m_filtered.begin(), m_filtered.end(), localRecord(static_cast<size_t>(local)));
    return at == m_filtered.end() ? -1 : static_cast<int>(at - m_filtered.begin());
}

int TRecordDataList::IndexOfRecord(const char *record) const
{
    // Fetched records are in bookmark order: try the bookmark's own place first.
    const qint32 bookmark = reinterpret_cast<const TRecordHeader *>(record)->Bookmark;
    const qsizetype guess = static_cast<qsizetype>(bookmark) - 1 - m_base;
    if (guess >= 0 && guess < static_cast<qsizetype>(localCount())
        && localRecord(static_cast<size_t>(guess)) == record)
        return static_cast<int>(guess) + m_base;
    const qsizetype at = localIndexOf(record);
    return at < 0 ? -1 : static_cast<int>(at) + m_base;
}

void TRecordDataList::CopyRecord(const char *source, char *dest) const
{
    std::memmove(dest, source, static_cast<size_t>(m_slotSize));
}

void TRecordDataList::TrimLastBlock()
{
    trimLastTextChunk();
    if (m_blocks.empty() || m_prepared)
        return;
    BlockHeader *block = m_blocks.back();
    const qint64 unused = static_cast<qint64>(block->Capacity - block->Used) * m_slotSize;
    if (unused < TrimThreshold || block->Used == 0)
        return;
    const qint64 bytes = static_cast<qint64>(block->Used) * m_slotSize + BlockHeaderSize;
    // Addresses as numbers: the old block is gone once realloc moved it.
    const auto oldStart = reinterpret_cast<quintptr>(block);
    const auto oldEnd = oldStart + static_cast<quintptr>(block->Bytes);
    void *moved = std::realloc(block, static_cast<size_t>(bytes));
    if (!moved)
        return; // the block stays as it was
    auto *trimmed = static_cast<BlockHeader *>(moved);
    trimmed->Capacity = trimmed->Used;
    trimmed->Bytes = static_cast<qint32>(bytes);
    m_blocks.back() = trimmed;
    m_populatedBlock = nullptr;
    if (reinterpret_cast<quintptr>(moved) != oldStart) {
        // The allocator moved the block: the lists follow its records.
        const auto follow = [&](char *&record) {
            const auto at = reinterpret_cast<quintptr>(record);
            if (at >= oldStart && at < oldEnd)
                record = static_cast<char *>(moved) + (at - oldStart);
        };
        if (!m_inSlotOrder)
            for (char *&record : m_records)
                follow(record);
        for (char *&record : m_filtered)
            follow(record);
    }
    m_records.shrink_to_fit();
}

void TRecordDataList::trimLastTextChunk()
{
    // The unused whole pages at the end of the last chunk go back to the system; the chunk keeps
    // its address range, so its texts stay where they are.
    if (m_texts.empty())
        return;
    TextChunk &chunk = m_texts.back();
    constexpr quintptr page = 4096;
    const auto start = reinterpret_cast<quintptr>(chunk.bytes.get());
    const quintptr from = (start + static_cast<quintptr>(chunk.used) + page - 1) & ~(page - 1);
    const quintptr to = (start + static_cast<quintptr>(chunk.size)) & ~(page - 1);
    if (to <= from)
        return;
    if (madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) != 0)
        return;
    const auto keep = static_cast<qsizetype>(from - start);
    m_textBytes -= chunk.size - keep;
    chunk.size = keep;
}

void TRecordDataList::releaseRecord(char *record)
{
    m_client.ReleaseRecordContent(record);
}

void TRecordDataList::Clear()
{
    const bool release = m_client.RecordsMayHoldContent();
    if (release)
        for (size_t i = localCount(); i > 0; --i)
            releaseRecord(localRecord(i - 1));
    // A prepared slot may hold a half-built record's BLOB list.
    if (release && m_prepared && !m_blocks.empty()) {
        BlockHeader *block = m_blocks.back();
        if (block->Used < block->Capacity)
            releaseRecord(slotOf(block, block->Used, m_slotSize));
    }
    m_prepared = false;
    m_records.clear();
    m_records.shrink_to_fit();
    m_inSlotOrder = true;
    m_slotOrderCount = 0;
    m_blockStarts.clear();
    m_lastBlock = 0;
    m_filtered.clear();
    freeBlocks();
    m_texts.clear();
    m_textBytes = 0;
    m_nextTextChunk = FirstTextChunkSize;
    m_base = 0;
    m_filteredBase = 0;
}

void TRecordDataList::freeBlocks()
{
    m_populatedBlock = nullptr;
    while (!m_blocks.empty()) {
        // Kept for the next store to fill (up to a limit), else back to the heap.
        RetainedMemory::Give(m_blocks.back(), static_cast<size_t>(m_blocks.back()->Bytes));
        m_blocks.pop_back();
        --s_liveBlocks;
    }
}

void TextChunkDeleter::operator()(char *p) const
{
    RetainedMemory::Give(p, allocated);
}

const char *TRecordDataList::HoldText(const char *text, qsizetype length)
{
    const qsizetype need = length + 1;
    auto newChunk = [this](qsizetype size) {
        TextChunk chunk;
        chunk.size = size;
        // A chunk a closed store left is taken first: its pages are written already, fresh ones
        // cost their first write again.
        size_t allocated = 0;
        void *memory = nullptr;
        if (size >= PrefaultedTextChunkSize)
            memory = RetainedMemory::Take(
                static_cast<size_t>(size), static_cast<size_t>(size), allocated);
        if (!memory) {
            allocated = static_cast<size_t>(size);
            memory = std::malloc(allocated);
            if (!memory)
                throw std::bad_alloc();
            if (size >= PrefaultedTextChunkSize)
                PrefaultForWriting(memory, allocated);
        }
        chunk.bytes = std::unique_ptr<char, TextChunkDeleter>(
            static_cast<char *>(memory), TextChunkDeleter { allocated });
        chunk.size = static_cast<qsizetype>(allocated);
        m_textBytes += chunk.size;
        return chunk;
    };
    auto place = [&](TextChunk &chunk) {
        char *at = chunk.bytes.get() + chunk.used;
        if (length > 0)
            std::memcpy(at, text, static_cast<size_t>(length));
        at[length] = '\0';
        chunk.used += need;
        return at;
    };
    if (need > FirstTextChunkSize / 4) {
        // A large text gets a chunk of its own; the chunk being filled stays the last one.
        m_texts.insert(m_texts.empty() ? m_texts.end() : m_texts.end() - 1, newChunk(need));
        return place(m_texts.size() == 1 ? m_texts.back() : m_texts[m_texts.size() - 2]);
    }
    if (m_texts.empty() || m_texts.back().size - m_texts.back().used < need) {
        m_texts.push_back(newChunk(m_nextTextChunk));
        m_nextTextChunk = std::min(LargestTextChunkSize, m_nextTextChunk * 2);
    }
    return place(m_texts.back());
}

qint64 TRecordDataList::BytesHeld() const
{
    qint64 bytes = m_textBytes;
    for (const BlockHeader *block : m_blocks)
        bytes += block->Bytes;
    bytes += static_cast<qint64>(m_records.capacity() + m_filtered.capacity()) * sizeof(char *);
    return bytes;
}

int TRecordDataList::blockOf(const char *record) const
{
    const auto at = reinterpret_cast<quintptr>(record);
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const auto start = reinterpret_cast<quintptr>(m_blocks[b]) + BlockHeaderSize;
        const auto end = start + static_cast<quintptr>(m_blocks[b]->Used) * m_slotSize;
        if (at >= start && at < end && (at - start) % static_cast<quintptr>(m_slotSize) == 0)
            return static_cast<int>(b);
    }
    return -1;
}

QString TRecordDataList::Check() const
{
    if (m_base < 0 || m_filteredBase < 0 || m_filteredBase > m_base)
        return QStringLiteral("window bases %1 and %2").arg(m_base).arg(m_filteredBase);
    if (m_slotSize < static_cast<int>(sizeof(TRecordHeader))
        || m_slotSize % static_cast<int>(alignof(TRecordHeader)) != 0)
        return QStringLiteral("slot size %1").arg(m_slotSize);
    qint64 used = 0;
    for (const BlockHeader *block : m_blocks) {
        if (block->Used < 0 || block->Used > block->Capacity)
            return QStringLiteral("block uses %1 of %2 slots")
                .arg(block->Used)
                .arg(block->Capacity);
        if (block->Bytes != static_cast<qint64>(block->Capacity) * m_slotSize + BlockHeaderSize)
            return QStringLiteral("block of %1 slots holds %2 bytes")
                .arg(block->Capacity)
                .arg(block->Bytes);
        used += block->Used;
    }
    if (static_cast<qint64>(localCount()) > used)
        return QStringLiteral("%1 records in %2 used slots").arg(localCount()).arg(used);
    if (m_inSlotOrder && m_blockStarts.size() != m_blocks.size())
        return QStringLiteral("%1 block starts for %2 blocks")
            .arg(m_blockStarts.size())
            .arg(m_blocks.size());
    QSet<const char *> full;
    for (size_t i = 0; i < localCount(); ++i) {
        const char *record = localRecord(i);
        if (blockOf(record) < 0)
            return QStringLiteral("record %1 is not a used slot").arg(i + m_base);
        if (full.contains(record))
            return QStringLiteral("record %1 is listed twice").arg(i + m_base);
        full.insert(record);
    }
    QSet<const char *> filtered;
    for (size_t i = 0; i < m_filtered.size(); ++i) {
        const char *record = m_filtered[i];
        if (!full.contains(record))
            return QStringLiteral("filtered record %1 is not in the full list").arg(i);
        if (filtered.contains(record))
            return QStringLiteral("filtered record %1 is listed twice").arg(i);
        filtered.insert(record);
    }
    qint64 textBytes = 0;
    for (const TextChunk &chunk : m_texts) {
        if (chunk.used < 0 || chunk.used > chunk.size || !chunk.bytes)
            return QStringLiteral("text chunk uses %1 of %2 bytes").arg(chunk.used).arg(chunk.size);
        textBytes += chunk.size;
    }
    if (textBytes != m_textBytes)
        return QStringLiteral("text chunks hold %1 bytes, %2 counted")
            .arg(textBytes)
            .arg(m_textBytes);
    return QString();
}

} // namespace qd
