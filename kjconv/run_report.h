// What a run tells the user beside its transcript, on standard error: warnings, where the
// result, its log and earlier ones went, and why a run ended without its result in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kjconv {

struct RunReport {
  // The lines for standard error, in the order they arose, without the program's name.
  std::vector<std::string> notes;
  // The file that holds what a run that stopped had written, when it was kept.
  std::optional<std::string> partialRecords;
  // Whether the notes tell why the run ended without its result in place.
  bool toldWhy = false;
};

// `path` with its folder: "smith.kjq (in the current folder)", "gen/smith.kjq (in the folder
// gen)".
std::string withFolder(const std::string& path);

// What became of the earlier result: "NAME.kjq was not touched", or "no NAME.kjq was written"
// when there was none.
std::string earlierResultState(const std::string& target, bool existed);

// The run stopped (a signal, a collapse it cannot repair) before its result was in place;
// `partial` holds what it wrote, if that was kept.
std::string incompleteLine(const std::string& why, const std::string& earlierState,
                           const std::optional<std::string>& partial);

// The run failed (an error of the system) before its result was in place, and removed every
// file it had begun.
std::string failedLine(const std::string& why, const std::string& earlierState);

// The space a run that ran out of it needed and found.
std::string spaceLine(const std::string& target, int64_t needed, std::optional<int64_t> free);

// The new result and its log are in place, but their folder's sync failed.
std::string notSyncedLine(const std::string& target, const std::string& log,
                          const std::string& why);

// Where the earlier result and its log were kept.
std::string keptLine(const std::string& target, const std::optional<std::string>& keptResult,
                     const std::optional<std::string>& keptLog);

}  // namespace kjconv
