#pragma once

#include <functional>

namespace qd {

// Tests put a slow or failing disk in here: when set, an atomic file's Sync and Commit call it in
// place of fsync on the new contents (on whatever thread commits) and take its result, 0 or an
// errno value.
std::function<int(int fd)> &AtomicFileSyncHook();

} // namespace qd
