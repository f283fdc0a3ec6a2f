// The time of day, for the elapsed conversion time, and the date and time, for the log.
#pragma once

namespace kjconv {

// A date and a time of day in the local time zone.
struct CalendarTime {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
  int hour;
  int minute;
  int second;

  bool operator==(const CalendarTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since midnight with hundredths, 0 <= value < 86400.
  virtual float secondsSinceMidnight() = 0;
  virtual CalendarTime calendarTime() = 0;
};

// A reading of the local date and time, to the hundredth of a second.
struct LocalTime {
  CalendarTime calendar;
  int hundredths;  // 0 to 99
};

// The clock of the system the program runs on.
class SystemClock : public Clock {
 public:
  float secondsSinceMidnight() override;
  CalendarTime calendarTime() override;

 private:
  // The platform part: the local date and time now.
  static LocalTime now();
};

}  // namespace kjconv
