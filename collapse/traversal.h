// One pass of the collapse check: a depth-first walk over the family links from a person who
// is already marked, following in each step, in this order, the children, the spouse, the
// person's marriage chain, the siblings and the father. A link that leads to a record already
// reached in this pass, and is not the way back, is a pedigree collapse: the first one found
// is repaired and ends the pass.
#pragma once

#include <cstdint>

#include "collapse/collapse_phase.h"

namespace kjconv {

// Visits `record`, reached by `arrivedBy`, and everything the visit descends into. The
// nesting is held on a stack of pending steps of its own, not on the machine stack, so a
// chain of thousands of siblings cannot exhaust it; phase.deepestNesting records how deep it
// went.
void visitPerson(CollapsePhase& phase, int16_t record, LinkKind arrivedBy);

}  // namespace kjconv
