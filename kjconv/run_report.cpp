#include "kjconv/run_report.h"

#include "console/files/files.h"

namespace kjconv {

namespace {

// "the current folder", or "the folder DIR" for the folder of `path`.
std::string folderOf(const std::string& path) {
  std::string folder = directoryOf(path);
  if (folder.empty()) {
    return "the current folder";
  }
  if (folder.size() > 1) {
    folder.pop_back();
  }
  return "the folder " + folder;
}

}  // namespace

std::string withFolder(const std::string& path) {
  return path + " (in " + folderOf(path) + ")";
}

std::string earlierResultState(const std::string& target, bool existed) {
  return existed ? target + " was not touched" : "no " + target + " was written";
}

std::string incompleteLine(const std::string& why, const std::string& earlierState,
                           const std::optional<std::string>& partial) {
  return "the conversion is incomplete: " + why + ". The old files are unchanged, " + earlierState +
         (partial ? ", and the records written so far are in " + *partial + "."
                  : ", and no file of the run was kept.");
}

std::string failedLine(const std::string& why, const std::string& earlierState) {
  return "the conversion failed: " + why + ". The old files are unchanged, " + earlierState +
         ", and no file of the run was kept.";
}

std::string spaceLine(const std::string& target, int64_t needed, std::optional<int64_t> free) {
  std::string line = target + " and its log need at least " + std::to_string(needed) + " bytes";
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

std::string keptLine(const std::string& target, const std::optional<std::string>& keptResult,
                     const std::optional<std::string>& keptLog) {
  if (!keptResult) {
    return "the earlier " + target + ".log, beside no " + target + ", is kept as " + *keptLog;
  }
  return "the earlier " + target + " is kept as " + *keptResult +
         (keptLog ? " and its log as " + *keptLog : "");
}

}  // namespace kjconv
