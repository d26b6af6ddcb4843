#include "RetainedMemory.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace qd::RetainedMemory {

namespace {

struct Kept {
    std::mutex lock;
    std::multimap<size_t, void *> pieces; // by size
    size_t bytes = 0;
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
    void *memory = it->second;
    k.bytes -= it->first;
    k.pieces.erase(it);
    return memory;
}

void Give(void *memory, size_t size)
{
    if (!memory)
        return;
    if (size >= SmallestPiece) {
        Kept &k = kept();
        std::lock_guard guard(k.lock);
        if (k.bytes + size <= RetainedLimit) {
            k.pieces.emplace(size, memory);
            k.bytes += size;
            return;
        }
    }
    std::free(memory);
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
    for (const auto &[size, memory] : k.pieces)
        std::free(memory);
    k.pieces.clear();
    k.bytes = 0;
}

} // namespace qd::RetainedMemory
