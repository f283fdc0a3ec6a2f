// What the Windows parts of the other platform interfaces need of the stop requests: the request
// a console control event makes, and system calls that a stop request cancels.
#pragma once

#include "console/system/stop_requests.h"

namespace kjconv {

// The request the console control event makes: Ctrl-C ("Ctrl-C", 130, as SIGINT on POSIX
// systems), Ctrl-Break ("Ctrl-Break", 149, as the C runtime's SIGBREAK), the console closed
// ("console closed", 129, as SIGHUP), the user logging off ("logoff", 143) and the system shutting
// down ("shutdown", 143, both as SIGTERM); another event as "console event N", 128 + 64 + N.
StopRequest stopRequestFor(unsigned long event);

// Makes `call` (a system call returning false on failure) until it succeeds or fails otherwise
// than by being cancelled: a stop request cancels the call the program waits in, and is thrown
// here; a cancel without one is made again. Returns whether the call succeeded.
template <class Call>
bool unlessStopped(Call call);

// Whether the last failed call was cancelled (ERROR_OPERATION_ABORTED).
bool lastCallCancelled();

template <class Call>
bool unlessStopped(Call call) {
  for (;;) {
    if (call()) {
      return true;
    }
    if (!lastCallCancelled()) {
      return false;
    }
    stopIfRequested();
  }
}

}  // namespace kjconv
