#include "kjconv/conversion_run.h"

#include <cmath>
#include <optional>
#include <string>

#include "collapse/collapse_passes.h"
#include "console/number_format.h"
#include "console/platform_error.h"
#include "console/question.h"
#include "console/replacement.h"
#include "console/stop_signals.h"
#include "console/text.h"
#include "index/alphabetical_index.h"
#include "kjconv/run_state.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

// Asks for the database until its ".DA1" file exists and is not empty; an empty one is
// removed. Returns false at the end of the input.
bool openOldPersonFile(RunState& run) {
  for (;;) {
    std::optional<std::string> name =
        askQuestion(run.console, "Input path and name of .DA1 file (no extension) ");
    if (!name) {
      return false;
    }
    if (!name->empty()) {
      if (std::optional<std::string> path = run.fileSystem.findFile(*name + ".DA1")) {
        std::unique_ptr<File> file =
            run.fileSystem.openForReading(*path, old_layout::kReadableLength);
        if (file->length() != 0) {
          if (!file->tryLock()) {
            throw PlatformError("Another kjconv run is converting this database", *path);
          }
          run.databaseName = *name;
          run.oldPersonFile = std::move(file);
          return true;
        }
        run.fileSystem.removeIfStillEmpty(*path, *file);
      }
    }
    run.console.endLine();
    run.console.printLine("File does not exist or incorrect path.  Try again!");
  }
}

// The name text file as it is now; a missing one reads as empty until the conversion starts.
void openNameTextFile(RunState& run) {
  if (std::optional<std::string> path = run.fileSystem.findFile(run.databaseName + ".DA4")) {
    run.nameText = loadNameTextFile(*run.fileSystem.openForReading(*path, kReachableNameBytes));
  } else {
    run.nameFileMissing = true;
  }
}

// A missing name text file is created empty once the user has confirmed, as the new product
// expects one beside the new person file; it is never truncated.
void createMissingNameTextFile(RunState& run, RunReport& report) {
  const std::string name = run.databaseName + ".DA4";
  report.notes.push_back("warning: " + name +
                         " was not found: every name is empty and the alphabetical order is "
                         "built without names");
  if (const std::unique_ptr<File> file = run.fileSystem.createNew(name)) {
    file->sync();
  }
}

// The new person file's name: an earlier file's, in its case of letters, or NAME.kjq.
std::string newPersonFileName(RunState& run) {
  const std::string name = run.databaseName + ".kjq";
  return run.fileSystem.findFile(name).value_or(name);
}

// Tells the report where the files went, however the conversion ends: what a run that stops
// has written is put beside the result, unless the result took its place; once it has, an
// earlier result it replaced is named, also when an error follows the rename.
class ResultGuard {
 public:
  ResultGuard(Replacement& result, RunReport& report) : result_(result), report_(report) {}
  ~ResultGuard() {
    setAside();
    if (const std::optional<std::string>& kept = result_.keptEarlier();
        kept && !report_.partialRecords) {
      report_.notes.push_back("the earlier " + result_.target() + " is kept as " + *kept);
    }
  }
  void setAside() {
    if (result_.pending()) {
      report_.partialRecords = result_.setAside(result_.target() + ".partial");
    }
  }

 private:
  Replacement& result_;
  RunReport& report_;
};

std::string collapseStopReason(CollapseStop stop) {
  if (stop == CollapseStop::TooManyRepairs) {
    return "more collapse repairs than the new person file has room for";
  }
  return "a pedigree collapse could not be repaired (the advice above to contact Orvanel "
         "concerns the old product KJ)";
}

void printElapsedTime(Console& console, const ElapsedTime& elapsed) {
  console.print("Elapsed conversion time: ");
  console.print(formatMasked("##", elapsed.hours));
  console.print(":");
  console.print(formatMasked("##", elapsed.minutes));
  console.print(":");
  console.print(formatMasked("##", elapsed.seconds));
  console.endLine();
}

// The conversion after the user's "Y": the phases write the new person file under a
// temporary name, which takes the place of NAME.kjq only when it is complete.
int convertConfirmed(RunState& run, RunReport& report) {
  Console& console = run.console;
  if (run.nameFileMissing) {
    createMissingNameTextFile(run, report);
  }
  Replacement result(run.fileSystem, newPersonFileName(run));
  report.resultName = result.target();
  ResultGuard guard(result, report);
  run.newPersonFile = &result.file();

  const float startTime = run.clock.secondsSinceMidnight();
  console.endLine();
  run.nextRecordNumber = 1;
  convertAllRecords(run);

  console.endLine();
  console.print("Database copied; total records: ");
  console.print(freeFormat(run.nextRecordNumber - 1));
  console.endLine();

  if (const CollapseStop stop = runCollapsePasses(run); stop != CollapseStop::None) {
    guard.setAside();
    report.notes.push_back(incompleteLine(report, collapseStopReason(stop)));
    return kExitIncomplete;
  }

  console.endLine();
  console.printLine("Preparing index.  Please wait . . .");
  run.indexTables = fillIndexTables(*run.newPersonFile, run.nextRecordNumber - 1);
  buildAlphabeticalIndex(*run.newPersonFile, run.indexTables, run.nameText, console);
  // The result takes its place, synced, before it is announced as ready.
  stopIfSignalled();
  result.commit();
  run.newPersonFile = nullptr;
  console.endLine();

  console.print("Conversion completed; ");
  console.print(upperCase(run.databaseName));
  console.printLine(".KJQ now ready for use with KJQ.");
  const float endTime = run.clock.secondsSinceMidnight();
  printElapsedTime(console, elapsedTime(startTime, endTime));
  return kExitCompleted;
}

int convert(RunState& run, RunReport& report) {
  Console& console = run.console;
  console.clearScreen();
  if (!openOldPersonFile(run)) {
    return kExitIncomplete;
  }
  openNameTextFile(run);

  const long lastRecord = countPersonRecords(*run.oldPersonFile);
  if (lastRecord < old_layout::kFirstPersonRecord || lastRecord > old_layout::kLargestFile) {
    console.endLine();
    console.printLine(lastRecord < old_layout::kFirstPersonRecord
                          ? "The .DA1 file holds no person records; nothing to convert"
                          : "The .DA1 file holds more than 32767 records; it cannot be converted");
    return kExitIncomplete;
  }
  run.lastRecord = static_cast<int16_t>(lastRecord);
  run.deletedMark.assign(static_cast<size_t>(lastRecord) + 1, 0);
  run.links = createLinkTables(linkTableLength(run.lastRecord));

  console.endLine();
  OldRecordBytes headerBytes;
  readRecord(*run.oldPersonFile, 1, headerBytes);
  const OldHeader header = decodeOldHeader(headerBytes);
  const int16_t effectiveVersion = interpretHeader(header, console);

  console.endLine();
  console.printLine("Searching for deleted records . . .");
  console.endLine();
  walkDeletedChain(*run.oldPersonFile, header, effectiveVersion, run.lastRecord, run.deletedMark,
                   console);

  const std::optional<std::string> reply =
      askQuestion(console, "Ready to convert data.  Press Y to continue; anything else to cancel");
  if (!reply) {
    return kExitIncomplete;
  }
  if (upperCase(*reply) != "Y") {
    return kExitCompleted;
  }
  return convertConfirmed(run, report);
}

}  // namespace

ElapsedTime elapsedTime(float startTime, float endTime) {
  if (endTime < startTime) {
    endTime += 86400.0f;
  }
  float seconds = endTime - startTime;
  const float hours = std::floor(seconds / 3600.0f);
  seconds -= 3600.0f * hours;
  const float minutes = std::floor(seconds / 60.0f);
  seconds -= 60.0f * minutes;
  return ElapsedTime{static_cast<int16_t>(hours), static_cast<int16_t>(minutes),
                     static_cast<int16_t>(std::floor(seconds))};
}

int conversionRun(Console& console, FileSystem& fileSystem, Clock& clock, RunReport& report) {
  RunState run(console, fileSystem, clock);
  const int status = convert(run, report);
  // Input that ended at a question leaves the cursor after its "? ": end that line.
  if (console.cursorColumn() != 1) {
    console.endLine();
  }
  console.flush();
  return status;
}

}  // namespace kjconv
