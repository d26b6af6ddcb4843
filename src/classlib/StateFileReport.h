#pragma once

#include "Exception.h"

#include <QString>

#include <functional>

namespace qd {

// Problems with the program's own files (a damaged or oversized settings file) are told to the
// user once per file and run, however many readers open the file. The program installs a
// reporter that shows the message; without one it goes to the log.
using StateFileReporter = std::function<void(const QString &message)>;
void SetStateFileReporter(StateFileReporter reporter);

// Hands message to the reporter unless a message about fileName was already reported in this
// run. Returns whether it was reported now.
bool ReportStateFileOnce(const QString &fileName, const QString &message);

// A write refused because of a fault of one of the program's own files that was told to the user
// when the file was read: the program's own saves of its state pass over it, so the user hears
// of the fault once and not again for every save.
class EStateFileRefused : public Exception {
public:
    using Exception::Exception;
};

// Copies a damaged file aside, beside itself as "<name>.damaged" (or "<name>.damaged.2", ... when
// an earlier copy is there), once per run: later calls for the same file do nothing. Returns
// the copy's name, or an empty string when it was copied before. Raises Exception when the copy
// cannot be made, so that the caller does not overwrite the only copy.
QString CopyDamagedFileAside(const QString &fileName);

} // namespace qd
