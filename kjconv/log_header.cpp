/*
 * Builds the opening lines of the log as a list of strings and leaves the writing to the caller.
 * Paths are resolved by the run's file system, and the start time is read from its clock at the
 * moment of the call. The old person file must already be set in the run, since its path is taken
 * through the pointer without a check.
 */
#include "kjconv/log_header.h"

#include <cstdio>

namespace kjconv {

namespace {

// "2024-03-09 14:05:07"
std::string dateAndTime(const CalendarTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace

std::vector<std::string> logHeader(RunState& run, const std::string& newPersonFile) {
  FileSystem& files = run.fileSystem;
  // A name text file that was not found is created empty under the name the run asked for.
  const std::string nameFile = run.nameFileName();
  // Missing is tested before empty, so a file that was not found gets its own note whatever the
  // text length is.
  const char* nameNote = run.nameFileMissing        ? " (not found: created empty, every name is "
                                                      "empty)"
                         : run.nameText.length == 0 ? " (empty: every name is empty)"
                                                    : "";
  std::vector<std::string> lines = {
      "kjconv " KJCONV_VERSION " conversion log",
      "conversion started: " + dateAndTime(run.clock.calendarTime()),
      "old person file:    " + files.fullPath(run.oldPersonFile->path()),
      "name text file:     " + files.fullPath(nameFile) + nameNote,
      "new person file:    " + files.fullPath(newPersonFile),
      "",
  };
  // Notes bring their own closing empty line; without them the one already in the list ends the
  // header.
  if (!run.notesBeforeConfirmation.empty()) {
    lines.insert(lines.end(), run.notesBeforeConfirmation.begin(),
                 run.notesBeforeConfirmation.end());
    lines.push_back("");
  }
  return lines;
}

}  // namespace kjconv
