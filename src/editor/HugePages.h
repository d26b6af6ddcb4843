#pragma once

#include <QtGlobal>

namespace qd {

// Asks the kernel to back the whole 2 MB pages inside a large buffer, before it is first
// written, with huge pages where it can: filling hundreds of megabytes then costs a few hundred
// page faults instead of tens of thousands. A hint only; nothing changes where it is not taken.
void AdviseHugePages(void *data, qint64 bytes);

// Size of a huge page: buffers from this size on gain from the hint.
constexpr qint64 HugePageBytes = qint64(2) << 20;

} // namespace qd
