/*
 * Builds the sentences that tell the user how a run ended, purely from the values passed in; no
 * state is kept between calls. The clause from earlierResultState is meant for the middle of
 * incompleteLine and failedLine, and the words of folderOf are reused by withFolder and spaceLine.
 */
#include "kjconv/run_report.h"

#include "console/files/files.h"
#include "console/system/command_line.h"

namespace kjconv {

std::string folderOf(const std::string& path) {
  const std::string folder = folderNameOf(path);
  // Both forms carry their own article, so callers can set them straight after "in" or "of".
  return folder.empty() ? "the current folder" : "the folder " + folder;
}

std::string withFolder(const std::string& path) {
  return path + " (in " + folderOf(path) + ")";
}

std::string earlierResultState(const std::string& target, bool existed) {
  // No capital or full stop, because the clause ends up between commas.
  return existed ? target + " was not touched" : "no " + target + " was written";
}

std::string incompleteLine(const std::string& why, const std::string& earlierState,
                           const std::optional<std::string>& partial,
                           const std::string& partialLog) {
  // Without `partial`, a given `partialLog` is ignored.
  if (!partial) {
    return "the conversion is incomplete: " + why + ". The old files are unchanged, " +
           earlierState + ", and no file of the run was kept.";
  }
  // + binds tighter than ?:, so the parentheses limit the choice to the log clause; an empty
  // `partialLog` drops just that clause.
  return "the conversion is incomplete: " + why + ". The old files are unchanged, " + earlierState +
         ", and the records written so far are in " + *partial +
         (partialLog.empty() ? "" : ", their log in " + partialLog) + ".";
}

std::string failedLine(const std::string& why, const std::string& earlierState) {
  return "the conversion failed: " + why + ". The old files are unchanged, " + earlierState +
         ", and no file of the run was kept.";
}

std::string spaceLine(const std::string& target, int64_t needed, std::optional<int64_t> free) {
  std::string line = target + " and its log need at least " + std::to_string(needed) + " bytes";
  // Zero is still a known figure and reads "has 0 bytes free"; only an absent value ends the line
  // after the needed bytes.
  if (free) {
    line += "; the file system of " + folderOf(target) + " has " + std::to_string(*free) +
            " bytes free";
  }
  return line;
}

std::string notSyncedLine(const std::string& target, const std::string& log,
                          const std::string& why) {
  return "the new " + target + " and " + log + " are in place, but the folder's sync failed (" +
         why + "), so they may not survive a power loss; run the conversion again";
}

std::string resultLine(const std::string& target, const std::string& log, bool unchanged) {
  if (unchanged) {
    return target + " held these records already and stays as it was; its log is " + log;
  }
  return "the new person file is " + target + ", its log " + log;
}

std::string nextStepLine(const std::string& database, const std::string& nameFile,
                         const std::string& target) {
  // Only `database` goes through commandLineWord, since it stands inside a command to be typed;
  // the other names are prose.
  return "next: keep " + nameFile + " beside " + target +
         " (the new product reads the names there); check the result with: kjdump --verify " +
         commandLineWord(database);
}

std::string keptLine(const std::string& target, const std::optional<std::string>& keptResult,
                     const std::optional<std::string>& keptLog) {
  // At least one of the two must be set: `keptLog` is dereferenced here without a check. With only
  // a log kept as "B", target "A.kjq" gives "the earlier A.kjq.log, beside no A.kjq, is kept as
  // B".
  if (!keptResult) {
    return "the earlier " + target + ".log, beside no " + target + ", is kept as " + *keptLog;
  }
  return "the earlier " + target + " is kept as " + *keptResult +
         (keptLog ? " and its log as " + *keptLog : "");
}

}  // namespace kjconv
