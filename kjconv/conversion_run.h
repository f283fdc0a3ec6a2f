// The whole conversion as the user meets it: the database question, the report on the old
// files, the confirmation, the phases in their fixed order and the elapsed time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/files/files.h"
#include "console/screen/console.h"
#include "console/system/clock.h"
#include "kjconv/run_report.h"

namespace kjconv {

// Exit statuses of the run.
inline constexpr int kExitCompleted = 0;       // converted, or the confirmation was not "Y"
inline constexpr int kExitIncomplete = 1;      // ended without a complete conversion
inline constexpr int kExitWrongArguments = 2;  // the command line is wrong, or names no database
inline constexpr int kExitPlatformError = 255;

// Answers to the questions given on the command line; a question without one is asked.
struct RunOptions {
  // The reply to the first question, taken as it stands; when it names no database the run
  // ends without asking anything.
  std::optional<std::string> databaseName;
  bool confirmed = false;  // "Y" to the confirmation
};

// Runs the conversion and returns its exit status; what the user is told beside the
// transcript goes into `report`. A PlatformError and a StopRequest pass through; after
// the confirmation `report` then tells what became of the run's files and why it ended.
int conversionRun(Console& console, FileSystem& fileSystem, Clock& clock, RunReport& report,
                  const RunOptions& options = {});

// The same for callers that need no report.
inline int conversionRun(Console& console, FileSystem& fileSystem, Clock& clock) {
  RunReport report;
  return conversionRun(console, fileSystem, clock, report);
}

struct ElapsedTime {
  int16_t hours;
  int16_t minutes;
  int16_t seconds;
};

// The time between two clock readings in seconds since midnight; a run across midnight has
// an end reading below its start.
ElapsedTime elapsedTime(float startTime, float endTime);

}  // namespace kjconv
