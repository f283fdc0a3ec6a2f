// The clock on POSIX systems: the time of day in microseconds, in the local time zone.
#include <sys/time.h>

#include <ctime>

#include "console/system/clock.h"

namespace kjconv {

LocalTime SystemClock::now() {
  timeval now;
  gettimeofday(&now, nullptr);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec},
          static_cast<int>(now.tv_usec / 10000)};
}

}  // namespace kjconv
