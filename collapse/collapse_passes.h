// The collapse phase: pass after pass over the family links from record 1, each making at
// most one repair, until a pass finds no collapse.
#pragma once

#include "collapse/collapse_phase.h"
#include "kjconv/run_state.h"

namespace kjconv {

// Prints the heading, runs the passes and prints the new record count, then releases the
// link tables and the deleted marks. Returns why a repair ended the run, if one did; the new
// person file then keeps what was written.
CollapseStop runCollapsePasses(RunState& run, int nestingLimit = kDefaultNestingLimit);

}  // namespace kjconv
