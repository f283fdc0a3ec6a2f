// A clock that gives the readings a test sets, in order; the last one repeats. Its date and
// time is kFixedCalendarTime unless a test sets another.
#pragma once

#include <deque>

#include "console/system/clock.h"

namespace kjconv {

inline constexpr CalendarTime kFixedCalendarTime{2024, 3, 9, 14, 5, 7};

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::deque<float> readings = {0.0f}) : readings_(std::move(readings)) {}

  float secondsSinceMidnight() override {
    const float reading = readings_.front();
    if (readings_.size() > 1) {
      readings_.pop_front();
    }
    return reading;
  }

  CalendarTime calendarTime() override { return calendar; }

  CalendarTime calendar = kFixedCalendarTime;

 private:
  std::deque<float> readings_;
};

}  // namespace kjconv
