#include "collapse/collapse_passes.h"

#include "collapse/traversal.h"
#include "console/number_format.h"
#include "console/stop_signals.h"

namespace kjconv {

CollapseResult runCollapsePasses(const CollapseInputs& inputs, int nestingLimit) {
  inputs.console.printLine("Checking for pedigree collapse");
  inputs.console.endLine();
  CollapsePhase phase(inputs, nestingLimit);
  do {
    stopIfSignalled();
    phase.collapseRepaired = false;
    const size_t size = static_cast<size_t>(phase.nextRecordNumber) + 1;
    phase.visitedMarks.assign(size, 0);
    phase.walkMarks = WalkMarks(size);
    phase.visitedMarks[1] = 1;
    visitPerson(phase, 1, LinkKind::Start);
    if (phase.stop != CollapseStop::None) {
      return {phase.stop, static_cast<int16_t>(phase.nextRecordNumber - 1)};
    }
  } while (phase.collapseRepaired);

  const auto count = static_cast<int16_t>(phase.nextRecordNumber - 1);
  inputs.console.print("Total database records: ");
  inputs.console.print(freeFormat(count));
  inputs.console.endLine();
  return {CollapseStop::None, count};
}

}  // namespace kjconv
