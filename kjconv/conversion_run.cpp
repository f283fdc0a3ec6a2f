#include "kjconv/conversion_run.h"

#include <cmath>
#include <optional>
#include <string>

#include "collapse/collapse_passes.h"
#include "console/number_format.h"
#include "console/question.h"
#include "console/text.h"
#include "index/alphabetical_index.h"
#include "kjconv/run_state.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

void closeFiles(RunState& run) {
  for (std::unique_ptr<File>* file : {&run.oldPersonFile, &run.nameFile, &run.newPersonFile}) {
    if (*file) {
      (*file)->close();
      file->reset();
    }
  }
}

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
        std::unique_ptr<File> file = run.fileSystem.openForReading(*path);
        if (file->length() != 0) {
          run.databaseName = *name;
          run.oldPersonFile = std::move(file);
          return true;
        }
        file->close();
        run.fileSystem.remove(*path);
      }
    }
    run.console.endLine();
    run.console.printLine("File does not exist or incorrect path.  Try again!");
  }
}

// The name text file; a missing one is created empty, and all its names then read as empty.
void openNameTextFile(RunState& run) {
  const std::string name = run.databaseName + ".DA4";
  if (std::optional<std::string> path = run.fileSystem.findFile(name)) {
    run.nameFile = run.fileSystem.openForReading(*path);
  } else {
    run.nameFile = run.fileSystem.createEmpty(name);
  }
  run.nameText = loadNameTextFile(*run.nameFile);
}

// Replaces an earlier new person file of the same name (in any case of letters).
void createNewPersonFile(RunState& run) {
  const std::string name = run.databaseName + ".kjq";
  run.newPersonFile = run.fileSystem.createEmpty(run.fileSystem.findFile(name).value_or(name));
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

int convert(RunState& run) {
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
    closeFiles(run);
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
    closeFiles(run);
    return kExitIncomplete;
  }
  if (upperCase(*reply) != "Y") {
    closeFiles(run);
    return kExitCompleted;
  }

  createNewPersonFile(run);
  const float startTime = run.clock.secondsSinceMidnight();
  console.endLine();
  run.nextRecordNumber = 1;
  convertAllRecords(run);

  console.endLine();
  console.print("Database copied; total records: ");
  console.print(freeFormat(run.nextRecordNumber - 1));
  console.endLine();

  if (!runCollapsePasses(run)) {
    closeFiles(run);
    return kExitIncomplete;
  }

  console.endLine();
  console.printLine("Preparing index.  Please wait . . .");
  run.indexTables = fillIndexTables(*run.newPersonFile, run.nextRecordNumber - 1);
  buildAlphabeticalIndex(*run.newPersonFile, run.indexTables, run.nameText, console);
  // The new person file is complete: it goes to disk now, so that a full disk ends the run
  // before the file is announced as ready.
  run.newPersonFile->close();
  run.newPersonFile.reset();
  console.endLine();

  console.print("Conversion completed; ");
  console.print(upperCase(run.databaseName));
  console.printLine(".KJQ now ready for use with KJQ.");
  const float endTime = run.clock.secondsSinceMidnight();
  printElapsedTime(console, elapsedTime(startTime, endTime));
  closeFiles(run);
  return kExitCompleted;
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

int conversionRun(Console& console, FileSystem& fileSystem, Clock& clock) {
  RunState run(console, fileSystem, clock);
  const int status = convert(run);
  // Input that ended at a question leaves the cursor after its "? ": end that line.
  if (console.cursorColumn() != 1) {
    console.endLine();
  }
  console.flush();
  return status;
}

}  // namespace kjconv
