#include "MemoryPrefault.h"

#include <cstdint>

#include <sys/mman.h>

namespace qd {

void PrefaultForWriting(void *memory, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // The call takes whole pages: the range grows to the pages it touches.
    constexpr std::uintptr_t page = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(memory) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(memory) + bytes;
    if (bytes > 0)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace qd
