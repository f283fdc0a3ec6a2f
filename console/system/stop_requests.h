// The signals by which a user or the system asks a run to stop: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT. Once they are caught, one that arrives is only noted; the run notices it at its next
// check (between records, between passes, or in a system call it interrupted) and ends there,
// so that what it wrote can be put aside first.
#pragma once

#include <string>

namespace kjconv {

// Thrown where the run notices a stop signal; only main catches it.
struct StopSignalReceived {
  int signal;
};

// Installs the handlers. The note they leave is the program's one piece of global state: a
// signal handler can reach nothing else.
void catchStopSignals();

// Whether a stop signal has arrived.
bool stopSignalReceived();

// Throws StopSignalReceived when a stop signal has arrived.
void stopIfSignalled();

// Waits until the descriptor `fd` can be read (or written, `forWriting`) without blocking and
// returns true; returns false, at once or as soon as it arrives, when a stop signal has arrived.
// A signal that arrives between the check and the wait ends the wait too: none is lost there.
bool waitUntilReady(int fd, bool forWriting);

// "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", or "signal N".
std::string stopSignalName(int signal);

}  // namespace kjconv
