/*
 * Implements the block store of DynArray2.h. The constructor fixes the stride and records per
 * block, and SetCount and SetCapacity turn a record count into a block count. addBlocks and
 * dropBlocks grow and shrink m_blocks at its end, while m_slabs tracks runs of blocks that share
 * one huge-page-aligned allocation. A failed growth rolls the blocks back and reports
 * EOutOfMemory.
 */
#include "editor/DynArray2.h"

#include "classlib/ListErrors.h"
#include "editor/HugePages.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace qd {

// Example: item size 40 gives stride 48 and 682 records per block (32768 / 48); item sizes are
// clamped to 1 .. BlockBytes first.
TDynArray2::TDynArray2(int itemSize)
    : m_itemSize(qBound(1, itemSize, BlockBytes))
    , m_stride(((m_itemSize - 1) / 16 + 1) * 16)
    , m_perBlock(BlockBytes / m_stride)
{
}

TDynArray2::~TDynArray2()
{
    dropBlocks(0);
}

void *TDynArray2::ItemAddress(qint64 index) const
{
    // Checked against the count, not the capacity, so reserved but uncounted slots are out of
    // range.
    if (index < 0 || index >= m_count)
        throw ERangeError(QStringLiteral("List index out of bounds"));
    return slot(index);
}

void TDynArray2::Get(qint64 index, void *record) const
{
    std::memcpy(record, ItemAddress(index), size_t(m_itemSize));
}

void TDynArray2::Put(qint64 index, const void *record)
{
    std::memcpy(ItemAddress(index), record, size_t(m_itemSize));
}

qint64 TDynArray2::Add(const void *record)
{
    SetCount(m_count + 1);
    std::memcpy(slot(m_count - 1), record, size_t(m_itemSize));
    return m_count - 1;
}

void TDynArray2::SetCount(qint64 n)
{
    if (n < 0)
        n = 0;
    if (n > m_capacity)
        SetCapacity(n);
    m_count = n;
}

void TDynArray2::SetCapacity(qint64 n)
{
    // Blocks for n records, with at least one kept: at 682 per block, n = 683 needs 2 and n = 0
    // needs 1.
    const size_t needed = size_t((qMax<qint64>(n, 1) - 1) / m_perBlock + 1);
    if (needed > m_blocks.size())
        addBlocks(needed);
    else
        dropBlocks(needed);
    m_capacity = qint64(m_blocks.size()) * m_perBlock;
    if (m_count > m_capacity)
        m_count = m_capacity;
}

void TDynArray2::addBlocks(size_t needed)
{
    const size_t have = m_blocks.size();
    try {
        m_blocks.reserve(needed);
        // Spare room of the last slab (blocks given up since) is taken first.
        if (!m_slabs.empty()) {
            const Slab &last = m_slabs.back();
            // Spare room exists only while the block count lies inside the last slab; once it
            // falls to the slab's first block, dropBlocks has freed the slab.
            while (m_blocks.size() < needed && m_blocks.size() >= last.first
                && m_blocks.size() < last.first + last.blocks)
                m_blocks.push_back(last.base + (m_blocks.size() - last.first) * BlockBytes);
        }
        const size_t missing = needed - m_blocks.size();
        // Fewer missing blocks than SlabBlocks are allocated one by one below.
        if (missing >= size_t(SlabBlocks)) {
            const size_t bytes = missing * size_t(BlockBytes);
            // Aligned to a huge page, so the slab's pages can all be huge ones.
            auto *base = static_cast<char *>(
                ::operator new(bytes, std::align_val_t(size_t(HugePageBytes))));
            AdviseHugePages(base, qint64(bytes));
            m_slabs.push_back({ base, m_blocks.size(), missing });
            for (size_t k = 0; k < missing; ++k)
                m_blocks.push_back(base + k * BlockBytes);
        }
        while (m_blocks.size() < needed)
            m_blocks.push_back(
                static_cast<char *>(::operator new(BlockBytes, std::align_val_t(16))));
    } catch (const std::bad_alloc &) {
        // Blocks gained in this call are given back, freeing any slab made for them, so the block
        // count is as before the call.
        dropBlocks(have);
        throw EOutOfMemory();
    }
}

void TDynArray2::dropBlocks(size_t needed)
{
    while (m_blocks.size() > needed) {
        const size_t last = m_blocks.size() - 1;
        const bool inSlab = !m_slabs.empty() && last >= m_slabs.back().first
            && last < m_slabs.back().first + m_slabs.back().blocks;
        // Slab blocks are not freed one by one; the slab goes whole when its first block leaves
        // m_blocks. Each delete passes the alignment its allocation used.
        if (!inSlab)
            ::operator delete(m_blocks.back(), std::align_val_t(16));
        m_blocks.pop_back();
        if (inSlab && m_blocks.size() == m_slabs.back().first) {
            ::operator delete(m_slabs.back().base, std::align_val_t(size_t(HugePageBytes)));
            m_slabs.pop_back();
        }
    }
}

void TDynArray2::Check() const
{
    if (m_capacity != qint64(m_blocks.size()) * m_perBlock)
        throw std::logic_error("TDynArray2 capacity disagrees with its blocks");
    if (m_count < 0 || m_count > m_capacity)
        throw std::logic_error("TDynArray2 count lies outside its capacity");
    if (m_stride % 16 != 0 || m_stride < m_itemSize || m_perBlock * m_stride > BlockBytes)
        throw std::logic_error("TDynArray2 stride is wrong");
    size_t next = 0;
    for (const Slab &slab : m_slabs) {
        if (slab.first < next || slab.first >= m_blocks.size())
            throw std::logic_error("TDynArray2 slabs overlap or hold no block");
        // A slab may reach past m_blocks (its spare room), so only the blocks still held are
        // compared.
        const size_t end = qMin(m_blocks.size(), slab.first + slab.blocks);
        for (size_t b = slab.first; b < end; ++b)
            if (m_blocks[b] != slab.base + (b - slab.first) * BlockBytes)
                throw std::logic_error("TDynArray2 block lies outside its slab");
        next = slab.first + slab.blocks;
    }
}

} // namespace qd
