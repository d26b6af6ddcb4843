#include "RetainedMemory.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace qd::RetainedMemory {

namespace {

struct Piece {
    void *memory;
    // When it was given: the oldest piece goes first when a newer one needs the room.
    quint64 given;
};

struct Kept {
    std::mutex lock;
    std::multimap<size_t, Piece> pieces; // by size
    size_t bytes = 0;
    quint64 gifts = 0;
};

Kept &kept()
{
    // Never destroyed: a store closed by another static object's destructor may still give its
    // blocks back at exit. Destroying the map at exit would also drop the only pointers to the
    // pieces it holds, so they would be lost instead of kept until the process ends.
    static Kept *const instance = new Kept;
    return *instance;
}

} // namespace

void *Take(size_t least, size_t bytes, size_t &size)
{
    Kept &k = kept();
    std::lock_guard guard(k.lock);
    // The largest piece of at most an eighth more than asked for.
    auto it = k.pieces.upper_bound(bytes + bytes / 8);
    if (it == k.pieces.begin())
        return nullptr;
    --it;
    if (it->first < least)
        return nullptr;
    size = it->first;
    void *memory = it->second.memory;
    k.bytes -= it->first;
    k.pieces.erase(it);
    return memory;
}

void Give(void *memory, size_t size)
{
    if (!memory)
        return;
    if (size < SmallestPiece || size > RetainedLimit) {
        std::free(memory);
        return;
    }
    // The pieces given last are those the next owner of the same size asks for (a query run
    // again fills blocks of the sizes its last run freed): they displace the oldest ones. Kept
    // first come, first served, pieces that no request fits would stay for good and fill the
    // room, and every later owner would then fill fresh memory.
    std::vector<void *> dropped;
    {
        Kept &k = kept();
        std::lock_guard guard(k.lock);
        while (k.bytes + size > RetainedLimit) {
            const auto oldest = std::min_element(k.pieces.begin(), k.pieces.end(),
                [](const auto &a, const auto &b) { return a.second.given < b.second.given; });
            dropped.push_back(oldest->second.memory);
            k.bytes -= oldest->first;
            k.pieces.erase(oldest);
        }
        k.pieces.emplace(size, Piece { memory, ++k.gifts });
        k.bytes += size;
    }
    for (void *piece : dropped)
        std::free(piece);
}

size_t KeptBytes()
{
    Kept &k = kept();
    std::lock_guard guard(k.lock);
    return k.bytes;
}

void Release()
{
    Kept &k = kept();
    std::lock_guard guard(k.lock);
    for (const auto &[size, piece] : k.pieces)
        std::free(piece.memory);
    k.pieces.clear();
    k.bytes = 0;
}

} // namespace qd::RetainedMemory
