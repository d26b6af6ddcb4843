#pragma once

#include <QString>

#include <functional>

namespace qd {

// Tests put a slow or failing disk in here: when set, an atomic file's Sync and Commit call it in
// place of fsync on the new contents (on whatever thread commits) and take its result, 0 or an
// errno value.
std::function<int(int fd)> &AtomicFileSyncHook();
// Tests stop or kill a writer here: when set, an atomic file's Commit calls it with the finished
// temporary and the target just before the one replaces the other.
std::function<void(const QString &temporary, const QString &target)> &AtomicFileRenameHook();

} // namespace qd
