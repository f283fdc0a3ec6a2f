// What a run tells the user beside its transcript, on standard error: warnings, where the
// result and an earlier one went, and where the records of a run that stopped are kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kjconv {

struct RunReport {
  // The lines for standard error, in the order they arose, without the program's name.
  std::vector<std::string> notes;
  // The new person file's name on disk, once the conversion has started.
  std::string resultName;
  // The file that holds what a run that stopped had written.
  std::optional<std::string> partialRecords;
};

// The line that tells that the run stopped before its result was complete, why, and where
// what it wrote can be found.
std::string incompleteLine(const RunReport& report, const std::string& why);

}  // namespace kjconv
