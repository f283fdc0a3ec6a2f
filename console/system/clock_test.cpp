#include "console/system/clock.h"

#include <gtest/gtest.h>

namespace kjconv {
namespace {

TEST(SystemClockTest, TheCalendarReadingAgreesWithTheTimeOfDay) {
  SystemClock clock;
  const float timeOfDay = clock.secondsSinceMidnight();
  const CalendarTime now = clock.calendarTime();
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  // The calendar is read just after the time of day, to the whole second; across midnight the
  // time of day starts again from 0.
  double ahead = now.hour * 3600 + now.minute * 60 + now.second - timeOfDay;
  if (ahead < -43200) {
    ahead += 86400;
  }
  EXPECT_GT(ahead, -1.0);
  EXPECT_LT(ahead, 2.0);
}

}  // namespace
}  // namespace kjconv
