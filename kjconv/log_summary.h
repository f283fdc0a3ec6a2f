// The summary at the end of the conversion log: what was carried over, repaired and changed.
#pragma once

#include "collapse/collapse_passes.h"
#include "kjconv/conversion_log.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

// What the phases of a run reported, as far as they came.
struct RunCounts {
  DeletedChain deletedChain;
  ConversionCounts conversion;
  CollapseResult collapse;
};

// Writes the summary. `complete`: the run ended with its result in place.
void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete);

}  // namespace kjconv
