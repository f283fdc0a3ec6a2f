/*
 * Repeats the traversal on one shared phase and log until a pass repairs nothing or a repair stops
 * the run, then prints the total and counts unvisited records.
 */
#include "collapse/collapse_passes.h"

#include "collapse/traversal.h"
#include "console/screen/number_format.h"
#include "console/system/stop_requests.h"
#include "newdb/new_person_record.h"

namespace kjconv {

CollapseResult runCollapsePasses(const CollapseInputs& inputs, int nestingLimit) {
  inputs.console.printLine("Checking for pedigree collapse");
  inputs.console.endLine();
  CollapsePhase phase(inputs, nestingLimit);
  TraversalLog log(inputs.records.links.memory());
  do {
    stopIfRequested();
    runPass(phase, log);
    if (phase.stop != CollapseStop::None) {
      return {phase.stop, static_cast<int16_t>(phase.nextRecordNumber - 1)};
    }
  } while (phase.collapseRepaired);

  // The next free number is one past the last record: 11 means 10 records, duplicates included.
  const auto count = static_cast<int16_t>(phase.nextRecordNumber - 1);
  inputs.console.print("Total database records: ");
  inputs.console.print(freeFormat(count));
  inputs.console.endLine();
  int unreached = 0;
  for (int16_t r = 1; r <= count; ++r) {
    // Sex 0 marks a blank record, which is left out of the count.
    if (phase.visitedMarks[static_cast<size_t>(r)] == 0 &&
        heldPersonFields(inputs.records, r).sex != 0) {
      ++unreached;
    }
  }
  return {CollapseStop::None, count, unreached};
}

}  // namespace kjconv
