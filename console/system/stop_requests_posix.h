// What the POSIX parts of the other platform interfaces need of the stop requests: the request a
// stop signal makes, and waiting for a descriptor without losing a signal.
#pragma once

#include "console/system/stop_requests.h"

namespace kjconv {

// The request the signal makes: named "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT" or "signal N",
// with the exit status 128 + its number.
StopRequest stopRequestFor(int signal);

// Waits until the descriptor `fd` can be read (or written, `forWriting`) without blocking and
// returns true; returns false, at once or as soon as it arrives, when a stop request has arrived.
// A signal that arrives between the check and the wait ends the wait too: none is lost there.
bool waitUntilReady(int fd, bool forWriting);

}  // namespace kjconv
