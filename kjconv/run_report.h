// What a run tells the user beside its transcript, on standard error: warnings, where the
// result, its log and earlier ones went, and why a run ended without its result in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kjconv {

struct RunReport {
  // What the user should know before answering the confirmation: the lines for standard error
  // that come before the question, without the program's name. Each goes out through `tell`
  // as it arises, when that is set, so that it is read before the answer.
  std::vector<std::string> beforeConfirmation;
  std::function<void(const std::string&)> tell;
  // The lines for standard error after the confirmation, in the order they arose, without the
  // program's name; told when the run has ended.
  std::vector<std::string> notes;
  // The file that holds what a run that stopped had written, when it was kept.
  std::optional<std::string> partialRecords;
  // Whether the notes tell why the run ended without its result in place.
  bool toldWhy = false;
};

// The folder of `path` in words: "the current folder", or "the folder gen".
std::string folderOf(const std::string& path);

// `path` with its folder: "smith.kjq (in the current folder)", "gen/smith.kjq (in the folder
// gen)".
std::string withFolder(const std::string& path);

// What became of the earlier result: "NAME.kjq was not touched", or "no NAME.kjq was written"
// when there was none.
std::string earlierResultState(const std::string& target, bool existed);

// The run stopped (a signal, a collapse it cannot repair) before its result was in place;
// `partial` holds what it wrote, if that was kept, and `partialLog`, when given, its log.
std::string incompleteLine(const std::string& why, const std::string& earlierState,
                           const std::optional<std::string>& partial,
                           const std::string& partialLog = "");

// The run failed (an error of the system) before its result was in place, and removed every
// file it had begun.
std::string failedLine(const std::string& why, const std::string& earlierState);

// The space a run that ran out of it needed and found.
std::string spaceLine(const std::string& target, int64_t needed, std::optional<int64_t> free);

// The new result and its log are in place, but their folder's sync failed.
std::string notSyncedLine(const std::string& target, const std::string& log,
                          const std::string& why);

// Where the result of a complete run and its log are; `unchanged`: the earlier result held
// the new records already and stays.
std::string resultLine(const std::string& target, const std::string& log, bool unchanged);

// What to do after a complete run of `database`, whose names are in `nameFile`.
std::string nextStepLine(const std::string& database, const std::string& nameFile,
                         const std::string& target);

// Where the earlier result and its log were kept.
std::string keptLine(const std::string& target, const std::optional<std::string>& keptResult,
                     const std::optional<std::string>& keptLog);

}  // namespace kjconv
