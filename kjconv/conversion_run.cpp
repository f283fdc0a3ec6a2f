#include "kjconv/conversion_run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "collapse/collapse_passes.h"
#include "console/files/replacement.h"
#include "console/records/text.h"
#include "console/screen/number_format.h"
#include "console/screen/question.h"
#include "console/system/platform_error.h"
#include "console/system/stop_requests.h"
#include "index/alphabetical_index.h"
#include "kjconv/before_confirmation.h"
#include "kjconv/conversion_log.h"
#include "kjconv/log_header.h"
#include "kjconv/log_summary.h"
#include "kjconv/run_state.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

const char* const kAskDatabase = "Input path and name of .DA1 file (no extension) ";

// The most the run's tables take at once: the link tables and the held records' tables, this
// many bytes for each entry of the link tables; then the index tables and the sort keys with
// their order, this many for each record; and the tables of the name items behind the sort
// keys.
constexpr size_t kLinkBytesPerEntry = 16;
constexpr size_t kIndexBytesPerRecord = 80;
constexpr size_t kItemTableBytes = size_t{256} << 10;

// Whether `name` ends in ".DA1", in any case of letters, after a name of its own.
bool namesPersonFile(const std::string& name) {
  const std::string last = name.substr(directoryOf(name).size());
  return last.size() > 4 && upperCase(std::string_view(last).substr(last.size() - 4)) == ".DA1";
}

// Opens the database that `name` denotes: NAME.DA1, or, when there is none and the name ends
// in ".DA1" itself (as a shell's completion gives it), that file, the name without its
// extension then naming the database. A person file of length 0 is no database, and is
// removed. Returns false with the reason in `whyNot` when there is none; a name with no
// folder of that name names none.
bool openDatabase(RunState& run, const std::string& name, std::string& whyNot) {
  whyNot = "there is no " + name + ".DA1";
  if (name.empty()) {
    whyNot = "the name is empty";
    return false;
  }
  if (!run.fileSystem.folderExists(directoryOf(name))) {
    whyNot = "there is no folder " + folderNameOf(name);
    return false;
  }
  std::vector<std::string> databases = {name};
  if (namesPersonFile(name)) {
    databases.push_back(name.substr(0, name.size() - 4));
  }
  for (const std::string& database : databases) {
    const std::optional<std::string> path = run.fileSystem.findFile(database + ".DA1");
    if (!path) {
      continue;
    }
    std::unique_ptr<File> file = run.fileSystem.openForReading(*path, old_layout::kReadableLength);
    if (file->length() == 0) {
      whyNot = run.fileSystem.removeIfStillEmpty(*path, *file)
                   ? *path + " was empty, and was removed"
                   : *path + " is empty";
      continue;
    }
    if (!file->tryLock()) {
      throw PlatformError("Another kjconv run is converting this database", *path);
    }
    run.databaseName = database;
    run.personFilePath = *path;
    run.foundName = path->substr(0, path->size() - std::string_view(".DA1").size());
    run.oldPersonFile = std::move(file);
    return true;
  }
  return false;
}

// Asks for the database until a reply names one. Returns false at the end of the input.
bool askForDatabase(RunState& run) {
  for (;;) {
    const std::optional<std::string> name = askQuestion(run.console, kAskDatabase);
    if (!name) {
      return false;
    }
    std::string whyNot;
    if (openDatabase(run, *name, whyNot)) {
      return true;
    }
    run.console.endLine();
    run.console.printLine("File does not exist or incorrect path.  Try again!");
  }
}

// Refuses a database whose files beside the result could not all be given their names.
void requireNamesThatFit(const RunState& run) {
  const std::string longest = longestNameBeside(run.foundName + ".kjq");
  if (longest.size() - directoryOf(longest).size() > kLongestName) {
    throw PlatformError("File name too long", longest + " (the longest name a conversion of " +
                                                  run.personFilePath + " writes; " +
                                                  std::to_string(kLongestName) + " bytes at most)");
  }
}

// The file of the database with `extension` (".DA4", ".kjq"): the found person file's name
// with that extension when it exists; else one that differs from it in the case of its
// letters, unless another person file of the folder has that one's base name in exactly that
// case, for then it belongs to that other database.
std::optional<std::string> companionFile(RunState& run, const std::string& extension) {
  const std::string exact = run.foundName + extension;
  if (run.fileSystem.entryExists(exact)) {
    return exact;
  }
  for (const std::string& match : run.fileSystem.matchingEntries(exact)) {
    const std::string base = match.substr(0, match.size() - extension.size());
    const std::vector<std::string> personFiles = run.fileSystem.matchingEntries(base + ".DA1");
    if (std::none_of(personFiles.begin(), personFiles.end(), [&](const std::string& path) {
          return path != run.personFilePath && path.starts_with(base);
        })) {
      return match;
    }
  }
  return std::nullopt;
}

// The name text file as it is now; a missing one reads as empty until the conversion starts.
void openNameTextFile(RunState& run) {
  if (std::optional<std::string> path = companionFile(run, ".DA4")) {
    run.nameText = loadNameTextFile(*run.fileSystem.openForReading(*path, kReachableNameBytes));
    run.nameFilePath = *path;
  } else {
    run.nameFileMissing = true;
  }
}

// A missing name text file is created empty beside the new person file once that is in place,
// as the new product expects one there; it is never truncated. A failure only leaves it
// missing, as it was.
void createMissingNameTextFile(RunState& run, RunReport& report) {
  const std::string name = run.foundName + ".DA4";
  try {
    if (const std::unique_ptr<File> file = run.fileSystem.createNew(name)) {
      file->sync();
      run.fileSystem.syncDirectory(directoryOf(name));
    }
  } catch (const PlatformError& e) {
    report.notes.push_back("warning: " + name + " could not be created: " + e.what());
  }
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

// The summary ends the log once, whether the run completes or stops after it.
void writeLogSummary(RunState& run, bool complete) {
  if (!run.summaryWritten) {
    run.console.keepTranscript(nullptr);
    writeSummary(run.log, run.counts, complete);
    run.summaryWritten = true;
  }
}

// Ends a run that stops before its result is in place: the records made so far and its log,
// with the summary and the reason, go aside as NAME.kjq.partial and NAME.kjq.partial.log, and
// standard error will say where they are. Nothing here may hide the stop itself, so an error on
// the way only removes them.
void endIncomplete(RunState& run, RunReport& report, Replacement& result, const std::string& why) {
  const std::string earlier = earlierResultState(result.target(), run.earlierResult);
  // A pair that a stop during its commit has removed already has no log to finish.
  bool kept = false;
  if (!result.discarded()) {
    try {
      // The records made so far, as they stand; a stopped run's records hold no ranks, even
      // when it stopped after its final write.
      if (run.records) {
        writeHeldRecords(*run.records, {}, result.result());
      }
      writeLogSummary(run, false);
      // The line of standard error, begun with a capital.
      std::string sentence =
          incompleteLine(why, earlier, result.partialName(), result.partialLogName());
      sentence[0] = 'T';
      run.log.line(sentence);
      run.log.finish();
      kept = result.setAside();
    } catch (...) {
    }
  }
  if (kept) {
    report.partialRecords = result.partialName();
  } else {
    result.discard();
  }
  report.notes.push_back(
      incompleteLine(why, earlier, report.partialRecords, kept ? result.partialLogName() : ""));
  report.toldWhy = true;
}

// Ends a run that an error of the system stops. Before the result took its place every file of
// the run is removed; after, only the folder's sync can have failed.
void endFailed(RunState& run, RunReport& report, Replacement* result, const std::string& target,
               const std::string& why, Failure failure) {
  if (result && result->inPlace()) {
    report.notes.push_back(notSyncedLine(target, result->logName(), why));
  } else {
    // The whole result, however much of it was written.
    const int records = std::max<int>(run.lastRecord - 16, run.records ? run.records->count : 0);
    const int64_t resultBytes =
        std::max(result && !result->discarded() ? result->result().length() : 0,
                 static_cast<int64_t>(records) * static_cast<int64_t>(new_layout::kRecordLength));
    if (result) {
      result->discard();
    }
    report.notes.push_back(failedLine(why, earlierResultState(target, run.earlierResult)));
    // Told once the run's files are gone, so that the room they took counts as free.
    if (failure == Failure::NoSpace) {
      report.notes.push_back(spaceLine(target, resultBytes + run.log.size(),
                                       run.fileSystem.freeSpace(directoryOf(target))));
    }
  }
  report.toldWhy = true;
}

// What standard error says of a pair put in place: where the earlier files went, where the
// new ones are, what the run did, and what to do next.
void noteCommitted(const RunState& run, RunReport& report, const Replacement& result,
                   const Replacement::Committed& committed) {
  if (committed.keptResult || committed.keptLog) {
    report.notes.push_back(keptLine(result.target(), committed.keptResult, committed.keptLog));
  }
  if (!committed.removedPartial.empty()) {
    std::string removed = committed.removedPartial.front();
    for (size_t i = 1; i < committed.removedPartial.size(); ++i) {
      removed += " and " + committed.removedPartial[i];
    }
    report.notes.push_back("removed " + removed + ", left by an earlier run that stopped");
  }
  if (committed.partialNotRemoved) {
    report.notes.push_back(
        "warning: " + result.partialName() +
        " of an earlier run that stopped could not be removed: " + *committed.partialNotRemoved);
  }
  report.notes.push_back(resultLine(result.target(), result.logName(), committed.resultUnchanged));
  for (const std::string& line : shortSummary(run.log.repairs(), run.counts)) {
    report.notes.push_back(line);
  }
  report.notes.push_back(nextStepLine(run.foundName, run.nameFileName(), result.target()));
}

// The phases after the user's "Y", writing the new person file and its log under their
// temporary names.
int convertDatabase(RunState& run, RunReport& report, Replacement& result) {
  Console& console = run.console;
  const float startTime = run.clock.secondsSinceMidnight();
  console.endLine();
  HeldRecords& records = run.records.emplace(
      OldPersons{*run.oldPersonFile, run.lastRecord, run.deletedMark}, *run.links);
  const ConversionCounts converted = convertAllRecords(records, run.nameText, console, &run.log);
  run.counts.conversion = converted;
  run.recordCount = converted.written;
  console.endLine();
  console.print("Database copied; total records: ");
  console.print(freeFormat(run.recordCount));
  console.endLine();

  // The collapse phase's tables are gone when it returns: the index tables take their memory.
  const size_t beforeCollapse = run.arena->mark();
  const CollapseResult collapse = runCollapsePasses({records, run.nameText, console, &run.log});
  run.arena->releaseTo(beforeCollapse);
  run.counts.collapse = collapse;
  run.recordCount = collapse.recordCount;
  if (collapse.stop != CollapseStop::None) {
    endIncomplete(run, report, result, collapseStopReason(collapse.stop));
    return kExitIncomplete;
  }
  console.endLine();
  console.printLine("Preparing index.  Please wait . . .");
  const std::vector<int16_t> ranks =
      rankRecords(fillIndexTables(records), run.nameText, records.count, console);
  // Every record is written once, in its final form; the result is on the disk before it is
  // called complete: a full disk shows here.
  writeHeldRecords(records, ranks, result.result());
  result.syncResult();
  console.endLine();

  console.print("Conversion completed; ");
  console.print(upperCase(run.databaseName));
  console.printLine(".KJQ now ready for use with KJQ.");
  const float endTime = run.clock.secondsSinceMidnight();
  printElapsedTime(console, elapsedTime(startTime, endTime));
  // The whole transcript is out before the result takes its place, so that an output that
  // cannot take it fails the run with nothing replaced.
  console.flush();
  writeLogSummary(run, true);
  run.log.finish();
  noteCommitted(run, report, result, result.commit());
  if (run.nameFileMissing) {
    createMissingNameTextFile(run, report);
  }
  return kExitCompleted;
}

// The conversion after the user's "Y". The new person file and the log are written under
// temporary names and take their places together only when both are complete; a run that
// stops keeps them apart, a run that fails removes them, each tells why, and lets the error or
// signal go on to end the program.
int convertConfirmed(RunState& run, RunReport& report) {
  const std::string& target = run.target;
  const std::string temporaryPrefix = run.foundName + ".kjq.tmp-";
  // The lock on the old person file keeps every other run of this database away.
  for (const std::string& name : Replacement::removeLeftovers(run.fileSystem, temporaryPrefix)) {
    report.notes.push_back("removed " + name + ", left by an earlier run that was killed");
  }
  run.earlierResult = run.fileSystem.entryExists(target);
  std::unique_ptr<Replacement> result;
  // The log writes into the pair's log file only while the pair lives.
  struct LogInPair {
    ConversionLog& log;
    ~LogInPair() { log.close(); }
  } logInPair{run.log};
  const auto why = [&](const PlatformError& e) {
    const std::string file = result ? result->finalNameOf(e.file()) : e.file();
    return e.error() + ": " + (file.starts_with(target) ? withFolder(file) : file);
  };
  try {
    result = std::make_unique<Replacement>(run.fileSystem, target, temporaryPrefix);
    run.counts.withoutNames = run.nameText.length == 0;
    run.log.startWith(logHeader(run, target));
    run.log.open(result->log());
    return convertDatabase(run, report, *result);
  } catch (const PlatformError& e) {
    endFailed(run, report, result.get(), target, why(e), e.failure());
    throw;
  } catch (const StopRequest& e) {
    const std::string stop = "interrupted by " + e.name;
    if (result && result->inPlace()) {
      // Only the folder's sync after the renames can have been interrupted.
      endFailed(run, report, result.get(), target, stop, Failure::Other);
    } else if (result) {
      endIncomplete(run, report, *result, stop);
    }
    throw;
  } catch (const std::bad_alloc&) {
    endFailed(run, report, result.get(), target, "out of memory", Failure::Other);
    throw;
  }
}

// The dialogue up to the confirmation: the database question, the report on the old person
// file, what the user should know before answering, and the confirmation question. A database
// named on the command line is looked for before anything is shown, and a name that denotes
// none ends the run at once. Returns the exit status when the run ends there, nothing when the
// user has confirmed.
std::optional<int> openAndConfirm(RunState& run, const RunOptions& options, RunReport& report) {
  Console& console = run.console;
  if (options.databaseName) {
    std::string whyNot;
    if (!openDatabase(run, *options.databaseName, whyNot)) {
      const std::string& name = *options.databaseName;
      report.notes.push_back("no database" + (name.empty() ? "" : " " + name) + ": " + whyNot);
      return kExitWrongArguments;
    }
    console.clearScreen();
    showAnswer(console, kAskDatabase, *options.databaseName);
  } else {
    console.clearScreen();
    if (!askForDatabase(run)) {
      return kExitIncomplete;
    }
  }
  requireNamesThatFit(run);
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
  const int tableLength = linkTableLength(run.lastRecord);
  const size_t expected = kLinkBytesPerEntry * static_cast<size_t>(tableLength) +
                          kIndexBytesPerRecord * static_cast<size_t>(lastRecord - 16) +
                          kItemTableBytes;
  run.arena.emplace(2 * expected, expected);
  run.links.emplace(createLinkTables(tableLength, &*run.arena));
  run.target = companionFile(run, ".kjq").value_or(run.foundName + ".kjq");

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

  // Told after the screen so far and before the question, wherever the two outputs go.
  run.notesBeforeConfirmation = notesBeforeConfirmation(run, header);
  if (!run.notesBeforeConfirmation.empty()) {
    console.flush();
  }
  for (const std::string& note : run.notesBeforeConfirmation) {
    report.beforeConfirmation.push_back(note);
    if (report.tell) {
      report.tell(note);
    }
  }

  const char* const confirm =
      "Ready to convert data.  Press Y to continue; anything else to cancel";
  std::optional<std::string> reply;
  if (options.confirmed) {
    showAnswer(console, confirm, "Y");
    reply = "Y";
  } else {
    reply = askQuestion(console, confirm);
  }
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
    const std::optional<int> ended = openAndConfirm(run, options, report);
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
