// The collapse phase: pass after pass over the family links from record 1, each making at
// most one repair, until a pass finds no collapse.
#pragma once

#include "collapse/collapse_phase.h"

namespace kjconv {

struct CollapseResult {
  CollapseStop stop = CollapseStop::None;
  int16_t recordCount = 0;  // the records in the new person file, duplicates included
  // The records, blank ones apart, that the last pass did not reach along the links it
  // follows from record 1, so that it cannot see a collapse among them. Counted when no
  // repair stopped.
  int unreachedRecords = 0;
};

// Prints the heading, runs the passes and, when no repair has ended the run, prints the new
// record count. When one has, the new person file keeps what was written.
CollapseResult runCollapsePasses(const CollapseInputs& inputs,
                                 int nestingLimit = kDefaultNestingLimit);

}  // namespace kjconv
