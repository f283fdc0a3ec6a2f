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
#include "kjconv/conversion_log.h"
#include "kjconv/log_header.h"
#include "kjconv/log_summary.h"
#include "kjconv/run_state.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

// Asks for the database until its ".DA1" file exists and is not empty; an empty one is
// removed. Returns false at the end of the input.
bool openOldPersonFile(RunState& run, std::optional<std::string_view> answer) {
  for (;;) {
    std::optional<std::string> name =
        askQuestion(run.console, "Input path and name of .DA1 file (no extension) ", answer);
    answer.reset();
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
    run.nameFilePath = *path;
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

// Keeps the console's transcript in the log while it lives.
class KeptTranscript {
 public:
  KeptTranscript(Console& console, ConversionLog& log) : console_(console) {
    console_.keepTranscript(&log);
  }
  ~KeptTranscript() { console_.keepTranscript(nullptr); }
  KeptTranscript(const KeptTranscript&) = delete;
  KeptTranscript& operator=(const KeptTranscript&) = delete;

 private:
  Console& console_;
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

// Names the earlier file that a new one replaced, if it was kept.
void noteKeptEarlier(RunReport& report, const std::string& target,
                     const std::optional<std::string>& kept) {
  if (kept) {
    report.notes.push_back("the earlier " + target + " is kept as " + *kept);
  }
}

// Puts the log in place, or what could be written of it; names it on standard error.
void closeLog(RunState& run, RunReport& report) {
  try {
    noteKeptEarlier(report, run.log.name(), run.log.close());
  } catch (...) {
    run.log.abandon();
  }
  report.notes.push_back("the conversion log is " + run.log.name());
}

// Ends a run that stops before its result is complete: what it wrote goes beside the result,
// the log gets its summary and the reason, and standard error will say where everything is.
// Nothing here may hide the stop itself, so an error on the way only leaves a file behind.
void endIncomplete(RunState& run, RunReport& report, Replacement& result, const std::string& why) {
  report.partialRecords = result.setAside(result.target() + ".partial");
  const std::string line = incompleteLine(report, why);
  report.notes.push_back(line);
  if (run.log.pending()) {
    try {
      run.console.keepTranscript(nullptr);
      writeSummary(run.log, run.counts, false);
      // The line of standard error, begun with a capital.
      std::string sentence = line;
      sentence[0] = 'T';
      run.log.line(sentence);
    } catch (...) {
    }
    closeLog(run, report);
  }
}

// Ends a run that an error or a signal stops: before the result took its place, as an
// incomplete run; after, it names the earlier result that was kept and puts the log in place
// as far as it got.
void endStopped(RunState& run, RunReport& report, Replacement& result, const std::string& why) {
  if (result.pending()) {
    endIncomplete(run, report, result, why);
    return;
  }
  noteKeptEarlier(report, result.target(), result.keptEarlier());
  if (run.log.pending()) {
    closeLog(run, report);
  }
}

// The phases after the user's "Y", writing the new person file under its temporary name.
int convertDatabase(RunState& run, RunReport& report, Replacement& result) {
  Console& console = run.console;
  File& newPersonFile = result.file();
  newPersonFile.expectLength(static_cast<int64_t>(run.lastRecord - 16) *
                             static_cast<int64_t>(new_layout::kRecordLength));
  const float startTime = run.clock.secondsSinceMidnight();
  console.endLine();
  const ConversionCounts converted =
      convertAllRecords({*run.oldPersonFile, run.lastRecord, run.deletedMark}, run.nameText,
                        newPersonFile, run.links, console, &run.log);
  run.counts.conversion = converted;
  run.recordCount = converted.written;
  console.endLine();
  console.print("Database copied; total records: ");
  console.print(freeFormat(run.recordCount));
  console.endLine();

  const CollapseResult collapse = runCollapsePasses(
      {newPersonFile, run.links, run.nameText, console, run.recordCount, &run.log});
  run.counts.collapse = collapse;
  run.recordCount = collapse.recordCount;
  if (collapse.stop != CollapseStop::None) {
    endIncomplete(run, report, result, collapseStopReason(collapse.stop));
    return kExitIncomplete;
  }
  // The link tables and the deleted marks are not needed again; the index tables take their
  // place.
  run.links = LinkTables{};
  run.deletedMark = std::vector<int16_t>{};

  console.endLine();
  console.printLine("Preparing index.  Please wait . . .");
  run.indexTables = fillIndexTables(newPersonFile, run.recordCount);
  buildAlphabeticalIndex(newPersonFile, run.indexTables, run.nameText, console);
  // The result takes its place, synced, before it is announced as ready.
  stopIfSignalled();
  result.commit();
  console.endLine();

  console.print("Conversion completed; ");
  console.print(upperCase(run.databaseName));
  console.printLine(".KJQ now ready for use with KJQ.");
  const float endTime = run.clock.secondsSinceMidnight();
  printElapsedTime(console, elapsedTime(startTime, endTime));
  noteKeptEarlier(report, result.target(), result.keptEarlier());
  console.keepTranscript(nullptr);
  writeSummary(run.log, run.counts, true);
  closeLog(run, report);
  return kExitCompleted;
}

// The conversion after the user's "Y". The new person file and the log are written under
// temporary names and take their places only when complete; a run that stops keeps what it
// wrote apart, tells why, and lets the error or signal go on to end the program.
int convertConfirmed(RunState& run, RunReport& report) {
  if (run.nameFileMissing) {
    createMissingNameTextFile(run, report);
  }
  Replacement result(run.fileSystem, newPersonFileName(run));
  report.resultName = result.target();
  run.counts.withoutNames = run.nameText.length == 0;
  try {
    run.log.startWith(logHeader(run, result.target()));
    run.log.open(run.fileSystem, result.target() + ".log");
    return convertDatabase(run, report, result);
  } catch (const PlatformError& e) {
    endStopped(run, report, result, e.error() + ": " + e.file());
    throw;
  } catch (const StopSignalReceived& e) {
    endStopped(run, report, result, "interrupted by " + stopSignalName(e.signal));
    throw;
  } catch (const std::bad_alloc&) {
    endStopped(run, report, result, "out of memory");
    throw;
  }
}

// The dialogue up to the confirmation: the database question, the report on the old person
// file and the confirmation question. Returns the exit status when the run ends there, nothing
// when the user has confirmed.
std::optional<int> openAndConfirm(RunState& run, const RunOptions& options) {
  Console& console = run.console;
  console.clearScreen();
  if (!openOldPersonFile(run, options.databaseName)) {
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
                   console, &run.log);

  const std::optional<std::string> reply =
      askQuestion(console, "Ready to convert data.  Press Y to continue; anything else to cancel",
                  options.confirmed ? std::optional<std::string_view>("Y") : std::nullopt);
  if (!reply) {
    return kExitIncomplete;
  }
  if (upperCase(*reply) != "Y") {
    return kExitCompleted;
  }
  return std::nullopt;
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

int conversionRun(Console& console, FileSystem& fileSystem, Clock& clock, RunReport& report,
                  const RunOptions& options) {
  RunState run(console, fileSystem, clock);
  int status;
  {
    // The transcript is kept from the first question on; it becomes the log only after "Y".
    const KeptTranscript kept(console, run.log);
    const std::optional<int> ended = openAndConfirm(run, options);
    status = ended ? *ended : convertConfirmed(run, report);
  }
  // Input that ended at a question leaves the cursor after its "? ": end that line.
  if (console.cursorColumn() != 1) {
    console.endLine();
  }
  console.flush();
  return status;
}

}  // namespace kjconv
