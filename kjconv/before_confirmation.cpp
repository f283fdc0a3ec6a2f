#include "kjconv/before_confirmation.h"

#include <cstdio>

#include "console/files/replacement.h"
#include "console/screen/number_format.h"
#include "kjconv/log_header.h"
#include "kjconv/run_report.h"
#include "newdb/new_person_record.h"

namespace kjconv {

namespace {

// The log's lines after the confirmation in a run without repairs, the summary among them,
// take less than this.
constexpr int64_t kLogAfterConfirmation = 2048;

void nameTextFileNote(const RunState& run, std::vector<std::string>& notes) {
  const std::string nameFile = run.nameFileName();
  const std::string withoutNames =
      ": every name will be empty, and the alphabetical order built without names";
  if (run.nameFileMissing) {
    notes.push_back("warning: " + nameFile + " was not found" + withoutNames + "; an empty " +
                    nameFile + " is created beside the result");
  } else if (run.nameText.length == 0) {
    notes.push_back("warning: " + nameFile + " is empty" + withoutNames);
  }
}

// A version line that shows "%" is beyond every version of KJ, whose form is "#.##"; one below
// 1.19 is taken as 1.17 or earlier, whatever it is.
void versionNote(const RunState& run, const OldHeader& header, std::vector<std::string>& notes) {
  const int16_t version = header.formatVersion;
  if (version < 119 || !formatMasked("#.##", version / 100.0).starts_with("%")) {
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", version / 100, version % 100);
  notes.push_back("warning: " + run.personFilePath +
                  " does not look like a database of KJ: its format version, " + text +
                  ", does not fit the form #.## of KJ's versions");
}

// A length that is not a whole number of records: the last record is cut. The count has kept
// it only when the rounded length reached it and its flags byte was there and not 0; then it is
// read with zeros for its missing bytes.
void cutNote(const RunState& run, std::vector<std::string>& notes) {
  const int64_t length = run.oldPersonFile->length();
  const auto recordLength = static_cast<int64_t>(old_layout::kRecordLength);
  const int64_t held = length % recordLength;
  if (held == 0) {
    return;
  }
  const int64_t cut = length / recordLength + 1;
  notes.push_back("warning: " + run.personFilePath + " is " + std::to_string(length) +
                  " bytes, not a whole number of 64-byte records: it looks cut short, and its "
                  "last record, " +
                  std::to_string(cut) + ", holds only " + std::to_string(held) +
                  " of its 64 bytes and " +
                  (run.lastRecord >= cut ? "is read with zeros for the rest" : "is left out"));
}

// What a complete run will do to the earlier result and its log: keep them under the first
// free pair of backup names, unless the earlier result holds the new records already.
void earlierResultNote(RunState& run, std::vector<std::string>& notes) {
  FileSystem& files = run.fileSystem;
  const std::string& target = run.target;
  const bool earlier = files.entryExists(target);
  const bool earlierLog = files.entryExists(target + ".log");
  if (!earlier && !earlierLog) {
    return;
  }
  const std::string backup = Replacement::freeBackupName(files, target);
  if (!earlier) {
    notes.push_back(target + ".log, beside no " + target + ", will be replaced; it is kept as " +
                    backup + ".log");
  } else if (!earlierLog) {
    notes.push_back(target + " will be replaced; it is kept as " + backup +
                    " (if it holds the new records already, it stays as it is)");
  } else {
    notes.push_back(target + " will be replaced; it is kept as " + backup + ", its log as " +
                    backup + ".log (if it holds the new records already, it stays as it is and " +
                    "only its log is replaced)");
  }
}

// A folder that refuses new entries, or whose file system has less room than the result
// needs without duplicates and its log about needs: the conversion would fail after "Y".
void folderNote(RunState& run, std::vector<std::string>& notes) {
  const std::string& target = run.target;
  const std::string folder = directoryOf(target);
  if (const std::optional<std::string> why = run.fileSystem.whyNoNewEntries(folder)) {
    notes.push_back("warning: " + folderOf(target) + " does not allow new files (" + *why +
                    "): " + target + " cannot be written there, and the conversion will fail");
    return;
  }
  const std::optional<int64_t> free = run.fileSystem.freeSpace(folder);
  const int64_t records =
      static_cast<int64_t>(run.lastRecord - 16) * static_cast<int64_t>(new_layout::kRecordLength);
  int64_t log = run.log.size() + kLogAfterConfirmation;
  for (const std::string& line : logHeader(run, target)) {
    log += static_cast<int64_t>(line.size()) + 1;
  }
  if (free && *free < records + log) {
    notes.push_back("warning: the file system of " + folderOf(target) + " has " +
                    std::to_string(*free) + " bytes free, less than " + target +
                    " and its log need: at least " + std::to_string(records) +
                    " bytes for the records (109 more for each collapse repair) and about " +
                    std::to_string(log) + " for the log");
  }
}

}  // namespace

std::vector<std::string> notesBeforeConfirmation(RunState& run, const OldHeader& header) {
  std::vector<std::string> notes;
  nameTextFileNote(run, notes);
  versionNote(run, header, notes);
  cutNote(run, notes);
  earlierResultNote(run, notes);
  folderNote(run, notes);
  return notes;
}

}  // namespace kjconv
