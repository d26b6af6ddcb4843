/*
 * On Linux, asks the kernel for transparent huge pages over the whole huge pages inside a memory
 * block; elsewhere, does nothing.
 */
#include "editor/HugePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qd {

void AdviseHugePages(void *data, qint64 bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr Huge = quintptr(HugePageBytes);
    // Start rounds up and end rounds down to huge-page boundaries, so a block spanning no whole
    // huge page is skipped.
    const quintptr from = (quintptr(data) + Huge - 1) & ~(Huge - 1);
    const quintptr to = (quintptr(data) + quintptr(bytes)) & ~(Huge - 1);
    if (bytes > 0 && to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace qd
