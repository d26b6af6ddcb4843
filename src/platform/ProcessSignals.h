#pragma once

namespace qd {

// Signals whose default action would end the program without a word where a failed call can be
// told instead. Called once, first thing at start.
//
// SIGXFSZ: a write past the file size limit (ulimit -f) would kill the process; ignored, the
// write fails with EFBIG and is told as a full disk is, the old file kept.
void IgnoreFatalFileSignals();

} // namespace qd
