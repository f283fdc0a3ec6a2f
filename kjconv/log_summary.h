// The summary at the end of the conversion log: what was carried over, repaired and changed.
#pragma once

#include "collapse/collapse_passes.h"
#include "kjconv/conversion_log.h"
#include "newdb/record_conversion.h"

namespace kjconv {

// What the phases of a run reported, as far as they came; the repairs are counted by the log.
struct RunCounts {
  ConversionCounts conversion;
  CollapseResult collapse;
  bool withoutNames = false;  // NAME.DA4 was missing or empty: every name is empty
};

// Writes the summary. `complete`: the run ended with its result in place.
void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete);

}  // namespace kjconv
