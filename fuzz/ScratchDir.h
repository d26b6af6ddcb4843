#pragma once

// The folder targets write their per-input files to: in memory (/dev/shm) where the system has
// it, so that a write and its sync to disk cost no more than a copy and the fuzzer keeps its
// pace; the system's temporary folder otherwise. Made once per run, removed at its end.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qd::fuzz {

inline QTemporaryDir &ScratchDir()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/qdfuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/qdfuzz-XXXXXX"));
    return dir;
}

} // namespace qd::fuzz
