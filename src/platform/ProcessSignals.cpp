/*
 * Ignores SIGXFSZ through sigaction so an oversized write fails rather than killing the process.
 */
#include "platform/ProcessSignals.h"

#include <csignal>

namespace qd {

void IgnoreFatalFileSignals()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace qd
