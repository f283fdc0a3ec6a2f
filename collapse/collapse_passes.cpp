#include "collapse/collapse_passes.h"

#include "collapse/traversal.h"
#include "console/number_format.h"
#include "console/stop_signals.h"

namespace kjconv {

CollapseStop runCollapsePasses(RunState& run, int nestingLimit) {
  run.console.printLine("Checking for pedigree collapse");
  run.console.endLine();
  CollapsePhase phase(run, nestingLimit);
  do {
    phase.collapseRepaired = false;
    const size_t size = static_cast<size_t>(run.nextRecordNumber) + 1;
    phase.visitedMarks.assign(size, 0);
    phase.walkMarks = WalkMarks(size);
    phase.visitedMarks[1] = 1;
    stopIfSignalled();
    visitPerson(phase, 1, LinkKind::Start);
    if (phase.stop != CollapseStop::None) {
      return phase.stop;
    }
  } while (phase.collapseRepaired);

  run.console.print("Total database records: ");
  run.console.print(freeFormat(run.nextRecordNumber - 1));
  run.console.endLine();
  run.links = LinkTables{};
  run.deletedMark = std::vector<int16_t>{};
  return CollapseStop::None;
}

}  // namespace kjconv
