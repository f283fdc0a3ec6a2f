// Breaks a pedigree collapse by splitting a person in two: the split record keeps the
// person's place as a child and sibling (father, siblings, marriage chain); a duplicate
// appended to the new person file takes over the place as spouse and parent (spouse,
// children). The file and the link tables change together.
#pragma once

#include <cstdint>

#include "collapse/collapse_phase.h"

namespace kjconv {

// A collapse as the traversal finds it: the record of the step under way reached, through a
// link of `kind`, a record already marked in this pass. One of the two records is the one to
// split, the other is only printed and remembered.
struct CollapseFound {
  int16_t splitRecord;
  int16_t otherRecord;
  LinkKind kind;
  int16_t foundBy;  // the record of the step that found it: splitRecord or otherRecord
};

// Splits the person of found.splitRecord and reports the repair, with the two ways by which
// the pass reached the marked record. Does nothing when this pass has already made its
// repair. Ends the run (phase.stop) when the same collapse comes back, when the traversal has
// nested deeper than its bound, or when the link tables have no room for the duplicate.
void repairCollapse(CollapsePhase& phase, const CollapseFound& found);

}  // namespace kjconv
