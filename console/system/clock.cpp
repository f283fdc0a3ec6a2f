/*
 * Each call takes its own reading from now(), so two calls in a row may straddle a second or
 * midnight.
 */
#include "console/system/clock.h"

namespace kjconv {

float SystemClock::secondsSinceMidnight() {
  const LocalTime time = now();
  const CalendarTime& at = time.calendar;
  return static_cast<float>(at.hour * 3600 + at.minute * 60 + at.second) +
         static_cast<float>(time.hundredths) / 100.0f;
}

CalendarTime SystemClock::calendarTime() {
  return now().calendar;
}

}  // namespace kjconv
