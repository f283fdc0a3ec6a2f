// Breaks a pedigree collapse by splitting a person in two: the split record keeps the
// person's place as a child and sibling (father, siblings, marriage chain); a duplicate
// appended to the new person file takes over the place as spouse and parent (spouse,
// children). The file and the link tables change together.
#pragma once

#include <cstdint>

#include "collapse/collapse_phase.h"

namespace kjconv {

// Reports the collapse between splitRecord and otherRecord found through a link of `kind`
// and splits splitRecord. Does nothing when this pass has already made its repair. Ends the
// run (phase.stop) when the same collapse comes back, when the traversal has nested deeper
// than its bound, or when the link tables have no room for the duplicate.
void repairCollapse(CollapsePhase& phase, int16_t splitRecord, int16_t otherRecord, LinkKind kind);

}  // namespace kjconv
