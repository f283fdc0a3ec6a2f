// A clock that gives the readings a test sets, in order; the last one repeats.
#pragma once

#include <deque>

#include "console/clock.h"

namespace kjconv {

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

 private:
  std::deque<float> readings_;
};

}  // namespace kjconv
