#pragma once

#include <cstddef>

namespace qd {

// Makes the pages of bytes at memory present and writable in one call, before a pass writes
// them in order: cheaper than a page fault every 4 KB as the pass reaches them. Only a hint: the
// content is unchanged, and a kernel without the call leaves the faults as they were.
void PrefaultForWriting(void *memory, size_t bytes);

} // namespace qd
