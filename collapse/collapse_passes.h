// The collapse phase: pass after pass over the family links from record 1, each making at
// most one repair, until a pass finds no collapse.
#pragma once

#include "collapse/collapse_phase.h"
#include "kjconv/run_state.h"

namespace kjconv {

// Prints the heading, runs the passes and prints the new record count, then releases the
// link tables and the deleted marks. Returns false when a repair has ended the run; the new
// person file then keeps what was written.
bool runCollapsePasses(RunState& run, int nestingLimit = kDefaultNestingLimit);

}  // namespace kjconv
