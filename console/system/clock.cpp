#include "console/system/clock.h"

#include <sys/time.h>

#include <ctime>

namespace kjconv {

float SystemClock::secondsSinceMidnight() {
  timeval now;
  gettimeofday(&now, nullptr);
  tm local;
  localtime_r(&now.tv_sec, &local);
  const long hundredths = now.tv_usec / 10000;
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
         static_cast<float>(hundredths) / 100.0f;
}

CalendarTime SystemClock::calendarTime() {
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace kjconv
