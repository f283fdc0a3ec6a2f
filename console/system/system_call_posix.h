// System calls as the POSIX parts make them: a call interrupted by a signal is made again,
// unless the signal asks the run to stop.
#pragma once

#include <cerrno>

#include "console/system/stop_requests.h"

namespace kjconv {

template <class Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
    stopIfRequested();
  }
}

}  // namespace kjconv
