// The clock on Windows: the local time to the millisecond.
#include <windows.h>

#include "console/system/clock.h"

namespace kjconv {

LocalTime SystemClock::now() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return {{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond},
          local.wMilliseconds / 10};
}

}  // namespace kjconv
