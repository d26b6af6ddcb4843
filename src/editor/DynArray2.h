#pragma once

#include <QtGlobal>

#include <vector>

namespace qd {

// A growable array of fixed-size records kept in equal blocks of 32768 bytes, so that growing
// never moves a record that exists: the address of a record stays valid until the array is
// shrunk below it or destroyed. Record i lives in block i / RecordsPerBlock() at byte
// (i % RecordsPerBlock()) * Stride(); the stride is the item size rounded up to a multiple of 16.
//
// Room for many records asked for at once (SetCapacity or SetCount by SlabBlocks blocks or more,
// as a loaded text does) comes as one slab of consecutive blocks, backed by huge pages where the
// system has them: a text of millions of paragraphs then costs a few hundred page faults for its
// records instead of tens of thousands. Blocks of a slab that the array gives up stay in the
// slab, ready for the next growth, until the array gives up all of them.
class TDynArray2 {
public:
    static constexpr int BlockBytes = 32768;
    // Blocks added at once from which they come as one slab (2 MB).
    static constexpr int SlabBlocks = 64;

    // itemSize: bytes of one record, 1 .. BlockBytes.
    explicit TDynArray2(int itemSize);
    virtual ~TDynArray2();
    TDynArray2(const TDynArray2 &) = delete;
    TDynArray2 &operator=(const TDynArray2 &) = delete;

    int ItemSize() const { return m_itemSize; }
    int Stride() const { return m_stride; }
    int RecordsPerBlock() const { return m_perBlock; }
    qint64 Count() const { return m_count; }
    qint64 Capacity() const { return m_capacity; }
    int BlockCount() const { return int(m_blocks.size()); }
    // Slabs held (for tests of the growth in one step).
    int SlabCount() const { return int(m_slabs.size()); }

    // The address of record index; ERangeError "List index out of bounds" outside 0 .. Count() - 1.
    void *ItemAddress(qint64 index) const;
    // Copy ItemSize() bytes out of or into record index (same range check).
    void Get(qint64 index, void *record) const;
    void Put(qint64 index, const void *record);
    // Appends a copy of record and returns its index.
    qint64 Add(const void *record);
    // Count becomes n (0 for a negative n), the capacity growing first when needed. Lowering the
    // count keeps the blocks.
    void SetCount(qint64 n);
    // Keeps (n - 1) / RecordsPerBlock() + 1 blocks: surplus blocks are freed, missing ones added
    // (not cleared). EOutOfMemory when a block cannot be had; the array is then unchanged.
    void SetCapacity(qint64 n);

    // Hands the addresses of records from .. to - 1 (within the count) to visit in order, with
    // no division per record.
    template <typename Visit> void VisitAddresses(qint64 from, qint64 to, const Visit &visit) const
    {
        if (from >= to)
            return;
        size_t block = size_t(from / m_perBlock);
        qint64 inBlock = from % m_perBlock;
        char *at = m_blocks[block] + inBlock * m_stride;
        for (qint64 i = from;;) {
            visit(static_cast<void *>(at));
            if (++i >= to)
                return;
            if (++inBlock == m_perBlock) {
                inBlock = 0;
                at = m_blocks[++block];
            } else {
                at += m_stride;
            }
        }
    }

    // Block b (0 <= b < BlockCount(), unchecked): for a container that finds its records with
    // its own arithmetic on a record size known when it is compiled.
    char *Block(qint64 b) const { return m_blocks[size_t(b)]; }

    // Throws std::logic_error when count, capacity and blocks disagree.
    void Check() const;

private:
    char *slot(qint64 index) const
    {
        return m_blocks[size_t(index / m_perBlock)] + (index % m_perBlock) * m_stride;
    }

    // Blocks first .. first + blocks - 1 of m_blocks lie in one allocation at base; those of
    // them not in m_blocks (past its end) wait there for the next growth.
    struct Slab {
        char *base;
        size_t first;
        size_t blocks;
    };
    // Adds blocks until there are needed, from the last slab's spare room first.
    void addBlocks(size_t needed);
    // Gives up blocks from the end until there are needed.
    void dropBlocks(size_t needed);

    int m_itemSize;
    int m_stride;
    int m_perBlock;
    std::vector<char *> m_blocks;
    std::vector<Slab> m_slabs; // in order of first
    qint64 m_count = 0;
    qint64 m_capacity = 0;
};

} // namespace qd
