// The time of day, for the elapsed conversion time.
#pragma once

namespace kjconv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since midnight with hundredths, 0 <= value < 86400.
  virtual float secondsSinceMidnight() = 0;
};

class SystemClock : public Clock {
 public:
  float secondsSinceMidnight() override;
};

}  // namespace kjconv
